// The line a command talks on, as -v prints it first and as failures and JSON documents
// name it: the interface, the device or COM number with its device, IP and port, speed,
// parity, address and reply time-out.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "Link.h"

namespace dx::cli {

// "COMx COM11 (/dev/pts/4), 9600 Bd, adresa 5, čas na odpověď 300 ms"
std::string LineText(const ops::ConnectionSpec& spec);
// {"interface": "COMx", "com": 11, "device": "/dev/pts/4", "ip": null, "port": null,
//  "speed": 9600, "parity": null, "address": 5, "timeout_ms": 300}
nlohmann::ordered_json LineJson(const ops::ConnectionSpec& spec);

} // namespace dx::cli
