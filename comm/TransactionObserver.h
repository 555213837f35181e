// The one place where every module transaction can be watched: the traffic log and the
// command-line tool's -v register here. Watching changes nothing of the transaction:
// with no observer set, a transaction costs one atomic load more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ModuleTransaction.h"

namespace dx {

// What one transaction did, as the observer is handed it.
struct TransactionRecord {
    int64_t wallMs = 0;       // start, milliseconds since the Unix epoch
    uint32_t roundTripUs = 0; // from handing the request to the driver to its return
    unsigned kind = 0;        // the interface kind
    TTransaction request;     // the fields as the caller gave them
    TTransaction reply;       // the fields as the caller got them back
    uint32_t driverCode = 0;  // what _Send returned (0, a driver code, 10, 120)
    uint32_t statusWord = 0;  // the module's status word, or driverCode when not 0
    // The words handed to the driver and, for Modbus RTU, the raw reply words from it:
    // the reply's first kMaxRawReply words (header, D0, data) and its whole length.
    std::array<uint32_t, 12> requestWords{};
    size_t requestWordCount = 0;
    static constexpr size_t kMaxRawReply = 16;
    std::array<uint32_t, kMaxRawReply> rawReply{};
    size_t rawReplyCount = 0; // words kept in rawReply (0 for QLink-2 kinds)
    // Who asked for the transaction, as SetTransactionOrigin named it on the thread that
    // ran it (a gateway's client: "127.0.0.1:40312 unit 5"); empty when nobody did.
    static constexpr size_t kMaxOrigin = 48;
    std::array<char, kMaxOrigin> origin{};
};

// Called on the thread that ran the transaction, after it ended. Must not call
// ModuleTransaction itself and should return quickly.
using TransactionObserverFn = void (*)(const TransactionRecord& record, void* context);

// Sets the one observer (nullptr: none). When this returns, the previous observer is no
// longer running and will not be called again, so its context may be freed.
void SetTransactionObserver(TransactionObserverFn fn, void* context);

// True while an observer is set.
bool TransactionObserved();

// Names who asks for the transactions this thread runs from now on (cut to fit the
// record; nullptr or "" for nobody). Only observed transactions carry it.
void SetTransactionOrigin(const char* origin);
// For ModuleTransaction: copies the thread's origin into the record.
void StampTransactionOrigin(TransactionRecord& record);

// For ModuleTransaction: hands the record to the observer, if any.
void NotifyTransactionObserver(const TransactionRecord& record);

} // namespace dx
