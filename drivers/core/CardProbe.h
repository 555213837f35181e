// Looking for the interface cards. Our drivers cannot speak to a card's registers on
// this platform, so a card is looked for only to tell the user truthfully why the line
// does not open: not there, not reachable, or there but not served.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace dxdrv {

// The PCI identity of our cards. These are the identifiers of our own stand-in
// design (docs/drivers.md): a card that reports them is one of ours.
inline constexpr uint16_t kCardVendorId = 0xDF61;
inline constexpr uint16_t kPci1738DeviceId = 0x1738;  // the PCI card
inline constexpr uint16_t kPci1739UDeviceId = 0x1739; // the PCI card with four EUARTs

// True when a device folder under `devices` (normally /sys/bus/pci/devices) has this
// vendor and device identifier.
bool PciDevicePresent(const std::filesystem::path& devices, uint16_t vendor, uint16_t device);

// The driver code for the PCI card of this device identifier: PciCardNotFound, or
// CardNotSupported when it is there.
uint32_t ProbePciCard(uint16_t device);

// True when a range of /proc/ioports text other than a bus bridge overlaps
// first..last (the kernel shows the ranges only to root; zeros otherwise).
bool IoRangeTaken(std::string_view ioports, uint32_t first, uint32_t last);

// The driver code for an ISA card at a base address: IsaBadBase, IsaAddressTaken,
// IsaNoPermission, IsaNoBus, IsaCardNotFound, or CardNotSupported when something
// answers there.
uint32_t ProbeIsaCard(uint32_t base);

} // namespace dxdrv
