// The seven ways of reaching the module bus, numbered in the order of the connection
// dialog's list. The settings file, the driver binding and the dialogs all use these.
#pragma once

#include <cstdint>

namespace dx {

enum InterfaceKind : uint8_t {
    ikSerial = 0,       // standard COM port, QLink-2
    ikIsaCard = 1,      // ISA card PCI-738
    ikPciCard = 2,      // PCI card PCI-1738
    ikUsbConverter = 3, // USB converter USB-1738
    ikLanConverter = 4, // LAN converter DX-1738 (UDP)
    ikSerialModbus = 5, // standard COM port, Modbus RTU
    ikPciCardU = 6,     // PCI card PCI-1739U with four EUARTs
};

inline constexpr unsigned kInterfaceKindCount = 7;

inline constexpr bool IsValidKind(unsigned kind) {
    return kind < kInterfaceKindCount;
}

} // namespace dx
