/*
 * Turns how an operation on a module ended into a Modbus exception code by scanning one table of
 * status ranges, which also serves as the published list. ExceptionOf walks the rows in order and
 * takes the first range that holds the status. A single-code row placed ahead of a wider range
 * that covers it therefore wins. The catch-all 20..99 sits after the more specific driver ranges
 * for the same reason.
 */
#include "ModbusExceptions.h"

#include <array>

#include "DriverCodes.h"
#include "ModuleStatus.h"
#include "StatusCodes.h"

namespace dx::gateway {
namespace {

namespace code = dxdrv::code;
namespace ms = dx::module_status;

// The module's own refusals (1 to 9), then the drivers' codes (20 to 99), then the
// communication layer's own (10, 100 and up).
constexpr std::array<StatusException, 12> kTable{{
    {ms::UnknownRegister, ms::UnknownRegister, exception::IllegalDataAddress,
     "the module has no such configuration register"},
    {ms::BadValue, ms::BadValue, exception::IllegalDataValue, "the module refused the value"},
    {1, 9, exception::ServerDeviceFailure, "the module refused the request"},
    {kStatusNoDriver, kStatusNoDriver, exception::GatewayPathUnavailable, "no driver bound"},
    {code::BadHandle, code::PortOwnerEnded, exception::GatewayPathUnavailable,
     "the line cannot be used (port missing, busy, closed, failed to read or write)"},
    {code::Timeout, code::BadReplyLength, exception::GatewayTargetFailed,
     "no answer, or only damaged answers, within the time-out"},
    {code::ModbusIllegalFunction, code::ModbusOtherException, exception::ServerDeviceFailure,
     "the module answered with a Modbus exception"},
    {code::BadIpAddress, code::UdpUnreachable, exception::GatewayPathUnavailable,
     "the LAN converter cannot be reached"},
    {code::UsbNotFound, code::CardNotSupported, exception::GatewayPathUnavailable,
     "the converter or card is not there"},
    {kStatusLoadFailed, kStatusBadLibrary + 9, exception::GatewayPathUnavailable,
     "the driver library cannot be loaded"},
    {kStatusBadReplyLength, kStatusBadReplyLength, exception::GatewayTargetFailed,
     "a damaged answer"},
    {20, 99, exception::GatewayPathUnavailable, "any other driver failure"},
}};

} // namespace

// Gives the very table ExceptionOf scans, so any listing built from it matches what clients are
// answered.
std::span<const StatusException> StatusExceptions() {
    return kTable;
}

uint8_t ExceptionOf(const ops::Outcome& outcome) {
    // Success is decided by ok() before any range is looked at, so a successful outcome never maps
    // to an exception whatever its status holds.
    if (outcome.ok()) return exception::None;
    // Linear, first match wins: reordering rows changes answers wherever ranges overlap, so new
    // narrow codes must go above any range that covers them.
    for (const StatusException& row : kTable)
        if (outcome.status >= row.first && outcome.status <= row.last) return row.exception;
    return exception::ServerDeviceFailure;
}

const char* ExceptionName(uint8_t code) {
    switch (code) {
    case exception::None:
        return "none";
    case exception::IllegalFunction:
        return "illegal function";
    case exception::IllegalDataAddress:
        return "illegal data address";
    case exception::IllegalDataValue:
        return "illegal data value";
    case exception::ServerDeviceFailure:
        return "server device failure";
    case exception::GatewayPathUnavailable:
        return "gateway path unavailable";
    case exception::GatewayTargetFailed:
        return "gateway target device failed to respond";
    }
    // Any code outside the listed ones, including ones the table could add later, reads only as a
    // generic "exception".
    return "exception";
}

} // namespace dx::gateway
