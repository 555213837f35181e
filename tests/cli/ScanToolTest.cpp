// dx61x scan end to end: the real program as a child process, the real driver libraries
// beside it, and the virtual module with modules at several addresses, speeds and
// parities over UDP on 127.0.0.1 and on a pseudo-terminal (QLink-2 and Modbus RTU).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "ComPortMap.h"
#include "DriverCodes.h"
#include "InterfaceKind.h"
#include "LineSettings.h"
#include "Scan.h"
#include "ScanCommand.h"
#include "TempDir.h"
#include "ToolProcess.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

// Polls the condition for up to 10 s.
bool QuietlyWaitFor(const std::function<bool()>& condition) {
    // The deadline is taken once, before the first check, so the 10 s limit also covers any time
    // spent inside the condition itself.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is checked before any sleep, so one that already holds returns at once.
    // Otherwise it is checked again after each 5 ms pause.
    while (!condition()) {
        // The deadline is only looked at after a failed check, so a condition that turns true near
        // the end can still be seen slightly after 10 s.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

using nlohmann::json;
// The COM number that the fixture links to the virtual bus's pseudo-terminal. The busy/missing
// test also uses 16 and the line-failure test uses 17, so their links stay apart from this one.
constexpr unsigned kCom = 15;

// One module placed on the virtual bus. The expectations turn speedCode into a speed with
// dx::SpeedOfPosition. They use parity as an index into {"even", "odd", "none"}, so 0 is even, 1
// is odd and 2 is none.
struct Placed {
    uint8_t address;
    int model;
    uint8_t speedCode;
    uint8_t parity;
};

// One connection kind, with the modules on it, the options passed after "scan", and the exact
// standard error expected: one line per pass, in the order the tool makes the passes.
struct LineCase {
    const char* name;
    unsigned kind;
    std::vector<Placed> modules;
    std::vector<std::string> scan;   // the scan's own options
    std::vector<std::string> passes; // the progress lines on standard error
};

// In Udp, both modules are at position 4 and one 9600 Bd pass finds both. In PtyQLink, positions 5
// and 8 each show up in their own pass. In PtyModbus, both run at position 8 but with parities
// none and odd. The options list odd first, yet the expected lines put none first.
const LineCase kLines[] = {
    {"Udp",
     dx::ikLanConverter,
     {{2, 610, 4, 0}, {7, 614, 4, 0}},
     {"--to", "9"},
     {"9600 Bd: nalezeno modulů 2"}},
    {"PtyQLink",
     dx::ikSerial,
     {{2, 611, 5, 0}, {7, 613, 8, 0}},
     {"--to", "9", "--speeds", "19200,115200"},
     {"19200 Bd: nalezeno modulů 1", "115200 Bd: nalezeno modulů 1"}},
    {"PtyModbus",
     dx::ikSerialModbus,
     {{2, 612, 8, 2}, {7, 612, 8, 1}},
     {"--to", "9", "--speeds", "115200", "--parities", "odd,none"},
     // No parity is the more likely one: it comes first.
     {"115200 Bd, parita žádná: nalezeno modulů 1", "115200 Bd, parita lichá: nalezeno modulů 1"}},
};

// Each test builds its own temporary directory and its own bus from the case given by GetParam().
class ScanTool : public ::testing::TestWithParam<LineCase> {
  protected:
    // The child tools inherit this environment, so their configuration lookups go into the test's
    // temporary directory.
    ScanTool() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        const LineCase& c = GetParam();
        // The protocol flag is 1 only for the Modbus RTU case and 0 for the other two.
        for (const Placed& p : c.modules)
            bus.AddModule({.address = p.address,
                           .model = p.model,
                           .protocol = static_cast<uint8_t>(c.kind == dx::ikSerialModbus),
                           .speedCode = p.speedCode,
                           .parity = p.parity});
        // Every run is pointed at this empty settings file with --settings, so nothing stored
        // elsewhere changes the outcome.
        WriteFile(dir / "empty.ini", "");
        connection = {"--settings", (dir / "empty.ini").string()};
        if (c.kind == dx::ikLanConverter) {
            connection.insert(connection.end(),
                              {"--lan", "127.0.0.1:" + std::to_string(bus.ServeUdp())});
        } else {
            // On a serial case, COM15 is linked to the bus, and --modbus is added only for Modbus
            // RTU.
            bus.LinkComPort(kCom);
            connection.insert(connection.end(), {"--com", std::to_string(kCom)});
            if (c.kind == dx::ikSerialModbus) connection.push_back("--modbus");
        }
    }
    std::vector<std::string> Args(std::vector<std::string> options, bool asJson) const {
        std::vector<std::string> all = connection;
        if (asJson) all.push_back("--json");
        all.push_back("scan");
        all.insert(all.end(), options.begin(), options.end());
        return all;
    }

    TempDir dir;
    dxsim::VirtualBus bus;
    std::vector<std::string> connection;
};

TEST_P(ScanTool, FindsEveryModuleAsJsonWithALinePerSpeedOnStandardError) {
    const LineCase& c = GetParam();
    const ToolRun r = RunTool(Args(c.scan, true));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc.at("command"), "scan");
    EXPECT_EQ(doc.at("ok"), true);
    EXPECT_EQ(doc.at("stopped"), false);
    // Both sides are sets, so the order in which modules are reported does not matter.
    std::set<std::tuple<int, int, json, std::string, std::string>> got, expected;
    for (const json& m : doc.at("modules"))
        got.emplace(m.at("address"), m.at("speed"), m.at("parity"), m.at("name"), m.at("version"));
    const char* const keys[] = {"even", "odd", "none"};
    // For each placed module the test expects: the speed of its position, its parity key (Modbus
    // only; JSON null otherwise), the name "DX-" plus the model number, and version 3.00.
    for (const Placed& p : c.modules)
        expected.emplace(p.address, dx::SpeedOfPosition(p.speedCode),
                         c.kind == dx::ikSerialModbus ? json(keys[p.parity]) : json(nullptr),
                         "DX-" + std::to_string(p.model), "3.00");
    EXPECT_EQ(got, expected);
    // Standard error must contain the pass lines and nothing else, each line ending in a newline.
    std::string progress;
    for (const std::string& line : c.passes)
        progress += line + "\n";
    EXPECT_EQ(r.err, progress);
}

INSTANTIATE_TEST_SUITE_P(Lines, ScanTool, ::testing::ValuesIn(kLines),
                         [](const auto& line) { return std::string(line.param.name); });

// A separate suite, so the tests below run only with the PtyQLink case.
class ScanToolQLink : public ScanTool {};

TEST_P(ScanToolQLink, TextListsEachModuleAsItAnswersAndCtrlCStops) {
    // The module at 2 runs at 19200 and the DX-613 at 7 runs at the other speed, so only the
    // module at 2 can answer here.
    ToolProcess tool(Args({"--speeds", "19200"}, false));
    EXPECT_EQ(tool.NextLine(), "adresa 2  19200 Bd  DX-611  v.3.00");
    // SIGINT is expected to end the tool with 130, which is 128 + 2.
    EXPECT_EQ(tool.Stop(SIGINT), 130);
    // rfind with position 0 checks only the start of the line. The count 1 must be followed by "
    // (".
    EXPECT_EQ(tool.NextLine().rfind("Zastaveno. Nalezené moduly: 1 (", 0), 0u);
}

TEST_P(ScanToolQLink, WrongOptionsAreRefusedBeforeAnythingIsSent) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--from", "300"},
                                                    {"--from", "9", "--to", "3"},
                                                    {"--speeds", "1000"},
                                                    {"--parities", "even"},
                                                    {"--wait", "0"},
                                                    {"--wait", "x"},
                                                    // Decimal only, as documented
                                                    {"--from", "0x10"},
                                                    {"--to", "0x20"},
                                                    {"--wait", "0x40"},
                                                    // Empty values and empty list items
                                                    {"--from", ""},
                                                    {"--to", ""},
                                                    {"--speeds", ""},
                                                    {"--speeds", "9600,"},
                                                    {"--speeds", ",9600"},
                                                    {"--speeds", "9600,,19200"},
                                                    {"--wait", ""},
                                                    {"--retries", "11"},
                                                    {"--retries", "x"},
                                                    {"--retries", ""}}) {
        const ToolRun r = RunTool(Args(options, false));
        // Each set is refused with exit 2, and the message starts with the option's name, for
        // example "dx61x: --retries".
        EXPECT_EQ(r.exitCode, 2) << options[0] << " " << options[1];
        EXPECT_EQ(r.err.rfind("dx61x: " + options[0], 0), 0u) << r.err;
    }
    // Modbus RTU: an empty parity list; the LAN converter: no speeds to choose.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--com", std::to_string(kCom), "--modbus", "scan", "--parities",
                                   ""},
          {"--com", std::to_string(kCom), "--modbus", "scan", "--parities", "odd,"},
          {"--lan", "127.0.0.1:5000", "scan", "--speeds", "9600,19200"}}) {
        // These argument sets bring their own connection options, so only the settings file comes
        // from the fixture.
        std::vector<std::string> all = {"--settings", (dir / "empty.ini").string()};
        all.insert(all.end(), args.begin(), args.end());
        const ToolRun r = RunTool(all);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        // The element before the last one is the option's name, because the last element is its
        // value.
        EXPECT_EQ(r.err.rfind("dx61x: " + args[args.size() - 2] + ": ", 0), 0u) << r.err;
    }
    // No module on the pseudo-terminal received a single request: every refusal happened before
    // the line was used.
    for (dxsim::VirtualModule* m : bus.Modules())
        EXPECT_EQ(m->Requests(), 0u);
}

TEST_P(ScanToolQLink, BusyOrMissingPortEndsAtOnceWithItsText) {
    // Holding an exclusive flock on the bus's pseudo-terminal makes COM15 busy. The descriptor
    // stays open until the end of the test.
    const int other = ::open(bus.ServePty().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    // COM16 is linked to a path that does not exist, which gives the missing-port case.
    ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(16), dir / "no-such-device"));
    // Each port is paired with the driver code that its message must end with.
    for (const auto& [port, code] : {std::pair{std::to_string(kCom), dxdrv::code::PortBusy},
                                     {"16", dxdrv::code::PortMissing}}) {
        std::vector<std::string> args = {"--settings", (dir / "empty.ini").string(), "--com", port,
                                         "scan"};
        const ToolRun r = RunTool(args);
        // Both port errors end with exit 1, unlike the option errors above, which end with 2.
        EXPECT_EQ(r.exitCode, 1) << port;
        // The driver's text names the port and its device.
        EXPECT_EQ(r.err.rfind("dx61x: Chyba inicializace připojení - port COM" + port + " (", 0),
                  0u)
            << r.err;
        EXPECT_TRUE(r.err.ends_with(" (kód " + std::to_string(code) + ")\n")) << r.err;
        // Nothing may appear on standard output when the connection cannot be made.
        EXPECT_EQ(r.out, "");
    }
    ::close(other);
}

// The line fails in the middle of the scan (the virtual module ends): the JSON document
// still holds the module and the unidentified address found before, with the error.
TEST(ScanToolLine, JsonKeepsWhatWasFoundWhenTheLineFails) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    WriteFile(dir / "empty.ini", "");
    // The bus is kept on the heap so that reset() can destroy it while the scan is still running.
    auto bus = std::make_unique<dxsim::VirtualBus>();
    // The module at 2 answers with a bad CRC, which the JSON lists as an unidentified address with
    // the reason "garbled".
    bus->AddModule({.address = 2, .model = 611, .speedCode = 8})
        .SetFault(dxsim::Fault::BadCrc); // answers, but damaged
    dxsim::VirtualModule& good = bus->AddModule({.address = 7, .model = 613, .speedCode = 8});
    bus->LinkComPort(17);
    // A range up to 250 at one speed keeps the scan busy well after address 7 has been identified.
    ToolProcess tool({"--settings", (dir / "empty.ini").string(), "--com", "17", "--json", "scan",
                      "--to", "250", "--speeds", "115200"});
    // Address 7 identified (three requests), then a few silent addresses more.
    ASSERT_TRUE(QuietlyWaitFor([&] { return good.Requests() >= 3; }));
    // This extra 150 ms lets the scan move past address 7 before the line goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Destroying the bus ends the line, and the scan fails in the middle of its range.
    bus.reset();
    const json doc = json::parse(tool.NextLine());
    EXPECT_EQ(doc.at("ok"), false);
    EXPECT_EQ(doc.at("stopped"), false);
    EXPECT_GT(doc.at("error").at("code").get<int>(), 0);
    ASSERT_EQ(doc.at("modules").size(), 1u) << doc.dump();
    EXPECT_EQ(doc.at("modules")[0].at("address"), 7);
    ASSERT_EQ(doc.at("unidentified").size(), 1u) << doc.dump();
    EXPECT_EQ(doc.at("unidentified")[0].at("address"), 2);
    EXPECT_EQ(doc.at("unidentified")[0].at("reason"), "garbled");
    EXPECT_EQ(doc.at("unidentified")[0].at("speed"), 115200);
    // The expected status is 1, the same exit code as the port errors above, not a signal status.
    EXPECT_EQ(tool.Stop(SIGTERM), 1);
}

// The speeds in the likely order whatever order they were given in, and --first-speed
// ends the scan after the first one where anything answered.
TEST_P(ScanToolQLink, LikelySpeedsFirstAndTheFirstSpeedStop) {
    // The speeds are given in reverse order, yet standard error shows 19200 before 115200.
    const ToolRun all = RunTool(Args({"--to", "9", "--speeds", "115200,19200"}, true));
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.err, "19200 Bd: nalezeno modulů 1\n115200 Bd: nalezeno modulů 1\n");
    const ToolRun first =
        RunTool(Args({"--to", "9", "--speeds", "115200,19200", "--first-speed"}, true));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "19200 Bd: nalezeno modulů 1\n");
    const json doc = json::parse(first.out);
    EXPECT_EQ(doc.at("first_speed_stop"), true);
    // The count is 10 with --to 9, covering only the single pass that was made.
    EXPECT_EQ(doc.at("asked"), 10);
    ASSERT_EQ(doc.at("modules").size(), 1u);
    EXPECT_EQ(doc.at("modules")[0].at("speed"), 19200);
}

// The progress line of a terminal never reaches its last column, so "\r" rewrites it in
// place; the bar and the count go first.
TEST(ScanProgressLine, FitsTheTerminal) {
    // Every field is filled, so the line has the most to fit into the terminal width.
    dx::ops::ScanProgress p;
    p.done = 1234;
    p.total = 2304;
    p.address = 210;
    p.speedPosition = 8;
    p.parityPosition = 2;
    p.elapsed = std::chrono::minutes(61);
    p.remaining = std::chrono::minutes(55);
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). For example, "zbývá" is 6
    // bytes but 5 characters.
    auto characters = [](const std::string& text) {
        size_t n = 0;
        for (unsigned char c : text)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    for (int columns : {20, 40, 60, 80, 132}) {
        const std::string line = dx::cli::ProgressLine(p, columns);
        // The length must stay strictly below the width, so the last column is never reached.
        EXPECT_LT(characters(line), size_t(columns)) << columns << ": " << line;
        EXPECT_NE(line.find("1234/2304"), std::string::npos) << line;
    }
    // The remaining 55 minutes are shown as 55:00.
    EXPECT_NE(dx::cli::ProgressLine(p, 132).find("zbývá asi 55:00"), std::string::npos);
    EXPECT_EQ(dx::cli::ProgressLine(p, 132).rfind("[", 0), 0u);
}

// As text, an address that answers but cannot be identified has a row of its own.
TEST_P(ScanToolQLink, TextListsAnAddressThatCannotBeIdentified) {
    // The first module is the DX-611 at address 2, running at 19200.
    bus.Modules()[0]->SetFault(dxsim::Fault::BadCrc);
    const ToolRun r = RunTool(Args({"--to", "9", "--speeds", "19200"}, false));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Only the text before the first " (" is compared, and whatever follows it is left out.
    EXPECT_EQ(r.out.substr(0, r.out.find(" (")),
              "adresa 2: odpovídá, ale nelze ji identifikovat – odpovědi se navzájem ruší nebo "
              "jsou poškozené – dva moduly na jedné adrese?  19200 Bd\n"
              "Hotovo. Nalezené moduly: 0, neidentifikované adresy: 1");
}

// The confirming pass: on by default, left out with --no-confirm, made twice with
// --retries 2, so that a module losing every second reply is listed in every scan; and
// a line that chatters after a request is a note about the line, not rows.
TEST_P(ScanToolQLink, ConfirmingPassAndTheNoiseNote) {
    dxsim::VirtualModule& lossy = *bus.Modules()[0]; // DX-611 at 2, 19200 Bd
    // The module is given the NoReply fault with the argument 2.
    lossy.SetFault(dxsim::Fault::NoReply, 2);
    const std::vector<std::string> range{"--to", "9", "--speeds", "19200"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = range;
        all.insert(all.end(), more.begin(), more.end());
        return Args(all, true);
    };
    // The module must be listed in each of four separate runs, not just once.
    for (int scan = 0; scan < 4; ++scan) {
        const ToolRun r = RunTool(with({}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json doc = json::parse(r.out);
        ASSERT_EQ(doc.at("modules").size(), 1u) << "scan " << scan << ": " << r.out;
        EXPECT_EQ(doc.at("modules")[0].at("address"), 2);
        // The first pass asks all 10 addresses, and the confirming pass asks at least 9 more.
        EXPECT_EQ(doc.at("asked"), 10);
        EXPECT_GE(doc.at("confirm_asked"), 9) << r.out;
        EXPECT_TRUE(doc.at("noise").is_null());
    }
    // With --no-confirm, no confirming requests are made at all.
    const ToolRun without = RunTool(with({"--no-confirm"}));
    ASSERT_EQ(without.exitCode, 0) << without.err;
    EXPECT_EQ(json::parse(without.out).at("confirm_asked"), 0);
    const ToolRun twice = RunTool(with({"--retries", "2"}));
    ASSERT_EQ(twice.exitCode, 0) << twice.err;
    // With --retries 2, the confirming pass runs twice, so at least 2 × 9 = 18 requests are made.
    EXPECT_GE(json::parse(twice.out).at("confirm_asked"), 18);

    // Trickle with a 200 ms late delay is expected to produce no rows. Instead there is a noise
    // note whose addresses include 2 and whose text starts with "na lince je šum – ".
    lossy.SetFault(dxsim::Fault::Trickle);
    lossy.SetLateDelay(std::chrono::milliseconds(200));
    const ToolRun noisy = RunTool(with({}));
    ASSERT_EQ(noisy.exitCode, 0) << noisy.err;
    const json doc = json::parse(noisy.out);
    EXPECT_TRUE(doc.at("modules").empty());
    EXPECT_TRUE(doc.at("unidentified").empty()) << noisy.out;
    ASSERT_FALSE(doc.at("noise").is_null());
    const auto around = doc.at("noise").at("addresses").get<std::vector<int>>();
    EXPECT_NE(std::find(around.begin(), around.end(), 2), around.end()) << noisy.out;
    EXPECT_EQ(doc.at("noise").at("text").get<std::string>().rfind("na lince je šum – ", 0), 0u);
}

// Only kLines[1] is used, the QLink-2 pseudo-terminal whose modules sit at 19200 and 115200.
INSTANTIATE_TEST_SUITE_P(Line, ScanToolQLink, ::testing::Values(kLines[1]),
                         [](const auto& line) { return std::string(line.param.name); });

} // namespace
} // namespace dxtest
