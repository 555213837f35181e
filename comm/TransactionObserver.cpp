#include "TransactionObserver.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace dx {
namespace {

// The flag keeps the unobserved path to one load; the mutex makes a change of observer
// wait for a call in progress, so a context is never used after it was taken away.
std::atomic<bool> gObserved{false};
std::mutex gObserverMutex;
TransactionObserverFn gObserver = nullptr;
void* gContext = nullptr;
thread_local std::array<char, TransactionRecord::kMaxOrigin> tOrigin{};

} // namespace

void SetTransactionObserver(TransactionObserverFn fn, void* context) {
    std::lock_guard lock(gObserverMutex);
    gObserver = fn;
    gContext = context;
    gObserved.store(fn != nullptr, std::memory_order_release);
}

void SetTransactionOrigin(const char* origin) {
    tOrigin.fill('\0');
    if (origin) std::strncpy(tOrigin.data(), origin, tOrigin.size() - 1);
}

void StampTransactionOrigin(TransactionRecord& record) {
    record.origin = tOrigin;
}

bool TransactionObserved() {
    return gObserved.load(std::memory_order_acquire);
}

void NotifyTransactionObserver(const TransactionRecord& record) {
    std::lock_guard lock(gObserverMutex);
    if (gObserver) gObserver(record, gContext);
}

} // namespace dx
