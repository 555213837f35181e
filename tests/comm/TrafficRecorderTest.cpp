// The traffic log's recorder: its bound, its statistics by kind of failure, and its
// CSV quoting. Rows reach it as the transaction observer hands them on.
#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "TrafficLog.h"

namespace {

using dx::TrafficRecorder;
using dx::TransactionRecord;

// Builds a register-63 read to address 5 on kind 4. The status is stored as both statusWord and
// driverCode, so OutcomeOf and the statistics see the same value.
TransactionRecord Synthetic(int64_t wallMs, uint32_t status, uint32_t roundTripUs = 500) {
    TransactionRecord r;
    r.wallMs = wallMs;
    r.statusWord = r.driverCode = status;
    r.roundTripUs = roundTripUs;
    r.kind = 4;
    r.request.Address = 5;
    r.request.Command = 102;
    r.request.D1 = r.request.D2 = 63;
    return r;
}

// After 100003 records against a capacity of 100000, the three oldest are dropped. Range is the
// half-open span of running row numbers, so the first kept row has wallMs 4. Stats still counts
// all 100003 transactions. Clear resets the dropped count, but numbering continues: the next
// record is numbered clearedEnd.
TEST(TrafficRecorder, KeepsAtMostAHundredThousandRowsAndCountsTheDropped) {
    TrafficRecorder recorder;
    ASSERT_EQ(recorder.Capacity(), 100000u);
    const int64_t total = 100000 + 3;
    for (int64_t n = 1; n <= total; ++n)
        recorder.Record(Synthetic(n, 0));
    const auto [first, end] = recorder.Range();
    EXPECT_EQ(end - first, 100000u);
    TransactionRecord row;
    EXPECT_FALSE(recorder.Row(first - 1, row)) << "the oldest went first";
    ASSERT_TRUE(recorder.Row(first, row));
    EXPECT_EQ(row.wallMs, 4);
    ASSERT_TRUE(recorder.Row(end - 1, row));
    EXPECT_EQ(row.wallMs, total);
    EXPECT_FALSE(recorder.Row(end, row));
    const dx::TrafficStats stats = recorder.Stats(total);
    EXPECT_EQ(stats.transactions, 100003u);
    EXPECT_EQ(stats.dropped, 3u);

    recorder.Clear();
    const auto [cleared, clearedEnd] = recorder.Range();
    EXPECT_EQ(cleared, clearedEnd);
    EXPECT_EQ(recorder.Stats(total).dropped, 0u);
    recorder.Record(Synthetic(7, 0));
    ASSERT_TRUE(recorder.Row(clearedEnd, row)) << "numbering goes on after a clear";
    EXPECT_EQ(row.wallMs, 7);
}

// The table gives status 0 as ok and 40 as timeout. Statuses 41, 42, 45, 50 and 120 are bad
// replies (5), 1 and 5 are module statuses (2), and 10, 31 and 59 are other errors (3), for 11
// errors in all.
TEST(TrafficRecorder, CountsFailuresByKindFromTheDriverCodeTable) {
    struct Case {
        uint32_t status;
        dx::TrafficOutcome outcome;
    };
    const Case cases[] = {
        {0, dx::TrafficOutcome::Ok},           {40, dx::TrafficOutcome::Timeout},
        {41, dx::TrafficOutcome::BadReply},    {45, dx::TrafficOutcome::BadReply},
        {50, dx::TrafficOutcome::BadReply},    {120, dx::TrafficOutcome::BadReply},
        {1, dx::TrafficOutcome::ModuleStatus}, {5, dx::TrafficOutcome::ModuleStatus},
        {10, dx::TrafficOutcome::OtherError},  {31, dx::TrafficOutcome::OtherError},
        {59, dx::TrafficOutcome::OtherError},  {42, dx::TrafficOutcome::BadReply},
    };
    TrafficRecorder recorder;
    uint32_t roundTrip = 100;
    for (const Case& c : cases) {
        EXPECT_EQ(dx::OutcomeOf(c.status), c.outcome) << c.status;
        // The round trip is raised by 100 before each use, giving 200 to 1300 µs. The worst is 1.3
        // ms, and the mean is (200 + 1300) / 2 = 750 µs, or 0.75 ms.
        recorder.Record(Synthetic(1000, c.status, roundTrip += 100));
    }
    const dx::TrafficStats s = recorder.Stats(1000);
    EXPECT_EQ(s.transactions, 12u);
    EXPECT_EQ(s.timeouts, 1u);
    EXPECT_EQ(s.badReplies, 5u);
    EXPECT_EQ(s.moduleStatuses, 2u);
    EXPECT_EQ(s.otherErrors, 3u);
    EXPECT_EQ(s.errors(), 11u);
    EXPECT_DOUBLE_EQ(s.worstRoundTripMs, 1.3);
    EXPECT_DOUBLE_EQ(s.meanRoundTripMs, 0.75);
    EXPECT_EQ(dx::StatsText(s), "Transakcí: 12   chyby: 11 (časový limit 1, vadná odpověď 5, "
                                "stav modulu 2, jiné 3)   odezva průměr 0.75 ms, nejhorší "
                                "1.30 ms   12.00 transakcí/s");
}

// Two hundred records 100 ms apart are kept. At 19950 ms the last five seconds hold the 50 records
// from 15000 to 19900, which is 10 per second. At 60000 ms none are left in the window.
TEST(TrafficRecorder, RateCountsTheLastFiveSeconds) {
    TrafficRecorder recorder;
    for (int64_t t = 0; t < 20000; t += 100) // ten a second for twenty seconds
        recorder.Record(Synthetic(t, 0));
    EXPECT_DOUBLE_EQ(recorder.Stats(19950).perSecond, 10.0);
    EXPECT_DOUBLE_EQ(recorder.Stats(60000).perSecond, 0.0) << "quiet for a while";
}

TEST(TrafficRecorder, CsvQuotesWhatNeedsIt) {
    // A field is quoted when it holds a comma, a quote or a newline, and inner quotes are doubled.
    // An empty field stays empty, with no quotes.
    EXPECT_EQ(dx::CsvLine({"a", "b,c", "say \"hi\"", "", "x\ny"}),
              "a,\"b,c\",\"say \"\"hi\"\"\",,\"x\ny\"");
    TrafficRecorder recorder;
    recorder.Record(Synthetic(1000, 0));
    std::ostringstream out;
    // The header row ends with CRLF. The request data are D0 to D4 in hex, so 63 shows as 3F.
    ASSERT_TRUE(recorder.WriteCsv(out, {recorder.Range().first}));
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "Čas,Rozhraní,Adresa,Příkaz,Data požadavku,Stav,Data odpovědi,Odezva (ms),"
              "Slova požadavku,Slova odpovědi,Mezera (ms),Odesláno na linku,Přijato z linky");
    EXPECT_NE(text.find(",DX-1738,5,čtení registru 63,00 3F 3F 00 00,0,"), std::string::npos)
        << text;
}

// The gap is this start minus the previous start plus its round trip. For the second row that is
// 1,100,000 − (1,000,000 + 2,500) = 97,500 µs, shown as "97.50". A row with no previous exchange,
// or with no start time, shows nothing.
TEST(TrafficRecorder, TheGapIsTheLineIdleTimeSinceThePreviousExchangeEnded) {
    TrafficRecorder recorder;
    TransactionRecord r = Synthetic(1000, 0, 2500);
    r.startUs = 1'000'000;
    recorder.Record(r);
    r.startUs = 1'100'000; // 97.5 ms after the first one's 2.5 ms ended
    recorder.Record(r);
    TransactionRecord unknown = Synthetic(1000, 0); // no monotonic start: no gap
    recorder.Record(unknown);
    const uint64_t first = recorder.Range().first;
    TransactionRecord row;
    ASSERT_TRUE(recorder.Row(first, row));
    EXPECT_EQ(dx::ColumnText(row, dx::ColGap, ""), "") << "nothing before the first";
    ASSERT_TRUE(recorder.Row(first + 1, row));
    EXPECT_EQ(dx::ColumnText(row, dx::ColGap, ""), "97.50");
    ASSERT_TRUE(recorder.Row(first + 2, row));
    EXPECT_EQ(dx::ColumnText(row, dx::ColGap, ""), "");
}

TEST(TrafficRecorder, WireBytesAsSentAndReceivedWithWhatCameBeforeAndHowMany) {
    // Marks the bytes as traced and appends the sent and early bytes. receivedTotal counts every
    // received byte, but only the first kMaxReceived are stored, as A0 to AF repeating.
    const auto bytes = [](dx::WireBytes& w, std::initializer_list<int> sent,
                          std::initializer_list<int> early, size_t received) {
        w.traced = true;
        for (int b : sent)
            w.sent[w.sentTotal++] = static_cast<uint8_t>(b);
        for (int b : early)
            w.early[w.earlyTotal++] = static_cast<uint8_t>(b);
        for (size_t i = 0; i < received; ++i, ++w.receivedTotal)
            if (i < dx::WireBytes::kMaxReceived)
                w.received[i] = static_cast<uint8_t>(0xA0 + i % 16);
    };
    struct Case {
        const char* what;
        dx::WireBytes wire;
        const char* sent;
        const char* received;
    };
    std::vector<Case> cases(4);
    cases[0] = {"not reported by the driver", {}, "", ""};
    cases[1].what = "silence";
    bytes(cases[1].wire, {0xA5, 0x51, 0x05}, {}, 0);
    cases[1].sent = "A5 51 05";
    cases[1].received = "(nic)";
    cases[2].what = "a late reply read away, then a reply";
    bytes(cases[2].wire, {0x01}, {0x52, 0x07}, 3);
    cases[2].sent = "01";
    cases[2].received = "[předtím: 52 07] A0 A1 A2";
    cases[3].what = "more noise than is kept";
    bytes(cases[3].wire, {0x01}, {}, 200);
    cases[3].sent = "01";
    cases[3].received = nullptr; // checked below
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransactionRecord r = Synthetic(1000, 41);
        r.wire = c.wire;
        EXPECT_EQ(dx::ColumnText(r, dx::ColSent, ""), c.sent);
        if (c.received) {
            EXPECT_EQ(dx::ColumnText(r, dx::ColReceived, ""), c.received);
        }
    }
    // Of 200 received bytes, 96 are kept, and the 96th is 0xA0 + 95 % 16 = AF. There are 95 spaces
    // between the kept bytes, plus 4 in " … (celkem 200 B)", for 99 in all.
    const std::string many = dx::ReceivedText(cases[3].wire);
    EXPECT_EQ(many.substr(0, 6), "A0 A1 ");
    EXPECT_TRUE(many.ends_with(" AF … (celkem 200 B)")) << many;
    EXPECT_EQ(std::count(many.begin(), many.end(), ' '), 95 + 4) << "96 bytes kept";
}

} // namespace
