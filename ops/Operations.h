// Every operation on one module, over ModuleTransaction: identification, configuration
// registers with the write-then-read-back check, inputs, outputs, counters, status
// register, restart, and one raw transaction. Each takes an open Link and talks to the
// module at link.address; none of them pauses or shows anything.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "CommandCodes.h"
#include "ConfigRegisters.h"
#include "Dekl.h"
#include "Link.h"
#include "ModuleTransaction.h"

namespace dx::ops {

// One transaction with the module at link.address: t.Address is set, the reply lands
// in t, and a failed status comes back with its text.
Outcome Exchange(const Link& link, TTransaction& t);

// --- Identification -----------------------------------------------------------------

struct Identity {
    std::string name;      // as the program shows it: "DX-610   v.3.00"
    std::string model;     // the name characters without trailing blanks: "DX-610"
    std::string version;   // the version characters: "3.00"
    uint16_t firmware = 0; // the firmware number: 300
};

// The three identification requests; stops at the first that fails.
Outcome Identify(const Link& link, Identity& identity);

// --- Configuration registers --------------------------------------------------------

enum class ConfigGroup { Communication, InputNegation, OutputNegation, PowerOnState, Validity };
// In the order of the dialogs: communication, inputs, then the outputs' power-on state,
// negation and validity period as the output dialog writes them.
inline constexpr std::array<ConfigGroup, 5> kConfigGroups{
    ConfigGroup::Communication, ConfigGroup::InputNegation, ConfigGroup::PowerOnState,
    ConfigGroup::OutputNegation, ConfigGroup::Validity};

// The group's registers in the order the configuration dialogs read and write them.
std::span<const uint8_t> GroupRegisters(ConfigGroup group);
// A stable English name, the configuration file's section of the group:
// "communication", "input-negation", "output-negation", "power-on-state", "validity".
const char* GroupName(ConfigGroup group);

// A register's value in the configuration image, and storing one into it.
using dx::RegisterValue;
using dx::StoreRegister;

// Told the registers done and their number after each register; false stops the work.
using Progress = std::function<bool(size_t done, size_t total)>;

Outcome ReadRegister(const Link& link, uint8_t r, uint8_t& value);
Outcome WriteRegister(const Link& link, uint8_t r, uint8_t value); // no read-back

// Reads the registers into the image; stops at the first failure (the registers read
// before it stay stored). A stop asked for by the progress gives status 0 and stopped.
struct ReadResult {
    Outcome outcome;
    size_t read = 0;
    bool stopped = false;
};
ReadResult ReadRegisters(const Link& link, std::span<const uint8_t> registers,
                         TModuleConfig& config, const Progress& progress = {});
ReadResult ReadGroup(const Link& link, ConfigGroup group, TModuleConfig& config,
                     const Progress& progress = {});
ReadResult ReadConfig(const Link& link, TModuleConfig& config, const Progress& progress = {});

// What became of one register of a write.
enum class WriteState {
    Verified,   // written and read back equal
    Mismatch,   // written, but read back different
    Failed,     // the write or the read-back transaction failed
    NotWritten, // not tried: an earlier register stopped the write, or a stop was asked
};
struct RegisterResult {
    uint8_t reg = 0;
    uint8_t wanted = 0;
    uint8_t readBack = 0;
    WriteState state = WriteState::NotWritten;
    Outcome outcome; // of the failed transaction
};
struct WriteReport {
    std::vector<RegisterResult> registers; // one per register, in the order written
    bool stopped = false;                  // the progress asked to stop
    bool verified() const;                 // every register Verified
    // The first register not Verified, or nullptr.
    const RegisterResult* firstProblem() const;
};

// Writes each register from the image and reads it back, in order, as the
// configuration dialogs do; the first register that fails or reads back different
// stops the write, and the rest stay NotWritten.
WriteReport WriteRegisters(const Link& link, std::span<const uint8_t> registers,
                           const TModuleConfig& config, const Progress& progress = {});
WriteReport WriteGroup(const Link& link, ConfigGroup group, const TModuleConfig& config,
                       const Progress& progress = {});

// --- Live values --------------------------------------------------------------------

Outcome ReadInputs(const Link& link, uint8_t& bits);  // bit n = DINn
Outcome WriteOutputs(const Link& link, uint8_t bits); // bit n = DOUTn; bits 4 to 7 must be 0

Outcome ReadCounter(const Link& link, unsigned n, uint32_t& value);
Outcome ReadCounters(const Link& link, std::array<uint32_t, kCounterCount>& values);
Outcome ReadCounterRun(const Link& link, uint8_t& mask); // bit n = CNTn runs
Outcome WriteCounterRun(const Link& link, uint8_t mask);
// Reads the run states, writes them back with counter n started or stopped, and reads
// them back; when the counter's state did not take (another program wrote the register
// meanwhile), once more. ok() only when the state read back is the one asked for.
struct RunChange {
    Outcome outcome;
    bool verified = false;
    uint8_t readBack = 0; // the run states read back last
    bool ok() const { return outcome.ok() && verified; }
};
RunChange StartCounter(const Link& link, unsigned n);
RunChange StopCounter(const Link& link, unsigned n);
Outcome ClearCounters(const Link& link, uint8_t mask);
Outcome PresetCounter(const Link& link, unsigned n, uint32_t value);

Outcome ReadStatusRegister(const Link& link, uint32_t& value); // D1 bits 0 to 7, ...
Outcome ClearStatusRegister(const Link& link);

Outcome Restart(const Link& link);

} // namespace dx::ops
