// A shortened fault soak on each real driver library: damaged replies give their
// documented code, no wrong value is ever taken and no transaction outlives its
// time-out. The long run is bench/fault_soak.
#include <gtest/gtest.h>

#include "FaultSoak.h"
#include "TempDir.h"

namespace {

using dxsim::Fault;
using dxsoak::SoakLine;
using namespace std::chrono_literals;

dxsoak::SoakOptions ShortRun(std::vector<Fault> faults) {
    dxsoak::SoakOptions o;
    o.transactions = 400;
    o.faultEvery = 8; // 50 damaged replies
    o.timeout = 100ms;
    o.lateDelay = 160ms;
    o.margin = 100ms;
    o.faults = std::move(faults);
    return o;
}

class FaultSoak : public testing::TestWithParam<SoakLine> {
  protected:
    FaultSoak() { dxtest::UseRealDrivers(); }
};

// Silence, a bad CRC, noise and a reply from another address, in turn.
TEST_P(FaultSoak, EveryAnswerTrueEveryFailureWithItsCodeInTime) {
    const auto o = ShortRun({Fault::NoReply, Fault::BadCrc, Fault::Noise, Fault::WrongAddress});
    const auto f = dxsoak::RunSoak(GetParam(), o);
    SCOPED_TRACE(dxsoak::FormatFigures(GetParam(), o, f));
    ASSERT_EQ(f.setupError, 0u);
    EXPECT_EQ(f.transactions, o.transactions);
    EXPECT_EQ(f.wrongValues, 0);
    EXPECT_EQ(f.outlived, 0);
    for (const char* fault : {"noreply", "badcrc", "wrongaddr"}) {
        const auto& ff = f.byFault.at(fault);
        EXPECT_GT(ff.injected, 10) << fault;
        EXPECT_EQ(ff.rightCode, ff.injected) << fault;
    }
    // The noisy reply and every clean one give the right answer.
    EXPECT_EQ(f.byFault.at("noise").seenThrough, f.byFault.at("noise").injected);
    EXPECT_EQ(f.good, f.byFault.at("none").injected + f.byFault.at("noise").injected);
    EXPECT_EQ(f.failedOtherCode, 0);
}

// A reply that comes after the time-out reaches the driver during a later transaction;
// it echoes the CRC of the request it answers, so the driver skips it unless that
// transaction asked the very same thing.
TEST_P(FaultSoak, LateRepliesNeverTakenForALaterRequest) {
    const auto o = ShortRun({Fault::LateReply, Fault::BadCrc});
    const auto f = dxsoak::RunSoak(GetParam(), o);
    SCOPED_TRACE(dxsoak::FormatFigures(GetParam(), o, f));
    ASSERT_EQ(f.setupError, 0u);
    EXPECT_EQ(f.wrongValues, 0);
    EXPECT_EQ(f.outlived, 0);
    EXPECT_EQ(f.byFault.at("late").rightCode, f.byFault.at("late").injected);
}

// Lines that do not fall silent (a flood, a trickle, false starts), a reply cut short
// or without its data, a reply sent twice: every transaction ends within its time-out
// plus the margin, and none of them gives a wrong value.
TEST_P(FaultSoak, HostileLinesEndInTimeAndNeverGiveAWrongValue) {
    auto o = ShortRun(
        {Fault::Flood, Fault::Trickle, Fault::FalseStarts, Fault::ShortReply, Fault::DoubleReply});
    o.transactions = 200;
    o.faultEvery = 5; // 40 damaged replies, 8 of each kind
    const auto f = dxsoak::RunSoak(GetParam(), o);
    SCOPED_TRACE(dxsoak::FormatFigures(GetParam(), o, f));
    ASSERT_EQ(f.setupError, 0u);
    EXPECT_EQ(f.wrongValues, 0);
    EXPECT_EQ(f.outlived, 0);
    for (const char* fault : {"flood", "trickle", "short"}) {
        const auto& ff = f.byFault.at(fault);
        EXPECT_EQ(ff.rightCode, ff.injected) << fault;
    }
    // The reply among false starts and the doubled reply are each seen through.
    for (const char* fault : {"falsestarts", "double"}) {
        const auto& ff = f.byFault.at(fault);
        EXPECT_EQ(ff.seenThrough, ff.injected) << fault;
    }
    EXPECT_EQ(f.failedOtherCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, FaultSoak,
                         testing::Values(SoakLine::Udp, SoakLine::SerialQLink,
                                         SoakLine::SerialModbus),
                         [](const auto& row) {
                             switch (row.param) {
                             case SoakLine::Udp:
                                 return "Udp";
                             case SoakLine::SerialQLink:
                                 return "SerialQLink";
                             default:
                                 return "SerialModbus";
                             }
                         });

} // namespace
