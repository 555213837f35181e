/*
 * Writes all outputs in one exchange: "Zapsat" packs the check boxes into one byte, bit n for
 * DOUTn, and sends it as a write of obj::IoLines to the record's address. There is no timer, so
 * nothing is sent except on a click. The status panel shows " Data zapsána" on success and the
 * exchange's status text otherwise. busy_ and the TStaleInput watching "Zapsat" keep a click that
 * arrived during a write from sending a second one.
 */
#include "OkamDOUT.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "CommandCodes.h"
#include "ModuleLink.h"
#include "QueuedInput.h"
#include "StatusPanels.h"

namespace dx {
namespace {
constexpr const char* kWrittenText = QT_TRANSLATE_NOOP("dx", " Data zapsána");
} // namespace

TForm9::TForm9(QWidget* owner) : QDialog(owner) {
    setWindowTitle(tr(" Zápis na digitální výstupy"));

    auto* boxes = new QVBoxLayout;
    for (int n = 0; n < kOutputs; ++n) {
        outputs_[n] = new QCheckBox(QStringLiteral("DOUT%1").arg(n), this);
        outputs_[n]->setObjectName(QStringLiteral("CheckBoxDout%1").arg(n));
        boxes->addWidget(outputs_[n]);
    }
    auto* write = new QPushButton(tr("Zapsat"), this);
    write->setObjectName(QStringLiteral("Button1"));
    write->setAutoDefault(false);
    connect(write, &QPushButton::clicked, this, &TForm9::Button1Click);
    staleInput_ = new TStaleInput(this);
    staleInput_->Watch(write);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &TForm9::Button2Click);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(write);
    buttons->addWidget(cancel);

    StatusBar1 = new TStatusBar({0}, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    FormCreate();
}

void TForm9::FormCreate() {
    address_ = 0;
}

void TForm9::FormShow() {
    if (data_) address_ = data_->Address;
}

void TForm9::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        QStringList texts = StatusBarTexts(data_);
        // The success text joins the texts the panel is sized for, so the panel keeps its width
        // when a write succeeds.
        texts << Translated(kWrittenText);
        StatusBar1->ReserveWidthFor(0, texts);
    }
    FormShow();
}

void TForm9::Button2Click() {
    reject();
}

void TForm9::Button1Click() {
    // A click that arrives while a write is still on its way returns without sending anything.
    if (!data_ || busy_) return;
    if (!ConnectionOpen(data_)) {
        StatusBar1->SetPanelText(0, Translated(kNotConnectedText));
        return;
    }
    uint8_t outputs = 0;
    // For example DOUT0 and DOUT2 checked give 1 | 4 = 0x05, while DOUT1 and DOUT3 are written as
    // 0.
    for (int n = 0; n < kOutputs; ++n)
        if (outputs_[n]->isChecked()) outputs |= static_cast<uint8_t>(1u << n);
    TTransaction t{.Command = cmd::WriteObject, .Object = obj::IoLines, .D1 = outputs};
    busy_ = true;
    Exchange(*data_, address_, t);
    const QString text = StatusBarText(*data_, t.Status);
    StatusBar1->SetPanelText(0, t.Status == 0 ? Translated(kWrittenText) : text);
    // A second click that waited behind this write writes nothing.
    staleInput_->SequenceEnded();
    // busy_ is cleared only after SequenceEnded, so a click that was queued behind the write is
    // still turned away.
    busy_ = false;
}

} // namespace dx
