// Texts of the Qt-free layers (comm/, ops/, cli/) in the program's language. Czech is
// the source: a text is written in Czech where it is used, as Tr("Context", "text"), and
// lupdate collects it into the same .ts file as the windows' tr() texts (it reads Tr as
// QCoreApplication::translate). The English comes from that .ts file, turned into a
// table at build time, so that dx61x gets the translators' English without Qt.
#pragma once

#include <cstddef>

#include "TextFill.h"
#include "TrMark.h" // DX_TR_NOOP: marks a text of a table; Tr translates it where used

namespace dx {

struct TrEntry {
    const char* context;
    const char* source;      // Czech, UTF-8
    const char* translation; // English, UTF-8
};

// The text in the program's language: the Czech source itself in Czech, else its
// English from the .ts file (the source when the file has none). The pointer stays
// valid for the life of the process.
const char* Tr(const char* context, const char* czech);

// The text's English from the .ts file whatever the program's language (the source when
// the file has none).
const char* EnglishOf(const char* context, const char* czech);

// Fill(pattern, {values}): state/TextFill.h.

// The table built from the .ts file, sorted by context and source (bytewise).
struct TrTable {
    const TrEntry* entries;
    size_t count;
};
TrTable EnglishTexts();

} // namespace dx
