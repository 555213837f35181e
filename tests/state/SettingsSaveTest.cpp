// Writing the settings file: the right keys per kind, nothing else lost, and never a
// half-written file.
#include <sys/stat.h>
#include <unistd.h>

#include "ProgramFolder.h"
#include "SettingsFixture.h"
#include <cstdlib>

namespace {

using dx::TData;

const char* kUsedFile =
    "; kept comment\r\n"
    "[Připojení]\r\nRozhraní=Modbus "
    "COMx\r\nAdresa=3\r\nRychlost=19200\r\nParita=2\r\nVlastní=ano\r\n"
    "\r\n[COMx]\r\nČíslo portu=4\r\n"
    "\r\n[DX-1738]\r\nIP adresa=10.1.1.1\r\nUDP port=7000\r\nUDP timeout=3000\r\n"
    "\r\n[Cizí sekce]\r\nklíč=hodnota\r\n";

TEST_F(SettingsFile, EachKindWritesItsOwnKeysAndKeepsTheRest) {
    struct Case {
        dx::InterfaceKind kind;
        std::vector<std::string> written; // lines that must appear
    };
    const Case cases[] = {
        {dx::ikSerial, {"Rozhraní=COMx", "Číslo portu=9"}},
        {dx::ikIsaCard, {"Rozhraní=PCI-738", "[PCI-738]\r\nBázová adresa=672"}},
        {dx::ikPciCard, {"Rozhraní=PCI-1738"}},
        {dx::ikUsbConverter, {"Rozhraní=USB-1738"}},
        {dx::ikLanConverter,
         {"Rozhraní=DX-1738", "IP adresa=127.0.0.1", "UDP port=5001", "UDP timeout=1000"}},
        {dx::ikSerialModbus, {"Rozhraní=Modbus COMx", "Parita=1", "Číslo portu=9"}},
        {dx::ikPciCardU, {"Rozhraní=PCI-1739U", "[PCI-1739U]\r\nŘadič EUART=3"}},
    };
    for (const auto& c : cases) {
        Write(kUsedFile);
        TData d;
        d.Kind = c.kind;
        d.Address = 200;
        d.Speed = 115200;
        d.Parity = 1;
        d.ComPort = 9;
        d.IsaBaseAddress = 0x2A0;
        d.IpAddress = "127.0.0.1";
        d.UdpPort = 5001;
        d.UdpTimeout = 1000;
        d.EuartIndex = 3;
        ASSERT_TRUE(dx::SaveSettings(&d, file).ok());
        const std::string text = Read();
        for (const auto& line : c.written)
            EXPECT_NE(text.find(line), std::string::npos) << c.kind << ": " << line;
        EXPECT_NE(text.find("Adresa=200\r\nRychlost=115200"), std::string::npos) << text;
        // What this kind does not write stays as it was.
        EXPECT_NE(text.find("; kept comment\r\n"), std::string::npos);
        EXPECT_NE(text.find("Vlastní=ano\r\n"), std::string::npos);
        EXPECT_NE(text.find("[Cizí sekce]\r\nklíč=hodnota\r\n"), std::string::npos);
        if (c.kind != dx::ikSerialModbus) {
            EXPECT_NE(text.find("Parita=2"), std::string::npos) << c.kind;
        }
        if (c.kind != dx::ikLanConverter) {
            EXPECT_NE(text.find("IP adresa=10.1.1.1"), std::string::npos);
        }
        if (c.kind != dx::ikSerial && c.kind != dx::ikSerialModbus) {
            EXPECT_NE(text.find("Číslo portu=4"), std::string::npos);
        }
        // The file is Windows-1250.
        if (c.kind == dx::ikPciCardU) {
            EXPECT_NE(dxtest::ReadFile(file).find("\xD8"
                                                  "adi\xE8 EUART=3"),
                      std::string::npos);
        }
    }
}

TEST_F(SettingsFile, WhatIsSavedIsReadBack) {
    for (unsigned kind = 0; kind < dx::kInterfaceKindCount; ++kind) {
        std::filesystem::remove(file);
        TData d;
        d.Kind = static_cast<uint8_t>(kind);
        d.Address = 77;
        d.Speed = 38400;
        d.Parity = 2;
        d.ComPort = 6;
        d.IpAddress = "192.168.7.7";
        d.EuartIndex = 1;
        d.IsaBaseAddress = 0x310;
        ASSERT_TRUE(dx::SaveSettings(&d, file).ok());
        const TData back = Loaded();
        EXPECT_EQ(back.Kind, kind);
        EXPECT_EQ(back.Address, 77);
        EXPECT_EQ(back.Speed, 38400);
        EXPECT_EQ(back.Parity, kind == dx::ikSerialModbus ? 2 : 0) << kind;
        EXPECT_EQ(back.ComPort, kind == dx::ikSerial || kind == dx::ikSerialModbus ? 6 : 1) << kind;
        EXPECT_EQ(back.IpAddress,
                  kind == dx::ikLanConverter ? "192.168.7.7" : dx::kDefaultIpAddress)
            << kind;
    }
}

TEST_F(SettingsFile, SerialSaveKeepsTheModbusParityForTheNextStart) {
    Write("[Připojení]\nRozhraní=Modbus COMx\nParita=2\n");
    TData d = Loaded();
    d.Kind = dx::ikSerial;
    d.Parity = 0;
    ASSERT_TRUE(dx::SaveSettings(&d, file).ok());
    const TData back = Loaded();
    EXPECT_EQ(back.Kind, dx::ikSerial);
    EXPECT_EQ(back.Parity, 2);
    // The file used LF only, and so do the lines added to it.
    EXPECT_EQ(Read().find('\r'), std::string::npos);
}

TEST_F(SettingsFile, AKindOutOfRangeIsSavedAsTheSerialPort) {
    TData d;
    d.Kind = 9;
    ASSERT_TRUE(dx::SaveSettings(&d, file).ok());
    EXPECT_EQ(
        Read(),
        "[Připojení]\r\nRozhraní=COMx\r\nAdresa=1\r\nRychlost=9600\r\n[COMx]\r\nČíslo portu=1\r\n");
}

// A run that loads a file and changes nothing still writes the kind's keys as a save
// writes them: "Rozhraní" from the record, integers in decimal ("$"/"0x" read and
// written back in decimal), a value that is no number as the field holds it; keys of
// other kinds, unknown keys and sections and comments stay byte for byte.
TEST_F(SettingsFile, ANormalRunWritesTheKindsKeysAsTheRulesSay) {
    const std::string tail = "\r\n[PCI-738]\r\nBázová adresa=$2A0\r\n"
                             "\r\n[Cizí]\r\n; poznámka\r\nklíč = hodnota \r\n";
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> lines; // lines the file must hold after the save
        std::vector<std::string> gone;  // texts it must no longer hold
    } cases[] = {
        {"too wide",
         "[Připojení]\r\nRozhraní=COMx\r\nAdresa=300\r\n",
         {"Rozhraní=COMx", "Adresa=44", "Rychlost=9600", "[COMx]\r\nČíslo portu=1"},
         {"Adresa=300"}},
        {"dollar",
         "[Připojení]\r\nRozhraní=COMx\r\nAdresa=$1F\r\n[COMx]\r\nČíslo portu=0x0A\r\n",
         {"Adresa=31", "Číslo portu=10"},
         {"$1F", "0x0A"}},
        {"not a number",
         "[Připojení]\r\nRozhraní=DX-1738\r\nAdresa=5\r\n[DX-1738]\r\nUDP port=abc\r\n",
         {"Rozhraní=DX-1738", "Adresa=5", "UDP port=5000", "UDP timeout=2000",
          "IP adresa=192.168.1.10"},
         {"abc"}},
        {"unknown kind",
         "[Připojení]\r\nRozhraní=modbus comx\r\nAdresa=7\r\nParita=2\r\n",
         {"Rozhraní=COMx", "Adresa=7", "Parita=2", "Číslo portu=1"},
         {"modbus comx"}},
        {"no kind",
         "[Připojení]\r\nAdresa=7\r\n",
         {"Rozhraní=COMx", "Adresa=1", "Rychlost=9600", "Číslo portu=1"},
         {"Adresa=7"}},
    };
    for (const auto& c : cases) {
        Write(c.file + tail);
        TData d = Loaded();
        ASSERT_TRUE(dx::SaveSettings(&d, file).ok()) << c.what;
        const std::string text = Read();
        for (const auto& line : c.lines)
            EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << c.what << ": " << line << "\n"
                                                                   << text;
        for (const auto& gone : c.gone)
            EXPECT_EQ(text.find(gone), std::string::npos) << c.what << ": " << gone;
        EXPECT_NE(text.find(tail), std::string::npos) << c.what << "\n" << text;
    }
}

// Two runs load the same file; each changes settings of its own and saves, one after
// the other. Each keeps the other's change; where both changed a setting, the later
// save's value holds; every value is written in decimal.
TEST_F(SettingsFile, TwoRunsEachKeepTheOthersChange) {
    const struct {
        const char* what;
        void (*first)(TData&);
        void (*second)(TData&);
        std::vector<std::string> lines;
    } cases[] = {
        {"other settings",
         [](TData& d) { d.Address = 9; },
         [](TData& d) { d.ComPort = 4; },
         {"Adresa=9", "Číslo portu=4", "Rychlost=19200"}},
        {"the same setting",
         [](TData& d) { d.Speed = 38400; },
         [](TData& d) { d.Speed = 57600; },
         {"Adresa=77", "Rychlost=57600"}},
        {"the kind and a key of the new kind",
         [](TData& d) {
             d.Kind = dx::ikSerialModbus;
             d.Parity = 1;
         },
         [](TData& d) { d.Address = 12; },
         {"Rozhraní=Modbus COMx", "Parita=1", "Adresa=12", "Číslo portu=3"}},
        {"nothing in the second",
         [](TData& d) { d.ComPort = 200; },
         [](TData&) {},
         {"Rozhraní=COMx", "Adresa=77", "Číslo portu=200"}},
    };
    for (const auto& c : cases) {
        Write("[Připojení]\r\nRozhraní=COMx\r\nAdresa=0x4D\r\nRychlost=19200\r\n"
              "[COMx]\r\nČíslo portu=$3\r\n[Cizí]\r\nklíč=hodnota\r\n");
        TData a = Loaded(), b = Loaded();
        c.first(a);
        c.second(b);
        ASSERT_TRUE(dx::SaveSettings(&a, file).ok());
        ASSERT_TRUE(dx::SaveSettings(&b, file).ok());
        const std::string text = Read();
        for (const auto& line : c.lines)
            EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << c.what << ": " << line << "\n"
                                                                   << text;
        EXPECT_EQ(text.find("0x"), std::string::npos) << c.what;
        EXPECT_NE(text.find("[Cizí]\r\nklíč=hodnota\r\n"), std::string::npos) << c.what;
    }
}

TEST_F(SettingsFile, AFailedSaveSaysWhyAndLeavesTheOldFile) {
    Write(kUsedFile);
    const std::string before = dxtest::ReadFile(file);
    TData d;
    if (::geteuid() != 0) {
        ::chmod(dir.path().c_str(), 0500); // a folder the user cannot write
        const auto r = dx::SaveSettings(&d, file);
        ::chmod(dir.path().c_str(), 0700);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, std::errc::permission_denied);
        EXPECT_EQ(dxtest::ReadFile(file), before);
    }
    // A file too big to be ours is neither read nor replaced.
    std::string big(dx::kMaxSettingsFileSize + 1, ';');
    dxtest::WriteFile(file, big);
    const auto r = dx::SaveSettings(&d, file);
    EXPECT_EQ(r.error, std::errc::file_too_large);
    EXPECT_EQ(r.file, file);
    EXPECT_EQ(std::filesystem::file_size(file), big.size());
    // A folder that does not exist.
    EXPECT_FALSE(dx::SaveSettings(&d, dir / "no/such/W_dx610.ini").ok());
    // No temporary file is left behind either way.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "W_dx610.ini");
}

TEST_F(SettingsFile, ASaveKeepsTheFilesPermissionsAndFollowsALink) {
    Write("[Připojení]\nRozhraní=COMx\n");
    ::chmod(file.c_str(), 0640);
    const auto real = dir / "real.ini";
    std::filesystem::rename(file, real);
    std::filesystem::create_symlink(real, file);
    TData d;
    d.Address = 42;
    ASSERT_TRUE(dx::SaveSettings(&d, file).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_NE(dxtest::ReadFile(real).find("Adresa=42"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

} // namespace

namespace {

TEST_F(SettingsFile, AProgramFolderThatCannotBeWrittenSendsTheFileToTheUsersFolder) {
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(dx::SettingsFilePathFor(dir.path()), dir / "W_dx610.ini");
    const auto installed = dir / "no-such-program-folder";
    const auto user = dx::SettingsFilePathFor(installed);
    EXPECT_EQ(user, dir / "w_dx610" / "W_dx610.ini");
    // The user's folder is made on the first save.
    dx::TData d;
    d.Address = 9;
    ASSERT_TRUE(dx::SaveSettings(&d, user).ok());
    dx::TData back;
    dx::LoadSettings(&back, user);
    EXPECT_EQ(back.Address, 9);
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace

namespace {

namespace fs = std::filesystem;

// Where the settings of a copy are read and written, by where the copy runs from.
TEST_F(SettingsFile, AnInstalledCopyKeepsSettingsPerUserAndNeverInItsOwnFolder) {
    const fs::path config = dir / "config";
    const fs::path installed = dir / "usr/lib/w_dx610"; // writable, as for root
    const fs::path ownFolder = dir / "run";
    const fs::path readOnlyOwn = dir / "no-such-folder";
    fs::create_directories(installed);
    fs::create_directories(ownFolder);
    // A file left in the package's folder by an earlier version run as root.
    dxtest::WriteFile(installed / "W_dx610.ini", "[Připojení]\r\nRozhraní=COMx\r\n");
    const fs::path userFile = config / "w_dx610/W_dx610.ini";

    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const struct {
        fs::path program;
        fs::path written;
        fs::path readBeforeUserFile;
    } cases[] = {
        {installed, userFile, userFile},
        {installed / "", userFile, userFile},
        {ownFolder, ownFolder / "W_dx610.ini", ownFolder / "W_dx610.ini"},
        {readOnlyOwn, userFile, readOnlyOwn / "W_dx610.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.string());
        EXPECT_EQ(dx::SettingsFilePathFor(c.program), c.written);
        EXPECT_EQ(dx::SettingsFileToLoadFor(c.program), c.readBeforeUserFile);
    }
    // Without any home the installed copy has no settings file at all.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(dx::SettingsFilePathFor(installed), fs::path());
    EXPECT_EQ(dx::SettingsFilePathFor(ownFolder), ownFolder / "W_dx610.ini");
    if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
}

TEST(ProgramFolder, TheInstalledGuideLiesUnderTheSamePrefix) {
    const struct {
        const char* program;
        bool installed;
        const char* guide;
    } cases[] = {
        {"/usr/lib/w_dx610", true, "/usr/share/w_dx610"},
        {"/usr/local/lib/w_dx610/", true, "/usr/local/share/w_dx610"},
        {"/opt/x/lib/w_dx610", true, "/opt/x/share/w_dx610"},
        {"/work/build/run", false, ""},
        {"/work/build/bin", false, ""},
        {"/usr/lib/other", false, ""},
        {"/usr/w_dx610", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dx::IsInstalledProgramFolder(c.program), c.installed) << c.program;
        EXPECT_EQ(dx::InstalledDocumentFolder(c.program), fs::path(c.guide)) << c.program;
    }
}

} // namespace
