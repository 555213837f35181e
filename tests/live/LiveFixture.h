// Each live-dialog test starts with the scripted fake driver bound as an open
// connection to the module at address 5, and releases it at the end.
#pragma once

#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Dekl.h"
#include "FakeScript.h"
#include "InterfaceKind.h"
#include "Rxxx738.h"
#include "StatusPanels.h"

class LiveDialogTest : public ::testing::Test {
  protected:
    using Frame = std::vector<uint32_t>;
    using Frames = std::vector<Frame>;

    static constexpr uint8_t kAddress = 5;
    // The fake driver's text for status 0, as a live dialog shows it.
    static inline const QString kOkText = QStringLiteral(" V pořádku");

    dx::TData data;

    void SetUp() override {
        fake::Reset();
        fake::UseFakeDrivers();
        uint32_t handle = 0;
        ASSERT_EQ(dx::BindDriver(dx::ikSerial, handle, {}), 0u);
        data.Kind = dx::ikSerial;
        data.DriverHandle = handle;
        data.Connected = true;
        data.Address = kAddress;
    }
    void TearDown() override { dx::ReleaseDriver(data.Kind, data.DriverHandle); }

    // The request frame the module gets: address 5, command, object, D0 to D4.
    static Frame Req(uint32_t command, uint32_t object, uint32_t d1 = 0, uint32_t d2 = 0,
                     uint32_t d3 = 0, uint32_t d4 = 0) {
        return {kAddress, command, object, 0, d1, d2, d3, d4};
    }
    // The frames sent since `from` frames had been sent.
    static Frames SentSince(size_t from) {
        const Frames all = fake::SentFrames();
        return from < all.size() ? Frames(all.begin() + static_cast<long>(from), all.end())
                                 : Frames{};
    }

    static fake::Reply Data(uint8_t d1, uint8_t d2 = 0, uint8_t d3 = 0, uint8_t d4 = 0) {
        fake::Reply r;
        r.data = {d1, d2, d3, d4};
        return r;
    }
    static fake::Reply Failure(uint32_t status) {
        fake::Reply r;
        r.status = status;
        return r;
    }

    template <class T> static T* Child(const QObject& parent, const QString& name) {
        T* child = parent.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
    static QString Text(const QObject& parent, const QString& labelName) {
        const QLabel* label = Child<QLabel>(parent, labelName);
        return label ? label->text() : QString("<none>");
    }
    static QString Panel(const QObject& dialog) {
        const auto* bar = Child<dx::TStatusBar>(dialog, "StatusBar1");
        return bar ? bar->PanelText(0) : QString("<none>");
    }
};

// Gtest prints QStrings as text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
