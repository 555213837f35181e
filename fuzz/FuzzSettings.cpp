// The settings file reader on any bytes: no crash, no read outside the input, and a
// value set into a parsed file is the value read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Dekl.h"
#include "IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    dx::TData d;
    dx::LoadSettingsText(&d, bytes);
    if (d.Kind > 6 || (d.IpVersion != 4 && d.IpVersion != 6)) std::abort();

    auto ini = dx::IniDocument::Parse(bytes);
    ini.Set("Připojení", "Adresa", "17");
    ini.Set("COMx", "Číslo portu", "3");
    const auto again = dx::IniDocument::Parse(ini.Serialize());
    if (again.Get("Připojení", "Adresa") != std::optional<std::string>("17")) std::abort();
    if (again.Get("COMx", "Číslo portu") != std::optional<std::string>("3")) std::abort();
    return 0;
}
