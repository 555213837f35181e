// The serial drivers' texts for a port that does not open name the port and its device
// file, who holds it, and the group that really owns it; and every such text fits the
// word buffer _Error writes.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ComPortMap.h"
#include "Cp1250.h"
#include "DriverCodes.h"
#include "DriverFixture.h"
#include "PortAccess.h"
#include "PortPeers.h"
#include "UsbConverter.h"

namespace porttest {
namespace {

namespace code = dxdrv::code;
using drvtest::Bound;

class PortText : public drvtest::DriverTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(PortText, NamesTheDeviceAndWhoHoldsIt) {
    const unsigned kind = GetParam();
    Pty heldByOther, heldHere;
    OtherProgram sleeper(heldByOther.Device());
    ASSERT_FALSE(dxports::LinkPort("COM5", heldByOther.Device()));
    ASSERT_FALSE(dxports::LinkPort("COM6", heldHere.Device()));
    ASSERT_FALSE(dxports::LinkPort("COM3", "/dev/null"));
    const std::string missing = "/dev/ttyUSB15";
    ASSERT_FALSE(std::filesystem::exists(missing));
    ASSERT_FALSE(dxports::LinkPort("COM2", missing));
    // This program's own other line, locked as the drivers lock.
    const int other = ::open(heldHere.Device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const std::string pts5 = heldByOther.Device().string(), pts6 = heldHere.Device().string();
    struct Case {
        uint32_t comPort;
        uint32_t code;
        std::string text;
    };
    const Case cases[] = {
        {2, code::PortMissing,
         "port COM2 (" + missing + ") neexistuje; připojte převodník nebo zvolte jiné číslo portu"},
        {3, code::PortNotSerial, "zařízení portu COM3 (/dev/null) není sériový port"},
        // Open without a lock: found all the same, and named.
        {5, code::PortBusy,
         "port COM5 (" + pts5 + ") používá jiný program: sleep (PID " +
             std::to_string(sleeper.Pid()) + "); ukončete jej"},
        {6, code::PortBusy, "port COM6 (" + pts6 + ") už používá tento program (jiné připojení)"},
        // Without a device: the number, as every other port text names it.
        {200, code::PortNotMapped,
         "portu COM200 nepřísluší žádné zařízení; přidejte odkaz COM200 do složky portů"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comPort);
        Bound driver(kind, c.comPort);
        EXPECT_EQ(driver.code, c.code);
        EXPECT_EQ(dx::StatusMessage(kind, c.code), c.text);
    }
    // A port that opens makes the texts plain again.
    ::close(other);
    {
        Bound driver(kind, 6);
        EXPECT_EQ(driver.code, 0u);
        EXPECT_EQ(dx::StatusMessage(kind, code::PortBusy), dxdrv::TextOfCode(code::PortBusy));
    }
}

// Terminals that are no line to a module are refused before they are opened: nothing
// is written to a person's screen and no terminal is left raw. The virtual module's
// pseudo-terminal stays a port like any other.
TEST_P(PortText, ATerminalThatIsNoSerialPortIsRefused) {
    const unsigned kind = GetParam();
    Pty window, module;
    TerminalSession shell(window.Device());
    ASSERT_TRUE(shell.Started());
    struct Case {
        const char* what;
        std::filesystem::path device;
    } cases[] = {
        {"this program's own terminal", "/dev/tty"},
        {"the console", "/dev/console"},
        {"a virtual console", "/dev/tty1"},
        {"a terminal window's", window.Device()},
        {"no terminal", "/dev/zero"},
    };
    unsigned com = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (::access(c.device.c_str(), F_OK) != 0) continue; // not on this system
        ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(++com), c.device));
        Bound driver(kind, com);
        EXPECT_EQ(driver.code, code::PortNotSerial);
        EXPECT_EQ(dx::StatusMessage(kind, driver.code), "zařízení portu COM" + std::to_string(com) +
                                                            " (" + c.device.string() +
                                                            ") není sériový port");
    }
    ASSERT_FALSE(dxports::LinkPort("COM50", module.Device()));
    Bound free(kind, 50);
    EXPECT_EQ(free.code, 0u);
}

// The USB converter gets the checks of a COM port, and the same texts naming it.
class UsbPortText : public drvtest::DriverTest {};
TEST_F(UsbPortText, HeldByAnotherProgramOrNoSerialPortIsNotOpened) {
    Pty converter;
    OtherProgram sleeper(converter.Device());
    ASSERT_GT(sleeper.Pid(), 0);
    const struct {
        std::filesystem::path device;
        uint32_t code;
        std::string text;
    } cases[] = {
        {converter.Device(), code::PortBusy,
         "port USB-1738 (" + converter.Device().string() + ") používá jiný program: sleep (PID " +
             std::to_string(sleeper.Pid()) + "); ukončete jej"},
        {"/dev/tty", code::PortNotSerial, "zařízení portu USB-1738 (/dev/tty) není sériový port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        ASSERT_FALSE(dxports::LinkPort(dxdrv::kUsbConverterLink, c.device));
        Bound driver(drvtest::kUsb);
        EXPECT_EQ(driver.code, c.code);
        EXPECT_EQ(dx::StatusMessage(drvtest::kUsb, driver.code), c.text);
    }
}

TEST_P(PortText, NoPermissionNamesTheGroupThatOwnsTheDevice) {
    const unsigned kind = GetParam();
    const group* dialout = ::getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "this system has no group dialout";
    Pty groupPort, rootPort;
    ASSERT_FALSE(dxports::LinkPort("COM8", groupPort.Device()));
    ASSERT_FALSE(dxports::LinkPort("COM9", rootPort.Device()));
    struct Case {
        const Pty& pty;
        uint32_t comPort;
        gid_t group;
        mode_t mode;
        std::string text;
    };
    const Case cases[] = {
        {groupPort, 8, dialout->gr_gid, 0660,
         "k portu COM8 (" + groupPort.Device().string() +
             ") nemáte přístup; přidejte se do skupiny dialout a znovu se přihlaste"},
        {rootPort, 9, 0, 0600,
         "k portu COM9 (" + rootPort.Device().string() +
             ") nemáte přístup; správce musí přidat pravidlo udev (viz README)"},
    };
    for (const auto& c : cases) {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(c.pty.Device().c_str(), 0, c.group), 0);
        }
    }
    for (const auto& c : cases)
        ASSERT_EQ(::chmod(c.pty.Device().c_str(), c.mode), 0);
    OpenToEveryone(dir.path());
    // As a user without the group (root opens any device).
    const std::string seen = RunAsNobody([&]() -> std::string {
        std::string out;
        for (const auto& c : cases) {
            Bound driver(kind, c.comPort);
            out += std::to_string(driver.code) + " " + dx::StatusMessage(kind, driver.code) + "\n";
        }
        return out;
    });
    if (seen.rfind("SKIP ", 0) == 0) GTEST_SKIP() << seen.substr(5);
    std::string expected;
    for (const auto& c : cases)
        expected += std::to_string(code::PortNoPermission) + " " + c.text + "\n";
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PortText, ::testing::Values(drvtest::kSerial, drvtest::kModbus),
                         [](const ::testing::TestParamInfo<unsigned>& p) {
                             return p.param == drvtest::kSerial ? "QLink" : "Modbus";
                         });

// The longest a port, device, group and holders can reasonably be: each text still fits
// the 99 characters _Error hands out, and still names the port.
TEST(PortTextFit, EveryPortTextFitsTheBufferAndNamesThePort) {
    dxports::Access noGroup;
    dxports::Access longGroup;
    longGroup.group = "serialadapters16";
    longGroup.groupMayUse = true;
    dxdrv::PortFailure worst;
    worst.comPort = 255;
    worst.device = "/dev/ttyUSB15";
    worst.holders = "minicom-longname (PID 4194303), screen (PID 4194302)";
    for (const auto& access : {noGroup, longGroup}) {
        worst.advice = dxports::AccessAdvice(access);
        for (const uint32_t c : {code::PortMissing, code::PortBusy, code::PortNoPermission,
                                 code::PortNotSerial, code::PortOpenFailed}) {
            SCOPED_TRACE(c);
            const std::string text = dxdrv::PortFailureText(c, worst);
            EXPECT_LE(dx::Utf8ToCp1250(text).size(), 99u) << text;
            EXPECT_NE(text.find("COM255"), std::string::npos) << text;
        }
    }
    // A device of a very long name (a link to a stable name that is gone) gives way
    // to the port alone rather than be cut.
    dxdrv::PortFailure gone;
    gone.comPort = 7;
    gone.device = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    EXPECT_EQ(dxdrv::PortFailureText(code::PortMissing, gone),
              "port COM7 neexistuje; připojte převodník nebo zvolte jiné číslo portu");
}

} // namespace
} // namespace porttest
