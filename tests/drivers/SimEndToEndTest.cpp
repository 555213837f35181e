// The serial drivers against the virtual module: Modbus with each parity, where the
// module hears only a line set up as it is, and the USB converter found by its link.
#include "ComPortMap.h"
#include "CommandCodes.h"
#include "DriverCodes.h"
#include "DriverFixture.h"
#include "UsbConverter.h"
#include "VirtualBus.h"

namespace drvtest {
namespace {

namespace code = dxdrv::code;

constexpr unsigned kComPort = 8;

// Asks the module at address 5 for its firmware version text.
dx::TTransaction ReadVersion() {
    return {5, dx::cmd::Identify, dx::obj::IdentVersion, 0, 0, 0, 0, 0, 0xEE};
}

TEST_F(DriverTest, ModbusParityAgainstTheVirtualModule) {
    struct Case {
        uint8_t moduleParity;  // the module's register: 0 even, 1 odd, 2 none
        uint32_t driverParity; // the driver's code: 0 none, 1 even, 2 odd
        uint8_t status;
    };
    const Case cases[] = {
        {0, 1, 0},
        {1, 2, 0},
        {2, 0, 0}, // as set up on both sides
        {0, 2, code::Timeout},
        {2, 1, code::Timeout}, // a module on another parity hears nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.moduleParity) << " " << c.driverParity);
        dxsim::VirtualBus bus;
        bus.AddModule({.address = 5, .protocol = 1, .speedCode = 4, .parity = c.moduleParity});
        bus.LinkComPort(kComPort);
        Bound driver(kModbus, kComPort);
        ASSERT_EQ(driver.code, 0u);
        ASSERT_EQ(driver.Configure(9600, 300, c.driverParity), 0u);
        dx::TTransaction t = ReadVersion();
        driver.Transact(t);
        EXPECT_EQ(t.Status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(std::string({char(t.D1), char(t.D2), char(t.D3), char(t.D4)}), "3.00");
        }
    }
}

TEST_F(DriverTest, UsbConverterToTheVirtualModule) {
    dxsim::VirtualBus bus;
    bus.AddModule({.address = 5});
    ASSERT_FALSE(dxports::LinkPort(dxdrv::kUsbConverterLink, bus.ServePty()));
    Bound driver(kUsb);
    ASSERT_EQ(driver.code, 0u);
    ASSERT_EQ(driver.Configure(9600, 500), 0u);
    dx::TTransaction t = ReadVersion();
    driver.Transact(t);
    EXPECT_EQ(t.Status, 0);
    EXPECT_EQ(t.D1, '3');
}

} // namespace
} // namespace drvtest
