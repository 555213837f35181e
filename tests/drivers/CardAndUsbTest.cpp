// The card drivers look for their card and say why a line cannot open; the USB
// converter is found as the serial device it shows up as.
#include <cerrno>
#include <sys/io.h>

#include "CardProbe.h"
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

} // namespace
} // namespace drvtest
