/*
 * Holds one row per interface kind, indexed by the kind number, and builds a library file name
 * from a row's prefix.
 */
#include "InterfaceKinds.h"

namespace dx {
namespace {

// The rows follow the kind numbers in the trailing comments, because FindKind indexes by the kind
// directly.
constexpr KindInfo kKinds[kInterfaceKindCount] = {
    {"RCOM738", "RCOM738.DLL", InitShape::HandleAndWord, Protocol::QLink2},      // ikSerial
    {"RPCI738", "RPCI738.DLL", InitShape::HandleAndWord, Protocol::QLink2},      // ikIsaCard
    {"RPCI1738", "RPCI1738.DLL", InitShape::HandleOnly, Protocol::QLink2},       // ikPciCard
    {"RUSB1738", "RUSB1738.DLL", InitShape::HandleOnly, Protocol::QLink2},       // ikUsbConverter
    {"RDX1738", "RDX1738.DLL", InitShape::HandleAndBlock, Protocol::QLink2},     // ikLanConverter
    {"RMCOM738", "RMCOM738.DLL", InitShape::HandleAndWord, Protocol::Modbus},    // ikSerialModbus
    {"RPCI1739U", "RPCI1739U.DLL", InitShape::HandleAndBlock, Protocol::QLink2}, // ikPciCardU
};

} // namespace

const KindInfo* FindKind(unsigned kind) {
    return IsValidKind(kind) ? &kKinds[kind] : nullptr;
}

std::string LibraryFileName(const KindInfo& info) {
    // For example, prefix "RCOM738" gives "libRCOM738.so".
    return std::string("lib") + info.prefix + ".so";
}

} // namespace dx
