// The connection dialog end to end: the real driver libraries and the virtual module,
// over UDP on 127.0.0.1, and over a pseudo-terminal reached by its COM number with
// QLink-2 and with Modbus RTU.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

#include "LineSettings.h"
#include "Pripojeni.h"
#include "Rxxx738.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using namespace dx;

constexpr unsigned kCom = 7;
constexpr const char* kSuccess = "Připojení úspěšně inicializováno. Připojen modul   ";

struct LineCase {
    const char* name;
    int kind;
    uint8_t protocol;   // of the module: 0 QLink-2, 1 Modbus RTU
    int speedPosition;  // of the module and of the dialog
    int parityPosition; // of the module and of the dialog
};

// QLink-2 over UDP and over the pseudo-terminal; Modbus RTU over the pseudo-terminal
// at 19200 Bd without parity (a pseudo-terminal carries no parity bit).
const LineCase kLines[] = {
    {"Udp", ikLanConverter, 0, 4, 0},
    {"PtyQLink", ikSerial, 0, 4, 0},
    {"PtyModbus", ikSerialModbus, 1, 5, 2},
};

class ConnectEndToEnd : public ::testing::TestWithParam<LineCase> {
  protected:
    ConnectEndToEnd() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        UseRealDrivers();
        SetDefaults(&data);
        form.SetData(&data);
    }
    ~ConnectEndToEnd() override {
        if (data.Connected && data.DriverHandle != 0) {
            uint32_t handle = data.DriverHandle;
            ReleaseDriver(data.Kind, handle);
        }
    }

    dxsim::VirtualModule& AddModule(uint8_t address, uint16_t firmware = 300) {
        const LineCase& c = GetParam();
        return bus.AddModule({.address = address,
                              .model = 612,
                              .firmware = firmware,
                              .protocol = c.protocol,
                              .speedCode = static_cast<uint8_t>(c.speedPosition),
                              .parity = static_cast<uint8_t>(c.parityPosition)});
    }

    // Opens the dialog, fills it for this line as a person would, and presses the button.
    void Connect(const char* address) {
        const LineCase& c = GetParam();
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
        form.ComboSpeed->setCurrentIndex(c.speedPosition);
        form.ComboParity->setCurrentIndex(c.parityPosition);
        Type(form.EditAddress, address);
        QTest::mouseClick(form.ButtonInit, Qt::LeftButton);
    }
    static void Type(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    QString Panel() const { return form.PanelStatus->text(); }

    TempDir dir;
    dxsim::VirtualBus bus;
    TData data;
    TFormPripojeni form;
};

TEST_P(ConnectEndToEnd, IdentifiesTheModule) {
    AddModule(5);
    Connect("5");
    EXPECT_EQ(Panel(), QString(kSuccess) + "DX-612   v.3.00");
    EXPECT_TRUE(data.Connected);
    EXPECT_NE(data.DriverHandle, 0u);
    EXPECT_EQ(data.ModuleName, "DX-612   v.3.00");
    EXPECT_EQ(data.FirmwareVersion, 300);
    EXPECT_EQ(data.Kind, GetParam().kind);
    EXPECT_EQ(data.Address, 5);
    EXPECT_EQ(data.Speed, SpeedOfPosition(GetParam().speedPosition));
    EXPECT_EQ(data.Parity, GetParam().parityPosition);
    EXPECT_EQ(data.ConnectionText, "V pořádku");
}

TEST_P(ConnectEndToEnd, FirmwareBeforeModbusIsReadToo) {
    if (GetParam().protocol == 1) GTEST_SKIP() << "Modbus RTU needs firmware 3.00 or later";
    AddModule(9, 215);
    Connect("9");
    EXPECT_EQ(data.ModuleName, "DX-612   v.2.15");
    EXPECT_EQ(data.FirmwareVersion, 215);
}

TEST_P(ConnectEndToEnd, NoModuleAtTheAddressLeavesTheConnectionClosed) {
    AddModule(5);
    Connect("6");
    EXPECT_FALSE(data.Connected);
    EXPECT_FALSE(Panel().isEmpty());
    // An identification failure shows the driver's text alone.
    EXPECT_FALSE(Panel().startsWith("Chyba inicializace připojení - ")) << Panel().toStdString();
    EXPECT_FALSE(Panel().startsWith(kSuccess));
    EXPECT_EQ(data.ModuleName, "???");
    EXPECT_EQ(data.Address, 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, ConnectEndToEnd, ::testing::ValuesIn(kLines),
                         [](const auto& line) { return std::string(line.param.name); });

} // namespace
} // namespace dxtest
