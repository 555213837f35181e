// Opening the LAN converter's line: the parameter block is checked, and a bad address
// is refused at once without asking any name server.
#include <cstring>

#include "DriverCodes.h"
#include "DriverFixture.h"
#include "dx_driver_abi.h"

namespace drvtest {
namespace {

namespace code = dxdrv::code;
using namespace std::chrono_literals;

// Fills the fields the LAN driver reads; a one-second time-out and IPv4 unless told otherwise.
dx::TParamBlock LanBlock(const char* ip, uint32_t port, uint32_t timeout = 1000,
                         uint32_t version = 4) {
    dx::TParamBlock block{};
    dx_lan_set_ip_text(block.data(), ip);
    block[DX_LAN_UDP_PORT] = port;
    block[DX_LAN_UDP_TIMEOUT] = timeout;
    block[DX_LAN_IP_VERSION] = version;
    return block;
}

TEST_F(DriverTest, LanBlockIsChecked) {
    struct Case {
        const char* ip;
        uint32_t port, version, code;
        // A default, so a row may leave the time-out out; every row here does.
        uint32_t timeout = 1000;
    };
    // Only dotted four-part IPv4 text opens: names, three parts, a part above 255, a trailing
    // space and IPv6 text are refused, as are ports 0 and 65536 and version 6; the last row is the
    // one good block.
    const Case cases[] = {
        {"", 5000, 4, code::BadIpAddress},           {"abc", 5000, 4, code::BadIpAddress},
        {"localhost", 5000, 4, code::BadIpAddress}, // a name, never looked up
        {"192.168.1", 5000, 4, code::BadIpAddress},  {"256.1.1.1", 5000, 4, code::BadIpAddress},
        {"127.0.0.1 ", 5000, 4, code::BadIpAddress}, {"::1", 5000, 4, code::BadIpAddress},
        {"127.0.0.1", 0, 4, code::BadUdpPort},       {"127.0.0.1", 65536, 4, code::BadUdpPort},
        {"127.0.0.1", 5000, 6, code::BadIpVersion},  {"127.0.0.1", 5000, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip);
        Bound driver(kLan, LanBlock(c.ip, c.port, c.timeout, c.version));
        EXPECT_EQ(driver.code, c.code);
        if (c.code != 0) {
            EXPECT_EQ(dx::StatusMessage(kLan, c.code), dxdrv::TextOfCode(c.code));
        }
    }
    // A block never filled in is refused on its address, ahead of the port and version checks.
    dx::TParamBlock none{};
    Bound driver(kLan, none);
    EXPECT_EQ(driver.code, code::BadIpAddress);
}

TEST_F(DriverTest, LanTextIsCopiedWhenOpened) {
    UdpPeer peer;
    char ip[] = "127.0.0.1";
    Bound driver(kLan, LanBlock(ip, peer.Port(), 500));
    ASSERT_EQ(driver.code, 0u);
    // The text is spoiled after binding, yet the exchange still reaches the peer, so the driver
    // read the address when it opened.
    std::strcpy(ip, "bad");
    peer.Serve(12, {{QLinkReply(5, 102, 0, {0, 63, 63, 7, 0}, kRegister63QLinkCrc)}});
    dx::TTransaction t = ReadRegister63();
    driver.Transact(t);
    EXPECT_EQ(t.Status, 0);
    EXPECT_EQ(t.D3, 7);
}

TEST_F(DriverTest, LanNobodyListeningEndsEarly) {
    // Loopback answers a datagram to a closed port with "port unreachable".
    Bound driver(kLan, LanBlock("127.0.0.1", FreeUdpPort(), 2000));
    ASSERT_EQ(driver.code, 0u);
    dx::TTransaction t = ReadRegister63();
    const auto took = driver.Transact(t);
    EXPECT_EQ(t.Status, code::UdpUnreachable);
    EXPECT_LT(took, 1000ms);
}

} // namespace
} // namespace drvtest
