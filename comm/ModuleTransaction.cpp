/*
 * Sends one module request through the bound driver and turns the reply back into a TTransaction.
 * ModuleTransaction builds the request words, either in the Modbus shape (a four-word header
 * before the eight-word frame) or as the bare frame. SendThroughDriver then picks _Send or the
 * Modbus send by the kind's protocol, and SendModbus unpacks the raw Modbus reply. When a
 * transaction observer is set, the same path also fills a TransactionRecord with times, request
 * words, raw reply and wire bytes, and hands it to the observer at the end.
 */
#include "ModuleTransaction.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "CommandCodes.h"
#include "DriverApi.h"
#include "InterfaceKinds.h"
#include "LineLabels.h"
#include "TransactionObserver.h"
#include "WireCapture.h"
#include "dx_driver_abi.h"

namespace dx {
namespace {

// Raw Modbus reply words that DriverSend reads.
constexpr size_t kRawLengthHigh = 2;
// Word 2 holds the high byte and word 3 the low byte of the reply's data length, so a reply with
// four data words has 0 and 4 there.
constexpr size_t kRawLengthLow = 3;
// D0 travels apart from the data, which starts at word 8 and lands in response from its word 0.
constexpr size_t kRawD0 = 7;
constexpr size_t kRawData = 8;
// Data words that fit both the raw buffer (from word 8 on) and the caller's buffer.
constexpr size_t kMaxReplyData = DX_WORD_BUFFER_WORDS - kRawData;

// On a non-zero status word, d0Word is 0 and response is left untouched; otherwise d0Word and the
// n data words come from the raw reply.
uint32_t SendModbus(const DriverApi& api, uint32_t handle, const uint32_t* request,
                    TWordBuffer& response, uint32_t& d0Word, uint32_t& statusWord,
                    TransactionRecord* record) {
    TWordBuffer raw{};
    uint32_t spare = 0;
    const uint32_t code =
        api.SendModbus(handle, request, DX_MODBUS_REQUEST_WORDS, raw.data(), &spare, &statusWord);
    // The raw reply is kept only when both driver and module report success: the eight header
    // words plus the data, capped at the record's size, so a length of 0 and 4 keeps 12 words.
    if (record && code == 0 && statusWord == 0) {
        const size_t n = (raw[kRawLengthHigh] & 0xFF) * 256u + (raw[kRawLengthLow] & 0xFF);
        record->rawReplyCount = std::min(kRawData + n, TransactionRecord::kMaxRawReply);
        std::copy_n(raw.begin(), record->rawReplyCount, record->rawReply.begin());
    }
    d0Word = 0;
    if (statusWord != 0) return code;
    d0Word = raw[kRawD0];
    const size_t n = (raw[kRawLengthHigh] & 0xFF) * 256u + (raw[kRawLengthLow] & 0xFF);
    // A length the buffers cannot hold is no reply of a module: refuse it whole
    // rather than take part of it.
    if (n > kMaxReplyData) return kStatusBadReplyLength;
    std::copy_n(raw.begin() + kRawData, n, response.begin());
    // This reports only the driver's own code; a length refused above gives 120 with statusWord
    // still 0, and ModuleTransaction makes that code the status.
    return code;
}

uint32_t SendThroughDriver(unsigned kind, uint32_t handle, const uint32_t* request,
                           TWordBuffer& response, uint32_t& d0Word, uint32_t& statusWord,
                           TransactionRecord* record) {
    // An unknown kind gives 10 before any entry point is looked at, and so does a kind whose
    // protocol's send entry is not bound. A non-Modbus driver fills d0Word and statusWord itself
    // and leaves no raw reply in the record.
    const KindInfo* info = FindKind(kind);
    const DriverApi& api = GlobalDriverApi();
    if (!info) return kStatusNoDriver;
    if (info->protocol == Protocol::Modbus) {
        if (!api.SendModbus) return kStatusNoDriver;
        return SendModbus(api, handle, request, response, d0Word, statusWord, record);
    }
    if (!api.Send) return kStatusNoDriver;
    return api.Send(handle, request, response.data(), &d0Word, &statusWord);
}

// System clock in ms, used only for the record's time of day; the round trip uses steady_clock
// instead.
int64_t WallMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

uint32_t DriverSend(unsigned kind, uint32_t handle, const uint32_t* request, TWordBuffer& response,
                    uint32_t& d0Word, uint32_t& statusWord) {
    // With no record, nothing is captured for an observer.
    return SendThroughDriver(kind, handle, request, response, d0Word, statusWord, nullptr);
}

void ModuleTransaction(unsigned kind, uint32_t handle, TTransaction& t, TWordBuffer& response) {
    // Handle 0 means no open line: t keeps all its fields, Status included, and no observer hears
    // of it.
    if (handle == 0) return;
    const KindInfo* info = FindKind(kind);
    const std::array<uint32_t, 8> frame{t.Address, t.Command, t.Object, t.D0,
                                        t.D1,      t.D2,      t.D3,     t.D4};
    std::array<uint32_t, DX_MODBUS_REQUEST_WORDS> request{};
    // With address 5, a Modbus request is 5, kModbusFunction, 0, 8 and then the eight frame words,
    // with the rest left 0. Other kinds get the frame in words 0 to 7.
    if (info && info->protocol == Protocol::Modbus) {
        // Slave address, function, length of what follows (high, low), then the frame.
        request[0] = t.Address;
        request[1] = kModbusFunction;
        request[2] = 0;
        request[3] = frame.size();
        std::copy(frame.begin(), frame.end(), request.begin() + 4);
    } else {
        std::copy(frame.begin(), frame.end(), request.begin());
    }
    uint32_t d0Word = 0;
    uint32_t statusWord = 0;
    // Only an observed transaction pays for the clock and the copies.
    TransactionRecord record;
    TransactionRecord* observed = TransactionObserved() ? &record : nullptr;
    std::chrono::steady_clock::time_point start;
    if (observed) {
        record.wallMs = WallMilliseconds();
        record.kind = kind;
        StampTransactionOrigin(record);
        record.request = t;
        // For Modbus the record keeps the whole request array, including header and zero padding;
        // for other kinds it keeps the eight frame words.
        record.requestWordCount =
            (info && info->protocol == Protocol::Modbus) ? request.size() : frame.size();
        std::copy_n(request.begin(), record.requestWordCount, record.requestWords.begin());
        record.line = LineLabelOf(kind, handle);
        // Without a bound _SetTrace, no wire bytes can arrive, and SentText and ReceivedText show
        // nothing for the record.
        record.wire.traced = GlobalDriverApi().SetTrace != nullptr;
        start = std::chrono::steady_clock::now();
        // startUs is on the steady clock, so TrafficRecorder can take the idle gaps between
        // transactions from it.
        record.startUs =
            std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch()).count();
    }
    uint32_t code = 0;
    if (observed) {
        // The bytes the driver reports while it runs this request go into the record
        // (on the monotonic clock, as steady_clock is here).
        const WireCapture capture(
            record.wire,
            std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
        code =
            SendThroughDriver(kind, handle, request.data(), response, d0Word, statusWord, observed);
    } else {
        code =
            SendThroughDriver(kind, handle, request.data(), response, d0Word, statusWord, nullptr);
    }
    // A driver or layer code (10, 120 or the driver's own) wins over the module's status, so
    // t.Status shows it; only its low byte is kept.
    if (code != 0) statusWord = code;
    t.Status = static_cast<uint8_t>(statusWord);
    // On any failure D0 to D4 are zeroed, so the request's data is never read back as reply data.
    if (statusWord != 0) {
        t.D0 = t.D1 = t.D2 = t.D3 = t.D4 = 0;
    } else {
        // Only the low byte of each word is kept: d0Word goes into D0, and response words 0 to 3
        // go into D1 to D4.
        t.D0 = static_cast<uint8_t>(d0Word);
        t.D1 = static_cast<uint8_t>(response[0]);
        t.D2 = static_cast<uint8_t>(response[1]);
        t.D3 = static_cast<uint8_t>(response[2]);
        t.D4 = static_cast<uint8_t>(response[3]);
    }
    if (observed) {
        // The round trip runs from just before the driver call to after the fields are filled,
        // counted in microseconds.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        record.roundTripUs = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
        record.reply = t;
        record.driverCode = code;
        record.statusWord = statusWord;
        NotifyTransactionObserver(record);
    }
}

uint32_t ValueOfData(const TTransaction& t) {
    // D1 is the lowest byte: D1 0x10, D2 0x27 and D3, D4 0 give 0x2710, which is 10000.
    return uint32_t{t.D1} | uint32_t{t.D2} << 8 | uint32_t{t.D3} << 16 | uint32_t{t.D4} << 24;
}

void SetDataValue(TTransaction& t, uint32_t value) {
    // The inverse of ValueOfData; D0 and the other fields keep what they held.
    t.D1 = static_cast<uint8_t>(value);
    t.D2 = static_cast<uint8_t>(value >> 8);
    t.D3 = static_cast<uint8_t>(value >> 16);
    t.D4 = static_cast<uint8_t>(value >> 24);
}

} // namespace dx
