// Texts the program's dialogs show that more than one command prints, without their
// leading blank.
#pragma once

#include "Tr.h"

namespace dx::cli {

inline constexpr const char* kInitFailedPrefix =
    DX_TR_NOOP("dx61x", "Chyba inicializace připojení - ");
inline constexpr const char* kWriteDoneText = DX_TR_NOOP("dx61x", "Konfigurace zapsána.");
inline constexpr const char* kVerifyFailedText = DX_TR_NOOP("dx61x", "Chyba zápisu dat.");
inline constexpr const char* kRestartNeededText =
    DX_TR_NOOP("dx61x", "Nové komunikační parametry platí po restartu modulu (dx61x restart).");

} // namespace dx::cli
