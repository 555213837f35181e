// The port list as a person uses it, offscreen: what its rows show, adapters plugged
// in and pulled out while it is open, choosing with the mouse and with the keyboard,
// a device gone before it was chosen, and the connection dialog's "…" button.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "ComPortMap.h"
#include "PortListDialog.h"
#include "PortPeers.h"
#include "Pripojeni.h"
#include "TempDir.h"

namespace porttest {
namespace {

namespace fs = std::filesystem;

const std::string kFtdi = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

class PortListDialog : public ::testing::Test {
  protected:
    PortListDialog() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        fs::create_directories(stable);
        options.stableFolder = stable;
        options.useUdev = false;
    }
    void Open() {
        form = std::make_unique<dx::TFormPorty>(nullptr, options);
        form->show();
    }
    QString Cell(const Pty& pty, int column) {
        const int row = form->RowOfDevice(QString::fromStdString(pty.Device().string()));
        const auto* item = row >= 0 ? form->TablePorts->item(row, column) : nullptr;
        return item ? item->text() : QString();
    }
    bool Shown(const Pty& pty) {
        return form->RowOfDevice(QString::fromStdString(pty.Device().string())) >= 0;
    }
    void Select(const Pty& pty) {
        const int row = form->RowOfDevice(QString::fromStdString(pty.Device().string()));
        ASSERT_GE(row, 0);
        const QRect cell = form->TablePorts->visualItemRect(form->TablePorts->item(row, 2));
        QTest::mouseClick(form->TablePorts->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(form->TablePorts->currentRow(), row);
    }

    dxtest::TempDir dir;
    fs::path stable = dir / "by-id";
    dxports::ListOptions options;
    std::unique_ptr<dx::TFormPorty> form;
};

TEST_F(PortListDialog, RowsShowNumberNamesAndState) {
    Pty ftdi, linked, held;
    fs::create_symlink(ftdi.Device(), stable / kFtdi);
    ASSERT_FALSE(dxports::LinkPort("COM6", linked.Device()));
    ASSERT_FALSE(dxports::LinkPort("COM8", held.Device()));
    OtherProgram sleeper(held.Device());
    Open();
    EXPECT_EQ(form->windowTitle(), "Sériové porty");
    QStringList headers;
    for (int c = 0; c < form->TablePorts->columnCount(); ++c)
        headers << form->TablePorts->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"COM", "Stálý název", "Zařízení", "Výrobce", "Výrobek",
                                    "Sériové číslo", "Ovladač", "Stav"}));
    struct Case {
        const Pty& pty;
        QString com, stableName, state;
    };
    const Case cases[] = {
        {ftdi, "", QString::fromStdString(kFtdi), "volný"},
        {linked, "COM6", "", "volný"},
        {held, "COM8", "", QString("používá jiný program: sleep (PID %1)").arg(sleeper.Pid())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pty.Device().string());
        EXPECT_EQ(Cell(c.pty, 0), c.com);
        EXPECT_EQ(Cell(c.pty, 1), c.stableName);
        EXPECT_EQ(Cell(c.pty, 2), QString::fromStdString(c.pty.Device().string()));
        EXPECT_EQ(Cell(c.pty, 7), c.state);
    }
    EXPECT_EQ(form->ButtonRefresh->text(), "Obnovit");
    EXPECT_EQ(form->ButtonChoose->text(), "Vybrat");
    EXPECT_EQ(form->ButtonCancel->text(), "Zrušit");
    EXPECT_FALSE(form->ButtonChoose->isEnabled()); // nothing selected yet
}

TEST_F(PortListDialog, FollowsAdaptersPluggedInAndPulledOutWhileOpen) {
    Pty first;
    fs::create_symlink(first.Device(), stable / kFtdi);
    Open();
    ASSERT_TRUE(form->TimerRefresh->isActive());
    Select(first);
    {
        Pty plugged;
        fs::create_symlink(plugged.Device(), stable / "usb-1a86_USB_Serial-if00-port0");
        // The refresh runs in the background: on a loaded machine it may take a while.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(plugged); }, 10000));
        // The selection stays on its device.
        EXPECT_EQ(form->DeviceOfRow(form->TablePorts->currentRow()),
                  QString::fromStdString(first.Device().string()));
        const std::string gone = plugged.Device().string();
        plugged.Close();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return form->RowOfDevice(QString::fromStdString(gone)) < 0; }, 10000));
    }
    // "Obnovit" by hand, with the timer stopped: a port linked meanwhile shows at once.
    form->TimerRefresh->stop();
    Pty linked;
    ASSERT_FALSE(dxports::LinkPort("COM21", linked.Device()));
    EXPECT_FALSE(Shown(linked));
    QTest::mouseClick(form->ButtonRefresh, Qt::LeftButton);
    EXPECT_EQ(Cell(linked, 0), "COM21");
    form->close();
    EXPECT_FALSE(form->TimerRefresh->isActive());
}

// The refresh every second changes nothing the person did: with the table focused but
// no row chosen, no row gets selected by itself ("Vybrat" and Enter stay without a
// port), and the last column keeps filling the table's width.
TEST_F(PortListDialog, TheAutomaticRefreshSelectsNothingAndKeepsTheLastColumnStretched) {
    Pty first;
    fs::create_symlink(first.Device(), stable / kFtdi);
    Open();
    QApplication::setActiveWindow(form.get());
    form->TablePorts->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->TablePorts->hasFocus(); }, 2000));
    {
        Pty plugged; // a change, so that the refresh fills the table again
        fs::create_symlink(plugged.Device(), stable / "usb-1a86_USB_Serial-if00-port0");
        // The refresh runs in the background: on a loaded machine it may take a while.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(plugged); }, 10000));
    }
    EXPECT_TRUE(form->TablePorts->selectedItems().isEmpty());
    EXPECT_FALSE(form->ButtonChoose->isEnabled());
    QTest::keyClick(form->TablePorts, Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), 0);
    const QHeaderView* header = form->TablePorts->horizontalHeader();
    const int last = form->TablePorts->columnCount() - 1;
    EXPECT_EQ(header->sectionViewportPosition(last) + header->sectionSize(last),
              form->TablePorts->viewport()->width());
}

TEST_F(PortListDialog, ChoosingGivesTheNumberAndAGoneDeviceSaysSo) {
    Pty ftdi, gone;
    fs::create_symlink(ftdi.Device(), stable / kFtdi);
    fs::create_symlink(gone.Device(), stable / "usb-Silicon_Labs_CP2102-if00-port0");
    Open();
    form->TimerRefresh->stop(); // the device goes while the list still shows it

    Select(gone);
    const QString goneDevice = QString::fromStdString(gone.Device().string());
    gone.Close();
    QTest::mouseClick(form->ButtonChoose, Qt::LeftButton);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ChosenNumber(), 0u);
    EXPECT_EQ(form->LabelStatus->text(),
              "zařízení " + goneDevice + " už není připojeno; připojte je a obnovte seznam");
    EXPECT_LT(form->RowOfDevice(goneDevice), 0);

    // A double click on the adapter gives it the lowest free number, linked by its
    // stable name.
    const int row = form->RowOfDevice(QString::fromStdString(ftdi.Device().string()));
    ASSERT_GE(row, 0);
    const QRect cell = form->TablePorts->visualItemRect(form->TablePorts->item(row, 2));
    // A double click reaches a view as a click followed by the double click.
    QTest::mouseClick(form->TablePorts->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(form->TablePorts->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    const unsigned n = form->ChosenNumber();
    ASSERT_NE(n, 0u);
    EXPECT_EQ(fs::read_symlink(dxports::PortsFolder() / dxports::ComPortName(n)), stable / kFtdi);
}

TEST_F(PortListDialog, TheConnectionDialogsButtonPutsTheChosenNumberInTheField) {
    Pty module;
    ASSERT_FALSE(dxports::LinkPort("COM12", module.Device()));
    dx::TData data;
    dx::SetDefaults(&data);
    dx::TFormPripojeni connection;
    connection.SetData(&data);
    connection.show();
    struct Kind {
        int kind;
        bool button;
    };
    for (const Kind k : {Kind{0, true}, Kind{4, false}, Kind{6, false}, Kind{5, true}}) {
        connection.ComboInterface->setCurrentIndex(k.kind);
        EXPECT_EQ(connection.ButtonPorts->isVisible(), k.button) << "kind " << k.kind;
    }
    EXPECT_EQ(connection.ButtonPorts->text(), "…");

    // In the list: the keyboard moves to the row of COM12, Enter chooses it.
    QString seen;
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<dx::TFormPorty*>(QApplication::activeModalWidget());
        if (!list) return;
        const int row = list->RowOfDevice(QString::fromStdString(module.Device().string()));
        seen = list->windowTitle();
        list->TablePorts->setFocus();
        QTest::keyClick(list->TablePorts, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(list->TablePorts, Qt::Key_Down);
        QTest::keyClick(list->TablePorts, Qt::Key_Return);
        if (list->isVisible()) list->reject(); // never leave the test waiting
    });
    QTest::mouseClick(connection.ButtonPorts, Qt::LeftButton);
    EXPECT_EQ(seen, "Sériové porty");
    EXPECT_EQ(connection.EditParam1->text(), "12");
    EXPECT_EQ(data.ComPort, 1); // the record takes it only when the connection is made
}

} // namespace
} // namespace porttest
