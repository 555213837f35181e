#include "Hlavni.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <new>

#include "About.h"
#include "AddressList.h"
#include "CommandLine.h"
#include "ConfigFile.h"
#include "ConfigFileForms.h"
#include "HelpDocument.h"
#include "LineOverviewWindow.h"
#include "MenuBarEnd.h"
#include "ModuleLink.h"
#include "NastavAdr.h"
#include "NastavDIN.h"
#include "NastavDOUT.h"
#include "OkamCNT.h"
#include "OkamDIN.h"
#include "OkamDOUT.h"
#include "Pripojeni.h"
#include "QtText.h"
#include "RestartModulu.h"
#include "Rxxx738.h"
#include "SaveFailure.h"
#include "ShowDialog.h"
#include "StatReg.h"
#include "StatusPanels.h"
#include "TrafficLogWindow.h"
#include "TrendsWindow.h"

namespace dx {
namespace {

constexpr const char* kApplicationTitle =
    QT_TRANSLATE_NOOP("dx::TForm1", "DX-610 - nastavení modulu");
constexpr const char* kCaption =
    QT_TRANSLATE_NOOP("dx::TForm1", " DX-610, 611, 612, 613, 614  -  nastavení modulu");
constexpr const char* kNoRecordText =
    QT_TRANSLATE_NOOP("dx::TForm1", " Nelze vytvořit datové struktury programu");

// Least panel widths from left to right: module, address, speed, program messages. A
// panel grows to its text, so that no module name, version or speed is ever cut.
const std::vector<int> kPanelWidths = {140, 80, 120, 50};
enum Panel { PanelModule = 0, PanelAddress = 1, PanelSpeed = 2, PanelMessage = 3 };

template <typename Handler>
QAction* Command(QWidget* menuOrBar, const QString& text, const char* name, TForm1* form,
                 Handler handler) {
    auto* action = new QAction(text, menuOrBar);
    action->setObjectName(name);
    menuOrBar->addAction(action);
    QObject::connect(action, &QAction::triggered, form, handler);
    return action;
}

} // namespace

void SetApplicationTitle() {
    // The application name, not the display name: Qt would append a display name to
    // every window title, and the captions are to be shown as they are.
    QCoreApplication::setApplicationName(TForm1::tr(kApplicationTitle));
}

TForm1::TForm1(QWidget* owner) : TForm1(owner, TForm1Setup{}) {}

TForm1::TForm1(QWidget* owner, TForm1Setup setup) : QMainWindow(owner), setup_(std::move(setup)) {
    setObjectName("Form1");
    setWindowTitle(tr(kCaption));
    resize(560, 160);
    BuildMenu();
    BuildDiagnosticsMenu();
    statusBar_ = new TStatusBar(kPanelWidths, this, TStatusBar::Fit::GrowToText);
    setStatusBar(statusBar_);
    statusBar_->SetPanelText(PanelModule, tr(" Modul"));
    statusBar_->SetPanelText(PanelAddress, tr(" Adresa"));
    statusBar_->SetPanelText(PanelSpeed, tr(" Rychlost"));
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    // In the window, never in a desktop's global menu: there "&Konec" would not be a
    // command of the bar and "Nápověda" would not stand at its right end.
    bar->setNativeMenuBar(false);
    Command(bar, tr("&Připojení"), "Pipojen1", this, &TForm1::Pipojen1Click);

    QMenu* settings = bar->addMenu(tr("&Nastavení"));
    settings->setObjectName("Nastaven1");
    Command(settings, tr("Adresa, rychlost"), "NastavAdresaRychlost1", this,
            &TForm1::NastavAdresaRychlost1Click);
    Command(settings, tr("Digitální vstupy"), "NastavDIN1", this, &TForm1::NastavDIN1Click);
    Command(settings, tr("Digitální výstupy"), "NastavDOUT1", this, &TForm1::NastavDOUT1Click);
    Command(settings, tr("Restart modulu"), "RestartModulu1", this, &TForm1::RestartModulu1Click);
    Command(settings, tr("Uložit konfiguraci modulu do souboru…"), "UlozKonfiguraci1", this,
            &TForm1::UlozKonfiguraci1Click);
    Command(settings, tr("Nahrát konfiguraci ze souboru do modulu…"), "NahrajKonfiguraci1", this,
            &TForm1::NahrajKonfiguraci1Click);

    QMenu* live = bar->addMenu(tr("&Okamžité hodnoty"));
    live->setObjectName("Okamithodnoty1");
    Command(live, tr("Digitální vstupy"), "OkamDIN1", this, &TForm1::OkamDIN1Click);
    Command(live, tr("Digitální výstupy"), "OkamDOUT1", this, &TForm1::OkamDOUT1Click);
    Command(live, tr("Čítače"), "OkamCNT", this, &TForm1::OkamCNTClick);
    Command(live, tr("Status registr"), "StatusRegistr1", this, &TForm1::StatusRegistr1Click);

    Command(bar, tr("&Konec"), "Konec2", this, &TForm1::Konec2Click);

    // A menu of the bar like the others, so that its access key, the arrow keys and
    // assistive technology reach it; it stays the last one, at the bar's right end.
    QMenu* help = bar->addMenu(tr("Nápo&věda"));
    help->setObjectName("Npovda1");
    help->menuAction()->setObjectName("Npovda1Menu");
    Command(help, tr("O programu"), "Oprogramu1", this, &TForm1::Oprogramu1Click);
    Command(help, tr("Nápověda"), "Npovda2", this, &TForm1::Npovda2Click);
    KeepAtRightEnd(bar, help->menuAction());
}

// "Diagnostika" goes just before "Nápověda": before its menu when it is one of the bar's
// menus, else last in the bar, beside the corner where "Nápověda" then stands.
void TForm1::BuildDiagnosticsMenu() {
    QMenuBar* bar = menuBar();
    auto* diagnostics = new QMenu(tr("&Diagnostika"), bar);
    diagnostics->setObjectName("Diagnostika1");
    Command(diagnostics, tr("Záznam komunikace"), "ZaznamKomunikace1", this,
            &TForm1::ZaznamKomunikaceClick);
    Command(diagnostics, tr("Průběh hodnot"), "PrubehHodnot1", this, &TForm1::PrubehHodnotClick);
    Command(diagnostics, tr("Přehled linky"), "PrehledLinky1", this, &TForm1::PrehledLinky1Click);
    QAction* help = nullptr;
    for (QAction* action : bar->actions())
        if (action->menu() && action->menu()->objectName() == "Npovda1") help = action;
    if (help)
        bar->insertMenu(help, diagnostics);
    else
        bar->addMenu(diagnostics);
}

void TForm1::FormCreate() {
    try {
        data_ = setup_.createRecord ? setup_.createRecord() : std::make_unique<TData>();
    } catch (const std::bad_alloc&) {
        data_.reset();
    }
    if (!data_) {
        statusBar_->SetPanelText(PanelMessage, tr(kNoRecordText));
        return;
    }
    SetDefaults(data_.get());
    if (setup_.settingsFile)
        LoadSettings(data_.get(), *setup_.settingsFile);
    else
        LoadSettings(data_.get());
}

void TForm1::FormClose() {
    trends_.reset(); // it samples the record's line: gone before the line is
    if (!data_) return;
    const SaveResult saved = setup_.settingsFile ? SaveSettings(data_.get(), *setup_.settingsFile)
                                                 : SaveSettings(data_.get());
    if (data_->Connected && data_->DriverHandle != 0) {
        uint32_t handle = data_->DriverHandle; // the copy the release may change
        ReleaseDriver(data_->Kind, handle);
    }
    // A library still loaded after a failed open goes too, without a call into it.
    UnloadDriver();
    data_.reset();
    // Told once the line is closed; the program ends after the message either way.
    if (!saved.ok()) QMessageBox::warning(this, tr(kApplicationTitle), Q(SaveFailureText(saved)));
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (centred_) return;
    centred_ = true;
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TForm1::ShowConnectionPanels() {
    statusBar_->SetPanelText(PanelModule, tr(" Modul  ") + Q(data_->ModuleName));
    statusBar_->SetPanelText(PanelAddress, tr(" Adresa  ") + QString::number(data_->Address));
    //: The unit after the speed's number: Czech writes it without a blank ("9600Bd").
    const QString unit = tr("Bd");
    statusBar_->SetPanelText(PanelSpeed, tr(" Rychlost  ") + QString::number(data_->Speed) + unit);
}

// Each command runs its dialog on the record; without a record it does nothing.
template <typename Form> void TForm1::RunDialog() {
    if (data_) ShowDialog<Form>(this, data_.get());
}

void TForm1::Pipojen1Click() {
    if (!data_) return;
    RunDialog<TFormPripojeni>();
    ShowConnectionPanels();
}

void TForm1::NastavAdresaRychlost1Click() {
    RunDialog<TFormNastavAdr>();
}
void TForm1::NastavDIN1Click() {
    RunDialog<TFormNastavDIN>();
}
void TForm1::NastavDOUT1Click() {
    RunDialog<TFormNastavDOUT>();
}
void TForm1::RestartModulu1Click() {
    RunDialog<TFormRestartModulu>();
}
void TForm1::OkamDIN1Click() {
    RunDialog<TForm11>();
}
void TForm1::OkamDOUT1Click() {
    RunDialog<TForm9>();
}
void TForm1::OkamCNTClick() {
    RunDialog<TFormOkamCNT>();
}
void TForm1::StatusRegistr1Click() {
    RunDialog<TForm15>();
}

// The about box needs no record.
void TForm1::Oprogramu1Click() {
    ShowDialog<TFormOProgramu>(this);
}

void TForm1::Npovda2Click() {
    OpenHelpDocument(this);
}

// The traffic log is a window of its own beside the dialogs; it records while open.
void TForm1::ZaznamKomunikaceClick() {
    if (!trafficLog_) trafficLog_ = std::make_unique<TrafficLogWindow>();
    trafficLog_->show();
    trafficLog_->raise();
    trafficLog_->activateWindow();
}

// The trends window samples the record's connection; a window of its own like the
// traffic log.
void TForm1::PrubehHodnotClick() {
    if (!trends_) trends_ = std::make_unique<trends::TrendsWindow>(data_.get());
    trends_->show();
    trends_->raise();
    trends_->activateWindow();
}

void TForm1::PrehledLinky1Click() {
    if (!data_) return;
    OverviewLine line;
    line.data = data_.get();
    line.settingsFile =
        setup_.settingsFile ? *setup_.settingsFile : ops::SettingsFileOfRecord(*data_);
    line.connect = [this](uint8_t address) { return ConnectModule(address); };
    LineOverviewWindow window(std::move(line), this);
    window.setWindowModality(Qt::WindowModal);
    window.exec();
    ShowConnectionPanels();
}

// As the connection dialog does it: its fields from the record, the row's address in
// place of the record's, and the initialisation.
QString TForm1::ConnectModule(uint8_t address) {
    if (!data_) return {};
    TFormPripojeni form(this);
    form.SetData(data_.get());
    form.FormShow();
    form.EditAddress->setText(QString::number(address));
    form.ButtonInitClick();
    ShowConnectionPanels();
    return ConnectionOpen(data_.get()) ? QString() : form.PanelStatus->text();
}

void TForm1::Konec2Click() {
    close();
}

// Configuration files: the module's whole configuration into a file, and a file
// compared with the module and written into it.
void TForm1::UlozKonfiguraci1Click() {
    RunDialog<TFormUlozKonfiguraci>();
}
void TForm1::NahrajKonfiguraci1Click() {
    if (!data_) return;
    const QString path = ChooseConfigFile(this, false);
    if (path.isEmpty()) return;
    LoadConfigFile(path);
}

void TForm1::OpenGivenFile(const QString& path) {
    const std::string local = path.toLocal8Bit().toStdString();
    if (!IsConfigFileName(local)) {
        const ops::ConfigFileParse parsed = ops::LoadConfigFile(local);
        if (!parsed.file) {
            QMessageBox::warning(this, tr(kApplicationTitle),
                                 tr("Soubor %1 nebyl načten, konfigurace modulu to není:\n%2")
                                     .arg(QFileInfo(path).fileName(), Q(parsed.error.message)));
            return;
        }
    }
    LoadConfigFile(path);
}

void TForm1::LoadConfigFile(const QString& path) {
    if (!data_) return;
    TFormNahrajKonfiguraci form(this);
    form.SetData(data_.get());
    form.OpenFile(path);
    form.exec();
}

} // namespace dx
