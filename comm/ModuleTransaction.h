// One request to a module and its response, through the bound driver.
#pragma once

#include <cstdint>

#include "Rxxx738.h"

namespace dx {

// The fields of one exchange. D0 to D4 and Status are read and written.
struct TTransaction {
    uint8_t Address = 0;
    uint8_t Command = 0;
    uint8_t Object = 0;
    uint8_t D0 = 0, D1 = 0, D2 = 0, D3 = 0, D4 = 0;
    uint8_t Status = 0;
};

// Sends the request and fills D0 to D4 and Status from the reply. With handle 0 nothing
// is sent and the fields keep what the caller put in.
void ModuleTransaction(unsigned kind, uint32_t handle, TTransaction& t, TWordBuffer& response);

// Hands the request words to the bound _Send in the kind's shape; for Modbus it also
// unpacks the raw reply into response, d0Word and statusWord.
uint32_t DriverSend(unsigned kind, uint32_t handle, const uint32_t* request, TWordBuffer& response,
                    uint32_t& d0Word, uint32_t& statusWord);

// The 32-bit value carried in D1 (low) to D4 (high), and the other way round.
uint32_t ValueOfData(const TTransaction& t);
void SetDataValue(TTransaction& t, uint32_t value);

} // namespace dx
