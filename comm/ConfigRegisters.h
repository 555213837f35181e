// Where each configuration register stands in the configuration image: one mapping for
// the configuration dialogs, the operations layer and configuration files.
#pragma once

#include <cstdint>

#include "Dekl.h"

namespace dx {

// Register r's value in the image (register 52 reads 0 while the validity period is off);
// registers outside the configuration read 0.
uint8_t RegisterValue(const TModuleConfig& config, uint8_t r);
// Stores a value read from register r; 52 at 0 switches the period off and keeps the last
// period. Registers outside the configuration change nothing.
void StoreRegister(TModuleConfig& config, uint8_t r, uint8_t value);

} // namespace dx
