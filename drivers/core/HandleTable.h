// The open lines of one driver library under their handles. Each library links its
// own copy, so every library has its own table; several lines can be open at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "Session.h"

namespace dxdrv {

class HandleTable {
  public:
    // Files the line under a new non-zero handle; 0, or TooManyLines.
    uint32_t Add(std::unique_ptr<Session> session, uint32_t& handle);
    // The line under a handle, or null. Shared, so that a line being closed by one
    // call stays whole for a call still using it.
    std::shared_ptr<Session> Find(uint32_t handle);
    // Closes the line under a handle; false when there is none.
    bool Remove(uint32_t handle);
    size_t Size();

    static constexpr size_t kMaxLines = 64;

  private:
    std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Session>> lines_;
    uint32_t next_ = 1;
};

// The table of this library. Lines still open when the library is unloaded are
// closed then.
HandleTable& Lines();

} // namespace dxdrv
