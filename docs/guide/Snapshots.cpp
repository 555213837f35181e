#include "Snapshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "About.h"
#include "ConfigFileForms.h"
#include "HelpDocument.h"
#include "Hlavni.h"
#include "Language.h"
#include "LineOverviewWindow.h"
#include "Link.h"
#include "NastavAdr.h"
#include "NastavDIN.h"
#include "NastavDOUT.h"
#include "OkamCNT.h"
#include "OkamDIN.h"
#include "OkamDOUT.h"
#include "OverviewModel.h"
#include "Pripojeni.h"
#include "RestartModulu.h"
#include "ScanDialog.h"
#include "StatReg.h"
#include "TrafficLogWindow.h"
#include "TrendPlot.h"
#include "TrendsWindow.h"
#include "VirtualBus.h"

namespace dxguide {
namespace {

// Where the pictures go and which ones were written.
class Album {
  public:
    explicit Album(const QString& folder) : folder_(folder) {}

    void Take(QWidget& window, const QString& name) {
        QCoreApplication::processEvents();
        const QString file = name + ".png";
        if (!window.grab().save(QDir(folder_).filePath(file)))
            throw std::runtime_error("cannot write " + file.toStdString());
        files_ << file;
    }
    const QStringList& Files() const { return files_; }

  private:
    QString folder_;
    QStringList files_;
};

template <typename T> T* Child(QWidget& window, const char* name) {
    auto* child = window.findChild<T*>(name);
    if (!child)
        throw std::runtime_error(std::string("no control ") + name + " in " +
                                 window.objectName().toStdString());
    return child;
}

// The check box of a window whose caption is the given text.
QCheckBox* CheckBoxNamed(QWidget& window, const QString& text) {
    for (auto* box : window.findChildren<QCheckBox*>())
        if (box->text() == text) return box;
    throw std::runtime_error("no check box " + text.toStdString());
}

// Fills the connection dialog for the virtual module on UDP, opens the connection and
// grabs the dialog with its outcome.
void ConnectAndTake(dx::TFormPripojeni& form, uint16_t port, Album& album) {
    form.ComboInterface->setCurrentIndex(4); // the LAN converter
    form.ComboInterfaceChange();
    form.EditParam1->setText("127.0.0.1");
    form.EditParam2->setText(QString::number(port));
    form.EditParam3->setText("2000");
    form.EditAddress->setText("1");
    form.ComboSpeed->setCurrentIndex(4); // 9600 Bd
    form.ButtonInitClick();
    album.Take(form, "pripojeni");
}

// Shows a dialog on the record, lets act drive it, grabs it and closes it.
template <typename Form, typename Act>
void TakeDialog(dx::TForm1& main, const QString& name, Album& album, Act act) {
    Form form(&main);
    form.SetData(main.Data());
    form.show();
    act(form);
    album.Take(form, name);
    form.close();
}

// The load window after it has opened a file and read the module: the comparison of a
// file that differs from the module in a few settings, one of them a communication
// setting left out.
void TakeConfigFileLoad(dx::TForm1& main, Album& album) {
    dx::TModuleConfig current = main.Data()->Config;
    if (!dx::ops::ReadConfig(dx::ops::LinkOfData(*main.Data()), current, {}).outcome.ok())
        throw std::runtime_error("the virtual module's configuration could not be read");
    dx::ops::ConfigFile file;
    file.config = current;
    file.config.Address = 5;
    file.config.DinNegation[0] = 0b0101;      // DIN0 and DIN2
    file.config.DoutInitialState[0] = 0b0010; // DOUT1 on at power-on
    file.config.ValidityEnabled = 1;
    file.config.ValidityPeriod = 30;
    file.model = "DX-610";
    file.firmware = "3.00";
    file.date = "2026-12-17T10:02:03Z"; // not the clock: the picture stays the same
    file.note = dx::InEnglish() ? "Cabinet 3, line B" : "Rozvaděč 3, linka B";
    QTemporaryDir folder;
    const QString path = folder.filePath(dx::InEnglish() ? "cabinet-3.dxcfg" : "rozvadec-3.dxcfg");
    if (dx::ops::SaveConfigFile(path.toStdString(), file))
        throw std::runtime_error("cannot write the configuration file");

    dx::TFormNahrajKonfiguraci form(&main);
    form.SetData(main.Data());
    form.show();
    form.OpenFile(path);
    QElapsedTimer waited;
    waited.start();
    // " Rozdílná nastavení: %1." in the windows' language.
    const QString compared =
        dx::TFormNahrajKonfiguraci::tr(" Rozdílná nastavení: %1.").section(':', 0, 0).trimmed();
    while (!form.StatusText().contains(compared) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (form.Busy() || !form.StatusText().contains(compared))
        throw std::runtime_error("the load window did not compare: " +
                                 form.StatusText().toStdString());
    album.Take(form, "nahraj-konfiguraci");
    form.close();
}

// The scan dialog after a scan of a serial line (a pseudo-terminal standing for COM7)
// with the likely speeds first and the first-speed stop: nothing at 9600 Bd, two modules
// and an address whose replies are damaged at 19200 Bd, 115200 Bd left out. The scan
// closes the main window's connection, so this comes last.
void TakeScan(dx::TForm1& main, Album& album) {
    // The COM link goes into a folder of the tool's own, not the user's.
    QTemporaryDir ports;
    ::setenv("XDG_CONFIG_HOME", ports.path().toLocal8Bit().constData(), 1);
    dxsim::VirtualBus line;
    line.AddModule({.address = 3, .model = 612, .speedCode = 5});
    line.AddModule({.address = 6, .model = 614, .firmware = 301, .speedCode = 5});
    line.AddModule({.address = 9, .model = 611, .speedCode = 5}).SetFault(dxsim::Fault::BadCrc);
    line.LinkComPort(7);
    bool taken = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<dx::TFormPripojeni*>(QApplication::activeModalWidget());
        if (!form) return;
        form->ComboInterface->setCurrentIndex(0); // a serial port, QLink-2
        form->ComboInterfaceChange();
        form->EditParam1->setText("7");
        form->ComboSpeed->setCurrentIndex(4); // 9600 Bd, tried first
        QTimer::singleShot(0, [&] {
            auto* scan = qobject_cast<dx::ScanDialog*>(QApplication::activeModalWidget());
            if (!scan) return;
            scan->SpinTo->setValue(15);
            for (int speed : {5, 8})
                scan->CheckSpeed[speed]->setChecked(true);
            scan->CheckFirstSpeed->setChecked(true);
            scan->ButtonStartClick();
            QElapsedTimer waited;
            waited.start();
            while (scan->Running() && waited.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QCoreApplication::processEvents();
            // The elapsed time differs from run to run; the guide's pictures must not.
            scan->LabelTime->clear();
            scan->ButtonClose->setFocus();
            album.Take(*scan, "vyhledani-modulu");
            taken = true;
            scan->reject();
        });
        form->ButtonScanClick();
        form->reject();
    });
    main.Pipojen1Click();
    if (!taken) throw std::runtime_error("the scan dialog could not be rendered");
}

// The traffic log as a user sees it while the live windows poll a DX-610 on the LAN
// converter, from fixed traffic on a fixed clock, so that the picture is the same in
// every build (the times are UTC: dxguide runs with TZ=UTC).
void TakeTrafficLog(Album& album) {
    dx::TrafficLogWindow log;
    const int64_t start =
        QDateTime::fromString("2026-12-17T10:02:03.000Z", Qt::ISODate).toMSecsSinceEpoch();
    int64_t now = start;
    log.SetClock([&now] { return now; });
    log.resize(900, 330);
    log.show(); // records from here; nothing else talks to the module meanwhile

    const auto add = [&log, &now](uint8_t command, uint8_t object, std::array<uint8_t, 5> request,
                                  std::array<uint8_t, 5> reply, uint32_t roundTripUs) {
        dx::TransactionRecord r;
        r.wallMs = now;
        r.roundTripUs = roundTripUs;
        r.kind = 4; // the LAN converter DX-1738
        r.request = {.Address = 1,
                     .Command = command,
                     .Object = object,
                     .D0 = request[0],
                     .D1 = request[1],
                     .D2 = request[2],
                     .D3 = request[3],
                     .D4 = request[4]};
        r.reply = r.request;
        r.reply.D0 = reply[0];
        r.reply.D1 = reply[1];
        r.reply.D2 = reply[2];
        r.reply.D3 = reply[3];
        r.reply.D4 = reply[4];
        log.Recorder().Record(r);
    };
    namespace cmd = dx::cmd;
    namespace obj = dx::obj;
    add(cmd::Identify, obj::IdentName1, {}, {'D', 'X', '-', '6', 0}, 412);
    now += 2;
    add(cmd::Identify, obj::IdentName2, {}, {'1', '0', ' ', ' ', 0}, 398);
    now += 2;
    add(cmd::Identify, obj::IdentVersion, {}, {'3', '.', '0', '0', 0}, 405);
    now += 1000;
    for (int poll = 0; poll < 6; ++poll) {
        add(cmd::ReadObject, obj::IoLines, {}, {0, uint8_t(poll % 2 ? 0x05 : 0x04), 0, 0, 0},
            380 + 7 * poll);
        now += 1;
        add(cmd::ReadObject, obj::Counter0, {}, {0, uint8_t(12 + poll), 0, 0, 0}, 391 + 5 * poll);
        now += 99;
    }
    log.Refresh();
    album.Take(log, "zaznam-komunikace");
    log.close();
}

// The trends window with a recording that dx61x record took of the virtual module with
// its inputs pulsing (dx61x-sim --pulse), the line gone for a while in the middle: a
// real recording, kept in the source so that the picture is the same in every build.
void TakeTrends(Album& album) {
    dx::trends::TrendsWindow trends(nullptr);
    trends.resize(1000, 640);
    QString message;
    if (!trends.OpenRecording(QStringLiteral(DX_GUIDE_RECORDING), message))
        throw std::runtime_error(message.toStdString());
    trends.show();
    const auto& store = trends.Store();
    // The cursor in the middle of the recording, on a sample with values.
    size_t at = store.size() / 2;
    while (at + 1 < store.size() && !store[at].ok())
        ++at;
    trends.Plot()->SetCursorTime(store[at].timeMs);
    album.Take(trends, "prubeh-hodnot");
    trends.close();
}

// The line overview of a cabinet's five modules on the LAN converter, one of them silent
// and one with a supply fault, after real polls; the times and counts that differ from
// run to run are then set to fixed values, so that the picture is the same in every build.
void TakeLineOverview(Album& album) {
    dxsim::VirtualBus line;
    const int models[] = {610, 612, 612, 613, 614};
    const uint16_t firmware[] = {300, 301, 250, 300, 310};
    for (uint8_t a = 1; a <= 5; ++a) {
        auto& m =
            line.AddModule({.address = a, .model = models[a - 1], .firmware = firmware[a - 1]});
        m.SetInputs(static_cast<uint8_t>(a * 3 & 0x0F));
    }
    line.Find(2)->SetSupplyFault(true);
    dx::ops::ConnectionSpec spec;
    spec.kind = dx::ikLanConverter;
    spec.ipAddress = "127.0.0.1";
    spec.udpPort = line.ServeUdp(0);
    spec.timeoutMs = 200;
    {
        dx::ops::ScopedLink link;
        if (!link.Open(spec).ok())
            throw std::runtime_error("the overview's line could not be opened");
        for (uint8_t a : {1, 3, 5}) {
            link.link().address = a;
            (void)dx::ops::PresetCounter(link.link(), 0, 1200u * a + 17);
            (void)dx::ops::WriteCounterRun(link.link(), a == 3 ? 0x3 : 0x1);
        }
    }
    dx::LineOverviewWindow window({.spec = spec,
                                   .settingsFile = {},
                                   .addresses = {1, 2, 3, 4, 5},
                                   // "Připojit" as in the program; not clicked here
                                   .connect = [](uint8_t) { return QString(); }});
    window.resize(1320, 340);
    window.show();
    QElapsedTimer waited;
    waited.start();
    const auto polled = [&] {
        for (const auto& row : window.Model()->Rows())
            if (row.polls < 2) return false;
        return true;
    };
    while (!polled() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Identified first, then silent: the row keeps its module and firmware.
    line.Find(4)->SetFault(dxsim::Fault::NoReply);
    const auto failing = [&] {
        for (const auto& row : window.Model()->Rows())
            if (row.address == 4) return row.failing;
        return false;
    };
    while (!failing() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    window.StopPolling();
    if (!polled() || !failing()) throw std::runtime_error("the line overview did not poll");
    std::vector<dx::ops::OverviewRow> rows = window.Model()->Rows();
    const auto since = std::chrono::system_clock::time_point(std::chrono::milliseconds(
        QDateTime::fromString("2026-12-17T10:02:03.000Z", Qt::ISODate).toMSecsSinceEpoch()));
    for (auto& row : rows) {
        row.health.roundTrip =
            std::chrono::microseconds(row.failing ? 200000 : 850 + 20 * row.address);
        row.health.answered = row.failing ? 21 : 124;
        row.health.failed = row.failing ? 2 : 0;
        row.failingSince = since;
    }
    window.Model()->Update(rows);
    window.TableOverview->resizeColumnsToContents();
    window.LabelRound->setText(
        dx::LineOverviewWindow::tr("Kolo: %1 ms, modulů %2").arg("231.4").arg(5));
    window.TableOverview->clearSelection();
    window.ButtonClose->setFocus();
    album.Take(window, "prehled-linky");
    window.reject();
}

} // namespace

QStringList RenderSnapshots(const QString& folder) {
    QDir().mkpath(folder);
    Album album(folder);

    // One DX-610 at address 1 with something to show: inputs, a status bit.
    dxsim::VirtualBus bus;
    auto& module = bus.AddModule({.address = 1, .model = 610});
    module.SetInputs(0b0101);
    // The run command's port, so that the pictures do not change from build to build;
    // any free port when that one is taken.
    uint16_t port = 0;
    try {
        port = bus.ServeUdp(47610);
    } catch (const std::system_error&) {
        port = bus.ServeUdp(0);
    }

    // The main window keeps its settings in a folder of its own.
    QTemporaryDir settings;
    dx::TForm1Setup setup;
    setup.settingsFile = std::filesystem::path(settings.filePath("W_dx610.ini").toStdString());
    dx::TForm1 main(nullptr, setup);
    main.show();

    // The connection dialog runs modally from the menu command, as for a user.
    bool connected = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<dx::TFormPripojeni*>(QApplication::activeModalWidget());
        if (!form) return;
        ConnectAndTake(*form, port, album);
        connected = main.Data() && main.Data()->Connected;
        form->reject();
    });
    main.Pipojen1Click();
    if (!connected) throw std::runtime_error("the virtual module could not be reached");
    album.Take(main, "hlavni-okno");

    TakeDialog<dx::TFormNastavAdr>(main, "nastav-adr", album, [](auto& f) { f.Button2Click(); });
    TakeDialog<dx::TFormNastavDIN>(main, "nastav-din", album, [](auto& f) { f.Button2Click(); });
    TakeDialog<dx::TFormNastavDOUT>(main, "nastav-dout", album, [](auto& f) { f.Button2Click(); });
    TakeDialog<dx::TFormRestartModulu>(main, "restart", album, [](auto&) {});
    TakeDialog<dx::TForm11>(main, "okam-din", album, [](auto& f) { f.Timer1Timer(); });
    TakeDialog<dx::TForm9>(main, "okam-dout", album, [](auto& f) {
        CheckBoxNamed(f, "DOUT0")->setChecked(true);
        CheckBoxNamed(f, "DOUT2")->setChecked(true);
        f.Button1Click();
    });
    TakeDialog<dx::TFormOkamCNT>(main, "okam-cnt", album, [&module](auto& f) {
        f.Timer1Timer();  // learns the run states first
        f.Button1Click(); // start CNT0 and CNT1
        f.Button2Click();
        f.Timer1Timer();
        for (int edge = 0; edge < 14; ++edge)
            module.SetInputs(edge % 2 ? 0b0011 : 0b0000);
        f.Timer1Timer();
    });
    module.SetStatusBits(dxsim::status_bit::FN);
    TakeDialog<dx::TForm15>(main, "status-registr", album, [](auto& f) { f.Timer1Timer(); });

    TakeDialog<dx::TFormUlozKonfiguraci>(main, "uloz-konfiguraci", album, [](auto& f) {
        Child<QLineEdit>(f, "EditNote")
            ->setText(dx::InEnglish() ? "Cabinet 3, line B" : "Rozvaděč 3, linka B");
        // The focus away from the text, whose blinking cursor would differ from picture
        // to picture.
        Child<QAbstractButton>(f, "ButtonSave")->setFocus();
    });
    TakeConfigFileLoad(main, album);
    TakeTrafficLog(album);
    TakeTrends(album);

    dx::TFormOProgramu about(&main);
    about.show();
    album.Take(about, "o-programu");

    QMessageBox missing(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                        QCoreApplication::translate("dx::HelpDocument", dx::kHelpMissingText),
                        QMessageBox::Ok, &main);
    missing.show();
    album.Take(missing, "napoveda-chybi");
    missing.close();

    TakeLineOverview(album);
    TakeScan(main, album);

    main.close();
    return album.Files();
}

} // namespace dxguide
