// The sampler against the virtual module over UDP on 127.0.0.1 with its inputs pulsing,
// and the recording format it is written in and read back from.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "Operations.h"
#include "SampleCsv.h"
#include "Sampler.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using namespace dx;
using namespace dx::ops;
using namespace std::chrono_literals;

// Gives each test a scratch config directory and one virtual module at address 3, served over UDP
// on 127.0.0.1. Each test opens `line` itself.
class SamplerEndToEnd : public ::testing::Test {
  protected:
    SamplerEndToEnd() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        UseRealDrivers();
        module = &bus.AddModule({.address = 3, .model = 610, .firmware = 300});
        spec.kind = ikLanConverter;
        spec.address = 3;
        spec.ipAddress = "127.0.0.1";
        // `ServeUdp` returns the port the bus listens on, and the spec dials that port.
        spec.udpPort = bus.ServeUdp();
        spec.timeoutMs = 300;
    }
    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* module = nullptr;
    ConnectionSpec spec;
    // Declared after `bus`, so the link is destroyed before the bus it talks to.
    ScopedLink line;
};

// Each sample's inputs are the pulse pattern: between two samples the pattern moved on
// by no more steps than the time between them allows, and a running counter counts.
TEST_F(SamplerEndToEnd, SamplesFollowThePulsePattern) {
    ASSERT_TRUE(line.Open(spec).ok());
    ASSERT_TRUE(StartCounter(line.link(), 0).ok());
    // A status value the test can find again: every sample's `status` is compared with
    // `StatusRegister()`.
    module->SetStatusBits(0x0000'0100);
    constexpr auto kPeriod = 60ms;
    // The inputs step through their pattern every 60 ms until the 0 ms call after the loop halts
    // them.
    bus.PulseInputs(kPeriod);
    std::vector<Sample> samples;
    std::set<int> seen;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The loop runs until six distinct input values and twelve samples are in hand, or 30 s have
    // passed.
    while ((seen.size() < 6 || samples.size() < 12) &&
           std::chrono::steady_clock::now() < deadline) {
        samples.push_back(TakeSample(line.link()));
        ASSERT_TRUE(samples.back().ok()) << samples.back().failure.text;
        seen.insert(samples.back().inputs);
        // Sampling every 25 ms, under half the period, keeps consecutive samples a few steps
        // apart.
        std::this_thread::sleep_for(25ms);
    }
    bus.PulseInputs(0ms);
    ASSERT_GE(seen.size(), 6u);
    for (size_t i = 1; i < samples.size(); ++i) {
        const Sample& a = samples[i - 1];
        const Sample& b = samples[i];
        EXPECT_GT(b.monotonic, a.monotonic);
        EXPECT_GE(b.wall, a.wall);
        // The pattern wraps over 16 values, so a forward move is taken mod 16. For example, 14
        // then 1 gives (1 - 14 + 16) % 16 = 3 steps.
        const int steps = (b.inputs - a.inputs + 16) % 16;
        // Dividing duration by duration gives a whole number of periods. For example, 130 ms
        // elapsed gives 2, plus 3 slack, so 5 steps are allowed.
        const auto allowed = (b.monotonic - a.monotonic) / kPeriod + 3;
        EXPECT_LE(steps, allowed) << i;
        EXPECT_GE(b.counters[0], a.counters[0]);
        // Only counter 0 was started, so only bit 0 is running.
        EXPECT_EQ(b.running, 0x1);
        EXPECT_EQ(b.status, module->StatusRegister());
        EXPECT_EQ(b.counters[1] | b.counters[2] | b.counters[3], 0u); // stopped
    }
    EXPECT_GT(samples.back().counters[0], samples.front().counters[0]);
}

// A line that falls silent gives failure samples with the driver's code and text, and
// values again once it answers; nothing has to be reopened.
TEST_F(SamplerEndToEnd, ASilentLineGivesFailuresThenValues) {
    ASSERT_TRUE(line.Open(spec).ok());
    module->SetInputs(0x5);
    ASSERT_TRUE(TakeSample(line.link()).ok());
    module->SetFault(dxsim::Fault::NoReply);
    for (int i = 0; i < 2; ++i) {
        const Sample s = TakeSample(line.link());
        EXPECT_FALSE(s.ok());
        EXPECT_NE(s.failure.status, 0u);
        EXPECT_FALSE(s.failure.text.empty());
        // A failed sample carries no input value.
        EXPECT_EQ(s.inputs, 0);
    }
    module->SetFault(dxsim::Fault::None);
    Sample back;
    // `back` starts as a failure so the loop takes at least one sample, with up to 20 tries.
    back.failure.status = 1;
    for (int i = 0; i < 20 && !back.ok(); ++i) // a late reply may still be under way
        back = TakeSample(line.link());
    ASSERT_TRUE(back.ok()) << back.failure.text;
    EXPECT_EQ(back.inputs, module->Inputs());
}

TEST(SampleSchedule, KeepsToItsGridAndSkipsWhatWasMissed) {
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    SampleSchedule s(100ms, t0);
    EXPECT_EQ(s.Due(), t0);
    // The next due time is the next 100 ms grid point after the time taken, not 100 ms after it.
    s.Taken(t0 + 30ms);
    EXPECT_EQ(s.Due(), t0 + 100ms);
    s.Taken(t0 + 350ms); // took long: 200 and 300 are gone
    EXPECT_EQ(s.Due(), t0 + 400ms);
    EXPECT_EQ(s.skipped(), 2u);
}

// Bit patterns map to columns: inputs 0x9 writes din0..din3 as 1,0,0,1, and running 0x6 writes
// 0,1,1,0. 4294967295 checks that a full 32-bit counter survives.
Sample Values(std::chrono::system_clock::time_point t) {
    Sample s;
    s.wall = t;
    s.inputs = 0x9;
    s.counters = {0, 17, 4294967295u, 3};
    s.running = 0x6;
    s.status = 0x8000'00A5;
    return s;
}

TEST(SampleCsv, RowsReadBackAsWritten) {
    ::setenv("TZ", "Europe/Prague", 1);
    ::tzset();
    const auto t =
        std::chrono::sys_days{std::chrono::year{2026} / 7 / 14} + 21h + 5min + 7s + 123ms;
    Sample failed;
    failed.wall = t + 1s;
    // The comma and quotes force a quoted field with doubled quotes, and the status code is
    // prefixed to the text.
    failed.failure = {57, "neodpovídá, \"modul\" 3"};
    const Sample ok = Values(t);
    EXPECT_EQ(SampleCsvRow(ok),
              "2026-07-14T23:05:07.123+02:00,1,0,0,1,0,17,4294967295,3,0,1,1,0,0x800000A5,");
    EXPECT_EQ(SampleCsvRow(failed),
              "2026-07-14T23:05:08.123+02:00,,,,,,,,,,,,,,\"57 neodpovídá, \"\"modul\"\" 3\"");
    std::stringstream file;
    // Mixed `\n` and `\r\n` endings plus a truncated last line; only the two whole rows are
    // expected back.
    file << kSampleCsvHeader << "\n"
         << SampleCsvRow(ok) << "\r\n"
         << SampleCsvRow(failed) << "\n2026-07-14T23:05:09.1"; // cut short by a kill
    const CsvReadResult read = ReadSampleCsv(file);
    ASSERT_TRUE(read.ok()) << read.badLine << " " << read.why;
    ASSERT_EQ(read.samples.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        Sample want = i == 0 ? ok : failed;
        // `monotonic` is not in the CSV, so it is copied from what was read and left out of the
        // comparison.
        want.monotonic = read.samples[i].monotonic;
        EXPECT_EQ(read.samples[i], want) << i;
    }
    EXPECT_EQ(ParseIsoTime("2026-07-14T21:05:07.123Z"), t);
}

TEST(SampleCsv, RefusesWhatIsNotARecording) {
    // Each case gives the line the reader must report: no header, a short header, a din value of
    // 2, a time without `T` and seconds, and a row with both values and an error text.
    const struct {
        const char* text;
        size_t line;
    } cases[] = {
        {"", 1},
        {"time,din0\n", 1},
        {"time,din0,din1,din2,din3,cnt0,cnt1,cnt2,cnt3,run0,run1,run2,run3,status,error\n"
         "2026-07-14T23:05:07.123+02:00,1,0,0,2,0,17,4,3,0,1,1,0,0x800000A5,\n",
         2},
        {"time,din0,din1,din2,din3,cnt0,cnt1,cnt2,cnt3,run0,run1,run2,run3,status,error\n"
         "2026-07-14 23:05,1,0,0,1,0,17,4,3,0,1,1,0,0x800000A5,\n",
         2},
        {"time,din0,din1,din2,din3,cnt0,cnt1,cnt2,cnt3,run0,run1,run2,run3,status,error\n"
         "2026-07-14T23:05:07.123+02:00,1,0,0,1,0,17,4,3,0,1,1,0,0x800000A5,57 x\n",
         2},
    };
    for (const auto& c : cases) {
        std::stringstream in(c.text);
        const CsvReadResult r = ReadSampleCsv(in);
        EXPECT_EQ(r.badLine, c.line) << c.text;
        EXPECT_FALSE(r.why.empty());
    }
}

} // namespace
} // namespace dxtest
