/*
 * Hands each traced piece to the one receiver that SetWireTrace sets, stamped with the monotonic
 * time and with the handle a TracedLine put on this thread. The atomic flag spares the mutex while
 * nobody traces, and the mutex keeps a change of receiver from overlapping a report.
 */
#include "WireTrace.h"

#include <atomic>
#include <mutex>
#include <time.h>

namespace dxdrv {
namespace {

std::atomic<bool> gTraced{false};
std::mutex gTraceMutex;
dx_trace_fn gFn = nullptr;
void* gContext = nullptr;
thread_local uint32_t tHandle = 0;

uint64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

} // namespace

void SetWireTrace(dx_trace_fn fn, void* context) {
    std::lock_guard lock(gTraceMutex);
    gFn = fn;
    gContext = context;
    gTraced.store(fn != nullptr, std::memory_order_release);
}

void TraceWire(uint32_t direction, const uint8_t* bytes, size_t count) {
    if (count == 0 || !gTraced.load(std::memory_order_acquire)) return;
    const uint64_t at = MonotonicNs();
    std::lock_guard lock(gTraceMutex);
    // gFn is checked again under the lock because it may have been cleared after the flag was
    // read.
    if (gFn) gFn(gContext, tHandle, direction, bytes, static_cast<uint32_t>(count), at);
}

TracedLine::TracedLine(uint32_t handle) : previous_(tHandle) {
    tHandle = handle;
}

TracedLine::~TracedLine() {
    tHandle = previous_;
}

} // namespace dxdrv
