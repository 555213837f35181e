// Every window in English: the program's translation loaded as the program loads it, the
// windows opened, connected to a virtual module through the real LAN driver where they
// talk to one, and walked through the accessibility tree. No Czech word may be left,
// and no text may be cut.
#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include "About.h"
#include "ComPortMap.h"
#include "CommandCodes.h"
#include "ConfigFile.h"
#include "ConfigFileForms.h"
#include "HelpDocument.h"
#include "Hlavni.h"
#include "Language.h"
#include "Link.h"
#include "ModuleTransaction.h"
#include "NastavAdr.h"
#include "NastavDIN.h"
#include "NastavDOUT.h"
#include "OkamCNT.h"
#include "OkamDIN.h"
#include "OkamDOUT.h"
#include "Operations.h"
#include "PortListDialog.h"
#include "PortPeers.h"
#include "Pripojeni.h"
#include "RestartModulu.h"
#include "ScanDialog.h"
#include "StatReg.h"
#include "TempDir.h"
#include "TrafficLogWindow.h"
#include "Translations.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using namespace dx;

// A Czech letter, or a Czech word of the windows that has none.
QString CzechIn(const QString& text) {
    static const QRegularExpression letters("[áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ]");
    static const QRegularExpression words(
        "\\b(Pripojeni|Nastaveni|Konec|Napoveda|Diagnostika|Modul|Adresa|Rychlost|Zapsat|"
        "Precist|Vynulovat|Nastavit|Parita|Restartovat|Zavrit|Pouzit|Ulozit|Nahrat|Obnovit|"
        "Vybrat|Zrusit|Spustit|Zastavit|Soubor|Verze|Negace|Stav|Chyba|Probíha|Hotovo|modul|"
        "adresa|rychlost|protokol|konvertor|karta|Standardni|Radic|Bazova|sudá|lichá)\\b");
    if (const auto m = letters.match(text); m.hasMatch()) return m.captured();
    if (const auto m = words.match(text); m.hasMatch()) return m.captured();
    return {};
}

void CollectAccessible(QAccessibleInterface* node, QStringList& texts, int depth = 0) {
    if (!node || depth > 40) return;
    for (const auto kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
        if (const QString t = node->text(kind); !t.isEmpty()) texts << t;
    for (int i = 0; i < node->childCount(); ++i)
        CollectAccessible(node->child(i), texts, depth + 1);
}

// Every text of the window: the accessibility tree, the window title, the menus'
// commands (a menu not shown has no children in the tree), tool tips and list items.
QStringList TextsOf(QWidget& window) {
    QStringList texts{window.windowTitle()};
    CollectAccessible(QAccessible::queryAccessibleInterface(&window), texts);
    for (const QMenu* menu : window.findChildren<QMenu*>())
        for (const QAction* action : menu->actions())
            texts << action->text();
    for (const QWidget* w : window.findChildren<QWidget*>())
        if (!w->toolTip().isEmpty()) texts << w->toolTip();
    for (const QComboBox* combo : window.findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
    return texts;
}

QString Plain(QString text) {
    return text.remove(QRegularExpression("&(?!&)"));
}

int WidestLine(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(Plain(line)));
    return widest;
}

// Labels without word wrap, buttons, check boxes, group titles and list items: each
// text fits in its control as laid out.
void ExpectNothingCut(QWidget& window) {
    const QString where = window.objectName() + " (" + window.windowTitle() + ")";
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() ||
            label->text().startsWith('<'))
            continue;
        EXPECT_LE(WidestLine(label->fontMetrics(), label->text()),
                  label->contentsRect().width() - 2 * label->margin())
            << where.toStdString() << ": label cut: " << label->text().toStdString();
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        const int room = qobject_cast<const QCheckBox*>(button)
                             ? button->width() - (button->sizeHint().width() -
                                                  WidestLine(button->fontMetrics(), button->text()))
                             : button->width() - 6;
        EXPECT_LE(WidestLine(button->fontMetrics(), button->text()), room)
            << where.toStdString() << ": button cut: " << button->text().toStdString();
    }
    for (const QGroupBox* group : window.findChildren<QGroupBox*>())
        if (group->isVisible())
            EXPECT_LE(WidestLine(group->fontMetrics(), group->title()), group->width() - 12)
                << where.toStdString() << ": group title cut: " << group->title().toStdString();
    // A list is as wide as its widest item wants (AdjustToContentsOnFirstShow).
    for (const QComboBox* combo : window.findChildren<QComboBox*>()) {
        if (!combo->isVisible()) continue;
        EXPECT_GE(combo->width(), combo->sizeHint().width() - 1)
            << where.toStdString() << ": list too narrow for its widest item, showing "
            << combo->currentText().toStdString();
    }
}

void ExpectEnglish(QWidget& window) {
    QCoreApplication::processEvents();
    for (const QString& text : TextsOf(window)) {
        const QString czech = CzechIn(text);
        EXPECT_TRUE(czech.isEmpty())
            << window.objectName().toStdString() << ": \"" << czech.toStdString() << "\" in \""
            << text.toStdString() << "\"";
    }
    ExpectNothingCut(window);
}

class EnglishWindows : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        SetProgramLanguage(Language::English);
        translator = new QTranslator(qApp);
        ASSERT_TRUE(translator->load(kTranslationName, DX_QM_DIR)) << DX_QM_DIR;
        QCoreApplication::installTranslator(translator);
    }
    static void TearDownTestSuite() {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        SetProgramLanguage(Language::Czech);
    }
    EnglishWindows() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        UseRealDrivers();
        SetDefaults(&data);
    }
    ~EnglishWindows() override {
        if (data.Connected && data.DriverHandle != 0) {
            uint32_t handle = data.DriverHandle;
            ReleaseDriver(data.Kind, handle);
        }
    }

    // The connection dialog connected to a DX-610 of the virtual module over UDP.
    void Connect(TFormPripojeni& form) {
        module = &bus.AddModule({.address = 1, .model = 610, .firmware = 300});
        form.SetData(&data);
        form.show();
        form.ComboInterface->setCurrentIndex(ikLanConverter);
        form.EditParam1->setText("127.0.0.1");
        form.EditParam2->setText(QString::number(bus.ServeUdp()));
        form.EditParam3->setText("1000");
        form.EditAddress->setText("1");
        QTest::mouseClick(form.ButtonInit, Qt::LeftButton);
        ASSERT_TRUE(data.Connected) << form.PanelStatus->text().toStdString();
    }

    // Shows the dialog on the connected record and lets it read what it reads on show.
    template <typename Dialog> void Walk(Dialog& dialog) {
        dialog.SetData(&data);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(300);
        ExpectEnglish(dialog);
        dialog.close();
    }

    // One exchange with the connected module, as the dialogs make it.
    void Run(uint8_t command, uint8_t object, uint8_t d1 = 0) {
        TTransaction t{.Address = 1, .Command = command, .Object = object, .D1 = d1, .D2 = d1};
        TWordBuffer response{};
        ModuleTransaction(data.Kind, data.DriverHandle, t, response);
    }

    static inline QTranslator* translator = nullptr;
    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* module = nullptr;
    TData data;
};

// The texts of a table as its model gives them: headers and every cell, with tool tips.
QStringList TableTexts(const QAbstractItemModel& model) {
    QStringList texts;
    for (int c = 0; c < model.columnCount(); ++c)
        texts << model.headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                texts << model.data(model.index(r, c), role).toString();
    return texts;
}

void ExpectEnglishTable(const QAbstractItemModel& model, const char* where) {
    for (const QString& text : TableTexts(model)) {
        const QString czech = CzechIn(text);
        EXPECT_TRUE(czech.isEmpty())
            << where << ": \"" << czech.toStdString() << "\" in \"" << text.toStdString() << "\"";
    }
}

TEST_F(EnglishWindows, MainWindowMenusAndStatusBar) {
    TForm1 form(nullptr, TForm1Setup{.settingsFile = dir / "W_dx610.ini", .createRecord = {}});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ExpectEnglish(form);
    QStringList top;
    for (const QAction* a : form.menuBar()->actions())
        if (!a->isSeparator()) top << a->text();
    EXPECT_EQ(top.mid(0, 4), QStringList({"&Connection", "&Settings", "&Live values", "E&xit"}));
    EXPECT_EQ(top.last(), "&Help");
}

TEST_F(EnglishWindows, ConnectionDialogForEveryInterfaceAndConnected) {
    TFormPripojeni form;
    form.SetData(&data);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (int kind = 0; kind < form.ComboInterface->count(); ++kind) {
        SCOPED_TRACE(kind);
        form.ComboInterface->setCurrentIndex(kind);
        ExpectEnglish(form);
    }
    Connect(form);
    EXPECT_EQ(form.PanelStatus->text(),
              "Connection initialized successfully. Connected module   DX-610   v.3.00");
    ExpectEnglish(form);
    // A failure: the driver's Czech text becomes English by its code.
    form.EditParam1->setText("300.1.1.1");
    QTest::mouseClick(form.ButtonInit, Qt::LeftButton);
    EXPECT_TRUE(form.PanelStatus->text().startsWith("Connection initialization error - invalid IP "
                                                    "address of the LAN converter"))
        << form.PanelStatus->text().toStdString();
    ExpectEnglish(form);
}

TEST_F(EnglishWindows, SettingsLiveValuesAndAboutWhileConnected) {
    TFormPripojeni connection;
    Connect(connection);
    connection.close();
    TFormNastavAdr address;
    Walk(address);
    TFormNastavDIN inputs;
    Walk(inputs);
    TFormNastavDOUT outputs;
    Walk(outputs);
    TFormRestartModulu restart;
    Walk(restart);
    TFormOkamCNT counters;
    Walk(counters);
    TForm11 liveInputs;
    Walk(liveInputs);
    TForm9 liveOutputs;
    Walk(liveOutputs);
    TForm15 status;
    Walk(status);
    TFormOProgramu about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    ExpectEnglish(about);
}

TEST_F(EnglishWindows, StatusTextsWithoutAConnection) {
    TFormNastavAdr address;
    address.SetData(&data);
    address.show();
    QTest::mouseClick(address.findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(address.StatusText(), " The connection to the module is not initialized.");
    ExpectEnglish(address);
}

// The newer windows: the scan, the traffic log after real traffic, saving and loading
// configuration files.
TEST_F(EnglishWindows, ToolWindowsWhileConnected) {
    TrafficLogWindow log;
    log.show();
    TFormPripojeni connection;
    Connect(connection);
    ScanDialog scan(connection);
    scan.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scan));
    ExpectEnglish(scan);
    scan.close();
    TFormUlozKonfiguraci save;
    Walk(save);
    TFormNahrajKonfiguraci load;
    Walk(load);
    QTest::qWait(600);
    ExpectEnglish(log);
}

// The traffic log after real traffic of every outcome: the names of the commands and
// outcomes in its filters are English and still filter by their codes, and the new
// columns (words, gap, the bytes on the line) speak English too.
TEST_F(EnglishWindows, TrafficLogOfEveryOutcome) {
    TrafficLogWindow log;
    log.show();
    TFormPripojeni connection;
    Connect(connection);
    Run(cmd::ReadObject, obj::IoLines);
    Run(cmd::ReadRegister, 0, 63);
    Run(7, 9); // a command the module does not know: its status
    module->SetFault(dxsim::Fault::BadCrc);
    Run(cmd::ReadObject, obj::IoLines);
    module->SetFault(dxsim::Fault::Noise);
    Run(cmd::ReadObject, obj::IoLines);
    module->SetFault(dxsim::Fault::NoReply);
    Run(cmd::ReadStatusRegister, 0);
    module->SetFault(dxsim::Fault::None);
    log.Refresh();
    const QAbstractItemModel& rows = *log.findChild<QTableView*>("TableLog")->model();
    QStringList headers;
    for (int c = 0; c < rows.columnCount(); ++c)
        headers << rows.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers.mid(headers.size() - 3),
              QStringList({"Gap (ms)", "Sent to the line", "Received from the line"}));
    ExpectEnglishTable(rows, "TableLog");
    ExpectEnglish(log);
    const int all = rows.rowCount();
    EXPECT_GE(all, 6); // and the connection's own

    auto* outcome = log.findChild<QComboBox*>("ComboFilterOutcome");
    auto* command = log.findChild<QComboBox*>("ComboFilterCommand");
    ASSERT_TRUE(outcome && command);
    EXPECT_EQ(outcome->itemText(0), "all outcomes");
    EXPECT_EQ(command->itemText(0), "all commands");
    // Each English name filters by its code: every row left is of that command or outcome.
    struct Filter {
        QComboBox* combo;
        const char* item;
        int column;
        const char* rowStart;
    };
    const Filter filters[] = {
        {outcome, "timeout", ColStatus, "40 – "},
        {outcome, "bad reply", ColStatus, "41 – "},
        {outcome, "module status", ColStatus, "1 – the module does not know the command"},
        {command, "read register", ColCommand, "read register 63"},
        {command, "read status register", ColCommand, "read status register"},
    };
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.item);
        const int at = f.combo->findText(f.item);
        ASSERT_GE(at, 1);
        f.combo->setCurrentIndex(at);
        EXPECT_GE(rows.rowCount(), 1);
        EXPECT_LT(rows.rowCount(), all);
        for (int r = 0; r < rows.rowCount(); ++r)
            EXPECT_TRUE(rows.data(rows.index(r, f.column)).toString().startsWith(f.rowStart))
                << rows.data(rows.index(r, f.column)).toString().toStdString();
        f.combo->setCurrentIndex(0);
    }
    // The time-out's row: nothing came back.
    outcome->setCurrentIndex(outcome->findText("timeout"));
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.data(rows.index(0, ColReceived)).toString(), "(nothing)");
    EXPECT_TRUE(rows.data(rows.index(0, ColStatus)).toString().startsWith("40 – the module did"));
    outcome->setCurrentIndex(0);
    EXPECT_EQ(rows.rowCount(), all);
    auto* end = log.findChild<QPushButton*>("ButtonEnd");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->text(), "To the end");
}

// A scan of a serial line that finds a module and an address whose replies are damaged:
// the rows, the reason, the status line and the first-speed box in English; then the
// LAN converter's note.
TEST_F(EnglishWindows, ScanWithAModuleAndAnUnidentifiedAddress) {
    constexpr unsigned kCom = 13;
    constexpr int k19200 = 5;
    bus.AddModule({.address = 4, .model = 611, .speedCode = k19200});
    bus.AddModule({.address = 2, .model = 612, .speedCode = k19200}).SetFault(dxsim::Fault::BadCrc);
    bus.LinkComPort(kCom);
    TFormPripojeni form;
    form.SetData(&data);
    form.show();
    form.ComboInterface->setCurrentIndex(ikSerial);
    form.EditParam1->setText(QString::number(kCom));
    form.ComboSpeed->setCurrentIndex(k19200);
    {
        ScanDialog scan(form);
        scan.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scan));
        EXPECT_TRUE(scan.CheckFirstSpeed->isVisible());
        EXPECT_FALSE(scan.LabelLanNote->isVisible());
        ExpectEnglish(scan);
        scan.SpinFrom->setValue(0);
        scan.SpinTo->setValue(5);
        QTest::mouseClick(scan.ButtonStart, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !scan.Running(); }, 30000));
        EXPECT_EQ(scan.LabelStatus->text(), "Done. Modules found: 1, unidentified addresses: 1");
        ASSERT_EQ(scan.TableFound->rowCount(), 2);
        const QTableWidgetItem* reason = scan.TableFound->item(0, 3);
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->text(), "answers, but cannot be identified – replies collide or are "
                                  "damaged – two modules at one address?");
        EXPECT_TRUE(reason->toolTip().startsWith("address 2: answers"))
            << reason->toolTip().toStdString();
        EXPECT_EQ(scan.TableFound->item(1, 3)->text(), "DX-611");
        ExpectEnglishTable(*scan.TableFound->model(), "TableFound");
        ExpectEnglish(scan);
        scan.close();
    }
    // Over the LAN converter, connected: the note, and the connection dialog's word once
    // the scan has taken the line.
    Connect(form);
    ScanDialog lan(form);
    lan.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lan));
    EXPECT_TRUE(lan.LabelLanNote->isVisible());
    ExpectEnglish(lan);
    lan.SpinFrom->setValue(1);
    lan.SpinTo->setValue(1);
    QTest::mouseClick(lan.ButtonStart, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lan.Running(); }, 30000));
    EXPECT_TRUE(lan.LabelStatus->text().startsWith("The open connection was closed. Done."))
        << lan.LabelStatus->text().toStdString();
    EXPECT_EQ(form.PanelStatus->text(), "Connection closed – the module search took over the "
                                        "line; initialize the connection again");
    ExpectEnglish(lan);
    ExpectEnglish(form);
}

// The load window with a file that differs from the module: its columns, the changes
// marked, the file's and the module's values.
TEST_F(EnglishWindows, LoadWindowComparingAFileWithTheModule) {
    TFormPripojeni connection;
    Connect(connection);
    connection.close();
    // The module's own configuration, read as the save window reads it, with one input
    // negated the other way and another address (left out unless ticked).
    const ops::Link link = ops::LinkOfData(data);
    ops::Identity identity;
    ASSERT_TRUE(ops::Identify(link, identity).ok());
    TModuleConfig config = data.Config;
    ASSERT_TRUE(ops::ReadConfig(link, config).outcome.ok());
    ops::ConfigFile file = ops::ConfigFileOf(config, identity, "");
    file.config.DinNegation[0] ^= 1;
    file.config.Address = 7;
    ASSERT_EQ(ops::UnsavableReason(file), "");
    const QString path = QString::fromStdString((dir / "module.dxcfg").string());
    ASSERT_FALSE(ops::SaveConfigFile(path.toStdString(), file));
    TFormNahrajKonfiguraci load;
    load.SetData(&data);
    load.show();
    load.OpenFile(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !load.Busy(); }, 10000));
    QTest::qWait(100);
    const auto* table = load.findChild<QTableWidget*>();
    ASSERT_TRUE(table);
    QStringList marks;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 3) && !table->item(r, 3)->text().isEmpty())
            marks << table->item(r, 3)->text();
    EXPECT_EQ(marks, QStringList({"≠ left out", "≠ to be written"}))
        << load.StatusText().toStdString();
    ExpectEnglishTable(*table->model(), "load table");
    ExpectEnglish(load);
}

// The port list over a ports folder of this test's own: free ports, one another program
// holds, links to what is no serial line and to a device unplugged; then a device gone
// before it was chosen.
TEST_F(EnglishWindows, PortListWithEveryState) {
    namespace fs = std::filesystem;
    const fs::path stable = dir / "by-id";
    fs::create_directories(stable);
    porttest::Pty free, held, gone;
    fs::create_symlink(free.Device(), stable / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    ASSERT_FALSE(dxports::LinkPort("COM8", held.Device()));
    ASSERT_FALSE(dxports::LinkPort("COM3", "/dev/null"));
    ASSERT_FALSE(dxports::LinkPort("COM12", stable / "usb-FTDI_FT232R_USB_UART_A5-if00-port0"));
    fs::create_symlink(gone.Device(), stable / "usb-Silicon_Labs_CP2102-if00-port0");
    porttest::OtherProgram sleeper(held.Device());
    dxports::ListOptions options;
    options.stableFolder = stable;
    options.useUdev = false;
    TFormPorty ports(nullptr, options);
    ports.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ports));
    ports.TimerRefresh->stop();
    QStringList states;
    for (int r = 0; r < ports.TablePorts->rowCount(); ++r)
        states << ports.TablePorts->item(r, 7)->text();
    for (const QString& state :
         {QString("free"), QString("used by another program: sleep (PID %1)").arg(sleeper.Pid()),
          QString("not a serial port"), QString("the link leads to a missing device")})
        EXPECT_TRUE(states.contains(state))
            << state.toStdString() << " not in " << states.join(" | ").toStdString();
    ExpectEnglishTable(*ports.TablePorts->model(), "TablePorts");
    ExpectEnglish(ports);

    const QString goneDevice = QString::fromStdString(gone.Device().string());
    const int row = ports.RowOfDevice(goneDevice);
    ASSERT_GE(row, 0);
    ports.TablePorts->selectRow(row);
    gone.Close();
    QTest::mouseClick(ports.ButtonChoose, Qt::LeftButton);
    EXPECT_EQ(ports.LabelStatus->text(),
              "device " + goneDevice + " is no longer connected; connect it and refresh the list");
    ExpectEnglish(ports);
}

// "Help" opens the English guide in English, and only that one.
TEST_F(EnglishWindows, HelpFindsTheEnglishGuide) {
    EXPECT_STREQ(HelpDocumentName(), "W_dx610_Help.pdf");
    const QString folder = QString::fromStdString(dir.path().string());
    QFile czech(folder + "/W_dx610_Napoveda.pdf");
    ASSERT_TRUE(czech.open(QIODevice::WriteOnly));
    czech.close();
    EXPECT_TRUE(FindHelpDocument(folder, {}).isEmpty());
    QFile english(folder + "/W_dx610_Help.pdf");
    ASSERT_TRUE(english.open(QIODevice::WriteOnly));
    english.close();
    EXPECT_EQ(FindHelpDocument(folder, {}), QFileInfo(english).absoluteFilePath());
}

} // namespace
} // namespace dxtest
