/*
 * Emulates one DX-61x module's state behind a mutex: a register file, physical and negated inputs,
 * written outputs with a validity timeout, four edge counters, a status register and a
 * configurable reply fault. Handle turns a request's command and object into one Reply with a
 * status from dx::module_status, while the public setters let tests drive inputs, faults and
 * registers directly. The settings the module answers under are copied from the registers only in
 * PowerUpLocked, so writing the address, speed, parity or protocol register takes effect at the
 * next restart. The methods named Locked are called only with mutex_ held or from the constructor.
 */
#include "VirtualModule.h"

#include <stdexcept>

#include "CommandCodes.h"
#include "ModuleStatus.h"

namespace dxsim {

namespace ms = dx::module_status;

namespace {

constexpr uint8_t kLowNibble = 0x0F;
constexpr uint8_t kSpeedCodeMax = 8;
constexpr uint8_t kParityMax = 2; // 0 even, 1 odd, 2 none

// Indexed by the Fault enum's value: FaultName and FaultOfName convert by position, so the order
// here must match the enum's.
constexpr std::array<const char*, 11> kFaultNames{"none",        "noreply",   "late",  "badcrc",
                                                  "noise",       "wrongaddr", "flood", "trickle",
                                                  "falsestarts", "short",     "double"};

Reply Refused(uint8_t status) {
    return Reply{status, {}};
}

Reply Done() {
    return Reply{};
}

// Packs v low byte first into data bytes 1..4 with byte 0 zero, so 0x01020304 gives {0, 0x04,
// 0x03, 0x02, 0x01}; ValueOf reads the same layout back.
Reply WithValue(uint32_t v) {
    return Reply{ms::Ok,
                 {0, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)}};
}

uint32_t ValueOf(const std::array<uint8_t, 5>& d) {
    return uint32_t{d[1]} | uint32_t{d[2]} << 8 | uint32_t{d[3]} << 16 | uint32_t{d[4]} << 24;
}

} // namespace

// Throws std::out_of_range for a value past the table.
const char* FaultName(Fault fault) {
    return kFaultNames.at(static_cast<size_t>(fault));
}

std::span<const char* const> FaultNames() {
    return kFaultNames;
}

// Exact, case-sensitive match; an unknown name gives nullopt.
std::optional<Fault> FaultOfName(std::string_view name) {
    for (size_t i = 0; i < kFaultNames.size(); ++i)
        if (name == kFaultNames[i]) return static_cast<Fault>(i);
    return std::nullopt;
}

// Registers 32 to 43 plus the five named settings; any other number is refused as unknown by the
// commands and reads as 0 through Register.
bool VirtualModule::RegisterExists(uint8_t r) {
    return (r >= 32 && r <= 43) || r == dx::reg::ValidityPeriod || r == dx::reg::Protocol ||
           r == dx::reg::Parity || r == dx::reg::SpeedCode || r == dx::reg::Address;
}

VirtualModule::VirtualModule(const ModuleSetup& setup, Clock clock)
    : model_(setup.model), firmware_(setup.firmware), clock_(std::move(clock)) {
    // The model and firmware are checked here and the address is stored unchecked, while speed,
    // parity and protocol pass the same check a WriteRegister command gets, so protocol 1 needs
    // firmware at or above dx::kModbusFirmware.
    if (setup.model < 610 || setup.model > 614)
        throw std::invalid_argument("model must be 610 to 614");
    if (setup.firmware > 999) throw std::invalid_argument("firmware must be 0 to 999 (9.99)");
    registers_[dx::reg::Address] = setup.address;
    const std::pair<uint8_t, uint8_t> settings[] = {{dx::reg::SpeedCode, setup.speedCode},
                                                    {dx::reg::Parity, setup.parity},
                                                    {dx::reg::Protocol, setup.protocol}};
    for (const auto& [r, v] : settings) {
        if (CheckRegisterValueLocked(r, v) != ms::Ok)
            throw std::invalid_argument("register " + std::to_string(r) + " cannot take " +
                                        std::to_string(v));
        registers_[r] = v;
    }
    PowerUpLocked();
    // Unlike a restart, a fresh start leaves only the PWR bit set.
    status_ = status_bit::PWR;
}

// An injected clock, when given, replaces the steady clock for the validity timeout.
std::chrono::steady_clock::time_point VirtualModule::Now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

// Start and restart: the registers become the active settings and the outputs take
// their power-on state; counters are held in volatile memory and start stopped at 0.
void VirtualModule::PowerUpLocked() {
    active_ = ActiveSettings{registers_[dx::reg::Address], registers_[dx::reg::Protocol],
                             registers_[dx::reg::SpeedCode], registers_[dx::reg::Parity]};
    // Only the low four bits of the first initial-state register are used.
    writtenOutputs_ = registers_[dx::reg::kDoutInitialState[0]] & kLowNibble;
    outputsWrittenAt_.reset();
    counters_ = {};
    countersRunning_ = 0;
}

// Outputs not written again within the validity period (register 52, seconds, 0 =
// off) return to their power-on state, so a machine whose controller died stops safe.
void VirtualModule::ExpireOutputsLocked() const {
    const uint8_t period = registers_[dx::reg::ValidityPeriod];
    if (period == 0 || !outputsWrittenAt_) return;
    // With period 5 and the last write at t=0, the outputs hold until t=5 s, then revert and the
    // timer is cleared, so nothing expires again before the next write.
    if (Now() - *outputsWrittenAt_ >= std::chrono::seconds(period)) {
        writtenOutputs_ = registers_[dx::reg::kDoutInitialState[0]] & kLowNibble;
        outputsWrittenAt_.reset();
    }
}

// A running counter n counts rising edges of the physical input n, before the
// negation: the negation changes what is reported, not what happens at the terminal.
void VirtualModule::CountEdgesLocked(uint8_t before, uint8_t after) {
    // Inputs going from 0b0001 to 0b0011 with only counter 1 running give rising 0b0010, so only
    // counter 1 counts; a falling edge or a stopped counter counts nothing.
    const uint8_t rising = static_cast<uint8_t>(~before & after & countersRunning_ & kLowNibble);
    for (int n = 0; n < 4; ++n)
        if (rising & (1u << n)) ++counters_[n];
}

uint8_t VirtualModule::InputsLocked() const {
    // The negation register's low nibble flips the reported bits: physical 0b0101 with negation
    // 0b0001 reads 0b0100.
    return (physicalInputs_ ^ registers_[dx::reg::kDinNegation[0]]) & kLowNibble;
}

uint8_t VirtualModule::CheckRegisterValueLocked(uint8_t r, uint8_t value) const {
    if (!RegisterExists(r)) return ms::UnknownRegister;
    switch (r) {
    case dx::reg::SpeedCode:
        return value <= kSpeedCodeMax ? ms::Ok : ms::BadValue;
    case dx::reg::Parity:
        return value <= kParityMax ? ms::Ok : ms::BadValue;
    case dx::reg::Protocol:
        if (value == 0) return ms::Ok;
        return value == 1 && firmware_ >= dx::kModbusFirmware ? ms::Ok : ms::BadValue;
    default:
        return ms::Ok;
    }
}

Reply VirtualModule::Handle(const Request& q) {
    Lock lock(mutex_);
    // Counted for every request, refused ones included; the outputs expire first so that a read or
    // write sees their current state.
    ++requests_;
    ExpireOutputsLocked();
    const auto& d = q.data;
    switch (q.command) {
    case dx::cmd::ReadObject:
        return ReadObjectLocked(q.object);
    case dx::cmd::WriteObject:
        return WriteObjectLocked(q.object, d);
    case dx::cmd::ReadStatusRegister:
        if (q.object != 0) return Refused(ms::UnknownObject);
        return WithValue(status_);
    case dx::cmd::ClearStatusRegister:
        if (q.object != 0) return Refused(ms::UnknownObject);
        // ERR24 survives a clear for as long as the supply fault lasts.
        status_ = supplyFault_ ? status_bit::ERR24 : 0;
        return Done();
    case dx::cmd::ReadRegister: {
        if (q.object != 0) return Refused(ms::UnknownObject);
        if (d[1] != d[2]) return Refused(ms::BadValue); // the number travels twice as a check
        if (!RegisterExists(d[1])) return Refused(ms::UnknownRegister);
        const uint8_t v = registers_[d[1]];
        // The reply echoes the register number twice and the value twice.
        return Reply{ms::Ok, {0, d[1], d[2], v, v}};
    }
    case dx::cmd::WriteRegister: {
        if (q.object != 0) return Refused(ms::UnknownObject);
        if (!RegisterExists(d[1])) return Refused(ms::UnknownRegister);
        if (d[1] != d[2] || d[3] != d[4]) return Refused(ms::BadValue);
        if (const uint8_t s = CheckRegisterValueLocked(d[1], d[3]); s != ms::Ok) return Refused(s);
        // A stuck register answers as if written but keeps its old value; a new setting written
        // here does not reach the active settings before a restart.
        if (!stuck_[d[1]]) registers_[d[1]] = d[3];
        return Done();
    }
    case dx::cmd::Identify: {
        if (q.object > dx::obj::IdentVersion) return Refused(ms::UnknownObject);
        const std::string text =
            q.object == dx::obj::IdentVersion ? VersionText() : Name().substr(4 * q.object, 4);
        Reply r;
        for (int i = 0; i < 4; ++i)
            r.data[1 + i] = static_cast<uint8_t>(text[i]);
        return r;
    }
    default:
        return Refused(ms::UnknownCommand);
    }
}

Reply VirtualModule::ReadObjectLocked(uint8_t object) {
    if (object == dx::obj::IoLines) return WithValue(InputsLocked());
    if (object >= dx::obj::Counter0 && object < dx::obj::Counter0 + 4)
        return WithValue(counters_[object - dx::obj::Counter0]);
    if (object == dx::obj::CounterRun) return WithValue(countersRunning_);
    return Refused(ms::UnknownObject);
}

Reply VirtualModule::WriteObjectLocked(uint8_t object, const std::array<uint8_t, 5>& d) {
    if (object == dx::obj::IoLines) {
        // Writing the outputs restarts the validity timer.
        writtenOutputs_ = d[1] & kLowNibble;
        outputsWrittenAt_ = Now();
        return Done();
    }
    if (object >= dx::obj::Counter0 && object < dx::obj::Counter0 + 4) {
        // Sets the counter to the little-endian value in bytes 1..4.
        counters_[object - dx::obj::Counter0] = ValueOf(d);
        return Done();
    }
    if (object == dx::obj::CounterRun) {
        countersRunning_ = d[1] & kLowNibble;
        return Done();
    }
    if (object == dx::obj::CounterClear) {
        // Byte 1 is a mask: bit n clears counter n, and the other counters keep their counts.
        for (int n = 0; n < 4; ++n)
            if (d[1] & (1u << n)) counters_[n] = 0;
        return Done();
    }
    if (object == dx::obj::Restart) {
        // Any other value is refused and nothing restarts; the right one resets the active
        // settings, outputs and counters and sets PWR and RST.
        if (ValueOf(d) != dx::kRestartCode) return Refused(ms::BadRestartCode);
        PowerUpLocked();
        status_ |= status_bit::PWR | status_bit::RST;
        return Done();
    }
    return Refused(ms::UnknownObject);
}

std::string VirtualModule::Name() const {
    std::string name = "DX-" + std::to_string(model_);
    name.resize(8, ' ');
    return name;
}

std::string VirtualModule::VersionText() const {
    // Firmware 5 gives "1005" and so "0.05"; the added 1000 keeps the leading zeros for firmware
    // below 100.
    const std::string digits = std::to_string(firmware_ + 1000); // "1300" for 300
    return std::string{digits[1], '.', digits[2], digits[3]};
}

void VirtualModule::SetInputs(uint8_t physical) {
    Lock lock(mutex_);
    const uint8_t before = physicalInputs_;
    // Bits above the low four are dropped before edge counting.
    physicalInputs_ = physical & kLowNibble;
    CountEdgesLocked(before, physicalInputs_);
}

uint8_t VirtualModule::PhysicalInputs() const {
    Lock lock(mutex_);
    return physicalInputs_;
}

uint8_t VirtualModule::Inputs() const {
    Lock lock(mutex_);
    return InputsLocked();
}

uint8_t VirtualModule::WrittenOutputs() const {
    Lock lock(mutex_);
    ExpireOutputsLocked();
    return writtenOutputs_;
}

uint8_t VirtualModule::Outputs() const {
    Lock lock(mutex_);
    ExpireOutputsLocked();
    // The reported outputs are the written ones with the output negation's low nibble applied.
    return (writtenOutputs_ ^ registers_[dx::reg::kDoutNegation[0]]) & kLowNibble;
}

uint32_t VirtualModule::Counter(int n) const {
    Lock lock(mutex_);
    // Throws std::out_of_range outside 0..3, where CounterRunning just gives false.
    return counters_.at(static_cast<size_t>(n));
}

bool VirtualModule::CounterRunning(int n) const {
    Lock lock(mutex_);
    return n >= 0 && n < 4 && (countersRunning_ & (1u << n));
}

uint32_t VirtualModule::StatusRegister() const {
    Lock lock(mutex_);
    return status_;
}

void VirtualModule::SetStatusBits(uint32_t bits) {
    Lock lock(mutex_);
    status_ |= bits;
}

void VirtualModule::SetSupplyFault(bool on) {
    Lock lock(mutex_);
    supplyFault_ = on;
    // Switching the fault off leaves ERR24 set until the status register is cleared.
    if (on) status_ |= status_bit::ERR24;
}

bool VirtualModule::SupplyFault() const {
    Lock lock(mutex_);
    return supplyFault_;
}

uint8_t VirtualModule::Register(uint8_t r) const {
    Lock lock(mutex_);
    return RegisterExists(r) ? registers_[r] : 0;
}

uint8_t VirtualModule::SetRegister(uint8_t r, uint8_t value) {
    Lock lock(mutex_);
    const uint8_t s = CheckRegisterValueLocked(r, value);
    // Checks the value as a WriteRegister command does, but ignores a stuck register.
    if (s == ms::Ok) registers_[r] = value;
    return s;
}

ActiveSettings VirtualModule::Active() const {
    Lock lock(mutex_);
    return active_;
}

void VirtualModule::Restart() {
    Lock lock(mutex_);
    PowerUpLocked();
    status_ |= status_bit::PWR | status_bit::RST;
}

void VirtualModule::SetFault(Fault fault, int everyNth) {
    Lock lock(mutex_);
    fault_ = fault;
    // A period below 1 becomes 1, which faults every reply; the count restarts, so the Nth reply
    // after this call is the first one faulted.
    faultEvery_ = everyNth < 1 ? 1 : everyNth;
    repliesSinceFault_ = 0;
}

Fault VirtualModule::CurrentFault() const {
    Lock lock(mutex_);
    return fault_;
}

int VirtualModule::FaultEvery() const {
    Lock lock(mutex_);
    return faultEvery_;
}

void VirtualModule::SetStuckRegister(uint8_t r, bool stuck) {
    Lock lock(mutex_);
    stuck_[r] = stuck;
}

void VirtualModule::SetLateDelay(std::chrono::milliseconds delay) {
    Lock lock(mutex_);
    lateDelay_ = delay;
}

std::chrono::milliseconds VirtualModule::LateDelay() const {
    Lock lock(mutex_);
    return lateDelay_;
}

Fault VirtualModule::TakeReplyFault() {
    Lock lock(mutex_);
    if (fault_ == Fault::None) return Fault::None;
    ++repliesSinceFault_;
    // Only replies taken while a fault is set advance the count: with every 3, replies 1 and 2 go
    // out clean and reply 3 carries the fault.
    return repliesSinceFault_ % static_cast<uint64_t>(faultEvery_) == 0 ? fault_ : Fault::None;
}

uint64_t VirtualModule::Requests() const {
    Lock lock(mutex_);
    return requests_;
}

} // namespace dxsim
