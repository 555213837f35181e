#include "SerialLine.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "DriverCodes.h"
#include "PortAccess.h"
#include "WireTrace.h"

namespace dxdrv {
namespace {

struct SpeedEntry {
    uint32_t baud;
    speed_t constant;
};

constexpr SpeedEntry kSpeeds[] = {{300, B300},       {600, B600},      {1200, B1200},
                                  {2400, B2400},     {4800, B4800},    {9600, B9600},
                                  {19200, B19200},   {38400, B38400},  {57600, B57600},
                                  {115200, B115200}, {230400, B230400}};

// Unix98 pseudo-terminal slaves (/dev/pts/N) have these device majors.
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;

bool IsPseudoTerminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned major = ::major(st.st_rdev);
    return major >= kPtySlaveFirstMajor && major < kPtySlaveFirstMajor + kPtySlaveMajors;
}

const SpeedEntry* FindSpeed(uint32_t baud) {
    for (const auto& s : kSpeeds)
        if (s.baud == baud) return &s;
    return nullptr;
}

uint32_t CodeOfOpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return code::PortMissing;
    case EACCES:
    case EPERM:
        return code::PortNoPermission;
    case EBUSY:
        return code::PortBusy;
    default:
        return code::PortOpenFailed;
    }
}

} // namespace

bool IsSupportedSpeed(uint32_t speed) {
    return FindSpeed(speed) != nullptr;
}

uint32_t SerialLine::Open(const std::filesystem::path& device, std::unique_ptr<SerialLine>& line) {
    // A terminal that is no line to a module (this program's own terminal, a terminal
    // window, the console, a virtual console) is never opened: a frame written there
    // would land on a person's screen, and the line settings would leave it raw.
    if (!dxports::MayBeSerialLine(device)) return code::PortNotSerial;
    // O_NOCTTY: a serial port must never become this program's controlling terminal;
    // O_NONBLOCK: neither open (waiting for carrier) nor any write may hang.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return CodeOfOpenError(errno);
    std::unique_ptr<SerialLine> opened(new SerialLine(fd));
    opened->device_ = device;
    // Judged again on what was opened: the link may have changed since the look.
    struct stat st {};
    if (!::isatty(fd) || ::fstat(fd, &st) != 0 || !dxports::MayBeSerialLine(st.st_rdev))
        return code::PortNotSerial;
    // Two programs reading one port would each see part of every reply. flock keeps
    // out anyone who asks the same (our other lines, other tools that lock); TIOCEXCL
    // keeps out every later open() but root's.
    // Root passes TIOCEXCL, so the flock is what finds a holder for root too. Refused
    // here, the port is closed untouched: its holder keeps its exclusive flag.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return code::PortBusy;
    // A flag already set means a holder that does not lock (only root gets this far
    // past it): busy, as it is for everyone else, and the flag stays theirs.
    int alreadyExclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &alreadyExclusive) == 0 && alreadyExclusive != 0)
        return code::PortBusy;
    if (::ioctl(fd, TIOCEXCL) == 0) opened->exclusive_ = true;
    opened->restore_ = ::tcgetattr(fd, &opened->found_) == 0;
    if (const uint32_t c = opened->Configure({}); c != code::Ok) return c;
    line = std::move(opened);
    return code::Ok;
}

SerialLine::~SerialLine() {
    Close();
}

void SerialLine::Close() {
    if (fd_ < 0) return;
    // The port goes back to the settings it had (echo, canonical mode, speed, parity):
    // whoever uses it next, a terminal program or a shell, finds it as it was. At
    // once, not after the output drains: a stalled adapter must not hold the close.
    if (restore_) ::tcsetattr(fd_, TCSANOW, &found_);
    // The exclusive flag outlives this descriptor when someone else (the virtual
    // module, say) still holds the device open: clear it, or the next open fails. Only
    // the flag this line set: a refused open leaves the holder's alone.
    if (exclusive_) ::ioctl(fd_, TIOCNXCL);
    exclusive_ = false;
    ::close(fd_); // also drops the flock
    fd_ = -1;
}

void SerialLine::Lose() {
    // The device is gone or broken: its settings cannot go back, and a descriptor of a
    // device that went away never works again, even once the device is back.
    restore_ = false;
    Close();
}

uint32_t SerialLine::Recover() {
    if (fd_ >= 0) return code::Ok;
    std::unique_ptr<SerialLine> fresh;
    const uint32_t c = reopen_ ? reopen_(fresh) : Open(device_, fresh);
    if (c != code::Ok) return c;
    std::swap(fd_, fresh->fd_);
    std::swap(restore_, fresh->restore_);
    std::swap(found_, fresh->found_);
    std::swap(exclusive_, fresh->exclusive_);
    device_ = fresh->device_;
    if (const uint32_t set = Configure(settings_); set != code::Ok) {
        Close();
        return set;
    }
    return code::Ok;
}

uint32_t SerialLine::Configure(const SerialSettings& settings) {
    const SpeedEntry* speed = FindSpeed(settings.speed);
    if (!speed) return code::BadLineSettings;
    if (fd_ < 0) { // lost: taken up when the port is open again
        settings_ = settings;
        return code::Ok;
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return code::PortNotSerial;
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | IGNPAR | PARMRK);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    if (settings.parity != Parity::None) {
        // A byte that fails its parity check is read as 0, so the frame it belongs to
        // keeps its length and fails its CRC.
        tio.c_cflag |= PARENB;
        tio.c_iflag |= INPCK;
        if (settings.parity == Parity::Odd) tio.c_cflag |= PARODD;
    }
    if (settings.twoStopBits) tio.c_cflag |= CSTOPB;
    // Reads never wait inside the driver of the port: poll() does the waiting.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed->constant) != 0 || ::cfsetospeed(&tio, speed->constant) != 0)
        return code::BadLineSettings;
    // A pseudo-terminal has no wire and so no parity: its kernel driver drops PARENB,
    // and the C library reports that as EINVAL although the rest was applied.
    const bool pty = IsPseudoTerminal(fd_);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0 && !(pty && errno == EINVAL))
        return code::PortSetupFailed;
    // tcsetattr succeeds when any part of the request was taken: check what matters.
    termios got{};
    if (::tcgetattr(fd_, &got) != 0) return code::PortSetupFailed;
    tcflag_t mustHold = CSIZE | CSTOPB | PARODD | (pty ? 0 : PARENB);
    if (::cfgetospeed(&got) != speed->constant ||
        (got.c_cflag & mustHold) != (tio.c_cflag & mustHold))
        return code::PortSetupFailed;
    ::tcflush(fd_, TCIOFLUSH);
    settings_ = settings;
    return code::Ok;
}

uint32_t SerialLine::Write(std::span<const uint8_t> bytes, const Deadline& deadline) {
    if (const uint32_t c = Recover(); c != code::Ok) return c;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            TraceWire(DX_TRACE_SENT, bytes.data() + done, static_cast<size_t>(n));
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            Lose();
            return code::LineWriteFailed;
        }
        // The output queue is full (flow control, a stalled adapter): wait for room,
        // but never past the deadline.
        pollfd p{fd_, POLLOUT, 0};
        const timespec left = deadline.Remaining();
        const int r = ::ppoll(&p, 1, &left, nullptr);
        if (r == 0) return code::Timeout;
        if ((r < 0 && errno != EINTR) || (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))) {
            Lose();
            return code::LineWriteFailed;
        }
    }
    return code::Ok;
}

ReadResult SerialLine::Read(std::span<uint8_t> into, const Deadline& deadline) {
    if (const uint32_t c = Recover(); c != code::Ok) return {c, 0};
    while (true) {
        pollfd p{fd_, POLLIN, 0};
        const timespec left = deadline.Remaining();
        const int r = ::ppoll(&p, 1, &left, nullptr);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            Lose();
            return {code::LineReadFailed, 0};
        }
        if (r == 0) return {}; // the deadline passed
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(fd_, into.data(), into.size());
            if (n > 0) {
                TraceWire(DX_TRACE_RECEIVED, into.data(), static_cast<size_t>(n));
                return {code::Ok, static_cast<size_t>(n)};
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            Lose();
            return {code::LineReadFailed, 0};
        }
        // Hang-up or error without data: the device went away (adapter unplugged,
        // the other end of a pseudo-terminal closed).
        Lose();
        return {code::LineReadFailed, 0};
    }
}

void SerialLine::DiscardInput() {
    // A lost port is opened again by the read or write that follows, which reports it.
    if (fd_ < 0) return;
    // Read what came away rather than flush it unseen: a late reply half in the buffer
    // would otherwise leave its tail looking like noise, and the traffic log would miss
    // bytes the line carried. The bound keeps a line that never falls silent from holding
    // us here; only then is the rest flushed, and the exchange skips what is left.
    uint8_t sink[256];
    for (int i = 0; i < 64; ++i) {
        const ssize_t n = ::read(fd_, sink, sizeof sink);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        TraceWire(DX_TRACE_DROPPED, sink, static_cast<size_t>(n));
    }
    ::tcflush(fd_, TCIFLUSH);
}

} // namespace dxdrv
