// A connection dialog shown offscreen with a record of its own and the scripted fake
// drivers behind it.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeScript.h"
#include "Pripojeni.h"
#include "Rxxx738.h"

namespace dxtest {

// The identification a module answers with: "DX-6", "12  " and "3.00".
inline fake::Reply IdentificationReply(const std::vector<uint32_t>& frame) {
    static const std::array<std::array<uint8_t, 4>, 3> chars = {
        {{'D', 'X', '-', '6'}, {'1', '2', ' ', ' '}, {'3', '.', '0', '0'}}};
    fake::Reply reply;
    if (frame[1] == 200 && frame[2] < chars.size()) reply.data = chars[frame[2]];
    return reply;
}
inline constexpr const char* kIdentifiedName = "DX-612   v.3.00";

class ConnectionDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        fake::UseFakeDrivers();
        fake::SetResponder(IdentificationReply);
        dx::SetDefaults(&data);
    }
    void TearDown() override {
        // A connection a test left open is closed, so the next test starts unbound.
        if (data.Connected && data.DriverHandle != 0) {
            uint32_t handle = data.DriverHandle;
            dx::ReleaseDriver(data.Kind, handle);
        }
    }

    // Opens the dialog on the record, as the main window does.
    void Open() {
        form = std::make_unique<dx::TFormPripojeni>();
        form->SetData(&data);
        form->show();
    }
    void Choose(int kind) { form->ComboInterface->setCurrentIndex(kind); }
    void Type(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    void PressInit() { QTest::mouseClick(form->ButtonInit, Qt::LeftButton); }
    QString Panel() const { return form->PanelStatus->text(); }

    dx::TData data;
    std::unique_ptr<dx::TFormPripojeni> form;
};

} // namespace dxtest
