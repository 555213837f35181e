/*
 * Looks up the English texts. Tr returns the Czech source or its English, depending on the
 * program's language. EnglishOf binary-searches the sorted table for an entry whose context and
 * source both match exactly.
 */
#include "Tr.h"

#include <algorithm>
#include <cstring>

#include "Language.h"

namespace dx {
namespace {

// strcmp on context and then source gives the bytewise order the table is sorted in, which
// lower_bound requires.
bool Less(const TrEntry& e, const char* context, const char* source) {
    const int c = std::strcmp(e.context, context);
    return c < 0 || (c == 0 && std::strcmp(e.source, source) < 0);
}

} // namespace

const char* Tr(const char* context, const char* czech) {
    return InEnglish() ? EnglishOf(context, czech) : czech;
}

const char* EnglishOf(const char* context, const char* czech) {
    const TrTable table = EnglishTexts();
    const TrEntry* end = table.entries + table.count;
    const TrEntry* at = std::lower_bound(
        table.entries, end, 0, [&](const TrEntry& e, int) { return Less(e, context, czech); });
    // An entry with an empty translation counts as missing, so the Czech source is returned.
    if (at != end && std::strcmp(at->context, context) == 0 &&
        std::strcmp(at->source, czech) == 0 && *at->translation)
        return at->translation;
    return czech;
}

} // namespace dx
