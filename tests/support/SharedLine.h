// One serial line with several things on it, as a real RS-485 bus has: a
// pseudo-terminal that a COM number maps to, whose requests go to every joined virtual
// bus (each served on a pseudo-terminal of its own) and to the scripted foreign devices,
// and whose replies come back the way they meet on the wire: replies that overlap are
// laid one over the other bit by bit (a 0 wins), so that two different modules at one
// address spoil each other's replies. A test joins two virtual modules that share an
// address, or a module and a device that is not ours, on one line.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace dxsim {
class VirtualBus;
}

namespace dxtest {

class SharedLine {
  public:
    using Bytes = std::vector<uint8_t>;
    // A device that is not ours: the reply to a request (its bytes as they came), or
    // nothing.
    using Device = std::function<Bytes(const Bytes& request)>;

    // Opens the pseudo-terminal and maps COM<comPort> to it (the ports folder follows
    // XDG_CONFIG_HOME). Throws std::runtime_error when it cannot.
    explicit SharedLine(unsigned comPort);
    ~SharedLine();
    SharedLine(const SharedLine&) = delete;
    SharedLine& operator=(const SharedLine&) = delete;

    // Before Start: a virtual bus (served on its own pseudo-terminal) or a device.
    void Join(dxsim::VirtualBus& bus);
    void Join(Device device);
    void Start();

  private:
    void Run();

    int master_ = -1;
    std::vector<int> buses_; // the joined buses' lines, opened as a driver opens them
    std::vector<Device> devices_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

// A Modbus RTU device that is not ours at `address`: it answers every request to it with
// exception 1 (illegal function), as a device without function 69 does.
SharedLine::Device ForeignModbusDevice(uint8_t address);

} // namespace dxtest
