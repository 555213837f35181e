// The communication-settings dialog: what its lists offer, the parity controls, the
// address check, lists without a selection, and what "Ok" and "Cancel" leave behind.
#include <gtest/gtest.h>

#include "Harness.h"
#include "NastavAdr.h"

namespace cfgtest {
namespace {

using Adr = Harness<dx::TFormNastavAdr>;

QComboBox* Protocol(const Adr& h) {
    return h.Find<QComboBox>("ComboProtocol");
}
QComboBox* Speed(const Adr& h) {
    return h.Find<QComboBox>("ComboSpeed");
}
QComboBox* Parity(const Adr& h) {
    return h.Find<QComboBox>("ComboParity");
}
QLineEdit* Address(const Adr& h) {
    return h.Find<QLineEdit>("EditAddress");
}

// Collects the entries in list order, so a comparison also checks the order in which the dialog
// offers them.
QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The user picks a protocol from the list.
void Choose(QComboBox* list, int position) {
    list->setCurrentIndex(position);
    // setCurrentIndex does not emit activated, because Qt sends that signal only for user choices,
    // so the test emits it to run the dialog's handler.
    emit list->activated(position);
}

// Checks that the label and the list are switched together, and returns their common state.
bool ParityEnabled(const Adr& h) {
    const bool label = h.Find<QLabel>("LabelParity")->isEnabled();
    EXPECT_EQ(label, Parity(h)->isEnabled());
    return label;
}

TEST(NastavAdr, ShowsTheRecordsCopy) {
    Adr h(false);
    h.data.Config.Address = 17;
    // Speed code 8 shows the seventh entry, 115200 Bd, because codes 2 to 8 map to positions 0 to
    // 6 (in the read test, 5 gives 19200 Bd).
    h.data.Config.SpeedCode = 8;
    h.data.Config.Parity = 1;
    auto& d = h.Open();
    EXPECT_EQ(d.windowTitle(), " Nastavení komunikační adresy a rychlosti");
    EXPECT_EQ(Address(h)->text(), "17");
    EXPECT_EQ(Speed(h)->currentText(), "115200 Bd");
    EXPECT_EQ(Items(Speed(h)), QStringList({"2400 Bd", "4800 Bd", "9600 Bd", "19200 Bd", "38400 Bd",
                                            "57600 Bd", "115200 Bd"}));
    EXPECT_EQ(Items(Parity(h)), QStringList({"sudá", "lichá", "žádná"}));
    EXPECT_EQ(Parity(h)->currentText(), "lichá");
    // Parity stays disabled because the copy's protocol is 0, the QLink-2 position.
    EXPECT_FALSE(ParityEnabled(h));
    EXPECT_EQ(d.StatusText(), " ");
    EXPECT_TRUE(h.Sent().empty()) << "showing sends nothing";
    // One panel, 250 pixels or as wide as the dialog's longest own message needs.
    auto* panel = h.Find<QLabel>("StatusPanel0");
    EXPECT_GE(panel->width(), 250);
    // The panel's inner width must fit the longest progress message, the one for 100 percent.
    EXPECT_GE(panel->contentsRect().width(),
              panel->fontMetrics().horizontalAdvance(dx::WriteProgressText(100)));
    EXPECT_EQ(d.findChild<QLabel*>("StatusPanel1"), nullptr);
}

TEST(NastavAdr, ModbusIsOfferedFromFirmware300) {
    const struct {
        uint16_t firmware;
        QStringList items;
    } cases[] = {{0, {"QLink-2"}},
                 {299, {"QLink-2"}},
                 {300, {"QLink-2", "Modbus"}},
                 {301, {"QLink-2", "Modbus"}},
                 {65535, {"QLink-2", "Modbus"}}};
    // Each case gets a new harness, so the record carries its firmware before the dialog takes its
    // copy.
    for (const auto& c : cases) {
        Adr h(false, c.firmware);
        h.Open();
        EXPECT_EQ(Items(Protocol(h)), c.items) << c.firmware;
    }
}

TEST(NastavAdr, ParityControlsFollowTheProtocolChoice) {
    Adr h(false, 300);
    h.data.Config.Parity = 2;
    auto& d = h.Open();
    // Position 1 is Modbus, which firmware 300 offers. Choosing it enables parity and goes into
    // the working copy at once.
    Choose(Protocol(h), 1);
    EXPECT_TRUE(ParityEnabled(h));
    EXPECT_EQ(d.WorkingCopy().Protocol, 1);
    Choose(Protocol(h), 0);
    EXPECT_FALSE(ParityEnabled(h));
    // Going back to QLink-2 only disables the parity controls, and the record's parity 2 stays
    // selected.
    EXPECT_EQ(Parity(h)->currentIndex(), 2) << "the parity position is kept";
    EXPECT_EQ(d.StatusText(), " ");
}

TEST(NastavAdr, ProtocolChangeWithABadAddressPutsTheCopyBack) {
    Adr h(false, 300);
    h.data.Config.Address = 12;
    auto& d = h.Open();
    // The out-of-range address is only typed here; the protocol change is what runs the check.
    Address(h)->setText("300");
    Choose(Protocol(h), 1);
    EXPECT_EQ(d.StatusText(), " Adresa modulu musí být v rozsahu 0-255.");
    // On failure the dialog refills its fields from the working copy, so both the typed address
    // and the new protocol are undone.
    EXPECT_EQ(Address(h)->text(), "12");
    EXPECT_EQ(Protocol(h)->currentIndex(), 0);
    EXPECT_FALSE(ParityEnabled(h));
}

// Every spelling of the address: "Zapsat" writes it or sends nothing; "Ok" stores it
// or nothing, and closes either way.
TEST(NastavAdr, AddressCheck) {
    const struct {
        const char* text;
        int address; // -1: rejected
    } cases[] = {{"0", 0},     {"255", 255}, {"17", 17},         {" 17 ", 17}, {"+17", 17},
                 {"-0", 0},    {"256", -1},  {"300", -1},        {"-1", -1},   {"", -1},
                 {"  ", -1},   {"abc", -1},  {"1 7", -1},        {"0x10", -1}, {"$10", -1},
                 {"17.0", -1}, {"1e1", -1},  {"99999999999", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Button 1 writes to the module and button 3 is Ok; a new harness for each keeps their
        // frames and records apart.
        for (int button : {1, 3}) {
            Adr h;
            h.data.Config.Address = 9;
            auto& d = h.Open();
            Address(h)->setText(c.text);
            h.Button(button)->click();
            if (c.address < 0) {
                EXPECT_EQ(d.StatusText(), " Adresa modulu musí být v rozsahu 0-255.");
                EXPECT_TRUE(h.Sent().empty());
                // A rejected address leaves the record exactly as set up: address 9, with
                // everything else at its default.
                EXPECT_EQ(h.data.Config, dx::TModuleConfig{.Address = 9});
            } else if (button == 1) {
                ASSERT_FALSE(h.Sent().empty());
                EXPECT_EQ(h.Sent()[0], WriteFrame(kAddress, 63, c.address));
            } else {
                EXPECT_EQ(h.data.Config.Address, c.address);
            }
            if (button == 3) {
                EXPECT_FALSE(d.isVisible()) << "Ok closes";
            }
        }
    }
}

// A value the list does not offer leaves it without a selection, and the check keeps
// the copy's value for it; the write sends what the copy holds.
TEST(NastavAdr, ValuesOutsideTheListsKeepTheirValue) {
    const struct {
        uint16_t firmware;
        dx::TModuleConfig config;
        const char* list;
    } cases[] = {{300, {.SpeedCode = 0}, "ComboSpeed"},  {300, {.SpeedCode = 1}, "ComboSpeed"},
                 {300, {.SpeedCode = 9}, "ComboSpeed"},  {300, {.SpeedCode = 255}, "ComboSpeed"},
                 {300, {.Parity = 3}, "ComboParity"},    {299, {.Protocol = 1}, "ComboProtocol"},
                 {300, {.Protocol = 2}, "ComboProtocol"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        // Each case replaces the whole copy, so only the listed field is unusual. Firmware 299
        // leaves protocol 1 unlisted because Modbus is not offered there.
        Adr h(true, c.firmware);
        h.data.Config = c.config;
        h.Open();
        EXPECT_EQ(h.Find<QComboBox>(c.list)->currentIndex(), -1);
        h.Button(1)->click();
        const auto sent = h.Sent();
        // Each of the four registers takes two requests, and the writes sit at the even positions.
        ASSERT_EQ(sent.size(), 8u);
        EXPECT_EQ(sent[2], WriteFrame(kAddress, 62, c.config.SpeedCode));
        EXPECT_EQ(sent[4], WriteFrame(kAddress, 60, c.config.Parity));
        EXPECT_EQ(sent[6], WriteFrame(kAddress, 59, c.config.Protocol));
        h.Button(3)->click();
        EXPECT_EQ(h.data.Config, c.config);
    }
}

TEST(NastavAdr, ReadShowsTheModulesSettings) {
    Adr h(true, 300);
    // The dialog reads 63, 62, 60 and 59 in that order: address, speed code, parity, protocol.
    h.module->registers = {{63, 200}, {62, 5}, {60, 1}, {59, 1}};
    h.Open();
    h.Button(2)->click();
    EXPECT_EQ(Address(h)->text(), "200");
    EXPECT_EQ(Speed(h)->currentText(), "19200 Bd");
    EXPECT_EQ(Parity(h)->currentText(), "lichá");
    EXPECT_EQ(Protocol(h)->currentText(), "Modbus");
    EXPECT_TRUE(ParityEnabled(h));
}

TEST(NastavAdr, ReadFailingAtParityKeepsWhatWasRead) {
    Adr h(true, 300);
    h.module->registers = {{63, 33}, {62, 6}, {60, 2}, {59, 1}};
    // Requests 0 and 1 (address and speed) succeed. Request 2, the parity read, and every request
    // after it return code 31.
    h.module->failFrom = 2;
    h.module->failCode = 31;
    fake::SetErrorText(31, "modul neodpovídá");
    h.data.Config.Parity = 1;
    auto& d = h.Open();
    h.Button(2)->click();
    EXPECT_EQ(d.StatusText(), " modul neodpovídá");
    // Parity and protocol keep the copy's values from before the read, 1 and 0, while address and
    // speed take the values that were read.
    EXPECT_EQ(d.WorkingCopy(),
              (dx::TModuleConfig{.Address = 33, .SpeedCode = 6, .Parity = 1, .Protocol = 0}));
    EXPECT_EQ(Address(h)->text(), "33");
    EXPECT_EQ(Speed(h)->currentText(), "38400 Bd");
    EXPECT_EQ(Parity(h)->currentText(), "lichá");
    EXPECT_EQ(Protocol(h)->currentText(), "QLink-2");
}

// A new address goes into the module, but the program keeps talking to the old one.
TEST(NastavAdr, NewAddressIsWrittenUnderTheOldOne) {
    Adr h;
    h.Open();
    Address(h)->setText("9");
    h.Button(1)->click();
    EXPECT_EQ(h.module->registers[63], 9);
    // The module's register now holds 9, yet the first word of each frame, the address it went to,
    // stays 5.
    for (const auto& frame : h.Sent())
        EXPECT_EQ(frame[0], kAddress);
    EXPECT_EQ(h.data.Address, kAddress);
}

TEST(NastavAdr, OnlyOkStoresTheCopy) {
    // 3 is Ok and 4 is Cancel. Both close the dialog after a read, but only Ok copies the read
    // values into the record.
    for (int close : {3, 4}) {
        Adr h(true, 300);
        h.module->registers = {{63, 40}, {62, 3}, {60, 2}, {59, 1}};
        auto& d = h.Open();
        h.Button(2)->click();
        h.Button(close)->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), close == 3 ? QDialog::Accepted : QDialog::Rejected);
        const dx::TModuleConfig read{.Address = 40, .SpeedCode = 3, .Parity = 2, .Protocol = 1};
        EXPECT_EQ(h.data.Config, close == 3 ? read : dx::TModuleConfig{});
    }
}

// Without a connection, Ok still checks and stores the address and sends nothing.
TEST(NastavAdr, OkNeedsNoConnection) {
    Adr h(false);
    auto& d = h.Open();
    Address(h)->setText("77");
    h.Button(3)->click();
    EXPECT_EQ(h.data.Config.Address, 77);
    EXPECT_FALSE(d.isVisible());
}

} // namespace
} // namespace cfgtest
