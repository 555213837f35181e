#include "Gateway.h"

#include <algorithm>
#include <modbus/modbus.h>

#include "ModbusExceptions.h"

namespace dx::gateway {
namespace {

namespace ex = exception;

// The counts the Modbus application protocol allows in one request.
uint16_t MaxCount(Table table, bool write) {
    const bool bits = table == Table::Coils || table == Table::DiscreteInputs;
    if (write) return bits ? MODBUS_MAX_WRITE_BITS : MODBUS_MAX_WRITE_REGISTERS;
    return bits ? MODBUS_MAX_READ_BITS : MODBUS_MAX_READ_REGISTERS;
}

// One row's part of a request.
struct Piece {
    const Row* row;
    uint16_t offset; // within the row
    uint16_t first;  // within the request
    uint16_t count;
};

// The rows that cover the request, in order; empty when a reference is in no row.
std::vector<Piece> PiecesOf(const Request& r) {
    std::vector<Piece> pieces;
    uint32_t at = r.address;
    const uint32_t end = uint32_t{r.address} + r.count;
    while (at < end) {
        const Row* found = nullptr;
        for (const Row& row : MappingTable())
            if (row.table == r.table && at >= row.first && at < uint32_t{row.first} + row.count)
                found = &row;
        if (!found) return {};
        const uint32_t stop = std::min(end, uint32_t{found->first} + found->count);
        pieces.push_back({found, static_cast<uint16_t>(at - found->first),
                          static_cast<uint16_t>(at - r.address), static_cast<uint16_t>(stop - at)});
        at = stop;
    }
    return pieces;
}

} // namespace

Gateway::Gateway(const ops::Link& line, GatewayOptions options)
    : line_(line), options_(std::move(options)) {}

Unit* Gateway::UnitFor(uint8_t address, uint8_t& exception) {
    if (options_.units && !options_.units->test(address)) {
        exception = ex::GatewayPathUnavailable;
        return nullptr;
    }
    if (auto it = units_.find(address); it != units_.end()) return &it->second;
    const auto absent = absent_.find(address);
    if (absent != absent_.end() && Clock::now() < absent->second.until) {
        exception = ex::GatewayTargetFailed;
        return nullptr;
    }
    // First use: a module that answers its identification is remembered.
    Unit unit;
    unit.link = line_;
    unit.link.address = address;
    if (auto o = ops::Identify(unit.link, unit.identity); !o.ok()) {
        exception = ExceptionOf(o);
        // Only silence means the module is not there; a module that answered with a
        // refusal is asked again next time, and so is a line that failed.
        if (exception == ex::GatewayTargetFailed) {
            BackOff& b = absent_[address];
            b.wait = b.wait.count() == 0 ? kFirstBackOff : std::min(2 * b.wait, kLongestBackOff);
            b.until = Clock::now() + b.wait;
        } else {
            absent_.erase(address);
        }
        return nullptr;
    }
    absent_.erase(address);
    return &units_.emplace(address, std::move(unit)).first->second;
}

Answer Gateway::Handle(const Request& r) {
    Answer answer;
    if (r.count == 0 || r.count > MaxCount(r.table, r.write) ||
        (r.write && r.values.size() != r.count))
        return {ex::IllegalDataValue, {}};
    if (r.write && options_.readOnly) return {ex::IllegalFunction, {}};
    const std::vector<Piece> pieces = PiecesOf(r);
    if (pieces.empty()) return {ex::IllegalDataAddress, {}};
    // Everything that can be refused is refused before anything is sent.
    for (const Piece& p : pieces) {
        if (!r.write) continue;
        if (!p.row->write) return {ex::IllegalDataAddress, {}};
        if (p.row->configuration && !options_.allowConfig) return {ex::IllegalFunction, {}};
        const std::span<const uint16_t> values(r.values.data() + p.first, p.count);
        if (uint8_t e = p.row->check(p.offset, values); e != ex::None) return {e, {}};
    }
    uint8_t refused = ex::None;
    Unit* unit = UnitFor(r.unit, refused);
    if (!unit) return {refused, {}};
    if (!r.write) answer.values.assign(r.count, 0);
    // What only the identified module tells (its firmware, the coils' start) is checked
    // for the whole request before any of it is written.
    for (const Piece& p : pieces) {
        if (!r.write || !p.row->ready) continue;
        const std::span<const uint16_t> values(r.values.data() + p.first, p.count);
        if (uint8_t e = p.row->ready(*unit, p.offset, values); e != ex::None) return {e, {}};
    }
    uint16_t done = 0;
    for (const Piece& p : pieces) {
        uint8_t e = ex::None;
        uint16_t part = 0;
        if (r.write)
            e = p.row->write(*unit, p.offset,
                             std::span<const uint16_t>(r.values.data() + p.first, p.count), part);
        else
            e = p.row->read(*unit, p.offset,
                            std::span<uint16_t>(answer.values.data() + p.first, p.count));
        done = static_cast<uint16_t>(done + part);
        if (e == ex::None) continue;
        // Part of a write carried out: the module is now in a state nobody asked for,
        // which 0x04 tells a client apart from a write that did nothing.
        if (done > 0) return {ex::ServerDeviceFailure, {}, done};
        return {e, {}};
    }
    return answer;
}

uint8_t Gateway::Identification(uint8_t address, ops::Identity& identity) {
    uint8_t refused = ex::None;
    Unit* unit = UnitFor(address, refused);
    if (!unit) return refused;
    identity = unit->identity;
    return ex::None;
}

std::vector<uint8_t> Gateway::KnownUnits() const {
    std::vector<uint8_t> known;
    for (const auto& [address, unit] : units_)
        known.push_back(address);
    return known;
}

} // namespace dx::gateway
