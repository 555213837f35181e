/*
 * Polls the module's status register every 500 ms, shows its 32 bits in a grid, and clears the
 * register on "Vynulovat". The reply's data bytes D1 to D4 carry bits 0–7, 8–15, 16–23 and 24–31.
 * Bit b is therefore bit b % 8 of byte b / 8, which is also row b % 8 of column b / 8 in the grid.
 * The timer starts in FormCreate and runs for the dialog's life; closed_, set in done and cleared
 * on a show the program asks for, skips polls in between. A clear is one exchange, and its effect
 * is shown by the next poll.
 */
#include "StatReg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "BitText.h"
#include "CommandCodes.h"
#include "ModuleLink.h"
#include "ModuleStatus.h"
#include "PollTimer.h"
#include "QueuedInput.h"
#include "StatusPanels.h"
#include <QElapsedTimer>
#include <QShowEvent>

namespace dx {
namespace {

constexpr int kStatusPollInterval = 500; // ms
constexpr int kBitsPerColumn = 8;

} // namespace

// The name comes from StatusBitName as Latin-1 text.
QString TForm15::BitName(int bit) {
    return QString::fromLatin1(StatusBitName(static_cast<unsigned>(bit)));
}

TForm15::TForm15(QWidget* owner) : QDialog(owner) {
    setWindowTitle(tr(" Status registr"));

    // Four columns of eight rows, bit 0 at the top of the first, bit 31 at the bottom
    // of the last; each column is a name and a value.
    auto* grid = new QGridLayout;
    for (int bit = 0; bit < kBits; ++bit) {
        // For example bit 19 goes to row 3 and grid column 4, with its value in grid column 5.
        const int row = bit % kBitsPerColumn;
        const int column = 2 * (bit / kBitsPerColumn);
        auto* name = new QLabel(BitName(bit), this);
        name->setObjectName(QStringLiteral("LabelName%1").arg(bit));
        values_[bit] = new QLabel(QStringLiteral("0"), this);
        values_[bit]->setObjectName(QStringLiteral("LabelBit%1").arg(bit));
        grid->addWidget(name, row, column);
        grid->addWidget(values_[bit], row, column + 1);
    }
    auto* clear = new QPushButton(tr("Vynulovat"), this);
    clear->setObjectName(QStringLiteral("Button2"));
    clear->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, &TForm15::Button2Click);
    staleInput_ = new TStaleInput(this);
    staleInput_->Watch(clear);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button1"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &TForm15::Button1Click);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addWidget(cancel);

    StatusBar1 = new TStatusBar({0}, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    Timer1 = MakePollTimer(this, kStatusPollInterval);
    connect(Timer1, &QTimer::timeout, this, &TForm15::Timer1Timer);

    FormCreate();
}

void TForm15::FormCreate() {
    address_ = 0;
    Timer1->start(); // runs as long as the dialog exists; neither poll nor clear stops it
}

void TForm15::FormShow() {
    if (data_) address_ = data_->Address;
}

void TForm15::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        // Only a show the program asks for reopens the dialog; a restore from minimized leaves
        // closed_ as it is.
        closed_ = false;
        StatusBar1->ReserveWidthFor(0, StatusBarTexts(data_));
    }
    FormShow();
}

void TForm15::Button1Click() {
    reject();
}

void TForm15::done(int result) {
    closed_ = true;
    QDialog::done(result);
}

void TForm15::Timer1Timer() {
    // A timeout queued before the close still arrives, so closed_ makes it return before any
    // exchange.
    if (!data_ || closed_) return;
    if (!ConnectionOpen(data_)) {
        StatusBar1->SetPanelText(0, Translated(kNotConnectedText));
        return;
    }
    TTransaction t{.Command = cmd::ReadStatusRegister, .Object = 0};
    QElapsedTimer poll;
    poll.start();
    Exchange(*data_, address_, t);
    const QString text = StatusBarText(*data_, t.Status);
    // After a failed read the bits keep their last good values and only the status panel shows the
    // failure.
    if (t.Status == 0) {
        // The byte index is bit / 8, so bit 19 reads bit 3 of D3.
        const std::array<uint8_t, 4> bytes{t.D1, t.D2, t.D3, t.D4};
        for (int bit = 0; bit < kBits; ++bit)
            values_[bit]->setText(
                BitText(bytes[bit / kBitsPerColumn], static_cast<unsigned>(bit % kBitsPerColumn)));
    }
    StatusBar1->SetPanelText(0, text); // repaints at once
    // A poll that took the whole 500 ms or longer pushes the next one a full interval back, so
    // queued clicks run first.
    PollAgainAfterQueuedInput(Timer1, poll);
}

void TForm15::Button2Click() {
    // A second click that arrives while a clear is on its way returns at once without sending
    // another clear.
    if (!data_ || clearing_) return;
    if (!ConnectionOpen(data_)) {
        StatusBar1->SetPanelText(0, Translated(kNotConnectedText));
        return;
    }
    TTransaction t{.Command = cmd::ClearStatusRegister, .Object = 0};
    clearing_ = true;
    Exchange(*data_, address_, t);
    const QString text = StatusBarText(*data_, t.Status);
    // A clear that succeeded shows nothing: the next poll shows the register.
    if (t.Status != 0) StatusBar1->SetPanelText(0, text);
    // A second click that waited behind this clear clears nothing.
    staleInput_->SequenceEnded();
    // clearing_ is dropped only after SequenceEnded, so a click that waited behind the clear is
    // also turned away.
    clearing_ = false;
}

} // namespace dx
