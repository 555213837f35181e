// The forms of the texts of a serial port that did not open, in Czech (which the
// drivers hand out through _Error) and in English (which the program and dx61x show in
// English, with the same port and details): "%p" stands for the port ("COM7
// (/dev/ttyUSB0)") and "%d" for what the failure adds (who holds it, what to do).
#pragma once

#include <cstdint>

#include "TrMark.h"

namespace dx {

struct PortFailureForm {
    uint32_t code; // the driver's code (drivers/core/DriverCodes.h)
    const char* czech;
    const char* english;
};

inline constexpr PortFailureForm kPortFailureForms[] = {
    {30, "portu %p nepřísluší žádné zařízení; přidejte odkaz %p do složky portů",
     "no device stands for port %p; add a link %p to the ports folder"},
    {31, "port %p neexistuje; připojte převodník nebo zvolte jiné číslo portu",
     "port %p does not exist; connect the converter or choose another port number"},
    {32, "port %p používá jiný program; ukončete jej a zkuste to znovu",
     "port %p is used by another program; end it and try again"},
    {33, "k portu %p nemáte přístup; %d", "you have no access to port %p; %d"},
    {34, "zařízení portu %p není sériový port", "the device of port %p is not a serial port"},
    {36, "port %p nelze otevřít", "port %p cannot be opened"},
    {39, "port %p patří ukončenému virtuálnímu modulu; spusťte jej znovu nebo zvolte jiný port",
     "port %p belongs to a virtual module that has ended; start it again or choose another port"},
};
// Busy, naming who holds it; busy with this program itself (another connection).
inline constexpr PortFailureForm kPortBusyNamed{32,
                                                "port %p používá jiný program: %d; ukončete jej",
                                                "port %p is used by another program: %d; end it"};
inline constexpr PortFailureForm kPortBusyHere{
    32, "port %p už používá tento program (jiné připojení)",
    "port %p is already used by this program (another connection)"};

// What a user lacking access to a port should do, as drivers/ports AccessAdvice writes it
// into the "%d" of code 33: "%1" stands for the group. Their English is the translators'
// (context "dxports").
inline constexpr const char* kAdviceNewLogin =
    DX_TR_NOOP("dxports", "skupina %1 platí až po novém přihlášení");
inline constexpr const char* kAdviceJoinGroup =
    DX_TR_NOOP("dxports", "přidejte se do skupiny %1 a znovu se přihlaste");
inline constexpr const char* kAdviceUdevRule =
    DX_TR_NOOP("dxports", "správce musí přidat pravidlo udev (viz README)");
inline constexpr const char* kAccessAdvice[] = {kAdviceNewLogin, kAdviceJoinGroup, kAdviceUdevRule};

} // namespace dx
