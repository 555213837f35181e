// One emulated DX-610..DX-614 module: what it answers to each request, and the state a
// person or a test can see and change from outside (inputs, outputs, counters, status
// register, configuration registers, faults). Transport-free: the bus hands it decoded
// requests and frames its replies. Every public member is thread-safe.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dxsim {

// What can go wrong with a reply, switched on per module.
enum class Fault {
    None,
    NoReply,      // the module stays silent
    LateReply,    // the reply comes after the module's late delay (beyond a driver's time-out)
    BadCrc,       // the reply's CRC is wrong
    Noise,        // stray bytes come before the reply
    WrongAddress, // the reply names another address than the one asked
    // Lines that do not fall silent; each goes on for the late delay.
    Flood,       // no reply; false starts of long replies, as fast as the line takes them
    Trickle,     // no reply; one byte every 20 ms
    FalseStarts, // false starts every 2 ms, the reply among them after the fourth
    ShortReply,  // the reply cut short: QLink-2 its first 8 bytes; Modbus RTU without its
                 // data (n = 0 or 2) but with a good CRC and the right echo
    DoubleReply, // the reply twice, back to back
};

// "none", "noreply", "late", "badcrc", "noise", "wrongaddr", "flood", "trickle",
// "falsestarts", "short", "double"; and back.
const char* FaultName(Fault fault);
std::optional<Fault> FaultOfName(std::string_view name);
// Every fault's name, in the order of the enumeration ("none" first).
std::span<const char* const> FaultNames();

struct ModuleSetup {
    uint8_t address = 1;
    int model = 610;         // 610 to 614
    uint16_t firmware = 300; // version times 100: 300 is "3.00"
    uint8_t protocol = 0;    // 0 QLink-2, 1 Modbus RTU (only from firmware 3.00)
    uint8_t speedCode = 4;   // position in the speed table: 4 is 9600 Bd
    uint8_t parity = 0;      // 0 even, 1 odd, 2 none
};

// A request as the module sees it, and its answer.
struct Request {
    uint8_t address = 0;
    uint8_t command = 0;
    uint8_t object = 0;
    std::array<uint8_t, 5> data{}; // D0 to D4
};
struct Reply {
    uint8_t status = 0;            // a dx::module_status code
    std::array<uint8_t, 5> data{}; // D0 to D4; all 0 when status is not 0
};

// The settings a module runs under: those of its registers at the last start or restart.
struct ActiveSettings {
    uint8_t address = 1;
    uint8_t protocol = 0;
    uint8_t speedCode = 4;
    uint8_t parity = 0;
    bool operator==(const ActiveSettings&) const = default;
};

// Bits of the status register.
namespace status_bit {
inline constexpr uint32_t FN = 1u << 1;
inline constexpr uint32_t PRF = 1u << 2;
inline constexpr uint32_t PWR = 1u << 4;   // set at power-up and by every restart
inline constexpr uint32_t RST = 1u << 5;   // set by a restart
inline constexpr uint32_t ERR24 = 1u << 6; // the 24 V supply failed
} // namespace status_bit

class VirtualModule {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Powers the module up with the setup's settings; the clock drives the outputs'
    // validity period (the steady clock when empty). Throws std::invalid_argument for
    // a model outside 610..614, a protocol the firmware lacks or a setting out of range.
    explicit VirtualModule(const ModuleSetup& setup, Clock clock = {});
    VirtualModule(const VirtualModule&) = delete;
    VirtualModule& operator=(const VirtualModule&) = delete;

    // The answer to a request addressed to this module. A restart takes effect before
    // this returns; the caller frames the reply under the settings the request came in.
    Reply Handle(const Request& request);

    // Identity.
    int Model() const { return model_; }
    uint16_t Firmware() const { return firmware_; }
    std::string Name() const;        // "DX-612  ": eight characters, blank padded
    std::string VersionText() const; // "3.00"

    // Inputs: the physical state of DIN0..DIN3 (bits 0..3), and as the module reports
    // them, after the negation of register 33.
    void SetInputs(uint8_t physical);
    uint8_t PhysicalInputs() const;
    uint8_t Inputs() const;

    // Outputs: what was written last (or the power-on state), and the physical state
    // after the negation of register 34.
    uint8_t WrittenOutputs() const;
    uint8_t Outputs() const;

    uint32_t Counter(int n) const;
    bool CounterRunning(int n) const;

    uint32_t StatusRegister() const;
    void SetStatusBits(uint32_t bits);
    // The 24 V supply fault: sets ERR24, which a clear cannot remove while it lasts.
    void SetSupplyFault(bool on);
    bool SupplyFault() const;

    // A configuration register as command 102 reads it (0 for one that does not exist).
    uint8_t Register(uint8_t r) const;
    // Writes a register as command 103 does; gives the module status code (0 = done).
    uint8_t SetRegister(uint8_t r, uint8_t value);
    ActiveSettings Active() const;
    uint8_t ActiveAddress() const { return Active().address; }
    // Restarts as the restart command does: registers take effect, outputs return to
    // their power-on state, counters stop at 0, PWR and RST are set.
    void Restart();

    // Every nth reply (1 = every one) suffers the fault; counting starts afresh.
    void SetFault(Fault fault, int everyNth = 1);
    Fault CurrentFault() const;
    int FaultEvery() const;
    // A stuck register acknowledges a write (command 103) but keeps its value, as a
    // failing memory cell would: the read-back after the write finds the old value.
    void SetStuckRegister(uint8_t r, bool stuck = true);

    // How late a late reply comes; 1500 ms unless set, beyond the serial drivers'
    // time-outs (500 and 1000 ms) and the smallest UDP time-out (1000 ms).
    void SetLateDelay(std::chrono::milliseconds delay);
    std::chrono::milliseconds LateDelay() const;
    // Counts one reply about to leave and gives the fault it suffers (None mostly).
    Fault TakeReplyFault();

    // Requests addressed to this module so far.
    uint64_t Requests() const;

    // True when the register exists in every model.
    static bool RegisterExists(uint8_t r);

  private:
    using Lock = std::lock_guard<std::mutex>;
    std::chrono::steady_clock::time_point Now() const;
    void ExpireOutputsLocked() const;
    void PowerUpLocked();
    void CountEdgesLocked(uint8_t before, uint8_t after);
    Reply ReadObjectLocked(uint8_t object);
    Reply WriteObjectLocked(uint8_t object, const std::array<uint8_t, 5>& d);
    uint8_t CheckRegisterValueLocked(uint8_t r, uint8_t value) const;
    uint8_t InputsLocked() const;

    const int model_;
    const uint16_t firmware_;
    const Clock clock_;

    mutable std::mutex mutex_;
    std::array<uint8_t, 256> registers_{};
    std::array<bool, 256> stuck_{};
    ActiveSettings active_;
    uint8_t physicalInputs_ = 0;
    // Mutable: the validity period runs out on its own, also while someone only looks.
    mutable uint8_t writtenOutputs_ = 0;
    mutable std::optional<std::chrono::steady_clock::time_point> outputsWrittenAt_;
    std::array<uint32_t, 4> counters_{};
    uint8_t countersRunning_ = 0;
    uint32_t status_ = 0;
    bool supplyFault_ = false;
    Fault fault_ = Fault::None;
    int faultEvery_ = 1;
    uint64_t repliesSinceFault_ = 0;
    std::chrono::milliseconds lateDelay_{1500};
    uint64_t requests_ = 0;
};

} // namespace dxsim
