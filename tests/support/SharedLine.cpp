#include "SharedLine.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "ComPortMap.h"
#include "ModbusRtu.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using Clock = std::chrono::steady_clock;
// Replies heard within this long of each other count as sent at the same time; the
// virtual modules answer at once, so this only has to cover the scheduler.
constexpr int kSettleMs = 4;

// What arrives until the line is quiet for kSettleMs.
void ReadUntilQuiet(int fd, SharedLine::Bytes& into) {
    uint8_t chunk[256];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kSettleMs) <= 0) return;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        into.insert(into.end(), chunk, chunk + n);
    }
}

} // namespace

SharedLine::SharedLine(unsigned comPort) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    if (dxports::LinkPort(dxports::ComPortName(comPort), ::ptsname(master_)))
        throw std::runtime_error("cannot link the COM port");
}

SharedLine::~SharedLine() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    for (int fd : buses_)
        ::close(fd);
    ::close(master_);
}

void SharedLine::Join(dxsim::VirtualBus& bus) {
    const int fd = ::open(bus.ServePty().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open the virtual bus's line");
    buses_.push_back(fd);
}

void SharedLine::Join(Device device) {
    devices_.push_back(std::move(device));
}

void SharedLine::Start() {
    worker_ = std::thread([this] { Run(); });
}

void SharedLine::Run() {
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        Bytes request;
        ReadUntilQuiet(master_, request);
        if (request.empty()) {
            // The driver's side is closed (POLLHUP): nothing to hear until it opens again.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Each bus hears the request at the speed and parity the driver set.
        termios line{};
        const bool set = ::tcgetattr(master_, &line) == 0;
        for (int fd : buses_) {
            if (set) ::tcsetattr(fd, TCSANOW, &line);
            if (::write(fd, request.data(), request.size()) < 0) continue;
        }
        std::vector<Bytes> replies;
        for (const Device& device : devices_)
            if (Bytes r = device(request); !r.empty()) replies.push_back(std::move(r));
        for (int fd : buses_) {
            Bytes r;
            ReadUntilQuiet(fd, r);
            if (!r.empty()) replies.push_back(std::move(r));
        }
        if (replies.empty()) continue;
        // Replies sent at the same time: a 0 bit of either wins.
        Bytes wire;
        for (const Bytes& r : replies) {
            if (wire.size() < r.size()) wire.resize(r.size(), 0xFF);
            for (size_t i = 0; i < r.size(); ++i)
                wire[i] &= r[i];
        }
        if (::write(master_, wire.data(), wire.size()) < 0) continue;
    }
}

SharedLine::Device ForeignModbusDevice(uint8_t address) {
    using Bytes = SharedLine::Bytes;
    return [address](const Bytes& request) -> Bytes {
        if (request.size() < 4 || request[0] != address) return {};
        return dxwire::WithCrc({address, static_cast<uint8_t>(request[1] | 0x80), 0x01});
    };
}

} // namespace dxtest
