// The register sequences every configuration dialog runs: order and values of the
// requests, the progress texts seen while they run, verification, a failing module,
// and where they let pending events through.
#include <QCoreApplication>
#include <QEvent>
#include <functional>
#include <gtest/gtest.h>

#include "Harness.h"
#include "NastavAdr.h"
#include "NastavDIN.h"
#include "NastavDOUT.h"

namespace cfgtest {
namespace {

using dx::TConfigDialog;

// One configuration dialog as the parameterised tests see it. moduleValues maps a register to the
// value the fake module answers for it. startingWrite holds the value written to each register, in
// the same order as registers, when the dialog writes its starting image. The two flags tell
// PendingEventsGoThroughBetweenRegisters whether the events posted at the last request are
// delivered before the read or the write returns.
struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<TConfigDialog>()> make;
    std::vector<uint8_t> registers;               // in the order of the requests
    std::map<uint8_t, uint8_t> moduleValues;      // what the module holds
    std::function<void(dx::TModuleConfig&)> read; // the image after reading moduleValues
    std::vector<uint8_t> startingWrite;           // "Zapsat" with the starting image
    bool readGivesWayAfterLast;
    bool writeGivesWayAfterLast;
};

// NastavDOUT asks its registers in groups: 32, 35, 38 and 41 for the initial state, then 34, 37,
// 40 and 43 for the negation, then 52. Its starting write is four zeros, then 15, 255, 255, 255,
// then 0. Only NastavDIN gives way after the last register both when reading and when writing.
std::vector<DialogCase> SequenceDialogs() {
    return {
        {"NastavAdr",
         [] { return std::make_unique<dx::TFormNastavAdr>(); },
         {63, 62, 60, 59},
         {{63, 9}, {62, 7}, {60, 2}, {59, 1}},
         [](dx::TModuleConfig& c) {
             c.Address = 9;
             c.SpeedCode = 7;
             c.Parity = 2;
             c.Protocol = 1;
         },
         {1, 4, 0, 0},
         false,
         false},
        {"NastavDIN",
         [] { return std::make_unique<dx::TFormNastavDIN>(); },
         {33, 36, 39, 42},
         {{33, 0x35}, {36, 1}, {39, 2}, {42, 3}},
         [](dx::TModuleConfig& c) {
             c.DinNegation = {0x35, 1, 2, 3};
         },
         {15, 255, 255, 255},
         true,
         true},
        {"NastavDOUT",
         [] { return std::make_unique<dx::TFormNastavDOUT>(); },
         {32, 35, 38, 41, 34, 37, 40, 43, 52},
         {{32, 0x1A}, {35, 1}, {38, 2}, {41, 3}, {34, 0x25}, {37, 4}, {40, 5}, {43, 6}, {52, 30}},
         [](dx::TModuleConfig& c) {
             c.DoutInitialState = {0x1A, 1, 2, 3};
             c.DoutNegation = {0x25, 4, 5, 6};
             c.ValidityEnabled = 1;
             c.ValidityPeriod = 30;
         },
         {0, 0, 0, 0, 15, 255, 255, 255, 0},
         true,
         false},
    };
}

// Each register gives a write frame followed by a read frame for the same register, so count
// registers yield 2·count frames. Count 0 yields none, and bad + 1 includes the pair of the
// register that failed. count must not exceed the sizes of registers or values.
std::vector<Frame> WriteFrames(const std::vector<uint8_t>& registers,
                               const std::vector<uint8_t>& values, size_t count) {
    std::vector<Frame> frames;
    for (size_t i = 0; i < count; ++i) {
        frames.push_back(WriteFrame(kAddress, registers[i], values[i]));
        frames.push_back(ReadFrame(kAddress, registers[i]));
    }
    return frames;
}

// Integer division truncates. For k = 1 and n = 9 this gives 100/9 = 11. k = 0 gives 0, and since
// the callers keep k < n it never reaches 100.
int Percent(size_t k, size_t n) {
    return static_cast<int>(100 * k / n);
}

// gtest uses this to print a case by its name in failure messages and test listings.
void PrintTo(const DialogCase& c, std::ostream* os) {
    *os << c.name;
}

class Sequences : public ::testing::TestWithParam<DialogCase> {};

TEST_P(Sequences, ReadAsksEveryRegisterInOrderAndShowsProgress) {
    const DialogCase& c = GetParam();
    Harness<TConfigDialog> h;
    h.module->registers = c.moduleValues;
    TConfigDialog& d = h.Open(c.make());
    std::vector<QString> seen;
    // The fake module calls this for every request it receives, passing the request's index. seen
    // therefore records the status text standing at the moment of each request.
    h.module->onRequest = [&](size_t) { seen.push_back(d.StatusText()); };

    h.Button(2)->click();

    std::vector<Frame> frames;
    std::vector<QString> progress;
    for (size_t i = 0; i < c.registers.size(); ++i) {
        frames.push_back(ReadFrame(kAddress, c.registers[i]));
        // Request i should show the percentage of registers already done. For four registers that
        // is 0, 25, 50 and 75.
        progress.push_back(dx::ReadProgressText(Percent(i, c.registers.size())));
    }
    EXPECT_EQ(h.Sent(), frames);
    EXPECT_EQ(seen, progress);
    EXPECT_EQ(d.StatusText(), " Konfigurace přečtena.");
    dx::TModuleConfig expected;
    c.read(expected);
    EXPECT_EQ(d.WorkingCopy(), expected);
    // Reading fills only the dialog's working copy; the record's configuration keeps its default
    // value.
    EXPECT_EQ(h.data.Config, dx::TModuleConfig{}) << "only Ok stores";
}

TEST_P(Sequences, WriteSendsEveryRegisterThenReadsItBack) {
    const DialogCase& c = GetParam();
    Harness<TConfigDialog> h;
    TConfigDialog& d = h.Open(c.make());
    std::vector<QString> seen;
    h.module->onRequest = [&](size_t) { seen.push_back(d.StatusText()); };

    h.Button(1)->click();

    const size_t n = c.registers.size();
    std::vector<QString> progress;
    // A register's write and its read-back are sent under the same progress text, so each
    // percentage is expected twice in a row.
    for (size_t i = 0; i < n; ++i) {
        progress.push_back(dx::WriteProgressText(Percent(i, n))); // at the write
        progress.push_back(dx::WriteProgressText(Percent(i, n))); // at its read-back
    }
    EXPECT_EQ(h.Sent(), WriteFrames(c.registers, c.startingWrite, n));
    EXPECT_EQ(seen, progress);
    EXPECT_EQ(d.StatusText(), " Konfigurace zapsána.");
}

TEST_P(Sequences, WriteStopsAtTheRegisterThatReadsBackWrong) {
    const DialogCase& c = GetParam();
    const size_t n = c.registers.size();
    // Each position in turn reads back a wrong value. The dialog must send every pair up to and
    // including that register, then stop. The last progress text belongs to that register, and the
    // final text reports the write error.
    for (size_t bad = 0; bad < n; ++bad) {
        SCOPED_TRACE(bad);
        Harness<TConfigDialog> h;
        h.module->corruptRegister = c.registers[bad];
        TConfigDialog& d = h.Open(c.make());
        QString atLastRequest;
        h.module->onRequest = [&](size_t) { atLastRequest = d.StatusText(); };

        h.Button(1)->click();

        EXPECT_EQ(h.Sent(), WriteFrames(c.registers, c.startingWrite, bad + 1));
        EXPECT_EQ(atLastRequest, dx::WriteProgressText(Percent(bad, n)));
        EXPECT_EQ(d.StatusText(), " Chyba zápisu dat.");
    }
}

// A module that stops answering at any request of the write: the driver's text, the
// registers before stay written, nothing after it is sent.
TEST_P(Sequences, WriteStopsWhereTheModuleStopsAnswering) {
    const DialogCase& c = GetParam();
    const size_t n = c.registers.size();
    // Every register costs two requests, a write then a read. So failing / 2 is the register's
    // position, and an odd failing means its write succeeded and only its read-back failed. For
    // example, failing 5 is the read-back of register 2.
    for (size_t failing = 0; failing < 2 * n; ++failing) {
        SCOPED_TRACE(failing);
        Harness<TConfigDialog> h;
        h.module->failFrom = failing;
        h.module->failCode = 31;
        fake::SetErrorText(31, "modul neodpovídá");
        TConfigDialog& d = h.Open(c.make());

        h.Button(1)->click();

        const size_t at = failing / 2;            // the register the module fails at
        const bool atReadBack = failing % 2 == 1; // its write went through
        auto expected = WriteFrames(c.registers, c.startingWrite, at);
        expected.push_back(WriteFrame(kAddress, c.registers[at], c.startingWrite[at]));
        if (atReadBack) expected.push_back(ReadFrame(kAddress, c.registers[at]));
        EXPECT_EQ(h.Sent(), expected);
        EXPECT_EQ(d.StatusText(), " modul neodpovídá");
        // The fake module's registers map holds only the registers a write reached. It must
        // contain the registers before the failing one, plus the failing one when its write went
        // through, and none after it.
        for (size_t i = 0; i < n; ++i) {
            const bool written = i < at || (i == at && atReadBack);
            EXPECT_EQ(h.module->registers.count(c.registers[i]), written ? 1u : 0u)
                << "register " << int(c.registers[i]);
        }
    }
}

TEST_P(Sequences, ReadStopsAtAFailingRegister) {
    const DialogCase& c = GetParam();
    const size_t n = c.registers.size();
    for (size_t failing = 0; failing < n; ++failing) {
        SCOPED_TRACE(failing);
        Harness<TConfigDialog> h;
        h.module->failFrom = failing;
        h.module->failCode = 3;
        fake::SetErrorText(3, "modul nemá zadaný konfigurační registr");
        TConfigDialog& d = h.Open(c.make());

        h.Button(2)->click();

        // failFrom = failing lets requests 0 to failing be sent, the last of which fails. The read
        // stops there, so failing + 1 frames are recorded.
        EXPECT_EQ(h.Sent().size(), failing + 1);
        EXPECT_EQ(d.StatusText(), " modul nemá zadaný konfigurační registr");
    }
}

TEST_P(Sequences, NothingIsSentWithoutAConnection) {
    const DialogCase& c = GetParam();
    Harness<TConfigDialog> h(false);
    TConfigDialog& d = h.Open(c.make());
    // Both buttons, write (1) and read (2), must report the missing connection before any frame is
    // sent.
    for (int button : {1, 2}) {
        h.Button(button)->click();
        EXPECT_EQ(d.StatusText(), " Připojení k modulu není inicializováno.");
    }
    EXPECT_TRUE(h.Sent().empty());
}

// Counts the events posted to it that have been delivered.
class Marker : public QObject {
  public:
    int delivered = 0;
    bool event(QEvent* e) override {
        // Only QEvent::User events are counted. Every other event goes to QObject::event, so the
        // object behaves as usual otherwise.
        if (e->type() != QEvent::User) return QObject::event(e);
        ++delivered;
        return true;
    }
};

// Before every request but the first, the events posted at the one before have been
// let through; after the last register only where the dialog gives way there too.
TEST_P(Sequences, PendingEventsGoThroughBetweenRegisters) {
    const DialogCase& c = GetParam();
    for (int button : {2, 1}) {
        SCOPED_TRACE(button == 2 ? "read" : "write");
        Harness<TConfigDialog> h;
        TConfigDialog& d = h.Open(c.make());
        Marker marker;
        int requests = 0;
        // Each request posts one event. At request i > 0, every event posted at the earlier
        // requests must already be delivered, so delivered equals the number of requests so far.
        h.module->onRequest = [&](size_t i) {
            if (i > 0) {
                EXPECT_EQ(marker.delivered, requests) << "request " << i;
            }
            QCoreApplication::postEvent(&marker, new QEvent(QEvent::User));
            ++requests;
        };

        if (button == 2) {
            d.Button2Click();
        } else {
            d.Button1Click();
        }

        // After the click returns, the event posted at the last request is delivered only where
        // the case says the dialog gives way there. For example, reading NastavDIN's four
        // registers expects 4 delivered events, while reading NastavAdr's four expects 3.
        const bool afterLast = button == 2 ? c.readGivesWayAfterLast : c.writeGivesWayAfterLast;
        EXPECT_EQ(marker.delivered, afterLast ? requests : requests - 1);
    }
}

// Naming each instance after DialogCase::name gives test names such as
// Dialogs/Sequences.ReadStopsAtAFailingRegister/NastavDOUT.
INSTANTIATE_TEST_SUITE_P(Dialogs, Sequences, ::testing::ValuesIn(SequenceDialogs()),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace cfgtest
