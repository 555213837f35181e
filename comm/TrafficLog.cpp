/*
 * Keeps and presents the transaction traffic. TrafficRecorder registers as the transaction
 * observer and receives each TransactionRecord that ModuleTransaction reports. It keeps the newest
 * records in a ring addressed by ever-growing sequence numbers, together with totals, a cache of
 * status texts per kind and code, and the idle gap before each row. Readers take rows by sequence
 * number under the same mutex that Record holds, so they may run on another thread. The free
 * functions classify a status into an outcome and turn a record into column texts for the table
 * and the CSV export.
 */
#include "TrafficLog.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "CommandCodes.h"
#include "Dekl.h"
#include "DriverCodes.h"
#include "InterfaceKinds.h"
#include "LineLabels.h"
#include "ModuleStatus.h"
#include "Rxxx738.h"
#include "StatusCodes.h"
#include "Tr.h"

namespace dx {
namespace {

// Rows newer than this before "now" make the transactions-per-second figure.
constexpr int64_t kRateWindowMs = 5000;

std::string Number(unsigned n) {
    return std::to_string(n);
}

// Always gives two decimals: 1.5 gives "1.50".
std::string Fixed2(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// A kind that FindKind does not know counts as not Modbus.
bool IsModbus(unsigned kind) {
    const KindInfo* info = FindKind(kind);
    return info && info->protocol == Protocol::Modbus;
}

// Any command other than ReadObject counts as a write. The four counter objects from Counter0 are
// named CNT0 to CNT3. Clearing and restart have names only as writes, so reading them falls to the
// generic text with the object number.
std::string ObjectWords(uint8_t command, uint8_t object) {
    const bool read = command == cmd::ReadObject;
    if (object == obj::IoLines)
        return read ? Tr("dx::TrafficLog", "čtení vstupů") : Tr("dx::TrafficLog", "zápis výstupů");
    if (object >= obj::Counter0 && object < obj::Counter0 + 4) {
        const std::string counter = Number(object - obj::Counter0);
        return Fill(read ? Tr("dx::TrafficLog", "čtení čítače CNT%1")
                         : Tr("dx::TrafficLog", "předvolba čítače CNT%1"),
                    {counter});
    }
    if (object == obj::CounterRun)
        return read ? Tr("dx::TrafficLog", "čtení běhu čítačů")
                    : Tr("dx::TrafficLog", "spuštění/zastavení čítačů");
    if (object == obj::CounterClear && !read) return Tr("dx::TrafficLog", "nulování čítačů");
    if (object == obj::Restart && !read) return Tr("dx::TrafficLog", "restart modulu");
    return (read ? Tr("dx::TrafficLog", "čtení objektu ")
                 : Tr("dx::TrafficLog", "zápis objektu ")) +
           Number(object);
}

} // namespace

namespace {

// Which codes end a transaction how: the first range that holds a code decides; any
// code in none of them is "jiné".
struct OutcomeRange {
    // first and last are both inclusive.
    uint32_t first, last;
    TrafficOutcome outcome;
};
// Order matters: a code inside more than one range takes the first, so the driver ranges are tried
// before 1 to 9. For example 0 gives Ok and 120 gives BadReply.
constexpr OutcomeRange kOutcomeRanges[] = {
    {kStatusOk, kStatusOk, TrafficOutcome::Ok},
    {dxdrv::code::Timeout, dxdrv::code::Timeout, TrafficOutcome::Timeout},
    // Something came back, but no valid answer: only damaged (CRC) or foreign frames or
    // the echo of a request, a checked reply of the wrong length, a reply cut short, a
    // Modbus exception instead of the answer, a reply longer than any module sends.
    {dxdrv::code::TimeoutGarbled, dxdrv::code::ReplyCutShort, TrafficOutcome::BadReply},
    {dxdrv::code::ModbusIllegalFunction, dxdrv::code::ModbusOtherException,
     TrafficOutcome::BadReply},
    {kStatusBadReplyLength, kStatusBadReplyLength, TrafficOutcome::BadReply},
    // The module's own statuses keep below the program's "no driver" code.
    {1, kStatusNoDriver - 1, TrafficOutcome::ModuleStatus},
};

// Indexed by the outcome's value, so this order must follow TrafficOutcome's; the texts are
// translated only when OutcomeName asks for one.
constexpr const char* kOutcomeNames[kTrafficOutcomeCount] = {
    DX_TR_NOOP("dx::TrafficLog", "v pořádku"),     DX_TR_NOOP("dx::TrafficLog", "časový limit"),
    DX_TR_NOOP("dx::TrafficLog", "vadná odpověď"), DX_TR_NOOP("dx::TrafficLog", "stav modulu"),
    DX_TR_NOOP("dx::TrafficLog", "jiné"),
};

} // namespace

TrafficOutcome OutcomeOf(uint32_t statusWord) {
    for (const OutcomeRange& r : kOutcomeRanges)
        if (statusWord >= r.first && statusWord <= r.last) return r.outcome;
    return TrafficOutcome::OtherError;
}

const char* OutcomeName(TrafficOutcome outcome) {
    return Tr("dx::TrafficLog", kOutcomeNames[static_cast<int>(outcome)]);
}

const CommandName kCommandNames[7] = {
    {cmd::ReadObject, DX_TR_NOOP("dx::TrafficLog", "čtení objektu")},
    {cmd::WriteObject, DX_TR_NOOP("dx::TrafficLog", "zápis objektu")},
    {cmd::ReadStatusRegister, DX_TR_NOOP("dx::TrafficLog", "čtení status registru")},
    {cmd::ClearStatusRegister, DX_TR_NOOP("dx::TrafficLog", "nulování status registru")},
    {cmd::ReadRegister, DX_TR_NOOP("dx::TrafficLog", "čtení registru")},
    {cmd::WriteRegister, DX_TR_NOOP("dx::TrafficLog", "zápis registru")},
    {cmd::Identify, DX_TR_NOOP("dx::TrafficLog", "identifikace")},
};

// Register commands name the register from D1, and identification names the Object byte; a command
// not listed here shows both the command and object numbers.
std::string DescribeRequest(const TTransaction& t) {
    switch (t.Command) {
    case cmd::ReadObject:
    case cmd::WriteObject:
        return ObjectWords(t.Command, t.Object);
    case cmd::ReadStatusRegister:
        return Tr("dx::TrafficLog", "čtení status registru");
    case cmd::ClearStatusRegister:
        return Tr("dx::TrafficLog", "nulování status registru");
    case cmd::ReadRegister:
        return Tr("dx::TrafficLog", "čtení registru ") + Number(t.D1);
    case cmd::WriteRegister:
        return Tr("dx::TrafficLog", "zápis registru ") + Number(t.D1);
    case cmd::Identify:
        return Tr("dx::TrafficLog", "identifikace ") + Number(t.Object);
    default:
        return Fill(Tr("dx::TrafficLog", "příkaz %1, objekt %2"),
                    {Number(t.Command), Number(t.Object)});
    }
}

// Falls back to the generic word plus the number when KindSettingsName has no name for the kind.
std::string KindShortName(unsigned kind) {
    const char* name = KindSettingsName(kind);
    return name ? name : Tr("dx::TrafficLog", "rozhraní ") + Number(kind);
}

// A record with no line label (0), or one whose label text is empty, shows the kind's short name
// instead.
std::string LineText(const TransactionRecord& r) {
    std::string text = r.line ? LineLabelText(r.line) : std::string();
    return text.empty() ? KindShortName(r.kind) : text;
}

namespace {

// Writes upper-case digit pairs separated by spaces: 0x01 and 0xAB give "01 AB".
std::string HexBytes(const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// The bytes kept, and how many there were when not all were kept.
std::string KeptBytes(const uint8_t* bytes, size_t kept, uint32_t total) {
    // When fewer bytes were kept than passed, the total follows; 4 kept of 10 end with the note
    // giving 10 B.
    std::string text = HexBytes(bytes, kept);
    if (total > kept)
        text += Fill(Tr("dx::TrafficLog", " … (celkem %1 B)"), {std::to_string(total)});
    return text;
}

} // namespace

std::string SentText(const WireBytes& w) {
    // An untraced record shows nothing, while a traced one that sent nothing shows "(nic)", so the
    // two cases stay apart.
    if (!w.traced) return {};
    if (w.sentTotal == 0) return Tr("dx::TrafficLog", "(nic)");
    return KeptBytes(w.sent.data(), w.sentKept(), w.sentTotal);
}

std::string ReceivedText(const WireBytes& w) {
    if (!w.traced) return {};
    std::string text;
    // Bytes that came before this request are shown first, in brackets, followed by this reply's
    // bytes.
    if (w.earlyTotal > 0)
        text = Fill(Tr("dx::TrafficLog", "[předtím: %1] "),
                    {KeptBytes(w.early.data(), w.earlyKept(), w.earlyTotal)});
    if (w.receivedTotal == 0) return text + Tr("dx::TrafficLog", "(nic)");
    return text + KeptBytes(w.received.data(), w.receivedKept(), w.receivedTotal);
}

// Formats local time. The milliseconds come from wallMs itself, so a wallMs of 5123 gives second 5
// followed by ".123".
std::string TimeOfDayText(int64_t wallMs, bool withDate) {
    const std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    const size_t n =
        std::strftime(text, sizeof text, withDate ? "%Y-%m-%d %H:%M:%S" : "%H:%M:%S", &local);
    // n is the length strftime wrote, so the milliseconds go right after the seconds.
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(wallMs % 1000));
    return text;
}

std::string HexWords(const uint32_t* words, size_t count) {
    std::string text;
    char one[16];
    for (size_t i = 0; i < count; ++i) {
        // Each word gets at least two upper-case hex digits; words hold one byte each, so 12 and
        // 255 give "0C FF".
        std::snprintf(one, sizeof one, i ? " %02X" : "%02X", words[i]);
        text += one;
    }
    return text;
}

std::string DataBytesText(const TTransaction& t) {
    // Lists D0 first, then D1 to D4, as five hex values.
    const uint32_t bytes[] = {t.D0, t.D1, t.D2, t.D3, t.D4};
    return HexWords(bytes, 5);
}

std::string StatsText(const TrafficStats& s) {
    std::string text =
        Fill(Tr("dx::TrafficLog", "Transakcí: %1   chyby: %2 (časový limit %3, vadná odpověď %4, "
                                  "stav modulu %5, jiné %6)   odezva průměr %7 ms, "
                                  "nejhorší %8 ms   %9 transakcí/s"),
             {std::to_string(s.transactions), std::to_string(s.errors()),
              std::to_string(s.timeouts), std::to_string(s.badReplies),
              std::to_string(s.moduleStatuses), std::to_string(s.otherErrors),
              Fixed2(s.meanRoundTripMs), Fixed2(s.worstRoundTripMs), Fixed2(s.perSecond)});
    // The dropped count appears only once the ring has overwritten rows.
    if (s.dropped)
        text += Tr("dx::TrafficLog", "   vypadlo nejstarších: ") + std::to_string(s.dropped);
    return text;
}

// Indexed by the Col constants, in the same order ColumnText handles them.
const char* const kColumnTitles[ColCount] = {
    DX_TR_NOOP("dx::TrafficLog", "Čas"),
    DX_TR_NOOP("dx::TrafficLog", "Rozhraní"),
    DX_TR_NOOP("dx::TrafficLog", "Adresa"),
    DX_TR_NOOP("dx::TrafficLog", "Příkaz"),
    DX_TR_NOOP("dx::TrafficLog", "Data požadavku"),
    DX_TR_NOOP("dx::TrafficLog", "Stav"),
    DX_TR_NOOP("dx::TrafficLog", "Data odpovědi"),
    DX_TR_NOOP("dx::TrafficLog", "Odezva (ms)"),
    DX_TR_NOOP("dx::TrafficLog", "Slova požadavku"),
    DX_TR_NOOP("dx::TrafficLog", "Slova odpovědi"),
    DX_TR_NOOP("dx::TrafficLog", "Mezera (ms)"),
    DX_TR_NOOP("dx::TrafficLog", "Odesláno na linku"),
    DX_TR_NOOP("dx::TrafficLog", "Přijato z linky"),
};

std::string ColumnText(const TransactionRecord& r, int column, const std::string& statusText,
                       bool withDate) {
    switch (column) {
    case ColTime:
        return TimeOfDayText(r.wallMs, withDate);
    case ColKind:
        return LineText(r);
    case ColAddress:
        return Number(r.request.Address);
    case ColCommand:
        return DescribeRequest(r.request);
    case ColRequestData:
        return DataBytesText(r.request);
    case ColStatus:
        // Success shows just "0". A failure shows the code with its cached text, or the code alone
        // before the text is known.
        if (r.statusWord == 0) return "0";
        return statusText.empty() ? Number(r.statusWord)
                                  : Number(r.statusWord) + " – " + statusText;
    case ColReplyData:
        // Reply data stays empty for a failed transaction, whose D0 to D4 were zeroed.
        return r.statusWord == 0 ? DataBytesText(r.reply) : std::string();
    case ColRoundTrip:
        // A roundTripUs of 1500 gives "1.50".
        return Fixed2(r.roundTripUs / 1000.0);
    case ColRequestWords:
        // Only Modbus kinds show the request words and raw reply words; for other kinds the
        // columns stay empty.
        return IsModbus(r.kind) ? HexWords(r.requestWords.data(), r.requestWordCount)
                                : std::string();
    case ColReplyWords:
        return IsModbus(r.kind) ? HexWords(r.rawReply.data(), r.rawReplyCount) : std::string();
    case ColGap:
        // A negative gap, meaning no previous transaction end is known, is left empty.
        return r.gapUs < 0 ? std::string() : Fixed2(static_cast<double>(r.gapUs) / 1000.0);
    case ColSent:
        return SentText(r.wire);
    case ColReceived:
        return ReceivedText(r.wire);
    default:
        return {};
    }
}

// A field holding a comma, quote, CR or LF is quoted with its quotes doubled, so a"b becomes
// "a""b"; other fields go in as they are.
std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        const std::string& f = fields[i];
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            line += f;
            continue;
        }
        line += '"';
        for (char c : f) {
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    return line;
}

// A capacity of at least 1 keeps Slot's modulo from dividing by zero.
TrafficRecorder::TrafficRecorder(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

// Stop clears the observer, so it no longer calls into a recorder that is gone.
TrafficRecorder::~TrafficRecorder() {
    Stop();
}

// Offset from baseSeq_, which Clear moves to endSeq_, so a cleared ring fills from slot 0 again.
// With capacity 3 and baseSeq_ 0, seq 3 lands in slot 0, over seq 0.
size_t TrafficRecorder::Slot(uint64_t seq) const {
    return static_cast<size_t>((seq - baseSeq_) % capacity_);
}

// self is the recorder that Start registered; this static member is the plain function the
// observer slot takes.
void TrafficRecorder::Observe(const TransactionRecord& record, void* self) {
    static_cast<TrafficRecorder*>(self)->Record(record);
}

void TrafficRecorder::Start() {
    SetTransactionObserver(&TrafficRecorder::Observe, this);
    recording_ = true;
}

void TrafficRecorder::Stop() {
    if (!recording_) return;
    // Never under mutex_: the observer's own lock waits for a Record in progress.
    SetTransactionObserver(nullptr, nullptr);
    recording_ = false;
}

bool TrafficRecorder::Recording() const {
    return recording_;
}

void TrafficRecorder::Record(const TransactionRecord& record) {
    // A failure's text is asked of the driver on the thread that ran the transaction,
    // once per kind and code; a row keeps only the code.
    const std::pair<unsigned, uint32_t> key{record.kind, record.statusWord};
    bool needText = false;
    std::unique_lock lock(mutex_);
    // A text is wanted only for a failure whose kind and code are not cached yet.
    if (record.statusWord != 0) needText = !texts_.contains(key);
    TransactionRecord* row;
    if (ring_.size() < capacity_) {
        row = &ring_.emplace_back(record);
    } else {
        // When the ring is full, endSeq_ minus firstSeq_ equals the capacity, so endSeq_'s slot is
        // firstSeq_'s. The oldest row is overwritten and firstSeq_ moves past it.
        row = &ring_[Slot(endSeq_)];
        *row = record;
        ++firstSeq_;
        ++totals_.dropped;
    }
    // The line's idle time before this one: from the end of the previous transaction.
    if (record.startUs > 0) {
        // If the previous transaction ended at 1000 us and this one starts at 1300 us, the gap is
        // 300. An overlap gives 0, and a negative lastEndUs_ gives -1. Clear leaves lastEndUs_ as
        // it was.
        row->gapUs = lastEndUs_ < 0 ? -1 : std::max<int64_t>(record.startUs - lastEndUs_, 0);
        lastEndUs_ = record.startUs + record.roundTripUs;
    }
    ++endSeq_;
    ++totals_.transactions;
    // Each failure outcome counts into its own total; success counts only in transactions.
    switch (OutcomeOf(record.statusWord)) {
    case TrafficOutcome::Ok:
        break;
    case TrafficOutcome::Timeout:
        ++totals_.timeouts;
        break;
    case TrafficOutcome::BadReply:
        ++totals_.badReplies;
        break;
    case TrafficOutcome::ModuleStatus:
        ++totals_.moduleStatuses;
        break;
    case TrafficOutcome::OtherError:
        ++totals_.otherErrors;
        break;
    }
    roundTripSumUs_ += record.roundTripUs;
    worstUs_ = std::max(worstUs_, record.roundTripUs);
    // The lock is dropped while StatusMessage asks the driver, so readers do not wait on _Error.
    // If two records fetch the same key, emplace keeps the text stored first.
    lock.unlock();
    if (needText) {
        std::string text = StatusMessage(record.kind, record.statusWord);
        lock.lock();
        texts_.emplace(key, std::move(text));
    }
}

void TrafficRecorder::Clear() {
    // The old deque is swapped out under the lock and destroyed after it, so freeing many rows
    // does not hold up Record or the readers.
    std::deque<TransactionRecord> gone;
    {
        std::lock_guard lock(mutex_);
        gone.swap(ring_); // not just emptied: its blocks go too
        // Sequence numbers keep growing: every earlier row falls outside Range, and the ring
        // restarts at slot 0. The cached texts are kept.
        firstSeq_ = baseSeq_ = endSeq_;
        totals_ = {};
        roundTripSumUs_ = 0;
        worstUs_ = 0;
    }
    gone = {};
    ReleaseFreedMemory();
}

// Does nothing where the C library is not glibc.
void ReleaseFreedMemory() {
    // A ring of small blocks freed in the middle of the heap stays with the process
    // until the allocator is asked to give free pages back.
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// Half-open: rows first to end minus 1 are held.
std::pair<uint64_t, uint64_t> TrafficRecorder::Range() const {
    std::lock_guard lock(mutex_);
    return {firstSeq_, endSeq_};
}

// Copies the row; gives false for a sequence already overwritten or cleared, or not yet recorded.
bool TrafficRecorder::Row(uint64_t seq, TransactionRecord& out) const {
    std::lock_guard lock(mutex_);
    if (seq < firstSeq_ || seq >= endSeq_) return false;
    out = ring_[Slot(seq)];
    return true;
}

uint64_t TrafficRecorder::Rows(uint64_t first, uint64_t end,
                               std::vector<TransactionRecord>& out) const {
    std::lock_guard lock(mutex_);
    // The range is clamped to the rows held, and the return tells which sequence out[0] has.
    // Asking for 0 to 10 while rows 4 to 7 are held gives four rows and 4.
    first = std::max(first, firstSeq_);
    end = std::min(end, endSeq_);
    out.clear();
    if (first < end) out.reserve(static_cast<size_t>(end - first));
    for (uint64_t seq = first; seq < end; ++seq)
        out.push_back(ring_[Slot(seq)]);
    return first;
}

std::string TrafficRecorder::StatusTextOf(const TransactionRecord& r) const {
    // Empty for success, and also for a failure whose text Record has not stored yet.
    if (r.statusWord == 0) return {};
    std::lock_guard lock(mutex_);
    const auto it = texts_.find({r.kind, r.statusWord});
    return it == texts_.end() ? std::string() : it->second;
}

TrafficStats TrafficRecorder::Stats(int64_t nowMs) const {
    std::lock_guard lock(mutex_);
    TrafficStats s = totals_;
    // With no transactions, mean and worst stay as totals_ holds them.
    if (s.transactions) {
        s.meanRoundTripMs = roundTripSumUs_ / 1000.0 / static_cast<double>(s.transactions);
        s.worstRoundTripMs = worstUs_ / 1000.0;
    }
    // Newest first, back to the start of the window or of the rows held.
    uint64_t recent = 0;
    int64_t oldest = nowMs;
    for (uint64_t seq = endSeq_; seq > firstSeq_; --seq) {
        const int64_t t = ring_[Slot(seq - 1)].wallMs;
        // Rows are counted newest first, stopping at the first one at or before the window's
        // start.
        if (t <= nowMs - kRateWindowMs) break;
        ++recent;
        oldest = std::min(oldest, t);
    }
    // Over the whole window once it is full, else since the first row in it.
    const int64_t span = recent == totals_.transactions ? nowMs - oldest : kRateWindowMs;
    if (recent) s.perSecond = static_cast<double>(recent) * 1000.0 / std::max<int64_t>(span, 1000);
    return s;
}

std::vector<std::string> TrafficRecorder::CsvHeader() {
    std::vector<std::string> titles;
    for (const char* title : kColumnTitles)
        titles.emplace_back(Tr("dx::TrafficLog", title));
    return titles;
}

std::vector<std::string> TrafficRecorder::CsvFields(const TransactionRecord& r) const {
    // The status text is looked up once per row, and the CSV always carries the date.
    const std::string status = StatusTextOf(r);
    std::vector<std::string> fields(ColCount);
    for (int c = 0; c < ColCount; ++c)
        fields[c] = ColumnText(r, c, status, true);
    return fields;
}

bool TrafficRecorder::WriteCsv(std::ostream& out, const std::vector<uint64_t>& seqs) const {
    // Writes lines ending in CRLF and skips sequences no longer held without a word; the result is
    // the stream's state after the flush.
    out << CsvLine(CsvHeader()) << "\r\n";
    TransactionRecord r;
    for (uint64_t seq : seqs)
        if (Row(seq, r)) out << CsvLine(CsvFields(r)) << "\r\n";
    out.flush();
    return static_cast<bool>(out);
}

bool TrafficRecorder::WriteCsvRows(std::ostream& out,
                                   const std::vector<TransactionRecord>& rows) const {
    // Writes rows already copied out, for example by Rows, so only the status texts are looked up
    // under the lock.
    out << CsvLine(CsvHeader()) << "\r\n";
    for (const TransactionRecord& r : rows)
        out << CsvLine(CsvFields(r)) << "\r\n";
    out.flush();
    return static_cast<bool>(out);
}

} // namespace dx
