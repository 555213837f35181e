// The bytes on the wire, reported to whoever asked through the optional _SetTrace entry
// point: the lines call TraceWire for every piece they write or read; the entry points
// say which line's exchange runs on the thread. Nothing is reported while nobody asks,
// and then it costs one atomic load per piece.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dx_driver_abi.h"

namespace dxdrv {

// Sets the one receiver (fn nullptr: none). Waits for a report in progress.
void SetWireTrace(dx_trace_fn fn, void* context);

// Reports bytes moved on the line of the exchange running on this thread.
void TraceWire(uint32_t direction, const uint8_t* bytes, size_t count);

// While it lives, the bytes moved on this thread belong to the line of this handle.
class TracedLine {
  public:
    explicit TracedLine(uint32_t handle);
    ~TracedLine();
    TracedLine(const TracedLine&) = delete;
    TracedLine& operator=(const TracedLine&) = delete;

  private:
    uint32_t previous_;
};

} // namespace dxdrv
