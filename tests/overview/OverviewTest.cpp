// The line overview against a virtual bus of sixteen modules of every model and several
// firmware versions: one with faults in its status register, one that falls silent and
// comes back. The window offscreen, the main window's "Připojit", the backup, and
// dx61x overview and config backup, over UDP through the real LAN converter driver.
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "AddressList.h"
#include "CommandCodes.h"
#include "ConfigValues.h"
#include "Cp1250.h"
#include "Hlavni.h"
#include "LineOverviewWindow.h"
#include "ModuleLink.h"
#include "OkamDIN.h"
#include "OnModal.h"
#include "Operations.h"
#include "OverviewModel.h"
#include "Pripojeni.h"
#include "ScanDialog.h"
#include "TempDir.h"
#include "ToolProcess.h"
#include "VirtualBus.h"

namespace {

using dx::OverviewModel;

// The supply fault and the FN bit together must show as "FN PWR ERR24" in the status column.
constexpr uint8_t kFaulty = 6; // supply fault and FN in its status register
constexpr uint8_t kSilent = 9; // falls silent, comes back

// Waits for the condition, letting the window's events through; a guard, not a measure.
template <typename Condition> bool WaitFor(Condition condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) return false;
        // qWait processes events while it waits, so the window's timers, replies and repaints keep
        // running during the wait.
        QTest::qWait(10);
    }
    return true;
}

// The fixture starts sixteen modules on the virtual bus and serves them over UDP. It presets their
// counters and run states through the real LAN converter driver, then writes a settings file that
// points the program and the tool at the bus's port.
class Overview : public ::testing::Test {
  protected:
    Overview() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        dxtest::UseRealDrivers();
        static const uint16_t kFirmware[] = {210, 250, 300, 301, 310};
        for (uint8_t a = 1; a <= 16; ++a) {
            // Model and firmware vary with the address: address 7 is model 612 (610 + 7 % 5) with
            // firmware 250 (index 7 / 5 = 1).
            auto& m = bus.AddModule(
                {.address = a, .model = 610 + a % 5, .firmware = kFirmware[(a / 5) % 5]});
            // Inputs take the address's low four bits, so address 12 shows 0x0C and address 16
            // shows 0.
            m.SetInputs(static_cast<uint8_t>(a & 0x0F));
            m.SetRegister(32, static_cast<uint8_t>(a & 0x0F)); // power-on states differ
            modules.push_back(&m);
        }
        Module(kFaulty).SetSupplyFault(true);
        Module(kFaulty).SetStatusBits(dxsim::status_bit::FN);
        port = bus.ServeUdp();
        spec.kind = dx::ikLanConverter;
        spec.ipAddress = "127.0.0.1";
        spec.udpPort = port;
        // The window tests use this spec with a 300 ms timeout, while the settings file written
        // below gives 1000 ms for the main window's own connection.
        spec.timeoutMs = 300;
        // Counters with values and run states of their own, set through the line.
        dx::ops::ScopedLink line;
        EXPECT_TRUE(line.Open(spec).ok());
        for (uint8_t a = 1; a <= 16; ++a) {
            // One open line serves every module; only the address changes before each module's
            // writes.
            line.link().address = a;
            for (unsigned n = 0; n < dx::kCounterCount; ++n)
                EXPECT_TRUE(dx::ops::PresetCounter(line.link(), n, a * 1000u + n).ok());
            // The run-state byte is a % 16, so address 16 writes 0 and its run states differ from
            // those of address 1.
            EXPECT_TRUE(dx::ops::WriteCounterRun(line.link(), static_cast<uint8_t>(a % 16)).ok());
        }
        settings = dir / "W_dx610.ini";
        // Windows-1250, as the program writes it.
        dxtest::WriteFile(settings,
                          dx::Utf8ToCp1250("[Připojení]\r\nRozhraní=DX-1738\r\n"
                                           "Adresa=1\r\nRychlost=9600\r\n[DX-1738]\r\n"
                                           "IP adresa=127.0.0.1\r\nUDP port=" +
                                           std::to_string(port) + "\r\nUDP timeout=1000\r\n"));
    }

    // Address 1 is modules[0]; addresses outside 1 to 16 have no module.
    dxsim::VirtualModule& Module(uint8_t address) { return *modules[address - 1u]; }

    // What a row must show: the module's own values.
    struct Expected {
        QString model, firmware, inputs, status;
        std::array<QString, 4> counters;
    };
    // Expected values are read from the module when called, so they reflect the presets, the
    // faults and any later changes. Each counter text is its value followed by "běží" or "stojí",
    // depending on its run state.
    Expected Of(uint8_t address) {
        dxsim::VirtualModule& m = Module(address);
        Expected e;
        e.model = QString::fromStdString(m.Name()).trimmed();
        e.firmware = QString::fromStdString(m.VersionText());
        e.inputs = QString::fromStdString(dx::ops::BitsText(m.Inputs()));
        e.status = QString::fromStdString(dx::ops::StatusBitsText(m.StatusRegister()));
        for (int n = 0; n < 4; ++n)
            e.counters[static_cast<size_t>(n)] =
                QString::number(m.Counter(n)) + (m.CounterRunning(n) ? " běží" : " stojí");
        return e;
    }

    // The row of the address in the window's (sorted) view, or -1.
    static int RowOf(const dx::LineOverviewWindow& w, uint8_t address) {
        const QAbstractItemModel* m = w.TableOverview->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->data(m->index(r, OverviewModel::ColAddress)).toInt() == address) return r;
        return -1;
    }
    static QVariant Cell(const dx::LineOverviewWindow& w, uint8_t address, int column,
                         int role = Qt::DisplayRole) {
        const QAbstractItemModel* m = w.TableOverview->model();
        return m->data(m->index(RowOf(w, address), column), role);
    }
    // A failing row is recognised by the address cell's background being the model's failing
    // colour.
    static bool Red(const dx::LineOverviewWindow& w, uint8_t address) {
        return Cell(w, address, OverviewModel::ColAddress, Qt::BackgroundRole) ==
               QVariant(OverviewModel::FailingColor());
    }
    // Reads the unsorted model rows directly; an address without a row counts as never polled.
    static uint64_t Polls(const dx::LineOverviewWindow& w, uint8_t address) {
        for (const auto& row : w.Model()->Rows())
            if (row.address == address) return row.polls;
        return 0;
    }
    static bool AllPolled(const dx::LineOverviewWindow& w) {
        for (const auto& row : w.Model()->Rows())
            if (row.polls == 0) return false;
        // An empty model never counts as all polled, so a window that has no rows yet keeps the
        // wait going.
        return !w.Model()->Rows().empty();
    }

    void ExpectRowsEqualModules(const dx::LineOverviewWindow& w) {
        for (uint8_t a = 1; a <= 16; ++a) {
            SCOPED_TRACE("address " + std::to_string(a));
            const Expected e = Of(a);
            EXPECT_EQ(Cell(w, a, OverviewModel::ColModel).toString(), e.model);
            EXPECT_EQ(Cell(w, a, OverviewModel::ColFirmware).toString(), e.firmware);
            EXPECT_EQ(Cell(w, a, OverviewModel::ColInputs).toString(), e.inputs);
            EXPECT_EQ(Cell(w, a, OverviewModel::ColStatus).toString(), e.status);
            for (int n = 0; n < 4; ++n)
                EXPECT_EQ(Cell(w, a, OverviewModel::ColCnt0 + n).toString(),
                          e.counters[static_cast<size_t>(n)]);
            EXPECT_FALSE(Red(w, a));
            // A non-zero answer count shows that the values came from a reply and are not just
            // defaults.
            EXPECT_GT(Cell(w, a, OverviewModel::ColAnswered).toInt(), 0);
        }
    }

    dxtest::ToolRun Tool(std::vector<std::string> args) {
        // Every run points at the bus port with a 300 ms timeout and at the fixture's settings
        // file; the test's own arguments follow these.
        std::vector<std::string> all = {"--lan",      "127.0.0.1:" + std::to_string(port),
                                        "--timeout",  "300",
                                        "--settings", settings.string()};
        all.insert(all.end(), args.begin(), args.end());
        return dxtest::RunTool(all);
    }

    dxtest::TempDir dir;
    dxsim::VirtualBus bus;
    std::vector<dxsim::VirtualModule*> modules;
    uint16_t port = 0;
    dx::ops::ConnectionSpec spec;
    std::filesystem::path settings;
};

std::vector<uint8_t> All() {
    std::vector<uint8_t> a;
    for (uint8_t n = 1; n <= 16; ++n)
        a.push_back(n);
    return a;
}

TEST_F(Overview, EveryRowShowsItsModuleAndASilentModuleTurnsRedAtOnceAndComesBack) {
    dx::LineOverviewWindow w(
        {.spec = spec, .settingsFile = settings, .addresses = All(), .connect = {}});
    w.show();
    w.ComboInterval->setCurrentIndex(0); // 250 ms
    ASSERT_TRUE(WaitFor([&] { return AllPolled(w); })) << w.LabelStatus->text().toStdString();
    ExpectRowsEqualModules(w);
    EXPECT_EQ(Cell(w, kFaulty, OverviewModel::ColStatus).toString(), "FN PWR ERR24");
    EXPECT_TRUE(WaitFor([&] { return w.LabelRound->text().contains("ms"); }));

    // Silent: red in the module's next poll, with the time it stopped; the others go on.
    Module(kSilent).SetFault(dxsim::Fault::NoReply);
    // The poll count before the fault bounds how many polls may pass before the row turns red.
    const uint64_t before = Polls(w, kSilent);
    ASSERT_TRUE(WaitFor([&] { return Red(w, kSilent); }));
    // At most two more polls are allowed: the first unanswered poll must mark the row, not a run
    // of them.
    EXPECT_LE(Polls(w, kSilent), before + 2) << "red within one round";
    EXPECT_TRUE(Cell(w, kSilent, OverviewModel::ColState).toString().startsWith("neodpovídá od"));
    EXPECT_FALSE(Cell(w, kSilent, OverviewModel::ColLastFailure).toString().isEmpty());
    // The next address keeps answering, so one silent module does not stall the others.
    EXPECT_FALSE(Red(w, kSilent + 1));

    Module(kSilent).SetFault(dxsim::Fault::None);
    ASSERT_TRUE(WaitFor([&] { return !Red(w, kSilent); }));
    EXPECT_EQ(Cell(w, kSilent, OverviewModel::ColState).toString(), "v pořádku");
    // The failure count stays after recovery, so the row keeps its history.
    EXPECT_GT(Cell(w, kSilent, OverviewModel::ColFailed).toInt(), 0);

    // Sorted by a column, the rows follow their values.
    w.TableOverview->sortByColumn(OverviewModel::ColCnt0, Qt::DescendingOrder);
    // Address 16 has the highest counter 0 value (16000), so it comes first in descending order;
    // column 0 of the view holds the address.
    EXPECT_EQ(w.TableOverview->model()->data(w.TableOverview->model()->index(0, 0)).toInt(), 16);

    // Rows removed and added are kept in the settings file.
    w.TableOverview->selectRow(RowOf(w, 3));
    w.ButtonRemove->click();
    w.EditAddresses->setText("20-21");
    w.ButtonAdd->click();
    // Address 3 is gone and 20 and 21 are added; the pair 20,21 is written as two single
    // addresses, not as a range.
    EXPECT_EQ(
        dx::ops::AddressListText(dx::ops::LoadLineList(settings, dx::ops::LineList::Overview)),
        "1,2,4-16,20,21");
    // No modules answer at 20 or 21 on the bus, so the new rows turn red.
    ASSERT_TRUE(WaitFor([&] { return RowOf(w, 3) < 0 && Red(w, 20) && Red(w, 21); }));
    // 300 is outside the address range, so it is refused and the status line quotes the rejected
    // text.
    w.EditAddresses->setText("300");
    w.ButtonAdd->click();
    EXPECT_TRUE(w.LabelStatus->text().contains("300")) << w.LabelStatus->text().toStdString();
}

TEST_F(Overview, ConnectMakesTheChosenModuleTheProgramsAndItsDialogsReadIt) {
    // The main window's overview takes its addresses from the last scan list, so all sixteen are
    // stored here first.
    dx::ops::SaveLineList(settings, dx::ops::LineList::LastScan, All());
    dx::TForm1 form(nullptr, {.settingsFile = settings, .createRecord = {}});
    form.show();
    constexpr uint8_t kChosen = 12;
    bool acted = false;
    dxtest::OnModal([&](QWidget* modal) {
        auto* w = qobject_cast<dx::LineOverviewWindow*>(modal);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(WaitFor([&] { return AllPolled(*w); }));
        ExpectRowsEqualModules(*w);
        w->TableOverview->selectRow(RowOf(*w, kChosen));
        // acted is set only after the assertions above have passed; a failing ASSERT returns from
        // the callback early, leaving acted false, so the test fails once the action returns.
        acted = true;
        w->ButtonConnect->click();
        // Connected, the window closes; a failed connection leaves it open.
        EXPECT_TRUE(WaitFor([&] { return !w->isVisible(); }))
            << w->LabelStatus->text().toStdString();
        // Rejecting a window that is still open ends its modal loop, so the trigger returns
        // instead of hanging.
        if (w->isVisible()) w->reject();
    });
    // The action opens the overview modally; trigger returns only after the callback has closed
    // it.
    form.findChild<QAction*>("PrehledLinky1")->trigger();
    ASSERT_TRUE(acted);
    dx::TData& data = *form.Data();
    ASSERT_TRUE(dx::ConnectionOpen(&data));
    EXPECT_EQ(data.Address, kChosen);
    // The module name is compared by its first word only, against the model text shown in the
    // overview.
    EXPECT_EQ(QString::fromStdString(data.ModuleName).section(' ', 0, 0), Of(kChosen).model);

    // The input window reads the chosen module.
    dx::TForm11 inputs(&form);
    inputs.SetData(&data);
    inputs.show();
    // Calling the timer handler directly performs one read without waiting for the timer.
    inputs.Timer1Timer();
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(inputs.findChild<QLabel*>(QStringLiteral("LabelValue%1").arg(n))->text(),
                  QString((Module(kChosen).Inputs() >> n) & 1 ? "1" : "0"));
    inputs.close();
    form.close();
}

TEST_F(Overview, BackupsOfTheWindowAndOfTheToolAreEqualToTheirModules) {
    // The silent module stays silent for the whole window backup, so one of the sixteen cannot be
    // saved.
    Module(kSilent).SetFault(dxsim::Fault::NoReply);
    dx::LineOverviewWindow w(
        {.spec = spec, .settingsFile = settings, .addresses = All(), .connect = {}});
    w.show();
    const auto folder = dir / "okno";
    w.StartBackup(QString::fromStdString(folder.string()));
    ASSERT_TRUE(WaitFor([&] { return !w.BackupRunning() && w.ButtonBackup->isEnabled(); }));
    EXPECT_EQ(w.LastBackup().Saved(), 15u);
    EXPECT_TRUE(w.LabelStatus->text().contains("15 z 16")) << w.LabelStatus->text().toStdString();
    w.reject();

    // The tool: exit 1 while a module fails, 0 once every module is saved.
    EXPECT_EQ(
        Tool({"config", "backup", (dir / "neuplna").string(), "--addresses", "1-16"}).exitCode, 1);
    Module(kSilent).SetFault(dxsim::Fault::None);
    const auto run = Tool({"config", "backup", (dir / "nastroj").string(), "--addresses", "1-16"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    // The window's folder must hold 15 files and the tool's second run 16, each file named after
    // its address and its model.
    for (const auto& [where, saved] : {std::pair{folder, 15}, std::pair{dir / "nastroj", 16}}) {
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(where)) {
            ++files;
            const std::string name = entry.path().filename().string();
            // The address is read from the two characters at offset 7; if the name is laid out
            // differently, the comparison with BackupFileName below fails.
            const int address = std::stoi(name.substr(7, 2));
            SCOPED_TRACE(name);
            EXPECT_EQ(name, dx::ops::BackupFileName(
                                static_cast<uint8_t>(address),
                                Of(static_cast<uint8_t>(address)).model.toStdString()));
            // config diff compares the saved file with the live module and exits with 0 only when
            // they agree.
            const auto diff = Tool(
                {"--address", std::to_string(address), "config", "diff", entry.path().string()});
            EXPECT_EQ(diff.exitCode, 0) << diff.out << diff.err;
        }
        EXPECT_EQ(files, saved) << where;
    }
}

TEST_F(Overview, ToolPrintsEveryModuleAndTakesTheLastScansAddresses) {
    // Without --addresses and without a scan: it says how to give them, sends nothing.
    const auto none = Tool({"overview"});
    // At this point the settings file holds no scan list, so without --addresses the tool exits
    // with 2 and sends nothing.
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("--addresses"), std::string::npos) << none.err;

    // dx61x scan keeps what it found, as the scan window does.
    const auto scan = Tool({"scan", "--from", "4", "--to", "6", "--no-confirm"});
    EXPECT_EQ(scan.exitCode, 0) << scan.err;
    // Three consecutive addresses are stored as the range "4-6".
    EXPECT_EQ(
        dx::ops::AddressListText(dx::ops::LoadLineList(settings, dx::ops::LineList::LastScan)),
        "4-6");

    // The last scan list is replaced by all sixteen, so an overview run without --addresses polls
    // every module.
    dx::ops::SaveLineList(settings, dx::ops::LineList::LastScan, All());
    Module(kSilent).SetFault(dxsim::Fault::NoReply);
    const auto run = Tool({"--json", "overview"});
    // One silent module makes the exit code 1, yet every module still prints its own JSON line.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    int documents = 0;
    while (std::getline(lines, line)) {
        const auto doc = nlohmann::json::parse(line);
        const uint8_t a = doc["address"].get<uint8_t>();
        SCOPED_TRACE("address " + std::to_string(a));
        ++documents;
        EXPECT_EQ(doc["command"], "overview");
        // Only the silent module reports ok false; its document carries the time it started
        // failing and a module-side error instead of values.
        EXPECT_EQ(doc["ok"], a != kSilent);
        if (a == kSilent) {
            EXPECT_TRUE(doc.contains("failing_since"));
            EXPECT_EQ(doc["error"]["source"], "module");
            continue;
        }
        const Expected e = Of(a);
        EXPECT_EQ(doc["model"], e.model.toStdString());
        EXPECT_EQ(doc["firmware"], e.firmware.toStdString());
        EXPECT_EQ(doc["inputs"]["bits"], e.inputs.toStdString());
        EXPECT_EQ(doc["status"]["names"], e.status.toStdString());
        for (unsigned n = 0; n < 4; ++n) {
            EXPECT_EQ(doc["counters"][n]["value"], Module(a).Counter(static_cast<int>(n)));
            EXPECT_EQ(doc["counters"][n]["running"], Module(a).CounterRunning(static_cast<int>(n)));
        }
        // All the other modules, which answer, report no failures in their health.
        EXPECT_EQ(doc["health"]["failed"], 0);
    }
    EXPECT_EQ(documents, 16);

    // Text, once every module answers: a row each and the round's time, exit 0.
    Module(kSilent).SetFault(dxsim::Fault::None);
    const auto text = Tool({"overview", "--addresses", "5,12"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("adresa 5  " + Of(5).model.toStdString()), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("adresa 12  "), std::string::npos) << text.out;
    // The round summary counts the two modules asked for.
    EXPECT_NE(text.out.find("kolo: 2 modulů"), std::string::npos) << text.out;

    // Watching: a round after round until Ctrl+C, which ends it with 0.
    dxtest::ToolProcess watch({"--lan", "127.0.0.1:" + std::to_string(port), "--settings",
                               settings.string(), "--json", "overview", "--addresses", "1-2",
                               "--watch", "100"});
    // Rounds are collected as a set: with two addresses per round, six lines cover at least three
    // rounds.
    std::set<int> rounds;
    for (int i = 0; i < 6; ++i) {
        const std::string l = watch.NextLine();
        ASSERT_FALSE(l.empty());
        rounds.insert(nlohmann::json::parse(l)["round"].get<int>());
    }
    EXPECT_GE(rounds.size(), 3u);
    // SIGINT ends the watch normally, with exit code 0.
    EXPECT_EQ(watch.Stop(SIGINT), 0);
}

// The scan keeps what it found for the overview; its button opens the overview on those
// modules, and "Připojit" there does what "Použít" and the initialisation do.
TEST_F(Overview, TheScanDialogOpensTheOverviewOnTheModulesFoundAndConnects) {
    dx::TData data;
    // Only the settings file is set on the record, because the scan keeps its list there.
    data.SettingsAsRead.file = settings; // where the scan keeps its list
    dx::TFormPripojeni form;
    form.SetData(&data);
    form.show();
    form.ComboInterface->setCurrentIndex(dx::ikLanConverter);
    form.EditParam1->setText("127.0.0.1");
    form.EditParam2->setText(QString::number(port));
    form.EditParam3->setText("1000");
    dx::ScanDialog scan(form);
    scan.show();
    scan.SpinFrom->setValue(10);
    scan.SpinTo->setValue(14);
    // Before a scan has found anything, there is nothing to open the overview on.
    EXPECT_FALSE(scan.ButtonOverview->isEnabled());
    scan.ButtonStartClick();
    ASSERT_TRUE(WaitFor([&] { return !scan.Running() && scan.ButtonOverview->isEnabled(); }));
    // The scan finds all five modules from 10 to 14 and stores them as the last scan list.
    EXPECT_EQ(dx::ops::LoadLineList(settings, dx::ops::LineList::LastScan),
              (std::vector<uint8_t>{10, 11, 12, 13, 14}));
    bool acted = false;
    dxtest::OnModal([&](QWidget* modal) {
        auto* w = qobject_cast<dx::LineOverviewWindow*>(modal);
        ASSERT_NE(w, nullptr);
        // The overview opens on exactly the addresses the scan found.
        EXPECT_EQ(w->Addresses(), (std::vector<uint8_t>{10, 11, 12, 13, 14}));
        ASSERT_TRUE(WaitFor([&] { return AllPolled(*w); }));
        w->TableOverview->selectRow(RowOf(*w, 13));
        acted = true;
        w->ButtonConnect->click();
        EXPECT_TRUE(WaitFor([&] { return !w->isVisible(); }))
            << w->LabelStatus->text().toStdString();
        if (w->isVisible()) w->reject();
    });
    scan.ButtonOverviewClick();
    ASSERT_TRUE(acted);
    // Connecting from the overview also accepts the scan dialog.
    EXPECT_EQ(scan.result(), QDialog::Accepted);
    ASSERT_TRUE(dx::ConnectionOpen(&data)) << form.PanelStatus->text().toStdString();
    EXPECT_EQ(data.Address, 13);
    // The connection dialog's address field shows the chosen module.
    EXPECT_EQ(form.EditAddress->text(), "13");
    uint32_t handle = data.DriverHandle;
    // The driver handle opened by the connection is released before the test ends.
    dx::ReleaseDriver(data.Kind, handle);
}

} // namespace
