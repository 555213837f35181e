// dx61x keeps its contract with a script: the line asked for or none, an answer that is
// always one valid JSON document of the schema, the line given back however the program
// ends, and the configuration file's keys as the names of the settings everywhere. The
// real program against the virtual module, over UDP on 127.0.0.1 and a pseudo-terminal.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "CommandCodes.h"
#include "ConfigFile.h"
#include "Cp1250.h"
#include "TempDir.h"
#include "ToolProcess.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
// The COM number that Signals links to the pseudo-terminal and passes with --com.
constexpr unsigned kContractCom = 13;

class Contract : public ::testing::Test {
  protected:
    Contract() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        module = &bus.AddModule({.address = 5, .model = 612, .firmware = 300});
        WriteFile(dir / "empty.ini", "");
        lan = "127.0.0.1:" + std::to_string(bus.ServeUdp());
    }

    // The connection options. Without asJson they give plain text, which Shell and text-output
    // checks need.
    std::vector<std::string> Line(bool asJson = true) const {
        std::vector<std::string> a = {
            "--settings", (dir / "empty.ini").string(), "--lan", lan, "--address", "5", "--timeout",
            "300"};
        if (asJson) a.push_back("--json");
        return a;
    }
    ToolRun Run(std::vector<std::string> args, bool asJson = true) {
        std::vector<std::string> all = Line(asJson);
        all.insert(all.end(), args.begin(), args.end());
        return RunTool(all);
    }
    // A shell line, with $DX the program and $LINE the connection options.
    ToolRun Shell(const std::string& script) {
        // Each option is prefixed with a blank so that $LINE, left unquoted in the script, splits
        // into separate arguments.
        std::string line;
        for (const std::string& a : Line(false))
            line += " " + a; // no blanks in them: $LINE splits at blanks
        ::setenv("DX", DX_CLI_PATH, 1);
        ::setenv("LINE", line.c_str(), 1);
        // The shell inherits DX and LINE, and the script refers to them by name.
        return RunTool({"-c", script}, "/bin/sh");
    }
    std::string File(const std::string& name) const { return (dir / name).string(); }

    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* module = nullptr;
    std::string lan;
};

// --- The line asked for, or none -------------------------------------------------------

TEST_F(Contract, WithoutAUsableLineNothingIsSent) {
    struct Case {
        const char* name;
        const char* settings; // nullptr: no --settings, the program's own file is absent
        std::string bytes;
        const char* message;
    };
    // Each case must be refused before any connection: exit 2, a JSON error with source "usage",
    // and a stderr message naming the settings file when one was given.
    const Case cases[] = {
        {"nothing", nullptr, "", "není zvoleno připojení"},
        {"passwd", "passwd.ini", "root:x:0:0:root:/root:/bin/bash\n", "neurčuje připojení"},
        {"utf8", "utf8.ini", "[Připojení]\nRozhraní=DX-1738\n", "zřejmě v UTF-8"},
        {"unknown kind", "kind.ini", dx::Utf8ToCp1250("[Připojení]\r\nRozhraní=COM9\r\n"),
         "není známé rozhraní"},
        {"missing", "missing.ini", "", "neexistuje"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--json"};
        if (c.settings) {
            // The missing case names a file that is never written.
            if (std::string_view(c.name) != "missing") WriteFile(dir / c.settings, c.bytes);
            args.insert(args.end(), {"--settings", File(c.settings)});
        }
        args.push_back("identify");
        // No --lan is given, so the connection can come only from the settings file.
        const ToolRun r = RunTool(args);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        if (c.settings) {
            EXPECT_NE(r.err.find(c.settings), std::string::npos) << r.err;
        }
        // Even a refusal prints one JSON document on standard output.
        const json doc = json::parse(r.out);
        EXPECT_EQ(doc.at("error").at("source"), "usage") << c.name;
        EXPECT_EQ(doc.at("error").at("code"), 2) << c.name;
    }
    // Checked once after all cases, so no case reached the module.
    EXPECT_EQ(module->Requests(), 0u);
}

TEST_F(Contract, VerboseAndFailuresNameTheLine) {
    const ToolRun v = Run({"-v", "identify"}, false);
    ASSERT_EQ(v.exitCode, 0) << v.err;
    // rfind(x, 0) == 0 tests whether stderr begins with x, so this must be the first line of the
    // verbose output.
    EXPECT_EQ(v.err.rfind("dx61x: linka DX-1738 " + lan + ", adresa 5, čas na odpověď 300 ms\n", 0),
              0u)
        << v.err;
    // No module answers at address 9. The short 50 ms timeout keeps the failure quick, and the
    // text-mode error must still name the line and the address.
    const ToolRun silent = RunTool({"--settings", File("empty.ini"), "--lan", lan, "--address", "9",
                                    "--timeout", "50", "identify"});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_NE(silent.err.find("linka DX-1738 " + lan + ", adresa 9"), std::string::npos)
        << silent.err;
}

// --- One vocabulary -------------------------------------------------------------------

TEST_F(Contract, TheFilesKeysSetEveryRegisterAndTheOldWordsStayAliases) {
    struct Case {
        std::vector<std::string> pairs;
        uint8_t reg;
        uint8_t value;
    };
    // The bit keys set single bits: DIN1 gives 0x02, and DIN1 with DIN3 gives 0x02 | 0x08 = 0x0A.
    // In the older string form the first character is bit 0, so "0101" also gives 0x0A and "1000"
    // gives 0x01. The cases run in turn on the same module.
    const Case cases[] = {
        {{"input-negation.DIN1=1"}, 33, 0x02},
        {{"input-negation.DIN1=1", "input-negation.DIN3=1"}, 33, 0x0A},
        {{"input-negation.reg36=7"}, 36, 7},
        {{"output-negation.reg43=200", "output-negation.DOUT0=1"}, 43, 200},
        {{"power-on-state.reg41=9"}, 41, 9},
        {{"power-on-state.DOUT2=1"}, 32, 0x04},
        {{"validity.period=30"}, 52, 30},
        {{"validity.period=0"}, 52, 0},
        {{"communication.speed=19200"}, dx::reg::SpeedCode, 5},
        {{"COMMUNICATION.PARITY=odd"}, dx::reg::Parity, 1},
        // The older words, as scripts wrote them.
        {{"din-negation=0101"}, 33, 0x0A},
        {{"power-on=1000"}, 32, 0x01},
        {{"validity=45"}, 52, 45},
        {{"validity=off"}, 52, 0},
        {{"parity=none"}, dx::reg::Parity, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"config", "set"};
        args.insert(args.end(), c.pairs.begin(), c.pairs.end());
        const ToolRun r = Run(args);
        ASSERT_EQ(r.exitCode, 0) << c.pairs.front() << ": " << r.err;
        EXPECT_EQ(module->Register(c.reg), c.value) << c.pairs.front();
        // A row names the register by the file's keys.
        std::string name = c.pairs.front().substr(0, c.pairs.front().find('='));
        // The older words have no dot and are not the file's keys, so only the register value is
        // checked for them.
        if (name.find('.') == std::string::npos) continue; // an older word
        // Both sides are lowercased, so COMMUNICATION.PARITY matches the row's key.
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        bool named = false;
        const json doc = json::parse(r.out);
        for (const json& row : doc.at("registers"))
            for (const json& key : row.at("keys")) {
                std::string k = key.get<std::string>();
                for (char& ch : k)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                // The key only has to appear in one row. named stays true once it is set.
                named = named || k == name;
            }
        EXPECT_TRUE(named) << name << ": " << r.out;
    }
    // The same bits twice, an old word for the file's 0, a key the file does not have.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"din-negation=0101", "input-negation.DIN1=1"},
          {"validity.period=off"},
          {"input-negation.DIN4=1"},
          {"input-negation.DIN0=2"}}) {
        std::vector<std::string> args = {"config", "set"};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(Run(args).exitCode, 2) << bad.front();
    }

    // What config show gives is what config set takes, name for name.
    const json settings = json::parse(Run({"config", "show"}).out).at("config").at("settings");
    // The settings shown are exactly the file's keys. Every value must be a JSON string, or
    // get<std::string> throws.
    EXPECT_EQ(settings.size(), dx::ops::FileKeys().size());
    std::vector<std::string> args = {"config", "set"};
    for (const auto& [key, value] : settings.items())
        args.push_back(key + "=" + value.get<std::string>());
    // Feeding every shown key and value back to config set must be accepted as it stands.
    const ToolRun back = Run(args);
    EXPECT_EQ(back.exitCode, 0) << back.err;
}

// --- Files: diff's exit code, pipes and "-", names that are not UTF-8 --------------------

TEST_F(Contract, DiffTellsByItsExitCodeAndPipesWork) {
    module->SetRegister(33, 0x05);
    ASSERT_EQ(Run({"config", "save", File("m.dxcfg")}).exitCode, 0);
    const std::string text = ReadFile(dir / "m.dxcfg");

    // "-" and /dev/stdin both read the file from standard input. The module still matches the
    // file, so diff exits 0.
    EXPECT_EQ(Shell("cat '" + File("m.dxcfg") + "' | $DX $LINE config diff -").exitCode, 0);
    EXPECT_EQ(Shell("$DX $LINE config diff /dev/stdin < '" + File("m.dxcfg") + "'").exitCode, 0);
    // Without --json, save - writes the file itself to standard output.
    const ToolRun saved = Shell("$DX $LINE config save -");
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    ASSERT_TRUE(dx::ops::ParseConfigFile(saved.out).file) << saved.out;
    // Run adds --json, so the JSON answer and the file would share standard output, and this is a
    // usage error.
    EXPECT_EQ(Run({"config", "save", "-"}).exitCode, 2); // the file and JSON on one stream

    module->SetRegister(33, 0x00);
    const ToolRun differs = Shell("cat '" + File("m.dxcfg") + "' | $DX $LINE --json config diff -");
    EXPECT_EQ(differs.exitCode, 4) << differs.err;
    // The file has 0x05 and the module 0x00, so bits 0 and 2 differ.
    EXPECT_EQ(json::parse(differs.out).at("differences").size(), 2u); // DIN0 and DIN2

    const ToolRun load = Shell("$DX $LINE config load - < '" + File("m.dxcfg") + "'");
    EXPECT_EQ(load.exitCode, 0) << load.err;
    EXPECT_EQ(module->Register(33), 0x05);
    // Two million '#' bytes on standard input must be refused as a file with exit 2.
    const ToolRun huge =
        Shell("head -c 2000000 /dev/zero | tr '\\0' '#' | $DX $LINE config diff -");
    EXPECT_EQ(huge.exitCode, 2);
    (void)text;
}

TEST_F(Contract, NamesAndNotesThatAreNotUtf8GiveValidJson) {
    const std::string name = File("k\xF8\xED\x64.dxcfg"); // "kříd" in ISO-8859-2
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config", "save", name, "--note", "pozn\xE1mka"},
          {"config", "diff", name},
          {"config", "load", name},
          {"config", "load", File("chyb\xED.dxcfg")}}) {
        // The save writes a path and note with non-UTF-8 bytes, and diff and load read them. The
        // last run loads a missing file whose name is not UTF-8. Each must still print JSON that
        // parses.
        const ToolRun r = Run(args);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 2) << args[1] << ": " << r.exitCode;
        EXPECT_TRUE(json::accept(r.out)) << args[1] << ": " << r.out;
    }
    const auto file = dx::ops::LoadConfigFile(name);
    ASSERT_TRUE(file.file) << file.error.message;
    // EF BF BD is the UTF-8 encoding of U+FFFD, so the note's undecodable byte was replaced.
    EXPECT_EQ(file.file->note, "pozn\xEF\xBF\xBDmka"); // the C locale: not ISO-8859-2
}

// --- Usage: Czech, decimal --------------------------------------------------------------

TEST_F(Contract, UsageIsRefusedInCzechAndNumbersAreDecimal) {
    // Extra or unknown arguments, missing operands, and numbers in hex or with a sign prefix. Each
    // must be refused with exit 2 before any request.
    const std::vector<std::vector<std::string>> bad = {
        {"identify", "navic"},
        {"--bogus", "identify"},
        {"counter"},
        {"counter", "1"},
        {"config", "save"},
        {"raw", "1", "2", "3", "4", "5", "6", "7", "8"},
        {"outputs", "0101", "1"},
        {"--address", "0x10", "identify"},
        {"--timeout", "0x64", "identify"},
        {"counter", "0", "preset", "0x10"},
        {"raw", "0x10", "0"},
        {"config", "set", "address=0x05"},
        {"config", "set", "communication.address=$5"},
    };
    for (const std::vector<std::string>& args : bad) {
        std::vector<std::string> all = {"--settings", File("empty.ini"), "--lan", lan};
        // --address given twice is a usage error of its own: only the case's own.
        if (args.front() != "--address") all.insert(all.end(), {"--address", "5"});
        all.insert(all.end(), args.begin(), args.end());
        const ToolRun r = RunTool(all);
        EXPECT_EQ(r.exitCode, 2) << args.front();
        // The message is prefixed with the program name and contains none of the English parser
        // phrases below.
        EXPECT_EQ(r.err.rfind("dx61x: ", 0), 0u) << r.err;
        for (const char* english : {"expected", "required", "Extras", "following", "missing"})
            EXPECT_EQ(r.err.find(english), std::string::npos) << r.err;
    }
    EXPECT_EQ(module->Requests(), 0u);
}

// --- One schema over every command -------------------------------------------------------

bool HaveJsonSchema() {
    // Zero only when python3 can import the jsonschema module.
    return std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") == 0;
}

TEST_F(Contract, EveryDocumentOfEveryCommandFollowsTheSchema) {
    if (!HaveJsonSchema()) GTEST_SKIP() << "python3-jsonschema is not installed";
    // A module of another model at address 6. The "other model" run loads the DX-612 file into it.
    auto* other = &bus.AddModule({.address = 6, .model = 610, .firmware = 300});
    ASSERT_EQ(Run({"config", "save", File("a.dxcfg")}).exitCode, 0);
    // These include failing runs: a missing folder, a missing file, counter 9, an unknown command
    // and raw codes. They make sure error documents also reach the schema check.
    const std::vector<std::vector<std::string>> runs = {
        {"identify"},
        {"config", "show"},
        {"config"},
        {"config", "set", "input-negation.DIN1=1", "validity.period=30"},
        {"config", "diff", File("a.dxcfg")},
        {"config", "load", File("a.dxcfg"), "--dry-run"},
        {"config", "load", File("a.dxcfg")},
        {"config", "diff", File("a.dxcfg")},
        {"config", "save", File("no/such/folder/a.dxcfg")},
        {"config", "load", File("missing.dxcfg")},
        {"inputs"},
        {"outputs", "0101"},
        {"counters"},
        {"counter", "1", "start"},
        {"counter", "1", "stop"},
        {"counter", "0", "preset", "7"},
        {"counter", "0", "clear"},
        {"status"},
        {"status", "clear"},
        {"raw", "200", "0"},
        {"raw", "250", "0"},
        {"restart"},
        {"counter", "9", "start"},
        {"bogus"},
    };
    std::string lines;
    // Every stdout line must be a separate JSON document. Its ok is true exactly when the exit is
    // 0, or 4 for differences that remain. Each line is collected for the schema check.
    const auto take = [&](const ToolRun& r, const std::string& what) {
        EXPECT_FALSE(r.out.empty()) << what << ": " << r.err;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            const json doc = json::parse(line);
            EXPECT_EQ(doc.at("ok"), r.exitCode == 0 || r.exitCode == 4) << what << ": " << line;
            lines += line + "\n";
        }
    };
    for (const auto& args : runs)
        take(Run(args), args.front() + (args.size() > 1 ? " " + args[1] : ""));
    // A register that does not read back, a module that does not answer, another model.
    module->SetStuckRegister(dx::reg::ValidityPeriod);
    take(Run({"config", "set", "validity.period=99"}), "stuck");
    take(RunTool({"--settings", File("empty.ini"), "--lan", lan, "--address", "9", "--timeout",
                  "50", "--json", "identify"}),
         "silent");
    // No --timeout here, so this run uses the program's default.
    take(RunTool({"--settings", File("empty.ini"), "--lan", lan, "--address", "6", "--json",
                  "config", "load", File("a.dxcfg")}),
         "other model");
    // No settings and no connection options: the usage error must also follow the schema.
    take(RunTool({"--json", "identify"}), "no line");
    (void)other;

    WriteFile(dir / "docs.jsonl", lines);
    // The validator takes the schema file and the JSON-lines file. Both paths are single-quoted
    // for the shell.
    const std::string check = std::string("python3 '") + DX_SOURCE_DIR +
                              "/tests/cli/validate_json_schema.py' '" + DX_SOURCE_DIR +
                              "/docs/dx61x.schema.json' '" + File("docs.jsonl") + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << lines;
}

// --- Every way out gives the line back --------------------------------------------------

// Runs dx61x as an ordinary user: root ignores the exclusive flag the drivers set, so
// only an ordinary user sees a line left locked.
class Signals : public Contract {
  protected:
    // When the test runs as root, the program is started through setpriv as uid and gid 65534 with
    // no supplementary groups. Without setpriv the test is skipped.
    void SetUp() override {
        if (::geteuid() == 0) {
            if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to drop root";
            prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", DX_CLI_PATH};
            program = "/usr/bin/setpriv";
        }
        // ServePty returns the pseudo-terminal's path, and LinkComPort makes --com 13 reach it.
        device = bus.ServePty();
        bus.LinkComPort(kContractCom);
        if (::geteuid() == 0) {
            // The user reaches the pseudo-terminal and the COM link.
            if (::chown(device.c_str(), 65534, 65534) != 0)
                GTEST_SKIP() << "cannot chown " << device;
            // The test's own folder: the user writes a file into it too.
            ::chmod(dir.path().c_str(), 0777);
        }
        // A failing identify means the unprivileged user cannot open the line, so every case would
        // fail for that reason alone.
        const ToolRun probe = As({"identify"});
        if (probe.exitCode != 0) GTEST_SKIP() << "the user cannot reach the line: " << probe.err;
    }
    // prefix holds the setpriv arguments and the program path when running as root, and is empty
    // otherwise.
    std::vector<std::string> Args(std::vector<std::string> args) const {
        std::vector<std::string> all = prefix;
        all.insert(all.end(), {"--settings", File("empty.ini"), "--com",
                               std::to_string(kContractCom), "--address", "5", "--timeout", "300"});
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    ToolRun As(std::vector<std::string> args) { return RunTool(Args(std::move(args)), program); }

    std::vector<std::string> prefix;
    std::string program = DX_CLI_PATH;
    std::string device;
};

TEST_F(Signals, EverySignalGivesTheLineBack) {
    struct Case {
        int signal; // 0: the reader of standard output goes away
        int exitCode;
    };
    const Case cases[] = {
        {SIGINT, 0}, {SIGTERM, 0}, {SIGHUP, 128 + SIGHUP}, {0, 128 + SIGPIPE}, {SIGKILL, -1}};
    for (const Case& c : cases) {
        ToolProcess watch(program, Args({"counters", "--watch"}));
        // The first line shows the watch is running, so the line is open before the signal.
        ASSERT_NE(watch.NextLine(), "") << c.signal;
        const int code = c.signal ? watch.Stop(c.signal) : watch.CloseOutputAndWait();
        EXPECT_EQ(code, c.exitCode) << c.signal;
        // After every way out, including SIGKILL, a new run must be able to open the line.
        const ToolRun next = As({"identify"});
        EXPECT_EQ(next.exitCode, 0) << "after signal " << c.signal << ": " << next.err;
    }
}

TEST_F(Signals, CtrlCDuringALoadReportsEachRegister) {
    // A fresh module, so the saved file holds 0 in each reg key.
    ASSERT_EQ(As({"config", "save", File("zero.dxcfg")}).exitCode, 0);
    std::string text = ReadFile(dir / "zero.dxcfg");
    // substr(0, 8) keeps "regNN = ", so each of the nine keys becomes 77.
    for (const char* key : {"reg36 = 0", "reg39 = 0", "reg42 = 0", "reg37 = 0", "reg40 = 0",
                            "reg43 = 0", "reg35 = 0", "reg38 = 0", "reg41 = 0"})
        text.replace(text.find(key), std::string_view(key).size(),
                     std::string(key).substr(0, 8) + "77");
    WriteFile(dir / "many.dxcfg", text);
    ::chmod(File("many.dxcfg").c_str(), 0644);
    // 40 ms per reply spreads the nine writes out, so the SIGINT lands mid-load.
    bus.SetReplyDelay(std::chrono::milliseconds(40));
    ToolProcess load(program, Args({"--json", "config", "load", File("many.dxcfg")}));
    // The first register written: the load is under way.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits up to 20 s for register 36, the first to be written.
    while (module->Register(36) != 77 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Stop sends the signal and reaps the child; its document is read afterwards.
    const int code = load.Stop(SIGINT);
    // Unlike the watch, an interrupted load exits with 128 + SIGINT.
    EXPECT_EQ(code, 128 + SIGINT);
    // Each register has its line as it is written; the summary comes last.
    const std::string rest = load.Rest();
    const size_t end = rest.find_last_not_of('\n');
    // Unlike LastJsonLine, a text with no line start falls back to position 0.
    const size_t start = end == std::string::npos ? std::string::npos : rest.rfind('\n', end);
    const json doc = json::parse(rest.substr(start == std::string::npos ? 0 : start + 1));
    EXPECT_EQ(doc.at("error").at("source"), "signal");
    size_t verified = 0, notWritten = 0;
    // Each comparison gives a bool, which adds 0 or 1.
    for (const json& row : doc.at("registers")) {
        verified += row.at("result") == "verified";
        notWritten += row.at("result") == "not_written";
    }
    EXPECT_GE(verified, 1u) << doc.dump();
    EXPECT_GE(notWritten, 1u) << doc.dump();
    // All nine registers are reported as either verified or not written, with at least one of
    // each.
    EXPECT_EQ(verified + notWritten, 9u) << doc.dump();
    EXPECT_EQ(As({"identify"}).exitCode, 0);
}

} // namespace
} // namespace dxtest
