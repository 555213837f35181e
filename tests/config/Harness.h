// A configuration dialog under test: a program record at address 5, the fake module
// behind the scripted driver (or no connection), and the dialog shown offscreen.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "FakeModule.h"
#include "FakeScript.h"

namespace cfgtest {

inline constexpr uint8_t kAddress = 5;

template <class Dialog> struct Harness {
    explicit Harness(bool connected = true, uint16_t firmware = 300) {
        data.Address = kAddress;
        data.FirmwareVersion = firmware;
        if (connected)
            module = std::make_unique<FakeModule>(data);
        else
            fake::Reset();
    }

    // Shows the dialog, which takes its working copy from the record.
    Dialog& Open() { return Open(std::make_unique<Dialog>()); }
    Dialog& Open(std::unique_ptr<Dialog> made) {
        dialog = std::move(made);
        dialog->SetData(&data);
        dialog->show();
        return *dialog;
    }

    template <class W> W* Find(const char* name) const {
        W* w = dialog->template findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* Button(int n) const {
        return Find<QPushButton>(QString("Button%1").arg(n).toUtf8().constData());
    }
    QCheckBox* Box(int n) const {
        return Find<QCheckBox>(QString("CheckBox%1").arg(n).toUtf8().constData());
    }
    std::vector<Frame> Sent() const { return fake::SentFrames(); }

    dx::TData data;
    std::unique_ptr<FakeModule> module;
    std::unique_ptr<Dialog> dialog;
};

} // namespace cfgtest
