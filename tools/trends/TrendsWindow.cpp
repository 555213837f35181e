/*
 * Builds the trends window's controls and connects them: the interval box sets the timer, the span
 * list sets the plot's span, the follow box and the plot keep each other's follow state, and the
 * series list switches the plot's series on and off. Each timer tick runs SampleNow, which appends
 * one sample to the store that the plot reads and then refreshes the note line. Opening a
 * recording stops sampling and fills the store with the file's samples. Starting to sample again
 * clears such a recording first. Saving writes the store as CSV rows or grabs the plot as a PNG.
 */
#include "TrendsWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AtomicFile.h"
#include "FileDialogFolder.h"
#include "Link.h"
#include "ModuleLink.h"
#include "ModuleStatus.h"
#include "QtText.h"
#include "SampleCsv.h"
#include "Sampler.h"
#include "SystemErrorTr.h"
#include "TrendPlot.h"

namespace dx::trends {
namespace {

// Marked with QT_TRANSLATE_NOOP so lupdate collects it under the window's context. It is
// translated where it is used, through tr(kTitle), both as the window title and as the title of
// every warning box.
constexpr const char* kTitle = QT_TRANSLATE_NOOP("dx::trends::TrendsWindow", "Průběh hodnot");
constexpr int kDefaultIntervalMs = 1000;

struct SpanChoice {
    int64_t ms;
    const char* text;
};
// The combo box items are added in this order, and SpanChosen uses the combo index directly as an
// index into this table, so the list and the table must stay in step.
const SpanChoice kSpans[] = {
    {60'000, QT_TRANSLATE_NOOP("dx::trends::TrendsWindow", "1 min")},
    {5 * 60'000, QT_TRANSLATE_NOOP("dx::trends::TrendsWindow", "5 min")},
    {15 * 60'000, QT_TRANSLATE_NOOP("dx::trends::TrendsWindow", "15 min")},
    {3'600'000, QT_TRANSLATE_NOOP("dx::trends::TrendsWindow", "1 h")},
    {6 * 3'600'000, QT_TRANSLATE_NOOP("dx::trends::TrendsWindow", "6 h")},
    {24 * 3'600'000, QT_TRANSLATE_NOOP("dx::trends::TrendsWindow", "24 h")},
};
// This index selects both the combo's first selection and the plot's first span.
constexpr int kDefaultSpan = 1; // 5 min

// The path goes through the local 8-bit encoding, so it can be handed to ReplaceFile and
// std::ifstream.
std::filesystem::path LocalPath(const QString& path) {
    return std::filesystem::path(path.toLocal8Bit().toStdString());
}

} // namespace

// store_ is declared before plot_, so the store already exists when the body hands it to the plot.
// capacity is the largest number of samples the store holds.
TrendsWindow::TrendsWindow(TData* data, QWidget* parent, size_t capacity)
    : QWidget(parent, Qt::Window), data_(data), store_(capacity) {
    setObjectName("TrendsWindow");
    setWindowTitle(tr(kTitle));
    resize(1100, 700);

    interval_ = new QSpinBox(this);
    interval_->setObjectName("Interval");
    interval_->setRange(ops::kMinSampleIntervalMs, ops::kMaxSampleIntervalMs);
    interval_->setSingleStep(100);
    interval_->setValue(kDefaultIntervalMs);
    interval_->setSuffix(tr(" ms"));
    auto* intervalLabel = new QLabel(tr("&Interval:"), this);
    intervalLabel->setBuddy(interval_);

    span_ = new QComboBox(this);
    span_->setObjectName("Span");
    for (const SpanChoice& s : kSpans)
        span_->addItem(tr(s.text));
    span_->setCurrentIndex(kDefaultSpan);
    auto* spanLabel = new QLabel(tr("&Rozsah:"), this);
    spanLabel->setBuddy(span_);

    start_ = new QPushButton(tr("Spustit"), this);
    start_->setObjectName("ButtonStart");
    follow_ = new QCheckBox(tr("&Sledovat"), this);
    follow_->setObjectName("Follow");
    follow_->setChecked(true);
    auto* open = new QPushButton(tr("Otevřít záznam…"), this);
    open->setObjectName("ButtonOpen");
    auto* saveCsv = new QPushButton(tr("Uložit CSV…"), this);
    saveCsv->setObjectName("ButtonSaveCsv");
    auto* saveImage = new QPushButton(tr("Uložit obrázek…"), this);
    saveImage->setObjectName("ButtonSaveImage");

    auto* bar = new QHBoxLayout;
    bar->addWidget(intervalLabel);
    bar->addWidget(interval_);
    bar->addWidget(spanLabel);
    bar->addWidget(span_);
    bar->addWidget(start_);
    bar->addWidget(follow_);
    bar->addStretch();
    bar->addWidget(open);
    bar->addWidget(saveCsv);
    bar->addWidget(saveImage);

    series_ = new QListWidget(this);
    series_->setObjectName("Series");
    series_->setMaximumWidth(170);
    plot_ = new TrendPlot(store_, this);
    // setCurrentIndex ran before SpanChosen was connected, so the plot is given the default span
    // here directly.
    plot_->SetSpan(kSpans[kDefaultSpan].ms);
    auto* middle = new QHBoxLayout;
    middle->addWidget(series_);
    middle->addWidget(plot_, 1);

    note_ = new QLabel(this);
    note_->setObjectName("Note");
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(middle, 1);
    layout->addWidget(note_);

    timer_ = new QTimer(this);
    timer_->setObjectName("Timer1");
    // A precise timer keeps the ticks close to the interval that was set, even for short
    // intervals.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kDefaultIntervalMs);
    connect(timer_, &QTimer::timeout, this, &TrendsWindow::SampleNow);
    connect(start_, &QPushButton::clicked, this, &TrendsWindow::StartClick);
    connect(open, &QPushButton::clicked, this, &TrendsWindow::OpenClick);
    connect(saveCsv, &QPushButton::clicked, this, &TrendsWindow::SaveCsvClick);
    connect(saveImage, &QPushButton::clicked, this, &TrendsWindow::SaveImageClick);
    connect(span_, &QComboBox::currentIndexChanged, this, &TrendsWindow::SpanChosen);
    connect(interval_, &QSpinBox::valueChanged, this, &TrendsWindow::IntervalChanged);
    // The two connections keep the check box and the plot in agreement. setChecked with an
    // unchanged value emits nothing, so the pair does not loop.
    connect(follow_, &QCheckBox::toggled, plot_, &TrendPlot::SetFollow);
    connect(plot_, &TrendPlot::followChanged, follow_, &QCheckBox::setChecked);
    connect(series_, &QListWidget::itemChanged, this, &TrendsWindow::SeriesToggled);
    BuildSeriesList();
    ShowNote();
}

TrendsWindow::~TrendsWindow() = default;

void TrendsWindow::BuildSeriesList() {
    // Without the blocker, each setCheckState on a new item would emit itemChanged, and
    // SeriesToggled would run over a half-built list.
    const QSignalBlocker block(series_);
    series_->clear();
    auto add = [&](const QString& text, SeriesKind kind, unsigned index) {
        auto* item = new QListWidgetItem(text, series_);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // The check state is read back from the plot, so rebuilding the list keeps the user's
        // choices.
        item->setCheckState(plot_->Shown(kind, index) ? Qt::Checked : Qt::Unchecked);
        // Kind and index ride in user roles, so SeriesToggled can map a row back to its series
        // without parsing its text.
        item->setData(Qt::UserRole, int(kind));
        item->setData(Qt::UserRole + 1, index);
    };
    for (unsigned n = 0; n < ops::kSampleInputs; ++n)
        add(QStringLiteral("DIN%1").arg(n), SeriesKind::Input, n);
    for (unsigned n = 0; n < ops::kSampleCounters; ++n)
        add(tr("CNT%1 hodnota").arg(n), SeriesKind::Counter, n);
    for (unsigned n = 0; n < ops::kSampleCounters; ++n)
        add(tr("CNT%1 pulzy/s").arg(n), SeriesKind::Rate, n);
    for (unsigned n = 0; n < ops::kSampleCounters; ++n)
        add(tr("CNT%1 běží").arg(n), SeriesKind::Running, n);
    // A status bit named "---" is shown by its number; every other bit is shown by its name.
    for (const unsigned b : plot_->StatusLanes()) {
        const QString name = QString::fromLatin1(StatusBitName(b));
        add(name == "---" ? tr("Status b%1").arg(b) : tr("Status %1").arg(name), SeriesKind::Status,
            b);
    }
}

// Every row's state is applied again, not just the row that changed. The cost is one SetShown per
// row.
void TrendsWindow::SeriesToggled() {
    for (int i = 0; i < series_->count(); ++i) {
        const QListWidgetItem* item = series_->item(i);
        plot_->SetShown(SeriesKind(item->data(Qt::UserRole).toInt()),
                        item->data(Qt::UserRole + 1).toUInt(), item->checkState() == Qt::Checked);
    }
}

// The first sample is taken at once, rather than one interval after the start.
void TrendsWindow::StartSampling() {
    if (!source_.isEmpty()) {
        // Samples taken here do not go on a recording read from a file.
        store_.Clear();
        source_.clear();
        plot_->SamplesChanged();
    }
    lastFailure_.clear();
    plot_->SetFollow(true);
    timer_->start();
    start_->setText(tr("Zastavit"));
    SampleNow();
}

void TrendsWindow::StopSampling() {
    timer_->stop();
    start_->setText(tr("Spustit"));
    ShowNote();
}

bool TrendsWindow::Sampling() const {
    return timer_->isActive();
}

void TrendsWindow::StartClick() {
    if (Sampling())
        StopSampling();
    else
        StartSampling();
}

// While one sample is being taken, a second call returns at once, so no second transaction starts.
// When there is no connection, only the failure text changes.
void TrendsWindow::SampleNow() {
    if (busy_) return;
    busy_ = true;
    if (!ConnectionOpen(data_)) {
        lastFailure_ = QCoreApplication::translate("dx", kNotConnectedText).trimmed();
    } else {
        const ops::Sample s = ops::TakeSample(ops::LinkOfData(*data_));
        lastFailure_ =
            s.ok() ? QString() : tr("Chyba %1: %2").arg(s.failure.status).arg(Q(s.failure.text));
        // A failed sample is still appended. The lane count is compared before and after, so the
        // list is rebuilt only when a status bit appears for the first time. For example, 5 lanes
        // before and 6 after means a rebuild.
        const uint32_t before = plot_->StatusLanes().size();
        store_.Append(s);
        plot_->SamplesChanged();
        if (plot_->StatusLanes().size() != before) BuildSeriesList();
    }
    ShowNote();
    busy_ = false;
}

void TrendsWindow::IntervalChanged(int ms) {
    timer_->setInterval(ms);
}

// The range check covers -1, the index the combo reports when it has no current item.
void TrendsWindow::SpanChosen(int index) {
    if (index >= 0 && index < int(std::size(kSpans))) plot_->SetSpan(kSpans[index].ms);
}

QString TrendsWindow::Note() const {
    return note_->text();
}

// The parts are joined with "; ": the name of the opened file, the sample count, the number of
// dropped samples with the capacity, and the last failure.
void TrendsWindow::ShowNote() {
    QStringList parts;
    if (!source_.isEmpty()) parts << tr("Záznam %1").arg(QFileInfo(source_).fileName());
    parts << tr("vzorků: %1").arg(store_.size());
    if (store_.dropped())
        parts << tr("nejstarších %1 vzorků zahozeno (drží se nejvýše %2)")
                     .arg(store_.dropped())
                     .arg(store_.capacity());
    if (!lastFailure_.isEmpty()) parts << lastFailure_;
    note_->setText(parts.join(QStringLiteral("; ")));
}

// The whole file is built in memory, as a header followed by one row per sample in store order.
// ReplaceFile gets it in one call, and a non-zero error code is turned into the message.
bool TrendsWindow::SaveCsv(const QString& path, QString& message) const {
    std::string csv(ops::kSampleCsvHeader);
    csv += '\n';
    for (size_t i = 0; i < store_.size(); ++i)
        csv += ops::SampleCsvRow(store_.At(i)) + '\n';
    if (const std::error_code ec = ReplaceFile(LocalPath(path), csv)) {
        message =
            tr("Záznam nelze uložit do souboru %1.\n\nDůvod: %2.").arg(path, Q(SystemErrorTr(ec)));
        return false;
    }
    return true;
}

// grab renders the plot at its current widget size.
bool TrendsWindow::SaveImage(const QString& path, QString& message) {
    if (!plot_->grab().save(path, "PNG")) {
        message = tr("Obrázek nelze uložit do souboru %1.").arg(path);
        return false;
    }
    return true;
}

// The file is read and parsed before anything changes, so a failure leaves the store and the view
// as they were. Each sample is stored at its wall time in milliseconds since the epoch, so the
// plot shows the recording's own times.
bool TrendsWindow::OpenRecording(const QString& path, QString& message) {
    std::ifstream in(LocalPath(path), std::ios::binary);
    if (!in) {
        message = tr("Soubor %1 nelze otevřít.").arg(path);
        return false;
    }
    const ops::CsvReadResult read = ops::ReadSampleCsv(in);
    if (!read.ok()) {
        message = tr("Soubor %1 není záznam dx61x record: řádek %2: %3.")
                      .arg(path)
                      .arg(read.badLine)
                      .arg(Q(read.why));
        return false;
    }
    StopSampling();
    store_.Clear();
    for (const ops::Sample& s : read.samples)
        store_.AppendAt(
            s, std::chrono::duration_cast<std::chrono::milliseconds>(s.wall.time_since_epoch())
                   .count());
    source_ = path;
    lastFailure_.clear();
    // The whole recording in view, up to the longest span, ending with its last sample.
    plot_->SetFollow(false);
    // Example: a 10 min recording (600000 ms) gives 600000 + 12000 + 1000 = 613000 ms, and the end
    // lies 6130 ms past the last sample. A 20 s recording gives 21400 ms, which is raised to
    // kMinSpanMs. An empty recording leaves the span and end unchanged.
    if (!store_.empty()) {
        const int64_t length = store_[store_.size() - 1].timeMs - store_[0].timeMs;
        plot_->SetSpan(std::clamp<int64_t>(length + length / 50 + 1000, TrendPlot::kMinSpanMs,
                                           TrendPlot::kMaxSpanMs));
        plot_->SetEnd(store_[store_.size() - 1].timeMs + plot_->span() / 100);
    }
    plot_->SamplesChanged();
    // The list is rebuilt because the recording may set status bits that give new lanes.
    BuildSeriesList();
    ShowNote();
    return true;
}

void TrendsWindow::OpenClick() {
    QFileDialog dialog(this, tr("Otevřít záznam"), QString(),
                       tr("Soubory CSV (*.csv);;Všechny soubory (*)"));
    dialog.setObjectName("OpenDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowModality(Qt::WindowModal);
    const QString file = RunFileDialog(dialog);
    // An empty name means no file was chosen, so nothing happens.
    if (file.isEmpty()) return;
    QString message;
    if (!OpenRecording(file, message)) QMessageBox::warning(this, tr(kTitle), message);
}

void TrendsWindow::SaveCsvClick() {
    QFileDialog dialog(this, tr("Uložit průběh hodnot"), QString(), tr("Soubory CSV (*.csv)"));
    dialog.setObjectName("SaveCsvDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    dialog.setWindowModality(Qt::WindowModal);
    const QString file = RunFileDialog(dialog, tr("prubeh-hodnot.csv"));
    if (file.isEmpty()) return;
    QString message;
    if (!SaveCsv(file, message)) QMessageBox::warning(this, tr(kTitle), message);
}

void TrendsWindow::SaveImageClick() {
    QFileDialog dialog(this, tr("Uložit obrázek"), QString(), tr("Obrázky PNG (*.png)"));
    dialog.setObjectName("SaveImageDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("png");
    dialog.setWindowModality(Qt::WindowModal);
    const QString file = RunFileDialog(dialog, tr("prubeh-hodnot.png"));
    if (file.isEmpty()) return;
    QString message;
    if (!SaveImage(file, message)) QMessageBox::warning(this, tr(kTitle), message);
}

// Closing stops the sampling; what was taken stays for the next opening.
void TrendsWindow::closeEvent(QCloseEvent* event) {
    StopSampling();
    event->accept();
}

} // namespace dx::trends
