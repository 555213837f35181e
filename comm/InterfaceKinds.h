// What the seven interface kinds differ in, as one table: the driver library, its
// entry-point prefix, the shape of its _Init, and the protocol it speaks.
#pragma once

#include <string>

#include "InterfaceKind.h"

namespace dx {

enum class InitShape { HandleAndWord, HandleOnly, HandleAndBlock };
enum class Protocol { QLink2, Modbus };

struct KindInfo {
    const char* prefix;      // entry points are prefix + "_Init" and so on
    const char* windowsName; // the name the status texts give the library ("RCOM738.DLL")
    InitShape init;
    Protocol protocol;
};

// The row of a kind, or nullptr for a kind outside 0 to 6.
const KindInfo* FindKind(unsigned kind);

// The library's file name on this platform: "lib" + prefix + ".so".
std::string LibraryFileName(const KindInfo& info);

} // namespace dx
