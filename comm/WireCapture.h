// Takes the bytes a driver reports through its optional _SetTrace into the record of the
// transaction running on the same thread. A library without the entry point is used as
// before, and its records say that nothing is known of the wire.
#pragma once

#include <cstdint>

#include "DriverApi.h"
#include "TransactionObserver.h"

namespace dx {

// Asks the bound library to report its bytes, when it can; called once it is bound.
void StartWireTrace(const DriverApi& api);
// Asks it to stop; called before it is unloaded.
void StopWireTrace(const DriverApi& api);

// While it lives, the bytes the driver reports on this thread go into `into`; times are
// counted from startNs (the monotonic clock, as the driver's reports).
class WireCapture {
  public:
    WireCapture(WireBytes& into, int64_t startNs);
    ~WireCapture();
    WireCapture(const WireCapture&) = delete;
    WireCapture& operator=(const WireCapture&) = delete;
};

} // namespace dx
