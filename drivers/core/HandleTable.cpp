#include "HandleTable.h"

#include "DriverCodes.h"

namespace dxdrv {

uint32_t HandleTable::Add(std::unique_ptr<Session> session, uint32_t& handle) {
    const std::lock_guard lock(mutex_);
    if (lines_.size() >= kMaxLines) return code::TooManyLines;
    // Handles are not reused soon after a close, so a stale handle meets no line
    // rather than someone else's; 0 means "no line" to the program and is skipped.
    while (next_ == 0 || lines_.count(next_))
        ++next_;
    handle = next_++;
    lines_.emplace(handle, std::move(session));
    return code::Ok;
}

std::shared_ptr<Session> HandleTable::Find(uint32_t handle) {
    const std::lock_guard lock(mutex_);
    const auto it = lines_.find(handle);
    return it == lines_.end() ? nullptr : it->second;
}

bool HandleTable::Remove(uint32_t handle) {
    std::shared_ptr<Session> closing;
    {
        const std::lock_guard lock(mutex_);
        const auto it = lines_.find(handle);
        if (it == lines_.end()) return false;
        closing = std::move(it->second);
        lines_.erase(it);
    }
    return true; // the line closes here, outside the lock, unless a call still uses it
}

size_t HandleTable::Size() {
    const std::lock_guard lock(mutex_);
    return lines_.size();
}

HandleTable& Lines() {
    static HandleTable table;
    return table;
}

} // namespace dxdrv
