// Configuration files: the text round trip, a table of broken files each refused with
// the line and the key, and module -> file -> another module over UDP on 127.0.0.1
// with the real LAN driver and the virtual module.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "CommandCodes.h"
#include "ConfigFile.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using namespace dx;
using namespace dx::ops;

// Every field is given a non-default value, so a round trip that drops a field shows up. The note
// has a backslash, a line break and non-ASCII letters so that escaping is exercised. Speed code 6
// is written out as 38400 and parity 2 as none (see the checks below), and protocol 1 is Modbus.
ConfigFile Sample() {
    ConfigFile f;
    f.model = "DX-612";
    f.firmware = "3.00";
    f.date = "2026-12-17T10:02:03Z";
    f.note = "Rozvaděč 3\\B\nřádek dva";
    TModuleConfig& c = f.config;
    c.Address = 7;
    c.SpeedCode = 6;
    c.Parity = 2;
    c.Protocol = 1;
    c.DinNegation = {0x5, 1, 2, 3};
    c.DoutNegation = {0xA, 4, 5, 6};
    c.DoutInitialState = {0x3, 7, 8, 9};
    c.ValidityEnabled = 1;
    c.ValidityPeriod = 30;
    return f;
}

// Each case changes one field of the sample. UnsavableReason must be empty for the untouched
// sample; otherwise it must contain the case's fragment, which for code fields is the register
// number (62 speed, 60 parity, 59 protocol).
TEST(ConfigFileText, AFileThatWouldNotLoadIsNeverWritten) {
    struct Case {
        const char* name;
        void (*spoil)(ConfigFile&);
        const char* message; // nullptr: savable
    };
    const Case cases[] = {
        {"sample", [](ConfigFile&) {}, nullptr},
        {"speed code", [](ConfigFile& f) { f.config.SpeedCode = 12; }, "registr 62"},
        {"parity code", [](ConfigFile& f) { f.config.Parity = 7; }, "registr 60"},
        {"protocol code", [](ConfigFile& f) { f.config.Protocol = 5; }, "registr 59"},
        {"model", [](ConfigFile& f) { f.model = "DX-999"; }, "DX-999"},
        {"note", [](ConfigFile& f) { f.note = "pozn\xE1mka"; }, "UTF-8"},
        {"modbus before 3.00",
         [](ConfigFile& f) {
             f.firmware = "2.10";
             f.config.Protocol = 1;
         },
         "Modbus"},
    };
    for (const Case& c : cases) {
        ConfigFile f = Sample();
        c.spoil(f);
        const std::string why = UnsavableReason(f);
        if (!c.message) {
            EXPECT_EQ(why, "") << c.name;
            continue;
        }
        EXPECT_NE(why.find(c.message), std::string::npos) << c.name << ": " << why;
    }
}

TEST(ConfigFileKeys, EveryKeyTakesItsValueAndGivesItBack) {
    const ConfigFile f = Sample();
    size_t bits = 0;
    for (const FileKey& k : FileKeys()) {
        // The key's text from the sample, set into an empty image, reads back the same.
        const std::string text = FileValueText(f.config, k);
        TModuleConfig image;
        // Each key is applied to a default-constructed image, so the value that is read back can
        // only have come from this key.
        ASSERT_EQ(ApplyFileValue(image, k, text), "") << k.name;
        EXPECT_EQ(FileValueText(image, k), text) << k.name;
        EXPECT_EQ(FindFileKey(k.name), &k);
        // Counts the keys that stand for one bit rather than a whole register.
        bits += k.bit >= 0;
        // A value of another shape is refused with the key's name.
        TModuleConfig untouched;
        const std::string why = ApplyFileValue(untouched, k, "x");
        // rfind with position 0 checks that the message starts with "name: ".
        EXPECT_EQ(why.rfind(k.name + ": ", 0), 0u) << why;
        // A refused value must leave the image exactly as it was, and not half-written.
        EXPECT_EQ(untouched, TModuleConfig{}) << k.name;
    }
    // 4 + 3 × (4 + 3) + 1 = 26 keys, and 3 × 4 = 12 of them are bits.
    EXPECT_EQ(FileKeys().size(), 26u); // 4 communication, 3 x (4 bits + 3 registers), 1
    EXPECT_EQ(bits, 12u);
    // Lookup ignores case in both the section and the key name.
    EXPECT_EQ(FindFileKey("INPUT-NEGATION.din2"), FindFileKey("input-negation.DIN2"));
    EXPECT_EQ(FindFileKey("input-negation.DIN4"), nullptr);
}

TEST(ConfigFileText, RoundTripsEveryField) {
    const ConfigFile f = Sample();
    const std::string text = FormatConfigFile(f);
    const ConfigFileParse p = ParseConfigFile(text);
    ASSERT_TRUE(p.file) << p.error.message;
    EXPECT_EQ(p.file->config, f.config);
    EXPECT_EQ(p.file->model, f.model);
    EXPECT_EQ(p.file->firmware, f.firmware);
    EXPECT_EQ(p.file->date, f.date);
    EXPECT_EQ(p.file->note, f.note);
    // Readable by a person: the settings in words, one line each.
    EXPECT_NE(text.find("speed = 38400\n"), std::string::npos);
    EXPECT_NE(text.find("parity = none\n"), std::string::npos);
    EXPECT_NE(text.find("DIN2 = 1\n"), std::string::npos);
    EXPECT_NE(text.find("period = 30\n"), std::string::npos);
    // Comments, blank lines, CRLF, blanks around '=' and any case of names are read.
    std::string edited = "\xEF\xBB\xBF; edited by hand\r\n" + text;
    // 13 is the length of "speed = 38400"; the replacement adds leading and trailing blanks,
    // capitals and no blanks around '='.
    edited.replace(edited.find("speed = 38400"), 13, "  SPEED=38400 ");
    const ConfigFileParse q = ParseConfigFile(edited);
    ASSERT_TRUE(q.file) << q.error.message;
    EXPECT_EQ(q.file->config, f.config);
}

TEST(ConfigFileText, ValidityOffKeepsNoPeriod) {
    ConfigFile f = Sample();
    f.config.ValidityEnabled = 0;
    const ConfigFileParse p = ParseConfigFile(FormatConfigFile(f));
    ASSERT_TRUE(p.file);
    EXPECT_EQ(p.file->config.ValidityEnabled, 0);
    // With validity off, the period register reads 0 even though the sample set it to 30.
    EXPECT_EQ(RegisterValue(p.file->config, reg::ValidityPeriod), 0);
}

// The line number (from 1) of the first line that starts with the text.
size_t LineOf(const std::string& text, const std::string& start) {
    // Walks from one line start to the next. For text "a\nspeed = 1\n" and start "speed", the
    // result is 2; if no line matches, the result is 0.
    size_t line = 1;
    for (size_t pos = 0; pos < text.size(); ++line) {
        if (text.compare(pos, start.size(), start) == 0) return line;
        pos = text.find('\n', pos);
        if (pos == std::string::npos) break;
        ++pos;
    }
    return 0;
}

struct BrokenCase {
    const char* name;
    const char* find;    // the line to change ("" for the whole file)
    const char* replace; // what it becomes
    const char* key;     // the key the message names ("" none)
    const char* message; // a part of the message
    bool lineKnown;      // the message names the changed line
};

// Each case makes one change to the formatted sample. Cases with lineKnown false, such as a
// missing key, an added line or the firmware check, do not check the line number.
const BrokenCase kBroken[] = {
    {"BadSpeed", "speed = 38400", "speed = 38401", "communication.speed", "není rychlost modulu",
     true},
    {"AddressOutOfRange", "address = 7", "address = 256", "communication.address", "0 až 255",
     true},
    {"NotANumber", "reg36 = 1", "reg36 = 0x01", "input-negation.reg36", "0 až 255", true},
    {"BitNotZeroOrOne", "DIN2 = 1", "DIN2 = 2", "input-negation.DIN2", "není 0 ani 1", true},
    {"BadParity", "parity = none", "parity = sudá", "communication.parity", "even, odd", true},
    {"BadPeriod", "period = 30", "period = 300", "validity.period", "1 až 255", true},
    {"MissingKey", "parity = none", "", "communication.parity", "Chybí klíč", false},
    {"WrongFormatVersion", "version = 1", "version = 2", "format.version",
     "verze formátu „2“ není známá", true},
    {"AnotherModel", "model = DX-612", "model = DX-710", "module.model", "DX-610 až DX-614", true},
    {"ModbusBeforeItsFirmware", "firmware = 3.00", "firmware = 2.99", "communication.protocol",
     "Modbus", false},
    {"BadDate", "date = ", "date = včera", "module.date", "datum", true},
    {"UnknownKey", "period = 30", "period = 30\ncolour = red", "validity.colour", "neznámý klíč",
     false},
    {"RepeatedKey", "DIN0 = 1", "DIN0 = 1\nDIN0 = 0", "input-negation.DIN0", "podruhé", false},
    {"NotUtf8", "note = ", "note = Rozvad\xECč", "", "UTF-8", true},
    {"NoKeyValue", "reg39 = 2", "reg39", "", "klíč = hodnota", true},
    {"Empty", "", "", "", "Soubor je prázdný", false},
    {"OnlyComments", "", "# nothing\n\n; here\n", "", "Soubor je prázdný", false},
};

class BrokenFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFile, IsRefusedWholeWithTheKeyAndTheLine) {
    const BrokenCase& c = GetParam();
    std::string text = FormatConfigFile(Sample());
    size_t line = 0;
    // An empty find string means the whole file becomes the replacement text, which is how the
    // empty and comments-only files are made.
    if (std::string_view(c.find).empty()) {
        text = c.replace;
    } else {
        const size_t at = text.find(c.find);
        ASSERT_NE(at, std::string::npos) << c.find;
        const size_t end = text.find('\n', at);
        // The line number is taken before the edit. Only that line and the ones after it change,
        // so the number still points at the changed line.
        line = LineOf(text, c.find);
        // Only the text up to the end of the line is replaced, so an empty replacement, as in
        // MissingKey, leaves a blank line and keeps later line numbers the same.
        text.replace(at, end - at, c.replace);
    }
    const ConfigFileParse p = ParseConfigFile(text);
    ASSERT_FALSE(p.file) << text;
    EXPECT_NE(p.error.message.find(c.message), std::string::npos) << p.error.message;
    EXPECT_EQ(p.error.key, c.key) << p.error.message;
    if (c.lineKnown) {
        EXPECT_EQ(p.error.line, line) << p.error.message;
        EXPECT_NE(p.error.message.find("Řádek " + std::to_string(line)), std::string::npos)
            << p.error.message;
    }
    if (!std::string_view(c.key).empty()) {
        EXPECT_NE(p.error.message.find(c.key), std::string::npos) << p.error.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenFile, ::testing::ValuesIn(kBroken),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ConfigFileDisk, IsWrittenInOneStepAndReadBack) {
    TempDir dir;
    const auto path = dir.path() / "modul.dxcfg";
    // SaveConfigFile gives a false value on success, so ASSERT_FALSE means the file was written.
    ASSERT_FALSE(SaveConfigFile(path, Sample()));
    const ConfigFileParse p = LoadConfigFile(path);
    ASSERT_TRUE(p.file) << p.error.message;
    EXPECT_EQ(p.file->config, Sample().config);
    const ConfigFileParse missing = LoadConfigFile(dir.path() / "none.dxcfg");
    EXPECT_FALSE(missing.file);
    EXPECT_NE(missing.error.message.find("neexistuje"), std::string::npos);
}

// Three edits change three registers: Address, DinNegation[2] at register 39, and validity off,
// which shows as register 52.
TEST(ConfigCompare, ListsExactlyTheChangedSettings) {
    const TModuleConfig module = Sample().config;
    TModuleConfig file = module;
    file.Address = 9;
    file.DinNegation[2] = 0xFF;
    file.ValidityEnabled = 0;
    const auto rows = CompareConfig(module, file);
    std::vector<uint8_t> changed;
    for (const SettingRow& r : rows)
        if (r.differs()) changed.push_back(r.reg);
    EXPECT_EQ(changed, (std::vector<uint8_t>{reg::Address, 39, reg::ValidityPeriod}));
    // Without the communication flag the Address register is left out; with the flag it is kept,
    // in the same order.
    EXPECT_EQ(RegistersToWrite(rows, false), (std::vector<uint8_t>{39, reg::ValidityPeriod}));
    EXPECT_EQ(RegistersToWrite(rows, true),
              (std::vector<uint8_t>{reg::Address, 39, reg::ValidityPeriod}));
    const auto validity =
        std::find_if(rows.begin(), rows.end(), [](const SettingRow& r) { return r.reg == 52; });
    // Register 52 shows the period when validity is on and "vypnuta" when it is off.
    EXPECT_EQ(validity->moduleText, "30 s");
    EXPECT_EQ(validity->fileText, "vypnuta");
}

TEST(ConfigCompare, WarnsOfAnotherModelAndAMissingProtocol) {
    const ConfigFile f = Sample(); // DX-612, Modbus
    Identity same{"DX-612   v.3.00", "DX-612", "3.00", 300};
    Identity other{"DX-610   v.2.99", "DX-610", "2.99", 299};
    // With the third argument false, the other module gives one warning. With it true, it gives
    // two, in order: the file's model and then Modbus. The matching module with true gives none.
    EXPECT_TRUE(CompatibilityWarnings(f, same, true).empty());
    EXPECT_EQ(CompatibilityWarnings(f, other, false).size(), 1u);
    const auto both = CompatibilityWarnings(f, other, true);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0].find("DX-612"), std::string::npos);
    EXPECT_NE(both[1].find("Modbus"), std::string::npos);
}

// Two modules on one bus, served over UDP; the file travels through the disk.
class ConfigClone : public ::testing::Test {
  protected:
    // Source (address 5) and target (address 6) have the same model and firmware. The source's
    // speed, parity, negation, initial-state and validity registers are changed from the defaults,
    // so that copying them to the target is visible.
    ConfigClone() {
        UseRealDrivers();
        source = &bus.AddModule({.address = 5, .model = 612, .firmware = 300});
        target = &bus.AddModule({.address = 6, .model = 612, .firmware = 300});
        spec.kind = ikLanConverter;
        spec.ipAddress = "127.0.0.1";
        spec.udpPort = bus.ServeUdp();
        spec.timeoutMs = 300;
        spec.address = 5;
        const std::pair<uint8_t, uint8_t> settings[] = {
            {reg::SpeedCode, 5}, {reg::Parity, 1}, {33, 0x5},  {36, 0x11}, {34, 0xA},
            {43, 0x22},          {32, 0x3},        {41, 0x33}, {52, 45}};
        for (const auto& [r, v] : settings)
            source->SetRegister(r, v);
    }

    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* source = nullptr;
    dxsim::VirtualModule* target = nullptr;
    ConnectionSpec spec;
    // Declared last so that it is destroyed first, closing the link before the bus and the
    // temporary directory are torn down.
    ScopedLink line;
};

TEST_F(ConfigClone, ModuleToFileToAnotherModule) {
    ASSERT_TRUE(line.Open(spec).ok());
    Link& link = line.link();
    TModuleConfig read;
    Identity id;
    ASSERT_TRUE(Identify(link, id).ok());
    ASSERT_TRUE(ReadConfig(link, read).outcome.ok());
    const auto path = dir.path() / "modul5.dxcfg";
    ASSERT_FALSE(SaveConfigFile(path, ConfigFileOf(read, id, "vzor")));

    const ConfigFileParse p = LoadConfigFile(path);
    ASSERT_TRUE(p.file) << p.error.message;
    EXPECT_EQ(p.file->model, "DX-612");
    // The same open link is pointed at the target by changing only the module address.
    link.address = 6;
    TModuleConfig before;
    ASSERT_TRUE(ReadConfig(link, before).outcome.ok());
    const auto rows = CompareConfig(before, p.file->config);
    const auto regs = RegistersToWrite(rows, false);
    // Speed and parity differ too, but are left out because the flag is false; the rest come in
    // the order listed.
    EXPECT_EQ(regs, (std::vector<uint8_t>{33, 36, 34, 43, 32, 41, 52}));
    const WriteReport report = WriteRegisters(link, regs, p.file->config);
    EXPECT_TRUE(report.verified());
    for (uint8_t r = 32; r <= 43; ++r)
        EXPECT_EQ(target->Register(r), source->Register(r)) << int(r);
    EXPECT_EQ(target->Register(52), 45);
    // The communication settings stay the target's own: two modules, two addresses.
    EXPECT_EQ(target->Register(reg::Address), 6);
    // The target keeps its own speed code 4, because the communication registers were not written.
    EXPECT_EQ(target->Register(reg::SpeedCode), 4);

    // Asked for, they are written too (and take effect after a restart).
    const auto all = RegistersToWrite(CompareConfig(before, p.file->config), true);
    EXPECT_TRUE(WriteRegisters(link, all, p.file->config).verified());
    // The register now holds 5, but the module still answers at 6 until it is restarted.
    EXPECT_EQ(target->Register(reg::Address), 5);
    EXPECT_EQ(target->Register(reg::SpeedCode), 5);
    EXPECT_EQ(target->Register(reg::Parity), 1);
    EXPECT_EQ(target->ActiveAddress(), 6);
}

TEST_F(ConfigClone, ARegisterThatDoesNotReadBackStopsTheWrite) {
    ASSERT_TRUE(line.Open(spec).ok());
    Link& link = line.link();
    TModuleConfig file;
    ASSERT_TRUE(ReadConfig(link, file).outcome.ok());
    link.address = 6;
    TModuleConfig before;
    ASSERT_TRUE(ReadConfig(link, before).outcome.ok());
    // Writes go in order 33, 36, 34, …. Register 33 is written before the stuck register 34 fails
    // its read-back, and register 43 comes after it, so it is never written.
    target->SetStuckRegister(34);
    const auto regs = RegistersToWrite(CompareConfig(before, file), false);
    const WriteReport report = WriteRegisters(link, regs, file);
    EXPECT_FALSE(report.verified());
    const RegisterResult* bad = report.firstProblem();
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->reg, 34);
    EXPECT_EQ(bad->state, WriteState::Mismatch);
    EXPECT_EQ(target->Register(33), 0x5); // before it: written
    EXPECT_EQ(target->Register(43), 0);   // after it: not written
}

} // namespace
} // namespace dxtest
