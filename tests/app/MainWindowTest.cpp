// The main window: its title, menu and status bar, the record it keeps, the connection
// command, and what closing it does with the settings file and an open driver.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "Cp1250.h"
#include "FakeScript.h"
#include "Hlavni.h"
#include "OnModal.h"
#include "Pripojeni.h"
#include "StatusPanels.h"
#include "TempDir.h"

namespace dxtest {
namespace {

using namespace dx;

// Stands in for the module during identification. Frames whose second word is 200 get four
// characters picked by the third word (0, 1 or 2); any other frame gets an empty reply. Together
// the three replies make the name "DX-614  " and the version "3.00", which the connection test
// expects as " Modul  DX-614   v.3.00". The function reads frame[1] and frame[2] without checking,
// so every frame it sees must have at least three words.
fake::Reply IdentificationReply(const std::vector<uint32_t>& frame) {
    static const std::array<std::array<uint8_t, 4>, 3> chars = {
        {{'D', 'X', '-', '6'}, {'1', '4', ' ', ' '}, {'3', '.', '0', '0'}}};
    fake::Reply reply;
    if (frame[1] == 200 && frame[2] < chars.size()) reply.data = chars[frame[2]];
    return reply;
}

// Texts are taken as the actions hold them, access-key ampersands included, which is why the
// comparisons below spell "&Připojení" and "Nápo&věda".
QStringList Texts(const QList<QAction*>& actions) {
    QStringList out;
    for (const QAction* a : actions)
        out << a->text();
    return out;
}

// Each test starts with the fake drivers reset and in use, and with the identification responder
// installed. Each test gets its own temporary folder for the settings file, so no test sees what
// another one wrote.
class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        fake::UseFakeDrivers();
        fake::SetResponder(IdentificationReply);
    }
    // The fixture's ini path is filled in only when the caller left settingsFile empty;
    // createRecord is passed on as given. This lets a test point the window at an unwritable path
    // or at a record factory that fails.
    std::unique_ptr<TForm1> Make(TForm1Setup setup = {}) {
        if (!setup.settingsFile) setup.settingsFile = ini;
        return std::make_unique<TForm1>(nullptr, std::move(setup));
    }
    // Reads the text of status panel i (0 to 3) through the window's own status bar.
    static QString Panel(const TForm1& form, int i) { return form.StatusBar1()->PanelText(i); }
    static QAction* Command(const TForm1& form, const char* name) {
        return form.findChild<QAction*>(name);
    }
    // The help menu is found by its object name, because its text changes with the access key.
    static QMenu* HelpMenu(const TForm1& form) { return form.findChild<QMenu*>("Npovda1"); }
    // The settings file is written in CP1250, so it is converted to UTF-8 before Czech keys such
    // as "Rozhraní" can be found in it.
    std::string IniText() const { return Cp1250ToUtf8(ReadFile(ini)); }

    TempDir dir;
    // The settings file lives inside dir, so it is removed along with the fixture.
    std::filesystem::path ini = dir / "W_dx610.ini";
};

TEST_F(MainWindow, ApplicationTitleAndCaption) {
    // The display name set here is application-wide, while the window title is the form's own and
    // carries the full list of models.
    SetApplicationTitle();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "DX-610 - nastavení modulu");
    const auto form = Make();
    EXPECT_EQ(form->windowTitle(), " DX-610, 611, 612, 613, 614  -  nastavení modulu");
}

TEST_F(MainWindow, MenuBarAsTheTableGivesIt) {
    const auto form = Make();
    const QMenuBar* bar = form->menuBar();
    // A non-native bar keeps the menus inside the window, where their geometry and keyboard
    // navigation can be measured on every platform.
    EXPECT_FALSE(bar->isNativeMenuBar());
    QList<QAction*> top = bar->actions();
    // Separators are dropped so the indexes below count only real items.
    top.removeIf([](const QAction* a) { return a->isSeparator(); });
    // The table's menus come first, in its order, and "Nápověda" last; menus added later
    // stand between them.
    ASSERT_GE(top.size(), 5);
    ASSERT_EQ(Texts(top.mid(0, 4)),
              QStringList({"&Připojení", "&Nastavení", "&Okamžité hodnoty", "&Konec"}));
    ASSERT_EQ(top.last()->text(), "Nápo&věda");
    // "&Připojení" and "&Konec" are commands of the bar itself.
    EXPECT_EQ(top[0]->menu(), nullptr);
    EXPECT_EQ(top[3]->menu(), nullptr);
    EXPECT_EQ(top[0], Command(*form, "Pipojen1"));
    EXPECT_EQ(top[3], Command(*form, "Konec2"));
    ASSERT_NE(top[1]->menu(), nullptr);
    EXPECT_EQ(Texts(top[1]->menu()->actions()).mid(0, 4),
              QStringList(
                  {"Adresa, rychlost", "Digitální vstupy", "Digitální výstupy", "Restart modulu"}));
    ASSERT_NE(top[2]->menu(), nullptr);
    EXPECT_EQ(Texts(top[2]->menu()->actions()),
              QStringList({"Digitální vstupy", "Digitální výstupy", "Čítače", "Status registr"}));

    // "Nápověda" is a menu of the bar itself, its last one.
    EXPECT_EQ(bar->cornerWidget(Qt::TopRightCorner), nullptr);
    ASSERT_NE(top.last()->menu(), nullptr);
    EXPECT_EQ(Texts(top.last()->menu()->actions()), QStringList({"O programu", "Nápověda"}));
    for (const char* name :
         {"NastavAdresaRychlost1", "NastavDIN1", "NastavDOUT1", "RestartModulu1", "OkamDIN1",
          "OkamDOUT1", "OkamCNT", "StatusRegistr1", "Oprogramu1", "Npovda2"})
        EXPECT_NE(Command(*form, name), nullptr) << name;
}

TEST_F(MainWindow, HelpStandsAtTheRightEndAndTheWindowIsCentred) {
    QApplication::setStyle("Fusion");
    const auto form = Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QMenuBar* bar = form->menuBar();
    const QRect help = bar->actionGeometry(HelpMenu(*form)->menuAction());
    ASSERT_FALSE(help.isEmpty());
    EXPECT_GT(help.left(), bar->actionGeometry(Command(*form, "Konec2")).right());
    // Allows 8 pixels for the bar's margin and frame at the right end.
    EXPECT_GE(help.right(), bar->width() - 8);

    const QPoint screenCentre = form->screen()->availableGeometry().center();
    // A tolerance of 2 pixels covers rounding when the free space divides unevenly.
    EXPECT_LE((form->frameGeometry().center() - screenCentre).manhattanLength(), 2);
}

TEST_F(MainWindow, FourStatusPanelsWithTheirTextsAndWidths) {
    const auto form = Make();
    auto* bar = form->findChild<TStatusBar*>("StatusBar1");
    ASSERT_EQ(bar, form->StatusBar1());
    ASSERT_EQ(bar->PanelCount(), 4);
    const struct {
        const char* text;
        int width;
    } panels[] = {{" Modul", 140}, {" Adresa", 80}, {" Rychlost", 120}, {"", 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Panel(*form, i), panels[i].text);
        EXPECT_EQ(bar->findChild<QWidget*>(QString("StatusPanel%1").arg(i))->width(),
                  panels[i].width);
    }
}

TEST_F(MainWindow, RecordGetsDefaultsAndThenTheSettingsFile) {
    const auto fresh = Make();
    ASSERT_NE(fresh->Data(), nullptr);
    EXPECT_EQ(fresh->Data()->ModuleName, "???");
    EXPECT_EQ(fresh->Data()->Kind, ikSerial);

    // The section and key names are written in CP1250 with CRLF line ends. "DX-1738" selects the
    // LAN converter. No speed is given, so Speed keeps its default of 9600.
    WriteFile(ini,
              Utf8ToCp1250(
                  "[Připojení]\r\nRozhraní=DX-1738\r\nAdresa=7\r\n[DX-1738]\r\nUDP port=6001\r\n"));
    const auto loaded = Make();
    EXPECT_EQ(loaded->Data()->Kind, ikLanConverter);
    EXPECT_EQ(loaded->Data()->Address, 7);
    EXPECT_EQ(loaded->Data()->UdpPort, 6001);
    EXPECT_EQ(loaded->Data()->Speed, 9600);
}

TEST_F(MainWindow, CancelledConnectionDialogStillRewritesThePanels) {
    const auto form = Make();
    bool sawDialog = false;
    // Any modal that is not the connection dialog is closed, so an unexpected window cannot block
    // the trigger below.
    OnModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TFormPripojeni*>(modal);
        sawDialog = dialog != nullptr && dialog->parent() == form.get();
        if (dialog)
            QTest::mouseClick(dialog->ButtonCancel, Qt::LeftButton);
        else
            modal->close();
    });
    Command(*form, "Pipojen1")->trigger();
    EXPECT_TRUE(sawDialog);
    // Even after Cancel, the panels are rewritten from the record's defaults, and no driver is
    // called.
    EXPECT_EQ(Panel(*form, 0), " Modul  ???");
    EXPECT_EQ(Panel(*form, 1), " Adresa  1");
    EXPECT_EQ(Panel(*form, 2), " Rychlost  9600Bd");
    EXPECT_EQ(Panel(*form, 3), "");
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(MainWindow, EveryDialogCommandOpensItsDialogOwnedByTheMainWindow) {
    const struct {
        const char* command;
        const char* dialog;
    } cases[] = {
        {"NastavAdresaRychlost1", "dx::TFormNastavAdr"},
        {"NastavDIN1", "dx::TFormNastavDIN"},
        {"NastavDOUT1", "dx::TFormNastavDOUT"},
        {"RestartModulu1", "dx::TFormRestartModulu"},
        {"OkamDIN1", "dx::TForm11"},
        {"OkamDOUT1", "dx::TForm9"},
        {"OkamCNT", "dx::TFormOkamCNT"},
        {"StatusRegistr1", "dx::TForm15"},
        {"Oprogramu1", "dx::TFormOProgramu"},
    };
    const auto form = Make();
    form->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        QString opened;
        bool owned = false;
        // Installed before each trigger so that opened and owned describe this case's dialog only.
        OnModal([&](QWidget* modal) {
            opened = modal->metaObject()->className();
            owned = modal->parent() == form.get();
            modal->close();
        });
        Command(*form, c.command)->trigger();
        EXPECT_EQ(opened, c.dialog);
        EXPECT_TRUE(owned);
        // Destroyed once closed: nothing of it stays with the main window.
        EXPECT_TRUE(form->findChildren<QDialog*>().isEmpty());
    }
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(MainWindow, ConnectionShownAfterTheDialogAndReleasedOnceAtClose) {
    const auto form = Make();
    form->show();
    // Index 7 of the speed list stands for 57600 Bd, as the panel shows afterwards. Init connects
    // through the fake driver, and Cancel then closes the dialog with the connection kept.
    OnModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TFormPripojeni*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->EditAddress->setText("12");
        dialog->ComboSpeed->setCurrentIndex(7);
        QTest::mouseClick(dialog->ButtonInit, Qt::LeftButton);
        QTest::mouseClick(dialog->ButtonCancel, Qt::LeftButton);
    });
    Command(*form, "Pipojen1")->trigger();
    EXPECT_EQ(Panel(*form, 0), " Modul  DX-614   v.3.00");
    EXPECT_EQ(Panel(*form, 1), " Adresa  12");
    EXPECT_EQ(Panel(*form, 2), " Rychlost  57600Bd");
    ASSERT_TRUE(form->Data()->Connected);

    // Closing the window releases the driver with exactly one Done call, whose argument 0x1234
    // comes from the fake. It also frees the record and writes the connection settings.
    Command(*form, "Konec2")->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Data(), nullptr);
    ASSERT_EQ(fake::CallsOf("Done").size(), 1u);
    EXPECT_EQ(fake::CallsOf("Done")[0].args, std::vector<uint32_t>{0x1234});
    const std::string text = IniText();
    EXPECT_NE(text.find("Rozhraní=COMx"), std::string::npos) << text;
    EXPECT_NE(text.find("Adresa=12"), std::string::npos) << text;
    EXPECT_NE(text.find("Rychlost=57600"), std::string::npos) << text;

    // Data is already null after the first close, so nothing is released twice.
    form->close(); // a second close finds nothing left to do
    EXPECT_EQ(fake::CallsOf("Done").size(), 1u);
}

TEST_F(MainWindow, ClosingWithoutConnectionWritesTheSettingsAndCallsNoDriver) {
    const auto form = Make();
    form->show();
    form->close();
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_NE(IniText().find("Rozhraní=COMx"), std::string::npos);
    EXPECT_NE(IniText().find("Číslo portu=1"), std::string::npos);
}

TEST_F(MainWindow, SettingsThatCannotBeWrittenAreReportedAndTheWindowStillCloses) {
    // A plain file stands where a folder is needed, so the settings file can never be created
    // beneath it.
    WriteFile(dir / "not-a-folder", "x");
    const auto file = dir / "not-a-folder" / "W_dx610.ini";
    const auto form = Make({.settingsFile = file, .createRecord = {}});
    form->show();
    QString message;
    OnModal([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) message = box->text();
        modal->close();
    });
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Data(), nullptr);
    EXPECT_TRUE(message.startsWith("Nastavení programu nelze uložit do souboru\n"))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromStdString(file.string()))) << message.toStdString();
    EXPECT_TRUE(message.contains("Důvod: ")) << message.toStdString();
}

TEST_F(MainWindow, WithoutRecordTheCommandsDoNothingAndNothingIsSaved) {
    // A factory that returns an empty pointer makes the window run without a record.
    const auto form =
        Make({.settingsFile = ini, .createRecord = [] { return std::unique_ptr<TData>(); }});
    EXPECT_EQ(form->Data(), nullptr);
    EXPECT_EQ(Panel(*form, 3), " Nelze vytvořit datové struktury programu");
    // The flag is shared with the handler by ownership, so the handler refers to no local of the
    // test.
    auto sawModal = std::make_shared<bool>(false);
    OnModal([sawModal](QWidget* modal) {
        *sawModal = true;
        modal->close();
    });
    Command(*form, "Pipojen1")->trigger();
    EXPECT_EQ(Panel(*form, 0), " Modul");
    form->close();
    // With no record there is nothing to save, so no settings file appears.
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_FALSE(*sawModal);
}

// Real key events, through the window as the platform delivers them: the access key
// opens "Nápověda", and Left and Right move between it and its neighbours, round the bar.
TEST_F(MainWindow, HelpIsAMenuTheKeyboardReaches) {
    QApplication::setStyle("Fusion");
    const auto form = Make();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QWindow* window = form->windowHandle();
    const QMenuBar* bar = form->menuBar();
    QMenu* help = HelpMenu(*form);
    ASSERT_NE(help, nullptr);

    // Alt+V is the access key of "Nápo&věda".
    QTest::keyClick(window, Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(bar->activeAction(), help->menuAction());
    EXPECT_EQ(QApplication::activePopupWidget(), help);

    // Its left neighbour is the item before it ("&Konec", or a menu added after the table's).
    QList<QAction*> top = bar->actions();
    top.removeIf([](const QAction* a) { return a->isSeparator(); });
    // The item just before Help. Which one it is depends on whether menus were added after the
    // table's.
    const QString before = top[top.size() - 2]->text();
    const struct {
        Qt::Key key;
        QString active; // text of the bar's item then active
    } steps[] = {
        {Qt::Key_Left, before},      {Qt::Key_Right, "Nápo&věda"}, {Qt::Key_Right, "&Připojení"},
        {Qt::Key_Left, "Nápo&věda"}, {Qt::Key_Left, before},
    };
    // Left goes from Help to its neighbour and Right comes back. Right from Help wraps round to
    // "&Připojení", Left from there wraps back to Help, and a last Left goes to the neighbour
    // again.
    for (const auto& step : steps) {
        QTest::keyClick(window, step.key);
        ASSERT_NE(bar->activeAction(), nullptr) << step.active.toStdString();
        EXPECT_EQ(bar->activeAction()->text(), step.active);
    }
    // The first Escape closes the open menu and the second leaves the bar, so no popup outlives
    // the test.
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Escape);
}

// Assistive technology sees "Nápověda" as an item of the menu bar, like the others.
TEST_F(MainWindow, HelpIsInTheAccessibilityTree) {
    const auto form = Make();
    form->show();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form->menuBar());
    ASSERT_NE(bar, nullptr);
    QStringList items;
    // Only menu items with a name count. Their names carry no access-key ampersands, unlike the
    // action texts.
    for (int i = 0; i < bar->childCount(); ++i)
        if (QAccessibleInterface* item = bar->child(i); item &&
                                                        item->role() == QAccessible::MenuItem &&
                                                        !item->text(QAccessible::Name).isEmpty())
            items << item->text(QAccessible::Name);
    ASSERT_GE(items.size(), 5);
    EXPECT_EQ(items.mid(0, 4),
              QStringList({"Připojení", "Nastavení", "Okamžité hodnoty", "Konec"}));
    EXPECT_EQ(items.last(), "Nápověda");
}

// A menu added to the bar later, at its end or before "Nápověda", stands on the left with
// the others; "Nápověda" stays the last menu, at the right end.
TEST_F(MainWindow, HelpStaysLastWhenAMenuIsAdded) {
    QApplication::setStyle("Fusion");
    for (bool beforeHelp : {false, true}) {
        SCOPED_TRACE(beforeHelp ? "inserted before it" : "added at the end");
        const auto form = Make();
        QMenuBar* bar = form->menuBar();
        QMenu* help = HelpMenu(*form);
        const auto items = [bar] {
            QList<QAction*> top = bar->actions();
            top.removeIf([](const QAction* a) { return a->isSeparator(); });
            return top;
        };
        QStringList expected = Texts(items());
        auto* extra = new QMenu("&Zkouška", bar);
        if (beforeHelp)
            bar->insertMenu(help->menuAction(), extra);
        else
            bar->addMenu(extra);
        // In both cases the extra menu is expected just before Help, which stays last even after
        // addMenu.
        expected.insert(expected.size() - 1, "&Zkouška");
        const QList<QAction*> top = items();
        EXPECT_EQ(Texts(top), expected);
        EXPECT_EQ(Texts(top.mid(0, 4)),
                  QStringList({"&Připojení", "&Nastavení", "&Okamžité hodnoty", "&Konec"}));
        // Wide enough that the added menus leave room between them and the right end.
        form->resize(900, form->height());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // With the extra menu second to last and Help last, top.size() - 3 is the item just before
        // the extra menu.
        const QRect neighbour = bar->actionGeometry(top[top.size() - 3]);
        const QRect added = bar->actionGeometry(extra->menuAction());
        const QRect right = bar->actionGeometry(help->menuAction());
        EXPECT_LE(added.left() - neighbour.right(), 20) << "beside the others";
        // More than 20 pixels of gap shows that Help sits apart at the right end and not next to
        // the added menu.
        EXPECT_GT(right.left(), added.right() + 20);
        EXPECT_GE(right.right(), bar->width() - 8);
    }
}

// The module panel grows to the longest text the identification can give: eight name
// characters and four version characters, each the widest the module can send.
TEST_F(MainWindow, ModulePanelShowsTheLongestIdentificationInFull) {
    // Searches the CP1250 bytes 0x20 to 0xFF for the one drawn widest in the label font, starting
    // from 'W'. On a tie the earlier byte is kept.
    const QFontMetrics metrics(QApplication::font("QLabel"));
    uint8_t widest = 'W';
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        const QString c = QString::fromStdString(Cp1250ToUtf8(std::string(1, char(byte))));
        if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(QString::fromStdString(
                                               Cp1250ToUtf8(std::string(1, char(widest))))))
            widest = static_cast<uint8_t>(byte);
    }
    // One ordinary identification, then one made of twelve copies of the widest character, which
    // gives the longest text the panel can ever show.
    for (const std::array<std::array<uint8_t, 4>, 3>& reply :
         {std::array<std::array<uint8_t, 4>, 3>{
              {{'D', 'X', '-', '6'}, {'1', '0', ' ', ' '}, {'9', '.', '9', '9'}}},
          std::array<std::array<uint8_t, 4>, 3>{{{widest, widest, widest, widest},
                                                 {widest, widest, widest, widest},
                                                 {widest, widest, widest, widest}}}}) {
        // The reply is captured by value, so the responder stays valid after this loop iteration
        // ends.
        fake::SetResponder([reply](const std::vector<uint32_t>& frame) {
            fake::Reply r;
            if (frame[1] == 200 && frame[2] < 3) r.data = reply[frame[2]];
            return r;
        });
        const auto form = Make();
        form->show();
        {
            // Connects directly through a dialog of its own, kept in a block so that dialog is
            // destroyed before the connection command opens another.
            TFormPripojeni dialog;
            dialog.SetData(form->Data());
            dialog.ButtonInitClick();
            ASSERT_TRUE(form->Data()->Connected) << dialog.PanelStatus->text().toStdString();
        }
        // The connection command shows what the record holds when its dialog closes.
        OnModal([](QWidget* modal) { modal->close(); });
        Command(*form, "Pipojen1")->trigger();
        // Pending layout requests are delivered first, so the panel is measured at its new width.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto* panel = form->StatusBar1()->findChild<QLabel*>("StatusPanel0");
        const QString text = panel->text();
        EXPECT_EQ(text, " Modul  " + QString::fromStdString(form->Data()->ModuleName));
        EXPECT_GE(panel->width(), 140);
        // The text must fit inside the panel's contents, not just its outer width.
        EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(text))
            << text.toStdString();
        // The other panels keep their places beside it.
        const auto* address = form->StatusBar1()->findChild<QLabel*>("StatusPanel1");
        // The address panel begins to the right of the module panel, so the widened panel does not
        // overlap it.
        EXPECT_GE(address->geometry().left(), panel->geometry().right());
        form->close();
    }
}

} // namespace
} // namespace dxtest
