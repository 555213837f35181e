/*
 * Maps COM port numbers to Linux serial devices: a fixed scheme, overridden by links kept in a
 * ports folder under XDG_CONFIG_HOME. Each test points that variable at a fresh temporary folder,
 * so links never carry over.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ComPortMap.h"
#include "TempDir.h"

namespace {

class ComPortMap : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
    dxtest::TempDir dir;
};

// Each block of sixteen numbers maps to one device family: 17 gives ttyUSB0, 48 gives ttyACM15.
// Numbers 0 and 49 and above map to an empty path.
TEST_F(ComPortMap, FixedSchemeWithoutLinks) {
    struct Case {
        unsigned n;
        const char* device;
    };
    for (const Case c : {Case{1, "/dev/ttyS0"},
                         {16, "/dev/ttyS15"},
                         {17, "/dev/ttyUSB0"},
                         {32, "/dev/ttyUSB15"},
                         {33, "/dev/ttyACM0"},
                         {48, "/dev/ttyACM15"},
                         {0, ""},
                         {49, ""},
                         {65535, ""}})
        EXPECT_EQ(dxports::DeviceForComPort(c.n), std::filesystem::path(c.device)) << c.n;
}

// A link serves even COM60, beyond the fixed scheme. Unlinking COM3 falls back to /dev/ttyS2. Link
// and unlink give a false result on success.
TEST_F(ComPortMap, LinkOverridesAndGoes) {
    EXPECT_EQ(dxports::PortsFolder(), dir.path() / "w_dx610" / "ports");
    ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(3), "/dev/pts/7"));
    ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(60), "/dev/pts/8"));
    EXPECT_EQ(dxports::DeviceForComPort(3), "/dev/pts/7");
    EXPECT_EQ(dxports::DeviceForComPort(60), "/dev/pts/8");
    ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(3), "/dev/pts/9")); // replaces
    EXPECT_EQ(dxports::DeviceForComPort(3), "/dev/pts/9");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dxports::PortsFolder()),
                            std::filesystem::directory_iterator()),
              2); // nothing left over from the replacing
    ASSERT_FALSE(dxports::UnlinkPort(dxports::ComPortName(3)));
    EXPECT_EQ(dxports::DeviceForComPort(3), "/dev/ttyS2");
}

} // namespace
