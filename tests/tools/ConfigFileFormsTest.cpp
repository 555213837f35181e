// The configuration-file windows offscreen, against two virtual modules on one bus
// served over UDP on 127.0.0.1 through the real LAN driver: save one module into a
// file, load the file into the other, the comparison table, the warnings, a register
// that does not read back, broken files that send nothing, and the main window's two
// commands.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "CommandCodes.h"
#include "ConfigFileForms.h"
#include "Hlavni.h"
#include "QtText.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using namespace dx;

// Lets the window's work and its events run until the condition holds (bounded).
template <class Condition> bool Settle(Condition done) {
    // Up to 1000 waits of 5 ms each, about 5 s. The last check is returned so that the caller can
    // assert on it.
    for (int i = 0; i < 1000 && !done(); ++i)
        QTest::qWait(5);
    return done();
}

// Acts on the next modal window of that class once it is open (the window under test
// is itself modal, so the others are told apart by their class).
template <class W> void OnModalOf(std::function<void(W*)> action, int triesLeft = 1000) {
    // Retries every 5 ms through the event loop, so it runs while the caller is blocked inside a
    // modal window's loop. It must therefore be scheduled before the call that opens the window,
    // which does not return until that window closes. After 1000 misses it records a failure.
    QTimer::singleShot(5, [action = std::move(action), triesLeft]() mutable {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget()))
            action(w);
        else if (triesLeft > 0)
            OnModalOf<W>(std::move(action), triesLeft - 1);
        else
            ADD_FAILURE() << "no such window opened";
    });
}

// Answers the next file dialog with this file.
void ChooseFile(const QString& path) {
    OnModalOf<QFileDialog>([path](QFileDialog* dialog) {
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
    });
}

// Answers the next message box with this button.
void Answer(const char* name, QMessageBox::StandardButton button) {
    OnModalOf<QMessageBox>([name, button](QMessageBox* box) {
        // Checks the box's object name, so an unexpected message box fails the test rather than
        // being answered.
        EXPECT_EQ(box->objectName(), name);
        box->button(button)->click();
    });
}

class ConfigFileForms : public ::testing::Test {
  protected:
    // Two DX-612 modules on one bus: address 5 is the source and gets the settings below, address
    // 6 is the target and keeps its defaults. The line goes over UDP through the real driver with
    // a 300 ms timeout, and data starts out pointing at module 5.
    ConfigFileForms() {
        UseRealDrivers();
        source = &bus.AddModule({.address = 5, .model = 612, .firmware = 300});
        target = &bus.AddModule({.address = 6, .model = 612, .firmware = 300});
        // These registers are what makes the source differ from the target. Speed code 5 is shown
        // as "19200 Bd", while the target's 4 is shown as "9600 Bd".
        const std::pair<uint8_t, uint8_t> settings[] = {{reg::SpeedCode, 5}, {33, 0x5}, {36, 0x11},
                                                        {34, 0xA},           {32, 0x3}, {52, 45}};
        for (const auto& [r, v] : settings)
            source->SetRegister(r, v);
        ops::ConnectionSpec spec;
        spec.kind = ikLanConverter;
        spec.ipAddress = "127.0.0.1";
        spec.udpPort = bus.ServeUdp();
        spec.timeoutMs = 300;
        EXPECT_TRUE(line.Open(spec).ok());
        data.Kind = ikLanConverter;
        // The forms reach the bus through this handle, so line must stay open for as long as any
        // form is in use.
        data.DriverHandle = line.link().handle;
        data.Connected = true;
        data.Address = 5;
    }

    // Saves the source module into the file through the save window.
    void SaveSource(const QString& path, const QString& note = {}) {
        TFormUlozKonfiguraci form;
        form.SetData(&data);
        form.show();
        form.findChild<QLineEdit*>("EditNote")->setText(note);
        // Queued before the click, because the click opens the modal file dialog and blocks until
        // it closes.
        ChooseFile(path);
        form.findChild<QPushButton*>("ButtonSave")->click();
        ASSERT_TRUE(Settle([&] { return form.StatusText().contains("uložena"); }))
            << S(form.StatusText());
    }

    // The load window, the file opened, the module read.
    std::unique_ptr<TFormNahrajKonfiguraci> Load(const QString& path, uint8_t address = 6) {
        // The load window reads whichever module data.Address names, which is the target unless
        // told otherwise.
        data.Address = address;
        auto form = std::make_unique<TFormNahrajKonfiguraci>();
        form->SetData(&data);
        form->show();
        form->OpenFile(path);
        EXPECT_TRUE(Settle([&] { return !form->Busy(); }));
        // Busy() turning false does not flush the updates the work posted; this delivers them
        // before the form is inspected.
        QApplication::processEvents();
        return form;
    }

    // The registers whose rows differ, in the table's row order, which is also the order they are
    // written in.
    static std::vector<uint8_t> Changed(const TFormNahrajKonfiguraci& form) {
        std::vector<uint8_t> regs;
        for (const ops::SettingRow& r : form.Rows())
            if (r.differs()) regs.push_back(r.reg);
        return regs;
    }

    static void Write(TFormNahrajKonfiguraci& form) {
        form.findChild<QPushButton*>("ButtonWrite")->click();
        ASSERT_TRUE(Settle([&] { return !form.Busy(); }));
        QApplication::processEvents();
    }

    QString File(const char* name) const { return Q((dir / name).string()); }

    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* source = nullptr;
    dxsim::VirtualModule* target = nullptr;
    ops::ScopedLink line;
    TData data;
};

TEST_F(ConfigFileForms, SavesAModuleAndWritesItIntoAnother) {
    SaveSource(File("vzor"), "Linka 2");
    // The name was given without a suffix; the save window added ".dxcfg".
    const auto path = dir / "vzor.dxcfg"; // the suffix is added
    const auto saved = ops::LoadConfigFile(path);
    ASSERT_TRUE(saved.file) << saved.error.message;
    EXPECT_EQ(saved.file->model, "DX-612");
    EXPECT_EQ(saved.file->note, "Linka 2");

    const auto form = Load(Q(path.string()));
    // Address differs too, because the file carries 5 and the target is at 6.
    EXPECT_EQ(Changed(*form),
              (std::vector<uint8_t>{reg::Address, reg::SpeedCode, 33, 36, 34, 32, 52}));
    auto* table = form->findChild<QTableWidget*>("TableCompare");
    // Column 1 holds the module's value, column 2 the file's and column 3 what a write will do.
    ASSERT_EQ(table->rowCount(), 17);
    EXPECT_EQ(table->item(1, 1)->text(), "9600 Bd");
    EXPECT_EQ(table->item(1, 2)->text(), "19200 Bd");
    EXPECT_EQ(table->item(1, 3)->text(), "≠ vynechá se"); // communication left out by default
    EXPECT_EQ(table->item(4, 3)->text(), "≠ zapíše se");
    EXPECT_EQ(table->item(5, 3)->text(), "≠ zapíše se");
    EXPECT_EQ(table->item(6, 3)->text(), "");
    EXPECT_FALSE(form->findChild<QCheckBox*>("CheckCommunication")->isChecked());
    EXPECT_FALSE(form->findChild<QLabel*>("LabelWarnings")->isVisible());

    Write(*form);
    EXPECT_EQ(form->StatusText(), " Konfigurace zapsána.");
    for (uint8_t r = 32; r <= 43; ++r)
        EXPECT_EQ(target->Register(r), source->Register(r)) << int(r);
    EXPECT_EQ(target->Register(52), 45);
    // Communication was left out, so speed code 4 and address 6 stay as they were.
    EXPECT_EQ(target->Register(reg::SpeedCode), 4);
    EXPECT_EQ(target->Register(reg::Address), 6);
    const QString report = form->findChild<QPlainTextEdit*>("TextReport")->toPlainText();
    // Five settings are written and checked: registers 33, 36, 34, 32 and 52.
    EXPECT_EQ(report.count("zapsáno a ověřeno"), 5) << S(report);
    // Only the communication rows still differ, and they stay left out.
    EXPECT_EQ(Changed(*form), (std::vector<uint8_t>{reg::Address, reg::SpeedCode}));
    EXPECT_FALSE(form->findChild<QPushButton*>("ButtonWrite")->isEnabled());
}

TEST_F(ConfigFileForms, CommunicationWhenAskedForThenTheOfferedRestart) {
    // With the file's address equal to the target's, the speed is the only communication setting
    // that changes.
    source->SetRegister(reg::Address, 6); // the file carries address 6
    SaveSource(File("vzor.dxcfg"));
    const auto form = Load(File("vzor.dxcfg"));
    form->findChild<QCheckBox*>("CheckCommunication")->setChecked(true);
    auto* table = form->findChild<QTableWidget*>("TableCompare");
    EXPECT_EQ(table->item(1, 3)->text(), "≠ zapíše se");
    // Queued before Write, which blocks in the restart question.
    Answer("RestartQuestion", QMessageBox::Yes);
    Write(*form);
    EXPECT_EQ(target->Register(reg::SpeedCode), 5);
    EXPECT_EQ(target->Register(reg::Address), 6);
    EXPECT_EQ(target->Active().speedCode, 5); // restarted: the new speed is in force
    EXPECT_TRUE(form->StatusText().startsWith(" Modul restartován.")) << S(form->StatusText());
}

TEST_F(ConfigFileForms, ChangeColumnShowsAtTheDefaultSizeAndEachFileStartsWithoutCommunication) {
    SaveSource(File("vzor.dxcfg"));
    // Long values in the module: every line negated and the upper bits set.
    for (const uint8_t r : {uint8_t{32}, uint8_t{33}, uint8_t{34}})
        target->SetRegister(r, 0xFF);
    const auto form = Load(File("vzor.dxcfg"));
    // The window's default size, at which the change column must fit without scrolling.
    ASSERT_EQ(form->size(), QSize(560, 620));
    auto* table = form->findChild<QTableWidget*>("TableCompare");
    QHeaderView* header = table->horizontalHeader();
    EXPECT_EQ(table->item(4, 3)->text(), "≠ zapíše se");
    const int needed = table->fontMetrics().horizontalAdvance("≠ zapíše se");
    EXPECT_GE(header->sectionSize(3), needed);
    // The change column ends inside the viewport, so no horizontal scrolling is needed to read it.
    EXPECT_LE(header->sectionViewportPosition(3) + header->sectionSize(3),
              table->viewport()->width());
    EXPECT_GT(header->sectionSize(0), 60); // the setting's name stays readable
    EXPECT_TRUE(table->item(4, 1)->toolTip().contains("bity 4–7"))
        << S(table->item(4, 1)->toolTip());

    auto* communication = form->findChild<QCheckBox*>("CheckCommunication");
    communication->setChecked(true);
    // Opening a file again clears the communication choice, as the check that follows shows.
    form->OpenFile(File("vzor.dxcfg"));
    EXPECT_TRUE(Settle([&] { return !form->Busy(); }));
    EXPECT_FALSE(communication->isChecked());
    EXPECT_EQ(table->item(1, 3)->text(), "≠ vynechá se");
}

TEST_F(ConfigFileForms, ARegisterThatDoesNotReadBackStopsWithTheDialogsMessage) {
    SaveSource(File("vzor.dxcfg"));
    // Writes go in row order (33, 36, 34, 32, 52) and stop at the first failure, so 33 and 36 are
    // written, 34 fails, and 32 and 52 stay untouched.
    target->SetStuckRegister(34);
    const auto form = Load(File("vzor.dxcfg"));
    Write(*form);
    EXPECT_EQ(form->StatusText(), " Chyba zápisu dat.");
    EXPECT_EQ(target->Register(33), 0x5);
    EXPECT_EQ(target->Register(32), 0); // after the worn register: not written
    const QString report = form->findChild<QPlainTextEdit*>("TextReport")->toPlainText();
    EXPECT_TRUE(report.contains("Negace DOUT = DOUT1 DOUT3: chyba zápisu dat")) << S(report);
    EXPECT_TRUE(report.contains("Počáteční stav DOUT = DOUT0 DOUT1: nezapsáno")) << S(report);
}

TEST_F(ConfigFileForms, AnotherModelIsWarnedOfAndDecliningSendsNothing) {
    ops::ConfigFile other;
    other.model = "DX-610";
    other.firmware = "3.00";
    other.date = ops::DateNow();
    other.config.DinNegation[0] = 0xF;
    // A false result means the file was saved, as this assertion expects.
    ASSERT_FALSE(ops::SaveConfigFile(dir / "jiny.dxcfg", other));
    const auto form = Load(File("jiny.dxcfg"));
    auto* warnings = form->findChild<QLabel*>("LabelWarnings");
    EXPECT_TRUE(warnings->isVisible());
    EXPECT_TRUE(warnings->text().contains("DX-610")) << S(warnings->text());
    // Declining must send no request at all, so the target's request counter must not move.
    const uint64_t before = target->Requests();
    Answer("WarningBox", QMessageBox::No);
    Write(*form);
    EXPECT_EQ(target->Requests(), before);
    EXPECT_TRUE(form->StatusText().contains("nic nezapsalo")) << S(form->StatusText());
    Answer("WarningBox", QMessageBox::Yes);
    Write(*form);
    // DinNegation[0] lands in register 33 once the warning is accepted.
    EXPECT_EQ(target->Register(33), 0xF);
}

struct BrokenCase {
    const char* name;
    // The matched text is replaced up to the end of its line, with the newline kept; an empty
    // replacement leaves an empty line.
    const char* find; // a line of a good file, "" for the whole file
    const char* replace;
    const char* message;
};

// Each case breaks one line of an otherwise good file; message is the text the status must
// contain.
const BrokenCase kBroken[] = {
    {"BadValue", "reg39 = 255", "reg39 = 256", "klíč „input-negation.reg39“: hodnota „256“"},
    {"MissingKey", "protocol = qlink2", "", "Chybí klíč „communication.protocol“."},
    {"WrongFormatVersion", "version = 1", "version = 7", "Řádek 3, klíč „format.version“"},
    {"AnotherModel", "model = DX-612", "model = DX-9", "DX-610 až DX-614"},
    {"NotUtf8", "note = ", "note = Rozvad\xec", "Řádek 9: soubor není v kódování UTF-8"},
    {"Empty", "", "", "Soubor je prázdný."},
};

class BrokenFileForm : public ConfigFileForms, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFileForm, IsRefusedAndNothingIsSent) {
    const BrokenCase& c = GetParam();
    // A freshly formatted DX-612 file with default settings is the good file each case starts
    // from.
    std::string text = ops::FormatConfigFile({{}, "DX-612", "3.00", ops::DateNow(), ""});
    if (std::string_view(c.find).empty()) {
        text = c.replace;
    } else {
        const size_t at = text.find(c.find);
        ASSERT_NE(at, std::string::npos) << c.find;
        text.replace(at, text.find('\n', at) - at, c.replace);
    }
    WriteFile(dir / "vadny.dxcfg", text);
    const uint64_t before = target->Requests();
    const auto form = Load(File("vadny.dxcfg"));
    EXPECT_TRUE(form->StatusText().contains(c.message)) << S(form->StatusText());
    EXPECT_FALSE(form->findChild<QPushButton*>("ButtonWrite")->isEnabled());
    EXPECT_EQ(form->findChild<QTableWidget*>("TableCompare")->rowCount(), 0);
    // Calls the handler directly although the button is disabled, to show that the form itself
    // refuses to send.
    form->ButtonWriteClick();
    EXPECT_EQ(target->Requests(), before);
}

// The case's name becomes the test's name, such as
// Table/BrokenFileForm.IsRefusedAndNothingIsSent/Empty.
INSTANTIATE_TEST_SUITE_P(Table, BrokenFileForm, ::testing::ValuesIn(kBroken),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ConfigFileForms, WithoutAConnectionTheFileIsShownAndNothingIsSent) {
    SaveSource(File("vzor.dxcfg"));
    // Without a connection the file's values are still shown, but the module column reads "?".
    data.Connected = false;
    const auto form = Load(File("vzor.dxcfg"));
    EXPECT_EQ(form->StatusText(), " Připojení k modulu není inicializováno.");
    auto* table = form->findChild<QTableWidget*>("TableCompare");
    ASSERT_EQ(table->rowCount(), 17);
    EXPECT_EQ(table->item(1, 1)->text(), "?");
    EXPECT_EQ(table->item(1, 2)->text(), "19200 Bd");
    EXPECT_FALSE(form->findChild<QPushButton*>("ButtonWrite")->isEnabled());
}

TEST_F(ConfigFileForms, MainWindowCommandsFollowTheSettingsItems) {
    TForm1Setup setup;
    setup.settingsFile = dir / "W_dx610.ini";
    // Settings go to the temporary folder, where the window's settings file lives for this test.
    TForm1 main(nullptr, setup);
    auto* menu = main.findChild<QMenu*>("Nastaven1");
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    // Six items, with the two file commands as the last two.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[4]->text(), "Uložit konfiguraci modulu do souboru…");
    EXPECT_EQ(actions[5]->text(), "Nahrát konfiguraci ze souboru do modulu…");

    // Not connected: the load window shows the file and says so.
    ASSERT_FALSE(ops::SaveConfigFile(dir / "a.dxcfg",
                                     ops::ConfigFile{{}, "DX-612", "3.00", ops::DateNow(), ""}));
    QString status;
    const QString path = File("a.dxcfg");
    // Both answers are queued before the trigger, which blocks first in the file dialog and then
    // in the modal load window. Rejecting the load window lets the trigger return.
    ChooseFile(path);
    OnModalOf<TFormNahrajKonfiguraci>([&](TFormNahrajKonfiguraci* load) {
        status = load->StatusText();
        load->reject();
    });
    actions[5]->trigger();
    EXPECT_EQ(status, " Připojení k modulu není inicializováno.");
}

} // namespace
} // namespace dxtest
