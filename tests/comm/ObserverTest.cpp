// The one transaction observer: what it is handed, and that it changes nothing.
#include <string>
#include <thread>
#include <vector>

#include "DriverApi.h"
#include "FakeFixture.h"
#include "LineLabels.h"
#include "ModuleTransaction.h"
#include "TransactionObserver.h"

namespace {

using dx::TransactionRecord;
using dx::TTransaction;
using dx::TWordBuffer;

// Collects every TransactionRecord passed to the observer. The callback gets the fixture back
// through its void* context, which is how it reaches seen.
class Observer : public FakeDriverTest {
  protected:
    uint32_t handle = 0;
    std::vector<TransactionRecord> seen;
    // The observer is set process-wide. It is removed before the base TearDown unloads the driver,
    // so that no later test calls back into this fixture.
    void TearDown() override {
        dx::SetTransactionObserver(nullptr, nullptr);
        FakeDriverTest::TearDown();
    }
    void Watch() {
        dx::SetTransactionObserver(
            [](const TransactionRecord& r, void* self) {
                static_cast<Observer*>(self)->seen.push_back(r);
            },
            this);
    }
    // Queues one scripted reply, sends the register-63 read to address 5, and returns the
    // transaction as ModuleTransaction left it.
    TTransaction Run(unsigned kind, fake::Reply reply) {
        fake::PushReply(reply);
        TTransaction t;
        t.Address = 5;
        t.Command = 102;
        t.D1 = t.D2 = 63;
        TWordBuffer response{};
        dx::ModuleTransaction(kind, handle, t, response);
        return t;
    }
};

// A Modbus exchange is recorded with its 12 request words, of which word 1 is 69. Its raw reply
// has 12 words, and word 7 holds the 0x11 that becomes D0. A failed exchange with driver code 40
// records 40 as both driverCode and statusWord, and keeps no raw words.
TEST_F(Observer, RecordsRequestReplyAndRawModbusWords) {
    ASSERT_EQ(dx::BindDriver(dx::ikSerialModbus, handle, {}), 0u);
    Watch();
    EXPECT_TRUE(dx::TransactionObserved());
    const TTransaction good = Run(dx::ikSerialModbus, {0, 0, 0x11, {1, 2, 3, 4}});
    const TTransaction failed = Run(dx::ikSerialModbus, {40, 0, 0, {1, 2, 3, 4}});
    ASSERT_EQ(seen.size(), 2u);

    const TransactionRecord& r = seen[0];
    EXPECT_EQ(r.kind, dx::ikSerialModbus);
    EXPECT_EQ(r.request.Command, 102);
    // The record holds the request as sent. The reply later writes 0x11 into the caller's D0, but
    // the recorded request keeps the 0 it had.
    EXPECT_EQ(r.request.D0, 0) << "the request as given, before the reply filled it";
    EXPECT_EQ(r.reply.D0, good.D0);
    EXPECT_EQ(r.reply.D4, good.D4);
    EXPECT_EQ(r.statusWord, 0u);
    ASSERT_EQ(r.requestWordCount, 12u);
    EXPECT_EQ(r.requestWords[1], 69u);
    ASSERT_EQ(r.rawReplyCount, 12u) << "8 header words and 4 data words";
    EXPECT_EQ(r.rawReply[7], 0x11u);
    EXPECT_EQ(r.rawReply[8], 1u);
    EXPECT_GT(r.wallMs, 0);

    EXPECT_EQ(seen[1].driverCode, 40u);
    EXPECT_EQ(seen[1].statusWord, 40u);
    EXPECT_EQ(seen[1].reply.Status, failed.Status);
    EXPECT_EQ(seen[1].rawReplyCount, 0u);
    dx::ReleaseDriver(dx::ikSerialModbus, handle);
}

// The same scripted reply is run three times. Only the middle run, while watched, is recorded, and
// its results equal the unwatched run's. QLink-2 records 8 request words and no raw reply words.
TEST_F(Observer, UnobservedAfterRemovalAndResultsUnchanged) {
    ASSERT_EQ(dx::BindDriver(dx::ikSerial, handle, {}), 0u);
    const TTransaction plain = Run(dx::ikSerial, {0, 0, 0x11, {1, 2, 3, 4}});
    Watch();
    const TTransaction watched = Run(dx::ikSerial, {0, 0, 0x11, {1, 2, 3, 4}});
    dx::SetTransactionObserver(nullptr, nullptr);
    EXPECT_FALSE(dx::TransactionObserved());
    Run(dx::ikSerial, {0, 0, 0x11, {1, 2, 3, 4}});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].requestWordCount, 8u);
    EXPECT_EQ(seen[0].rawReplyCount, 0u);
    EXPECT_EQ((std::array{plain.Status, plain.D0, plain.D1, plain.D4}),
              (std::array{watched.Status, watched.D0, watched.D1, watched.D4}));
    dx::ReleaseDriver(dx::ikSerial, handle);
}

TEST_F(Observer, ALibraryWithoutTheTraceEntryWorksAsBeforeAndNamesItsLine) {
    // The fake libraries export the seven entry points and nothing else.
    dx::TParamBlock block{};
    // Word 0 of the block becomes the port number in the line label, which is expected to read
    // COM8.
    block[0] = 8;
    ASSERT_EQ(dx::BindDriver(dx::ikSerialModbus, handle, block), 0u);
    // The fake exports no trace entry, so the API's SetTrace pointer stays null. The record then
    // has traced false and no sent bytes, yet still holds the 12 raw reply words and a start time.
    EXPECT_EQ(dx::GlobalDriverApi().SetTrace, nullptr);
    ASSERT_EQ(dx::SetDriverConfig(dx::ikSerialModbus, handle, 9600, 100, 2, 1), 0u);
    Watch();
    const TTransaction good = Run(dx::ikSerialModbus, {0, 0, 0x11, {1, 2, 3, 4}});
    EXPECT_EQ(good.Status, 0);
    EXPECT_EQ(good.D1, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].wire.traced) << "nothing is known of the wire";
    EXPECT_EQ(seen[0].wire.sentTotal, 0u);
    EXPECT_EQ(seen[0].rawReplyCount, 12u) << "the driver's words as ever";
    EXPECT_GT(seen[0].startUs, 0);
    EXPECT_EQ(dx::LineLabelText(seen[0].line), "Modbus COM8 9600 8E1");
    dx::ReleaseDriver(dx::ikSerialModbus, handle);
}

} // namespace

namespace {

// A gateway names the client each transaction runs for; the name belongs to the thread
// that set it, is cut to fit, and goes when it is taken back.
TEST_F(Observer, CarriesTheOriginItsThreadNamed) {
    ASSERT_EQ(dx::BindDriver(dx::ikSerial, handle, {}), 0u);
    Watch();
    // The origin is kept per thread. A transaction run on another thread records an empty origin.
    // A 100-character name is cut to kMaxOrigin - 1 characters, which leaves room for the
    // terminator. Passing nullptr clears the origin.
    dx::SetTransactionOrigin("127.0.0.1:40312 unit 5");
    Run(dx::ikSerial, {0, 0, 0, {1, 2, 3, 4}});
    std::thread other([this] { Run(dx::ikSerial, {0, 0, 0, {1, 2, 3, 4}}); });
    other.join();
    dx::SetTransactionOrigin(std::string(100, 'x').c_str());
    Run(dx::ikSerial, {0, 0, 0, {1, 2, 3, 4}});
    dx::SetTransactionOrigin(nullptr);
    Run(dx::ikSerial, {0, 0, 0, {1, 2, 3, 4}});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_STREQ(seen[0].origin.data(), "127.0.0.1:40312 unit 5");
    EXPECT_STREQ(seen[1].origin.data(), "");
    EXPECT_EQ(std::string(seen[2].origin.data()),
              std::string(TransactionRecord::kMaxOrigin - 1, 'x'));
    EXPECT_STREQ(seen[3].origin.data(), "");
}

} // namespace
