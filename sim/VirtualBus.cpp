#include "VirtualBus.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "ComPortMap.h"
#include "ModbusRtu.h"
#include "PtyLine.h"
#include "QLinkFrame.h"
#include "ReplyFrames.h"
#include "RequestScanner.h"
#include "UdpEndpoint.h"
#include "UniqueFd.h"

namespace dxsim {

namespace {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

// After this long without a byte, a partial frame on the serial line is given up, as
// a receiver does after a gap in the middle of a frame.
constexpr std::chrono::milliseconds kLineGap{50};
// The loop wakes at least this often even with nothing to do.
constexpr std::chrono::milliseconds kIdleWake{100};

// A character on a serial line: start bit, 8 data bits, parity or a second stop bit, stop.
constexpr unsigned kBitsPerChar = 11;

struct Outgoing {
    TimePoint due; // when the first byte starts out
    bool toPty = false;
    sockaddr_in to{}; // for UDP
    std::vector<uint8_t> bytes;
    // A paced reply goes out one byte per character time; 0 sends it whole at `due`.
    std::chrono::nanoseconds perByte{0};
    size_t sent = 0;

    // A paced byte is there for the reader once its last bit is on the wire.
    TimePoint NextByteDue() const { return due + perByte * static_cast<int64_t>(sent + 1); }
    TimePoint End() const { return due + perByte * static_cast<int64_t>(bytes.size()); }
};

// One character's time at a speed; 0 for a speed we do not know.
std::chrono::nanoseconds CharTime(unsigned baud) {
    if (baud == 0) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(kBitsPerChar * 1'000'000'000ull / baud);
}

// Writes all of it or gives up: a non-blocking line whose reader is gone drops replies.
void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

} // namespace

struct VirtualBus::Impl {
    std::mutex mutex; // everything below but the thread and the stop flag
    std::vector<std::unique_ptr<VirtualModule>> modules;
    std::unique_ptr<UdpEndpoint> udp;
    std::unique_ptr<PtyLine> pty;
    std::vector<std::unique_ptr<dxports::OwnedLink>> links;
    std::chrono::milliseconds pulsePeriod{0};
    TimePoint nextPulse;
    uint8_t pulsePattern = 0;
    std::vector<Outgoing> outgoing;
    bool pace = false;
    std::chrono::microseconds replyDelay{0};
    TimePoint lineFreeAt; // when the last paced reply on the serial line is out

    // Bytes that formed no request: the line's scanner and every datagram's.
    std::atomic<size_t> strayLine{0};
    std::atomic<size_t> strayDatagrams{0};

    // Only the serving thread touches these.
    RequestScanner scanner;
    TimePoint lastLineByte;

    UniqueFd wakeRead, wakeWrite;
    std::atomic<bool> stop{false};
    std::thread thread;

    Impl() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe2");
        wakeRead = UniqueFd(fds[0]);
        wakeWrite = UniqueFd(fds[1]);
        thread = std::thread([this] { Run(); });
    }

    ~Impl() {
        stop = true;
        Wake();
        thread.join();
        links.clear(); // each removes its link and its owner record
    }

    void Wake() {
        const uint8_t b = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite.Get(), &b, 1);
    }

    void Run();
    void ServeLineBytes(const uint8_t* bytes, size_t size, TimePoint now);
    void ServeDatagram(const uint8_t* bytes, size_t size, const sockaddr_in& from, TimePoint now);
    // Lets the module at the request's address answer; queues its reply. Locked.
    void Answer(VirtualModule& m, const ScannedRequest& r, TimePoint due, bool toPty,
                const sockaddr_in& to, std::chrono::nanoseconds perByte);
    void SendDue(TimePoint now);
    void PulseDue(TimePoint now);
    TimePoint NextWake(TimePoint now);
};

void VirtualBus::Impl::Run() {
    while (!stop) {
        int udpFd = -1, ptyFd = -1, closeFd = -1;
        TimePoint wakeAt;
        {
            std::lock_guard lock(mutex);
            if (udp) udpFd = udp->Fd();
            if (pty) ptyFd = pty->MasterFd();
            if (pty) closeFd = pty->CloseWatchFd();
            wakeAt = NextWake(SteadyClock::now());
        }
        pollfd fds[4] = {{wakeRead.Get(), POLLIN, 0},
                         {udpFd, POLLIN, 0},
                         {ptyFd, POLLIN, 0},
                         {closeFd, POLLIN, 0}};
        // To the microsecond: a paced reply at 115200 Bd needs a byte every 95 us.
        const auto wait = std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::nanoseconds>(wakeAt - SteadyClock::now())
                   .count());
        const timespec timeout{static_cast<time_t>(wait / 1'000'000'000),
                               static_cast<long>(wait % 1'000'000'000)};
        ::ppoll(fds, 4, &timeout, nullptr);
        const TimePoint now = SteadyClock::now();
        if (fds[0].revents & POLLIN) {
            uint8_t sink[64];
            while (::read(wakeRead.Get(), sink, sizeof sink) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) {
            uint8_t buf[512];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                ::recvfrom(udpFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) ServeDatagram(buf, static_cast<size_t>(n), from, now);
        }
        if (fds[2].revents & POLLIN) {
            uint8_t buf[512];
            const ssize_t n = ::read(ptyFd, buf, sizeof buf);
            if (n > 0) ServeLineBytes(buf, static_cast<size_t>(n), now);
        }
        std::lock_guard lock(mutex);
        if ((fds[3].revents & POLLIN) && pty) pty->OnFarEndClosed();
        SendDue(SteadyClock::now());
        PulseDue(SteadyClock::now());
    }
}

TimePoint VirtualBus::Impl::NextWake(TimePoint now) {
    TimePoint at = now + kIdleWake;
    for (const auto& o : outgoing)
        at = std::min(at, o.perByte.count() > 0 ? o.NextByteDue() : o.due);
    if (pulsePeriod.count() > 0) at = std::min(at, nextPulse);
    return at;
}

void VirtualBus::Impl::ServeLineBytes(const uint8_t* bytes, size_t size, TimePoint now) {
    if (now - lastLineByte > kLineGap) scanner.Clear();
    lastLineByte = now;
    scanner.Feed(bytes, size);
    while (auto r = scanner.Next()) {
        std::lock_guard lock(mutex);
        // A module hears only what arrives at its own speed, and a Modbus module only at
        // its own parity; on the pseudo-terminal the driver's settings stand for the line.
        const LineState line = pty->Current();
        const auto perByte = pace ? CharTime(line.baud) : std::chrono::nanoseconds(0);
        // The pseudo-terminal handed the request over at once; on a real line its last
        // byte arrives only after the whole frame's time on the wire.
        const size_t requestSize =
            r->protocol == WireProtocol::ModbusRtu ? kModbusRequestSize : dxwire::kQLinkRequestSize;
        const TimePoint heard = now + perByte * static_cast<int64_t>(requestSize);
        for (auto& m : modules) {
            const ActiveSettings a = m->Active();
            if (a.address != r->request.address || a.protocol != static_cast<uint8_t>(r->protocol))
                continue;
            if (a.speedCode != line.speedCode) continue;
            if (r->protocol == WireProtocol::ModbusRtu && a.parity != line.parity) continue;
            // Modbus RTU: the reply may start only after 3.5 characters of silence.
            const auto gap =
                r->protocol == WireProtocol::ModbusRtu
                    ? std::chrono::microseconds(dxwire::ModbusInterFrameMicros(line.baud))
                    : std::chrono::microseconds(0);
            Answer(*m, *r, heard + gap + replyDelay, true, {}, perByte);
            break;
        }
    }
    strayLine = scanner.Dropped() + scanner.Pending();
}

void VirtualBus::Impl::ServeDatagram(const uint8_t* bytes, size_t size, const sockaddr_in& from,
                                     TimePoint now) {
    RequestScanner datagram;
    datagram.Feed(bytes, size);
    while (auto r = datagram.Next()) {
        if (r->protocol != WireProtocol::QLink2) continue; // the LAN converter speaks QLink-2 only
        std::lock_guard lock(mutex);
        for (auto& m : modules) {
            const ActiveSettings a = m->Active();
            if (a.address != r->request.address || a.protocol != 0) continue;
            Answer(*m, *r, now + replyDelay, false, from, std::chrono::nanoseconds(0));
            break;
        }
    }
    strayDatagrams += datagram.Dropped() + datagram.Pending();
}

void VirtualBus::Impl::Answer(VirtualModule& m, const ScannedRequest& r, TimePoint due, bool toPty,
                              const sockaddr_in& to, std::chrono::nanoseconds perByte) {
    // The module carries the request out in any case; a fault hits only its reply.
    const Reply reply = m.Handle(r.request);
    const Fault fault = m.TakeReplyFault();
    if (fault == Fault::LateReply) due += m.LateDelay();
    // A stream (flood, trickle, false starts) lasts as long as a late reply is late.
    for (auto& piece : ReplyPieces(r, r.request.address, reply, fault, m.LateDelay())) {
        Outgoing o{due + piece.after, toPty, to, std::move(piece.bytes), perByte};
        if (perByte.count() > 0) {
            // One line: a paced piece waits until the one before it is out.
            o.due = std::max(o.due, lineFreeAt);
            lineFreeAt = o.End();
        }
        outgoing.push_back(std::move(o));
    }
}

void VirtualBus::Impl::SendDue(TimePoint now) {
    auto it = outgoing.begin();
    while (it != outgoing.end()) {
        if (it->perByte.count() > 0) {
            // The bytes whose time on the wire is over, and not sent yet.
            const size_t due =
                now < it->due
                    ? 0
                    : std::min<size_t>(it->bytes.size(),
                                       static_cast<size_t>((now - it->due) / it->perByte));
            if (due > it->sent && pty)
                WriteAll(pty->MasterFd(),
                         std::vector<uint8_t>(it->bytes.begin() + static_cast<ptrdiff_t>(it->sent),
                                              it->bytes.begin() + static_cast<ptrdiff_t>(due)));
            it->sent = std::max(it->sent, due);
            if (it->sent < it->bytes.size() && pty) {
                ++it;
                continue;
            }
            it = outgoing.erase(it);
            continue;
        }
        if (it->due > now) {
            ++it;
            continue;
        }
        if (it->toPty && pty) WriteAll(pty->MasterFd(), it->bytes);
        if (!it->toPty && udp)
            ::sendto(udp->Fd(), it->bytes.data(), it->bytes.size(), 0,
                     reinterpret_cast<const sockaddr*>(&it->to), sizeof it->to);
        it = outgoing.erase(it);
    }
}

void VirtualBus::Impl::PulseDue(TimePoint now) {
    if (pulsePeriod.count() <= 0 || now < nextPulse) return;
    pulsePattern = static_cast<uint8_t>((pulsePattern + 1) & 0x0F);
    for (auto& m : modules)
        m->SetInputs(pulsePattern);
    nextPulse = std::max(nextPulse + pulsePeriod, now);
}

VirtualBus::VirtualBus() : impl_(std::make_unique<Impl>()) {}

VirtualBus::~VirtualBus() = default;

VirtualModule& VirtualBus::AddModule(const ModuleSetup& setup) {
    auto module = std::make_unique<VirtualModule>(setup);
    std::lock_guard lock(impl_->mutex);
    impl_->modules.push_back(std::move(module));
    return *impl_->modules.back();
}

VirtualModule* VirtualBus::Find(uint8_t activeAddress) {
    std::lock_guard lock(impl_->mutex);
    for (auto& m : impl_->modules)
        if (m->ActiveAddress() == activeAddress) return m.get();
    return nullptr;
}

std::vector<VirtualModule*> VirtualBus::Modules() {
    std::lock_guard lock(impl_->mutex);
    std::vector<VirtualModule*> all;
    for (auto& m : impl_->modules)
        all.push_back(m.get());
    return all;
}

uint16_t VirtualBus::ServeUdp(uint16_t port) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->udp) {
        impl_->udp = std::make_unique<UdpEndpoint>(port);
        impl_->Wake();
    }
    return impl_->udp->Port();
}

std::string VirtualBus::ServePty() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->pty) {
        impl_->pty = std::make_unique<PtyLine>();
        impl_->Wake();
    }
    return impl_->pty->DevicePath();
}

void VirtualBus::LinkComPort(unsigned n) {
    const std::string device = ServePty();
    const std::string name = dxports::ComPortName(n);
    // Links left by a virtual module that was killed go first: they lead to numbers
    // the kernel gives to other terminals.
    dxports::RemoveStaleLinks();
    std::unique_ptr<dxports::OwnedLink> link;
    if (const auto ec = dxports::OwnedLink::Make(name, device, link)) {
        if (ec == std::errc::device_or_resource_busy)
            throw std::system_error(ec, name + " belongs to another running virtual module");
        if (ec == std::errc::file_exists) {
            // A person's own link: named with where it leads, and left alone.
            const auto target = dxports::LinkedDevice(name);
            throw std::runtime_error(
                (target.empty() ? (dxports::PortsFolder() / name).string()
                                : name + " (a link to " + target.string() + ")") +
                " was not made by a virtual module and is left as it is; choose another --com "
                "number");
        }
        throw std::system_error(ec, "cannot link " + name + " to " + device);
    }
    std::lock_guard lock(impl_->mutex);
    impl_->links.push_back(std::move(link));
}

size_t VirtualBus::StrayBytes() const {
    return impl_->strayLine + impl_->strayDatagrams;
}

void VirtualBus::PaceLine(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->pace = on;
}

void VirtualBus::SetReplyDelay(std::chrono::microseconds delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->replyDelay = std::max(delay, std::chrono::microseconds(0));
}

void VirtualBus::PulseInputs(std::chrono::milliseconds period) {
    std::lock_guard lock(impl_->mutex);
    impl_->pulsePeriod = period;
    impl_->nextPulse = SteadyClock::now() + period;
    impl_->Wake();
}

} // namespace dxsim
