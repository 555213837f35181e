// The card drivers look for their card and say why a line cannot open; the USB
// converter is found as the serial device it shows up as.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/io.h>
#include <sys/mount.h>
#include <unistd.h>

#include "CardProbe.h"
#include "ChildProcess.h"
#include "ComPortMap.h"
#include "DriverCodes.h"
#include "DriverFixture.h"
#include "UsbConverter.h"
#include "dx_driver_abi.h"

namespace drvtest {
namespace {

namespace code = dxdrv::code;

TEST_F(DriverTest, PciCardsNotPresentHere) {
    // No test machine carries our cards; a block for the EUART card names its controller.
    ASSERT_FALSE(dxdrv::PciDevicePresent("/sys/bus/pci/devices", dxdrv::kCardVendorId,
                                         dxdrv::kPci1738DeviceId));
    struct Case {
        unsigned kind;
        uint32_t euart, code;
    };
    for (const Case c : {Case{kPci, 0, code::PciCardNotFound},
                         {kPciU, 0, code::PciCardNotFound},
                         {kPciU, 3, code::PciCardNotFound},
                         {kPciU, 4, code::BadEuartIndex}}) {
        dx::TParamBlock block{};
        block[DX_PCIU_EUART_INDEX] = c.euart;
        Bound driver(c.kind, block);
        EXPECT_EQ(driver.code, c.code) << c.kind << " " << c.euart;
        EXPECT_EQ(driver.handle, 0u);
        EXPECT_EQ(dx::StatusMessage(c.kind, c.code), dxdrv::TextOfCode(c.code));
    }
}

TEST_F(DriverTest, IsaBaseIsChecked) {
    for (const uint32_t base : {0x0u, 0x50u, 0xFFu, 0x301u, 0x400u, 0x10000u}) {
        Bound driver(kIsa, base);
        EXPECT_EQ(driver.code, code::IsaBadBase) << std::hex << base;
    }
    // A free base: what the probe can tell depends on the rights it has and on the
    // kernel (some are built without port access for programs at all).
    const bool mayProbe = ::ioperm(0x300, 8, 1) == 0;
    const int why = errno;
    if (mayProbe) ::ioperm(0x300, 8, 0);
    Bound driver(kIsa, 0x300);
    if (mayProbe)
        EXPECT_TRUE(driver.code == code::IsaCardNotFound || driver.code == code::CardNotSupported)
            << driver.code;
    else
        EXPECT_EQ(driver.code, why == EPERM ? code::IsaNoPermission : code::IsaNoBus);
    EXPECT_EQ(driver.handle, 0u);
}

TEST(CardProbe, PciDevicesByTheirIdentifiers) {
    dxtest::TempDir sys;
    const auto device = [&](const char* slot, const char* vendor, const char* id) {
        std::filesystem::create_directories(sys / slot);
        dxtest::WriteFile(sys / slot / "vendor", std::string(vendor) + "\n");
        dxtest::WriteFile(sys / slot / "device", std::string(id) + "\n");
    };
    device("0000:00:01.0", "0x8086", "0x1738");
    device("0000:00:02.0", "0xdf61", "0x1739");
    EXPECT_TRUE(dxdrv::PciDevicePresent(sys.path(), 0xDF61, 0x1739));
    EXPECT_FALSE(dxdrv::PciDevicePresent(sys.path(), 0xDF61, 0x1738)); // another maker's 1738
    EXPECT_FALSE(dxdrv::PciDevicePresent(sys / "none", 0xDF61, 0x1739));
}

TEST(CardProbe, IoPortsInUse) {
    const char* asRoot = "0000-0cf7 : PCI Bus 0000:00\n"
                         "  0060-0060 : keyboard\n"
                         "  03f8-03ff : serial\n"
                         "0d00-ffff : PCI Bus 0000:00\n";
    const char* asUser = "0000-0000 : PCI Bus 0000:00\n  0000-0000 : serial\n";
    EXPECT_TRUE(dxdrv::IoRangeTaken(asRoot, 0x3F8, 0x3FF));
    EXPECT_TRUE(dxdrv::IoRangeTaken(asRoot, 0x3F0, 0x3F8));
    EXPECT_FALSE(dxdrv::IoRangeTaken(asRoot, 0x300, 0x307)); // only the bridge spans it
    EXPECT_FALSE(dxdrv::IoRangeTaken(asUser, 0x3F8, 0x3FF));
}

TEST_F(DriverTest, UsbConverterFoundOrExplained) {
    dxtest::TempDir byId;
    EXPECT_EQ(dxdrv::FindUsbConverter(byId.path()), "");
    std::filesystem::create_symlink("../../ttyUSB3", byId / "usb-Maker_Other_42-if00-port0");
    std::filesystem::create_symlink("../../ttyUSB1", byId / "usb-Maker_USB-1738_A1-if00-port0");
    EXPECT_EQ(dxdrv::FindUsbConverter(byId.path()), byId / "usb-Maker_USB-1738_A1-if00-port0");
    // A device whose name holds 1738 only in its serial number comes first by name, and
    // is passed over.
    std::filesystem::create_symlink("../../ttyUSB0",
                                    byId / "usb-Acme_Flowmeter_SN0017385-if00-port0");
    EXPECT_EQ(dxdrv::FindUsbConverter(byId.path()), byId / "usb-Maker_USB-1738_A1-if00-port0");

    if (dxdrv::FindUsbConverter().empty()) { // none plugged into this machine
        Bound missing(kUsb);
        EXPECT_EQ(missing.code, code::UsbNotFound);
        EXPECT_EQ(dx::StatusMessage(kUsb, missing.code), dxdrv::TextOfCode(code::UsbNotFound));
    }
    ASSERT_FALSE(dxports::LinkPort(dxdrv::kUsbConverterLink, dir / "unplugged"));
    {
        Bound unplugged(kUsb);
        EXPECT_EQ(unplugged.code, code::UsbNotFound);
    }

    // The link names the converter: a pseudo-terminal plays it here.
    PtyPeer peer(1);
    ASSERT_FALSE(dxports::LinkPort(dxdrv::kUsbConverterLink, peer.SlavePath()));
    Bound driver(kUsb);
    ASSERT_EQ(driver.code, 0u);
    ASSERT_EQ(driver.Configure(115200, 300), 0u);
    peer.Serve(12, {{QLinkReply(5, 102, 0, {0, 63, 63, 9, 0}, kRegister63QLinkCrc)}});
    dx::TTransaction t = ReadRegister63();
    driver.Transact(t);
    EXPECT_EQ(t.Status, 0);
    EXPECT_EQ(t.D3, 9);
}

TEST(UsbConverter, OnlyItsOwnByIdNameIsTheConverter) {
    struct Case {
        const char* name;
        bool converter;
    };
    const Case cases[] = {
        {"usb-Maker_USB-1738_A1-if00-port0", true},
        {"usb-Maker_USB-1738_0042-if00", true},
        {"usb-Some_Maker_USB-1738_A1B2-if01-port0", true},
        {"usb-Acme_Flowmeter_SN0017385-if00-port0", false},
        {"usb-Acme_1738_A1-if00-port0", false},
        {"usb-Maker_USB-17380_A1-if00-port0", false},
        {"usb-Maker_XUSB-1738_A1-if00-port0", false},
        {"usb-Maker_USB-1738-if00-port0", false},     // no serial number
        {"usb-Maker_USB-1738_A_1-if00-port0", false}, // the product is not where it stands
        {"usb-_USB-1738_A1-if00-port0", false},       // no maker
        {"usb-Maker_USB-1738_A1", false},             // no interface
        {"usb-Maker_USB-1738_A1-if00-port", false},
        {"pci-Maker_USB-1738_A1-if00-port0", false},
        {"USB-1738", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dxdrv::IsUsbConverterName(c.name), c.converter) << c.name;
}

// Bytes a pseudo-terminal's other end has received and not yet read.
size_t Received(int master) {
    size_t total = 0;
    pollfd p{master, POLLIN, 0};
    uint8_t chunk[256];
    while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

// The real driver with /dev/serial/by-id of the test's own making (a private mount of
// /dev in a child): a foreign device whose serial number holds 1738 is never opened or
// written to, with the converter absent or present.
TEST_F(DriverTest, UsbConverterNeverTalksToAForeignDevice) {
    dxtest::TempDir root;
    const std::filesystem::path dev = root / "dev";
    const auto child = dxtest::RunInChild([&]() -> std::string {
        // Opened before /dev is replaced; their names stay reachable through it.
        PtyPeer flowmeter(1), converter(2);
        std::string why;
        if (!dxtest::EnterPrivateMounts(why)) return "SKIP " + why;
        std::filesystem::create_directory(dev);
        if (::mount("tmpfs", dev.c_str(), "tmpfs", 0, "mode=755") != 0)
            return std::string("SKIP mount tmpfs: ") + std::strerror(errno);
        std::filesystem::create_directories(dev / "serial" / "by-id");
        std::filesystem::create_directory(dev / "pts");
        for (const char* node : {"ptmx", "null"})
            dxtest::WriteFile(dev / node, "");
        // The terminals stay reachable under the private /dev.
        for (const char* node : {"pts", "ptmx", "null"})
            if (::mount(("/dev/" + std::string(node)).c_str(), (dev / node).c_str(), nullptr,
                        MS_BIND, nullptr) != 0)
                return std::string("SKIP bind ") + node + ": " + std::strerror(errno);
        if (::mount(dev.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return std::string("SKIP bind /dev: ") + std::strerror(errno);

        std::filesystem::create_symlink(
            flowmeter.SlavePath(), "/dev/serial/by-id/usb-Acme_Flowmeter_SN0017385-if00-port0");
        std::string verdict;
        const auto attempt = [&] {
            Bound driver(kUsb);
            if (driver.handle != 0) {
                driver.Configure(115200, 100);
                dx::TTransaction t = ReadRegister63();
                driver.Transact(t);
            }
            if (Received(flowmeter.Master()) != 0) verdict += "the foreign device was written to; ";
            return driver.code;
        };
        if (const uint32_t c = attempt(); c != code::UsbNotFound)
            verdict += "alone, the foreign device gave code " + std::to_string(c) + "; ";

        std::filesystem::create_symlink(converter.SlavePath(),
                                        "/dev/serial/by-id/usb-Maker_USB-1738_A1-if00-port0");
        converter.Serve(12, {{QLinkReply(5, 102, 0, {0, 63, 63, 9, 0}, kRegister63QLinkCrc)}});
        {
            Bound driver(kUsb);
            if (driver.code != 0)
                return verdict + "the converter gave " + std::to_string(driver.code);
            driver.Configure(115200, 300);
            dx::TTransaction t = ReadRegister63();
            driver.Transact(t);
            if (t.Status != 0 || t.D3 != 9) verdict += "the converter did not answer; ";
            if (Received(flowmeter.Master()) != 0) verdict += "the foreign device was written to; ";
        }
        return verdict;
    });
    ASSERT_TRUE(child.exited) << child.signal;
    if (child.text.rfind("SKIP ", 0) == 0)
        GTEST_SKIP() << "this machine allows no private /dev: " << child.text.substr(5);
    EXPECT_EQ(child.text, "");
}

} // namespace
} // namespace drvtest
