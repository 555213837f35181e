// The live dialogs end to end: the connection dialog, the real driver libraries and the
// virtual module served in-process, over UDP (LAN converter, QLink-2) and over a
// pseudo-terminal that COM7 stands for (Modbus RTU). What the dialogs show is what the
// module holds, and what they send is seen to act in the module.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "ModuleLink.h"
#include "OkamCNT.h"
#include "OkamDIN.h"
#include "OkamDOUT.h"
#include "Pripojeni.h"
#include "StatReg.h"
#include "StatusPanels.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace {

// Used for the serial line only: SetUp links the virtual bus to this COM number and types the same
// number into the connection form.
constexpr unsigned kCom = 7;
// Compared with the status panel after each poll that should succeed; failure texts also begin
// with a space, which the silent-module test relies on.
const QString kOk = QStringLiteral(" V pořádku"); // the real drivers' text for success

// One parametrisation of the suite: the interface picked in the connection form, and the protocol
// and speed the virtual module is created with.
struct Line {
    const char* name;
    unsigned kind;
    uint8_t protocol;  // the module's: 0 QLink-2, 1 Modbus RTU
    uint8_t speedCode; // position in the speed table
};

class LiveEndToEnd : public ::testing::TestWithParam<Line> {
  protected:
    // Members are built before this body runs, so dir already exists and its path can be exported
    // before SetUp opens the connection form.
    LiveEndToEnd() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); // a private ports folder
        dxtest::UseRealDrivers();
    }
    // Releases the driver only if the connection really opened; a SetUp that failed its assertion
    // leaves nothing to release.
    ~LiveEndToEnd() override {
        if (dx::ConnectionOpen(&data)) {
            uint32_t handle = data.DriverHandle;
            dx::ReleaseDriver(data.Kind, handle);
        }
    }

    // The module at address 5 on this line, and the connection to it opened as the
    // user opens it.
    void SetUp() override {
        const Line& line = GetParam();
        // Address 5 must match the address typed into EditAddress below, or the connection would
        // look for a module that is not on the bus.
        module = &bus.AddModule({.address = 5,
                                 .model = 612,
                                 .firmware = 300,
                                 .protocol = line.protocol,
                                 .speedCode = line.speedCode});
        dx::TFormPripojeni form;
        form.SetData(&data);
        form.show();
        // The interface kind doubles as the combo index, so the order of the kinds and of the
        // combo entries must agree.
        form.ComboInterface->setCurrentIndex(static_cast<int>(line.kind));
        if (line.kind == dx::ikLanConverter) {
            form.EditParam1->setText("127.0.0.1");
            // ServeUdp starts the in-process UDP server and its port goes in as the second
            // parameter.
            form.EditParam2->setText(QString::number(bus.ServeUdp()));
            form.EditParam3->setText("1000");
        } else {
            bus.LinkComPort(kCom);
            form.EditParam1->setText(QString::number(kCom));
        }
        form.EditAddress->setText("5");
        // The module's speed code is also the combo position, so the module and the connection
        // always agree on speed.
        form.ComboSpeed->setCurrentIndex(line.speedCode);
        // Opens the connection the way the user's click does; on failure the assertion prints the
        // form's status panel.
        form.ButtonInitClick();
        ASSERT_TRUE(dx::ConnectionOpen(&data)) << form.PanelStatus->text().toStdString();
    }

    // Tests drive polls by calling Timer1Timer directly instead of waiting for the dialog's timer.
    template <class Dialog> std::unique_ptr<Dialog> Open() {
        auto d = std::make_unique<Dialog>();
        d->SetData(&data);
        d->show();
        return d;
    }
    // A missing widget is recorded as a failure that names it, and the test carries on.
    template <class W> static W* Find(const QWidget& d, const QString& name) {
        W* w = d.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    static void Click(const QWidget& d, const char* button) {
        Find<QPushButton>(d, button)->click();
    }
    // Joins the texts of prefix0 up to prefix(count-1) with spaces, e.g. LabelValue0..3 reading "1
    // 1 0 0".
    static QString Labels(const QWidget& d, const char* prefix, int count) {
        QStringList texts;
        for (int n = 0; n < count; ++n)
            texts << Find<QLabel>(d, QString("%1%2").arg(prefix).arg(n))->text();
        return texts.join(' ');
    }
    static QString Panel(const QWidget& d) {
        return Find<dx::TStatusBar>(d, "StatusBar1")->PanelText(0);
    }

    // Rising and falling edges on the inputs in `mask`, `count` times.
    void Pulse(uint8_t mask, int count) {
        for (int i = 0; i < count; ++i)
            module->SetInputs(mask), module->SetInputs(0);
    }

    dxtest::TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* module = nullptr;
    dx::TData data;
};

TEST_P(LiveEndToEnd, AnInputSetInTheModuleShowsWithinOnePoll) {
    auto dlg = Open<dx::TForm11>();
    // The expected text is built from the lowest bit up, so 0x0A is shown as "0 1 0 1".
    for (uint8_t inputs : {0x0A, 0x05, 0x0F, 0x00}) {
        module->SetInputs(inputs);
        dlg->Timer1Timer();
        QStringList expected;
        for (int n = 0; n < 4; ++n)
            expected << QString::number((inputs >> n) & 1);
        EXPECT_EQ(Labels(*dlg, "LabelValue", 4), expected.join(' '));
        EXPECT_EQ(Panel(*dlg), kOk);
    }
}

TEST_P(LiveEndToEnd, OutputsWrittenAreSeenInTheModule) {
    auto dlg = Open<dx::TForm9>();
    for (uint8_t outputs : {0x05, 0x0A, 0x00}) {
        // Checkbox n takes bit n, so 0x05 checks outputs 0 and 2.
        for (int n = 0; n < 4; ++n)
            Find<QCheckBox>(*dlg, QString("CheckBoxDout%1").arg(n))->setChecked((outputs >> n) & 1);
        Click(*dlg, "Button1");
        EXPECT_EQ(Panel(*dlg), QString(" Data zapsána"));
        EXPECT_EQ(module->WrittenOutputs(), outputs);
    }
}

TEST_P(LiveEndToEnd, CountersCountStartStopClearAndTakeAPreset) {
    auto dlg = Open<dx::TFormOkamCNT>();
    const auto poll = [&] {
        dlg->Timer1Timer();
        EXPECT_EQ(Panel(*dlg), kOk);
    };
    const auto captions = [&] {
        QStringList c;
        for (const char* b : {"Button1", "Button2", "Button8", "Button9"})
            c << Find<QPushButton>(*dlg, b)->text();
        return c.join(' ');
    };

    poll();
    EXPECT_EQ(captions(), QString("Start Start Start Start"));
    Pulse(0x0F, 2);
    poll();
    EXPECT_EQ(Labels(*dlg, "LabelValue", 4), QString("0 0 0 0")) << "stopped counters do not count";

    // Button1 and Button8 are the first and third buttons read by captions, toggling CNT0 and
    // CNT2.
    Click(*dlg, "Button1"), Click(*dlg, "Button8"); // start CNT0 and CNT2
    poll();
    EXPECT_TRUE(module->CounterRunning(0) && module->CounterRunning(2));
    EXPECT_FALSE(module->CounterRunning(1) || module->CounterRunning(3));
    Pulse(0x0F, 3);
    poll();
    // Only the three pulses given while running count; the two earlier ones came while all
    // counters were stopped.
    EXPECT_EQ(Labels(*dlg, "LabelValue", 4), QString("3 0 3 0"));

    Click(*dlg, "Button1"); // stop CNT0
    poll();
    EXPECT_FALSE(module->CounterRunning(0));
    Pulse(0x0F, 2);
    poll();
    // CNT0 stays at 3 once stopped, while CNT2 goes on from 3 to 5; a running counter's button
    // reads Stop.
    EXPECT_EQ(Labels(*dlg, "LabelValue", 4), QString("3 0 5 0"));
    EXPECT_EQ(captions(), QString("Start Start Stop Start"));

    Click(*dlg, "Button10"); // clear CNT2
    poll();
    EXPECT_EQ(module->Counter(2), 0u);
    EXPECT_EQ(Labels(*dlg, "LabelValue", 4), QString("3 0 0 0"));

    // "$1000" is taken as hex, 0x1000 = 4096, and "-1" wraps to 0xFFFFFFFF = 4294967295; Button7
    // and Button13 write the presets of CNT1 and CNT3.
    Find<QLineEdit>(*dlg, "EditPreset1")->setText("$1000");
    Find<QLineEdit>(*dlg, "EditPreset3")->setText("-1");
    Click(*dlg, "Button7"), Click(*dlg, "Button13");
    poll();
    EXPECT_EQ(module->Counter(1), 0x1000u);
    EXPECT_EQ(module->Counter(3), 0xFFFFFFFFu);
    EXPECT_EQ(Labels(*dlg, "LabelValue", 4), QString("3 4096 0 4294967295"));

    // A fresh dialog learns the run states from the module.
    dlg = Open<dx::TFormOkamCNT>();
    // The first dialog was destroyed by the reassignment, so these captions can only come from run
    // states read back from the module.
    poll();
    EXPECT_EQ(captions(), QString("Start Start Stop Start"));
}

TEST_P(LiveEndToEnd, TheStatusRegisterShowsTheModulesBitsAndClears) {
    auto dlg = Open<dx::TForm15>();
    const auto shown = [&] {
        uint32_t bits = 0;
        for (int b = 0; b < 32; ++b)
            if (Find<QLabel>(*dlg, QString("LabelBit%1").arg(b))->text() == "1") bits |= 1u << b;
        return bits;
    };
    // The supply fault adds ERR24 to the bits set here, which is why the check below expects it
    // alongside FN and bit 31.
    module->SetStatusBits(dxsim::status_bit::FN | (1u << 17) | (1u << 31));
    module->SetSupplyFault(true);
    dlg->Timer1Timer();
    EXPECT_EQ(shown(), module->StatusRegister());
    EXPECT_EQ(shown() & (dxsim::status_bit::FN | dxsim::status_bit::ERR24 | (1u << 31)),
              dxsim::status_bit::FN | dxsim::status_bit::ERR24 | (1u << 31));
    EXPECT_EQ(Panel(*dlg), kOk);

    // Button2 clears the register in the module; ERR24 comes back at once because the supply fault
    // is still there.
    Click(*dlg, "Button2");
    EXPECT_EQ(module->StatusRegister(), dxsim::status_bit::ERR24)
        << "the supply fault outlasts a clear";
    EXPECT_EQ(Panel(*dlg), kOk) << "a clear that succeeded shows nothing new";
    dlg->Timer1Timer();
    EXPECT_EQ(shown(), dxsim::status_bit::ERR24);

    module->SetSupplyFault(false);
    Click(*dlg, "Button2");
    dlg->Timer1Timer();
    EXPECT_EQ(shown(), 0u);
}

// A module that stops answering must only change the panel: the labels keep their last values and
// the next poll after recovery works as usual.
TEST_P(LiveEndToEnd, AModuleFallenSilentIsReportedAndPollingGoesOn) {
    auto dlg = Open<dx::TForm11>();
    module->SetInputs(0x03);
    dlg->Timer1Timer();
    module->SetFault(dxsim::Fault::NoReply);
    dlg->Timer1Timer();
    EXPECT_NE(Panel(*dlg), kOk);
    EXPECT_TRUE(Panel(*dlg).startsWith(' '));
    // These are the values read from 0x03 before the fault, bits 0 and 1.
    EXPECT_EQ(Labels(*dlg, "LabelValue", 4), QString("1 1 0 0")) << "the last good values stay";
    module->SetFault(dxsim::Fault::None);
    module->SetInputs(0x08);
    dlg->Timer1Timer();
    EXPECT_EQ(Labels(*dlg, "LabelValue", 4), QString("0 0 0 1"));
    EXPECT_EQ(Panel(*dlg), kOk);
}

// The parameter name becomes the test-name suffix, so the cases run as Udp and ModbusCom.
INSTANTIATE_TEST_SUITE_P(Lines, LiveEndToEnd,
                         ::testing::Values(Line{"Udp", dx::ikLanConverter, 0, 4},
                                           Line{"ModbusCom", dx::ikSerialModbus, 1, 8}),
                         [](const ::testing::TestParamInfo<Line>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
