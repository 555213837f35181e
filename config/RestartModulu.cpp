/*
 * Asks the user to confirm a module restart, sends the request and shows how it ended in a
 * one-panel status bar. The "Restartovat" button builds a single write-object transaction for the
 * restart object, carrying the restart code. It passes the transaction to Exchange with the
 * record's module address, then shows either the restarted text or the status-bar text for the
 * transaction's failure status. SetData must supply a record first; without one, or while a
 * request is under way, a click does nothing. "Cancel" only rejects the dialog.
 */
#include "RestartModulu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "CommandCodes.h"
#include "ModuleLink.h"
#include "QueuedInput.h"

namespace dx {

TFormRestartModulu::TFormRestartModulu(QWidget* owner) : QDialog(owner) {
    setWindowTitle(tr(" Restart modulu"));
    auto* outer = new QVBoxLayout(this);

    auto* label = new QLabel(tr("Opravdu chcete restartovat modul?"), this);
    label->setObjectName("Label1");
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    outer->addWidget(label);

    auto* buttons = new QHBoxLayout;
    auto* restart = new QPushButton(tr("Restartovat"), this);
    restart->setObjectName("Button1");
    restart->setAutoDefault(false);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName("Button2");
    cancel->setAutoDefault(false);
    buttons->addWidget(restart);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);

    statusBar_ = new TStatusBar({0}, this);
    outer->addWidget(statusBar_);

    connect(restart, &QPushButton::clicked, this, &TFormRestartModulu::Button1Click);
    staleInput_ = new TStaleInput(this);
    staleInput_->Watch(restart);
    connect(cancel, &QPushButton::clicked, this, &TFormRestartModulu::Button2Click);
}

void TFormRestartModulu::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring from an icon; the
    // panel width is reserved only when the program shows the dialog.
    if (event->spontaneous()) return;
    QStringList texts = StatusBarTexts(data_);
    // The restarted text is added to the record's status texts so the panel is reserved wide
    // enough for every text Button1Click can put there.
    texts << Translated(kRestartedText);
    statusBar_->ReserveWidthFor(0, texts);
}

void TFormRestartModulu::Button1Click() {
    // busy_ is true only while Exchange runs, so a click that reaches this method during that time
    // returns at once.
    if (!data_ || busy_) return;
    if (!ConnectionOpen(data_)) {
        ShowStatus(Translated(kNotConnectedText));
        return;
    }
    TTransaction t;
    t.Command = cmd::WriteObject;
    t.Object = obj::Restart;
    SetDataValue(t, kRestartCode);
    busy_ = true;
    Exchange(*data_, data_->Address, t);
    // A status of 0 counts as success; any other value is turned into that status's text for this
    // record.
    ShowStatus(t.Status == 0 ? Translated(kRestartedText) : StatusBarText(*data_, t.Status));
    // A second click that waited behind this request restarts nothing.
    staleInput_->SequenceEnded();
    busy_ = false;
}

void TFormRestartModulu::Button2Click() {
    reject();
}

} // namespace dx
