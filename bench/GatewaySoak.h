// The fault soak through dx61x serve's gateway: Modbus TCP requests from a libmodbus
// client to the gateway in-process, one line to the virtual module whose replies are
// damaged one in N. A client must get either the value the module holds or an
// exception, never a wrong value.
#pragma once

#include <map>
#include <string>

#include "FaultSoak.h"

namespace dxsoak {

struct GatewaySoakFigures {
    uint32_t setupError = 0; // the line could not be opened (a driver code)
    int requests = 0;
    int good = 0;                        // answered with what the module holds
    int wrongValues = 0;                 // answered with anything else: must be 0
    int clientFailures = 0;              // the client got no answer at all (a broken connection)
    std::map<std::string, int> injected; // requests by the fault their replies suffered
    std::map<int, int> exceptions;       // Modbus exceptions by code
    std::chrono::milliseconds elapsed{0};
    bool Holds() const { return setupError == 0 && wrongValues == 0 && clientFailures == 0; }
};

// Runs options.transactions requests (each one transaction on the line).
GatewaySoakFigures RunGatewaySoak(SoakLine line, const SoakOptions& options);

std::string FormatGatewayFigures(SoakLine line, const SoakOptions& options,
                                 const GatewaySoakFigures& f);

} // namespace dxsoak
