/*
 * Opens and closes a line backed by a driver. OpenLink first closes whatever the link held, binds
 * the kind's driver with a parameter block from BlockOf, then sets speed, time-out and parity. On
 * any failure it releases what it bound and leaves the handle 0. SpecOfSettings and LinkOfData
 * build their results from the program's settings record.
 */
#include "Link.h"

#include <algorithm>

#include "LineSettings.h"
#include "Rxxx738.h"
#include "dx_driver_abi.h"

namespace dx::ops {
namespace {

// The parameter block of the kind, as the connection initialisation fills it. The LAN
// kind's IP text must outlive the _Init call, which copies it.
TParamBlock BlockOf(const ConnectionSpec& spec, const std::string& ipText) {
    // Words a kind does not use stay zero; the serial and ISA kinds use only word 0.
    TParamBlock words{};
    switch (spec.kind) {
    case ikSerial:
    case ikSerialModbus:
        words[0] = spec.comPort;
        break;
    case ikIsaCard:
        words[0] = spec.isaBase;
        break;
    case ikLanConverter:
        dx_lan_set_ip_text(words.data(), ipText.c_str());
        words[DX_LAN_UDP_PORT] = static_cast<uint32_t>(spec.udpPort);
        words[DX_LAN_UDP_TIMEOUT] =
            spec.timeoutMs ? *spec.timeoutMs : static_cast<uint32_t>(spec.udpTimeout);
        words[DX_LAN_IP_VERSION] = 4;
        break;
    case ikPciCardU:
        words[DX_PCIU_EUART_INDEX] = static_cast<uint32_t>(spec.euartIndex);
        break;
    default:
        break;
    }
    return words;
}

} // namespace

ConnectionSpec SpecOfSettings(const TData& data) {
    ConnectionSpec spec;
    spec.kind = data.Kind;
    spec.address = data.Address;
    spec.speed = data.Speed;
    spec.parity = data.Parity;
    spec.comPort = data.ComPort;
    spec.isaBase = data.IsaBaseAddress;
    spec.ipAddress = data.IpAddress;
    spec.udpPort = data.UdpPort;
    spec.udpTimeout = std::max(data.UdpTimeout, kMinUdpTimeout);
    spec.euartIndex = data.EuartIndex;
    return spec;
}

Link LinkOfData(const TData& data) {
    Link link;
    link.kind = data.Kind;
    // A record that is not connected gives handle 0, so open() reports false.
    link.handle = data.Connected ? data.DriverHandle : 0;
    link.address = data.Address;
    return link;
}

Outcome OpenLink(const ConnectionSpec& spec, Link& link) {
    // The driver table is process-wide, so any earlier line is released first. Kind and address
    // are set even when the open then fails.
    CloseLink(link);
    link.kind = spec.kind;
    link.address = spec.address;
    if (!IsValidKind(spec.kind))
        return {kStatusNoDriver, StatusMessage(spec.kind, kStatusNoDriver)};
    const std::string ipText = spec.ipAddress;
    uint32_t handle = 0;
    if (const uint32_t status = BindDriver(spec.kind, handle, BlockOf(spec, ipText)); status != 0) {
        Outcome failed{status, StatusMessage(spec.kind, status)};
        // A library whose _Init failed stays loaded without a line: let it go.
        UnloadDriver();
        return failed;
    }
    // Without timeoutMs, the line time follows the speed.
    const uint32_t time = spec.timeoutMs ? *spec.timeoutMs : LineTimeOfSpeed(spec.speed);
    if (const uint32_t status =
            SetDriverConfig(spec.kind, handle, static_cast<uint32_t>(spec.speed), time,
                            kLineFixedValue, ParityCodeOfPosition(spec.parity));
        status != 0) {
        // The text first: the driver's _Error is gone once it is released.
        Outcome failed{status, StatusMessage(spec.kind, status)};
        ReleaseDriver(spec.kind, handle);
        return failed;
    }
    // The handle is stored only after both steps succeed, so a failed open leaves the link closed.
    link.handle = handle;
    return {};
}

void CloseLink(Link& link) {
    // A zero handle means nothing is bound, so closing twice does nothing.
    if (link.handle == 0) return;
    ReleaseDriver(link.kind, link.handle);
    link.handle = 0;
}

} // namespace dx::ops
