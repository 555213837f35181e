#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ModbusRtu.h"

namespace {

TEST(ModbusRtu, CrcGoesLowByteFirst) {
    // A well-known frame: read 10 holding registers from slave 1.
    const auto frame = dxwire::WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});
    EXPECT_EQ(frame, (std::vector<uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}));
    EXPECT_TRUE(dxwire::CrcHolds(frame.data(), frame.size()));
    auto bad = frame;
    bad[3] = 1;
    EXPECT_FALSE(dxwire::CrcHolds(bad.data(), bad.size()));
    EXPECT_FALSE(dxwire::CrcHolds(frame.data(), 2));
}

TEST(ModbusRtu, DocumentedExampleEchoesTheRequestCrc) {
    // Address 5 reads register 63; the CRCs worked out apart from this code.
    const auto request =
        dxwire::WithCrc({0x05, 0x45, 0x00, 0x08, 0x05, 0x66, 0x00, 0x00, 0x3F, 0x3F, 0x00, 0x00});
    EXPECT_EQ(request, (std::vector<uint8_t>{0x05, 0x45, 0x00, 0x08, 0x05, 0x66, 0x00, 0x00, 0x3F,
                                             0x3F, 0x00, 0x00, 0xB1, 0xE2}));
    // The reply carries B1 E2 again before its own CRC.
    const auto reply = dxwire::WithCrc(
        {0x05, 0x45, 0x00, 0x04, 0x05, 0x66, 0x00, 0x00, 0x3F, 0x3F, 0x12, 0x00, 0xB1, 0xE2});
    EXPECT_EQ(reply[14], 0x3A);
    EXPECT_EQ(reply[15], 0x28);
    EXPECT_EQ(dxwire::ModbusReplySize(reply.data(), reply.size()), reply.size());
}

struct SizeCase {
    std::vector<uint8_t> first;
    std::optional<size_t> size;
};

TEST(ModbusRtu, ReplySizeFromItsLengthField) {
    const SizeCase cases[] = {
        {{}, std::nullopt},         {{5}, std::nullopt},
        {{5, 69, 0}, std::nullopt}, // length not complete yet
        {{5, 69, 0, 4}, 16},        // 8 header bytes, D1..D4, the request's CRC, CRC
        {{5, 69, 0, 0}, 12},        {{5, 69, 0, 244}, 256}, // the largest RTU frame
        {{5, 69, 0, 245}, 0},                               // longer than any RTU frame
        {{5, 69, 1, 0}, 0},         {{5, 69 | 0x80}, 5}, // exception: address, function, code, CRC
        {{5, 3, 0, 4}, 0},                               // not our function
    };
    for (const auto& c : cases)
        EXPECT_EQ(dxwire::ModbusReplySize(c.first.data(), c.first.size()), c.size)
            << "first bytes: " << c.first.size();
}

TEST(ModbusRtu, SilenceIsThreeAndAHalfCharacters) {
    struct Case {
        unsigned baud, micros;
    };
    // 3.5 characters of 11 bits; above 19200 Bd the fixed 1750 us.
    for (const Case c :
         {Case{600, 64167}, {9600, 4011}, {19200, 2006}, {38400, 1750}, {115200, 1750}})
        EXPECT_EQ(dxwire::ModbusInterFrameMicros(c.baud), c.micros) << c.baud;
}

} // namespace
