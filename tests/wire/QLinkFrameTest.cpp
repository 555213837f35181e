/*
 * Checks the QLink frame codec and its stream deframer against fixed byte sequences. It covers
 * encoding a request and a reply, frame length chosen by the type byte, and decoding that refuses
 * any altered or wrongly sized buffer. It also covers a deframer that must yield exactly the
 * frames present, whatever the noise, false starts and splits around them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "QLinkFrame.h"

namespace {

using dxwire::QLinkFrame;

// The header fields 5, 102 and 0 go out as bytes 05 66 00. The reply differs only in its type, a
// 0x12 in the fourth array value and the two echoed bytes.
const QLinkFrame kRequest{dxwire::kQLinkRequest, 5, 102, 0, {0, 63, 63, 0, 0}};
// The reply echoes the request's CRC, 6D 27 on the wire.
const QLinkFrame kReply{dxwire::kQLinkReply, 5, 102, 0, {0, 63, 63, 0x12, 0}, 0x276D};

std::vector<uint8_t> Bytes(const QLinkFrame& f) {
    return dxwire::EncodeQLink(f);
}

TEST(QLinkFrame, EncodesTheDocumentedBytes) {
    // CRC-16/MODBUS of all bytes before it, worked out apart from this code.
    const std::vector<uint8_t> expected{0xA5, 0x51, 0x05, 0x66, 0x00, 0x00,
                                        0x3F, 0x3F, 0x00, 0x00, 0x6D, 0x27};
    // Twelve bytes: start, type, three header fields, five array values, then the CRC with its low
    // byte first (0x276D as 6D 27).
    EXPECT_EQ(Bytes(kRequest), expected);
    // The value a reply must echo is the request's own CRC, so it equals the last two bytes above.
    EXPECT_EQ(dxwire::QLinkRequestCheck(kRequest), 0x276D);
    // Fourteen bytes: the request's layout with the reply type, then the echo 6D 27 before the
    // reply's own CRC.
    const std::vector<uint8_t> reply{0xA5, 0x52, 0x05, 0x66, 0x00, 0x00, 0x3F,
                                     0x3F, 0x12, 0x00, 0x6D, 0x27, 0x0A, 0x3C};
    EXPECT_EQ(Bytes(kReply), reply);
    // Decoding must invert encoding for a well-formed request.
    EXPECT_EQ(dxwire::DecodeQLink(expected.data(), expected.size()), kRequest);
}

TEST(QLinkFrame, LengthFollowsTheType) {
    // The length depends only on the type byte: an unknown type and the start byte both give 0.
    EXPECT_EQ(dxwire::QLinkFrameSize(dxwire::kQLinkRequest), 12u);
    EXPECT_EQ(dxwire::QLinkFrameSize(dxwire::kQLinkReply), 14u);
    EXPECT_EQ(dxwire::QLinkFrameSize(0x53), 0u);
    EXPECT_EQ(dxwire::QLinkFrameSize(dxwire::kQLinkStart), 0u);
}

TEST(QLinkFrame, DecodeRefusesDamage) {
    const auto good = Bytes(kReply);
    // The untouched reply must decode first, so each failure below comes from its one changed
    // byte.
    ASSERT_EQ(dxwire::DecodeQLink(good.data(), good.size()), kReply);
    struct Damage {
        size_t at;
        uint8_t value;
    };
    // Start, type, address, data, the echo and both CRC bytes.
    for (const Damage d : {Damage{0, 0xA4},
                           {1, 0x53},
                           {1, 0x51},
                           {2, 6},
                           {7, 0},
                           {10, 0},
                           {11, 0},
                           {12, 0},
                           {13, 0}}) {
        // Byte 1 set to the request type leaves fourteen bytes where that type needs twelve. The
        // other changes keep the length and must fail on the start byte or a CRC, echo bytes
        // included.
        auto bad = good;
        bad[d.at] = d.value;
        EXPECT_FALSE(dxwire::DecodeQLink(bad.data(), bad.size())) << "byte " << d.at;
    }
    // The size must equal the full length for the type: one byte short, a request's length or a
    // lone start byte are all refused.
    EXPECT_FALSE(dxwire::DecodeQLink(good.data(), good.size() - 1));
    EXPECT_FALSE(dxwire::DecodeQLink(good.data(), 12));
    EXPECT_FALSE(dxwire::DecodeQLink(good.data(), 1));
}

// What arrives on the line, and the frames the deframer must find in it.
struct DeframeCase {
    const char* name;
    // Each inner vector is handed to Feed in one call, so a frame may span several.
    std::vector<std::vector<uint8_t>> deliveries;
    // Expected frames in arrival order; empty when nothing valid is on the line.
    std::vector<QLinkFrame> frames;
};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One-byte deliveries force the deframer to keep a partial frame between Feed calls.
std::vector<std::vector<uint8_t>> OneByOne(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> out;
    for (uint8_t b : bytes)
        out.push_back({b});
    return out;
}

TEST(QLinkDeframer, FindsFramesAfterNoiseAndInPieces) {
    const auto reply = Bytes(kReply);
    const auto request = Bytes(kRequest);
    auto damaged = reply;
    // One flipped bit in the fourth array value keeps the length right but breaks the CRC, so only
    // the good reply after it may come out.
    damaged[8] ^= 0x40;
    // Starts like a reply, then stops after six bytes: its partial match must not swallow the real
    // reply that follows.
    const std::vector<uint8_t> noise{0x00, 0xFF, 0xA5, 0x52, 0x05, 0x13};
    // A start byte inside the frame it hides: the first candidate has no type byte.
    const std::vector<uint8_t> falseStart{0xA5, 0xA5};
    // A start and a reply's type byte just before a request: the false start claims
    // fourteen bytes and fails its CRC, the request after it stands.
    const std::vector<uint8_t> replyStart{0xA5, 0x52};
    const DeframeCase cases[] = {
        {"whole", {reply}, {kReply}},
        {"noise before", {Join({noise, reply})}, {kReply}},
        {"false start", {Join({falseStart, reply})}, {kReply}},
        {"byte by byte", OneByOne(Join({noise, reply})), {kReply}},
        {"split in two",
         {{reply.begin(), reply.begin() + 5}, {reply.begin() + 5, reply.end()}},
         {kReply}},
        {"damaged then good", {Join({damaged, reply})}, {kReply}},
        {"two frames", {Join({request, reply})}, {kRequest, kReply}},
        {"false reply start before a request", {Join({replyStart, request})}, {kRequest}},
        {"reply split after its type byte",
         {{reply.begin(), reply.begin() + 2}, {reply.begin() + 2, reply.end()}},
         {kReply}},
        {"only noise", {noise, noise}, {}},
    };
    // A fresh deframer for each case, drained after every Feed, so frames are collected as soon as
    // their last byte arrives.
    for (const auto& c : cases) {
        dxwire::QLinkDeframer d;
        std::vector<QLinkFrame> got;
        for (const auto& piece : c.deliveries) {
            d.Feed(piece.data(), piece.size());
            while (auto f = d.Next())
                got.push_back(*f);
        }
        EXPECT_EQ(got, c.frames) << c.name;
    }
}

TEST(QLinkDeframer, DoesNotHoardNoise) {
    dxwire::QLinkDeframer d;
    // Ten thousand start bytes, none followed by a valid type: the buffer must be trimmed below
    // one reply's length, not grow.
    const std::vector<uint8_t> noise(10000, 0xA5);
    d.Feed(noise.data(), noise.size());
    EXPECT_FALSE(d.Next());
    EXPECT_LT(d.Pending(), dxwire::kQLinkReplySize);
    const auto reply = Bytes(kReply);
    d.Feed(reply.data(), reply.size());
    // After that noise a real reply is still found whole.
    EXPECT_EQ(d.Next(), kReply);
}

} // namespace
