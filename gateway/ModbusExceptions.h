// The Modbus exception codes the gateway answers with, and the one table that turns how
// an operation on a module ended into one of them.
#pragma once

#include <cstdint>
#include <span>

#include "Link.h"

namespace dx::gateway {

namespace exception {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t IllegalFunction = 0x01; // a write refused (--read-only, no --allow-config)
inline constexpr uint8_t IllegalDataAddress = 0x02;     // a reference outside the mapping
inline constexpr uint8_t IllegalDataValue = 0x03;       // a value or a count outside its range
inline constexpr uint8_t ServerDeviceFailure = 0x04;    // the module refused or read back different
inline constexpr uint8_t GatewayPathUnavailable = 0x0A; // the line failed, or a unit not served
inline constexpr uint8_t GatewayTargetFailed = 0x0B;    // the module did not answer
} // namespace exception

// One row of the table: the status codes first..last give the exception.
struct StatusException {
    uint32_t first;
    uint32_t last;
    uint8_t exception;
    const char* why; // for the documentation and -v
};

// Every status an operation can end with, in ranges; a status in no range gives 0x04.
std::span<const StatusException> StatusExceptions();

// The exception for a failed operation (0 for success).
uint8_t ExceptionOf(const ops::Outcome& outcome);

// "illegal data address" and the like, for messages.
const char* ExceptionName(uint8_t code);

} // namespace dx::gateway
