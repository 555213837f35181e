// Opening serial ports: every reason a port does not open has its own code and a text
// that says what to do, and a port once opened is this program's alone until closed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
        // The text names the port and its device once a device stands for the number.
        const std::string text = dx::StatusMessage(kind, c.code);
        if (c.code == code::PortNotMapped) {
            EXPECT_EQ(text, dxdrv::TextOfCode(c.code));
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

INSTANTIATE_TEST_SUITE_P(Kinds, SerialPort, ::testing::Values(kSerial, kModbus),
                         [](const ::testing::TestParamInfo<unsigned>& p) {
                             return p.param == kSerial ? "QLink" : "Modbus";
                         });

} // namespace
} // namespace drvtest
