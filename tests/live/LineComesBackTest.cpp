// A serial line that comes back: connected over COM7 with the inputs window open, the
// virtual module goes away (an adapter pulled) and comes back on the same number (plugged
// in again). The window says the line failed while it is gone, and shows the inputs
// again by itself once it is back: the driver opens the port afresh.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

#include "ModuleLink.h"
#include "OkamDIN.h"
#include "Pripojeni.h"
#include "StatusPanels.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace {

constexpr unsigned kCom = 7;
const QString kOk = QStringLiteral(" V pořádku");

struct Line {
    const char* name;
    unsigned kind;
    uint8_t protocol;
};

class LineComesBack : public ::testing::TestWithParam<Line> {
  protected:
    LineComesBack() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        dxtest::UseRealDrivers();
    }
    ~LineComesBack() override {
        if (dx::ConnectionOpen(&data)) {
            uint32_t handle = data.DriverHandle;
            dx::ReleaseDriver(data.Kind, handle);
        }
    }

    // A virtual module at address 5 on a pseudo-terminal that COM7 stands for.
    void StartBus(uint8_t inputs) {
        bus = std::make_unique<dxsim::VirtualBus>();
        module = &bus->AddModule(
            {.address = 5, .model = 612, .firmware = 300, .protocol = GetParam().protocol});
        module->SetInputs(inputs);
        bus->LinkComPort(kCom);
    }

    QString Values(const QWidget& d) const {
        QStringList texts;
        for (int n = 0; n < 4; ++n)
            texts << d.findChild<QLabel*>(QString("LabelValue%1").arg(n))->text();
        return texts.join(' ');
    }
    static QString Panel(const QWidget& d) {
        return d.findChild<dx::TStatusBar*>("StatusBar1")->PanelText(0);
    }

    dxtest::TempDir dir;
    std::unique_ptr<dxsim::VirtualBus> bus;
    dxsim::VirtualModule* module = nullptr;
    dx::TData data;
};

TEST_P(LineComesBack, TheInputsWindowRecoversByItselfWhenTheModuleIsBackOnTheSameNumber) {
    StartBus(0x05);
    {
        dx::TFormPripojeni form;
        form.SetData(&data);
        form.show();
        form.ComboInterface->setCurrentIndex(static_cast<int>(GetParam().kind));
        form.EditParam1->setText(QString::number(kCom));
        form.EditAddress->setText("5");
        form.ComboSpeed->setCurrentIndex(4); // 9600 Bd, the module's own
        form.ButtonInitClick();
        ASSERT_TRUE(dx::ConnectionOpen(&data)) << form.PanelStatus->text().toStdString();
    }
    dx::TForm11 dlg;
    dlg.SetData(&data);
    dlg.show();
    dlg.Timer1Timer();
    ASSERT_EQ(Panel(dlg), kOk);
    EXPECT_EQ(Values(dlg), "1 0 1 0");

    bus.reset(); // the adapter pulled: the other end of the line is gone
    dlg.Timer1Timer();
    // The failure's own text, as ever: a device error on the line.
    EXPECT_TRUE(Panel(dlg).contains("je převodník stále připojen?")) << Panel(dlg).toStdString();
    dlg.Timer1Timer();
    EXPECT_NE(Panel(dlg), kOk) << "gone is gone";
    EXPECT_FALSE(Panel(dlg).isEmpty());

    StartBus(0x0A); // plugged in again, on the same number
    dlg.Timer1Timer();
    EXPECT_EQ(Panel(dlg), kOk) << "no new connection was asked for";
    EXPECT_EQ(Values(dlg), "0 1 0 1");
}

INSTANTIATE_TEST_SUITE_P(Lines, LineComesBack,
                         ::testing::Values(Line{"QLink", dx::ikSerial, 0},
                                           Line{"Modbus", dx::ikSerialModbus, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
