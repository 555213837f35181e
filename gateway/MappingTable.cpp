#include "MappingTable.h"

#include <optional>

#include "LineSettings.h"

#include "ModbusExceptions.h"

namespace dx::gateway {
namespace {

namespace ex = exception;

namespace reg = dx::reg;
constexpr uint8_t kLowBits = 0x0F;      // the four outputs
constexpr uint16_t kProtocolModbus = 1; // the protocol register: 0 QLink-2, 1 Modbus RTU

// The first configuration register's reference among the holding registers.
constexpr uint16_t kConfigBase = 100;
// Counter commands in holding registers 0 to 3; 0 leaves the counter as it is, so that a
// block write of the four registers may touch only some of them.
constexpr uint16_t kCommandNone = 0, kCommandStart = 1, kCommandStop = 2, kCommandClear = 3;

// 32-bit values go high word first: register 2n is the high half of value n.
uint16_t WordOf(uint32_t value, uint16_t reference) {
    return reference % 2 == 0 ? static_cast<uint16_t>(value >> 16)
                              : static_cast<uint16_t>(value & 0xFFFF);
}

uint8_t Fail(const ops::Outcome& outcome) {
    return ExceptionOf(outcome);
}

uint8_t ReadInputs(Unit& unit, uint16_t offset, std::span<uint16_t> values) {
    uint8_t bits = 0;
    if (auto o = ops::ReadInputs(unit.link, bits); !o.ok()) return Fail(o);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (bits >> (offset + i)) & 1u;
    return ex::None;
}

// The coils' start: the module's configured power-on state of its outputs, read once.
uint8_t LearnCoils(Unit& unit) {
    if (unit.powerOnRead) return ex::None;
    uint8_t powerOn = 0;
    if (auto o = ops::ReadRegister(unit.link, reg::kDoutInitialState[0], powerOn); !o.ok())
        return Fail(o);
    // Bits the gateway wrote meanwhile keep what was written.
    const uint8_t fromModule = static_cast<uint8_t>(~unit.coilsKnown & kLowBits);
    unit.coils = static_cast<uint8_t>((unit.coils & unit.coilsKnown) | (powerOn & fromModule));
    unit.coilsKnown = kLowBits;
    unit.powerOnRead = true;
    return ex::None;
}

uint8_t ReadCoils(Unit& unit, uint16_t offset, std::span<uint16_t> values) {
    if (uint8_t e = LearnCoils(unit); e != ex::None) return e;
    for (size_t i = 0; i < values.size(); ++i) {
        // A write whose answer was lost may or may not have switched the output.
        if (!(unit.coilsKnown >> (offset + i) & 1u)) return ex::ServerDeviceFailure;
        values[i] = (unit.coils >> (offset + i)) & 1u;
    }
    return ex::None;
}

uint8_t CheckBits(uint16_t, std::span<const uint16_t> values) {
    for (uint16_t v : values)
        if (v > 1) return ex::IllegalDataValue;
    return ex::None;
}

uint8_t NamedCoils(uint16_t offset, size_t count) {
    return static_cast<uint8_t>(((1u << count) - 1) << offset);
}

// The outputs are written as one byte, so the coils a request does not name are written
// with their known state; a write is refused when one of them is not known, because it
// could switch an output the client did not name.
uint8_t ReadyCoils(Unit& unit, uint16_t offset, std::span<const uint16_t> values) {
    const uint8_t others = static_cast<uint8_t>(~NamedCoils(offset, values.size()) & kLowBits);
    if ((unit.coilsKnown & others) == others) return ex::None;
    if (uint8_t e = LearnCoils(unit); e != ex::None) return e;
    return (unit.coilsKnown & others) == others ? ex::None : ex::ServerDeviceFailure;
}

uint8_t WriteCoils(Unit& unit, uint16_t offset, std::span<const uint16_t> values, uint16_t& done) {
    uint8_t bits = unit.coils;
    for (size_t i = 0; i < values.size(); ++i) {
        const uint8_t mask = static_cast<uint8_t>(1u << (offset + i));
        bits = values[i] ? (bits | mask) : (bits & ~mask);
    }
    const uint8_t named = NamedCoils(offset, values.size());
    if (auto o = ops::WriteOutputs(unit.link, bits); !o.ok()) {
        // The module may have taken the byte before its answer was lost: the named
        // outputs are unknown now; the others were written as they were.
        unit.coilsKnown = static_cast<uint8_t>(unit.coilsKnown & ~named);
        return Fail(o);
    }
    unit.coils = bits;
    unit.coilsKnown = static_cast<uint8_t>(unit.coilsKnown | named);
    done = static_cast<uint16_t>(values.size());
    return ex::None;
}

// Each counter is read once, whichever of its two words the request asks for.
uint8_t ReadCounters(Unit& unit, uint16_t offset, std::span<uint16_t> values) {
    std::optional<uint32_t> value;
    unsigned counter = kCounterCount;
    for (size_t i = 0; i < values.size(); ++i) {
        const uint16_t reference = static_cast<uint16_t>(offset + i);
        if (reference / 2 != counter) {
            counter = reference / 2;
            uint32_t v = 0;
            if (auto o = ops::ReadCounter(unit.link, counter, v); !o.ok()) return Fail(o);
            value = v;
        }
        values[i] = WordOf(*value, reference);
    }
    return ex::None;
}

uint8_t ReadCounterRun(Unit& unit, uint16_t, std::span<uint16_t> values) {
    uint8_t mask = 0;
    if (auto o = ops::ReadCounterRun(unit.link, mask); !o.ok()) return Fail(o);
    values[0] = mask & 0x0F;
    return ex::None;
}

uint8_t ReadStatus(Unit& unit, uint16_t offset, std::span<uint16_t> values) {
    uint32_t status = 0;
    if (auto o = ops::ReadStatusRegister(unit.link, status); !o.ok()) return Fail(o);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = WordOf(status, static_cast<uint16_t>(offset + i));
    return ex::None;
}

uint8_t ReadZero(Unit&, uint16_t, std::span<uint16_t> values) {
    for (uint16_t& v : values)
        v = 0;
    return ex::None;
}

uint8_t CheckCommands(uint16_t, std::span<const uint16_t> values) {
    for (uint16_t v : values)
        if (v > kCommandClear) return ex::IllegalDataValue;
    return ex::None;
}

uint8_t WriteCommands(Unit& unit, uint16_t offset, std::span<const uint16_t> values,
                      uint16_t& done) {
    for (size_t i = 0; i < values.size(); ++i, done = static_cast<uint16_t>(i)) {
        const unsigned n = offset + static_cast<unsigned>(i);
        ops::Outcome o;
        switch (values[i]) {
        case kCommandNone:
            break;
        case kCommandStart:
        case kCommandStop: {
            // The run state is read back: a start or stop the module did not take is the
            // module's failure, not the client's.
            const ops::RunChange change = values[i] == kCommandStart
                                              ? ops::StartCounter(unit.link, n)
                                              : ops::StopCounter(unit.link, n);
            if (!change.outcome.ok()) return Fail(change.outcome);
            if (!change.verified) return ex::ServerDeviceFailure;
            break;
        }
        case kCommandClear:
            o = ops::ClearCounters(unit.link, static_cast<uint8_t>(1u << n));
            break;
        }
        if (!o.ok()) return Fail(o);
    }
    return ex::None;
}

uint8_t ReadPresets(Unit& unit, uint16_t offset, std::span<uint16_t> values) {
    for (size_t i = 0; i < values.size(); ++i) {
        const uint16_t reference = static_cast<uint16_t>(offset + i);
        values[i] = WordOf(unit.presets[reference / 2], reference);
    }
    return ex::None;
}

// A preset takes both words at once: half a value would preset the counter to a value
// nobody wrote.
uint8_t CheckPresets(uint16_t offset, std::span<const uint16_t> values) {
    return offset % 2 == 0 && values.size() % 2 == 0 ? ex::None : ex::IllegalDataValue;
}

uint8_t WritePresets(Unit& unit, uint16_t offset, std::span<const uint16_t> values,
                     uint16_t& done) {
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
        const unsigned n = (offset + static_cast<unsigned>(i)) / 2;
        const uint32_t value = uint32_t{values[i]} << 16 | values[i + 1];
        if (auto o = ops::PresetCounter(unit.link, n, value); !o.ok()) return Fail(o);
        unit.presets[n] = value;
        done = static_cast<uint16_t>(i + 2);
    }
    return ex::None;
}

uint8_t ReadConfig(Unit& unit, uint16_t offset, std::span<uint16_t> values) {
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t v = 0;
        const auto r = static_cast<uint8_t>(offset + i);
        if (auto o = ops::ReadRegister(unit.link, r, v); !o.ok()) return Fail(o);
        values[i] = v;
    }
    return ex::None;
}

// Every register of the module's configuration groups, the ones the module has.
bool RegisterExists(unsigned r) {
    for (const ops::ConfigGroup g : ops::kConfigGroups)
        for (const uint8_t known : ops::GroupRegisters(g))
            if (known == r) return true;
    return false;
}

// A write touching a register the module does not have, or a value the register cannot
// hold, is refused whole: the registers before it would otherwise be written (a line's
// speed or parity among them) and the request still refused.
uint8_t CheckConfig(uint16_t offset, std::span<const uint16_t> values) {
    for (size_t i = 0; i < values.size(); ++i)
        if (!RegisterExists(offset + i)) return ex::IllegalDataAddress;
    for (size_t i = 0; i < values.size(); ++i) {
        const unsigned r = offset + static_cast<unsigned>(i);
        const uint16_t v = values[i];
        if (v > 0xFF) return ex::IllegalDataValue;
        if (r == reg::SpeedCode && v >= kSpeedTable.size()) return ex::IllegalDataValue;
        if (r == reg::Parity && v >= kParityNames.size()) return ex::IllegalDataValue;
        if (r == reg::Protocol && v > kProtocolModbus) return ex::IllegalDataValue;
    }
    return ex::None;
}

// Modbus RTU is a protocol of firmware 3.00 and later only.
uint8_t ReadyConfig(Unit& unit, uint16_t offset, std::span<const uint16_t> values) {
    for (size_t i = 0; i < values.size(); ++i)
        if (offset + i == reg::Protocol && values[i] == kProtocolModbus &&
            unit.identity.firmware < kModbusFirmware)
            return ex::IllegalDataValue;
    return ex::None;
}

// Written and read back, one register after the other, as the configuration dialogs do;
// a register that reads back different ends the request (the ones before it stay
// written, and done says how many).
uint8_t WriteConfig(Unit& unit, uint16_t offset, std::span<const uint16_t> values, uint16_t& done) {
    for (size_t i = 0; i < values.size(); ++i) {
        const auto r = static_cast<uint8_t>(offset + i);
        const auto wanted = static_cast<uint8_t>(values[i]);
        if (auto o = ops::WriteRegister(unit.link, r, wanted); !o.ok()) return Fail(o);
        uint8_t back = 0;
        if (auto o = ops::ReadRegister(unit.link, r, back); !o.ok()) return Fail(o);
        if (back != wanted) return ex::ServerDeviceFailure;
        done = static_cast<uint16_t>(i + 1);
    }
    return ex::None;
}

constexpr uint16_t kRefs = 2 * kCounterCount; // registers of four 32-bit values

constexpr std::array<Row, 8> kRows{{
    {Table::Coils, 0, kOutputCount, ReadCoils, CheckBits, ReadyCoils, WriteCoils, false,
     "DOUT0 to DOUT3: a write sets the outputs; a read gives the state last written through "
     "this server, the module's power-on state before (the module cannot read its outputs "
     "back)"},
    {Table::DiscreteInputs, 0, kInputCount, ReadInputs, nullptr, nullptr, nullptr, false,
     "DIN0 to DIN3, as the inputs window reads them"},
    {Table::InputRegisters, 0, kRefs, ReadCounters, nullptr, nullptr, nullptr, false,
     "CNT0 to CNT3, 32 bits each, high word first"},
    {Table::InputRegisters, kRefs, 1, ReadCounterRun, nullptr, nullptr, nullptr, false,
     "run states of CNT0 to CNT3 in bits 0 to 3"},
    {Table::InputRegisters, kRefs + 1, 2, ReadStatus, nullptr, nullptr, nullptr, false,
     "status register, 32 bits, high word first"},
    {Table::HoldingRegisters, 0, kCounterCount, ReadZero, CheckCommands, nullptr, WriteCommands,
     false,
     "counter commands of CNT0 to CNT3: 1 start, 2 stop, 3 clear, 0 nothing (a read gives 0)"},
    {Table::HoldingRegisters, 10, kRefs, ReadPresets, CheckPresets, nullptr, WritePresets, false,
     "preset values of CNT0 to CNT3, 32 bits each, high word first: both words written "
     "together preset the counter (a read gives the value last written through this server)"},
    {Table::HoldingRegisters, kConfigBase, 256, ReadConfig, CheckConfig, ReadyConfig, WriteConfig,
     true, "configuration register n at 100 + n (written only with --allow-config, and read back)"},
}};

} // namespace

const char* TableName(Table table) {
    switch (table) {
    case Table::Coils:
        return "coils";
    case Table::DiscreteInputs:
        return "discrete inputs";
    case Table::InputRegisters:
        return "input registers";
    case Table::HoldingRegisters:
        return "holding registers";
    }
    return "";
}

std::span<const Row> MappingTable() {
    return kRows;
}

} // namespace dx::gateway
