/*
 * Translates between register numbers and the fields of a TModuleConfig image, in both directions.
 * RegisterValue and StoreRegister cover the same registers: a switch handles the four
 * communication registers and 52, and any other number is looked up in the DIN negation, DOUT
 * negation and DOUT initial-state groups to find its channel index. A register outside all of
 * these reads 0, and storing to it changes nothing.
 */
#include "ConfigRegisters.h"

#include "CommandCodes.h"
#include "RegisterGroup.h"

namespace dx {

uint8_t RegisterValue(const TModuleConfig& config, uint8_t r) {
    switch (r) {
    case reg::Address:
        return config.Address;
    case reg::SpeedCode:
        return config.SpeedCode;
    case reg::Parity:
        return config.Parity;
    case reg::Protocol:
        return config.Protocol;
    case reg::ValidityPeriod:
        // Only the low byte of the period is given, and a disabled period reads 0 whatever period
        // is kept.
        return config.ValidityEnabled != 0 ? static_cast<uint8_t>(config.ValidityPeriod & 0xFF) : 0;
    default:
        break;
    }
    // The three groups hold different numbers, so at most one lookup matches; for example register
    // 36 stands second in kDinNegation and reads DinNegation[1].
    if (const auto i = IndexInGroup(reg::kDinNegation, r)) return config.DinNegation[*i];
    if (const auto i = IndexInGroup(reg::kDoutNegation, r)) return config.DoutNegation[*i];
    if (const auto i = IndexInGroup(reg::kDoutInitialState, r)) return config.DoutInitialState[*i];
    return 0;
}

void StoreRegister(TModuleConfig& config, uint8_t r, uint8_t value) {
    switch (r) {
    case reg::Address:
        config.Address = value;
        return;
    case reg::SpeedCode:
        config.SpeedCode = value;
        return;
    case reg::Parity:
        config.Parity = value;
        return;
    case reg::Protocol:
        config.Protocol = value;
        return;
    case reg::ValidityPeriod:
        // 0 switches the period off and keeps the last period.
        config.ValidityEnabled = value != 0 ? 1 : 0;
        if (value != 0) config.ValidityPeriod = value;
        return;
    default:
        break;
    }
    // These are separate ifs rather than else-ifs, but because the groups share no number, at most
    // one field is written.
    if (const auto i = IndexInGroup(reg::kDinNegation, r)) config.DinNegation[*i] = value;
    if (const auto i = IndexInGroup(reg::kDoutNegation, r)) config.DoutNegation[*i] = value;
    if (const auto i = IndexInGroup(reg::kDoutInitialState, r)) config.DoutInitialState[*i] = value;
}

} // namespace dx
