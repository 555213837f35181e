// The bytes on the line: finding requests among noise in both protocols, and the
// replies with and without their faults.
#include <gtest/gtest.h>

#include <vector>

#include "ModbusRtu.h"
#include "QLinkFrame.h"
#include "ReplyFrames.h"
#include "RequestScanner.h"

namespace {

using dxsim::WireProtocol;
using Bytes = std::vector<uint8_t>;

// Builds a request frame with the encoder, always carrying data bytes 0 to 4, so the scanner tests
// can compare the decoded data field against a known array.
Bytes QLinkRequest(uint8_t address, uint8_t command, uint8_t object) {
    return dxwire::EncodeQLink({dxwire::kQLinkRequest, address, command, object, {0, 1, 2, 3, 4}});
}

// Lays out a Modbus request by hand. The address appears twice: first and again as the fifth byte.
// The command, object and data bytes 0 to 4 follow, and WithCrc appends the CRC.
Bytes ModbusRequest(uint8_t address, uint8_t command, uint8_t object) {
    return dxwire::WithCrc({address, 69, 0, 8, address, command, object, 0, 1, 2, 3, 4});
}

// Concatenates the parts in the order given, so a test line reads on the wire exactly as listed;
// an empty list gives an empty line.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct ScanCase {
    const char* name;
    Bytes line;
    // Pairs in the order the scanner must report them, so the BothBackToBack case also checks that
    // the Modbus frame comes out before the QLink one.
    std::vector<std::pair<WireProtocol, uint8_t>> expected; // protocol, address
};

const ScanCase kScans[] = {
    {"QLinkAlone", QLinkRequest(5, 200, 0), {{WireProtocol::QLink2, 5}}},
    {"ModbusAlone", ModbusRequest(7, 102, 0), {{WireProtocol::ModbusRtu, 7}}},
    {"NoiseBeforeQLink",
     Join({{0x00, 0xA5, 0x45, 0xA5}, QLinkRequest(5, 0, 64)}),
     {{WireProtocol::QLink2, 5}}},
    {"NoiseBeforeModbus",
     Join({{0x13, 0x45, 0x00}, ModbusRequest(9, 0, 64)}),
     {{WireProtocol::ModbusRtu, 9}}},
    {"BothBackToBack",
     Join({ModbusRequest(1, 0, 64), QLinkRequest(2, 0, 64)}),
     {{WireProtocol::ModbusRtu, 1}, {WireProtocol::QLink2, 2}}},
    {"BadCrcDropped",
     Join({[] {
               // Flipping the lowest bit of byte 11 damages the first frame so its check fails.
               // The scanner must drop it and still find the intact request to address 4 right
               // behind it.
               auto b = QLinkRequest(3, 0, 64);
               b[11] ^= 1;
               return b;
           }(),
           QLinkRequest(4, 0, 64)}),
     {{WireProtocol::QLink2, 4}}},
    {"ReplyIsNoRequest", dxwire::EncodeQLink({dxwire::kQLinkReply, 5, 0, 0, {}, 0x1234}), {}},
};

class Scan : public testing::TestWithParam<ScanCase> {};

TEST_P(Scan, FindsTheRequests) {
    // Fed whole, and fed a byte at a time: a line delivers in any pieces.
    for (const bool byByte : {false, true}) {
        dxsim::RequestScanner s;
        std::vector<std::pair<WireProtocol, uint8_t>> found;
        const auto& line = GetParam().line;
        // In whole mode the step is the line's full size, so the body runs once. In byte mode it
        // runs once per byte, and each frame completes only on its last byte.
        for (size_t i = 0; i < line.size(); i += byByte ? 1 : line.size()) {
            s.Feed(line.data() + i, byByte ? 1 : line.size());
            // Drains every ready request after each Feed: a single whole-line feed can complete
            // two frames at once, as BothBackToBack does.
            while (auto r = s.Next())
                found.emplace_back(r->protocol, r->request.address);
        }
        EXPECT_EQ(found, GetParam().expected) << (byByte ? "byte by byte" : "whole");
    }
}

INSTANTIATE_TEST_SUITE_P(Wire, Scan, testing::ValuesIn(kScans),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Wire, ScannerKeepsTheRequestFieldsAndCrc) {
    for (const Bytes& b : {ModbusRequest(5, 103, 0), QLinkRequest(5, 103, 0)}) {
        dxsim::RequestScanner s;
        s.Feed(b.data(), b.size());
        const auto r = s.Next();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->request.command, 103);
        EXPECT_EQ(r->request.object, 0);
        EXPECT_EQ(r->request.data, (std::array<uint8_t, 5>{0, 1, 2, 3, 4}));
        // The CRC as the frame's last two bytes carried it, low byte first.
        EXPECT_EQ(r->check, b[b.size() - 2] | b[b.size() - 1] << 8);
        // Nothing may stay buffered once a complete frame has been taken out.
        EXPECT_EQ(s.Pending(), 0u);
    }
}

const dxsim::Request kRequest{5, 0, 80, {}};
constexpr uint16_t kRequestCrc = 0xBEEF; // goes as EF BE
// The same request and CRC under both protocols, so the two reply tests differ only in framing.
const dxsim::ScannedRequest kQLinkAsked{WireProtocol::QLink2, kRequest, kRequestCrc};
const dxsim::ScannedRequest kModbusAsked{WireProtocol::ModbusRtu, kRequest, kRequestCrc};
const dxsim::Reply kReply{0, {0, 0x11, 0x22, 0x33, 0x44}};

TEST(Wire, QLinkReplyAndItsFaults) {
    using dxsim::Fault;
    // Asked address 5. WrongAddress below answers from 6, one above it, which both tests check.
    const auto good = dxsim::EncodeReply(kQLinkAsked, 5, kReply, Fault::None);
    ASSERT_EQ(good.size(), 14u);
    // Bytes 10 and 11 of the 14-byte reply echo the request's CRC, low byte first.
    EXPECT_EQ(Bytes(good.begin() + 10, good.begin() + 12), (Bytes{0xEF, 0xBE}));
    const auto f = dxwire::DecodeQLink(good.data(), good.size());
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (dxwire::QLinkFrame{dxwire::kQLinkReply, 5, 0, 0, kReply.data, kRequestCrc}));

    // A bad CRC is the frame's own CRC; the echo stays as it was.
    const auto crc = dxsim::EncodeReply(kQLinkAsked, 5, kReply, Fault::BadCrc);
    EXPECT_FALSE(dxwire::DecodeQLink(crc.data(), crc.size()));
    // Only the final byte differs from the good reply, so the damage lies in the frame's own CRC,
    // not in the echoed one.
    EXPECT_EQ(Bytes(crc.begin(), crc.end() - 1), Bytes(good.begin(), good.end() - 1));

    const auto other = dxsim::EncodeReply(kQLinkAsked, 5, kReply, Fault::WrongAddress);
    const auto o = dxwire::DecodeQLink(other.data(), other.size());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->address, 6);
    EXPECT_EQ(o->requestCheck, kRequestCrc);

    const auto noisy = dxsim::EncodeReply(kQLinkAsked, 5, kReply, Fault::Noise);
    // Noise is a fixed prefix in front of an otherwise complete reply; the deframer must skip it
    // and return the same frame as the good reply.
    EXPECT_EQ(noisy.size(), dxsim::kNoiseBytes.size() + dxwire::kQLinkReplySize);
    dxwire::QLinkDeframer d;
    d.Feed(noisy.data(), noisy.size());
    EXPECT_EQ(d.Next(), f);
}

TEST(Wire, ModbusReplyAndItsFaults) {
    using dxsim::Fault;
    const auto good = dxsim::EncodeReply(kModbusAsked, 5, kReply, Fault::None);
    // The expected body already holds the echoed request CRC at bytes 12 and 13. WithCrc then adds
    // the frame's own CRC, giving 16 bytes, and ModbusReplySize must work out that same length
    // from the bytes.
    const Bytes body{5, 69, 0, 4, 5, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0xEF, 0xBE};
    EXPECT_EQ(good, dxwire::WithCrc(body));
    EXPECT_EQ(dxwire::ModbusReplySize(good.data(), good.size()), good.size());

    const auto crc = dxsim::EncodeReply(kModbusAsked, 5, kReply, Fault::BadCrc);
    EXPECT_FALSE(dxwire::CrcHolds(crc.data(), crc.size()));
    EXPECT_EQ(Bytes(crc.begin(), crc.end() - 1), Bytes(good.begin(), good.end() - 1));

    const auto other = dxsim::EncodeReply(kModbusAsked, 5, kReply, Fault::WrongAddress);
    // The wrong address is written into both address bytes, 0 and 4, and the CRC is computed
    // afresh so it still holds; only the echoed request CRC stays unchanged.
    EXPECT_TRUE(dxwire::CrcHolds(other.data(), other.size()));
    EXPECT_EQ(other[0], 6);
    EXPECT_EQ(other[4], 6);
    EXPECT_EQ(Bytes(other.begin() + 12, other.begin() + 14), (Bytes{0xEF, 0xBE}));
}

} // namespace
