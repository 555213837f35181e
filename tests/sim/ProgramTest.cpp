// The dx61x-sim program's command line and console, without starting the program.
#include <gtest/gtest.h>
#include <regex>

#include "Console.h"
#include "Options.h"
#include "VirtualBus.h"

namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// A refusal is reported as a test failure and a default Options is returned, so the caller's
// checks still run and fail visibly.
dxsim::Options Parsed(const Args& args) {
    auto r = dxsim::ParseOptions(args);
    if (auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << *e;
    return std::get_if<dxsim::Options>(&r) ? std::get<dxsim::Options>(r) : dxsim::Options{};
}

// With no arguments: one module at address 1 on firmware 300, UDP port 0, a pseudo-terminal and a
// console.
TEST(Options, DefaultsToOneModuleOnBothLines) {
    const auto o = Parsed({});
    ASSERT_EQ(o.modules.size(), 1u);
    EXPECT_EQ(o.modules[0].address, 1);
    EXPECT_EQ(o.modules[0].firmware, 300);
    EXPECT_EQ(o.udpPort, 0);
    EXPECT_TRUE(o.pty);
    EXPECT_TRUE(o.console);
}

TEST(Options, TakesModulesLinesPulseAndFaults) {
    const auto o =
        Parsed({"--module", "5,model=612,fw=2.99", "--module",
                "0x10,proto=modbus,speed=19200,parity=odd", "--udp", "4000", "--com", "7",
                "--pulse", "500ms", "--fault", "5:noreply:10", "--late", "2s", "--no-console"});
    // The module specs are comma-separated. The address is read as decimal or hex (0x10 becomes
    // 16), fw=2.99 becomes 299, proto=modbus becomes 1, speed=19200 becomes speed code 5, and
    // parity=odd becomes 1.
    ASSERT_EQ(o.modules.size(), 2u);
    EXPECT_EQ(o.modules[0].address, 5);
    EXPECT_EQ(o.modules[0].model, 612);
    EXPECT_EQ(o.modules[0].firmware, 299);
    EXPECT_EQ(o.modules[1].address, 16);
    EXPECT_EQ(o.modules[1].protocol, 1);
    EXPECT_EQ(o.modules[1].speedCode, 5);
    EXPECT_EQ(o.modules[1].parity, 1);
    EXPECT_EQ(o.udpPort, 4000);
    // pty ends up false here although it is never named; TakesValuesJoinedOrSeparate expects the
    // same whenever --udp and --com are given.
    EXPECT_FALSE(o.pty);
    EXPECT_EQ(o.comPorts, (std::vector<unsigned>{7}));
    EXPECT_EQ(o.pulse, 500ms);
    ASSERT_EQ(o.faults.size(), 1u);
    EXPECT_EQ(o.faults[0].fault, dxsim::Fault::NoReply);
    EXPECT_EQ(o.faults[0].everyNth, 10);
    EXPECT_EQ(o.lateDelay, 2000ms);
    EXPECT_FALSE(o.console);
}

TEST(Options, RefusesWhatCannotBe) {
    // Each refusal comes as the string alternative. The cases include an address past 255, UDP
    // port 65536, an empty joined value, Modbus with firmware 2.99, a fault on address 9 where no
    // module is set up, and a fault every 0th reply.
    for (const Args& args :
         {Args{"--module", "256"}, Args{"--module", "5,model=615"},
          Args{"--module", "5,fw=2.99,proto=modbus"}, Args{"--module", "5,speed=1000"},
          Args{"--module", "5,colour=red"}, Args{"--udp", "65536"}, Args{"--udp"},
          Args{"--com", "0"}, Args{"--pulse", "soon"}, Args{"--fault", "1:loud"},
          Args{"--fault", "9:noreply"}, Args{"--fault", "1:noreply:0"}, Args{"--bogus"},
          Args{"--udp=65536"}, Args{"--udp="}})
        EXPECT_TRUE(std::holds_alternative<std::string>(dxsim::ParseOptions(args)))
            << args[0] << " " << args.back();
}

TEST(Options, PaceAndReplyDelayKeepALinesTimeOnlyWhenAsked) {
    // Without --pace and --reply-delay, a COM line gets no pacing and zero reply delay.
    const auto plain = Parsed({"--com", "7"});
    EXPECT_FALSE(plain.pace);
    EXPECT_EQ(plain.replyDelay, 0ms);
    const auto paced = Parsed({"--com", "7", "--pace", "--reply-delay=5ms"});
    EXPECT_TRUE(paced.pace);
    EXPECT_EQ(paced.replyDelay, 5ms);
    // --pace takes no value, and a reply delay of 61s or one that is not a duration is refused.
    for (const Args& args : {Args{"--pace=1"}, Args{"--reply-delay", "soon"},
                             Args{"--reply-delay", "61s"}, Args{"--reply-delay"}})
        EXPECT_TRUE(std::holds_alternative<std::string>(dxsim::ParseOptions(args))) << args.back();
}

TEST(Options, TakesValuesJoinedOrSeparate) {
    const Args separate{"--module", "5,model=612", "--udp", "0",      "--com",
                        "7",        "--pulse",     "2s",    "--late", "900ms"};
    const Args joined{"--module=5,model=612", "--udp=0", "--com=7", "--pulse=2s", "--late=900ms"};
    // Any shortened name that fits only one option is accepted, in either joined or separate form.
    const Args shortened{"--mod=5,model=612", "--u", "0", "--c=7", "--pul", "2s", "--la=900ms"};
    for (const Args& args : {separate, joined, shortened}) {
        const auto o = Parsed(args);
        ASSERT_EQ(o.modules.size(), 1u) << args[0];
        EXPECT_EQ(o.modules[0].model, 612) << args[0];
        EXPECT_EQ(o.udpPort, 0) << args[0];
        EXPECT_FALSE(o.pty) << args[0];
        EXPECT_EQ(o.comPorts, (std::vector<unsigned>{7})) << args[0];
        EXPECT_EQ(o.pulse, 2s) << args[0];
        EXPECT_EQ(o.lateDelay, 900ms) << args[0];
    }
}

TEST(Options, HelpAndVersionStopBeforeAnythingElse) {
    EXPECT_TRUE(Parsed({"--help"}).help);
    EXPECT_TRUE(Parsed({"-h"}).help);
    // --version is noted even after other options.
    EXPECT_TRUE(Parsed({"--udp", "1", "--version"}).version);
    EXPECT_NE(dxsim::UsageText().find("--version"), std::string::npos);
    EXPECT_EQ(dxsim::VersionText().rfind("dx61x-sim (W_DX610) 3.00\n", 0), 0u)
        << dxsim::VersionText();
}

TEST(Options, NamesWhatItRefusesAndPointsAtHelp) {
    // The messages are compared whole, so any change to their wording must be made here too. "--p"
    // is refused as ambiguous, and a joined value is dropped from the echoed option name.
    const std::pair<Args, std::string> cases[] = {
        {{"--bogus"}, "unknown or ambiguous option --bogus (try --help)"},
        {{"--bogus=1"}, "unknown or ambiguous option --bogus (try --help)"},
        {{"--p"}, "unknown or ambiguous option --p (try --help)"}, // --pty or --pulse
        {{"-x"}, "unknown option -x (try --help)"},
        {{"--udp"}, "--udp needs a value (try --help)"},
        {{"--pty=yes"}, "--pty takes no value (try --help)"},
        {{"--pty", "extra"}, "unexpected argument extra (try --help)"},
    };
    for (const auto& [args, message] : cases) {
        const auto r = dxsim::ParseOptions(args);
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << args[0];
        EXPECT_EQ(std::get<std::string>(r), message);
    }
}

TEST(Options, EveryFaultKindIsTakenAndNamedInHelpAndRefusal) {
    const auto refused = dxsim::ParseOptions({"--fault", "1:loud"});
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    const std::string refusal = std::get<std::string>(refused);
    const std::string help = dxsim::UsageText();
    const std::string faultHelp =
        help.substr(help.find("--fault"), help.find("--late") - help.find("--fault"));
    for (const char* kind : dxsim::FaultNames()) {
        const auto o = Parsed({"--fault", std::string("1:") + kind});
        ASSERT_EQ(o.faults.size(), 1u) << kind;
        EXPECT_STREQ(dxsim::FaultName(o.faults[0].fault), kind);
        // Word boundaries keep a name from matching inside a longer word.
        const std::regex word(std::string("\\b") + kind + "\\b");
        EXPECT_TRUE(std::regex_search(refusal, word)) << kind << ": " << refusal;
        EXPECT_TRUE(std::regex_search(faultHelp, word)) << kind << ": " << faultHelp;
    }
}

// Members are initialised in declaration order. The bus must come first, because m refers to a
// module inside it and console is built on it.
class ConsoleTest : public testing::Test {
  protected:
    dxsim::VirtualBus bus;
    dxsim::VirtualModule& m = bus.AddModule({.address = 5, .model = 612});
    dxsim::Console console{bus};
};

TEST_F(ConsoleTest, CommandsReachTheModule) {
    // A command that works answers with an empty string.
    EXPECT_EQ(console.Execute("in 5 0x3"), "");
    EXPECT_EQ(m.PhysicalInputs(), 0x3);
    console.Execute("err24 5 on");
    EXPECT_TRUE(m.SupplyFault());
    console.Execute("fault 5 badcrc 4");
    EXPECT_EQ(m.CurrentFault(), dxsim::Fault::BadCrc);
    EXPECT_EQ(m.FaultEvery(), 4);
    console.Execute("late 5 900ms");
    EXPECT_EQ(m.LateDelay(), 900ms);
    console.Execute("status 5 0x6");
    EXPECT_EQ(m.StatusRegister() & 0x6u, 0x6u);
    // Register 63 holds the address. It takes effect only at restart, after which the module
    // answers as 9 and "show 9" finds it.
    console.Execute("reg 5 63 9");
    EXPECT_EQ(console.Execute("reg 5 63"), "register 63 = 9\n");
    console.Execute("restart 5");
    EXPECT_EQ(m.ActiveAddress(), 9);
    EXPECT_NE(console.Execute("show 9").find("DX-612"), std::string::npos);
    EXPECT_FALSE(console.QuitAsked());
    console.Execute("quit");
    EXPECT_TRUE(console.QuitAsked());
}

TEST_F(ConsoleTest, ShowsWhatTheModuleDoes) {
    m.SetInputs(0x5);
    // Command 1 on object 64 writes the outputs: 0x0A is shown as DOUT3..0 1010. PWR is still set
    // from power-up.
    m.Handle({5, 1, 64, {0, 0x0A, 0, 0, 0}});
    const std::string shown = console.Execute("show");
    EXPECT_NE(shown.find("inputs  DIN3..0 0101"), std::string::npos) << shown;
    EXPECT_NE(shown.find("outputs DOUT3..0 1010"), std::string::npos) << shown;
    EXPECT_NE(shown.find("PWR"), std::string::npos) << shown;
}

TEST_F(ConsoleTest, SaysWhatIsWrong) {
    // Refused commands are: module 6 that does not exist, input value 16 beyond four inputs,
    // unknown fault "loud", unknown register 44, speed code 9, an unknown word, and "in" without
    // arguments.
    for (const char* line :
         {"in 6 1", "in 5 16", "fault 5 loud", "reg 5 44", "reg 5 62 9", "frobnicate", "in"})
        EXPECT_FALSE(console.Execute(line).empty()) << line;
    // No refused command may change the module: the inputs stay 0 and register 62 keeps its
    // default 4.
    EXPECT_EQ(m.PhysicalInputs(), 0);
    EXPECT_EQ(m.Register(62), 4);
}

} // namespace
