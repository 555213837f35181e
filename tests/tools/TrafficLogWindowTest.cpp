// The traffic log window offscreen against the virtual module: a row per transaction
// with its command decoded, time-outs and module statuses, Modbus RTU's raw words,
// pause, "only errors", copy, CSV read back, and the bound of the ring.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "Fixture.h"

namespace dxtest {
namespace {

using dx::TTransaction;
namespace cmd = dx::cmd;
namespace obj = dx::obj;

// Gives these tests their own suite name. Gtest builds a fresh fixture for each test, so every
// test starts with a new virtual bus, a new ports folder and an empty traffic log.
class TrafficLog : public TrafficFixture {};

// Fields not named here take their defaults, Address among them. Run sets Address to 5 just before
// the exchange.
TTransaction Request(uint8_t command, uint8_t object, uint8_t d1 = 0, uint8_t d2 = 0,
                     uint8_t d3 = 0, uint8_t d4 = 0) {
    return TTransaction{
        .Command = command, .Object = object, .D1 = d1, .D2 = d2, .D3 = d3, .D4 = d4};
}

// Expected data cells are built with the same dx::DataBytesText the window's columns are compared
// against, so the tests check which bytes are shown, not how they are spelt.
QString Hex(const TTransaction& t) {
    return QString::fromStdString(dx::DataBytesText(t));
}

// The click goes through Qt's event system, so the button's clicked handler runs as it would for a
// user.
void ClickButton(const QWidget& w, const char* name) {
    QTest::mouseClick(w.findChild<QPushButton*>(name), Qt::LeftButton);
}

// Each request runs once over the LAN converter, then a single Refresh. The row order therefore
// matches the cases array index for index.
TEST_F(TrafficLog, EveryCommandOfTheTableDecodedWithItsDataAndStatus) {
    Connect(dx::ikLanConverter);
    dx::TrafficLogWindow w;
    w.show();
    struct Case {
        TTransaction request;
        const char* words;
        const char* status;
    };
    // The code goes into D1..D4 lowest byte first. For example, 0x0A0B0C0D would give D1 0x0D, D2
    // 0x0C, D3 0x0B and D4 0x0A.
    const uint32_t code = dx::kRestartCode;
    // Only command 7 on object 9 is refused (status 1). The statistics check at the end expects
    // exactly one error, and it must be a module status.
    const Case cases[] = {
        {Request(cmd::ReadObject, obj::IoLines), "čtení vstupů", "0"},
        {Request(cmd::WriteObject, obj::IoLines, 0x5), "zápis výstupů", "0"},
        {Request(cmd::ReadObject, obj::Counter0 + 1), "čtení čítače CNT1", "0"},
        {Request(cmd::WriteObject, obj::Counter0 + 2, 7), "předvolba čítače CNT2", "0"},
        {Request(cmd::ReadObject, obj::CounterRun), "čtení běhu čítačů", "0"},
        {Request(cmd::WriteObject, obj::CounterRun, 0x3), "spuštění/zastavení čítačů", "0"},
        {Request(cmd::WriteObject, obj::CounterClear, 0xF), "nulování čítačů", "0"},
        {Request(cmd::ReadStatusRegister, 0), "čtení status registru", "0"},
        {Request(cmd::ClearStatusRegister, 0, 0xFF, 0xFF, 0xFF, 0xFF), "nulování status registru",
         "0"},
        {Request(cmd::ReadRegister, 0, 63, 63), "čtení registru 63", "0"},
        {Request(cmd::WriteRegister, 0, 52, 52, 10, 10), "zápis registru 52", "0"},
        {Request(cmd::Identify, obj::IdentName1), "identifikace 0", "0"},
        {Request(cmd::Identify, obj::IdentName2), "identifikace 1", "0"},
        {Request(cmd::Identify, obj::IdentVersion), "identifikace 2", "0"},
        {Request(7, 9), "příkaz 7, objekt 9", "1 – modul nezná zaslaný příkaz"},
        {Request(cmd::WriteObject, obj::Restart, uint8_t(code), uint8_t(code >> 8),
                 uint8_t(code >> 16), uint8_t(code >> 24)),
         "restart modulu", "0"},
    };
    // Run returns the transaction as the driver left it, with Status and reply bytes filled in.
    // Keeping each one lets the reply column be checked against what really came back.
    std::vector<TTransaction> replies;
    for (const Case& c : cases)
        replies.push_back(Run(c.request));
    // The window is brought up to date by an explicit Refresh, not by waiting for a timer, so the
    // row count is exactly the sixteen runs.
    w.Refresh();
    ASSERT_EQ(Rows(w), static_cast<int>(std::size(cases)));
    // The view shows only the time of day, to the millisecond. The CSV export adds the date, as
    // the save test checks.
    const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int row = static_cast<int>(i);
        // Tags every failure inside this iteration with the case's decoded words, so a failing row
        // can be told apart from the others.
        SCOPED_TRACE(c.words);
        EXPECT_TRUE(time.match(Cell(w, row, dx::ColTime)).hasMatch())
            << Cell(w, row, dx::ColTime).toStdString();
        // The test relies on ServeUdp reporting the same port here as it did when Connect filled
        // in the form.
        EXPECT_EQ(Cell(w, row, dx::ColKind), QString("DX-1738 127.0.0.1:%1").arg(bus.ServeUdp()));
        EXPECT_EQ(Cell(w, row, dx::ColAddress), "5");
        EXPECT_EQ(Cell(w, row, dx::ColCommand), QString::fromUtf8(c.words));
        // Run set Address before sending, so the expected request bytes must include it too.
        TTransaction sent = c.request;
        sent.Address = kAddress;
        EXPECT_EQ(Cell(w, row, dx::ColRequestData), Hex(sent));
        EXPECT_EQ(Cell(w, row, dx::ColStatus), QString::fromUtf8(c.status));
        // Reply data is expected only on success. A refused request leaves the column empty.
        EXPECT_EQ(Cell(w, row, dx::ColReplyData),
                  replies[i].Status == 0 ? Hex(replies[i]) : QString());
        bool number = false;
        EXPECT_GE(Cell(w, row, dx::ColRoundTrip).toDouble(&number), 0.0);
        EXPECT_TRUE(number);
        EXPECT_EQ(Cell(w, row, dx::ColRequestWords), "") << "raw words only for Modbus RTU";
    }
    // What the module answered shows as it came: the address register holds 5, and the
    // firmware version reads "3.00".
    EXPECT_EQ(Cell(w, 9, dx::ColReplyData).split(' ').value(3), "05");
    // Row indexes follow the cases array: 9 is the read of register 63, 13 the IdentVersion
    // request.
    EXPECT_EQ(Cell(w, 13, dx::ColReplyData), "00 33 2E 30 30");
    // Sixteen transactions; the single refusal counts under module status and nowhere else.
    EXPECT_TRUE(Stats(w).startsWith("Transakcí: 16   chyby: 1 (časový limit 0, vadná odpověď 0, "
                                    "stav modulu 1, jiné 0)"))
        << Stats(w).toStdString();
}

// The fault is set for exactly one exchange and cleared before the next, so only row 1 times out.
TEST_F(TrafficLog, ATimeOutAndAModuleStatusStandOut) {
    Connect(dx::ikLanConverter);
    dx::TrafficLogWindow w;
    w.show();
    Run(Request(cmd::ReadObject, obj::IoLines));
    module->SetFault(dxsim::Fault::NoReply);
    Run(Request(cmd::ReadObject, obj::IoLines));
    module->SetFault(dxsim::Fault::None);
    // Register 200 is not held by the module, so the reply carries module status 3 rather than a
    // time-out.
    Run(Request(cmd::ReadRegister, 0, 200, 200)); // no such register
    w.Refresh();
    ASSERT_EQ(Rows(w), 3);
    EXPECT_EQ(Cell(w, 1, dx::ColStatus), "40 – modul neodpověděl v nastaveném čase");
    EXPECT_EQ(Cell(w, 1, dx::ColReplyData), "");
    EXPECT_EQ(Cell(w, 2, dx::ColStatus), "3 – modul nemá zadaný konfigurační registr");
    const QAbstractItemModel* m = Shown(w);
    // Both failing rows get a background colour on their status cell. Row 0, the success, gets
    // none; this is checked separately below.
    for (int row : {1, 2})
        EXPECT_TRUE(m->data(m->index(row, dx::ColStatus), Qt::BackgroundRole).isValid()) << row;
    EXPECT_FALSE(m->data(m->index(0, dx::ColStatus), Qt::BackgroundRole).isValid());
    // One time-out and one module status give two errors in total.
    EXPECT_TRUE(Stats(w).startsWith("Transakcí: 3   chyby: 2 (časový limit 1, vadná odpověď 0, "
                                    "stav modulu 1, jiné 0)"))
        << Stats(w).toStdString();
}

// Over Modbus RTU the window also shows the words handed to and from the driver.
TEST_F(TrafficLog, ModbusRowsShowTheRawWordsToAndFromTheDriver) {
    Connect(dx::ikSerialModbus);
    dx::TrafficLogWindow w;
    w.show();
    // The reply-word checks below assume a normal answer, so a failed exchange stops the test
    // here.
    const TTransaction reply = Run(Request(cmd::ReadRegister, 0, 63, 63));
    ASSERT_EQ(reply.Status, 0);
    w.Refresh();
    ASSERT_EQ(Rows(w), 1);
    // The port number comes from kCom; the speed and framing follow the speed code Connect
    // selected.
    EXPECT_EQ(Cell(w, 0, dx::ColKind), "Modbus COM7 115200 8E1");
    // Slave address, function 69, length 8, then the frame.
    EXPECT_EQ(Cell(w, 0, dx::ColRequestWords), "05 45 00 08 05 66 00 00 3F 3F 00 00");
    const QStringList raw = Cell(w, 0, dx::ColReplyWords).split(' ');
    ASSERT_GE(raw.size(), 8);
    EXPECT_EQ(raw.mid(0, 2), QStringList({"05", "45"}));
    // The reply's length is read high byte first from entries 2 and 3. For example, "00" "08"
    // gives 8, so 16 entries are expected in all.
    const int length = raw[2].toInt(nullptr, 16) * 256 + raw[3].toInt(nullptr, 16);
    EXPECT_EQ(raw.size(), 8 + length) << "the header and all the data words";
    // Entry 10 is checked against 5, the module's address read back from register 63.
    EXPECT_EQ(raw.value(10), "05") << "D3, the address register's value";
}

// Three successful reads, then one refusal, so exactly one of the four rows is an error.
TEST_F(TrafficLog, PauseFilterCopyAndCsvReadBack) {
    Connect(dx::ikLanConverter);
    dx::TrafficLogWindow w;
    w.show();
    for (int i = 0; i < 3; ++i)
        Run(Request(cmd::ReadObject, obj::IoLines));
    Run(Request(7, 9));
    w.Refresh();
    ASSERT_EQ(Rows(w), 4);

    // Paused, the rows stand still while the log goes on filling.
    ClickButton(w, "ButtonPause");
    // These two runs happen while paused; the table must not grow.
    Run(Request(cmd::ReadStatusRegister, 0));
    Run(Request(cmd::ReadRegister, 0, 63, 63));
    w.Refresh();
    EXPECT_EQ(Rows(w), 4);
    // The statistics count the log itself, so they reach 6 even though the paused view still shows
    // 4 rows.
    EXPECT_TRUE(Stats(w).startsWith("Transakcí: 6 ")) << Stats(w).toStdString();
    // Resuming alone does not add rows; the following Refresh brings the two held-back
    // transactions in.
    ClickButton(w, "ButtonPause");
    w.Refresh();
    ASSERT_EQ(Rows(w), 6);
    EXPECT_EQ(Cell(w, 5, dx::ColCommand), "čtení registru 63");

    // Whole rows to the clipboard, by the keyboard.
    auto* table = w.findChild<QTableView*>("TableLog");
    // Selecting row 4 and pressing Shift+Down extends the selection to row 5. The copy then holds
    // the two runs made while paused, each as a whole row.
    table->setFocus();
    table->selectRow(4);
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    // SkipEmptyParts drops the empty piece a trailing newline would leave, so the count is the
    // number of copied rows.
    const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 2);
    // Fields are tab-separated, one per column, so column constants index straight into a copied
    // line.
    EXPECT_EQ(copied[0].split('\t').size(), dx::ColCount);
    EXPECT_EQ(copied[0].split('\t').value(dx::ColCommand), "čtení status registru");
    EXPECT_EQ(copied[1].split('\t').value(dx::ColCommand), "čtení registru 63");

    // Only errors, saved through the file dialog and read back.
    QTest::mouseClick(w.findChild<QCheckBox*>("CheckErrorsOnly"), Qt::LeftButton);
    // Ticking the filter changes the rows at once, with no Refresh, leaving only the refusal.
    ASSERT_EQ(Rows(w), 1);
    EXPECT_EQ(Cell(w, 0, dx::ColCommand), "příkaz 7, objekt 9");
    const auto file = dir / "chyby.csv";
    bool dialogSeen = false;
    // The file dialog is modal, so ClickButton does not return until it closes. A zero-time timer
    // queued beforehand fires inside the dialog's own event loop and fills it in. An ASSERT in the
    // lambda only leaves the lambda, so dialogSeen is what reports a missing dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        // "fileNameEdit" is the object name of the file-name field in Qt's widget-based file
        // dialog.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(file.string()));
        // Return accepts the dialog, which ends its event loop and lets ClickButton return.
        QTest::keyClick(name, Qt::Key_Return);
    });
    ClickButton(w, "ButtonSave");
    EXPECT_TRUE(dialogSeen);
    // Rows end in CRLF. Under the filter only the header and the one refusal are written.
    const QStringList saved = QString::fromUtf8(ReadFile(file)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0], "Čas,Rozhraní,Adresa,Příkaz,Data požadavku,Stav,Data odpovědi,"
                        "Odezva (ms),Slova požadavku,Slova odpovědi,Mezera (ms),"
                        "Odesláno na linku,Přijato z linky");
    // The time with its date; the decoded command quoted for its comma.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3},")
                    .match(saved[1])
                    .hasMatch())
        << saved[1].toStdString();
    // The command text contains a comma, so it is quoted. The two commas after the status mark the
    // empty reply-data field of the refused request.
    EXPECT_TRUE(saved[1].contains(QString(",DX-1738 127.0.0.1:%1,5,\"příkaz 7, objekt 9\","
                                          "00 00 00 00 00,1 – modul nezná zaslaný příkaz,,")
                                      .arg(bus.ServeUdp())))
        << saved[1].toStdString();

    // Everything, by the window's own save; then cleared.
    QTest::mouseClick(w.findChild<QCheckBox*>("CheckErrorsOnly"), Qt::LeftButton);
    // Unticking brings back all six rows, including the two read while paused.
    ASSERT_EQ(Rows(w), 6);
    QString message;
    // SaveCsv is called directly, with no dialog. Seven CRLFs are the header plus six rows.
    ASSERT_TRUE(w.SaveCsv(QString::fromStdString((dir / "vse.csv").string()), message));
    EXPECT_EQ(QString::fromUtf8(ReadFile(dir / "vse.csv")).count("\r\n"), 7);
    // A folder that does not exist makes the save fail, and the message is filled in for the user.
    EXPECT_FALSE(w.SaveCsv(QString::fromStdString((dir / "missing" / "x.csv").string()), message));
    // Only a fixed 28-character prefix is compared, so the rest of the message, such as the path,
    // is free.
    EXPECT_EQ(message.left(28), "Záznam nelze uložit do soubo");

    // Clearing empties the table and also resets the transaction count to zero.
    ClickButton(w, "ButtonClear");
    EXPECT_EQ(Rows(w), 0);
    EXPECT_TRUE(Stats(w).startsWith("Transakcí: 0 ")) << Stats(w).toStdString();
}

// The window is built with a ring of 10. Fifteen reads of registers 40..54 push out the five
// oldest, 40..44, so 45..54 remain and the stats report 5 dropped.
TEST_F(TrafficLog, TheRingKeepsTheNewestRowsAndSaysHowManyWent) {
    Connect(dx::ikLanConverter);
    dx::TrafficLogWindow w(10);
    w.show();
    for (uint8_t r = 40; r < 55; ++r)
        Run(Request(cmd::ReadRegister, 0, r, r));
    w.Refresh();
    ASSERT_EQ(Rows(w), 10);
    EXPECT_EQ(Cell(w, 0, dx::ColCommand), "čtení registru 45");
    EXPECT_EQ(Cell(w, 9, dx::ColCommand), "čtení registru 54");
    EXPECT_TRUE(Stats(w).contains("vypadlo nejstarších: 5")) << Stats(w).toStdString();
    // The view follows the end.
    auto* table = w.findChild<QTableView*>("TableLog");
    // While following, each Refresh scrolls the table to its end.
    EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
}

QScrollBar* Bar(const dx::TrafficLogWindow& w) {
    return w.findChild<QTableView*>("TableLog")->verticalScrollBar();
}

QString Register(int n) {
    return QString("čtení registru %1").arg(n);
}

// A ring of 40 in a 400-pixel-high window, so the rows overflow the screen and the scroll position
// matters.
TEST_F(TrafficLog, AFullRingKeepsTheReadersPlaceAndTheCurrentRowDragsNothing) {
    Connect(dx::ikLanConverter);
    dx::TrafficLogWindow w(40);
    w.resize(900, 400);
    w.show();
    auto* table = w.findChild<QTableView*>("TableLog");
    for (int r = 0; r < 40; ++r)
        Run(Request(cmd::ReadRegister, 0, uint8_t(r), uint8_t(r)));
    w.Refresh();
    ASSERT_EQ(Rows(w), 40);
    // The bar must be able to reach 15 for the reading position set below.
    ASSERT_GT(Bar(w)->maximum(), 16) << "more rows than a screen";
    EXPECT_TRUE(w.Following());

    // Reading from row 15, with the oldest row current.
    table->setCurrentIndex(Shown(w)->index(0, 0));
    // Moving the bar off the end stops following.
    Bar(w)->setValue(15);
    for (int r = 40; r < 50; ++r) // ten rows leave the ring, the current one among them
        Run(Request(cmd::ReadRegister, 0, uint8_t(r), uint8_t(r)));
    // Ten rows dropped from the front, so the row read, register 15, moves from index 15 to 15 −
    // 10 = 5. Three Refreshes check that the position stays there and does not drift.
    for (int refresh = 0; refresh < 3; ++refresh) {
        w.Refresh();
        ASSERT_EQ(Rows(w), 40);
        EXPECT_EQ(Bar(w)->value(), 5) << refresh;
        EXPECT_EQ(Cell(w, Bar(w)->value(), dx::ColCommand), Register(15)) << "the row read stays";
        EXPECT_FALSE(w.Following());
    }
    // Once the row read has gone too, the oldest row held is at the top.
    for (int r = 50; r < 60; ++r)
        Run(Request(cmd::ReadRegister, 0, uint8_t(r), uint8_t(r)));
    // Registers 20..59 are now held. Register 15 is gone, so the view cannot keep it and falls
    // back to the top.
    w.Refresh();
    EXPECT_EQ(Bar(w)->value(), 0);
    EXPECT_EQ(Cell(w, 0, dx::ColCommand), Register(20));

    // End follows the newest rows again, and so does "Na konec".
    table->setFocus();
    // The End key resumes following, so the next run is shown and scrolled to.
    QTest::keyClick(table, Qt::Key_End);
    EXPECT_TRUE(w.Following());
    Run(Request(cmd::ReadRegister, 0, 60, 60));
    w.Refresh();
    EXPECT_TRUE(w.Following());
    EXPECT_EQ(Cell(w, Rows(w) - 1, dx::ColCommand), Register(60));
    // Scrolling to the top stops following; the "Na konec" button brings it back.
    Bar(w)->setValue(0);
    ClickButton(w, "ButtonEnd");
    EXPECT_TRUE(w.Following());
}

// Ring of 20, filled with registers 0..19, then paused. Forty more runs leave the ring holding
// only 100..139.
TEST_F(TrafficLog, PausedTheViewIsASnapshotThatCopyAndCsvTakeWhole) {
    Connect(dx::ikLanConverter);
    dx::TrafficLogWindow w(20);
    w.show();
    for (int r = 0; r < 20; ++r)
        Run(Request(cmd::ReadRegister, 0, uint8_t(r), uint8_t(r)));
    w.Refresh();
    ClickButton(w, "ButtonPause");
    for (int r = 100; r < 140; ++r) // the ring holds none of the rows shown any more
        Run(Request(cmd::ReadRegister, 0, uint8_t(r), uint8_t(r)));
    w.Refresh();
    // While paused, the view is a snapshot: still 0..19, although none of those rows are in the
    // ring any more.
    ASSERT_EQ(Rows(w), 20);
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(Cell(w, row, dx::ColCommand), Register(row));
    // The statistics count all 60 runs and say the view is paused.
    EXPECT_TRUE(Stats(w).startsWith("Transakcí: 60 ")) << Stats(w).toStdString();
    EXPECT_TRUE(Stats(w).contains("(pozastaveno)"));

    auto* table = w.findChild<QTableView*>("TableLog");
    table->setFocus();
    // Copying the whole selection takes the 20 snapshot rows, not the ring's current contents.
    table->selectAll();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 20);
    EXPECT_EQ(copied[7].split('\t').value(dx::ColCommand), Register(7));

    QString message;
    // Saving while paused also writes the snapshot: a header plus 20 rows, the last being register
    // 19.
    ASSERT_TRUE(w.SaveCsv(QString::fromStdString((dir / "paused.csv").string()), message));
    const QStringList saved =
        QString::fromUtf8(ReadFile(dir / "paused.csv")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(saved.size(), 21);
    EXPECT_TRUE(saved[20].contains(Register(19))) << saved[20].toStdString();

    // Resuming shows the ring as it stands: a ring of 20 holds the newest of 100..139, which are
    // 120..139.
    ClickButton(w, "ButtonPause");
    w.Refresh();
    ASSERT_EQ(Rows(w), 20);
    EXPECT_EQ(Cell(w, 0, dx::ColCommand), Register(120));
    EXPECT_EQ(Cell(w, 19, dx::ColCommand), Register(139));
}

// Ring of 10. After 25 runs the view shows registers 15..24. Five more runs before any Refresh
// leave the ring at 20..29.
TEST_F(TrafficLog, LiveExportTakesTheRowsShownAfterTheRingMovedOn) {
    Connect(dx::ikLanConverter);
    dx::TrafficLogWindow w(10);
    w.show();
    for (int r = 0; r < 25; ++r)
        Run(Request(cmd::ReadRegister, 0, uint8_t(r), uint8_t(r)));
    w.Refresh();
    for (int r = 25; r < 30; ++r) // shown rows leave the ring before the next refresh
        Run(Request(cmd::ReadRegister, 0, uint8_t(r), uint8_t(r)));
    // ShownRecords is asked for without a Refresh. It yields ten records, 20..29, with no gap left
    // where rows dropped out.
    const std::vector<dx::TransactionRecord> rows = w.ShownRecords();
    ASSERT_EQ(rows.size(), 10u) << "no row skipped without a word";
    EXPECT_EQ(rows.front().request.D1, 20);
    EXPECT_EQ(rows.back().request.D1, 29);
}

// i % 5 == 0 refuses at i = 0, 5, …, 55, which is 12 refusals and 48 register reads. Add one
// identify and one time-out: 62 rows and 13 errors.
TEST_F(TrafficLog, FiltersByAddressCommandAndOutcomeKeepThePlace) {
    Connect(dx::ikLanConverter);
    dx::TrafficLogWindow w;
    w.resize(900, 400);
    w.show();
    for (int i = 0; i < 60; ++i)
        Run(i % 5 == 0 ? Request(7, 9) : Request(cmd::ReadRegister, 0, 63, 63));
    Run(Request(cmd::Identify, obj::IdentName1));
    TTransaction stranger = Request(cmd::ReadObject, obj::IoLines);
    // No module sits at address 9. Run would overwrite the address with 5, so the driver is called
    // directly.
    stranger.Address = 9; // nobody there: a time-out
    dx::TWordBuffer response{};
    dx::ModuleTransaction(data.Kind, data.DriverHandle, stranger, response);
    w.Refresh();
    ASSERT_EQ(Rows(w), 62);
    auto* table = w.findChild<QTableView*>("TableLog");

    // Errors only, one of them current; unticked, the same row is current and in view.
    QTest::mouseClick(w.findChild<QCheckBox*>("CheckErrorsOnly"), Qt::LeftButton);
    ASSERT_EQ(Rows(w), 13);
    // The seventh refusal comes from i = 30. Rows follow run order, so it is row 30 of the full
    // list.
    table->setCurrentIndex(Shown(w)->index(6, 0)); // the seventh refusal: transaction 30
    QTest::mouseClick(w.findChild<QCheckBox*>("CheckErrorsOnly"), Qt::LeftButton);
    ASSERT_EQ(Rows(w), 62);
    // Unticking the filter keeps the same record current and scrolls it into view. The view is
    // therefore not following.
    EXPECT_EQ(table->currentIndex().row(), 30);
    EXPECT_TRUE(table->viewport()->rect().intersects(table->visualRect(table->currentIndex())))
        << "the place is kept";
    EXPECT_FALSE(w.Following());

    auto* address = w.findChild<QLineEdit*>("EditFilterAddress");
    // The address filter applies as the text changes, with no Refresh.
    address->setText("9");
    ASSERT_EQ(Rows(w), 1);
    EXPECT_EQ(Cell(w, 0, dx::ColAddress), "9");
    address->clear();
    auto* outcome = w.findChild<QComboBox*>("ComboFilterOutcome");
    // The outcome filter counts 12 refusals as module statuses and the one stranger as a time-out;
    // index 0 shows all rows again.
    outcome->setCurrentIndex(outcome->findText("stav modulu"));
    EXPECT_EQ(Rows(w), 12);
    outcome->setCurrentIndex(outcome->findText("časový limit"));
    EXPECT_EQ(Rows(w), 1);
    outcome->setCurrentIndex(0);
    auto* command = w.findChild<QComboBox*>("ComboFilterCommand");
    command->setCurrentIndex(command->findText("identifikace"));
    ASSERT_EQ(Rows(w), 1);
    EXPECT_EQ(Cell(w, 0, dx::ColCommand), "identifikace 0");
    // The command filter matches the kind of command, not the exact text, so all 48 reads of
    // register 63 match "čtení registru".
    command->setCurrentIndex(command->findText("čtení registru"));
    EXPECT_EQ(Rows(w), 48);
}

// Splitting an empty string yields one empty piece, so the empty case returns 0 explicitly instead
// of 1.
int Bytes(const QString& hex) {
    return hex.isEmpty() ? 0 : int(hex.split(' ').size());
}

// Each fault is applied to one read of the IO lines, then cleared, so rows 0..3 follow the faults
// array in order.
TEST_F(TrafficLog, TheBytesOnTheWireOfDamagedQLinkReplies) {
    Connect(dx::ikLanConverter);
    dx::TrafficLogWindow w;
    w.show();
    const dxsim::Fault faults[] = {dxsim::Fault::None, dxsim::Fault::BadCrc, dxsim::Fault::Noise,
                                   dxsim::Fault::ShortReply};
    for (const dxsim::Fault f : faults) {
        module->SetFault(f);
        Run(Request(cmd::ReadObject, obj::IoLines));
    }
    module->SetFault(dxsim::Fault::None);
    w.Refresh();
    ASSERT_EQ(Rows(w), 4);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // Only the first ten bytes sent are fixed. The expectation reuses the cell's own last five
        // characters, leaving the final two bytes open.
        EXPECT_EQ(Cell(w, row, dx::ColSent),
                  "A5 51 05 00 40 00 00 00 00 00 " + Cell(w, row, dx::ColSent).right(5));
        EXPECT_TRUE(Cell(w, row, dx::ColReceived).contains("A5 52 05 00"))
            << Cell(w, row, dx::ColReceived).toStdString();
    }
    EXPECT_EQ(Bytes(Cell(w, 0, dx::ColReceived)), 14) << "the whole reply frame";
    EXPECT_TRUE(Cell(w, 1, dx::ColStatus).startsWith("41 – "));
    EXPECT_EQ(Bytes(Cell(w, 1, dx::ColReceived)), 14) << "the frame with its bad CRC";
    // Both requests are the same, yet the damaged frame's last two bytes differ from the good
    // one's.
    EXPECT_NE(Cell(w, 1, dx::ColReceived).right(5), Cell(w, 0, dx::ColReceived).right(5));
    // The noise row carries extra bytes before the reply, so the frame's start is not at the
    // front.
    EXPECT_GT(Bytes(Cell(w, 2, dx::ColReceived)), 14) << "the noise before the reply";
    EXPECT_FALSE(Cell(w, 2, dx::ColReceived).startsWith("A5 52 05 00"));
    EXPECT_TRUE(Cell(w, 3, dx::ColStatus).startsWith("43 – ")) << "a reply cut short";
    EXPECT_EQ(Bytes(Cell(w, 3, dx::ColReceived)), 8) << "what came of the cut reply";
    // Two damaged replies are counted: the bad CRC (status 41) and the cut reply (status 43).
    EXPECT_TRUE(Stats(w).contains("vadná odpověď 2")) << Stats(w).toStdString();
}

TEST_F(TrafficLog, TheBytesOnTheWireOfDamagedModbusReplies) {
    Connect(dx::ikSerialModbus);
    dx::TrafficLogWindow w;
    w.show();
    const dxsim::Fault faults[] = {dxsim::Fault::None, dxsim::Fault::BadCrc, dxsim::Fault::Noise,
                                   dxsim::Fault::ShortReply};
    for (const dxsim::Fault f : faults) {
        module->SetFault(f);
        Run(Request(cmd::ReadRegister, 0, 63, 63));
    }
    module->SetFault(dxsim::Fault::None);
    w.Refresh();
    ASSERT_EQ(Rows(w), 4);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // The request with its CRC: the driver's twelve words and two more.
        EXPECT_TRUE(Cell(w, row, dx::ColSent).startsWith("05 45 00 08 05 66 00 00 3F 3F 00 00 "));
        // Fourteen bytes on the wire: the driver's twelve words plus two more.
        EXPECT_EQ(Bytes(Cell(w, row, dx::ColSent)), 14);
        EXPECT_TRUE(Cell(w, row, dx::ColReceived).contains("05 45 00 0"))
            << Cell(w, row, dx::ColReceived).toStdString();
    }
    EXPECT_EQ(Bytes(Cell(w, 0, dx::ColReceived)), 16) << "header, data, the echo and the CRC";
    EXPECT_TRUE(Cell(w, 1, dx::ColStatus).startsWith("41 – "));
    // A reply rejected for its CRC gives the driver no words, though all 16 bytes appear as
    // received.
    EXPECT_EQ(Cell(w, 1, dx::ColReplyWords), "") << "the driver hands no words over";
    EXPECT_EQ(Bytes(Cell(w, 1, dx::ColReceived)), 16);
    // Over Modbus, noise before a valid reply still ends in status 0, with more than 16 bytes
    // received.
    EXPECT_EQ(Cell(w, 2, dx::ColStatus), "0");
    EXPECT_GT(Bytes(Cell(w, 2, dx::ColReceived)), 16);
    // A reply without its data gives status 42 and fewer than 16 bytes.
    EXPECT_TRUE(Cell(w, 3, dx::ColStatus).startsWith("42 – "));
    EXPECT_LT(Bytes(Cell(w, 3, dx::ColReceived)), 16) << "a reply without its data";
    EXPECT_TRUE(Stats(w).contains("vadná odpověď 2")) << Stats(w).toStdString();
}

TEST_F(TrafficLog, WholeTextsInTooltipsColumnsSizedOnceAndTheStatsLineSetsNoWidth) {
    Connect(dx::ikSerialModbus);
    dx::TrafficLogWindow w;
    w.show();
    // Taken before any rows exist, so the statistics line is still short.
    const int least = w.minimumSizeHint().width();
    module->SetFault(dxsim::Fault::NoReply);
    for (int i = 0; i < 3; ++i)
        Run(Request(cmd::ReadRegister, 0, 63, 63));
    module->SetFault(dxsim::Fault::None);
    Run(Request(7, 9));
    w.Refresh();
    // Three time-outs and one refusal make the statistics line longer than 120 characters, yet the
    // minimum width must not grow.
    EXPECT_GT(Stats(w).size(), 120) << Stats(w).toStdString();
    EXPECT_EQ(w.minimumSizeHint().width(), least) << "the statistics line wraps instead";
    EXPECT_LT(least, 700);
    w.resize(700, 400);
    // Lets the resize take effect before the width is read.
    QApplication::processEvents();
    EXPECT_EQ(w.width(), 700) << "the window can be made narrow";

    auto* table = w.findChild<QTableView*>("TableLog");
    const QFontMetrics metrics(table->font());
    // The Kind column is sized to fit its widest text when the rows first arrive.
    EXPECT_GE(table->columnWidth(dx::ColKind), metrics.horizontalAdvance(Cell(w, 0, dx::ColKind)))
        << "sized to \"Modbus COM7 …\"";
    // A long failure text is whole in its tooltip, whatever the column's width.
    EXPECT_EQ(Cell(w, 0, dx::ColStatus, Qt::ToolTipRole),
              "40 – modul neodpověděl v nastaveném čase");
    const int before = table->columnWidth(dx::ColStatus);
    // A width set by the user must survive later Refreshes; the column is sized only once.
    table->setColumnWidth(dx::ColStatus, 40); // the user's own width stays
    Run(Request(cmd::ReadRegister, 0, 63, 63));
    w.Refresh();
    EXPECT_EQ(table->columnWidth(dx::ColStatus), 40);
    // The starting width was above 40, so setting 40 really changed it and the check at 598 means
    // something.
    EXPECT_GT(before, 40);
}

} // namespace
} // namespace dxtest
