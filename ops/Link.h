// An open line to the modules of one bus, from a plain description of the connection:
// the same steps as the program's connection initialisation (bind the kind's driver,
// configure speed, time-out and parity), without any user interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Dekl.h"
#include "InterfaceKind.h"

namespace dx::ops {

// How an operation ended: 0, or the status code (a driver code, a module status code or
// one of the communication layer's own) with its Czech text, taken while the driver that
// gave the code was still bound.
struct Outcome {
    uint32_t status = 0;
    std::string text;
    bool ok() const { return status == 0; }
};

// Everything that opens a line. Only the fields of the chosen kind are looked at.
struct ConnectionSpec {
    unsigned kind = ikSerial;
    uint8_t address = 1;      // bus address of the module the operations talk to
    int32_t speed = 9600;     // one of the speed table's speeds
    uint8_t parity = 0;       // parity list position: 0 even, 1 odd, 2 none (Modbus RTU only)
    uint16_t comPort = 1;     // ikSerial, ikSerialModbus
    uint16_t isaBase = 0x300; // ikIsaCard
    std::string ipAddress = "127.0.0.1"; // ikLanConverter
    int32_t udpPort = 5000;
    int32_t udpTimeout = 2000; // ms, the LAN converter's reply time-out
    int32_t euartIndex = 0;    // ikPciCardU, 0 to 3
    // The reply time-out in ms for every kind; without it the serial kinds take the line
    // time of the speed and the LAN converter udpTimeout.
    std::optional<uint32_t> timeoutMs;
};

// The connection the program's settings record describes, by the program's own rules
// (a LAN time-out below the program's smallest is raised to it).
ConnectionSpec SpecOfSettings(const TData& data);

// An open line: the interface kind, the bound driver's handle, and the bus address of
// the module the operations talk to (a bus scan may move it between operations).
struct Link {
    unsigned kind = ikSerial;
    uint32_t handle = 0;
    uint8_t address = 1;
    bool open() const { return handle != 0; }
};

// The line of a connection the program's record holds open (handle 0 when none is).
Link LinkOfData(const TData& data);

// Binds the kind's driver and configures its line. On failure nothing stays open and
// the outcome carries the driver's code and text. The driver table is process-wide:
// one link is open at a time.
Outcome OpenLink(const ConnectionSpec& spec, Link& link);

// Closes the line and releases the driver; harmless on a link that is not open.
void CloseLink(Link& link);

// Closes its link when it goes out of scope.
class ScopedLink {
  public:
    ScopedLink() = default;
    ~ScopedLink() { CloseLink(link_); }
    ScopedLink(const ScopedLink&) = delete;
    ScopedLink& operator=(const ScopedLink&) = delete;
    Outcome Open(const ConnectionSpec& spec) { return OpenLink(spec, link_); }
    Link& link() { return link_; }

  private:
    Link link_;
};

} // namespace dx::ops
