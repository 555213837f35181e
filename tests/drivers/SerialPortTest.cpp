// Opening serial ports: every reason a port does not open has its own code and a text
// that says what to do, and a port once opened is this program's alone until closed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "ComPortMap.h"
#include "DriverCodes.h"
#include "DriverFixture.h"
#include "dx_driver_abi.h"

namespace drvtest {
namespace {

namespace code = dxdrv::code;

class SerialPort : public DriverTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(SerialPort, EachFailureHasItsCodeAndText) {
    const unsigned kind = GetParam();
    PtyPeer held(5);
    // Another program holding the port: it locks the device as our drivers do.
    const int other = ::open(held.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(2), dir / "no-such-device"));
    ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(3), "/dev/null"));
    struct Case {
        const char* name;
        uint32_t comPort;
        uint32_t code;
    };
    const Case cases[] = {
        {"no device for the number", 200, code::PortNotMapped},
        {"device missing", 2, code::PortMissing},
        {"not a serial port", 3, code::PortNotSerial},
        {"held by another program", 5, code::PortBusy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bound driver(kind, c.comPort);
        EXPECT_EQ(driver.code, c.code);
        // The text names the port, and its device once a device stands for the number.
        const std::string text = dx::StatusMessage(kind, c.code);
        if (c.code == code::PortNotMapped) {
            EXPECT_NE(text.find("portu COM200 nepřísluší"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("COM" + std::to_string(c.comPort) + " ("), std::string::npos)
                << text;
        }
    }
    ::close(other);
    Bound driver(kind, 5); // now free
    EXPECT_EQ(driver.code, 0u);
}

TEST_P(SerialPort, WithoutPermission) {
    if (::geteuid() == 0) GTEST_SKIP() << "root opens any device; run as a user to see this";
    PtyPeer peer(4);
    ASSERT_EQ(::chmod(peer.SlavePath().c_str(), 0), 0);
    Bound driver(GetParam(), 4);
    EXPECT_EQ(driver.code, code::PortNoPermission);
}

TEST_P(SerialPort, OneLineOpenedTwiceIsBusyUntilClosed) {
    DirectDriver lib(GetParam());
    ASSERT_TRUE(lib.Loaded());
    const auto init = lib.Entry<dx_init_word_fn>("_Init");
    const auto done = lib.Entry<dx_done_fn>("_Done");
    PtyPeer peer(6);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(init(&first, 6), 0u);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(init(&second, 6), code::PortBusy);
    EXPECT_EQ(done(&first), 0u);
    EXPECT_EQ(first, 0u);
    ASSERT_EQ(init(&second, 6), 0u); // _Done let go of the port and its lock
    EXPECT_EQ(done(&second), 0u);
    EXPECT_EQ(done(&second), code::BadHandle);
}

TEST_P(SerialPort, LeavesTheTerminalAsItFoundIt) {
    PtyPeer peer(8);
    const int tty = ::open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(tty, 0);
    // A terminal as a shell leaves it: echo, canonical input, output processing, at a
    // speed and with a control character unlike any the drivers set.
    termios before{};
    ASSERT_EQ(::tcgetattr(tty, &before), 0);
    before.c_lflag |= ECHO | ICANON | ISIG;
    before.c_iflag |= ICRNL;
    before.c_oflag |= OPOST | ONLCR;
    before.c_cc[VMIN] = 1;
    before.c_cc[VEOF] = 4;
    ASSERT_EQ(::cfsetspeed(&before, B4800), 0);
    ASSERT_EQ(::tcsetattr(tty, TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(tty, &before), 0);
    {
        Bound driver(GetParam(), 8);
        ASSERT_EQ(driver.code, 0u);
        ASSERT_EQ(driver.Configure(19200, 50, 2), 0u);
        termios during{};
        ASSERT_EQ(::tcgetattr(tty, &during), 0);
        EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u); // the drivers' own set-up: raw
    }                                                    // _Done
    termios after{};
    ASSERT_EQ(::tcgetattr(tty, &after), 0);
    ::close(tty);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(::cfgetispeed(&after), ::cfgetispeed(&before));
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    for (size_t i = 0; i < NCCS; ++i)
        EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "control character " << i;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SerialPort, ::testing::Values(kSerial, kModbus),
                         [](const ::testing::TestParamInfo<unsigned>& p) {
                             return p.param == kSerial ? "QLink" : "Modbus";
                         });

} // namespace
} // namespace drvtest
