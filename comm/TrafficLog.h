// The traffic log: a bounded record of every module transaction, fed by the one
// transaction observer, with statistics, Czech names for commands and objects, and
// CSV and text rows. Qt-free: the traffic log window and the command-line tool's -v
// both read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "TransactionObserver.h"

namespace dx {

// How a transaction ended, for the statistics and for "only errors".
enum class TrafficOutcome { Ok, Timeout, BadReply, ModuleStatus, OtherError };

inline constexpr int kTrafficOutcomeCount = 5;

// Sorts a status word (0, a module status, a driver code or a program code), by one
// table of code ranges.
TrafficOutcome OutcomeOf(uint32_t statusWord);

// The words of an outcome, as the statistics and the filter use them: "v pořádku",
// "časový limit", "vadná odpověď", "stav modulu", "jiné" (in the program's language).
const char* OutcomeName(TrafficOutcome outcome);

// The commands a request can carry, with their names (the Czech source: Tr with the
// context "dx::TrafficLog" gives them in the program's language), for a filter by command.
struct CommandName {
    uint8_t command;
    const char* name;
};
extern const CommandName kCommandNames[7];

// The command and object of a request in words: "čtení registru 63", "čtení vstupů",
// "identifikace 2"; an unknown pair as "příkaz 7, objekt 9".
std::string DescribeRequest(const TTransaction& request);

// The short name of an interface kind ("COMx", "DX-1738", "Modbus COMx").
std::string KindShortName(unsigned kind);
// The line of a record as used ("COM7 9600 8N1", "DX-1738 10.0.0.7:5000"), or the kind's
// short name when it is not known.
std::string LineText(const TransactionRecord& r);

// The bytes on the wire: what was sent, and what came back (with what was read away
// before the request, "[předtím …]", and the count when more came than is kept); empty
// when the driver does not report them.
std::string SentText(const WireBytes& w);
std::string ReceivedText(const WireBytes& w);

// Local time of day with milliseconds: "09:31:02.123"; with date: "2026-12-17 09:31:02.123".
std::string TimeOfDayText(int64_t wallMs, bool withDate = false);

// Space-separated two-digit hex values: "00 3F 3F 00 00".
std::string HexWords(const uint32_t* words, size_t count);
// D0 to D4 of a transaction in hex.
std::string DataBytesText(const TTransaction& t);

struct TrafficStats {
    uint64_t transactions = 0; // since the last clear, dropped rows included
    uint64_t timeouts = 0;
    uint64_t badReplies = 0;
    uint64_t moduleStatuses = 0;
    uint64_t otherErrors = 0;
    uint64_t dropped = 0; // rows the ring gave up for newer ones
    double meanRoundTripMs = 0;
    double worstRoundTripMs = 0;
    double perSecond = 0; // over the last few seconds before "now"

    uint64_t errors() const { return timeouts + badReplies + moduleStatuses + otherErrors; }
};

// "Transakcí: 120   chyby: 3 (časový limit 1, vadná odpověď 1, stav modulu 1, jiné 0)
//  odezva průměr 0.54 ms, nejhorší 1.20 ms   9.8 transakcí/s   vypadlo: 0"
std::string StatsText(const TrafficStats& stats);

// One row as text columns, in the order of kColumnTitles.
enum TrafficColumn {
    ColTime,
    ColKind,
    ColAddress,
    ColCommand,
    ColRequestData,
    ColStatus,
    ColReplyData,
    ColRoundTrip,
    ColRequestWords,
    ColReplyWords,
    ColGap,
    ColSent,
    ColReceived,
    ColCount
};
extern const char* const kColumnTitles[ColCount];

// The text of a column; the time with its date for files. statusText is the status's
// text (empty for 0).
std::string ColumnText(const TransactionRecord& r, int column, const std::string& statusText,
                       bool withDate = false);

// A CSV line (RFC 4180 quoting, no line end) of the given fields.
std::string CsvLine(const std::vector<std::string>& fields);

// Gives the memory freed in this process back to the system, as far as the allocator can.
void ReleaseFreedMemory();

class TrafficRecorder {
  public:
    static constexpr size_t kDefaultCapacity = 100000;

    explicit TrafficRecorder(size_t capacity = kDefaultCapacity);
    ~TrafficRecorder(); // stops recording first
    TrafficRecorder(const TrafficRecorder&) = delete;
    TrafficRecorder& operator=(const TrafficRecorder&) = delete;

    // Becomes the transaction observer, or stops being it. When Stop returns, no
    // transaction is being recorded any more.
    void Start();
    void Stop();
    bool Recording() const;

    // Adds one transaction (any thread). The oldest row goes when the ring is full.
    void Record(const TransactionRecord& record);
    // Forgets every row and the statistics and gives their memory back to the system;
    // sequence numbers go on from where they were.
    void Clear();

    // Rows carry sequence numbers; the ring holds [FirstSeq(), EndSeq()).
    std::pair<uint64_t, uint64_t> Range() const;
    // Copies the row of a sequence number; false when it has gone or is not yet there.
    bool Row(uint64_t seq, TransactionRecord& out) const;
    // Copies the rows of [first, end) still held, at one moment; gives the first one's
    // number (later than first when older ones have gone).
    uint64_t Rows(uint64_t first, uint64_t end, std::vector<TransactionRecord>& out) const;
    // The text of a row's status (empty for 0), as the driver gave it when recorded.
    std::string StatusTextOf(const TransactionRecord& r) const;

    TrafficStats Stats(int64_t nowMs) const;
    size_t Capacity() const { return capacity_; }

    // Writes a header and the rows of the given sequence numbers (those still held).
    // Gives false when the stream failed.
    bool WriteCsv(std::ostream& out, const std::vector<uint64_t>& seqs) const;
    // The same for rows already taken out (a snapshot).
    bool WriteCsvRows(std::ostream& out, const std::vector<TransactionRecord>& rows) const;
    // The CSV header line's fields and the fields of one row.
    static std::vector<std::string> CsvHeader();
    std::vector<std::string> CsvFields(const TransactionRecord& r) const;

  private:
    static void Observe(const TransactionRecord& record, void* self);
    size_t Slot(uint64_t seq) const; // under mutex_

    const size_t capacity_;
    mutable std::mutex mutex_;
    // Grows up to capacity_ (no large copy ever), then wraps: row seq lies in slot
    // (seq - baseSeq_) % capacity_.
    std::deque<TransactionRecord> ring_;
    uint64_t baseSeq_ = 1;  // the first row after the last clear
    uint64_t firstSeq_ = 1; // the oldest row held
    uint64_t endSeq_ = 1;   // the next row's number
    TrafficStats totals_;   // counts only; the rest is derived
    uint64_t roundTripSumUs_ = 0;
    int64_t lastEndUs_ = -1; // when the previous transaction ended, for the gap
    uint32_t worstUs_ = 0;
    // Texts of the failures seen, by kind and code, taken from the driver on first sight.
    std::map<std::pair<unsigned, uint32_t>, std::string> texts_;
    bool recording_ = false;
};

} // namespace dx
