// The virtual module: one or more emulated DX-610..DX-614 modules on one bus, served
// over QLink-2 in UDP datagrams on 127.0.0.1 and over a pseudo-terminal (QLink-2 or
// Modbus RTU, as each module's active protocol register selects). Tests start a bus
// in-process; people start the dx61x-sim program, which is a console around the same
// classes.
//
//   dxsim::VirtualBus bus;
//   auto& m = bus.AddModule({.address = 5, .model = 612});
//   uint16_t port = bus.ServeUdp();        // QLink-2 over UDP, 127.0.0.1:port
//   std::string tty = bus.ServePty();      // serial line for the serial drivers
//   bus.LinkComPort(7);                    // COM7 now stands for that line
//   m.SetInputs(0x3);
//   m.SetFault(dxsim::Fault::NoReply);
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VirtualModule.h"

namespace dxsim {

class VirtualBus {
  public:
    VirtualBus();
    ~VirtualBus(); // stops serving, removes a COM link it made
    VirtualBus(const VirtualBus&) = delete;
    VirtualBus& operator=(const VirtualBus&) = delete;

    // Adds a module; it lives as long as the bus. Safe while the bus serves. Throws
    // std::invalid_argument for a setup no module can have (see VirtualModule).
    VirtualModule& AddModule(const ModuleSetup& setup);
    // The first module that answers under this address now; nullptr when none does.
    VirtualModule* Find(uint8_t activeAddress);
    // Every module, in the order they were added.
    std::vector<VirtualModule*> Modules();

    // Serves QLink-2 in UDP datagrams on 127.0.0.1 and replies to the sender. Port 0
    // picks a free port. Gives the port; a second call gives the same port. Throws
    // std::system_error when the socket cannot be bound.
    uint16_t ServeUdp(uint16_t port = 0);

    // Opens a pseudo-terminal and serves the bus on it. Gives the path of the device
    // a driver opens (/dev/pts/N); a second call gives the same path. A module hears a
    // frame in the protocol its active protocol register selects, and only while the
    // line's speed (and, for Modbus RTU, its parity) equals its active settings.
    // Throws std::system_error when no pseudo-terminal can be had.
    std::string ServePty();

    // Makes COM<n> stand for the pseudo-terminal (opening it first when needed) in the
    // per-user ports folder, with a record of this process as its owner (see
    // dxports::OwnedLink), after removing links whose owners have ended; the link is
    // removed when the bus ends. Throws std::system_error when the link cannot be made
    // (EBUSY: a running virtual module holds that number).
    void LinkComPort(unsigned n);

    // Drives the physical inputs of every module through the sixteen patterns 0..15,
    // one step per period, so every input toggles and counters count. Zero stops.
    void PulseInputs(std::chrono::milliseconds period);

    // Keeps a real line's time on the pseudo-terminal, which itself carries bytes at
    // once whatever speed it is set to: a request counts as heard only after its own
    // time on the wire, and a reply goes out one character (11 bits: start, 8 data,
    // parity or a second stop bit, stop) per character time at the line's speed, one
    // reply after the other. Off by default: replies then go out whole, at once.
    void PaceLine(bool on);

    // How long a module thinks before it starts its reply, on every transport (after a
    // Modbus RTU request's 3.5 characters of silence). Zero by default.
    void SetReplyDelay(std::chrono::microseconds delay);

    // The bytes that arrived on the serial line or in datagrams and formed no request
    // (noise, or text that was never meant for the line), including a partial frame still
    // waiting. Zero on a line only drivers have written to.
    size_t StrayBytes() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace dxsim
