// Every exchange of every line kind ends by its time-out whatever the line does: a
// flood of bytes that look like the start of long replies, a trickle of single bytes,
// a stream of false starts, an endless echo of the request. The peer is still going
// when the transaction ends: a driver that waits for the line to fall silent fails
// here (the peer's safety stop ends it after seconds) instead of hanging the test.
#include <memory>
#include <string>

#include "ComPortMap.h"
#include "DriverCodes.h"
#include "DriverFixture.h"
#include "UsbConverter.h"
#include "dx_driver_abi.h"

namespace drvtest {
namespace {

using namespace std::chrono_literals;
namespace code = dxdrv::code;

constexpr unsigned kComPort = 11;
constexpr uint32_t kTimeoutMs = 100;
constexpr size_t kQLinkRequestSize = 12, kModbusRequestSize = 14;

enum class Line { SerialQLink, Usb, Lan, Modbus };
enum class Hostile { Flood, Trickle, FalseStarts, EndlessEcho };

std::string NameOf(Line line) {
    switch (line) {
    case Line::SerialQLink:
        return "SerialQLink";
    case Line::Usb:
        return "Usb";
    case Line::Lan:
        return "Lan";
    default:
        return "Modbus";
    }
}

std::string NameOf(Hostile h) {
    switch (h) {
    case Hostile::Flood:
        return "Flood";
    case Hostile::Trickle:
        return "Trickle";
    case Hostile::FalseStarts:
        return "FalseStarts";
    default:
        return "EndlessEcho";
    }
}

// The start of a long reply from the module asked (address 5), never completed: a
// QLink-2 reply header, or a function 69 reply that claims 244 data bytes.
Bytes FalseStart(Line line) {
    return line == Line::Modbus ? Bytes{0x05, 0x45, 0x00, 0xF4} : Bytes{0xA5, 0x52, 0x05, 0x66};
}

Babble BabbleOf(Line line, Hostile h) {
    switch (h) {
    case Hostile::Flood:
        return {FalseStart(line), 256, 0ms};
    case Hostile::Trickle:
        return {{FalseStart(line)[0]}, 1, 30ms};
    case Hostile::FalseStarts:
        return {FalseStart(line), 1, 2ms};
    default:
        return {{}, 32, 0ms};
    }
}

class HostileLine : public DriverTest,
                    public ::testing::WithParamInterface<std::tuple<Line, Hostile>> {
  protected:
    void SetUp() override {
        const Line line = std::get<0>(GetParam());
        if (line == Line::Lan) {
            udp = std::make_unique<UdpPeer>();
            driver = std::make_unique<Bound>(kLan, LoopbackLanBlock(udp->Port(), kTimeoutMs));
        } else {
            pty = std::make_unique<PtyPeer>(kComPort);
            if (line == Line::Usb) {
                ASSERT_FALSE(dxports::LinkPort(dxdrv::kUsbConverterLink, pty->SlavePath()));
                driver = std::make_unique<Bound>(kUsb);
            } else {
                driver =
                    std::make_unique<Bound>(line == Line::Modbus ? kModbus : kSerial, kComPort);
            }
        }
        ASSERT_EQ(driver->code, 0u);
        ASSERT_EQ(driver->Configure(9600, kTimeoutMs, 1), 0u);
    }

    std::unique_ptr<PtyPeer> pty;
    std::unique_ptr<UdpPeer> udp;
    std::unique_ptr<Bound> driver;
};

TEST_P(HostileLine, ExchangeEndsByItsTimeOut) {
    const auto [line, hostile] = GetParam();
    const size_t requestSize = line == Line::Modbus ? kModbusRequestSize : kQLinkRequestSize;
    if (pty)
        pty->StartBabble(requestSize, BabbleOf(line, hostile));
    else
        udp->StartBabble(requestSize, BabbleOf(line, hostile));

    dx::TTransaction t = ReadRegister63();
    driver->Transact(t);
    const bool stillGoing = pty ? pty->StopBabble() : udp->StopBabble();

    EXPECT_TRUE(stillGoing) << "the transaction ended only when the line fell silent";
    if (hostile == Hostile::EndlessEcho) // our own request is no damage; a part of one may be
        EXPECT_TRUE(t.Status == code::Timeout || t.Status == code::TimeoutGarbled) << t.Status;
    else
        EXPECT_EQ(t.Status, code::TimeoutGarbled);
    EXPECT_EQ((std::array<uint8_t, 5>{t.D0, t.D1, t.D2, t.D3, t.D4}), (std::array<uint8_t, 5>{}));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HostileLine,
    ::testing::Combine(::testing::Values(Line::SerialQLink, Line::Usb, Line::Lan, Line::Modbus),
                       ::testing::Values(Hostile::Flood, Hostile::Trickle, Hostile::FalseStarts,
                                         Hostile::EndlessEcho)),
    [](const auto& param) {
        return NameOf(std::get<0>(param.param)) + "_" + NameOf(std::get<1>(param.param));
    });

} // namespace
} // namespace drvtest
