// The traffic log tests: a module at address 5 on the virtual module, reached through
// the real driver libraries over UDP (LAN converter) or a pseudo-terminal that COM7
// stands for (Modbus RTU), with the connection opened as the user opens it.
#pragma once

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <cstdlib>
#include <gtest/gtest.h>

#include "CommandCodes.h"
#include "ModuleLink.h"
#include "ModuleTransaction.h"
#include "Pripojeni.h"
#include "TempDir.h"
#include "TrafficLogWindow.h"
#include "VirtualBus.h"

namespace dxtest {

class TrafficFixture : public ::testing::Test {
  protected:
    static constexpr unsigned kCom = 7;
    static constexpr uint8_t kAddress = 5;

    TrafficFixture() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); // a private ports folder
        UseRealDrivers();
    }
    ~TrafficFixture() override {
        if (dx::ConnectionOpen(&data)) {
            uint32_t handle = data.DriverHandle;
            dx::ReleaseDriver(data.Kind, handle);
        }
    }

    // LAN converter with a short reply time-out, or Modbus RTU at 115200 Bd.
    void Connect(unsigned kind, dx::TData& into) {
        const bool modbus = kind == dx::ikSerialModbus;
        const uint8_t speedCode = modbus ? 8 : 4;
        module = &bus.AddModule({.address = kAddress,
                                 .model = 612,
                                 .firmware = 300,
                                 .protocol = uint8_t(modbus ? 1 : 0),
                                 .speedCode = speedCode});
        dx::TFormPripojeni form;
        form.SetData(&into);
        form.show();
        form.ComboInterface->setCurrentIndex(static_cast<int>(kind));
        if (modbus) {
            bus.LinkComPort(kCom);
            form.EditParam1->setText(QString::number(kCom));
        } else {
            form.EditParam1->setText("127.0.0.1");
            form.EditParam2->setText(QString::number(bus.ServeUdp()));
            form.EditParam3->setText("100"); // ms: a time-out costs little here
        }
        form.EditAddress->setText(QString::number(kAddress));
        form.ComboSpeed->setCurrentIndex(speedCode);
        form.ButtonInitClick();
        ASSERT_TRUE(dx::ConnectionOpen(&into)) << form.PanelStatus->text().toStdString();
    }
    void Connect(unsigned kind) { Connect(kind, data); }

    // One exchange with the module at address 5, as the dialogs make it.
    dx::TTransaction Run(dx::TTransaction t) {
        t.Address = kAddress;
        dx::TWordBuffer response{};
        dx::ModuleTransaction(data.Kind, data.DriverHandle, t, response);
        return t;
    }

    // What the window shows: the rows of its table, as the view's model gives them.
    static QAbstractItemModel* Shown(const dx::TrafficLogWindow& w) {
        return w.findChild<QTableView*>("TableLog")->model();
    }
    static QString Cell(const dx::TrafficLogWindow& w, int row, int column,
                        int role = Qt::DisplayRole) {
        const QAbstractItemModel* m = Shown(w);
        return m->data(m->index(row, column), role).toString();
    }
    static int Rows(const dx::TrafficLogWindow& w) { return Shown(w)->rowCount(); }
    static QString Stats(const dx::TrafficLogWindow& w) {
        return w.findChild<QLabel*>("LabelStats")->text();
    }

    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* module = nullptr;
    dx::TData data;
};

} // namespace dxtest

// Gtest prints QStrings as text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
