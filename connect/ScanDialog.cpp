/*
 * Searches a module bus over the line that the connection dialog's fields describe. ScanSpecOfForm
 * turns those fields into a connection spec once, at construction; when that fails, the status
 * shows the reason and "Spustit" stays disabled. Start builds a scan plan from the address range,
 * the ticked speeds and parities, the wait and the confirm option. It closes the program's open
 * connection, because the scan binds the driver itself, then runs ops::ScanBus on a worker thread.
 * The worker posts progress, hits, unidentified addresses and the result to the GUI thread as
 * queued calls, and OnFinished joins it. Every way out of the dialog stops and joins the worker
 * first.
 */
#include "ScanDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ConnectionFields.h"
#include "LineSettings.h"
#include "ModuleLink.h"
#include "Named.h"
#include "Pripojeni.h"
#include "QtText.h"
#include "Rxxx738.h"
#include "ScanTiming.h"

namespace dx {
namespace {

// The connection dialog's status once the scan has closed the program's connection, and
// once it has opened it again because the scan could not have its line.
constexpr const char* kConnectionClosedText = QT_TRANSLATE_NOOP(
    "dx::ScanDialog",
    "Připojení uzavřeno – linku převzalo vyhledání modulů; připojení znovu inicializujte");
// Shown in the connection dialog when the scan failed to open its line and the connection it
// closed was opened again.
constexpr const char* kConnectionKeptText = QT_TRANSLATE_NOOP(
    "dx::ScanDialog", "Připojení zůstává otevřené – vyhledání modulů nemohlo otevřít linku");

QString SpeedText(int position) {
    return QString::number(SpeedOfPosition(position)) + " Bd";
}

// "0:07", "12:30", "1:02:03".
QString Duration(std::chrono::milliseconds span) {
    // Negative spans count as 0 and milliseconds are cut to whole seconds.
    const long long s = std::max<long long>(0, span.count() / 1000);
    const QString mmss = QString("%1:%2").arg(s / 60 % 60).arg(s % 60, 2, 10, QChar('0'));
    // Example: 3723000 ms gives s = 3723 and mmss "2:03", which is padded to "02:03" and becomes
    // "1:02:03"; 7000 ms gives "0:07".
    return s >= 3600 ? QString("%1:%2").arg(s / 3600).arg(mmss.rightJustified(5, '0')) : mmss;
}

} // namespace

// On failure, message receives the reason and no spec is returned; otherwise message is left
// untouched. Only the fields of the chosen kind are filled.
std::optional<ops::ConnectionSpec> ScanSpecOfForm(const TFormPripojeni& form, QString& message) {
    ops::ConnectionSpec spec;
    const int kind = form.ComboInterface->currentIndex();
    // The switch uses the int kind, so -1 (nothing chosen) reaches the default case and yields no
    // spec.
    spec.kind = static_cast<unsigned>(kind);
    spec.speed = SpeedOfPosition(form.ComboSpeed->currentIndex());
    spec.parity = static_cast<uint8_t>(form.ComboParity->currentIndex());
    switch (kind) {
    case ikSerial:
    case ikSerialModbus:
        spec.comPort = ComPortOfText(form.EditParam1->text());
        break;
    case ikIsaCard:
        spec.isaBase = IsaBaseOfText(form.EditParam1->text());
        break;
    case ikPciCard:
    case ikUsbConverter:
        break;
    case ikLanConverter: {
        // The same checks as the connection's; the driver judges the address itself.
        if (form.EditParam1->text().isEmpty()) {
            // The texts use the connection's translation context, so both dialogs show the same
            // words.
            message = QCoreApplication::translate("dx::InitConnection", "Neplatná IP adresa");
            return std::nullopt;
        }
        spec.ipAddress = S(form.EditParam1->text());
        const auto port = UdpValueOfText(form.EditParam2->text());
        if (!port) {
            message = QCoreApplication::translate("dx::InitConnection", "Neplatný UDP port");
            return std::nullopt;
        }
        spec.udpPort = *port;
        break;
    }
    case ikPciCardU:
        spec.euartIndex = form.ComboEuart->currentIndex();
        break;
    default:
        message = QCoreApplication::translate("dx::InitConnection", "Neznámý typ rozhraní");
        return std::nullopt;
    }
    return spec;
}

ScanDialog::ScanDialog(TFormPripojeni& connection)
    : QDialog(&connection), connection_(connection), data_(connection.Data()) {
    // The spec is taken once; later changes in the connection dialog do not reach this dialog.
    spec_ = ScanSpecOfForm(connection, specMessage_);
    // These two flags decide which controls are visible and how ButtonStartClick builds the plan.
    modbus_ = connection.ComboInterface->currentIndex() == ikSerialModbus;
    lan_ = connection.ComboInterface->currentIndex() == ikLanConverter;
    FormCreate();
}

ScanDialog::~ScanDialog() {
    // The worker thread uses this object's members, so it is stopped and joined before they are
    // destroyed.
    StopAndWait();
}

void ScanDialog::FormCreate() {
    setWindowTitle(tr(" Vyhledání modulů"));
    setWindowModality(Qt::WindowModal); // the diagnostics windows stay usable beside it

    // simplified() collapses the three blanks before the parenthesis into one.
    QString line = connection_.ComboInterface->currentText().simplified();
    if (spec_) {
        if (spec_->kind == ikSerial || spec_->kind == ikSerialModbus)
            line += QString(", COM%1").arg(spec_->comPort);
        if (spec_->kind == ikLanConverter)
            line += QString(", %1:%2").arg(Q(spec_->ipAddress)).arg(spec_->udpPort);
    }
    LabelLine = Named(new QLabel(tr("Rozhraní: ") + line, this), "LabelLine");

    // Created in the order Tab visits them.
    SpinFrom = Named(new QSpinBox(this), "SpinFrom");
    SpinTo = Named(new QSpinBox(this), "SpinTo");
    for (QSpinBox* spin : {SpinFrom, SpinTo})
        spin->setRange(0, 255);
    SpinFrom->setValue(0);
    SpinTo->setValue(255);

    auto* speeds = new QGridLayout;
    const int chosenSpeed = connection_.ComboSpeed->currentIndex();
    for (int i = 0; i < static_cast<int>(CheckSpeed.size()); ++i) {
        CheckSpeed[i] = new QCheckBox(SpeedText(i), this);
        CheckSpeed[i]->setObjectName(QString("CheckSpeed%1").arg(i));
        // Only the speed the connection dialog shows starts ticked.
        CheckSpeed[i]->setChecked(i == chosenSpeed);
        // Five boxes to a row: position 7 goes to row 1, column 2. The "všechny" button sits at
        // row 1, column 4.
        speeds->addWidget(CheckSpeed[i], i / 5, i % 5);
        // Each toggle recomputes the range of waits shown in the hint.
        connect(CheckSpeed[i], &QCheckBox::toggled, this, &ScanDialog::ShowWaitHint);
    }
    ButtonAllSpeeds = Named(new QPushButton(tr("vš&echny"), this), "ButtonAllSpeeds");
    ButtonAllSpeeds->setAutoDefault(false);
    speeds->addWidget(ButtonAllSpeeds, 1, 4);
    connect(ButtonAllSpeeds, &QPushButton::clicked, this, [this] {
        for (QCheckBox* c : CheckSpeed)
            c->setChecked(true);
    });

    CheckFirstSpeed =
        Named(new QCheckBox(tr("Skončit u prv&ní rychlosti, kde moduly odpovídají"), this),
              "CheckFirstSpeed");
    CheckFirstSpeed->setToolTip(tr("Moduly jedné sběrnice mají společnou rychlost. Nehodí se při "
                                   "hledání jednoho modulu nastaveného jinak než ostatní."));
    LabelLanNote = Named(
        new QLabel(
            tr("LAN konvertor má rychlost sběrnice nastavenou v sobě: hledá se jen podle adres"),
            this),
        "LabelLanNote");
    LabelLanNote->setWordWrap(true);

    LabelParity = Named(new QLabel(tr("&Parity"), this), "LabelParity");
    auto* parities = new QHBoxLayout;
    const int chosenParity = connection_.ComboParity->currentIndex();
    for (int i = 0; i < static_cast<int>(CheckParity.size()); ++i) {
        CheckParity[i] = new QCheckBox(Translated(kParityNames[i]), this);
        CheckParity[i]->setObjectName(QString("CheckParity%1").arg(i));
        CheckParity[i]->setChecked(i == chosenParity);
        parities->addWidget(CheckParity[i]);
    }
    parities->addStretch(1);

    SpinWait = Named(new QSpinBox(this), "SpinWait");
    // The value 0 shows the special text and is passed to ChosenScanWait as 0.
    SpinWait->setRange(0, static_cast<int>(ops::kMaxScanWait.count()));
    SpinWait->setSpecialValueText(tr("podle rychlosti"));
    SpinWait->setSuffix(" ms");
    SpinWait->setValue(0);
    LabelWaitHint = Named(new QLabel(this), "LabelWaitHint");
    connect(SpinWait, &QSpinBox::valueChanged, this, &ScanDialog::ShowWaitHint);

    ButtonStart = Named(new QPushButton(tr("&Spustit"), this), "ButtonStart");
    ButtonStop = Named(new QPushButton(tr("&Zastavit"), this), "ButtonStop");
    ProgressScan = Named(new QProgressBar(this), "ProgressScan");
    // A placeholder range until Start sets the plan's size.
    ProgressScan->setRange(0, 1);
    ProgressScan->setValue(0);
    LabelCurrent = Named(new QLabel(this), "LabelCurrent");
    LabelTime = Named(new QLabel(this), "LabelTime");

    TableFound = Named(new QTableWidget(0, 5, this), "TableFound");
    TableFound->setHorizontalHeaderLabels(
        {tr("Adresa"), tr("Rychlost"), tr("Parita"), tr("Modul"), tr("Verze firmwaru")});
    TableFound->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableFound->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableFound->setSelectionMode(QAbstractItemView::SingleSelection);
    TableFound->verticalHeader()->hide();
    TableFound->horizontalHeader()->setStretchLastSection(true);
    TableFound->setMinimumHeight(160);
    TableFound->setAccessibleName(tr("Nalezené moduly"));

    // eventFilter turns Enter on the table into "Použít".
    TableFound->installEventFilter(this);

    LabelStatus = Named(new QLabel(this), "LabelStatus");
    LabelStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    LabelStatus->setMinimumWidth(480);
    // A driver's text is long: it wraps, as in the connection dialog, and the window
    // keeps its width.
    LabelStatus->setWordWrap(true);
    LabelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // High enough for two lines of wrapped text plus the frame and margins.
    LabelStatus->setMinimumHeight(2 * LabelStatus->fontMetrics().lineSpacing() +
                                  2 * LabelStatus->frameWidth() + 2 * LabelStatus->margin());
    ButtonUse = Named(new QPushButton(tr("Po&užít"), this), "ButtonUse");
    ButtonClose = Named(new QPushButton(tr("Za&vřít"), this), "ButtonClose");
    ButtonOverview = Named(new QPushButton(tr("Přehled linky…"), this), "ButtonOverview");
    for (QPushButton* b : {ButtonStart, ButtonStop, ButtonUse, ButtonClose, ButtonOverview})
        b->setAutoDefault(false);

    auto* form = new QGridLayout;
    int row = 0;
    form->addWidget(LabelLine, row++, 0, 1, 2);
    auto* range = new QHBoxLayout;
    auto* labelTo = Named(new QLabel(tr("&do"), this), "LabelTo");
    labelTo->setBuddy(SpinTo);
    range->addWidget(SpinFrom);
    SpinTo->setAccessibleName(tr("Adresy do"));
    range->addWidget(labelTo);
    range->addWidget(SpinTo);
    range->addStretch(1);
    auto* labelFrom = Named(new QLabel(tr("Adresy &od"), this), "LabelFrom");
    labelFrom->setBuddy(SpinFrom);
    form->addWidget(labelFrom, row, 0);
    form->addLayout(range, row++, 1);
    LabelSpeeds = Named(new QLabel(tr("&Rychlosti"), this), "LabelSpeeds");
    form->addWidget(LabelSpeeds, row, 0, Qt::AlignTop);
    form->addLayout(speeds, row++, 1);
    form->addWidget(CheckFirstSpeed, row++, 1);
    form->addWidget(LabelLanNote, row++, 0, 1, 2);
    form->addWidget(LabelParity, row, 0);
    form->addLayout(parities, row++, 1);
    auto* wait = new QHBoxLayout;
    wait->addWidget(SpinWait);
    wait->addWidget(LabelWaitHint, 1);
    auto* labelWait = Named(new QLabel(tr("Čekání na tichou &adresu"), this), "LabelWait");
    labelWait->setBuddy(SpinWait);
    form->addWidget(labelWait, row, 0);
    form->addLayout(wait, row++, 1);
    CheckConfirm = Named(new QCheckBox(tr("&Tiché adresy na konci ověřit ještě jednou"), this),
                         "CheckConfirm");
    CheckConfirm->setChecked(true);
    CheckConfirm->setToolTip(tr("Jedna ztracená odpověď tak neztratí modul. Stojí jeden průchod "
                                "adres při jedné rychlosti navíc."));
    form->addWidget(CheckConfirm, row++, 1);

    auto* run = new QHBoxLayout;
    run->addWidget(ButtonStart);
    run->addWidget(ButtonStop);
    run->addWidget(ProgressScan, 1);

    auto* closing = new QHBoxLayout;
    closing->addWidget(ButtonOverview);
    closing->addStretch(1);
    closing->addWidget(ButtonUse);
    closing->addWidget(ButtonClose);

    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(run);
    all->addWidget(LabelCurrent);
    all->addWidget(LabelTime);
    all->addWidget(TableFound, 1);
    all->addWidget(LabelStatus);
    all->addLayout(closing);

    // Parity is a Modbus RTU matter: the QLink-2 lines have none to try.
    LabelParity->setVisible(modbus_);
    for (QCheckBox* c : CheckParity)
        c->setVisible(modbus_);
    // The LAN converter keeps the bus speed itself: no speeds to try.
    LabelSpeeds->setVisible(!lan_);
    for (QCheckBox* c : CheckSpeed)
        c->setVisible(!lan_);
    ButtonAllSpeeds->setVisible(!lan_);
    CheckFirstSpeed->setVisible(!lan_);
    LabelLanNote->setVisible(lan_);
    // The first ticked speed, where the line's own speed is.
    if (chosenSpeed >= 0 && chosenSpeed < static_cast<int>(CheckSpeed.size()))
        LabelSpeeds->setBuddy(CheckSpeed[chosenSpeed]);
    if (chosenParity >= 0 && chosenParity < static_cast<int>(CheckParity.size()))
        LabelParity->setBuddy(CheckParity[chosenParity]);

    connect(ButtonStart, &QPushButton::clicked, this, &ScanDialog::ButtonStartClick);
    connect(ButtonStop, &QPushButton::clicked, this, &ScanDialog::ButtonStopClick);
    connect(ButtonUse, &QPushButton::clicked, this, &ScanDialog::ButtonUseClick);
    connect(ButtonClose, &QPushButton::clicked, this, &ScanDialog::ButtonCloseClick);
    connect(ButtonOverview, &QPushButton::clicked, this, &ScanDialog::ButtonOverviewClick);
    // A double click chooses the row, as "Použít" does.
    connect(TableFound, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { UseRow(r); });
    connect(TableFound, &QTableWidget::itemSelectionChanged, this,
            [this] { ButtonUse->setEnabled(!TableFound->selectedItems().isEmpty()); });

    ShowWaitHint();
    ShowRunning(false);
    // Without a spec the reason stays in the status, and ShowRunning has kept "Spustit" disabled.
    if (!spec_) LabelStatus->setText(specMessage_);
}

void ScanDialog::ShowWaitHint() {
    // least starts at the maximum and most at zero. When no speed is ticked, most stays 0 and the
    // hint is cleared.
    std::chrono::milliseconds least = ops::kMaxScanWait, most{0};
    // The same margin the scan takes: by the adapter behind the port.
    const ops::WaitMargin margin = spec_ ? ops::MarginOfLine(*spec_) : ops::kUnknownAdapterMargin;
    for (int i = 0; i < static_cast<int>(CheckSpeed.size()); ++i) {
        if (!CheckSpeed[i]->isChecked()) continue;
        const auto w = ops::ChosenScanWait(modbus_, static_cast<uint32_t>(SpeedOfPosition(i)),
                                           std::chrono::milliseconds(SpinWait->value()), margin);
        least = std::min(least, w);
        most = std::max(most, w);
    }
    // Example: ticked speeds giving 20 ms and 40 ms show "čeká se 20 až 40 ms podle rychlosti";
    // when all give the same wait, a single number is shown.
    if (most.count() == 0)
        LabelWaitHint->setText("");
    else if (least == most)
        LabelWaitHint->setText(tr("čeká se %1 ms").arg(most.count()));
    else
        LabelWaitHint->setText(
            tr("čeká se %1 až %2 ms podle rychlosti").arg(least.count()).arg(most.count()));
}

// Called with true when a scan starts and with false after it ends; the plan's controls are locked
// while it runs.
void ScanDialog::ShowRunning(bool running) {
    for (QWidget* w : std::initializer_list<QWidget*>{SpinFrom, SpinTo, ButtonAllSpeeds,
                                                      CheckFirstSpeed, SpinWait, CheckConfirm})
        w->setEnabled(!running);
    for (QCheckBox* c : CheckSpeed)
        c->setEnabled(!running);
    for (QCheckBox* c : CheckParity)
        c->setEnabled(!running);
    // Start also needs a spec, so an unusable line never enables it.
    ButtonStart->setEnabled(!running && spec_.has_value());
    ButtonStop->setEnabled(running);
    ButtonUse->setEnabled(!TableFound->selectedItems().isEmpty());
    // The overview needs a finished scan with at least one entry in Hits().
    ButtonOverview->setEnabled(!running && !Hits().empty());
}

void ScanDialog::ButtonStartClick() {
    // Guards against a second start while the worker runs.
    if (Running() || !spec_) return;
    ops::ScanPlan plan;
    plan.modbus = modbus_;
    plan.first = static_cast<uint8_t>(SpinFrom->value());
    plan.last = static_cast<uint8_t>(SpinTo->value());
    const int configured = connection_.ComboSpeed->currentIndex();
    if (lan_) {
        // The LAN scan has a single speed position, the configured one.
        plan.speedPositions.push_back(configured); // the speed plays no part
    } else {
        for (int i = 0; i < static_cast<int>(CheckSpeed.size()); ++i)
            if (CheckSpeed[i]->isChecked()) plan.speedPositions.push_back(i);
        // The likely ones first: the line's configured speed, then the common ones.
        plan.speedPositions = ops::LikelySpeedOrder(plan.speedPositions, configured);
        plan.firstSpeedOnly = CheckFirstSpeed->isChecked();
    }
    if (modbus_) {
        for (int i = 0; i < static_cast<int>(CheckParity.size()); ++i)
            if (CheckParity[i]->isChecked()) plan.parityPositions.push_back(i);
        plan.parityPositions = ops::LikelyParityOrder(plan.parityPositions);
    }
    plan.userWait = std::chrono::milliseconds(SpinWait->value());
    // One extra confirming round when ticked, none otherwise.
    plan.confirmRounds = CheckConfirm->isChecked() ? 1 : 0;
    // The plan is checked before the open connection is closed, so a refused plan leaves the
    // connection untouched.
    if (plan.first > plan.last) {
        LabelStatus->setText(tr("Počáteční adresa je větší než koncová"));
        return;
    }
    if (plan.speedPositions.empty()) {
        LabelStatus->setText(tr("Zvolte alespoň jednu rychlost"));
        return;
    }
    if (modbus_ && plan.parityPositions.empty()) {
        LabelStatus->setText(tr("Zvolte alespoň jednu paritu"));
        return;
    }

    // The scan binds the driver itself, and the driver table is one for the whole
    // program: an open connection (most likely on this very line) is closed first.
    // When the scan cannot open its line, the connection is opened again (ReopenConnection).
    note_.clear();
    closedConnection_ = false;
    // The release is the same as the connection dialog's close: the handle the release leaves is
    // stored and the record marked unconnected.
    if (ConnectionOpen(data_)) {
        uint32_t handle = data_->DriverHandle;
        ReleaseDriver(data_->Kind, handle);
        data_->DriverHandle = handle;
        data_->Connected = false;
        // Remembered so that OnFinished can reopen the connection when the scan could not open the
        // line.
        closedConnection_ = true;
        note_ = tr("Otevřené připojení bylo uzavřeno. ");
        // The connection dialog says so at once, as after a failed initialisation.
        connection_.SetStatusText(tr(kConnectionClosedText));
    }

    // rows_ has one entry per table row in the same order, so a row index also indexes rows_.
    rows_.clear();
    chosen_.reset();
    TableFound->setRowCount(0);
    // ScanSize may be 0. A bar whose range is 0 to 0 shows Qt's busy indicator, so at least 1 is
    // used.
    ProgressScan->setRange(0, static_cast<int>(std::max<size_t>(1, ops::ScanSize(plan))));
    ProgressScan->setValue(0);
    LabelCurrent->clear();
    LabelTime->clear();
    LabelStatus->setText(note_ + tr("Probíhá vyhledávání"));
    // Cleared before the thread starts, so a stop from an earlier run does not end this one.
    stop_ = false;
    ShowRunning(true);
    ButtonStart->setEnabled(false);
    ButtonStop->setEnabled(true);

    // The worker gets its own copy of the spec and plan.
    const ops::ConnectionSpec spec = *spec_;
    // Each listener posts a copy of its data as a queued call, so OnStep, OnFound and
    // OnUnidentified run on the GUI thread.
    worker_ = std::thread([this, spec, plan] {
        ops::ScanListener listener;
        listener.step = [this](const ops::ScanProgress& p) {
            QMetaObject::invokeMethod(
                this, [this, p] { OnStep(p); }, Qt::QueuedConnection);
        };
        listener.found = [this](const ops::ScanHit& hit) {
            QMetaObject::invokeMethod(
                this, [this, hit] { OnFound(hit); }, Qt::QueuedConnection);
        };
        listener.unidentified = [this](const ops::ScanUnidentified& row) {
            QMetaObject::invokeMethod(
                this, [this, row] { OnUnidentified(row); }, Qt::QueuedConnection);
        };
        const ops::ScanResult result = ops::ScanBus(spec, plan, listener, stop_);
        // Queued calls posted by one thread to one object arrive in order, so every step and row
        // is handled before OnFinished.
        QMetaObject::invokeMethod(
            this, [this, result] { OnFinished(result); }, Qt::QueuedConnection);
    });
}

void ScanDialog::OnStep(const ops::ScanProgress& p) {
    // The bar is the main passes'; the confirming pass says its own cost beside it.
    ProgressScan->setValue(std::min(static_cast<int>(p.done), ProgressScan->maximum()));
    // Example: with confirmFrom 100, total 110 and done 103, this reads "Ověření (4 z 10)".
    QString where = p.confirming
                        ? tr("Ověření (%1 z %2) – adresa %3, %4")
                              .arg(p.done - p.confirmFrom + 1)
                              .arg(p.total - p.confirmFrom)
                              .arg(p.address)
                              .arg(SpeedText(p.speedPosition))
                        : tr("Adresa %1, %2").arg(p.address).arg(SpeedText(p.speedPosition));
    // A parity position of -1 means the line has no parity to name.
    if (p.parityPosition >= 0)
        where += tr(", parita %1").arg(Translated(kParityNames[p.parityPosition]));
    LabelCurrent->setText(where);
    LabelTime->setText(
        tr("Uplynulo %1, zbývá asi %2").arg(Duration(p.elapsed)).arg(Duration(p.remaining)));
}

void ScanDialog::OnFound(const ops::ScanHit& hit) {
    // Kept in step with the table row inserted below.
    rows_.push_back(hit);
    const int row = TableFound->rowCount();
    TableFound->insertRow(row);
    const QString cells[] = {QString::number(hit.address), SpeedText(hit.speedPosition),
                             hit.parityPosition >= 0 ? Translated(kParityNames[hit.parityPosition])
                                                     : QString("-"),
                             Q(hit.name), Q(hit.version)};
    // One cell for each of the five columns.
    for (int c = 0; c < 5; ++c)
        TableFound->setItem(row, c, new QTableWidgetItem(cells[c]));
}

// An address that answered but could not be identified: its address, speed and parity,
// and the reason across the last two columns. It cannot be chosen.
void ScanDialog::OnUnidentified(const ops::ScanUnidentified& u) {
    // An empty entry keeps rows_ aligned with the table; UseRow refuses it.
    rows_.push_back(std::nullopt);
    const int row = TableFound->rowCount();
    TableFound->insertRow(row);
    const QString cells[] = {
        QString::number(u.address), SpeedText(u.speedPosition),
        u.parityPosition >= 0 ? Translated(kParityNames[u.parityPosition]) : QString("-"),
        tr("odpovídá, ale nelze ji identifikovat – %1").arg(Q(ops::TroubleText(u.trouble)))};
    for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // Enabled but not selectable, so the row cannot be selected and "Použít" stays disabled
        // for it.
        item->setFlags(Qt::ItemIsEnabled);
        item->setToolTip(Q(ops::UnidentifiedText(u)));
        QFont italic = item->font();
        italic.setItalic(true);
        item->setFont(italic);
        TableFound->setItem(row, c, item);
    }
    // The reason spans the "Modul" and "Verze firmwaru" columns.
    TableFound->setSpan(row, 3, 1, 2);
    TableFound->resizeRowToContents(row); // the reason whole, on as many lines as it needs
}

bool ScanDialog::ReopenConnection() {
    ops::Link link;
    // The link opens with the record's stored settings, not the form's fields. On failure, false
    // is returned and the connection stays closed.
    if (!ops::OpenLink(ops::SpecOfSettings(*data_), link).ok()) return false;
    data_->DriverHandle = link.handle;
    data_->Connected = true;
    return true;
}

void ScanDialog::OnFinished(const ops::ScanResult& result) {
    // The worker may already have been joined by StopAndWait, in which case this queued call can
    // still arrive afterwards.
    if (worker_.joinable()) worker_.join();
    RememberScan(result);
    ShowRunning(false);
    LabelTime->setText(tr("Uplynulo %1").arg(Duration(result.elapsed)));
    QString found = QString::number(result.found.size());
    if (!result.unidentified.empty())
        found += tr(", neidentifikované adresy: %1").arg(result.unidentified.size());
    // The scan could not have the line: the connection it closed is opened again.
    if (closedConnection_ && result.end == ops::ScanEnd::Failed && result.notOpened &&
        ReopenConnection()) {
        // Once the connection is back, the note that it was closed no longer applies.
        closedConnection_ = false;
        note_.clear();
        connection_.SetStatusText(tr(kConnectionKeptText));
    }
    // Noise on the line is a note about the line, not rows.
    if (!result.noiseAround.empty()) found += "\n" + Q(ops::NoiseText(result.noiseAround));
    switch (result.end) {
    case ops::ScanEnd::Finished:
        // A finished scan fills the bar even when the first-speed option skipped steps.
        ProgressScan->setValue(ProgressScan->maximum());
        LabelCurrent->clear();
        LabelStatus->setText(
            note_ + tr("Hotovo. Nalezené moduly: ") + found +
            (result.stoppedAtFirstSpeed ? tr(". Další rychlosti vynechány.") : QString()));
        break;
    case ops::ScanEnd::Stopped:
        LabelStatus->setText(note_ + tr("Zastaveno. Nalezené moduly: ") + found);
        break;
    case ops::ScanEnd::Failed:
        // A line that could not be opened gets the same prefix as a failed connection
        // initialisation.
        LabelStatus->setText(note_ +
                             (result.notOpened
                                  ? QCoreApplication::translate("dx::InitConnection",
                                                                "Chyba inicializace připojení - ")
                                  : tr("Vyhledávání přerušeno - ")) +
                             Q(result.failure.text));
        break;
    }
}

void ScanDialog::StopAndWait() {
    // Sets the flag and then blocks the GUI thread until the worker returns from its current
    // request.
    if (!worker_.joinable()) return;
    stop_ = true;
    worker_.join();
}

void ScanDialog::ButtonStopClick() {
    // The worker sees the flag before its next request; its end arrives as OnFinished.
    stop_ = true;
}

void ScanDialog::UseRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    if (!rows_[static_cast<size_t>(row)]) return; // an address without an identification
    // The worker ends before the dialog accepts.
    StopAndWait();
    chosen_ = rows_[static_cast<size_t>(row)];
    accept();
}

// Enter (or Return) on a row of the table is "Použít".
bool ScanDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TableFound && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // With no current row this is -1, which UseRow ignores.
            UseRow(TableFound->currentRow());
            // The key is consumed here, so the table does not act on it too.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ScanDialog::ButtonUseClick() {
    // Single selection, so at most one row is selected.
    const auto rows = TableFound->selectionModel()->selectedRows();
    if (!rows.isEmpty()) UseRow(rows.front().row());
}

void ScanDialog::ButtonCloseClick() {
    reject();
}

// Escape also closes through reject(), so the worker is joined on that path as well.
void ScanDialog::reject() {
    StopAndWait();
    QDialog::reject();
}

void ScanDialog::closeEvent(QCloseEvent* event) {
    // Closing from the window frame goes through here.
    StopAndWait();
    QDialog::closeEvent(event);
}

} // namespace dx
