// The CRC against values published by others: the check value of the CRC catalogue
// for CRC-16/MODBUS, and frames from Modbus documentation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Crc16.h"

namespace {

struct CrcCase {
    std::vector<uint8_t> bytes;
    uint16_t crc;
};

TEST(Crc16, MatchesPublishedValues) {
    const std::string check = "123456789";
    const CrcCase cases[] = {
        {{check.begin(), check.end()}, 0x4B37},         // catalogue check value
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xCDC5}, // sent as C5 CD
        {{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x8776}, // sent as 76 87
        {{}, 0xFFFF},                                   // nothing: the start value
    };
    for (const auto& c : cases)
        EXPECT_EQ(dxwire::Crc16(c.bytes.data(), c.bytes.size()), c.crc);
}

} // namespace
