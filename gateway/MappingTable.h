// The one table from Modbus references to module operations: which object and which
// references stand for what in a module, and the operation behind each row.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "CommandCodes.h"
#include "Link.h"
#include "Operations.h"

namespace dx::gateway {

// The four Modbus object tables.
enum class Table { Coils, DiscreteInputs, InputRegisters, HoldingRegisters };
const char* TableName(Table table); // "coils", "discrete inputs", ...

// What the gateway knows of one module (one Modbus unit).
struct Unit {
    ops::Link link; // the line, with the module's address
    ops::Identity identity;
    // The outputs as last written through the gateway (the module cannot read its
    // outputs back), bit n = DOUTn; until the first write, the module's power-on state,
    // read the first time a client reads or writes coils of the unit.
    uint8_t coils = 0;
    uint8_t coilsKnown = 0; // the bits of coils that hold the output's state
    bool powerOnRead = false;
    // The preset values last written through the gateway; 0 until then.
    std::array<uint32_t, kCounterCount> presets{};
};

// A row's operations. offset is the first reference's distance from the row's first
// reference; values holds one word per reference (a bit as 0 or 1). Each gives 0 or the
// Modbus exception that ends the request.
using ReadFn = uint8_t (*)(Unit& unit, uint16_t offset, std::span<uint16_t> values);
// Checks values before anything is sent: 0 or the exception.
using CheckFn = uint8_t (*)(uint16_t offset, std::span<const uint16_t> values);
// Checks a write against what the identified module tells, before any of the request is
// written (it may read, never write): 0 or the exception.
using ReadyFn = uint8_t (*)(Unit& unit, uint16_t offset, std::span<const uint16_t> values);
// done: the references carried out, also when it fails midway.
using WriteFn = uint8_t (*)(Unit& unit, uint16_t offset, std::span<const uint16_t> values,
                            uint16_t& done);

struct Row {
    Table table;
    uint16_t first; // the first reference, 0-based
    uint16_t count; // how many references
    ReadFn read;
    CheckFn check;      // nullptr with write
    ReadyFn ready;      // nullptr: nothing to check after the identification
    WriteFn write;      // nullptr: the row cannot be written
    bool configuration; // written only when configuration writes are allowed
    const char* module; // what the references are in the module, for the documentation
};

// Every row, by table and then by first reference.
std::span<const Row> MappingTable();

} // namespace dx::gateway
