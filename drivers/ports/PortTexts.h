// The texts of this folder are Czech, as the drivers hand them out. A caller that shows
// them in the program's language passes a Translate (the program and dx61x pass dx::Tr);
// the drivers pass none and keep the Czech words. Each text is marked with DX_TR_NOOP
// (context "dxports") where it is written, so that the translators see it.
#pragma once

#include "TrMark.h"

namespace dxports {

using Translate = const char* (*)(const char* context, const char* czech);

inline const char* TextIn(Translate translate, const char* czech) {
    return translate ? translate("dxports", czech) : czech;
}

} // namespace dxports
