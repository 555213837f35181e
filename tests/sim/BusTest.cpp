// The bus itself, seen from raw sockets and a raw serial device rather than the
// drivers: who answers at which line settings, over UDP and the pseudo-terminal, how
// late a late reply comes, the silence before a Modbus reply, pulsing inputs, COM links.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ComPortMap.h"
#include "ModbusRtu.h"
#include "QLinkFrame.h"
#include "TempDir.h"
#include "UniqueFd.h"
#include "VirtualBus.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes QLinkIdentify(uint8_t address, uint8_t object = 0) {
    return dxwire::EncodeQLink({dxwire::kQLinkRequest, address, 200, object, {}});
}

Bytes ModbusIdentify(uint8_t address) {
    return dxwire::WithCrc({address, 69, 0, 8, address, 200, 0, 0, 0, 0, 0, 0});
}

// Everything that arrives on fd until `quiet` passes without a byte, or nothing.
Bytes ReadUntilQuiet(int fd, std::chrono::milliseconds first,
                     std::chrono::milliseconds quiet = 50ms) {
    Bytes got;
    auto wait = first;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return got;
        uint8_t buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return got;
        got.insert(got.end(), buf, buf + n);
        wait = quiet;
    }
}

// The device end of the bus's pseudo-terminal, opened as a driver would.
class RawSerial {
  public:
    explicit RawSerial(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    bool Valid() const { return fd_.Valid(); }
    // Sets the speed and the flags that carry parity and stop bits. The C library may
    // call a parity request on a pseudo-terminal an error although the kernel took
    // the rest of it, so the result is not looked at: what counts is what the line holds.
    void Set(speed_t speed, tcflag_t flags) {
        termios t{};
        ::tcgetattr(fd_.Get(), &t);
        ::cfmakeraw(&t);
        t.c_cflag &= ~(PARENB | PARODD | CSTOPB);
        t.c_cflag |= flags;
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ::tcsetattr(fd_.Get(), TCSANOW, &t);
    }
    void Send(const Bytes& b) {
        ASSERT_EQ(::write(fd_.Get(), b.data(), b.size()), ssize_t(b.size()));
    }
    Bytes Receive(std::chrono::milliseconds within = 500ms) {
        return ReadUntilQuiet(fd_.Get(), within);
    }

  private:
    dxsim::UniqueFd fd_;
};

struct LineCase {
    const char* name;
    dxsim::ModuleSetup module;
    speed_t speed;
    tcflag_t flags;
    bool modbus;
    bool answers;
};

const LineCase kLines[] = {
    {"QLinkAtItsSpeed", {.address = 3, .speedCode = 4}, B9600, 0, false, true},
    {"QLinkParityIgnored", {.address = 3, .speedCode = 4, .parity = 1}, B9600, CSTOPB, false, true},
    {"QLinkOtherSpeedSilent", {.address = 3, .speedCode = 4}, B19200, 0, false, false},
    {"ModbusNone",
     {.address = 3, .protocol = 1, .speedCode = 5, .parity = 2},
     B19200,
     CSTOPB,
     true,
     true},
    {"ModbusOdd",
     {.address = 3, .protocol = 1, .speedCode = 5, .parity = 1},
     B19200,
     PARENB | PARODD,
     true,
     true},
    {"ModbusEven",
     {.address = 3, .protocol = 1, .speedCode = 5, .parity = 0},
     B19200,
     PARENB,
     true,
     true},
    {"ModbusOddOnNoneLineSilent",
     {.address = 3, .protocol = 1, .speedCode = 5, .parity = 1},
     B19200,
     CSTOPB,
     true,
     false},
    {"ModbusNoneOnEvenLineSilent",
     {.address = 3, .protocol = 1, .speedCode = 5, .parity = 2},
     B19200,
     PARENB,
     true,
     false},
    {"ModbusOtherSpeedSilent",
     {.address = 3, .protocol = 1, .speedCode = 5, .parity = 2},
     B9600,
     CSTOPB,
     true,
     false},
    {"QLinkToModbusModuleSilent",
     {.address = 3, .protocol = 1, .speedCode = 4},
     B9600,
     0,
     false,
     false},
    {"ModbusToQLinkModuleSilent",
     {.address = 3, .speedCode = 4, .parity = 2},
     B9600,
     CSTOPB,
     true,
     false},
};

class PtyLineSettings : public testing::TestWithParam<LineCase> {};

TEST_P(PtyLineSettings, ModuleAnswersOnlyAtItsOwnSettings) {
    const LineCase& c = GetParam();
    dxsim::VirtualBus bus;
    bus.AddModule(c.module);
    RawSerial line(bus.ServePty());
    ASSERT_TRUE(line.Valid());
    line.Set(c.speed, c.flags);
    line.Send(c.modbus ? ModbusIdentify(3) : QLinkIdentify(3));
    const Bytes reply = line.Receive(c.answers ? 1000ms : 300ms);
    if (!c.answers) {
        EXPECT_TRUE(reply.empty());
        return;
    }
    // Every reply echoes the CRC its request carried in the request's last two bytes.
    const Bytes request = c.modbus ? ModbusIdentify(3) : QLinkIdentify(3);
    const Bytes requestCrc(request.end() - 2, request.end());
    if (c.modbus) {
        ASSERT_EQ(reply.size(), 16u);
        EXPECT_TRUE(dxwire::CrcHolds(reply.data(), reply.size()));
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 8), (Bytes{3, 69, 0, 4, 3, 200, 0, 0}));
        EXPECT_EQ(Bytes(reply.begin() + 8, reply.begin() + 12), (Bytes{'D', 'X', '-', '6'}));
        EXPECT_EQ(Bytes(reply.begin() + 12, reply.begin() + 14), requestCrc);
    } else {
        const auto f = dxwire::DecodeQLink(reply.data(), reply.size());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->address, 3);
        EXPECT_EQ(f->data[1], 'D');
        EXPECT_EQ(Bytes(reply.begin() + 10, reply.begin() + 12), requestCrc);
    }
}

INSTANTIATE_TEST_SUITE_P(Bus, PtyLineSettings, testing::ValuesIn(kLines),
                         [](const auto& row) { return std::string(row.param.name); });

// Modbus RTU: the reply starts only after 3.5 characters of silence (32 ms at 1200 Bd).
TEST(Bus, ModbusReplyKeepsTheSilence) {
    dxsim::VirtualBus bus;
    bus.AddModule({.address = 3, .protocol = 1, .speedCode = 1, .parity = 2});
    RawSerial line(bus.ServePty());
    line.Set(B1200, CSTOPB);
    const auto sent = Clock::now();
    line.Send(ModbusIdentify(3));
    const Bytes reply = line.Receive(1000ms);
    const auto took = Clock::now() - sent;
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_GE(took, std::chrono::microseconds(dxwire::ModbusInterFrameMicros(1200)));
}

// Paced, the pseudo-terminal keeps a real line's time: the request's and the reply's
// characters at the line's speed (11 bits each), the reply delay and, for Modbus RTU,
// the silence before the reply. Only the lower bound is looked at: a busy machine can
// make a reply later, never earlier.
TEST(Bus, PacedLineKeepsTheLinesTime) {
    struct Case {
        uint8_t protocol;
        tcflag_t flags;
        Bytes request;
        size_t replySize;
    };
    for (const Case& c : {Case{0, 0, QLinkIdentify(3), dxwire::kQLinkReplySize},
                          Case{1, CSTOPB, ModbusIdentify(3), 16}}) {
        dxsim::VirtualBus bus;
        bus.AddModule({.address = 3, .protocol = c.protocol, .speedCode = 1, .parity = 2});
        bus.PaceLine(true);
        bus.SetReplyDelay(20ms);
        RawSerial line(bus.ServePty());
        line.Set(B1200, c.flags);
        const auto sent = Clock::now();
        line.Send(c.request);
        const Bytes reply = line.Receive(2000ms);
        const auto took = Clock::now() - sent;
        ASSERT_EQ(reply.size(), c.replySize) << int(c.protocol);
        const auto chars = std::chrono::microseconds(11'000'000 / 1200) *
                           static_cast<int64_t>(c.request.size() + c.replySize);
        const auto silence =
            std::chrono::microseconds(c.protocol == 1 ? dxwire::ModbusInterFrameMicros(1200) : 0);
        EXPECT_GE(took, chars + silence + 20ms) << int(c.protocol);
    }
}

// A UDP peer on 127.0.0.1 that talks to the bus.
class UdpPeer {
  public:
    explicit UdpPeer(uint16_t busPort) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        bus_.sin_family = AF_INET;
        bus_.sin_port = htons(busPort);
        bus_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    void Send(const Bytes& b) {
        ASSERT_EQ(::sendto(fd_.Get(), b.data(), b.size(), 0,
                           reinterpret_cast<const sockaddr*>(&bus_), sizeof bus_),
                  ssize_t(b.size()));
    }
    // One datagram, or nothing within the time.
    Bytes Receive(std::chrono::milliseconds within) {
        pollfd p{fd_.Get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(within.count())) <= 0) return {};
        uint8_t buf[256];
        const ssize_t n = ::recv(fd_.Get(), buf, sizeof buf, 0);
        return n > 0 ? Bytes(buf, buf + n) : Bytes{};
    }

  private:
    dxsim::UniqueFd fd_;
    sockaddr_in bus_{};
};

TEST(Bus, UdpServesQLinkModulesByAddress) {
    dxsim::VirtualBus bus;
    bus.AddModule({.address = 3, .model = 611});
    bus.AddModule({.address = 4, .model = 614});
    bus.AddModule({.address = 6, .protocol = 1}); // Modbus modules are not on the converter's line
    UdpPeer peer(bus.ServeUdp());
    EXPECT_EQ(bus.ServeUdp(), bus.ServeUdp());
    for (const auto& [address, digit] : {std::pair<uint8_t, char>{3, '1'}, {4, '4'}}) {
        peer.Send(QLinkIdentify(address));
        peer.Send(QLinkIdentify(address, 1));
        const Bytes first = peer.Receive(1000ms), second = peer.Receive(1000ms);
        const auto f = dxwire::DecodeQLink(second.data(), second.size());
        ASSERT_TRUE(f) << int(address);
        EXPECT_EQ(f->address, address);
        EXPECT_EQ(f->data[2], digit);
        EXPECT_EQ(first.size(), 14u);
    }
    peer.Send(QLinkIdentify(6));
    peer.Send(QLinkIdentify(7));
    EXPECT_TRUE(peer.Receive(300ms).empty());
    EXPECT_EQ(bus.Find(6)->Requests(), 0u);
    EXPECT_EQ(bus.Find(3)->Requests(), 2u);
}

TEST(Bus, LateReplyComesAfterTheLateDelay) {
    dxsim::VirtualBus bus;
    auto& m = bus.AddModule({.address = 3});
    m.SetFault(dxsim::Fault::LateReply);
    m.SetLateDelay(300ms);
    UdpPeer peer(bus.ServeUdp());
    const auto sent = Clock::now();
    peer.Send(QLinkIdentify(3));
    EXPECT_TRUE(peer.Receive(250ms).empty());
    const Bytes reply = peer.Receive(2000ms);
    EXPECT_GE(Clock::now() - sent, 300ms);
    // Late, but still the reply to the request it was made for.
    const auto f = dxwire::DecodeQLink(reply.data(), reply.size());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->requestCheck, dxwire::QLinkRequestCheck({dxwire::kQLinkRequest, 3, 200, 0, {}}));
}

TEST(Bus, RestartedModuleIsFoundUnderItsNewAddress) {
    dxsim::VirtualBus bus;
    auto& m = bus.AddModule({.address = 3});
    EXPECT_EQ(bus.Find(3), &m);
    m.SetRegister(63, 40);
    EXPECT_EQ(bus.Find(40), nullptr);
    m.Restart();
    EXPECT_EQ(bus.Find(40), &m);
    EXPECT_EQ(bus.Find(3), nullptr);
}

TEST(Bus, PulsedInputsMakeRunningCountersCount) {
    dxsim::VirtualBus bus;
    auto& m = bus.AddModule({});
    m.Handle({1, 1, 112, {0, 0x01, 0, 0, 0}}); // run CNT0
    bus.PulseInputs(5ms);
    const auto deadline = Clock::now() + 5s;
    while (m.Counter(0) < 3 && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(m.Counter(0), 3u);
    bus.PulseInputs(0ms);
    std::this_thread::sleep_for(20ms);
    const uint32_t stopped = m.Counter(0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m.Counter(0), stopped);
}

TEST(Bus, ComLinkLastsAsLongAsTheBus) {
    dxtest::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    std::string device;
    {
        dxsim::VirtualBus bus;
        bus.LinkComPort(12);
        device = bus.ServePty();
        EXPECT_EQ(dxports::DeviceForComPort(12), device);
    }
    EXPECT_EQ(dxports::LinkedDevice("COM12"), std::filesystem::path());
}

} // namespace
