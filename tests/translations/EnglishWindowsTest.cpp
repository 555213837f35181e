// Every window in English: the program's translation loaded as the program loads it, the
// windows opened, connected to a virtual module through the real LAN driver where they
// talk to one, and walked through the accessibility tree. No Czech word may be left,
// and no text may be cut.
#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

#include "About.h"
#include "ConfigFileForms.h"
#include "HelpDocument.h"
#include "Hlavni.h"
#include "Language.h"
#include "NastavAdr.h"
#include "NastavDIN.h"
#include "NastavDOUT.h"
#include "OkamCNT.h"
#include "OkamDIN.h"
#include "OkamDOUT.h"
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
        bus.AddModule({.address = 1, .model = 610, .firmware = 300});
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

    static inline QTranslator* translator = nullptr;
    TempDir dir;
    dxsim::VirtualBus bus;
    TData data;
};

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
