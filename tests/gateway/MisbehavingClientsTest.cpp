// dx61x serve against clients that misbehave, each beside well-behaved ones: the real
// program, the real driver library, the virtual module over UDP on 127.0.0.1. The bad
// client is a raw socket (or pymodbus where it only asks for something awkward); the
// good ones are pymodbus and mbpoll. Every row checks that the good clients got every
// answer, what the server did to the bad one, and that SIGTERM still ends the server
// while the bad client goes on.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "CommandCodes.h"
#include "ServeProcess.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kMbpoll = "/usr/bin/mbpoll";
// Generous: the server ends within a second; a loaded machine may take longer to say so.
constexpr int kStopWithinMs = 3000;
constexpr int kGoodPolls = 20;

// A Modbus TCP frame as it goes on the wire, its header fields given as they are meant
// to be wrong.
std::vector<uint8_t> Frame(uint16_t protocol, uint16_t length, uint8_t unit,
                           std::vector<uint8_t> pdu) {
    std::vector<uint8_t> f{0x12,
                           0x34,
                           static_cast<uint8_t>(protocol >> 8),
                           static_cast<uint8_t>(protocol),
                           static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(length),
                           unit};
    f.insert(f.end(), pdu.begin(), pdu.end());
    return f;
}
// The same with the header right.
std::vector<uint8_t> Frame(uint8_t unit, const std::vector<uint8_t>& pdu) {
    return Frame(0, static_cast<uint16_t>(pdu.size() + 1), unit, pdu);
}

const std::vector<uint8_t> kCoil0On = {0x05, 0x00, 0x00, 0xFF, 0x00};
const std::vector<uint8_t> kIdentification = {0x2B, 0x0E, 0x01, 0x00};

int Connect(int port, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // Sends give up after a while, so that a bad client's loop sees its stop.
    const timeval t{0, 200'000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits up to waitMs for the server to close the connection; the bytes it sent before
// go into got. False when it is still open.
bool ClosedByServer(int fd, int waitMs, std::vector<uint8_t>* got = nullptr) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        uint8_t chunk[512];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return true;
        if (got) got->insert(got->end(), chunk, chunk + n);
    }
    return false;
}

// What a bad client saw.
struct Seen {
    std::atomic<int> closedByServer{0};
    std::atomic<bool> wrong{false}; // a byte it was not meant to get
    std::vector<uint8_t> bytes;
    std::string what; // what was wrong
};

class Fixture {
  public:
    Fixture() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        // 5 and 7 for the good clients, 3 for what a row does to a module.
        for (uint8_t address : {3, 5, 7})
            modules[address] = &bus.AddModule({.address = address, .model = 612});
        WriteFile(dir / "empty.ini", "");
        connection = {"--settings", (dir / "empty.ini").string(),
                      "--timeout",  "300",
                      "--lan",      "127.0.0.1:" + std::to_string(bus.ServeUdp()),
                      "-v"};
    }
    void Start(const std::vector<std::string>& options) {
        std::vector<std::string> args = connection;
        args.insert(args.end(), {"serve", "--listen", "127.0.0.1:0"});
        args.insert(args.end(), options.begin(), options.end());
        server = std::make_unique<ServeProcess>(args, (dir / "serve.err").string());
    }
    int port() const { return server->port(); }
    std::string Log() const { return ReadFile(dir / "serve.err"); }
    json Client(const json& steps) const {
        int code = -1;
        const std::string out =
            RunProgram({kPython, DX_CLIENT_SCRIPT, std::to_string(port()), steps.dump()}, code);
        EXPECT_EQ(code, 0) << out;
        json answers = json::parse(out, nullptr, false);
        EXPECT_TRUE(answers.is_array()) << out;
        return answers.is_array() ? answers : json::array({json::object()});
    }

    TempDir dir;
    dxsim::VirtualBus bus;
    std::map<int, dxsim::VirtualModule*> modules;
    std::vector<std::string> connection;
    std::unique_ptr<ServeProcess> server;
};

struct Row {
    const char* name;
    std::vector<std::string> options; // of serve, beyond --listen
    // The bad client: until stop when untilStopped, else it ends by itself before the
    // server is stopped.
    std::function<void(Fixture&, std::atomic<bool>& stop, Seen&)> bad;
    bool untilStopped;
    // What the server's -v log must say about it ("" for nothing).
    const char* logged;
    // Further checks once the server has ended.
    std::function<void(Fixture&, const Seen&)> check;
};

// Keeps the misbehaviour going until stop: connects again whenever the server drops it.
void Again(int port, std::atomic<bool>& stop, Seen& seen, const std::function<void(int fd)>& once,
           int receiveBuffer = 0) {
    while (!stop) {
        const int fd = Connect(port, receiveBuffer);
        if (fd < 0) return;
        once(fd);
        ::close(fd);
        ++seen.closedByServer;
    }
}

// Sends requests and never reads an answer, through a small receive buffer.
void NeverReads(Fixture& f, std::atomic<bool>& stop, Seen& seen) {
    const std::vector<uint8_t> request = Frame(5, kIdentification);
    Again(
        f.port(), stop, seen,
        [&](int fd) {
            // Whole requests one after the other, what a send left over sent first.
            for (size_t at = 0; !stop; at %= request.size()) {
                const ssize_t n =
                    ::send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                if (n <= 0) return; // dropped by the server
                at += static_cast<size_t>(n);
            }
        },
        4096);
}

// A request whose bytes come one by one, each well within any gap between bytes.
void Trickles(Fixture& f, std::atomic<bool>& stop, Seen& seen) {
    // Twenty configuration registers (refused without --allow-config when whole).
    std::vector<uint8_t> pdu{0x10, 0x00, 100, 0x00, 20, 40};
    pdu.resize(pdu.size() + 40, 0);
    const std::vector<uint8_t> request = Frame(5, pdu);
    Again(f.port(), stop, seen, [&](int fd) {
        for (size_t i = 0; !stop; i = (i + 1) % request.size()) {
            if (::send(fd, &request[i], 1, MSG_NOSIGNAL) != 1) return;
            if (ClosedByServer(fd, 300)) return;
        }
    });
}

// Half a request, then silence until the server closes the connection.
void HalfThenSilence(Fixture& f, std::atomic<bool>& stop, Seen& seen) {
    const std::vector<uint8_t> request = Frame(5, {0x04, 0x00, 0x00, 0x00, 0x02});
    Again(f.port(), stop, seen, [&](int fd) {
        ::send(fd, request.data(), 9, MSG_NOSIGNAL);
        while (!stop && !ClosedByServer(fd, 200)) {
        }
    });
}

// Connects and says nothing.
void Silent(Fixture& f, std::atomic<bool>& stop, Seen& seen) {
    Again(f.port(), stop, seen, [&](int fd) {
        while (!stop && !ClosedByServer(fd, 200)) {
        }
    });
}

// One frame that is not Modbus TCP: the connection must close with nothing answered.
std::function<void(Fixture&, std::atomic<bool>&, Seen&)> NotModbus(std::vector<uint8_t> frame) {
    return [frame](Fixture& f, std::atomic<bool>&, Seen& seen) {
        const int fd = Connect(f.port());
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        if (ClosedByServer(fd, 10000, &seen.bytes)) ++seen.closedByServer;
        ::close(fd);
    };
}

// Function codes of the exception range: each answered with exception 01 under the code
// as it came, on a connection that stays open.
void ReservedCodes(Fixture& f, std::atomic<bool>& stop, Seen& seen) {
    const int fd = Connect(f.port());
    for (const uint8_t code : {0x80, 0x83, 0xFF}) {
        const std::vector<uint8_t> request = Frame(5, {code});
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::vector<uint8_t> answer;
        const auto deadline = Clock::now() + 10s;
        while (answer.size() < 9 && Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            uint8_t chunk[64];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            answer.insert(answer.end(), chunk, chunk + n);
        }
        if (answer != std::vector<uint8_t>{0x12, 0x34, 0, 0, 0, 3, 5, code, 0x01})
            seen.wrong = true;
        seen.bytes.insert(seen.bytes.end(), answer.begin(), answer.end());
    }
    while (!stop)
        std::this_thread::sleep_for(50ms);
    ::close(fd);
}

const Row kRows[] = {
    {"NeverReadsItsAnswers",
     {},
     NeverReads,
     true,
     "nepřevzal odpověď do 2 s",
     [](Fixture&, const Seen& s) { EXPECT_GE(s.closedByServer, 1); }},
    {"TricklesOneByteAt300ms",
     {},
     Trickles,
     true,
     "požadavek nepřišel celý do 2 s",
     [](Fixture& f, const Seen& s) {
         EXPECT_GE(s.closedByServer, 1);
         EXPECT_EQ(f.Log().find("FC 16 100+20"), std::string::npos) << "a whole request came";
     }},
    {"HalfARequestThenSilence",
     {},
     HalfThenSilence,
     true,
     "požadavek nepřišel celý do 2 s",
     [](Fixture&, const Seen& s) { EXPECT_GE(s.closedByServer, 1); }},
    {"SilentPastTheIdleTimeOut",
     {"--idle-timeout", "1"},
     Silent,
     true,
     "nečinný 1 s (--idle-timeout)",
     [](Fixture&, const Seen& s) { EXPECT_GE(s.closedByServer, 1); }},
    {"ProtocolIdentifierNotZero",
     {},
     NotModbus(Frame(0xFFFF, 6, 5, kCoil0On)),
     false,
     "rámec není Modbus TCP",
     [](Fixture& f, const Seen& s) {
         EXPECT_EQ(s.closedByServer, 1);
         EXPECT_TRUE(s.bytes.empty());
         EXPECT_EQ(f.modules[5]->WrittenOutputs(), 0);
     }},
    {"LengthLongerThanTheRequest",
     {},
     [](Fixture& f, std::atomic<bool>& stop, Seen& seen) {
         std::vector<uint8_t> frame = Frame(0, 7, 5, kCoil0On);
         frame.push_back(0);
         NotModbus(frame)(f, stop, seen);
     },
     false,
     "rámec není Modbus TCP",
     [](Fixture& f, const Seen& s) {
         EXPECT_EQ(s.closedByServer, 1);
         EXPECT_TRUE(s.bytes.empty());
         EXPECT_EQ(f.modules[5]->WrittenOutputs(), 0);
     }},
    {"LengthBelowTwo",
     {},
     NotModbus(Frame(0, 1, 5, kCoil0On)),
     false,
     "rámec není Modbus TCP",
     [](Fixture& f, const Seen& s) {
         EXPECT_EQ(s.closedByServer, 1);
         EXPECT_TRUE(s.bytes.empty());
         EXPECT_EQ(f.modules[5]->WrittenOutputs(), 0);
     }},
    {"ReservedFunctionCodes",
     {},
     ReservedCodes,
     true,
     "FC 131",
     [](Fixture&, const Seen& s) {
         EXPECT_FALSE(s.wrong) << json(s.bytes).dump();
         EXPECT_EQ(s.closedByServer, 0);
     }},
    // A configuration write over registers 59 to 63, of which 61 does not exist: refused
    // whole, so the parity and protocol registers keep their values.
    {"ConfigurationWriteTouchingAMissingRegister",
     {"--allow-config"},
     [](Fixture& f, std::atomic<bool>&, Seen& seen) {
         f.Client({{"read_ir", 3, 0, 2}}); // the unit identified first
         const uint64_t before = f.modules[3]->Requests();
         const json a = f.Client({{"write_registers", 3, 159, {1, 2, 0, 8, 5}}});
         seen.what = a.dump();
         if (a[0] != json({{"exception", 2}})) seen.wrong = true;
         if (f.modules[3]->Requests() != before) seen.wrong = true;
     },
     false,
     "výjimka 0x2",
     [](Fixture& f, const Seen& s) {
         EXPECT_FALSE(s.wrong) << s.what;
         EXPECT_EQ(f.modules[3]->Register(dx::reg::Protocol), 0);
         EXPECT_EQ(f.modules[3]->Register(dx::reg::Parity), 0);
     }},
    // A write that fails midway on the module: the exception is 0x04 and -v says how far
    // it went.
    {"ConfigurationWriteFailingMidway",
     {"--allow-config"},
     [](Fixture& f, std::atomic<bool>&, Seen& seen) {
         f.modules[3]->SetStuckRegister(36);
         const json a = f.Client({{"write_registers", 3, 132, {1, 1, 1, 1, 1}}});
         seen.what = a.dump();
         if (a[0] != json({{"exception", 4}})) seen.wrong = true;
     },
     false,
     "provedeno 4 z 5 referencí",
     [](Fixture& f, const Seen& s) {
         EXPECT_FALSE(s.wrong) << s.what;
         EXPECT_EQ(f.modules[3]->Register(35), 1);
     }},
    // A unit nobody answers for, polled beside a present one: after the first time-out
    // its requests are answered 0x0B at once and cost the line nothing.
    {"AbsentUnitBesideAPresentOne",
     {},
     [](Fixture& f, std::atomic<bool>&, Seen& seen) {
         constexpr int kTimes = 12;
         const auto t0 = Clock::now();
         const json a = f.Client({{"repeat_ir", 9, 0, {2, kTimes, 100}}});
         seen.what = a.dump();
         const double elapsedS = std::chrono::duration<double>(Clock::now() - t0).count();
         for (const json& one : a[0].value("answers", json::array()))
             if (one != json({{"exception", 0x0B}})) seen.wrong = true;
         if (a[0].value("answers", json::array()).size() != kTimes) seen.wrong = true;
         // Tries of unit 9 on the line: one, and one more each back-off of 5 s at most.
         const std::string log = f.Log();
         int tries = 0;
         for (size_t at = 0; (at = log.find(" unit 9]  -> ", at)) != std::string::npos; ++at)
             ++tries;
         if (tries < 1 || tries > 1 + static_cast<int>(elapsedS / 5)) seen.wrong = true;
         seen.closedByServer = tries;
     },
     false,
     "",
     [](Fixture&, const Seen& s) {
         EXPECT_FALSE(s.wrong) << s.closedByServer << " tries; " << s.what;
     }},
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class MisbehavingClient : public ::testing::TestWithParam<Row> {};

TEST_P(MisbehavingClient, OthersAreAnsweredAndSigtermEndsTheServer) {
    const Row& row = GetParam();
    Fixture f;
    f.Start(row.options);
    ASSERT_NE(f.port(), 0) << f.Log();
    std::atomic<bool> stop{false};
    Seen seen;
    std::thread bad([&] { row.bad(f, stop, seen); });
    // The bad client has begun before the good ones come.
    std::this_thread::sleep_for(300ms);

    // Two good clients at once: pymodbus polling, and mbpoll.
    json polled;
    std::thread good([&] { polled = f.Client({{"poll_ir", 5, 0, {2, kGoodPolls}}}); });
    int code = -1;
    const std::string mbpoll =
        RunProgram({kMbpoll, "-m", "tcp", "-p", std::to_string(f.port()), "-0", "-1", "-o", "3",
                    "-a", "7", "-t", "3", "-r", "0", "-c", "2", "127.0.0.1"},
                   code, true);
    good.join();
    EXPECT_EQ(code, 0) << mbpoll;
    EXPECT_NE(mbpoll.find("[0]: \t0"), std::string::npos) << mbpoll;
    EXPECT_EQ(polled[0].value("answered", -1), kGoodPolls) << polled.dump();
    EXPECT_EQ(polled[0].value("seen", json()), json::array({{0, 0}})) << polled.dump();

    // The bad client's treatment shows in the log within its deadline (and the loaded
    // machine's slack).
    if (*row.logged) {
        const auto deadline = Clock::now() + 15s;
        while (f.Log().find(row.logged) == std::string::npos && Clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        EXPECT_NE(f.Log().find(row.logged), std::string::npos) << f.Log();
    }

    if (!row.untilStopped) bad.join();
    // SIGTERM (while the bad client is still at it, where it goes on).
    const auto t0 = Clock::now();
    EXPECT_EQ(f.server->Stop(SIGTERM, kStopWithinMs), 0)
        << "still running "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()
        << " ms after SIGTERM";
    stop = true;
    if (bad.joinable()) bad.join();
    row.check(f, seen);
}

INSTANTIATE_TEST_SUITE_P(Rows, MisbehavingClient, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace dxtest
