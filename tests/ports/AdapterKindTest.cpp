// What stands behind a serial device, read from a sysfs laid out in a folder of the
// test's own, and the scan's wait margin that follows from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <unistd.h>

#include "AdapterKind.h"
#include "ComPortMap.h"
#include "InterfaceKind.h"
#include "Link.h"
#include "ScanTiming.h"

namespace dxtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using dxports::AdapterKind;

class FakeSysfs : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/dx-adapter-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // COM links of the test's own, not the user's.
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A port as the kernel shows it: /sys/class/tty/<name>/device, whose subsystem link
    // names its bus; a latency timer where text is given (the usb-serial bus's or the
    // device's own).
    void Port(const std::string& name, const std::string& bus, const char* latency = nullptr,
              bool onUsbSerialBus = false) {
        const fs::path device = root_ / "sys" / "devices" / name;
        fs::create_directories(device);
        fs::create_directories(root_ / "sys" / "bus" / bus);
        fs::create_directory_symlink(root_ / "sys" / "bus" / bus, device / "subsystem");
        fs::create_directories(root_ / "sys" / "class" / "tty" / name);
        fs::create_directory_symlink(device, root_ / "sys" / "class" / "tty" / name / "device");
        if (!latency) return;
        fs::path file = device / "latency_timer";
        if (onUsbSerialBus) {
            const fs::path folder = root_ / "sys" / "bus" / "usb-serial" / "devices" / name;
            fs::create_directories(folder);
            file = folder / "latency_timer";
            fs::remove(device / "latency_timer");
        }
        std::ofstream(file) << latency;
    }
    fs::path Sys() const { return root_ / "sys"; }

    fs::path root_;
};

TEST_F(FakeSysfs, KindAndLatencyTimer) {
    Port("ttyUSB0", "usb-serial", "16\n");
    Port("ttyUSB1", "usb-serial", "1\n", true); // only under /sys/bus/usb-serial
    Port("ttyUSB2", "usb-serial");              // pl2303, ch341: no timer
    Port("ttyUSB3", "usb-serial", "fast\n");    // nothing readable: no timer
    Port("ttyUSB4", "usb-serial", "300\n");
    Port("ttyACM0", "usb");
    Port("ttyS0", "serial-base");
    Port("ttyAMA0", "amba");
    const struct {
        const char* device;
        AdapterKind kind;
        milliseconds latency;
    } cases[] = {
        {"/dev/ttyUSB0", AdapterKind::UsbLatencyTimer, milliseconds(16)},
        {"/dev/ttyUSB1", AdapterKind::UsbLatencyTimer, milliseconds(1)},
        {"/dev/ttyUSB2", AdapterKind::UsbSerial, milliseconds(0)},
        {"/dev/ttyUSB3", AdapterKind::UsbSerial, milliseconds(0)},
        {"/dev/ttyUSB4", AdapterKind::UsbSerial, milliseconds(0)},
        {"/dev/ttyACM0", AdapterKind::UsbSerial, milliseconds(0)},
        {"/dev/ttyS0", AdapterKind::NativeUart, milliseconds(0)},
        {"/dev/ttyAMA0", AdapterKind::NativeUart, milliseconds(0)},
        {"/dev/ttyUSB9", AdapterKind::Unknown, milliseconds(0)}, // not in sysfs
        {"/dev/pts/7", AdapterKind::PseudoTerminal, milliseconds(0)},
    };
    for (const auto& c : cases) {
        const dxports::Adapter a = dxports::AdapterOf(c.device, Sys());
        EXPECT_EQ(a.kind, c.kind) << c.device;
        EXPECT_EQ(a.latencyTimer, c.latency) << c.device;
    }
}

// A COM port is looked at through its link (or the fixed scheme) to the real device; a
// real pseudo-terminal behind a link is one.
TEST_F(FakeSysfs, MarginOfTheLineBehindTheComPort) {
    Port("ttyUSB0", "usb-serial", "16\n");
    Port("ttyUSB5", "usb-serial", "2\n");
    Port("ttyS1", "serial-base");
    ASSERT_FALSE(dxports::LinkPort("COM3", "/dev/ttyUSB5"));
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ASSERT_FALSE(dxports::LinkPort("COM4", name));

    using namespace dx;
    using namespace dx::ops;
    const struct {
        unsigned kind;
        uint16_t com;
        WaitMargin margin;
    } cases[] = {
        {ikSerial, 17, UsbAdapterMargin(milliseconds(16))}, // the scheme: /dev/ttyUSB0
        {ikSerialModbus, 3, UsbAdapterMargin(milliseconds(2))},
        {ikSerial, 2, kNativeUartMargin}, // /dev/ttyS1
        {ikSerial, 4, kPseudoTerminalMargin},
        {ikSerial, 20, kUnknownAdapterMargin}, // /dev/ttyUSB3: not there
        {ikLanConverter, 17, kUnknownAdapterMargin},
    };
    for (const auto& c : cases) {
        ConnectionSpec spec;
        spec.kind = c.kind;
        spec.comPort = c.com;
        EXPECT_EQ(MarginOfLine(spec, Sys()), c.margin) << c.com;
    }
    ::close(slave);
    ::close(master);
}

// Every margin keeps the whole line time and the adapter's own delay; the small ones stay
// near it (a 16 ms USB adapter and a pseudo-terminal at 9600 and 115200 Bd).
TEST(AdapterMargin, CoversTheAdapterAndStaysNearTheLine) {
    using namespace dx::ops;
    const struct {
        WaitMargin margin;
        microseconds adapter; // what the adapter itself may add
        double most;          // the wait against line + adapter, at most
    } cases[] = {
        {kPseudoTerminalMargin, microseconds(0), 1.25},
        {kNativeUartMargin, microseconds(0), 1.6},
        {UsbAdapterMargin(milliseconds(16)), milliseconds(16), 1.2},
        {UsbAdapterMargin(milliseconds(1)), milliseconds(1), 1.5},
    };
    for (const auto& c : cases)
        for (bool modbus : {false, true})
            for (uint32_t speed : {9600u, 115200u}) {
                const ScanWaitParts p = ScanWaitOf(modbus, speed, c.margin);
                const microseconds need =
                    p.request + p.reply + p.silences + p.moduleDelay + c.adapter;
                EXPECT_GE(p.total, need + c.margin.fixed - c.adapter) << speed;
                EXPECT_LE(double(duration_cast<microseconds>(p.total).count()) / need.count(),
                          c.most)
                    << modbus << " " << speed;
            }
}

} // namespace
} // namespace dxtest
