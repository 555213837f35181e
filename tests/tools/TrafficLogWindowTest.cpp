// The traffic log window offscreen against the virtual module: a row per transaction
// with its command decoded, time-outs and module statuses, Modbus RTU's raw words,
// pause, "only errors", copy, CSV read back, and the bound of the ring.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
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

class TrafficLog : public TrafficFixture {};

TTransaction Request(uint8_t command, uint8_t object, uint8_t d1 = 0, uint8_t d2 = 0,
                     uint8_t d3 = 0, uint8_t d4 = 0) {
    return TTransaction{
        .Command = command, .Object = object, .D1 = d1, .D2 = d2, .D3 = d3, .D4 = d4};
}

QString Hex(const TTransaction& t) {
    return QString::fromStdString(dx::DataBytesText(t));
}

void ClickButton(const QWidget& w, const char* name) {
    QTest::mouseClick(w.findChild<QPushButton*>(name), Qt::LeftButton);
}

TEST_F(TrafficLog, EveryCommandOfTheTableDecodedWithItsDataAndStatus) {
    Connect(dx::ikLanConverter);
    dx::TrafficLogWindow w;
    w.show();
    struct Case {
        TTransaction request;
        const char* words;
        const char* status;
    };
    const uint32_t code = dx::kRestartCode;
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
    std::vector<TTransaction> replies;
    for (const Case& c : cases)
        replies.push_back(Run(c.request));
    w.Refresh();
    ASSERT_EQ(Rows(w), static_cast<int>(std::size(cases)));
    const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int row = static_cast<int>(i);
        SCOPED_TRACE(c.words);
        EXPECT_TRUE(time.match(Cell(w, row, dx::ColTime)).hasMatch())
            << Cell(w, row, dx::ColTime).toStdString();
        EXPECT_EQ(Cell(w, row, dx::ColKind), "DX-1738");
        EXPECT_EQ(Cell(w, row, dx::ColAddress), "5");
        EXPECT_EQ(Cell(w, row, dx::ColCommand), QString::fromUtf8(c.words));
        TTransaction sent = c.request;
        sent.Address = kAddress;
        EXPECT_EQ(Cell(w, row, dx::ColRequestData), Hex(sent));
        EXPECT_EQ(Cell(w, row, dx::ColStatus), QString::fromUtf8(c.status));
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
    EXPECT_EQ(Cell(w, 13, dx::ColReplyData), "00 33 2E 30 30");
    EXPECT_TRUE(Stats(w).startsWith("Transakcí: 16   chyby: 1 (časový limit 0, vadná odpověď 0, "
                                    "stav modulu 1, jiné 0)"))
        << Stats(w).toStdString();
}

TEST_F(TrafficLog, ATimeOutAndAModuleStatusStandOut) {
    Connect(dx::ikLanConverter);
    dx::TrafficLogWindow w;
    w.show();
    Run(Request(cmd::ReadObject, obj::IoLines));
    module->SetFault(dxsim::Fault::NoReply);
    Run(Request(cmd::ReadObject, obj::IoLines));
    module->SetFault(dxsim::Fault::None);
    Run(Request(cmd::ReadRegister, 0, 200, 200)); // no such register
    w.Refresh();
    ASSERT_EQ(Rows(w), 3);
    EXPECT_EQ(Cell(w, 1, dx::ColStatus), "40 – modul neodpověděl v nastaveném čase");
    EXPECT_EQ(Cell(w, 1, dx::ColReplyData), "");
    EXPECT_EQ(Cell(w, 2, dx::ColStatus), "3 – modul nemá zadaný konfigurační registr");
    const QAbstractItemModel* m = Shown(w);
    for (int row : {1, 2})
        EXPECT_TRUE(m->data(m->index(row, dx::ColStatus), Qt::BackgroundRole).isValid()) << row;
    EXPECT_FALSE(m->data(m->index(0, dx::ColStatus), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(Stats(w).startsWith("Transakcí: 3   chyby: 2 (časový limit 1, vadná odpověď 0, "
                                    "stav modulu 1, jiné 0)"))
        << Stats(w).toStdString();
}

TEST_F(TrafficLog, ModbusRowsShowTheRawWordsToAndFromTheDriver) {
    Connect(dx::ikSerialModbus);
    dx::TrafficLogWindow w;
    w.show();
    const TTransaction reply = Run(Request(cmd::ReadRegister, 0, 63, 63));
    ASSERT_EQ(reply.Status, 0);
    w.Refresh();
    ASSERT_EQ(Rows(w), 1);
    EXPECT_EQ(Cell(w, 0, dx::ColKind), "Modbus COMx");
    // Slave address, function 69, length 8, then the frame.
    EXPECT_EQ(Cell(w, 0, dx::ColRequestWords), "05 45 00 08 05 66 00 00 3F 3F 00 00");
    const QStringList raw = Cell(w, 0, dx::ColReplyWords).split(' ');
    ASSERT_GE(raw.size(), 8);
    EXPECT_EQ(raw.mid(0, 2), QStringList({"05", "45"}));
    const int length = raw[2].toInt(nullptr, 16) * 256 + raw[3].toInt(nullptr, 16);
    EXPECT_EQ(raw.size(), 8 + length) << "the header and all the data words";
    EXPECT_EQ(raw.value(10), "05") << "D3, the address register's value";
}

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
    Run(Request(cmd::ReadStatusRegister, 0));
    Run(Request(cmd::ReadRegister, 0, 63, 63));
    w.Refresh();
    EXPECT_EQ(Rows(w), 4);
    EXPECT_TRUE(Stats(w).startsWith("Transakcí: 6 ")) << Stats(w).toStdString();
    ClickButton(w, "ButtonPause");
    w.Refresh();
    ASSERT_EQ(Rows(w), 6);
    EXPECT_EQ(Cell(w, 5, dx::ColCommand), "čtení registru 63");

    // Whole rows to the clipboard, by the keyboard.
    auto* table = w.findChild<QTableView*>("TableLog");
    table->setFocus();
    table->selectRow(4);
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied[0].split('\t').size(), dx::ColCount);
    EXPECT_EQ(copied[0].split('\t').value(dx::ColCommand), "čtení status registru");
    EXPECT_EQ(copied[1].split('\t').value(dx::ColCommand), "čtení registru 63");

    // Only errors, saved through the file dialog and read back.
    QTest::mouseClick(w.findChild<QCheckBox*>("CheckErrorsOnly"), Qt::LeftButton);
    ASSERT_EQ(Rows(w), 1);
    EXPECT_EQ(Cell(w, 0, dx::ColCommand), "příkaz 7, objekt 9");
    const auto file = dir / "chyby.csv";
    bool dialogSeen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(file.string()));
        QTest::keyClick(name, Qt::Key_Return);
    });
    ClickButton(w, "ButtonSave");
    EXPECT_TRUE(dialogSeen);
    const QStringList saved = QString::fromUtf8(ReadFile(file)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0], "Čas,Rozhraní,Adresa,Příkaz,Data požadavku,Stav,Data odpovědi,"
                        "Odezva (ms),Slova požadavku,Slova odpovědi");
    // The time with its date; the decoded command quoted for its comma.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3},")
                    .match(saved[1])
                    .hasMatch())
        << saved[1].toStdString();
    EXPECT_TRUE(saved[1].contains(",DX-1738,5,\"příkaz 7, objekt 9\",00 00 00 00 00,"
                                  "1 – modul nezná zaslaný příkaz,,"))
        << saved[1].toStdString();

    // Everything, by the window's own save; then cleared.
    QTest::mouseClick(w.findChild<QCheckBox*>("CheckErrorsOnly"), Qt::LeftButton);
    ASSERT_EQ(Rows(w), 6);
    QString message;
    ASSERT_TRUE(w.SaveCsv(QString::fromStdString((dir / "vse.csv").string()), message));
    EXPECT_EQ(QString::fromUtf8(ReadFile(dir / "vse.csv")).count("\r\n"), 7);
    EXPECT_FALSE(w.SaveCsv(QString::fromStdString((dir / "missing" / "x.csv").string()), message));
    EXPECT_EQ(message.left(28), "Záznam nelze uložit do soubo");

    ClickButton(w, "ButtonClear");
    EXPECT_EQ(Rows(w), 0);
    EXPECT_TRUE(Stats(w).startsWith("Transakcí: 0 ")) << Stats(w).toStdString();
}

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
    EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
}

} // namespace
} // namespace dxtest
