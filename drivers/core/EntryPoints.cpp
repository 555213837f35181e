#include "EntryPoints.h"

#include <cstring>
#include <string>

#include "CardProbe.h"
#include "ComPortMap.h"
#include "DriverCodes.h"
#include "HandleTable.h"
#include "ModbusSession.h"
#include "PortAccess.h"
#include "QLinkSession.h"
#include "UsbConverter.h"
#include "WireTrace.h"
#include "dx_driver_abi.h"

namespace dxdrv::entry {
namespace {

constexpr uint32_t kDriverVersion = 100; // 1.00
constexpr uint32_t kIpVersion4 = 4;
constexpr uint32_t kDefaultUdpTimeoutMs = 1000;
constexpr uint32_t kMaxUdpTimeoutMs = 65535;
constexpr uint32_t kEuartCount = 4;
constexpr size_t kMaxIpText = 64; // far more than "255.255.255.255"

// Applies the session's starting set-up to its line and files it under a new handle.
uint32_t Register(std::unique_ptr<Session> session, uint32_t* handle) {
    if (const uint32_t c = session->Configure(session->Config()); c != code::Ok) return c;
    return Lines().Add(std::move(session), *handle);
}

// Makes the text of a port that did not open name it (COM<n>, or `name` for the USB
// converter), its device file and what the system says (who holds it, which group
// owns it); a port that opened forgets it.
void TellPortFailure(uint32_t c, uint32_t comPort, const std::filesystem::path& device,
                     dxports::DeviceUse use, const std::string& name = {}) {
    if (c == code::Ok || c == code::PortSetupFailed) {
        SetFailureText(code::Ok, {});
        return;
    }
    PortFailure f;
    f.comPort = comPort;
    f.name = name;
    if (!device.empty()) f.device = dxports::DeviceFile(device).string();
    if (c == code::PortBusy) {
        // A program that locks the port was not asked before: ask now who it is.
        if (use.others.empty() && !use.thisProcess) use = dxports::UseOf({device}).front();
        for (const auto& h : use.others)
            f.holders += (f.holders.empty() ? "" : ", ") + dxports::HolderText(h);
        f.thisProgram = use.others.empty() && use.thisProcess;
    }
    if (c == code::PortNoPermission) f.advice = dxports::AccessAdvice(dxports::AccessOf(device));
    SetFailureText(c, PortFailureText(c, f));
}

// Opens a serial device that no other program uses. A terminal that is no serial line
// is refused before anything else is asked of it. Another program that has the port
// open without locking it would share the line unknowingly: it is looked for before
// the port is opened and set up. `use` gets who holds the device.
uint32_t OpenUnshared(const std::filesystem::path& device, std::unique_ptr<SerialLine>& line,
                      dxports::DeviceUse& use) {
    if (!dxports::MayBeSerialLine(device)) return code::PortNotSerial;
    use = dxports::UseOf({device}).front();
    if (!use.others.empty() && dxports::IsTerminal(device)) return code::PortBusy;
    return SerialLine::Open(device, line);
}

uint32_t OpenComPort(uint32_t comPort, std::unique_ptr<SerialLine>& line) {
    // A link left by a virtual module that was killed leads to a pseudo-terminal
    // number the kernel may have given to somebody else's terminal since.
    // Its text names the port only: the device the link leads to is no longer its own.
    if (dxports::OwnerOfLink(dxports::ComPortName(comPort)) == dxports::LinkOwner::Ended) {
        PortFailure f;
        f.comPort = comPort;
        SetFailureText(code::PortOwnerEnded, PortFailureText(code::PortOwnerEnded, f));
        return code::PortOwnerEnded;
    }
    const auto device = dxports::DeviceForComPort(comPort);
    if (device.empty()) {
        TellPortFailure(code::PortNotMapped, comPort, device, {});
        return code::PortNotMapped;
    }
    dxports::DeviceUse use;
    const uint32_t c = OpenUnshared(device, line, use);
    TellPortFailure(c, comPort, device, use);
    return c;
}

// A COM port lost after a device error opens again as it was opened first: the COM
// number's link followed anew, with the same checks and texts.
void ReopenAsComPort(SerialLine& line, uint32_t comPort) {
    line.SetReopen(
        [comPort](std::unique_ptr<SerialLine>& fresh) { return OpenComPort(comPort, fresh); });
}

} // namespace

uint32_t InitSerialQLink(uint32_t* handle, uint32_t comPort) {
    if (!handle) return code::BadArgument;
    std::unique_ptr<SerialLine> line;
    if (const uint32_t c = OpenComPort(comPort, line); c != code::Ok) return c;
    ReopenAsComPort(*line, comPort);
    return Register(std::make_unique<QLinkSession>(std::move(line)), handle);
}

uint32_t InitSerialModbus(uint32_t* handle, uint32_t comPort) {
    if (!handle) return code::BadArgument;
    std::unique_ptr<SerialLine> line;
    if (const uint32_t c = OpenComPort(comPort, line); c != code::Ok) return c;
    ReopenAsComPort(*line, comPort);
    return Register(std::make_unique<ModbusSession>(std::move(line)), handle);
}

uint32_t InitLanConverter(uint32_t* handle, const uint32_t* block) {
    if (!handle || !block) return code::BadArgument;
    // The text is copied here: the program's copy need not outlive this call.
    const char* text = dx_lan_ip_text(block);
    if (!text || ::strnlen(text, kMaxIpText + 1) > kMaxIpText) return code::BadIpAddress;
    const std::string ip(text);
    in_addr address{};
    if (!ParseIpv4(ip.c_str(), address)) return code::BadIpAddress;
    const uint32_t port = block[DX_LAN_UDP_PORT];
    if (port == 0 || port > 0xFFFF) return code::BadUdpPort;
    if (block[DX_LAN_IP_VERSION] != kIpVersion4) return code::BadIpVersion;
    uint32_t timeout = block[DX_LAN_UDP_TIMEOUT];
    if (timeout == 0) timeout = kDefaultUdpTimeoutMs;
    if (timeout > kMaxUdpTimeoutMs) timeout = kMaxUdpTimeoutMs;

    std::unique_ptr<UdpLine> line;
    if (const uint32_t c = UdpLine::Open(address, static_cast<uint16_t>(port), line); c != code::Ok)
        return c;
    return Register(
        std::make_unique<QLinkSession>(std::move(line), std::chrono::milliseconds(timeout)),
        handle);
}

uint32_t InitUsbConverter(uint32_t* handle) {
    if (!handle) return code::BadArgument;
    const auto device = FindUsbConverter();
    if (device.empty()) return code::UsbNotFound;
    std::unique_ptr<SerialLine> line;
    // The same checks as a COM port, and the same texts, naming the converter.
    dxports::DeviceUse use;
    const uint32_t c = OpenUnshared(device, line, use);
    if (c == code::PortMissing) { // a link left behind by an unplugged one
        SetFailureText(code::Ok, {});
        return code::UsbNotFound;
    }
    TellPortFailure(c, 0, device, use, kUsbConverterLink);
    if (c != code::Ok) return c;
    // Plugged back in, it may come up under another device name: looked for anew.
    line->SetReopen([](std::unique_ptr<SerialLine>& fresh) {
        const auto found = FindUsbConverter();
        if (found.empty()) return code::UsbNotFound;
        const uint32_t opened = SerialLine::Open(found, fresh);
        return opened == code::PortMissing ? code::UsbNotFound : opened;
    });
    return Register(std::make_unique<QLinkSession>(std::move(line)), handle);
}

uint32_t InitIsaCard(uint32_t* handle, uint32_t base) {
    if (!handle) return code::BadArgument;
    return ProbeIsaCard(base);
}

uint32_t InitPciCard(uint32_t* handle) {
    if (!handle) return code::BadArgument;
    return ProbePciCard(kPci1738DeviceId);
}

uint32_t InitPciCardU(uint32_t* handle, const uint32_t* block) {
    if (!handle || !block) return code::BadArgument;
    if (block[DX_PCIU_EUART_INDEX] >= kEuartCount) return code::BadEuartIndex;
    return ProbePciCard(kPci1739UDeviceId);
}

uint32_t SetConfig(uint32_t handle, uint32_t speed, uint32_t timeMs, uint32_t fixed,
                   uint32_t parity) {
    const auto session = Lines().Find(handle);
    if (!session) return code::BadHandle;
    const std::lock_guard busy(session->Busy());
    return session->Configure({speed, timeMs, fixed, parity});
}

uint32_t GetConfig(uint32_t handle, uint32_t* speed, uint32_t* timeMs, uint32_t* fixed) {
    if (!speed || !timeMs || !fixed) return code::BadArgument;
    const auto session = Lines().Find(handle);
    if (!session) return code::BadHandle;
    const std::lock_guard busy(session->Busy());
    const LineConfig& c = session->Config();
    *speed = c.speed;
    *timeMs = c.timeMs;
    *fixed = c.fixed;
    return code::Ok;
}

uint32_t Send(uint32_t handle, const uint32_t* request, uint32_t* response, uint32_t* d0,
              uint32_t* status) {
    const auto session = Lines().Find(handle);
    if (!session) {
        if (status) *status = code::BadHandle;
        return code::BadHandle;
    }
    const std::lock_guard busy(session->Busy());
    const TracedLine traced(handle);
    return session->Send(request, response, d0, status);
}

uint32_t SendModbus(uint32_t handle, const uint32_t* request, uint32_t count, uint32_t* raw,
                    uint32_t* /*spare*/, uint32_t* status) {
    const auto session = Lines().Find(handle);
    if (!session) {
        if (status) *status = code::BadHandle;
        return code::BadHandle;
    }
    const std::lock_guard busy(session->Busy());
    const TracedLine traced(handle);
    return session->SendModbus(request, count, raw, status);
}

uint32_t Done(uint32_t* handle) {
    if (!handle) return code::BadArgument;
    if (!Lines().Remove(*handle)) return code::BadHandle;
    *handle = 0;
    return code::Ok;
}

uint32_t Error(uint32_t c, uint32_t* buffer) {
    return WriteCodeText(c, buffer);
}

uint32_t Version() {
    return kDriverVersion;
}

uint32_t SetTimeout(uint32_t handle, uint32_t timeMs) {
    const auto session = Lines().Find(handle);
    if (!session) return code::BadHandle;
    const std::lock_guard busy(session->Busy());
    return session->SetReplyTimeout(timeMs);
}

uint32_t SetTrace(dx_trace_fn fn, void* context) {
    SetWireTrace(fn, context);
    return code::Ok;
}

} // namespace dxdrv::entry
