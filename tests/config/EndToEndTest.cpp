// The configuration dialogs end to end: the connection dialog, the real driver
// libraries and the virtual module served in-process on a pseudo-terminal that COM7
// stands for. What the dialogs write is checked in the module, and seen to act there.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#include "CommandCodes.h"
#include "ModuleLink.h"
#include "NastavAdr.h"
#include "NastavDIN.h"
#include "NastavDOUT.h"
#include "Pripojeni.h"
#include "RestartModulu.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace {

using namespace std::chrono_literals;

// The port number that the virtual bus's pseudo-terminal is linked as, and that Connect types into
// the dialog.
constexpr unsigned kCom = 7;
constexpr uint32_t kDriverTimeout = 40; // the drivers' code for a module that stays silent

// The config home is pointed at the temporary folder before the real drivers are chosen. dir is
// declared first, so it already exists here. The destructor releases a driver still open, so a
// test that stops early does not leave a library bound.
class ConfigEndToEnd : public ::testing::Test {
  protected:
    ConfigEndToEnd() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); // a private ports folder
        dxtest::UseRealDrivers();
    }
    ~ConfigEndToEnd() override {
        if (dx::ConnectionOpen(&data)) {
            uint32_t handle = data.DriverHandle;
            dx::ReleaseDriver(data.Kind, handle);
        }
    }

    // A module at address 5, 9600 Bd, QLink-2, on the line COM7 stands for.
    dxsim::VirtualModule& AddModule() {
        auto& m = bus.AddModule({.address = 5, .model = 612, .firmware = 300});
        bus.LinkComPort(kCom);
        return m;
    }

    // Opens the connection as the user does in the connection dialog.
    void Connect(unsigned kind, uint8_t address, int speedCode, int parityPosition = 0) {
        // The interface combo index is taken to be the kind number, and speedCode is used directly
        // as the speed index, where 4 is the 9600 Bd the module starts at. The parity combo is
        // touched only for Modbus.
        dx::TFormPripojeni form;
        form.SetData(&data);
        form.show();
        form.ComboInterface->setCurrentIndex(static_cast<int>(kind));
        form.EditParam1->setText(QString::number(kCom));
        if (kind == dx::ikSerialModbus) form.ComboParity->setCurrentIndex(parityPosition);
        form.EditAddress->setText(QString::number(address));
        form.ComboSpeed->setCurrentIndex(speedCode);
        form.ButtonInitClick();
        ASSERT_TRUE(dx::ConnectionOpen(&data)) << form.PanelStatus->text().toStdString();
        ASSERT_EQ(data.Address, address);
    }

    // Every dialog shares the fixture's TData and is shown before any button is clicked.
    template <class Dialog> std::unique_ptr<Dialog> Open() {
        auto d = std::make_unique<Dialog>();
        d->SetData(&data);
        d->show();
        return d;
    }

    // A widget that is not found is reported by name as a failure, and null is still returned to
    // the caller.
    template <class W> static W* Find(QWidget* d, const char* name) {
        W* w = d->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Click(QWidget* d, const char* button) { Find<QPushButton>(d, button)->click(); }

    // One exchange with the module through the program's transaction.
    dx::TTransaction Exchange(uint8_t command, uint8_t object, uint8_t d1 = 0) {
        dx::TTransaction t;
        t.Command = command;
        t.Object = object;
        t.D1 = d1;
        dx::Exchange(data, data.Address, t);
        return t;
    }

    // Members are destroyed in reverse order: data, then bus, then dir. The destructor body, which
    // releases the driver, runs before any of them.
    dxtest::TempDir dir;
    dxsim::VirtualBus bus;
    dx::TData data;
};

// New address, speed, protocol and parity written, restarted into, and found again.
TEST_F(ConfigEndToEnd, CommunicationSettingsMoveTheModule) {
    const struct {
        const char* name;
        uint8_t address;
        uint8_t speedCode;
        uint8_t protocol;
        uint8_t parity;
        unsigned kind; // the kind that reaches it afterwards
    } cases[] = {{"QLink-2 at 19200 Bd", 9, 5, 0, 0, dx::ikSerial},
                 // A pseudo-terminal carries no parity bit: Modbus without parity.
                 {"Modbus at 38400 Bd", 12, 6, 1, 2, dx::ikSerialModbus}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own bus, with a module at address 5 linked as COM7, and a fresh
        // TData. The second case therefore starts from defaults rather than from the settings the
        // first one moved.
        dxsim::VirtualBus caseBus;
        auto& m = caseBus.AddModule({.address = 5, .model = 612, .firmware = 300});
        caseBus.LinkComPort(kCom);
        data = dx::TData{};
        Connect(dx::ikSerial, 5, 4);

        auto adr = Open<dx::TFormNastavAdr>();
        // Button2 reads the module's settings into the fields, Button1 writes them, and Button3
        // copies the address into data.Config.
        Click(adr.get(), "Button2");
        EXPECT_EQ(adr->StatusText(), " Konfigurace přečtena.");
        EXPECT_EQ(Find<QLineEdit>(adr.get(), "EditAddress")->text(), "5");
        EXPECT_EQ(Find<QComboBox>(adr.get(), "ComboSpeed")->currentText(), "9600 Bd");
        EXPECT_EQ(Find<QComboBox>(adr.get(), "ComboProtocol")->currentText(), "QLink-2");

        Find<QLineEdit>(adr.get(), "EditAddress")->setText(QString::number(c.address));
        // The address dialog's speed list starts two codes later than the speed code. Code 5 is
        // index 3 here, while register 62 receives 5.
        Find<QComboBox>(adr.get(), "ComboSpeed")->setCurrentIndex(c.speedCode - 2);
        auto* protocol = Find<QComboBox>(adr.get(), "ComboProtocol");
        protocol->setCurrentIndex(c.protocol);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices. It is
        // emitted by hand so that the dialog reacts to the new protocol as it would to the user.
        emit protocol->activated(c.protocol);
        Find<QComboBox>(adr.get(), "ComboParity")->setCurrentIndex(c.parity);
        Click(adr.get(), "Button1");
        EXPECT_EQ(adr->StatusText(), " Konfigurace zapsána.");
        EXPECT_EQ(m.Register(63), c.address);
        EXPECT_EQ(m.Register(62), c.speedCode);
        EXPECT_EQ(m.Register(60), c.parity);
        EXPECT_EQ(m.Register(59), c.protocol);
        // The written registers do not move the module until the restart, so it still answers at
        // address 5.
        EXPECT_EQ(m.ActiveAddress(), 5) << "takes effect at the restart";
        Click(adr.get(), "Button3");
        EXPECT_EQ(data.Config.Address, c.address);
        adr.reset();

        auto restart = Open<dx::TFormRestartModulu>();
        Click(restart.get(), "Button1");
        EXPECT_EQ(restart->StatusText(), " Modul restartován.");
        restart.reset();
        // After the restart the module runs with exactly the address, protocol, speed code and
        // parity that were written.
        EXPECT_EQ(m.Active(),
                  (dxsim::ActiveSettings{c.address, c.protocol, c.speedCode, c.parity}));

        // The old line set-up no longer reaches it.
        auto stale = Open<dx::TFormNastavAdr>();
        // The connection still uses the old settings, so the read fails with the status-bar text
        // for the driver's timeout code.
        Click(stale.get(), "Button2");
        EXPECT_EQ(stale->StatusText(), dx::StatusBarText(data, kDriverTimeout));
        stale.reset();

        Connect(c.kind, c.address, c.speedCode, c.parity);
        auto again = Open<dx::TFormNastavAdr>();
        Click(again.get(), "Button2");
        EXPECT_EQ(again->StatusText(), " Konfigurace přečtena.");
        EXPECT_EQ(Find<QLineEdit>(again.get(), "EditAddress")->text(), QString::number(c.address));
        EXPECT_EQ(Find<QComboBox>(again.get(), "ComboSpeed")->currentIndex(), c.speedCode - 2);
        EXPECT_EQ(Find<QComboBox>(again.get(), "ComboProtocol")->currentIndex(), c.protocol);
        again.reset();
        // The driver is released here because the next pass replaces data with a fresh TData and
        // would lose this handle.
        uint32_t handle = data.DriverHandle;
        dx::ReleaseDriver(data.Kind, handle);
        data.Connected = false;
    }
}

TEST_F(ConfigEndToEnd, InputNegationActsOnTheReportedInputs) {
    auto& m = AddModule();
    Connect(dx::ikSerial, 5, 4);
    auto din = Open<dx::TFormNastavDIN>();
    Click(din.get(), "Button2");
    EXPECT_EQ(din->StatusText(), " Konfigurace přečtena.");
    for (int n = 1; n <= 4; ++n)
        Find<QCheckBox>(din.get(), QString("CheckBox%1").arg(n).toUtf8())->setChecked(n % 2 == 0);
    Click(din.get(), "Button1");
    EXPECT_EQ(din->StatusText(), " Konfigurace zapsána.");
    EXPECT_EQ(m.Register(33), 10);

    // Inputs 0b0011 combined with the negation mask 0b1010 by exclusive or are reported as 0b1001.
    m.SetInputs(0b0011);
    const auto t = Exchange(dx::cmd::ReadObject, dx::obj::IoLines);
    EXPECT_EQ(t.Status, 0);
    EXPECT_EQ(t.D1 & 0x0F, 0b1001) << "DIN1 and DIN3 negated";
}

TEST_F(ConfigEndToEnd, OutputSettingsActAtRestartAndWhenThePeriodRunsOut) {
    auto& m = AddModule();
    Connect(dx::ikSerial, 5, 4);
    auto dout = Open<dx::TFormNastavDOUT>();
    Click(dout.get(), "Button2");
    EXPECT_EQ(dout->StatusText(), " Konfigurace přečtena.");
    const QWidget* w = dout.get();
    auto box = [w](int n) { return w->findChild<QCheckBox*>(QString("CheckBox%1").arg(n)); };
    box(65)->setChecked(true); // power-on DOUT0
    box(67)->setChecked(true); // power-on DOUT2
    for (int n = 1; n <= 4; ++n)
        box(n)->setChecked(n == 4); // only DOUT3 negated
    box(5)->setChecked(true);
    Find<QLineEdit>(dout.get(), "Edit1")->setText("2");
    Click(dout.get(), "Button1");
    EXPECT_EQ(dout->StatusText(), " Konfigurace zapsána.");
    // Boxes 65 and 67 give the power-on mask 0b0101, box 4 gives the negation mask 0b1000, and
    // Edit1 puts 2 in register 52.
    EXPECT_EQ(m.Register(32), 0b0101);
    EXPECT_EQ(m.Register(34), 0b1000);
    EXPECT_EQ(m.Register(52), 2);
    dout.reset();

    auto restart = Open<dx::TFormRestartModulu>();
    Click(restart.get(), "Button1");
    EXPECT_EQ(restart->StatusText(), " Modul restartován.");
    EXPECT_EQ(m.WrittenOutputs(), 0b0101) << "power-on state";
    // The outputs are the written 0b0101 with DOUT3 flipped: 0b0101 ^ 0b1000 = 0b1101.
    EXPECT_EQ(m.Outputs(), 0b1101) << "DOUT3 negated";

    // Outputs not written again within the period fall back to the power-on state.
    EXPECT_EQ(Exchange(dx::cmd::WriteObject, dx::obj::IoLines, 0b1010).Status, 0);
    EXPECT_EQ(m.WrittenOutputs(), 0b1010);
    // The test polls every 50 ms for up to 15 s until the written outputs fall back to 0b0101.
    // Past the deadline the final EXPECT reports the failure.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (m.WrittenOutputs() != 0b0101 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m.WrittenOutputs(), 0b0101);
}

// The module falls silent at the third request of a write: the driver's text, the
// first register written, nothing sent after the silent request.
TEST_F(ConfigEndToEnd, ModuleFallingSilentStopsTheWrite) {
    auto& m = AddModule();
    Connect(dx::ikSerial, 5, 4);
    auto din = Open<dx::TFormNastavDIN>();
    // The fault is set on the module's third request, counted from here. The test then expects
    // exactly three requests and stops the write there.
    m.SetFault(dxsim::Fault::NoReply, 3);
    const uint64_t before = m.Requests();
    Click(din.get(), "Button1");
    EXPECT_EQ(din->StatusText(), dx::StatusBarText(data, kDriverTimeout));
    EXPECT_EQ(m.Requests() - before, 3u);
    // The test expects 15 in register 33 and 0 in registers 39 and 42, which the write never
    // reached.
    EXPECT_EQ(m.Register(33), 15);
    EXPECT_EQ(m.Register(39), 0);
    EXPECT_EQ(m.Register(42), 0);
}

} // namespace
