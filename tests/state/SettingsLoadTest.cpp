// Reading the settings file over the defaults.
#include "SettingsFixture.h"

namespace {

using dx::TData;

TEST_F(SettingsFile, MissingEmptyOrForeignFilesKeepEveryDefault) {
    // A default-constructed record already holds the defaults that Loaded starts from, which makes
    // it the baseline for every file below.
    const TData defaults;
    EXPECT_EQ(defaults.Kind, dx::ikSerial);
    EXPECT_EQ(defaults.Address, 1);
    EXPECT_EQ(defaults.Speed, 9600);
    EXPECT_EQ(defaults.ComPort, 1);
    EXPECT_EQ(defaults.ModuleName, "???");
    EXPECT_FALSE(defaults.Connected);

    // Ten bytes past the size limit, with valid-looking settings at its start.
    std::string big(dx::kMaxSettingsFileSize + 10, 'x');
    big.replace(0, 40, "[Připojení]\r\nRozhraní=PCI-738\r\nAdresa=9\r\n");
    const std::string contents[] = {
        "",
        std::string("\0\x01\xFF\x80[\x00]=\n\n", 10),
        "[Připojení]\r\nAdresa=7\r\n",                 // no "Rozhraní": nothing is read
        "[Připojení]\r\nRozhraní=jkl\r\nAdresa=7\r\n", // the "no kind" value stops it too
        "Rozhraní=DX-1738\r\nAdresa=7\r\n",            // keys outside their section
        big,
    };
    for (const auto& c : contents) {
        // These contents are written exactly as given, without the Windows-1250 conversion that
        // Write applies.
        dxtest::WriteFile(file, c);
        const TData d = Loaded();
        EXPECT_EQ(d.Kind, defaults.Kind);
        EXPECT_EQ(d.Address, defaults.Address);
        EXPECT_EQ(d.IpAddress, defaults.IpAddress);
    }
    // With no file at all, loading also leaves the defaults in place.
    std::filesystem::remove(file);
    EXPECT_EQ(Loaded().Address, 1);
}

TEST_F(SettingsFile, ReadsEveryKeyWhateverTheKind) {
    // The kind is Modbus COMx, yet the keys of every other kind's section are still read. $2A0
    // reads as hex 0x2A0.
    Write("[Připojení]\r\nRozhraní=Modbus COMx\r\nAdresa=12\r\nRychlost=19200\r\nParita=2\r\n"
          "[PCI-738]\r\nBázová adresa=$2A0\r\n[COMx]\r\nČíslo portu=3\r\n"
          "[DX-1738]\r\nIP adresa=10.0.0.7\r\nUDP port=6000\r\nUDP timeout=1500\r\n"
          "[PCI-1739U]\r\nŘadič EUART=2\r\n");
    const TData d = Loaded();
    EXPECT_EQ(d.Kind, dx::ikSerialModbus);
    EXPECT_EQ(d.Address, 12);
    EXPECT_EQ(d.Speed, 19200);
    EXPECT_EQ(d.Parity, 2);
    EXPECT_EQ(d.IsaBaseAddress, 0x2A0);
    EXPECT_EQ(d.ComPort, 3);
    EXPECT_EQ(d.IpAddress, "10.0.0.7");
    EXPECT_EQ(d.UdpPort, 6000);
    EXPECT_EQ(d.UdpTimeout, 1500);
    EXPECT_EQ(d.EuartIndex, 2);
    EXPECT_EQ(d.IpVersion, 4);
}

TEST_F(SettingsFile, ValuesAsWindowsReadsThem) {
    struct Case {
        const char* line; // in [Připojení], after Rozhraní=COMx
        int address;
    };
    // 300 keeps its low 8 bits: 300 - 256 = 44. -1 becomes 0xFFFFFFFF, whose low byte is 255. Text
    // that fails to parse leaves the default address 1.
    const Case cases[] = {
        {"Adresa=300", 44},   // cut to the low 8 bits
        {"Adresa = 17 ", 17}, // blanks around "="
        {"ADRESA=18", 18},    // key names ignore case
        {"Adresa=0x1F", 31},   {"Adresa=$20", 32}, {"Adresa=-1", 255},
        {"Adresa=abc", 1}, // not a number: the field keeps its value
        {"Adresa=", 1},        {"Adresa=12x", 1},  {"Adresa=99999999999", 1}, // beyond 32 bits
        {"Adresa=\"21\"", 21}, // one pair of quotes is dropped
    };
    for (const auto& c : cases) {
        // LF-only line ends, to show they are read like CRLF.
        Write(std::string("[Připojení]\nRozhraní=COMx\n") + c.line + "\n");
        EXPECT_EQ(Loaded().Address, c.address) << c.line;
    }
}

TEST_F(SettingsFile, SectionNamesIgnoreCaseButTheKindTextDoesNot) {
    // Section and key names match in any case, but the kind's value must match exactly, so the
    // address and port are read while the kind stays serial.
    Write("[PŘIPOJENÍ]\nrozhraní=modbus comx\nAdresa=5\n[comx]\nČÍSLO PORTU=4\n");
    const TData d = Loaded();
    EXPECT_EQ(d.Kind, dx::ikSerial); // "modbus comx" is no kind's text
    EXPECT_EQ(d.Address, 5);
    EXPECT_EQ(d.ComPort, 4);

    for (const char* kindText :
         {"COMx", "PCI-738", "PCI-1738", "USB-1738", "DX-1738", "Modbus COMx", "PCI-1739U"}) {
        Write(std::string("[Připojení]\r\nRozhraní=") + kindText + "\r\n");
        // Every kind's text is plain ASCII, so encoding leaves its length unchanged.
        EXPECT_EQ(dx::Utf8ToCp1250(kindText).size(), std::string(kindText).size());
        const TData k = Loaded();
        // Only the text COMx may yield the serial kind; each other text must give some other kind.
        EXPECT_EQ(std::string(kindText) == "COMx", k.Kind == dx::ikSerial) << kindText;
    }
}

TEST_F(SettingsFile, MissingLanSectionKeepsPortAndTimeOut) {
    // No [DX-1738] section at all, so the UDP port and time-out keep their defaults of 5000 and
    // 2000.
    Write("[Připojení]\nRozhraní=DX-1738\n");
    const TData d = Loaded();
    EXPECT_EQ(d.Kind, dx::ikLanConverter);
    EXPECT_EQ(d.UdpPort, 5000);
    EXPECT_EQ(d.UdpTimeout, 2000);
}

TEST(Settings, NoRecordIsNoWork) {
    // A null record makes all three calls return without touching any file, and the save still
    // reports success.
    dx::SetDefaults(nullptr);
    dx::LoadSettings(nullptr);
    EXPECT_TRUE(dx::SaveSettings(nullptr).ok());
}

} // namespace
