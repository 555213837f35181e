// How the scan reads the bytes of the wire between exchanges: a reply whose tail was
// still unread when the scan paused is whole, and a silence heard while reading cuts it.
#include <gtest/gtest.h>

#include "ScanWire.h"
#include "dx_driver_abi.h"

namespace dxtest {
namespace {

using namespace dx::ops;
using std::chrono::milliseconds;

uint64_t Ns(WireClock::time_point t) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

// Module 12's reply to its first identification request, as Modbus RTU carries it.
const std::vector<uint8_t> kReply = {0x0c, 0x45, 0x00, 0x04, 0x0c, 0xc8, 0x00, 0x00,
                                     0x44, 0x58, 0x2d, 0x36, 0x1e, 0x46, 0xf8, 0xbb};
const std::vector<uint8_t> kNextRequest = {0x05, 0x45, 0x00, 0x08, 0x05, 0xc8, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0xc2, 0x30};

struct TailCase {
    const char* name;
    uint32_t tailDirection; // how the tail was read, 470 ms after the head
    bool whole;             // one good reply, no damage and no noise
};

TEST(ScanWire, ReplyTailReadLaterIsWholeOnlyWhenNobodyListenedMeanwhile) {
    const TailCase cases[] = {
        // Read away as the next exchange began: it lay unread while the scan waited.
        {"dropped", DX_TRACE_DROPPED, true},
        // Read while the line was listened to: 470 ms of silence in one frame.
        {"received", DX_TRACE_RECEIVED, false},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWireReader reader(true);
        const auto head = WireClock::now();
        const auto tail = head + milliseconds(470);
        WireHeard heard =
            reader.Read({{DX_TRACE_RECEIVED, Ns(head), {kReply.begin(), kReply.begin() + 11}}});
        EXPECT_TRUE(heard.replies.empty());
        heard.Append(reader.Read({{c.tailDirection, Ns(tail), {kReply.begin() + 11, kReply.end()}},
                                  {DX_TRACE_SENT, Ns(tail), kNextRequest}}));
        if (c.whole) {
            ASSERT_EQ(heard.replies.size(), 1u);
            EXPECT_EQ(heard.replies[0].address, 12);
            EXPECT_EQ(heard.replies[0].echo, std::optional<uint16_t>(0x461e));
            EXPECT_TRUE(heard.damaged.empty());
            EXPECT_EQ(heard.noise, 0u);
        } else {
            EXPECT_TRUE(heard.replies.empty());
            EXPECT_EQ(heard.damaged.size(), 1u);
            EXPECT_GT(heard.noise, 0u);
        }
        ASSERT_EQ(heard.sent.size(), 1u);
        EXPECT_EQ(heard.sent[0].address, 5);
    }
}

} // namespace
} // namespace dxtest
