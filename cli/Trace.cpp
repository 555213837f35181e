#include "Trace.h"

#include <ctime>
#include <string>

#include "Tr.h"
#include "TrafficLog.h"
#include "TransactionObserver.h"

namespace dx::cli {
namespace {

std::string Words(const uint32_t* words, size_t count) {
    std::string text;
    char hex[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(words[i] & 0xFF));
        if (!text.empty()) text += ' ';
        text += hex;
    }
    return text;
}

// Under -vv, below the transaction: the bytes sent (">>") and what came back ("<<", with
// the time of its first byte from the start), or that the driver does not report them.
void PrintWire(std::FILE* stream, const WireBytes& w) {
    constexpr const char* kIndent = "              ";
    if (!w.traced) {
        std::fprintf(stream, "%s%s\n", kIndent, Tr("dx61x", "(ovladač nehlásí bajty na lince)"));
        return;
    }
    std::fprintf(stream, "%s>> %s\n", kIndent, SentText(w).c_str());
    if (w.receivedTotal > 0)
        std::fprintf(stream, "%s<< +%.3f ms  %s\n", kIndent, w.firstReceivedUs / 1000.0,
                     ReceivedText(w).c_str());
    else
        std::fprintf(stream, "%s<< %s\n", kIndent, ReceivedText(w).c_str());
}

// One line: local time, "->" the request words, "<-" the reply words (for QLink-2 the
// reply's D0 to D4 as the driver gave them; for Modbus RTU the raw reply), the status,
// and the round trip.
void Print(const TransactionRecord& r, void* context) {
    const auto* sink = static_cast<const Trace::Sink*>(context);
    std::FILE* stream = sink->stream;
    const std::time_t seconds = static_cast<std::time_t>(r.wallMs / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    std::string reply;
    if (r.rawReplyCount > 0) {
        reply = Words(r.rawReply.data(), r.rawReplyCount);
    } else if (r.statusWord == 0) {
        const uint32_t d[5] = {r.reply.D0, r.reply.D1, r.reply.D2, r.reply.D3, r.reply.D4};
        reply = Words(d, 5);
    } else {
        reply = "-";
    }
    // A gateway names the client each transaction was run for.
    const std::string origin = r.origin[0] ? std::string("[") + r.origin.data() + "]  " : "";
    std::fprintf(stream, "%s.%03u  %s-> %s  <- %s  status %u  %.3f ms\n", clock,
                 static_cast<unsigned>(r.wallMs % 1000), origin.c_str(),
                 Words(r.requestWords.data(), r.requestWordCount).c_str(), reply.c_str(),
                 static_cast<unsigned>(r.statusWord), r.roundTripUs / 1000.0);
    if (sink->level >= 2) PrintWire(stream, r.wire);
    std::fflush(stream);
}

} // namespace

Trace::Trace(std::FILE* stream, int level) : sink_{stream, level} {
    SetTransactionObserver(&Print, &sink_);
}

Trace::~Trace() {
    SetTransactionObserver(nullptr, nullptr);
}

} // namespace dx::cli
