// The round trip of one module transaction through each real driver library to the
// virtual module, beside a bare round trip over the same kind of line (a UDP
// ping-pong on loopback, a pseudo-terminal ping-pong) with frames of the same size.
// Prints the mean of each and their ratio.
//
//   roundtrip [count]        (default 1000 round trips per line and round)
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "InterfaceKind.h"
#include "LineSettings.h"
#include "ModbusRtu.h"
#include "ModuleTransaction.h"
#include "VirtualBus.h"
#include "dx_driver_abi.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kRequestSize = 12; // a QLink-2 request frame
constexpr size_t kReplySize = 14;   // a QLink-2 reply frame

bool ReadExactly(int fd, uint8_t* into, size_t size) {
    size_t got = 0;
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) return false;
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Mean microseconds of a bare request/reply over a connected pair of UDP sockets.
double RawUdp(int count) {
    const int a = ::socket(AF_INET, SOCK_DGRAM, 0), b = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(b, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(b, reinterpret_cast<sockaddr*>(&addr), &len);
    ::connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    std::thread peer([&] {
        uint8_t buf[64];
        for (int i = 0; i < count; ++i) {
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            if (::recvfrom(b, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl) <= 0)
                return;
            ::sendto(b, buf, kReplySize, 0, reinterpret_cast<sockaddr*>(&from), fl);
        }
    });
    uint8_t req[kRequestSize] = {0xA5}, rep[64];
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        ::send(a, req, sizeof req, 0);
        pollfd p{a, POLLIN, 0};
        ::poll(&p, 1, 1000);
        ::recv(a, rep, sizeof rep, 0);
    }
    const auto us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
    peer.join();
    ::close(a);
    ::close(b);
    return us;
}

// Mean microseconds of a bare request/reply over a pseudo-terminal in raw mode.
double RawPty(int count) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B115200);
    ::tcsetattr(slave, TCSANOW, &t);
    std::thread peer([&] {
        uint8_t buf[kRequestSize], rep[kReplySize] = {0xA5};
        for (int i = 0; i < count; ++i) {
            if (!ReadExactly(master, buf, sizeof buf)) return;
            ::write(master, rep, sizeof rep);
        }
    });
    uint8_t req[kRequestSize] = {0xA5}, rep[kReplySize];
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        ::write(slave, req, sizeof req);
        if (!ReadExactly(slave, rep, sizeof rep)) break;
    }
    const auto us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
    peer.join();
    ::close(master);
    ::close(slave);
    return us;
}

// Mean microseconds of a ModuleTransaction (read the inputs) through the kind's real
// library to the virtual module; negative when the line could not be opened.
double Transactions(unsigned kind, int count) {
    dxsim::VirtualBus bus;
    dxsim::ModuleSetup setup;
    setup.speedCode = 8; // 115200 Bd
    setup.parity = 2;    // none
    setup.protocol = kind == dx::ikSerialModbus ? 1 : 0;
    bus.AddModule(setup);
    dx::TParamBlock block{};
    if (kind == dx::ikLanConverter) {
        dx_lan_set_ip_text(block.data(), "127.0.0.1");
        block[DX_LAN_UDP_PORT] = bus.ServeUdp();
        block[DX_LAN_UDP_TIMEOUT] = 1000;
        block[DX_LAN_IP_VERSION] = 4;
    } else {
        bus.ServePty();
        bus.LinkComPort(9);
        block[0] = 9;
    }
    uint32_t handle = 0;
    if (dx::BindDriver(kind, handle, block) != 0) return -1;
    if (dx::SetDriverConfig(kind, handle, 115200, dx::LineTimeOfSpeed(115200), dx::kLineFixedValue,
                            dx::ParityCodeOfPosition(2)) != 0)
        return -1;
    dx::TWordBuffer response{};
    int failures = 0;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        dx::TTransaction t;
        t.Address = 1;
        t.Command = 0;
        t.Object = 64;
        dx::ModuleTransaction(kind, handle, t, response);
        failures += t.Status != 0;
    }
    const auto us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
    dx::ReleaseDriver(kind, handle);
    if (failures) std::fprintf(stderr, "  (%d of %d transactions failed)\n", failures, count);
    return us;
}

constexpr int kRounds = 5;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    // The COM link lives in a scratch configuration folder, the drivers beside us.
    char scratch[] = "/tmp/dx-roundtrip-XXXXXX";
    if (!::mkdtemp(scratch)) return 1;
    ::setenv("XDG_CONFIG_HOME", scratch, 1);

    struct Row {
        const char* line;
        unsigned kind;
        std::vector<double> raw, driver;
    };
    std::vector<Row> rows = {
        {"UDP, libRDX1738 (QLink-2)", dx::ikLanConverter, {}, {}},
        {"pty, libRCOM738 (QLink-2)", dx::ikSerial, {}, {}},
        {"pty, libRMCOM738 (Modbus RTU)", dx::ikSerialModbus, {}, {}},
    };
    // Modbus keeps 3.5 characters of silence before every frame, the request's and the
    // reply's, so its bare round trip is the ping-pong plus twice that silence.
    const double silence = dxwire::ModbusInterFrameMicros(115200);
    // Raw and driver runs take turns, five rounds, and the medians are compared, so a
    // burst of other work on the machine does not land on one side only.
    for (int round = 0; round < kRounds; ++round)
        for (auto& r : rows) {
            const double raw = r.kind == dx::ikLanConverter ? RawUdp(count) : RawPty(count);
            r.raw.push_back(r.kind == dx::ikSerialModbus ? raw + 2 * silence : raw);
            r.driver.push_back(Transactions(r.kind, count));
        }
    std::printf("%-32s %12s %12s %7s   (medians of %d rounds of %d)\n", "line", "raw us",
                "driver us", "ratio", kRounds, count);
    for (auto& r : rows) {
        const double raw = Median(r.raw), us = Median(r.driver);
        std::printf("%-32s %12.1f %12.1f %7.2f\n", r.line, raw, us, us / raw);
    }
    std::printf("(Modbus raw = pty ping-pong + 2 x %.0f us of silence at 115200 Bd)\n", silence);
    std::filesystem::remove_all(scratch);
    return 0;
}
