// A settings file cut off at every byte is read without a crash: each field is either
// left at its default or read from the part that is there.
#include <gtest/gtest.h>

#include "Dekl.h"
#include "TempDir.h"

namespace {

TEST(TruncatedSettings, EveryPrefixReadsSafely) {
    dxtest::TempDir dir;
    const auto file = dir / "W_dx610.ini";
    dx::TData full;
    full.Kind = dx::ikSerialModbus;
    full.Address = 77;
    full.Speed = 19200;
    full.Parity = 2;
    full.ComPort = 12;
    ASSERT_TRUE(dx::SaveSettings(&full, file).ok());
    full.Kind = dx::ikLanConverter;
    full.IpAddress = "10.20.30.40";
    full.UdpPort = 47610;
    ASSERT_TRUE(dx::SaveSettings(&full, file).ok());
    const std::string bytes = dxtest::ReadFile(file);
    ASSERT_GT(bytes.size(), 100u);

    const dx::TData defaults;
    int kindRead = 0;
    for (size_t n = 0; n <= bytes.size(); ++n) {
        dx::TData d;
        dx::LoadSettingsText(&d, std::string_view(bytes).substr(0, n));
        SCOPED_TRACE(n);
        ASSERT_TRUE(d.Kind == defaults.Kind || d.Kind == full.Kind);
        ASSERT_EQ(d.IpVersion, 4);
        // A value cut short may read as a shorter number, never as another kind of text.
        ASSERT_TRUE(full.IpAddress.rfind(d.IpAddress, 0) == 0 || d.IpAddress == defaults.IpAddress)
            << d.IpAddress;
        if (d.Kind == full.Kind) ++kindRead;
    }
    // The whole file reads back whole.
    dx::TData whole;
    dx::LoadSettingsText(&whole, bytes);
    EXPECT_EQ(whole.Kind, full.Kind);
    EXPECT_EQ(whole.Address, full.Address);
    EXPECT_EQ(whole.ComPort, full.ComPort);
    EXPECT_EQ(whole.IpAddress, full.IpAddress);
    EXPECT_EQ(whole.UdpPort, full.UdpPort);
    EXPECT_GT(kindRead, 0);
}

} // namespace
