// The scan dialog, opened offscreen from the connection dialog's button and run against
// the real driver libraries and the virtual module: it finds the modules of the line the
// connection dialog describes, stops, reports a line that cannot be opened, and the
// module chosen fills the connection dialog, ready for "Inicializace připojení".
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <unistd.h>

#include "ComPortMap.h"
#include "DriverCodes.h"
#include "LineSettings.h"
#include "OnModal.h"
#include "Pripojeni.h"
#include "Rxxx738.h"
#include "ScanDialog.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using namespace dx;

constexpr unsigned kCom = 13;
constexpr int kLongEnough = 30000; // ms: a scan of a few dozen addresses takes seconds
constexpr int k19200 = 5, k115200 = 8;

struct Module {
    uint8_t address;
    int model;
    uint8_t speedCode;
    uint8_t parity;
};

struct LineCase {
    const char* name;
    int kind;
    uint8_t protocol;
    std::vector<Module> modules;
    std::vector<int> speeds;   // ticked in the scan dialog
    std::vector<int> parities; // Modbus RTU
    int pick;                  // the row chosen
    bool doubleClick;          // or "Použít"
};

const LineCase kLines[] = {
    {"PtyQLink",
     ikSerial,
     0,
     {{4, 611, k19200, 0}, {9, 613, k115200, 0}},
     {k19200, k115200},
     {},
     0,
     true},
    {"PtyModbus",
     ikSerialModbus,
     1,
     {{3, 612, k115200, 2}, {6, 614, k115200, 1}},
     {k115200},
     {1, 2},
     1,
     false},
    {"Udp", ikLanConverter, 0, {{2, 610, 4, 0}, {14, 612, 4, 0}}, {4}, {}, 1, true},
};

// Runs action on the modal scan dialog the click opens; whatever the action leaves
// open is closed, so that a failed check cannot leave the test waiting.
void WithScanDialog(QPushButton* button, const std::function<void(ScanDialog&)>& action) {
    OnModal([action](QWidget* modal) {
        auto* scan = qobject_cast<ScanDialog*>(modal);
        ASSERT_NE(scan, nullptr);
        struct Closer {
            ScanDialog* d;
            ~Closer() {
                if (d->isVisible()) d->reject();
            }
        } closer{scan};
        action(*scan);
    });
    QTest::mouseClick(button, Qt::LeftButton);
}

QString Cell(const QTableWidget* t, int row, int column) {
    const QTableWidgetItem* item = t->item(row, column);
    return item ? item->text() : QString();
}

class ScanDialogFixture : public ::testing::Test {
  protected:
    ScanDialogFixture() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        UseRealDrivers();
        SetDefaults(&data);
        form.SetData(&data);
    }
    ~ScanDialogFixture() override {
        if (data.Connected && data.DriverHandle != 0) {
            uint32_t handle = data.DriverHandle;
            ReleaseDriver(data.Kind, handle);
        }
    }

    // The connection dialog filled for the line as a person would.
    void Describe(const LineCase& c) {
        for (const Module& m : c.modules)
            bus.AddModule({.address = m.address,
                           .model = m.model,
                           .protocol = c.protocol,
                           .speedCode = m.speedCode,
                           .parity = m.parity});
        form.show();
        form.ComboInterface->setCurrentIndex(c.kind);
        if (c.kind == ikLanConverter) {
            Type(form.EditParam1, "127.0.0.1");
            Type(form.EditParam2, QString::number(bus.ServeUdp()));
            Type(form.EditParam3, "1000");
        } else {
            bus.LinkComPort(kCom);
            Type(form.EditParam1, QString::number(kCom));
        }
        form.ComboSpeed->setCurrentIndex(c.speeds.front());
        if (!c.parities.empty()) form.ComboParity->setCurrentIndex(c.parities.front());
    }
    static void Type(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    static void Range(ScanDialog& scan, int first, int last) {
        scan.SpinFrom->setValue(first);
        scan.SpinTo->setValue(last);
    }
    static bool WaitForEnd(ScanDialog& scan) {
        return QTest::qWaitFor([&] { return !scan.Running(); }, kLongEnough);
    }

    TempDir dir;
    dxsim::VirtualBus bus;
    TData data;
    TFormPripojeni form;
};

class ScanDialogTest : public ScanDialogFixture, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ScanDialogTest, FindsTheModulesAndTheChosenOneFillsTheConnectionDialog) {
    const LineCase& c = GetParam();
    Describe(c);
    std::vector<QStringList> rows;
    WithScanDialog(form.ButtonScan, [&](ScanDialog& scan) {
        // It starts from the connection dialog's speed and parity, the whole range and
        // the wait of the line's speed.
        EXPECT_EQ(scan.windowTitle(), " Vyhledání modulů");
        EXPECT_EQ(scan.SpinFrom->value(), 0);
        EXPECT_EQ(scan.SpinTo->value(), 255);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(scan.CheckSpeed[i]->isChecked(), i == c.speeds.front()) << i;
        EXPECT_EQ(scan.CheckParity[0]->isVisible(), c.kind == ikSerialModbus);
        EXPECT_EQ(scan.SpinWait->text(), "podle rychlosti");
        EXPECT_FALSE(scan.ButtonStop->isEnabled());

        Range(scan, 0, 15);
        for (int s : c.speeds)
            scan.CheckSpeed[s]->setChecked(true);
        for (int p : c.parities)
            scan.CheckParity[p]->setChecked(true);
        QTest::mouseClick(scan.ButtonStart, Qt::LeftButton);
        EXPECT_TRUE(scan.Running());
        EXPECT_TRUE(scan.ButtonStop->isEnabled());
        EXPECT_FALSE(scan.ButtonStart->isEnabled());
        ASSERT_TRUE(WaitForEnd(scan));

        EXPECT_EQ(scan.LabelStatus->text(),
                  QString("Hotovo. Nalezené moduly: %1").arg(c.modules.size()));
        EXPECT_EQ(scan.ProgressScan->value(), scan.ProgressScan->maximum());
        EXPECT_EQ(scan.ProgressScan->maximum(),
                  16 * int(c.speeds.size()) * std::max<int>(1, int(c.parities.size())));
        ASSERT_EQ(scan.TableFound->rowCount(), int(c.modules.size()));
        for (int r = 0; r < scan.TableFound->rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < 5; ++col)
                cells << Cell(scan.TableFound, r, col);
            rows.push_back(cells);
        }
        const int row = c.pick;
        if (c.doubleClick) {
            QWidget* cells = scan.TableFound->viewport();
            const QRect at = scan.TableFound->visualItemRect(scan.TableFound->item(row, 3));
            QTest::mouseClick(cells, Qt::LeftButton, {}, at.center());
            QTest::mouseDClick(cells, Qt::LeftButton, {}, at.center());
        } else {
            scan.TableFound->selectRow(row);
            QTest::mouseClick(scan.ButtonUse, Qt::LeftButton);
        }
        EXPECT_FALSE(scan.isVisible());
    });

    // Every module, with its name and firmware version, at its speed and parity.
    std::set<QStringList> expected, got(rows.begin(), rows.end());
    const QStringList parityText = {"sudá", "lichá", "žádná"};
    for (const Module& m : c.modules)
        expected.insert({QString::number(m.address),
                         QString("%1 Bd").arg(SpeedOfPosition(m.speedCode)),
                         c.kind == ikSerialModbus ? parityText[m.parity] : "-",
                         QString("DX-%1").arg(m.model), "3.00"});
    EXPECT_EQ(got, expected);

    // The chosen row went into the connection dialog, and it connects.
    ASSERT_GT(rows.size(), size_t(c.pick));
    const QStringList& chosen = rows[c.pick];
    EXPECT_EQ(form.EditAddress->text(), chosen[0]);
    EXPECT_EQ(form.ComboSpeed->currentText(), chosen[1]);
    if (c.kind == ikSerialModbus) {
        EXPECT_EQ(form.ComboParity->currentText(), chosen[2]);
    }
    QTest::mouseClick(form.ButtonInit, Qt::LeftButton);
    EXPECT_EQ(form.PanelStatus->text(),
              "Připojení úspěšně inicializováno. Připojen modul   " + chosen[3] + "   v.3.00");
    EXPECT_TRUE(data.Connected);
}

// "Zastavit" in the middle: the scan ends within one exchange, the table keeps its rows.
// Escape while a scan runs stops it and closes the dialog.
TEST_P(ScanDialogTest, StopsInTheMiddleAndEscapeStopsAndCloses) {
    const LineCase& c = GetParam();
    Describe(c);
    WithScanDialog(form.ButtonScan, [&](ScanDialog& scan) {
        Range(scan, c.modules.front().address, 255);
        for (int p : c.parities)
            scan.CheckParity[p]->setChecked(true);
        QTest::mouseClick(scan.ButtonStart, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scan.TableFound->rowCount() >= 1; }, kLongEnough));
        QTest::mouseClick(scan.ButtonStop, Qt::LeftButton);
        ASSERT_TRUE(WaitForEnd(scan));
        EXPECT_TRUE(scan.LabelStatus->text().startsWith("Zastaveno. Nalezené moduly: "))
            << scan.LabelStatus->text().toStdString();
        EXPECT_GE(scan.TableFound->rowCount(), 1);
        EXPECT_LT(scan.ProgressScan->value(), scan.ProgressScan->maximum());
        EXPECT_TRUE(scan.ButtonStart->isEnabled());

        QTest::mouseClick(scan.ButtonStart, Qt::LeftButton);
        ASSERT_TRUE(scan.Running());
        QTest::keyClick(&scan, Qt::Key_Escape);
        EXPECT_FALSE(scan.Running());
        EXPECT_FALSE(scan.isVisible());
    });
    EXPECT_EQ(form.EditAddress->text(), QString::number(data.Address)); // nothing chosen
}

INSTANTIATE_TEST_SUITE_P(Lines, ScanDialogTest, ::testing::ValuesIn(kLines),
                         [](const auto& line) { return std::string(line.param.name); });

using ScanDialogLine = ScanDialogFixture;

// The scan needs the line: a connection open on it is closed when the scan starts.
TEST_F(ScanDialogLine, OpenConnectionIsClosedForTheScan) {
    Describe(kLines[0]);
    Type(form.EditAddress, "4");
    form.ComboSpeed->setCurrentIndex(k19200);
    QTest::mouseClick(form.ButtonInit, Qt::LeftButton);
    ASSERT_TRUE(data.Connected);
    WithScanDialog(form.ButtonScan, [&](ScanDialog& scan) {
        Range(scan, 0, 7);
        QTest::mouseClick(scan.ButtonStart, Qt::LeftButton);
        EXPECT_FALSE(data.Connected);
        ASSERT_TRUE(WaitForEnd(scan));
        EXPECT_EQ(scan.LabelStatus->text(),
                  "Otevřené připojení bylo uzavřeno. Hotovo. Nalezené moduly: 1");
    });
    EXPECT_FALSE(data.Connected);
}

// A port that is busy or missing stops the scan at once with the driver's text.
TEST_F(ScanDialogLine, BusyOrMissingPortStopsAtOnceWithItsText) {
    Describe(kLines[0]);
    // Another program holds the port, locking it as our drivers do.
    const int other = ::open(bus.ServePty().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(14), dir / "no-such-device"));
    struct Case {
        const char* name;
        int comPort;
        uint32_t code;
    };
    for (const Case& k : {Case{"busy", int(kCom), dxdrv::code::PortBusy},
                          Case{"missing", 14, dxdrv::code::PortMissing}}) {
        Type(form.EditParam1, QString::number(k.comPort));
        WithScanDialog(form.ButtonScan, [&](ScanDialog& scan) {
            Range(scan, 0, 3);
            QTest::mouseClick(scan.ButtonStart, Qt::LeftButton);
            ASSERT_TRUE(WaitForEnd(scan));
            // The driver's text, which names the port and its device.
            EXPECT_TRUE(scan.LabelStatus->text().startsWith(
                QString("Chyba inicializace připojení - port COM%1 (").arg(k.comPort)))
                << k.name << ": " << scan.LabelStatus->text().toStdString();
            EXPECT_EQ(scan.TableFound->rowCount(), 0) << k.name;
            EXPECT_EQ(scan.ProgressScan->value(), 0) << k.name;
            // The whole text, wrapped as in the connection dialog, in a window that
            // kept its width.
            EXPECT_TRUE(scan.LabelStatus->wordWrap()) << k.name;
            EXPECT_LE(scan.LabelStatus->sizeHint().width(), scan.LabelStatus->width() + 1)
                << k.name;
            EXPECT_GE(scan.LabelStatus->height(),
                      scan.LabelStatus->heightForWidth(scan.LabelStatus->width()))
                << k.name;
        });
    }
    ::close(other);
}

// What the scan leaves of the program's connection: a scan that could not open its line
// leaves it open (it is opened again) and the connection dialog says so; a scan that
// ran closed it, and the connection dialog says "not connected" at once.
TEST_F(ScanDialogLine, ConnectionStateAfterTheScan) {
    Describe(kLines[0]);
    Type(form.EditAddress, "4");
    form.ComboSpeed->setCurrentIndex(k19200);
    QTest::mouseClick(form.ButtonInit, Qt::LeftButton);
    ASSERT_TRUE(data.Connected);
    ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(14), dir / "no-such-device"));

    Type(form.EditParam1, "14");
    WithScanDialog(form.ButtonScan, [&](ScanDialog& scan) {
        Range(scan, 0, 3);
        QTest::mouseClick(scan.ButtonStart, Qt::LeftButton);
        ASSERT_TRUE(WaitForEnd(scan));
        EXPECT_TRUE(
            scan.LabelStatus->text().startsWith("Chyba inicializace připojení - port COM14"))
            << scan.LabelStatus->text().toStdString();
    });
    EXPECT_TRUE(data.Connected);
    EXPECT_EQ(form.PanelStatus->text(),
              "Připojení zůstává otevřené – vyhledání modulů nemohlo otevřít linku");
    ASSERT_NE(data.DriverHandle, 0u);

    Type(form.EditParam1, QString::number(kCom));
    WithScanDialog(form.ButtonScan, [&](ScanDialog& scan) {
        Range(scan, 0, 5);
        QTest::mouseClick(scan.ButtonStart, Qt::LeftButton);
        EXPECT_FALSE(data.Connected);
        EXPECT_EQ(form.PanelStatus->text(),
                  "Připojení uzavřeno – linku převzalo vyhledání modulů; připojení znovu "
                  "inicializujte");
        ASSERT_TRUE(WaitForEnd(scan));
        EXPECT_TRUE(scan.ClosedConnection());
    });
    EXPECT_FALSE(data.Connected);
    EXPECT_EQ(form.PanelStatus->text(),
              "Připojení uzavřeno – linku převzalo vyhledání modulů; připojení znovu "
              "inicializujte");
}

// Keys: Tab in the connection dialog visits "…" and "Vyhledat moduly…" beside their
// fields; in the scan dialog the access keys reach the fields and buttons, an address
// that cannot be identified has a row of its own that cannot be chosen, and Enter on a
// module's row is "Použít".
TEST_F(ScanDialogLine, KeysAndTheRowOfAnAddressThatCannotBeIdentified) {
    Describe(kLines[0]);
    bus.AddModule({.address = 2, .model = 612, .speedCode = k19200}).SetFault(dxsim::Fault::BadCrc);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
    for (auto [from, to] : {std::pair<QWidget*, QWidget*>{form.EditParam1, form.ButtonPorts},
                            {form.EditAddress, form.ButtonScan},
                            {form.ButtonScan, form.ComboSpeed}}) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), to) << from->objectName().toStdString();
    }

    WithScanDialog(form.ButtonScan, [&](ScanDialog& scan) {
        scan.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &scan; }));
        QTest::keyClick(&scan, Qt::Key_D, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), scan.SpinTo);
        scan.SpinTo->setValue(5);
        QTest::keyClick(&scan, Qt::Key_A, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), scan.SpinWait);
        QTest::keyClick(&scan, Qt::Key_S, Qt::AltModifier);
        // A mnemonic clicks its button a moment later, as the mouse would.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scan.Running(); }, kLongEnough));
        ASSERT_TRUE(WaitForEnd(scan));
        EXPECT_EQ(scan.LabelStatus->text(),
                  "Hotovo. Nalezené moduly: 1, neidentifikované adresy: 1");
        ASSERT_EQ(scan.TableFound->rowCount(), 2);
        EXPECT_EQ(Cell(scan.TableFound, 0, 0), "2");
        EXPECT_EQ(Cell(scan.TableFound, 0, 3),
                  "odpovídá, ale nelze ji identifikovat – odpovědi se navzájem ruší nebo jsou "
                  "poškozené – dva moduly na jedné adrese?");
        EXPECT_EQ(scan.TableFound->columnSpan(0, 3), 2);
        EXPECT_EQ(Cell(scan.TableFound, 1, 0), "4");
        scan.TableFound->setFocus();
        scan.TableFound->setCurrentCell(0, 0);
        QTest::keyClick(scan.TableFound, Qt::Key_Return);
        EXPECT_TRUE(scan.isVisible()); // nothing to use
        EXPECT_FALSE(scan.ButtonUse->isEnabled());
        scan.TableFound->setCurrentCell(1, 0);
        QTest::keyClick(scan.TableFound, Qt::Key_Return);
        EXPECT_FALSE(scan.isVisible());
    });
    EXPECT_EQ(form.EditAddress->text(), "4");
    EXPECT_EQ(form.ComboSpeed->currentIndex(), k19200);
}

} // namespace
} // namespace dxtest
