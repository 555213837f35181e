// One request and its reply through the bound driver, for QLink-2 and Modbus.
#include "FakeFixture.h"
#include "ModuleTransaction.h"

namespace {

using dx::TTransaction;
using dx::TWordBuffer;

// Binds through an ASSERT inside a void helper. A failed bind ends only Bind itself, and the test
// body carries on.
class Transaction : public FakeDriverTest {
  protected:
    uint32_t handle = 0;
    void Bind(unsigned kind) { ASSERT_EQ(dx::BindDriver(kind, handle, {}), 0u); }

    static TTransaction ReadRegister63() {
        TTransaction t;
        t.Address = 5;
        t.Command = 102;
        t.D1 = t.D2 = 63;
        return t;
    }
};

// QLink-2 hands Send the 8 request words and the handle alone. Modbus puts the 4 words {5, 69, 0,
// 8} in front of the same 8 words and passes the handle with the count 12.
TEST_F(Transaction, RequestWordsPerProtocol) {
    Bind(dx::ikSerial);
    TWordBuffer response{};
    TTransaction t = ReadRegister63();
    dx::ModuleTransaction(dx::ikSerial, handle, t, response);
    ASSERT_EQ(fake::CallsOf("Send").size(), 1u);
    EXPECT_EQ(fake::CallsOf("Send")[0].words, (std::vector<uint32_t>{5, 102, 0, 0, 63, 63, 0, 0}));
    EXPECT_EQ(fake::CallsOf("Send")[0].args, (std::vector<uint32_t>{0x1234}));
    dx::ReleaseDriver(dx::ikSerial, handle);

    fake::Reset();
    Bind(dx::ikSerialModbus);
    t = ReadRegister63();
    dx::ModuleTransaction(dx::ikSerialModbus, handle, t, response);
    const auto send = fake::CallsOf("Send").at(0);
    EXPECT_EQ(send.words, (std::vector<uint32_t>{5, 69, 0, 8, 5, 102, 0, 0, 63, 63, 0, 0}));
    EXPECT_EQ(send.args, (std::vector<uint32_t>{0x1234, 12}));
}

// D0 is 0x77 going in, so each case shows whether it was overwritten. A good reply fills D0 to D4.
// A module status or a driver code zeroes all five. Status is a byte, so driver code 0x1FF becomes
// 0xFF.
TEST_F(Transaction, RepliesAndFailuresAcrossBothProtocols) {
    struct Case {
        const char* what;
        fake::Reply reply;
        uint8_t status;
        std::array<uint8_t, 5> data; // D0 to D4 afterwards
    };
    const Case cases[] = {
        {"good reply", {0, 0, 0x11, {1, 2, 3, 4}}, 0, {0x11, 1, 2, 3, 4}},
        {"module status", {0, 3, 0x11, {1, 2, 3, 4}}, 3, {0, 0, 0, 0, 0}},
        {"driver code, status 0", {42, 0, 0x11, {1, 2, 3, 4}}, 42, {0, 0, 0, 0, 0}},
        {"code above 255 keeps its low bits", {0x1FF, 0, 0, {1, 2, 3, 4}}, 0xFF, {0, 0, 0, 0, 0}},
    };
    for (unsigned kind : {0u, 5u}) {
        Bind(kind);
        for (const auto& c : cases) {
            fake::PushReply(c.reply);
            TWordBuffer response{};
            TTransaction t = ReadRegister63();
            t.D0 = 0x77;
            dx::ModuleTransaction(kind, handle, t, response);
            EXPECT_EQ(t.Status, c.status) << kind << ' ' << c.what;
            EXPECT_EQ((std::array<uint8_t, 5>{t.D0, t.D1, t.D2, t.D3, t.D4}), c.data)
                << kind << ' ' << c.what;
        }
        dx::ReleaseDriver(kind, handle);
    }
}

TEST_F(Transaction, ModbusReplyLengthDecidesWhatIsCopied) {
    Bind(dx::ikSerialModbus);
    // Length 0: no data words, so D1 to D4 are what the caller's buffer held.
    fake::PushReply({0, 0, 9, {1, 2, 3, 4}, 0});
    TWordBuffer response{};
    response[0] = 0xA1, response[1] = 0xA2, response[2] = 0xA3, response[3] = 0xA4;
    TTransaction t = ReadRegister63();
    dx::ModuleTransaction(dx::ikSerialModbus, handle, t, response);
    EXPECT_EQ(t.Status, 0);
    EXPECT_EQ(t.D0, 9);
    EXPECT_EQ((std::array<uint8_t, 4>{t.D1, t.D2, t.D3, t.D4}),
              (std::array<uint8_t, 4>{0xA1, 0xA2, 0xA3, 0xA4}));

    // The most the buffers hold is accepted; one more is no module's reply.
    for (const auto& [length, status] :
         {std::pair{1016, 0}, std::pair{1017, 120}, std::pair{0xFFFF, 120}}) {
        fake::PushReply({0, 0, 9, {1, 2, 3, 4}, length});
        response.fill(0xEE);
        t = ReadRegister63();
        dx::ModuleTransaction(dx::ikSerialModbus, handle, t, response);
        EXPECT_EQ(t.Status, status) << length;
        EXPECT_EQ(t.D1, status ? 0 : 1) << length;
        if (status) {
            EXPECT_EQ(response[0], 0xEEu) << "nothing copied for " << length;
        }
    }
    EXPECT_EQ(dx::StatusMessage(dx::ikSerialModbus, 120), "chybná délka odpovědi modulu");
}

// With handle 0 nothing is sent and the transaction keeps its values. After release, no driver is
// bound, so the status is 10 and the data are cleared. A Modbus kind, or kind 8, against a bound
// QLink-2 library also gives 10 without any Send.
TEST_F(Transaction, NoHandleSendsNothingAndNoDriverGivesTen) {
    Bind(dx::ikSerial);
    TWordBuffer response{};
    TTransaction t = ReadRegister63();
    t.Status = 0x55;
    t.D3 = 0x66;
    dx::ModuleTransaction(dx::ikSerial, 0, t, response);
    EXPECT_EQ(t.Status, 0x55);
    EXPECT_EQ(t.D3, 0x66);
    EXPECT_TRUE(fake::CallsOf("Send").empty());
    dx::ReleaseDriver(dx::ikSerial, handle);

    dx::ModuleTransaction(dx::ikSerial, 0x1234, t, response);
    EXPECT_EQ(t.Status, 10);
    EXPECT_EQ(t.D3, 0);
    // A Modbus transaction while a QLink-2 library is bound finds no Modbus _Send.
    Bind(dx::ikSerial);
    t = ReadRegister63();
    dx::ModuleTransaction(dx::ikSerialModbus, handle, t, response);
    EXPECT_EQ(t.Status, 10);
    t = ReadRegister63();
    dx::ModuleTransaction(8, handle, t, response);
    EXPECT_EQ(t.Status, 10);
    EXPECT_TRUE(fake::CallsOf("Send").empty());
}

// 115200 is 0x0001C200, so D1 to D4 hold 00 C2 01 00, least significant byte first. 0xFFFFFFFF
// comes back whole.
TEST(TransactionData, ThirtyTwoBitValuesTravelLeastSignificantFirst) {
    TTransaction t;
    dx::SetDataValue(t, 115200);
    EXPECT_EQ((std::array<uint8_t, 4>{t.D1, t.D2, t.D3, t.D4}),
              (std::array<uint8_t, 4>{0x00, 0xC2, 0x01, 0x00}));
    EXPECT_EQ(dx::ValueOfData(t), 115200u);
    dx::SetDataValue(t, 0xFFFFFFFF);
    EXPECT_EQ(dx::ValueOfData(t), 4294967295u);
}

} // namespace
