// The traffic log's recorder: its bound, its statistics by kind of failure, and its
// CSV quoting. Rows reach it as the transaction observer hands them on.
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "TrafficLog.h"

namespace {

using dx::TrafficRecorder;
using dx::TransactionRecord;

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
        {59, dx::TrafficOutcome::OtherError},
    };
    TrafficRecorder recorder;
    uint32_t roundTrip = 100;
    for (const Case& c : cases) {
        EXPECT_EQ(dx::OutcomeOf(c.status), c.outcome) << c.status;
        recorder.Record(Synthetic(1000, c.status, roundTrip += 100));
    }
    const dx::TrafficStats s = recorder.Stats(1000);
    EXPECT_EQ(s.transactions, 11u);
    EXPECT_EQ(s.timeouts, 1u);
    EXPECT_EQ(s.badReplies, 4u);
    EXPECT_EQ(s.moduleStatuses, 2u);
    EXPECT_EQ(s.otherErrors, 3u);
    EXPECT_EQ(s.errors(), 10u);
    EXPECT_DOUBLE_EQ(s.worstRoundTripMs, 1.2);
    EXPECT_DOUBLE_EQ(s.meanRoundTripMs, 0.7);
    EXPECT_EQ(dx::StatsText(s), "Transakcí: 11   chyby: 10 (časový limit 1, vadná odpověď 4, "
                                "stav modulu 2, jiné 3)   odezva průměr 0.70 ms, nejhorší "
                                "1.20 ms   11.00 transakcí/s");
}

TEST(TrafficRecorder, RateCountsTheLastFiveSeconds) {
    TrafficRecorder recorder;
    for (int64_t t = 0; t < 20000; t += 100) // ten a second for twenty seconds
        recorder.Record(Synthetic(t, 0));
    EXPECT_DOUBLE_EQ(recorder.Stats(19950).perSecond, 10.0);
    EXPECT_DOUBLE_EQ(recorder.Stats(60000).perSecond, 0.0) << "quiet for a while";
}

TEST(TrafficRecorder, CsvQuotesWhatNeedsIt) {
    EXPECT_EQ(dx::CsvLine({"a", "b,c", "say \"hi\"", "", "x\ny"}),
              "a,\"b,c\",\"say \"\"hi\"\"\",,\"x\ny\"");
    TrafficRecorder recorder;
    recorder.Record(Synthetic(1000, 0));
    std::ostringstream out;
    ASSERT_TRUE(recorder.WriteCsv(out, {recorder.Range().first}));
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "Čas,Rozhraní,Adresa,Příkaz,Data požadavku,Stav,Data odpovědi,Odezva (ms),"
              "Slova požadavku,Slova odpovědi");
    EXPECT_NE(text.find(",DX-1738,5,čtení registru 63,00 3F 3F 00 00,0,"), std::string::npos)
        << text;
}

} // namespace
