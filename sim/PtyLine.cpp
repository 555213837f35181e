#include "PtyLine.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

#include "PortAccess.h"

namespace dxsim {

namespace {

constexpr std::array<speed_t, 9> kSpeeds{B600,   B1200,  B2400,  B4800,  B9600,
                                         B19200, B38400, B57600, B115200};
constexpr std::array<unsigned, 9> kBauds{600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

PtyLine::PtyLine() {
    master_ = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master_.Valid()) Fail("posix_openpt");
    if (::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0) Fail("unlockpt");
    std::array<char, 128> name{};
    if (::ptsname_r(master_.Get(), name.data(), name.size()) != 0) Fail("ptsname_r");
    path_ = name.data();
    device_ = UniqueFd(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!device_.Valid()) Fail("open pseudo-terminal");
    // Raw 9600 Bd 8N1 until a driver sets the line up: above all no echo, which would
    // hand our own replies back to us.
    termios t{};
    if (::tcgetattr(device_.Get(), &t) != 0) Fail("tcgetattr");
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    if (::tcsetattr(device_.Get(), TCSANOW, &t) != 0) Fail("tcsetattr");
    // Watched only after our own open: every close reported is a program's.
    closes_ = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (closes_.Valid() &&
        ::inotify_add_watch(closes_.Get(), path_.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
        closes_ = UniqueFd();
}

void PtyLine::OnFarEndClosed() {
    alignas(inotify_event) char events[1024];
    while (closes_.Valid() && ::read(closes_.Get(), events, sizeof events) > 0) {
    }
    // An open refused for the flag reports no close, so the close is of the program that
    // held the line, or of one that opened it beside the holder and was refused (root,
    // whom the flag does not keep out). The drivers clear the flag on a proper close; a
    // flag still set while nobody else has the line open belongs to a program that is
    // gone. While a holder is there, the flag is its own.
    if (!dxports::OtherHolders(path_).empty()) return;
    int exclusive = 0;
    if (::ioctl(device_.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        ::ioctl(device_.Get(), TIOCNXCL);
}

LineState PtyLine::Current() const {
    LineState s;
    termios t{};
    if (::tcgetattr(master_.Get(), &t) != 0) return s;
    const speed_t speed = ::cfgetospeed(&t);
    for (size_t i = 0; i < kSpeeds.size(); ++i)
        if (kSpeeds[i] == speed) {
            s.speedCode = static_cast<int>(i);
            s.baud = kBauds[i];
        }
    // A Linux pseudo-terminal drops the parity-enable flag but keeps the odd flag and
    // the stop bits. So: the odd flag means odd; two stop bits, which Modbus RTU asks
    // for in place of a parity bit, mean none; anything else is taken for even.
    if (t.c_cflag & PARODD)
        s.parity = 1;
    else if (t.c_cflag & PARENB)
        s.parity = 0;
    else
        s.parity = (t.c_cflag & CSTOPB) ? 2 : 0;
    return s;
}

} // namespace dxsim
