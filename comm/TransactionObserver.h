// The one place where every module transaction can be watched: the traffic log and the
// command-line tool's -v register here. Watching changes nothing of the transaction:
// with no observer set, a transaction costs one atomic load more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ModuleTransaction.h"

namespace dx {

// The bytes on the wire during one transaction, as a driver with the optional trace
// entry point reports them: the request as sent, what came back (the reply, damaged or
// foreign frames, noise, an echo), and what was read away before the request went out
// (a late reply to an earlier one). Each part keeps its first bytes and counts them all.
struct WireBytes {
    static constexpr size_t kMaxSent = 32;
    static constexpr size_t kMaxEarly = 16;
    static constexpr size_t kMaxReceived = 96;
    bool traced = false; // the driver reports its bytes; false: nothing is known of them
    uint32_t sentTotal = 0;
    uint32_t earlyTotal = 0;
    uint32_t receivedTotal = 0;
    // When the first and the last byte after the request arrived, in µs from the start.
    uint32_t firstReceivedUs = 0;
    uint32_t lastReceivedUs = 0;
    std::array<uint8_t, kMaxSent> sent{};
    std::array<uint8_t, kMaxEarly> early{};
    std::array<uint8_t, kMaxReceived> received{};

    size_t sentKept() const { return sentTotal < kMaxSent ? sentTotal : kMaxSent; }
    size_t earlyKept() const { return earlyTotal < kMaxEarly ? earlyTotal : kMaxEarly; }
    size_t receivedKept() const {
        return receivedTotal < kMaxReceived ? receivedTotal : kMaxReceived;
    }
};

// What one transaction did, as the observer is handed it.
struct TransactionRecord {
    int64_t wallMs = 0;       // start, milliseconds since the Unix epoch
    int64_t startUs = 0;      // start on the monotonic clock, µs (for the gaps between)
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
    uint32_t line = 0;        // the line as used: see LineLabelText (0: not known)
    int64_t gapUs = -1;       // the traffic log's: since the previous one ended (-1: none)
    WireBytes wire;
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
