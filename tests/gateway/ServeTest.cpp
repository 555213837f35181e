// dx61x serve end to end: the real program, the real driver libraries beside it, the
// virtual module over UDP on 127.0.0.1 and over a pseudo-terminal with QLink-2 and with
// Modbus RTU, and two Modbus TCP clients written elsewhere: pymodbus and mbpoll.
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "CommandCodes.h"
#include "InterfaceKind.h"
#include "LineSettings.h"
#include "ServeProcess.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using nlohmann::json;
constexpr unsigned kCom = 12;
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kMbpoll = "/usr/bin/mbpoll";

struct LineCase {
    const char* name;
    unsigned kind;
    uint8_t protocol; // of the modules
    uint8_t speedCode;
    uint8_t parity;
};

const LineCase kLines[] = {
    {"Udp", dx::ikLanConverter, 0, 4, 0},
    {"PtyQLink", dx::ikSerial, 0, 8, 0},
    {"PtyModbus", dx::ikSerialModbus, 1, 8, 2},
};

// Two modules, DX-612 at 5 and DX-614 at 7, and the connection options that reach them.
class Serve : public ::testing::TestWithParam<LineCase> {
  protected:
    Serve() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        const LineCase& c = GetParam();
        for (auto [address, model] : {std::pair{5, 612}, std::pair{7, 614}})
            modules[address] = &bus.AddModule({.address = static_cast<uint8_t>(address),
                                               .model = model,
                                               .firmware = 300,
                                               .protocol = c.protocol,
                                               .speedCode = c.speedCode,
                                               .parity = c.parity});
        WriteFile(dir / "empty.ini", "");
        connection = {"--settings", (dir / "empty.ini").string(), "--timeout", "300"};
        if (c.kind == dx::ikLanConverter) {
            connection.push_back("--lan");
            connection.push_back("127.0.0.1:" + std::to_string(bus.ServeUdp()));
        } else {
            bus.LinkComPort(kCom);
            connection.insert(connection.end(), {"--com", std::to_string(kCom), "--speed",
                                                 std::to_string(dx::SpeedOfPosition(c.speedCode))});
            if (c.kind == dx::ikSerialModbus)
                connection.insert(connection.end(), {"--modbus", "--parity", "none"});
        }
    }

    // Starts dx61x [connection] [before] serve --listen 127.0.0.1:0 [options].
    void Start(std::vector<std::string> options = {}, std::vector<std::string> before = {}) {
        std::vector<std::string> args = connection;
        args.insert(args.end(), before.begin(), before.end());
        args.insert(args.end(), {"serve", "--listen", "127.0.0.1:0"});
        args.insert(args.end(), options.begin(), options.end());
        server.reset(); // one at a time: the line has one owner
        server = std::make_unique<ServeProcess>(args, (dir / "serve.err").string());
        ASSERT_NE(server->port(), 0) << ReadFile(dir / "serve.err");
    }

    // The pymodbus client with the steps; one answer per step.
    json Client(const json& steps) {
        int code = -1;
        const std::string out = RunProgram(
            {kPython, DX_CLIENT_SCRIPT, std::to_string(server->port()), steps.dump()}, code);
        EXPECT_EQ(code, 0) << out;
        json answers = json::parse(out, nullptr, false);
        EXPECT_TRUE(answers.is_array()) << out;
        return answers;
    }
    json One(const json& step) { return Client(json::array({step})).at(0); }
    // The values a read gave, failing the test on an exception.
    json Values(const json& step) {
        const json a = One(step);
        EXPECT_TRUE(a.contains("values")) << step.dump() << " -> " << a.dump();
        return a.value("values", json::array());
    }

    std::string Mbpoll(std::vector<std::string> args, int& code) {
        std::vector<std::string> argv{kMbpoll, "-m", "tcp", "-p", std::to_string(server->port()),
                                      "-0",    "-1", "-o",  "3"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, code, true);
    }

    TempDir dir;
    dxsim::VirtualBus bus;
    std::map<int, dxsim::VirtualModule*> modules;
    std::vector<std::string> connection;
    std::unique_ptr<ServeProcess> server;
};

TEST_P(Serve, EveryRowOfTheMappingIsReadAndWrittenInTheModule) {
    Start();
    dxsim::VirtualModule& m = *modules[5];

    // Discrete inputs 0-3: DIN0 to DIN3.
    m.SetInputs(0b1001);
    const uint8_t din = m.Inputs();
    EXPECT_EQ(Values({"read_di", 5, 0, 4}),
              json::array({din & 1, din >> 1 & 1, din >> 2 & 1, din >> 3 & 1}));

    // Coils 0-3: DOUT0 to DOUT3, a single coil keeping the others as last written.
    EXPECT_TRUE(One({"write_coils", 5, 0, {0, 1, 1, 0}}).contains("values"));
    EXPECT_EQ(m.WrittenOutputs(), 0b0110);
    EXPECT_TRUE(One({"write_coil", 5, 3, 1}).contains("values"));
    EXPECT_EQ(m.WrittenOutputs(), 0b1110);
    EXPECT_EQ(Values({"read_coils", 5, 0, 4}), json::array({0, 1, 1, 1}));

    // Holding 10-17: presets, both words at once; input registers 0-7 read them back.
    EXPECT_TRUE(One({"write_registers", 5, 12, {0xEE6B, 0x2800}}).contains("values"));
    EXPECT_EQ(m.Counter(1), 4000000000u);
    EXPECT_TRUE(One({"write_registers", 5, 16, {0, 77}}).contains("values"));
    EXPECT_EQ(m.Counter(3), 77u);
    EXPECT_EQ(Values({"read_hr", 5, 10, 8}), json::array({0, 0, 0xEE6B, 0x2800, 0, 0, 0, 77}));
    EXPECT_EQ(Values({"read_ir", 5, 0, 8}), json::array({0, 0, 0xEE6B, 0x2800, 0, 0, 0, 77}));
    EXPECT_EQ(Values({"read_ir", 5, 3, 1}), json::array({0x2800})); // half a counter

    // Holding 0-3: counter commands; input register 8: run states.
    EXPECT_TRUE(One({"write_register", 5, 2, 1}).contains("values"));
    EXPECT_TRUE(m.CounterRunning(2));
    EXPECT_EQ(Values({"read_ir", 5, 8, 1}), json::array({0b0100}));
    EXPECT_TRUE(One({"write_registers", 5, 0, {0, 3, 2, 0}}).contains("values"));
    EXPECT_FALSE(m.CounterRunning(2));
    EXPECT_EQ(m.Counter(1), 0u);
    EXPECT_EQ(Values({"read_hr", 5, 0, 4}), json::array({0, 0, 0, 0}));

    // Input registers 9-10: the status register, high word first.
    m.SetStatusBits(dxsim::status_bit::FN | dxsim::status_bit::ERR24);
    const uint32_t status = m.StatusRegister();
    EXPECT_EQ(Values({"read_ir", 5, 9, 2}), json::array({status >> 16, status & 0xFFFF}));
    // One block over all eleven input registers.
    EXPECT_EQ(Values({"read_ir", 5, 0, 11}).size(), 11u);

    // Holding 100 + n: configuration register n, read.
    EXPECT_EQ(Values({"read_hr", 5, 100 + dx::reg::ValidityPeriod, 1}),
              json::array({m.Register(dx::reg::ValidityPeriod)}));
    EXPECT_EQ(Values({"read_hr", 5, 132, 12}).size(), 12u);

    // FC 43 / 14: identification.
    const json objects = One({"ident", 5, 0, 1}).at("objects");
    EXPECT_EQ(objects, json({{"0", "Ravelin"}, {"1", "DX-612"}, {"2", "3.00"}}));
    EXPECT_EQ(One({"ident", 7, 1, 4}).at("objects"), json({{"1", "DX-614"}}));
}

TEST_P(Serve, ConfigurationIsWrittenOnlyWhenAllowedAndReadBack) {
    Start({"--allow-config"});
    dxsim::VirtualModule& m = *modules[5];
    EXPECT_TRUE(One({"write_register", 5, 100 + dx::reg::ValidityPeriod, 30}).contains("values"));
    EXPECT_EQ(m.Register(dx::reg::ValidityPeriod), 30);
    // A register that keeps its value: the read-back of the dialogs catches it.
    m.SetStuckRegister(dx::reg::kDinNegation[0]);
    const uint8_t before = m.Register(dx::reg::kDinNegation[0]);
    EXPECT_EQ(One({"write_register", 5, 100 + dx::reg::kDinNegation[0], before ^ 1}),
              json({{"exception", 4}}));
    EXPECT_EQ(One({"write_register", 5, 100 + dx::reg::ValidityPeriod, 256}),
              json({{"exception", 3}}));
    EXPECT_EQ(One({"write_register", 5, 100 + 200, 1}), json({{"exception", 2}}));
}

// Each refusal with its exception, nothing sent to a module for those refused up front.
TEST_P(Serve, RefusalsAreModbusExceptions) {
    Start({"--modules", "5-7"});
    struct Case {
        json step;
        int exception;
    };
    const Case cases[] = {
        {{"read_ir", 5, 11, 1}, 0x02},              // past the input registers
        {{"read_ir", 5, 8, 4}, 0x02},               // runs past them
        {{"read_hr", 5, 4, 1}, 0x02},               // between the commands and the presets
        {{"read_hr", 5, 0, 18}, 0x02},              // across that gap
        {{"read_di", 5, 4, 1}, 0x02},               // four inputs only
        {{"write_coil", 5, 4, 1}, 0x02},            // four outputs only
        {{"read_hr", 5, 100, 1}, 0x02},             // register 0 is no configuration register
        {{"write_register", 5, 0, 7}, 0x03},        // no such counter command
        {{"write_register", 5, 10, 1}, 0x03},       // half a preset
        {{"write_registers", 5, 11, {1, 2}}, 0x03}, // halves of two presets
        {{"write_register", 5, 152, 30}, 0x01},     // configuration without --allow-config
        {{"exception_status", 5, 0, 0}, 0x01},      // a function the gateway does not serve
        {{"read_ir", 6, 0, 1}, 0x0B},               // served, but no module answers
        {{"read_ir", 9, 0, 1}, 0x0A},               // not among --modules
    };
    json steps = json::array();
    for (const Case& c : cases)
        steps.push_back(c.step);
    const uint64_t requests = modules[5]->Requests();
    const json answers = Client(steps);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(answers[i], json({{"exception", cases[i].exception}})) << cases[i].step.dump();
    // Only the first use identified the module and the one configuration register was
    // asked for; every other refusal came before the line.
    EXPECT_EQ(modules[5]->Requests() - requests, 3u + 1u);

    // A module that falls silent: the gateway's "target failed to respond". (Known
    // first: a unit that never answered is not asked again for a while.)
    EXPECT_TRUE(One({"read_di", 7, 0, 4}).contains("values"));
    modules[7]->SetFault(dxsim::Fault::NoReply);
    EXPECT_EQ(One({"read_di", 7, 0, 4}), json({{"exception", 0x0B}}));
    modules[7]->SetFault(dxsim::Fault::None);
    EXPECT_TRUE(One({"read_di", 7, 0, 4}).contains("values"));

    Start({"--read-only"});
    const json readOnly =
        Client({{"write_coil", 5, 0, 1}, {"write_register", 5, 2, 1}, {"read_ir", 5, 0, 2}});
    EXPECT_EQ(readOnly[0], json({{"exception", 0x01}}));
    EXPECT_EQ(readOnly[1], json({{"exception", 0x01}}));
    EXPECT_TRUE(readOnly[2].contains("values"));
    EXPECT_FALSE(modules[5]->CounterRunning(2));
}

TEST_P(Serve, MbpollReadsWritesAndSeesExceptions) {
    Start();
    dxsim::VirtualModule& m = *modules[7];
    m.SetStatusBits(dxsim::status_bit::FN);
    int code = -1;
    // 32-bit reads of the status register, high word first (-B).
    std::string out =
        Mbpoll({"-a", "7", "-t", "3:int", "-B", "-r", "9", "-c", "1", "127.0.0.1"}, code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("[9]: \t" + std::to_string(m.StatusRegister())), std::string::npos) << out;
    out = Mbpoll({"-a", "7", "-t", "0", "-r", "0", "127.0.0.1", "1", "0", "0", "1"}, code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(m.WrittenOutputs(), 0b1001);
    out = Mbpoll({"-a", "7", "-t", "4", "-r", "0", "127.0.0.1", "1"}, code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_TRUE(m.CounterRunning(0));
    out = Mbpoll({"-a", "7", "-t", "3", "-r", "11", "127.0.0.1"}, code);
    EXPECT_NE(out.find("Illegal data address"), std::string::npos) << out;
    out = Mbpoll({"-a", "7", "-t", "4", "-r", "1", "127.0.0.1", "9"}, code);
    EXPECT_NE(out.find("Illegal data value"), std::string::npos) << out;
}

TEST_P(Serve, TwoModulesAreTwoUnits) {
    Start();
    modules[5]->SetInputs(0b0001);
    modules[7]->SetInputs(0b1110);
    const json a =
        Client({{"read_di", 5, 0, 4}, {"read_di", 7, 0, 4}, {"write_coils", 7, 0, {1, 1, 0, 0}}});
    EXPECT_EQ(a[0].at("values"),
              json::array({modules[5]->Inputs() & 1, modules[5]->Inputs() >> 1 & 1,
                           modules[5]->Inputs() >> 2 & 1, modules[5]->Inputs() >> 3 & 1}));
    EXPECT_EQ(a[1].at("values"),
              json::array({modules[7]->Inputs() & 1, modules[7]->Inputs() >> 1 & 1,
                           modules[7]->Inputs() >> 2 & 1, modules[7]->Inputs() >> 3 & 1}));
    EXPECT_NE(a[0], a[1]);
    EXPECT_EQ(modules[7]->WrittenOutputs(), 0b0011);
    EXPECT_NE(modules[5]->WrittenOutputs(), 0b0011);
}

// Eight clients at once, each reading a value no other client reads: every answer is
// the client's own.
TEST_P(Serve, EightClientsPollingAtOnceGetTheirOwnAnswers) {
    Start();
    json presets = json::array();
    for (int unit : {5, 7})
        for (int n = 0; n < 4; ++n)
            presets.push_back({"write_registers", unit, 10 + 2 * n, {unit, 1000 * n + unit}});
    for (const json& a : Client(presets))
        ASSERT_TRUE(a.contains("values")) << a.dump();

    constexpr int kClients = 8, kPolls = 25;
    std::vector<std::string> outs(kClients);
    std::vector<std::thread> clients;
    for (int k = 0; k < kClients; ++k)
        clients.emplace_back([&, k] {
            const int unit = k < 4 ? 5 : 7;
            const json steps = json::array({{"poll_ir", unit, 2 * (k % 4), {2, kPolls}}});
            int code = -1;
            outs[k] = RunProgram(
                {kPython, DX_CLIENT_SCRIPT, std::to_string(server->port()), steps.dump()}, code);
        });
    for (std::thread& t : clients)
        t.join();
    for (int k = 0; k < kClients; ++k) {
        const int unit = k < 4 ? 5 : 7;
        const json a = json::parse(outs[k], nullptr, false);
        ASSERT_TRUE(a.is_array()) << outs[k];
        EXPECT_EQ(a[0].at("failed"), 0) << k;
        EXPECT_EQ(a[0].at("seen"), json::array({{unit, 1000 * (k % 4) + unit}})) << k;
    }
}

TEST_P(Serve, AClientThatDropsMidRequestCostsTheOthersNothing) {
    Start({}, {"-v"});
    const json a = Client({{"drop", 5, 0, 8},
                           {"half", 5, 0, 8},
                           {"drop", 7, 9, 2},
                           {"read_ir", 5, 9, 2},
                           {"read_di", 7, 0, 4}});
    EXPECT_TRUE(a[3].contains("values")) << a.dump();
    EXPECT_TRUE(a[4].contains("values")) << a.dump();
    EXPECT_TRUE(server->Running());
    // -v names the client of each transaction.
    const std::string err = ReadFile(dir / "serve.err");
    EXPECT_NE(err.find("[127.0.0.1:"), std::string::npos) << err;
    EXPECT_NE(err.find(" unit 7]  -> "), std::string::npos) << err;
}

TEST_P(Serve, SigtermAndSigintFinishTheTransactionAndExit0) {
    for (int signal : {SIGTERM, SIGINT}) {
        Start();
        const uint64_t before = modules[5]->Requests();
        std::string out;
        int code = -1;
        std::thread client([&] {
            out = RunProgram({kPython, DX_CLIENT_SCRIPT, std::to_string(server->port()),
                              R"([["poll_ir", 5, 0, [8, 100000]]])"},
                             code);
        });
        // The signal comes while the client is polling: once the module has seen its
        // identification and some of its reads (a generous wait for a loaded machine).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (modules[5]->Requests() < before + 3 + 20 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_GE(modules[5]->Requests(), before + 3 + 20) << "the client was not served";
        EXPECT_EQ(server->Stop(signal, 3000), 0);
        client.join();
        EXPECT_EQ(server->NextLine(1000), "dx61x serve: ukončeno");
        // The client saw answers, then the end of the connection, never a wrong value.
        EXPECT_EQ(code, 0) << out;
        const json a = json::parse(out, nullptr, false);
        ASSERT_TRUE(a.is_array() && a[0].contains("seen")) << out;
        EXPECT_GE(a[0].at("answered"), 1) << out;
        EXPECT_EQ(a[0].at("seen"), json::array({json::array({0, 0, 0, 0, 0, 0, 0, 0})})) << out;
    }
}

// The coils start from the module's power-on state, and a single coil written never
// switches another output.
TEST_P(Serve, CoilsStartFromThePowerOnState) {
    dxsim::VirtualModule& m = *modules[5];
    m.SetRegister(dx::reg::kDoutInitialState[0], 0b1111);
    m.Restart();
    ASSERT_EQ(m.WrittenOutputs(), 0b1111);
    Start();
    EXPECT_EQ(Values({"read_coils", 5, 0, 4}), json::array({1, 1, 1, 1}));
    EXPECT_TRUE(One({"write_coil", 5, 0, 1}).contains("values"));
    EXPECT_EQ(m.WrittenOutputs(), 0b1111);
    EXPECT_TRUE(One({"write_coil", 5, 2, 0}).contains("values"));
    EXPECT_EQ(m.WrittenOutputs(), 0b1011);

    // A write whose answer is lost may have switched its coil: that coil is not known
    // any more, so a write of another single coil is refused until all four are written.
    m.SetFault(dxsim::Fault::NoReply);
    EXPECT_EQ(One({"write_coil", 5, 1, 0}), json({{"exception", 0x0B}}));
    m.SetFault(dxsim::Fault::None);
    const uint8_t outputs = m.WrittenOutputs();
    EXPECT_EQ(One({"write_coil", 5, 3, 0}), json({{"exception", 0x04}}));
    EXPECT_EQ(m.WrittenOutputs(), outputs);
    EXPECT_TRUE(One({"write_coils", 5, 0, {0, 0, 0, 1}}).contains("values"));
    EXPECT_EQ(m.WrittenOutputs(), 0b1000);
    EXPECT_TRUE(One({"write_coil", 5, 0, 1}).contains("values"));
    EXPECT_EQ(m.WrittenOutputs(), 0b1001);
}

INSTANTIATE_TEST_SUITE_P(Lines, Serve, ::testing::ValuesIn(kLines),
                         [](const auto& line) { return std::string(line.param.name); });

// Without a line to talk to: the options, the client limit and the warning.
class ServeOptions : public ::testing::Test {
  protected:
    ServeOptions() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        WriteFile(dir / "empty.ini", "");
        connection = {"--settings", (dir / "empty.ini").string(),
                      "--lan",      "127.0.0.1:" + std::to_string(bus.ServeUdp()),
                      "--timeout",  "300"};
        bus.AddModule({.address = 1});
    }
    TempDir dir;
    dxsim::VirtualBus bus;
    std::vector<std::string> connection;
};

TEST_F(ServeOptions, WrongOptionsAreRefusedWithExit2) {
    for (std::vector<std::string> bad :
         std::vector<std::vector<std::string>>{{"--listen", "localhost:1502"},
                                               {"--listen", "127.0.0.1:70000"},
                                               {"--modules", "1,300"},
                                               {"--modules", "5-3"},
                                               {"--max-clients", "0"},
                                               {"--read-only", "--allow-config"},
                                               // Decimal only, and never empty.
                                               {"--modules", ""},
                                               {"--modules", "1,"},
                                               {"--modules", "0x1-$2"},
                                               {"--max-clients", "0x3e8"},
                                               {"--max-clients", ""},
                                               {"--listen", "127.0.0.1:0x0"},
                                               {"--listen", ""},
                                               {"--idle-timeout", ""},
                                               {"--idle-timeout", "0x10"},
                                               {"--idle-timeout", "-1"}}) {
        // A server that takes a wrong option would serve for ever: timeout ends it (124).
        std::vector<std::string> argv{"/usr/bin/timeout", "20", DX_CLI_PATH};
        argv.insert(argv.end(), connection.begin(), connection.end());
        argv.insert(argv.end(), {"serve", "--listen", "127.0.0.1:0"});
        argv.insert(argv.end(), bad.begin(), bad.end());
        int code = -1;
        RunProgram(argv, code);
        EXPECT_EQ(code, 2) << bad[0] << " " << bad.back();
    }
}

TEST_F(ServeOptions, ClientsBeyondMaxClientsAreTurnedAway) {
    std::vector<std::string> args = connection;
    args.insert(args.end(), {"serve", "--listen", "127.0.0.1:0", "--max-clients", "2"});
    ServeProcess server(args, (dir / "serve.err").string());
    ASSERT_NE(server.port(), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(server.port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fds;
    for (int i = 0; i < 3; ++i) {
        fds.push_back(::socket(AF_INET, SOCK_STREAM, 0));
        ASSERT_EQ(::connect(fds.back(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The third is closed by the server; the first two stay open.
    const auto closed = [](int fd) {
        pollfd p{fd, POLLIN, 0};
        char c;
        return ::poll(&p, 1, 2000) > 0 && ::recv(fd, &c, 1, 0) == 0;
    };
    EXPECT_TRUE(closed(fds[2]));
    pollfd p{fds[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 100), 0);
    for (int fd : fds)
        ::close(fd);
    EXPECT_NE(ReadFile(dir / "serve.err").find("--max-clients"), std::string::npos);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// SIGHUP reloads nothing: it ends serve as it ends every dx61x command, with 129.
TEST_F(ServeOptions, SighupEndsWith129) {
    std::vector<std::string> args = connection;
    args.insert(args.end(), {"serve", "--listen", "127.0.0.1:0"});
    ServeProcess server(args, (dir / "serve.err").string());
    ASSERT_NE(server.port(), 0);
    EXPECT_EQ(server.Stop(SIGHUP, 3000), 129);
}

namespace {
int ConnectTo(int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ClosedWithin(int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    char c;
    return ::poll(&p, 1, waitMs) > 0 && ::recv(fd, &c, 1, 0) <= 0;
}
} // namespace

// When every place is taken, a new client replaces the one silent longest, once that
// one has been silent more than 10 s.
TEST_F(ServeOptions, ANewClientReplacesOneSilentMoreThanTenSeconds) {
    std::vector<std::string> args = connection;
    args.insert(args.end(), {"-v", "serve", "--listen", "127.0.0.1:0", "--max-clients", "1"});
    ServeProcess server(args, (dir / "serve.err").string());
    ASSERT_NE(server.port(), 0);
    const int silent = ConnectTo(server.port());
    ASSERT_GE(silent, 0);
    std::this_thread::sleep_for(std::chrono::seconds(11));
    int code = -1;
    const std::string out = RunProgram({"/usr/bin/python3", DX_CLIENT_SCRIPT,
                                        std::to_string(server.port()), R"([["read_di", 1, 0, 4]])"},
                                       code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("values"), std::string::npos) << out;
    EXPECT_TRUE(ClosedWithin(silent, 5000));
    ::close(silent);
    EXPECT_NE(ReadFile(dir / "serve.err").find("nahrazen novým klientem"), std::string::npos)
        << ReadFile(dir / "serve.err");
    EXPECT_EQ(server.Stop(SIGTERM, 3000), 0);
}

// Out of descriptors: accepting waits instead of spinning, and goes on when some are
// free again.
TEST_F(ServeOptions, NoDescriptorsLeftPausesAcceptingWithoutSpinning) {
    std::vector<std::string> args = connection;
    args.insert(args.end(), {"serve", "--listen", "127.0.0.1:0", "--max-clients", "200"});
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    rlimit low = before;
    low.rlim_cur = 40; // the server inherits it
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    ServeProcess server(args, (dir / "serve.err").string());
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_NE(server.port(), 0);
    // Fifty connections asked for without waiting: those beyond the listen queue would
    // wait for the kernel's retries.
    std::vector<int> fds;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(server.port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 50; ++i) {
        fds.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        ::connect(fds.back(), reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    const auto cpuTicks = [&] {
        const std::string stat = ReadFile("/proc/" + std::to_string(server.pid()) + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long long ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::stoll(field); // utime and stime
        return ticks;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long long t0 = cpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // A spinning loop would take most of a core for the three seconds.
    EXPECT_LT(cpuTicks() - t0, ::sysconf(_SC_CLK_TCK) / 2);
    for (int fd : fds)
        ::close(fd);
    int code = -1;
    const std::string out = RunProgram({"/usr/bin/python3", DX_CLIENT_SCRIPT,
                                        std::to_string(server.port()), R"([["read_di", 1, 0, 4]])"},
                                       code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("values"), std::string::npos) << out;
    EXPECT_EQ(server.Stop(SIGTERM, 3000), 0);
}

TEST_F(ServeOptions, ListeningBeyondLoopbackWarnsThatModbusHasNoAuthentication) {
    std::vector<std::string> args = connection;
    args.insert(args.end(), {"serve", "--listen", "0.0.0.0:0"});
    ServeProcess server(args, (dir / "serve.err").string());
    ASSERT_NE(server.port(), 0);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    EXPECT_NE(ReadFile(dir / "serve.err").find("Modbus TCP nemá žádné ověření"), std::string::npos);

    std::vector<std::string> quiet = connection;
    quiet.insert(quiet.end(), {"serve", "--listen", "127.0.0.1:0"});
    ServeProcess local(quiet, (dir / "local.err").string());
    ASSERT_NE(local.port(), 0);
    EXPECT_EQ(local.Stop(SIGTERM), 0);
    EXPECT_EQ(ReadFile(dir / "local.err"), "");
}

} // namespace
} // namespace dxtest

namespace dxtest {
namespace {

// The service the package installs: hardened as documented, and a unit systemd accepts
// (systemd-analyze verify, with the command pointing at the built dx61x).
TEST(ServiceUnit, IsHardenedAndVerifies) {
    const std::string unit = ReadFile(DX_UNIT_TEMPLATE);
    for (const char* line :
         {"DynamicUser=yes", "SupplementaryGroups=dialout", "NoNewPrivileges=yes",
          "ProtectSystem=strict", "PrivateTmp=yes", "ProtectHome=yes",
          // Binding port 502 is the one capability.
          "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n",
          "AmbientCapabilities=CAP_NET_BIND_SERVICE\n", "RestartPreventExitStatus=2\n",
          "ExecStart=@DX_INSTALLED_CLI@ --settings /etc/w_dx610/%i.ini serve $SERVE_OPTIONS",
          "WantedBy=multi-user.target"})
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    TempDir dir;
    std::string configured = unit;
    configured.replace(configured.find("@DX_INSTALLED_CLI@"), 18, DX_CLI_PATH);
    WriteFile(dir / "dx61x-serve@line1.service", configured);
    int code = -1;
    const std::string out = RunProgram(
        {"/usr/bin/systemd-analyze", "verify", (dir / "dx61x-serve@line1.service").string()}, code,
        true);
    // The manual page is not installed beside a build: the one complaint allowed.
    std::string rest;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.find("man dx61x(1)") == std::string::npos) rest += line;
    EXPECT_EQ(rest.find_first_not_of(" \n"), std::string::npos) << out;
}

} // namespace
} // namespace dxtest
