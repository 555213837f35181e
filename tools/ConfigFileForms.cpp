/*
 * Implements the windows that save a module's configuration to a file and that load a file into a
 * module. Saving identifies the module and reads its whole configuration on a BackgroundWork
 * thread, and only after finished asks for a file and writes it with the note. Loading parses a
 * file, reads the module the same way and shows a row-by-row comparison; Zapsat then writes the
 * differing registers, reports each one and may offer a restart. What the work fills is looked at
 * only in Finished, after the thread has ended, and done stops and joins any work before the
 * dialog closes.
 */
#include "ConfigFileForms.h"

#include <algorithm>

#include <QBrush>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "CommandCodes.h"
#include "ConfigDialog.h"
#include "FileDialogFolder.h"
#include "Link.h"
#include "ModuleLink.h"
#include "QtText.h"
#include "RestartModulu.h"
#include "SystemErrorTr.h"

namespace dx {
namespace {

// QT_TRANSLATE_NOOP only marks these texts for extraction; they are translated when shown.
constexpr const char* kReadStoppedText = QT_TRANSLATE_NOOP("dx", " Čtení zastaveno.");
constexpr const char* kWriteStoppedText = QT_TRANSLATE_NOOP("dx", " Zápis zastaven.");

// Every button is made non-auto-default, so none becomes the dialog's default button by taking
// focus.
QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QProgressBar* ProgressBar(QWidget* parent) {
    auto* p = new QProgressBar(parent);
    p->setObjectName("ProgressBar1");
    p->setRange(0, 100);
    p->setValue(0);
    return p;
}

// The close button at the right end of the button row, the row, and the one-panel
// status bar below it.
TStatusBar* FinishLayout(QVBoxLayout* layout, QHBoxLayout* buttons, QPushButton* close,
                         QWidget* parent) {
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    auto* statusBar = new TStatusBar({0}, parent);
    statusBar->setObjectName("StatusBar1");
    layout->addWidget(statusBar);
    statusBar->SetPanelText(0, " ");
    return statusBar;
}

// Integer percentage rounded down: 3 of 8 gives 37. A total of 0 reports 100, so an empty job
// shows as complete.
int Percent(int done, int total) {
    return total > 0 ? 100 * done / total : 100;
}

// The suffix is added only when the name has none: "a" becomes "a.dxcfg", while "a.txt" is kept.
QString WithSuffix(const QString& path) {
    return QFileInfo(path).suffix().isEmpty() ? path + "." + kConfigFileSuffix : path;
}

} // namespace

// Saving accepts any new name and fills in the default suffix; loading accepts only an existing
// file.
QString ChooseConfigFile(QWidget* owner, bool forSaving) {
    QFileDialog dialog(
        owner, forSaving ? QCoreApplication::translate("dx::ConfigFileForms",
                                                       "Uložit konfiguraci modulu do souboru")
                         : QCoreApplication::translate("dx::ConfigFileForms",
                                                       "Nahrát konfiguraci ze souboru"));
    dialog.setObjectName("FileDialog");
    dialog.setNameFilter(QCoreApplication::translate("dx::ConfigFileForms", kConfigFileFilter));
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (forSaving) dialog.setDefaultSuffix(kConfigFileSuffix);
    return RunFileDialog(dialog);
}

// --- Saving -------------------------------------------------------------------------

TFormUlozKonfiguraci::TFormUlozKonfiguraci(QWidget* owner) : QDialog(owner) {
    setObjectName("FormUlozKonfiguraci");
    setWindowTitle(tr(" Uložení konfigurace modulu do souboru"));
    setWindowModality(Qt::WindowModal); // the diagnostics windows stay usable beside it
    auto* layout = new QVBoxLayout(this);
    auto* noteLabel = new QLabel(tr("Poznámka do souboru:"), this);
    note_ = new QLineEdit(this);
    note_->setObjectName("EditNote");
    noteLabel->setBuddy(note_);
    layout->addWidget(noteLabel);
    layout->addWidget(note_);
    progress_ = ProgressBar(this);
    layout->addWidget(progress_);
    auto* buttons = new QHBoxLayout;
    save_ = Button(tr("Uložit do souboru…"), "ButtonSave", this);
    stop_ = Button(tr("Zastavit"), "ButtonStop", this);
    auto* close = Button(tr("Zavřít"), "ButtonClose", this);
    stop_->setEnabled(false);
    buttons->addWidget(save_);
    buttons->addWidget(stop_);
    statusBar_ = FinishLayout(layout, buttons, close, this);
    resize(420, 150);

    connect(save_, &QPushButton::clicked, this, &TFormUlozKonfiguraci::ButtonSaveClick);
    connect(stop_, &QPushButton::clicked, this, &TFormUlozKonfiguraci::ButtonStopClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Progress is emitted queued from the worker, so the widgets are updated on the dialog's
    // thread.
    connect(&work_, &BackgroundWork::progressed, this, [this](int done, int total) {
        progress_->setValue(Percent(done, total));
        ShowStatus(ReadProgressText(Percent(done, total)));
    });
    connect(&work_, &BackgroundWork::finished, this, &TFormUlozKonfiguraci::Finished);
}

void TFormUlozKonfiguraci::ButtonSaveClick() {
    // Ignored without a data record or while a job runs.
    if (!data_ || work_.Running()) return;
    if (!ConnectionOpen(data_)) {
        ShowStatus(Translated(kNotConnectedText));
        return;
    }
    // The link is taken here, on the dialog's thread, and copied into the work, which never
    // touches data_.
    const ops::Link link = ops::LinkOfData(*data_);
    // read_ is seeded with the record's configuration before the work reads the module into it.
    read_ = data_->Config;
    progress_->setValue(0);
    ShowStatus(ReadProgressText(0));
    save_->setEnabled(false);
    stop_->setEnabled(true);
    // The read runs only after identification succeeded. A result_ left over from an earlier run
    // is never looked at, because Finished checks identified_ first.
    work_.Start([this, link](const ops::Progress& progress) {
        identified_ = ops::Identify(link, identity_);
        if (identified_.ok()) result_ = ops::ReadConfig(link, read_, progress);
    });
}

// Checks go in order: identification failure, read failure, then a stop. Only a complete read asks
// for a file, and cancelling that dialog keeps the read but saves nothing.
void TFormUlozKonfiguraci::Finished() {
    save_->setEnabled(true);
    stop_->setEnabled(false);
    if (!identified_.ok()) {
        ShowStatus(" " + Q(identified_.text));
        return;
    }
    if (!result_.outcome.ok()) {
        ShowStatus(" " + Q(result_.outcome.text));
        return;
    }
    if (result_.stopped) {
        ShowStatus(Translated(kReadStoppedText));
        return;
    }
    ShowStatus(Translated(kReadDoneText));
    const QString path = ChooseConfigFile(this, true);
    if (path.isEmpty()) {
        ShowStatus(tr(" Konfigurace přečtena, do souboru neuložena."));
        return;
    }
    SaveTo(path);
}

// The note is taken at save time, not when the read began. read_ is left as it was, so a failed
// write can be retried with another path.
void TFormUlozKonfiguraci::SaveTo(const QString& chosen) {
    const QString path = WithSuffix(chosen);
    const ops::ConfigFile file = ops::ConfigFileOf(read_, identity_, S(note_->text()));
    if (const std::error_code ec = ops::SaveConfigFile(S(path), file))
        ShowStatus(tr(" Soubor %1 nelze zapsat: %2")
                       .arg(QFileInfo(path).fileName(), Q(SystemErrorTr(ec))));
    else
        ShowStatus(tr(" Konfigurace uložena do souboru %1.").arg(QFileInfo(path).fileName()));
}

// Without this, a worker could go on writing into members of a dialog that is closing.
void TFormUlozKonfiguraci::done(int result) {
    // The work holds the line: it is stopped and waited for (one transaction at most).
    work_.RequestStop();
    work_.Wait();
    QDialog::done(result);
}

// --- Loading ------------------------------------------------------------------------

TFormNahrajKonfiguraci::TFormNahrajKonfiguraci(QWidget* owner) : QDialog(owner) {
    setObjectName("FormNahrajKonfiguraci");
    setWindowTitle(tr(" Nahrání konfigurace ze souboru do modulu"));
    setWindowModality(Qt::WindowModal); // the diagnostics windows stay usable beside it
    auto* layout = new QVBoxLayout(this);
    fileLabel_ = new QLabel(tr("Soubor: žádný"), this);
    fileLabel_->setObjectName("LabelFile");
    fileLabel_->setTextFormat(Qt::PlainText);
    layout->addWidget(fileLabel_);
    warnings_ = new QLabel(this);
    warnings_->setObjectName("LabelWarnings");
    warnings_->setTextFormat(Qt::PlainText);
    warnings_->setStyleSheet("color: #b00000; font-weight: bold");
    warnings_->setWordWrap(true);
    // Hidden until ShowTable finds warnings to show.
    warnings_->hide();
    layout->addWidget(warnings_);
    // Columns: setting, value in the module, value in the file, and the change mark; filled only
    // by ShowTable.
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName("TableCompare");
    table_->setAccessibleName(tr("Nastavení v modulu a v souboru"));
    table_->setHorizontalHeaderLabels(
        {tr("Nastavení"), tr("V modulu"), tr("V souboru"), tr("Změna")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // "Změna" always shows whole; long values give way (elided, whole in the tooltip).
    table_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    layout->addWidget(table_, 1);
    // Unchecked by default: communication rows are left out of the write unless asked for.
    // Toggling redraws the marks and the Zapsat state.
    communication_ = new QCheckBox(
        tr("Zapsat i komunikační nastavení (adresa, rychlost, parita, protokol)"), this);
    communication_->setObjectName("CheckCommunication");
    communication_->setChecked(false);
    layout->addWidget(communication_);
    progress_ = ProgressBar(this);
    layout->addWidget(progress_);
    report_text_ = new QPlainTextEdit(this);
    report_text_->setObjectName("TextReport");
    report_text_->setAccessibleName(tr("Výsledek zápisu"));
    report_text_->setReadOnly(true);
    report_text_->setMaximumHeight(90);
    layout->addWidget(report_text_);
    auto* buttons = new QHBoxLayout;
    open_ = Button(tr("Otevřít soubor…"), "ButtonOpen", this);
    write_ = Button(tr("Zapsat"), "ButtonWrite", this);
    stop_ = Button(tr("Zastavit"), "ButtonStop", this);
    auto* close = Button(tr("Zavřít"), "ButtonClose", this);
    write_->setEnabled(false);
    stop_->setEnabled(false);
    buttons->addWidget(open_);
    buttons->addWidget(write_);
    buttons->addWidget(stop_);
    statusBar_ = FinishLayout(layout, buttons, close, this);
    resize(560, 620);

    connect(open_, &QPushButton::clicked, this, &TFormNahrajKonfiguraci::ButtonOpenClick);
    connect(write_, &QPushButton::clicked, this, &TFormNahrajKonfiguraci::ButtonWriteClick);
    connect(stop_, &QPushButton::clicked, this, &TFormNahrajKonfiguraci::ButtonStopClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(communication_, &QCheckBox::toggled, this, [this] { ShowTable(); });
    connect(&work_, &BackgroundWork::progressed, this, [this](int done, int total) {
        const int percent = Percent(done, total);
        progress_->setValue(percent);
        // job_ tells whether the running work reads or writes, which picks the status wording.
        ShowStatus(job_ == Job::Write ? WriteProgressText(percent) : ReadProgressText(percent));
    });
    connect(&work_, &BackgroundWork::finished, this, &TFormNahrajKonfiguraci::Finished);
}

bool TFormNahrajKonfiguraci::WithCommunication() const {
    return communication_->isChecked();
}

std::vector<std::string> TFormNahrajKonfiguraci::Warnings() const {
    // Both the file and a completed module read are needed; before that there are no warnings.
    if (!file_ || !module_) return {};
    return ops::CompatibilityWarnings(*file_, identity_, WithCommunication());
}

void TFormNahrajKonfiguraci::ButtonOpenClick() {
    if (work_.Running()) return;
    const QString path = ChooseConfigFile(this, false);
    if (!path.isEmpty()) OpenFile(path);
}

// Everything from the previous file is cleared first, so a rejected file leaves an empty table and
// Zapsat disabled.
void TFormNahrajKonfiguraci::OpenFile(const QString& path) {
    if (work_.Running()) return;
    file_.reset();
    module_.reset();
    rows_.clear();
    report_text_->clear();
    {
        // Each newly chosen file starts without the communication settings.
        const QSignalBlocker quiet(communication_);
        // Blocked so that the reset does not run ShowTable on half-cleared state.
        communication_->setChecked(false);
    }
    progress_->setValue(0);
    const QString name = QFileInfo(path).fileName();
    const ops::ConfigFileParse parsed = ops::LoadConfigFile(S(path));
    // On a parse failure only the parser's message is shown and nothing of the file is kept.
    if (!parsed.file) {
        fileLabel_->setText(tr("Soubor: %1 — odmítnut, nic se nezapíše.").arg(name));
        ShowTable();
        ShowStatus(" " + Q(parsed.error.message));
        return;
    }
    file_ = parsed.file;
    QString about = tr("Soubor: %1\nModul %2, firmware %3, přečteno %4")
                        .arg(name, Q(file_->model), Q(file_->firmware), Q(file_->date));
    if (!file_->note.empty()) about += tr("\nPoznámka: ") + Q(file_->note);
    fileLabel_->setText(about);
    // With no module read yet, the file is compared with itself, so no row differs and the module
    // column shows "?".
    ShowTable();
    // Without a connection the file stays shown but no read starts, so module_ stays empty and
    // Zapsat stays off.
    if (!ConnectionOpen(data_)) {
        ShowStatus(Translated(kNotConnectedText));
        return;
    }
    ReadModule();
}

void TFormNahrajKonfiguraci::ReadModule() {
    const ops::Link link = ops::LinkOfData(*data_);
    job_ = Job::Read;
    read_ = data_->Config;
    ShowStatus(ReadProgressText(0));
    open_->setEnabled(false);
    write_->setEnabled(false);
    stop_->setEnabled(true);
    work_.Start([this, link](const ops::Progress& progress) {
        // Reset on the worker first, so a failed identification never reports an earlier stop.
        stopped_ = false;
        outcome_ = ops::Identify(link, identity_);
        if (!outcome_.ok()) return;
        const ops::ReadResult r = ops::ReadConfig(link, read_, progress);
        outcome_ = r.outcome;
        stopped_ = r.stopped;
    });
}

// Checks in order: connection, file and module read, something to write, then warnings the user
// must confirm with Yes (No is the default).
void TFormNahrajKonfiguraci::ButtonWriteClick() {
    if (!data_ || work_.Running()) return;
    if (!ConnectionOpen(data_)) {
        ShowStatus(Translated(kNotConnectedText));
        return;
    }
    if (!file_ || !module_) {
        ShowStatus(tr(" Nejprve otevřete soubor konfigurace."));
        return;
    }
    // Taken from the comparison rows, so it reflects the module as last read and the checkbox as
    // it is now.
    const std::vector<uint8_t> registers = ops::RegistersToWrite(rows_, WithCommunication());
    if (registers.empty()) {
        ShowStatus(tr(" Modul už má nastavení ze souboru, není co zapsat."));
        return;
    }
    if (const auto warnings = Warnings(); !warnings.empty()) {
        QString text;
        for (const std::string& w : warnings)
            text += Q(w) + "\n";
        text += tr("\nZapsat přesto?");
        QMessageBox box(QMessageBox::Warning, windowTitle(), text,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName("WarningBox");
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) {
            ShowStatus(tr(" Zápis zrušen, do modulu se nic nezapsalo."));
            return;
        }
    }
    const ops::Link link = ops::LinkOfData(*data_);
    // Copied by value into the work, so the worker never reads file_.
    const TModuleConfig wanted = file_->config;
    job_ = Job::Write;
    report_text_->clear();
    progress_->setValue(0);
    ShowStatus(WriteProgressText(0));
    open_->setEnabled(false);
    write_->setEnabled(false);
    // Locked while writing, since the checkbox decides which differing rows count as written.
    communication_->setEnabled(false);
    stop_->setEnabled(true);
    work_.Start([this, link, registers, wanted](const ops::Progress& progress) {
        report_ = ops::WriteRegisters(link, registers, wanted, progress);
    });
}

void TFormNahrajKonfiguraci::Finished() {
    const Job job = job_;
    // Cleared before anything is redrawn, because ShowTable enables Zapsat only when no job runs.
    job_ = Job::None;
    open_->setEnabled(true);
    stop_->setEnabled(false);
    communication_->setEnabled(true);
    if (job == Job::Read) {
        // After a failed or stopped read module_ stays unset and the table is not redrawn, so
        // Zapsat stays disabled as ReadModule left it.
        if (!outcome_.ok()) {
            ShowStatus(" " + Q(outcome_.text));
        } else if (stopped_) {
            ShowStatus(Translated(kReadStoppedText));
        } else {
            // Only a complete read becomes module_; the differing rows are counted after ShowTable
            // has rebuilt rows_ from it.
            module_ = read_;
            ShowTable();
            size_t changed = 0;
            for (const ops::SettingRow& r : rows_)
                changed += r.differs() ? 1 : 0;
            ShowStatus(Translated(kReadDoneText) + tr(" Rozdílná nastavení: %1.").arg(changed));
        }
        return;
    }
    AfterWrite();
}

void TFormNahrajKonfiguraci::AfterWrite() {
    QString text;
    bool communicationWritten = false;
    for (const std::string& line : ops::WriteReportLines(report_))
        text += Q(line) + "\n";
    // Only registers reported Verified are stored into module_, so the table then shows as written
    // only what read back equal.
    for (const ops::RegisterResult& r : report_.registers) {
        if (r.state != ops::WriteState::Verified) continue;
        // module_ now holds the verified values, so the restart question below names the new
        // address and speed.
        ops::StoreRegister(*module_, r.reg, r.wanted);
        // Becomes true once any verified register belongs to the communication group.
        for (const uint8_t c : ops::GroupRegisters(ops::ConfigGroup::Communication))
            communicationWritten = communicationWritten || c == r.reg;
    }
    report_text_->setPlainText(text);
    ShowTable();
    // Status priority: all verified, then stopped, then a first problem that is a mismatch,
    // otherwise that problem's own text.
    const ops::RegisterResult* problem = report_.firstProblem();
    if (report_.verified()) {
        ShowStatus(Translated(kWriteDoneText));
    } else if (report_.stopped) {
        ShowStatus(Translated(kWriteStoppedText));
    } else if (problem && problem->state == ops::WriteState::Mismatch) {
        ShowStatus(Translated(kVerifyFailedText));
    } else if (problem) {
        ShowStatus(" " + Q(problem->outcome.text));
    }
    // A restart is offered only when every register was verified and at least one communication
    // register was among them.
    if (!report_.verified() || !communicationWritten) return;
    // The module runs under its new communication settings only after a restart, and
    // from then on it is reached only under them.
    QMessageBox ask(QMessageBox::Question, windowTitle(),
                    tr("Nové komunikační nastavení platí až po restartu modulu. Po restartu "
                       "modul odpovídá jen s novým nastavením (adresa %1, %2): připojení je "
                       "pak třeba znovu inicializovat.\n\nRestartovat modul nyní?")
                        .arg(module_->Address)
                        .arg(Q(ops::ValueText(reg::SpeedCode, module_->SpeedCode))),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName("RestartQuestion");
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() != QMessageBox::Yes) {
        ShowStatus(Translated(kWriteDoneText) +
                   tr(" Nové komunikační nastavení platí po restartu."));
        return;
    }
    // Runs on the dialog's thread after the work has ended, so the line is free.
    const ops::Outcome restarted = ops::Restart(ops::LinkOfData(*data_));
    ShowStatus(restarted.ok() ? Translated(kRestartedText) + tr(" Inicializujte připojení znovu.")
                              : " " + Q(restarted.text));
}

// With both known, the rows compare module and file. With only a file, it is compared with itself,
// and with neither the table empties.
void TFormNahrajKonfiguraci::ShowTable() {
    if (file_ && module_) {
        rows_ = ops::CompareConfig(*module_, file_->config);
    } else if (file_) {
        rows_ = ops::CompareConfig(file_->config, file_->config);
    } else {
        rows_.clear();
    }
    const bool with = WithCommunication();
    table_->setRowCount(static_cast<int>(rows_.size()));
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const ops::SettingRow& r = rows_[static_cast<size_t>(i)];
        // Rows are marked only once a module was read; a differing communication row with the box
        // off is marked as skipped, grey instead of yellow.
        const bool changed = module_ && r.differs();
        const bool left = r.group == ops::ConfigGroup::Communication && !with;
        QString mark;
        if (changed) mark = left ? tr("≠ vynechá se") : tr("≠ zapíše se");
        const QStringList cells{Q(r.label), module_ ? Q(r.moduleText) : QString("?"), Q(r.fileText),
                                mark};
        for (int col = 0; col < cells.size(); ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            item->setToolTip(cells[col]);
            QFont font = item->font();
            font.setBold(changed);
            item->setFont(font);
            if (changed)
                item->setBackground(QBrush(left ? QColor(235, 235, 235) : QColor(255, 236, 170)));
            table_->setItem(i, col, item);
        }
    }
    FitColumns();
    const auto warnings = Warnings();
    QString text;
    for (const std::string& w : warnings)
        text += (text.isEmpty() ? "" : "\n") + Q(w);
    warnings_->setText(text);
    warnings_->setVisible(!warnings.empty());
    // Zapsat needs a file, a read module, no running job and at least one register to write under
    // the current checkbox.
    write_->setEnabled(file_ && module_ && job_ == Job::None &&
                       !ops::RegistersToWrite(rows_, with).empty());
}

void TFormNahrajKonfiguraci::FitColumns() {
    table_->resizeColumnsToContents();
    // The values' columns share what the setting's name (at least a readable width) and
    // "Změna" leave; a longer value is elided rather than pushing "Změna" out of sight.
    QHeaderView* header = table_->horizontalHeader();
    const int room = table_->viewport()->width() - header->sectionSize(3) -
                     table_->fontMetrics().horizontalAdvance(
                         QCoreApplication::translate("dx::ConfigFile", "Počáteční stav DOUT"));
    // Example: a 500-pixel viewport, a 90-pixel change column and a 150-pixel reference name leave
    // room 260, so each value column is capped at 130. A room under 120 still keeps 60 each.
    const int each = std::max(60, room / 2);
    for (const int col : {1, 2})
        if (header->sectionSize(col) > each) header->resizeSection(col, each);
}

void TFormNahrajKonfiguraci::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The check covers resize events that arrive before the table exists.
    if (table_) FitColumns();
}

// As in the save window: any read or write is stopped and joined before closing.
void TFormNahrajKonfiguraci::done(int result) {
    work_.RequestStop();
    work_.Wait();
    QDialog::done(result);
}

} // namespace dx
