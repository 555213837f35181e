/*
 * Module operations over an open Link, each built from TTransaction exchanges. Send fills in
 * command and object, and Exchange adds the bus address and runs ModuleTransaction; failures come
 * back as an Outcome with the driver's text. On top of this sit identification, register reads and
 * verified register writes by configuration group, the input/output lines, the counters, the
 * status register and restart. Reads store each value into a TModuleConfig image. Writes take
 * their values from a copy of the image and read each register back.
 */
#include "Operations.h"

#include "CommandCodes.h"
#include "Identification.h"

namespace dx::ops {
namespace {

// Register 52 alone, for the span of the validity group.
inline constexpr std::array<uint8_t, 1> kValidity{reg::ValidityPeriod};

Outcome Failed(const Link& link, uint32_t status) {
    return {status, StatusMessage(link.kind, status)};
}

Outcome Send(const Link& link, uint8_t command, uint8_t object, TTransaction& t) {
    t.Command = command;
    t.Object = object;
    return Exchange(link, t);
}

std::string TrimRight(std::string s) {
    // Strips the trailing spaces and NUL characters that pad the fixed four-character
    // identification parts.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// Counter n is object Counter0 + n; n is not range-checked here.
uint8_t CounterObject(unsigned n) {
    return static_cast<uint8_t>(obj::Counter0 + n);
}

} // namespace

Outcome Exchange(const Link& link, TTransaction& t) {
    // With no handle nothing is sent. The status is also written into t, so code reading t.Status
    // sees the failure.
    if (!link.open()) {
        t.Status = static_cast<uint8_t>(kStatusNoDriver);
        return Failed(link, kStatusNoDriver);
    }
    TWordBuffer response{};
    t.Address = link.address;
    ModuleTransaction(link.kind, link.handle, t, response);
    if (t.Status != 0) return Failed(link, t.Status);
    return {};
}

Outcome Identify(const Link& link, Identity& identity) {
    // Reads three objects of four characters each: two name parts and the version part.
    std::array<TIdentChars, 3> chars{};
    const std::array<uint8_t, 3> objects{obj::IdentName1, obj::IdentName2, obj::IdentVersion};
    for (size_t i = 0; i < objects.size(); ++i) {
        TTransaction t;
        // The first failed exchange ends identification and leaves identity unchanged.
        if (Outcome o = Send(link, cmd::Identify, objects[i], t); !o.ok()) return o;
        chars[i] = {t.D1, t.D2, t.D3, t.D4};
    }
    identity.name = IdentificationName(chars[0], chars[1], chars[2]);
    identity.firmware = FirmwareNumber(chars[2]);
    const std::string full = identity.name;
    // The model is the name before its last " v." and the version is what follows, each with
    // trailing padding removed.
    const size_t mark = full.rfind(" v.");
    identity.model = TrimRight(full.substr(0, mark));
    identity.version = TrimRight(full.substr(mark + 3));
    return {};
}

std::span<const uint8_t> GroupRegisters(ConfigGroup group) {
    switch (group) {
    case ConfigGroup::Communication:
        return reg::kCommunication;
    case ConfigGroup::InputNegation:
        return reg::kDinNegation;
    case ConfigGroup::OutputNegation:
        return reg::kDoutNegation;
    case ConfigGroup::PowerOnState:
        return reg::kDoutInitialState;
    case ConfigGroup::Validity:
        return kValidity;
    }
    return {};
}

const char* GroupName(ConfigGroup group) {
    switch (group) {
    case ConfigGroup::Communication:
        return "communication";
    case ConfigGroup::InputNegation:
        return "input-negation";
    case ConfigGroup::OutputNegation:
        return "output-negation";
    case ConfigGroup::PowerOnState:
        return "power-on-state";
    case ConfigGroup::Validity:
        return "validity";
    }
    return "";
}

Outcome ReadRegister(const Link& link, uint8_t r, uint8_t& value) {
    TTransaction t;
    // The register number goes in both D1 and D2. The value comes back in D3 and is written out
    // only on success.
    t.D1 = r;
    t.D2 = r;
    Outcome o = Send(link, cmd::ReadRegister, 0, t);
    if (o.ok()) value = t.D3;
    return o;
}

Outcome WriteRegister(const Link& link, uint8_t r, uint8_t value) {
    TTransaction t;
    t.D1 = r;
    t.D2 = r;
    t.D3 = value;
    // The value is sent in both D3 and D4, alongside the register number in both D1 and D2.
    t.D4 = value;
    return Send(link, cmd::WriteRegister, 0, t);
}

ReadResult ReadRegisters(const Link& link, std::span<const uint8_t> registers,
                         TModuleConfig& config, const Progress& progress) {
    ReadResult result;
    for (const uint8_t r : registers) {
        uint8_t value = 0;
        result.outcome = ReadRegister(link, r, value);
        if (!result.outcome.ok()) return result;
        // Each value goes into the image right after it is read. On a failure the image holds the
        // earlier registers, and result.read counts them.
        StoreRegister(config, r, value);
        ++result.read;
        // A false from progress marks a stop only when registers remain; after the last register
        // the read counts as complete.
        if (progress && !progress(result.read, registers.size()) &&
            result.read < registers.size()) {
            result.stopped = true;
            return result;
        }
    }
    return result;
}

ReadResult ReadGroup(const Link& link, ConfigGroup group, TModuleConfig& config,
                     const Progress& progress) {
    return ReadRegisters(link, GroupRegisters(group), config, progress);
}

ReadResult ReadConfig(const Link& link, TModuleConfig& config, const Progress& progress) {
    std::vector<uint8_t> all;
    // Reads every group's registers in kConfigGroups order as one run, so progress counts across
    // the groups.
    for (const ConfigGroup g : kConfigGroups) {
        const auto regs = GroupRegisters(g);
        all.insert(all.end(), regs.begin(), regs.end());
    }
    return ReadRegisters(link, all, config, progress);
}

bool WriteReport::verified() const {
    return !stopped && firstProblem() == nullptr;
}

const RegisterResult* WriteReport::firstProblem() const {
    for (const RegisterResult& r : registers)
        if (r.state != WriteState::Verified) return &r;
    return nullptr;
}

WriteReport WriteRegisters(const Link& link, std::span<const uint8_t> registers,
                           const TModuleConfig& config, const Progress& progress) {
    WriteReport report;
    // What is written is what was asked for when the write began.
    const TModuleConfig image = config;
    for (const uint8_t r : registers) {
        // Every register gets an entry before anything is written, so the report lists them all
        // even if the run ends early; entries never reached keep their initial state.
        RegisterResult one;
        one.reg = r;
        one.wanted = RegisterValue(image, r);
        report.registers.push_back(one);
    }
    for (size_t k = 0; k < report.registers.size(); ++k) {
        RegisterResult& one = report.registers[k];
        one.outcome = WriteRegister(link, one.reg, one.wanted);
        // Each write is read back. A transport failure at either step marks the register Failed
        // and ends the run.
        if (one.outcome.ok()) one.outcome = ReadRegister(link, one.reg, one.readBack);
        if (!one.outcome.ok()) {
            one.state = WriteState::Failed;
            break;
        }
        one.state = one.readBack == one.wanted ? WriteState::Verified : WriteState::Mismatch;
        // A read-back that differs ends the run, so nothing after a mismatch is written.
        if (one.state != WriteState::Verified) break;
        if (progress && !progress(k + 1, registers.size()) && k + 1 < registers.size()) {
            report.stopped = true;
            break;
        }
    }
    return report;
}

WriteReport WriteGroup(const Link& link, ConfigGroup group, const TModuleConfig& config,
                       const Progress& progress) {
    return WriteRegisters(link, GroupRegisters(group), config, progress);
}

Outcome ReadInputs(const Link& link, uint8_t& bits) {
    TTransaction t;
    Outcome o = Send(link, cmd::ReadObject, obj::IoLines, t);
    // Only the low four bits of D1 carry lines.
    if (o.ok()) bits = t.D1 & 0x0F;
    return o;
}

Outcome WriteOutputs(const Link& link, uint8_t bits) {
    TTransaction t;
    t.D1 = bits;
    return Send(link, cmd::WriteObject, obj::IoLines, t);
}

Outcome ReadCounter(const Link& link, unsigned n, uint32_t& value) {
    TTransaction t;
    Outcome o = Send(link, cmd::ReadObject, CounterObject(n), t);
    if (o.ok()) value = ValueOfData(t);
    return o;
}

Outcome ReadCounters(const Link& link, std::array<uint32_t, kCounterCount>& values) {
    for (unsigned n = 0; n < kCounterCount; ++n)
        if (Outcome o = ReadCounter(link, n, values[n]); !o.ok()) return o;
    return {};
}

Outcome ReadCounterRun(const Link& link, uint8_t& mask) {
    TTransaction t;
    Outcome o = Send(link, cmd::ReadObject, obj::CounterRun, t);
    if (o.ok()) mask = t.D1 & 0x0F;
    return o;
}

Outcome WriteCounterRun(const Link& link, uint8_t mask) {
    TTransaction t;
    t.D1 = mask;
    return Send(link, cmd::WriteObject, obj::CounterRun, t);
}

namespace {
RunChange SetCounterRun(const Link& link, unsigned n, bool run) {
    RunChange change;
    // Bit n of the run mask belongs to counter n.
    const auto bit = static_cast<uint8_t>(1u << n);
    // Read, change, write and read back; another program's write between our read and
    // our write would undo ours, so once more before giving up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint8_t mask = 0;
        if (change.outcome = ReadCounterRun(link, mask); !change.outcome.ok()) return change;
        mask = run ? static_cast<uint8_t>(mask | bit) : static_cast<uint8_t>(mask & ~bit);
        if (change.outcome = WriteCounterRun(link, mask); !change.outcome.ok()) return change;
        if (change.outcome = ReadCounterRun(link, change.readBack); !change.outcome.ok())
            return change;
        // Verified when counter n's bit in the read-back matches run; the other bits are written
        // back as they were read.
        change.verified = ((change.readBack & bit) != 0) == run;
        if (change.verified) return change;
    }
    // After two unverified attempts the outcome is still ok, with verified false and the last
    // read-back.
    return change;
}
} // namespace

RunChange StartCounter(const Link& link, unsigned n) {
    return SetCounterRun(link, n, true);
}

RunChange StopCounter(const Link& link, unsigned n) {
    return SetCounterRun(link, n, false);
}

Outcome ClearCounters(const Link& link, uint8_t mask) {
    TTransaction t;
    t.D1 = mask;
    return Send(link, cmd::WriteObject, obj::CounterClear, t);
}

Outcome PresetCounter(const Link& link, unsigned n, uint32_t value) {
    TTransaction t;
    // SetDataValue places the 32-bit value in the transaction's data fields; ReadCounter reads the
    // same fields with ValueOfData.
    SetDataValue(t, value);
    return Send(link, cmd::WriteObject, CounterObject(n), t);
}

Outcome ReadStatusRegister(const Link& link, uint32_t& value) {
    TTransaction t;
    Outcome o = Send(link, cmd::ReadStatusRegister, 0, t);
    if (o.ok()) value = ValueOfData(t);
    return o;
}

Outcome ClearStatusRegister(const Link& link) {
    TTransaction t;
    return Send(link, cmd::ClearStatusRegister, 0, t);
}

Outcome Restart(const Link& link) {
    TTransaction t;
    // Restart is sent as a write of kRestartCode to the restart object.
    SetDataValue(t, kRestartCode);
    return Send(link, cmd::WriteObject, obj::Restart, t);
}

} // namespace dx::ops
