// A shortened fault soak through dx61x serve's gateway: a module whose replies are
// damaged gives a Modbus client its value or an exception, never a wrong value. The long
// run is bench/gateway_soak.
#include <gtest/gtest.h>

#include "GatewaySoak.h"
#include "TempDir.h"

namespace {

using dxsim::Fault;
using dxsoak::SoakLine;
using namespace std::chrono_literals;

class GatewaySoak : public testing::TestWithParam<SoakLine> {
  protected:
    GatewaySoak() { dxtest::UseRealDrivers(); }
};

TEST_P(GatewaySoak, AFaultyModuleGivesAnExceptionNeverAWrongValue) {
    dxsoak::SoakOptions o;
    o.transactions = 200;
    o.faultEvery = 5; // 40 damaged replies
    o.timeout = 100ms;
    o.lateDelay = 160ms;
    o.faults = {Fault::NoReply,   Fault::BadCrc,     Fault::Noise,      Fault::WrongAddress,
                Fault::LateReply, Fault::ShortReply, Fault::DoubleReply};
    const auto f = dxsoak::RunGatewaySoak(GetParam(), o);
    SCOPED_TRACE(dxsoak::FormatGatewayFigures(GetParam(), o, f));
    ASSERT_EQ(f.setupError, 0u);
    EXPECT_EQ(f.requests, o.transactions);
    EXPECT_EQ(f.wrongValues, 0);
    EXPECT_EQ(f.clientFailures, 0);
    // Silence and damage are "target failed to respond"; nothing else is answered.
    EXPECT_GE(f.exceptions.count(0x0B) ? f.exceptions.at(0x0B) : 0, 20);
    for (const auto& [code, n] : f.exceptions)
        EXPECT_EQ(code, 0x0B) << n;
    EXPECT_EQ(f.good + f.exceptions.at(0x0B), f.requests);
}

INSTANTIATE_TEST_SUITE_P(Lines, GatewaySoak,
                         testing::Values(SoakLine::Udp, SoakLine::SerialQLink,
                                         SoakLine::SerialModbus),
                         [](const auto& line) {
                             switch (line.param) {
                             case SoakLine::Udp:
                                 return std::string("Udp");
                             case SoakLine::SerialQLink:
                                 return std::string("PtyQLink");
                             default:
                                 return std::string("PtyModbus");
                             }
                         });

} // namespace
