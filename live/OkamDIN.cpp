/*
 * Polls the module at the record's address for its I/O lines and shows bit n of the reply's first
 * data byte as the value of DINn. The constructor builds the labels, "Cancel" and a one-panel
 * status bar, and FormCreate then starts the timer, which runs for the dialog's whole life. Each
 * show takes the address from the record again. done sets closed_ so that polls stop between a
 * close and the next show, which clears the flag.
 */
#include "OkamDIN.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "BitText.h"
#include "CommandCodes.h"
#include "ModuleLink.h"
#include "PollTimer.h"
#include "StatusPanels.h"
#include <QElapsedTimer>
#include <QShowEvent>

namespace dx {
namespace {
constexpr int kInputsPollInterval = 100; // ms
} // namespace

TForm11::TForm11(QWidget* owner) : QDialog(owner) {
    setWindowTitle(tr(" Okamžité hodnoty digitálních vstupů"));

    auto* grid = new QGridLayout;
    for (int n = 0; n < kInputs; ++n) {
        auto* name = new QLabel(QStringLiteral("DIN%1").arg(n), this);
        name->setObjectName(QStringLiteral("LabelName%1").arg(n));
        values_[n] = new QLabel(QStringLiteral("0"), this);
        values_[n]->setObjectName(QStringLiteral("LabelValue%1").arg(n));
        grid->addWidget(name, n, 0);
        grid->addWidget(values_[n], n, 1);
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button1"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &TForm11::Button1Click);
    grid->addWidget(cancel, kInputs, 1);

    StatusBar1 = new TStatusBar({0}, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(StatusBar1);

    Timer1 = MakePollTimer(this, kInputsPollInterval);
    connect(Timer1, &QTimer::timeout, this, &TForm11::Timer1Timer);

    FormCreate();
}

void TForm11::FormCreate() {
    address_ = 0;
    Timer1->start(); // runs as long as the dialog exists; the poll never stops it
}

void TForm11::FormShow() {
    if (data_) address_ = data_->Address;
}

void TForm11::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example a restore from minimized;
    // only a show the program asks for reopens the dialog and resets closed_ and the panel width.
    if (!event->spontaneous()) {
        closed_ = false;
        StatusBar1->ReserveWidthFor(0, StatusBarTexts(data_));
    }
    FormShow();
}

void TForm11::Button1Click() {
    reject();
}

void TForm11::done(int result) {
    closed_ = true;
    QDialog::done(result);
}

void TForm11::Timer1Timer() {
    // A timeout already queued when the dialog closed still arrives, so closed_ makes it return
    // before any exchange.
    if (!data_ || closed_) return;
    if (!ConnectionOpen(data_)) {
        StatusBar1->SetPanelText(0, Translated(kNotConnectedText));
        return;
    }
    TTransaction t{.Command = cmd::ReadObject, .Object = obj::IoLines};
    QElapsedTimer poll;
    poll.start();
    Exchange(*data_, address_, t);
    const QString text = StatusBarText(*data_, t.Status);
    // After a failed exchange the labels keep the last good values and only the status panel shows
    // the failure.
    if (t.Status == 0)
        for (int n = 0; n < kInputs; ++n)
            values_[n]->setText(BitText(t.D1, static_cast<unsigned>(n)));
    StatusBar1->SetPanelText(0, text); // repaints at once
    // If this exchange took 100 ms or more, the timer restarts so a click on "Cancel" queued
    // meanwhile runs before the next poll.
    PollAgainAfterQueuedInput(Timer1, poll);
}

} // namespace dx
