#include "Tr.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Language.h"

namespace dx {
namespace {

bool Less(const TrEntry& e, const char* context, const char* source) {
    const int c = std::strcmp(e.context, context);
    return c < 0 || (c == 0 && std::strcmp(e.source, source) < 0);
}

} // namespace

const char* Tr(const char* context, const char* czech) {
    if (!InEnglish()) return czech;
    const TrTable table = EnglishTexts();
    const TrEntry* end = table.entries + table.count;
    const TrEntry* at = std::lower_bound(
        table.entries, end, 0, [&](const TrEntry& e, int) { return Less(e, context, czech); });
    if (at != end && std::strcmp(at->context, context) == 0 &&
        std::strcmp(at->source, czech) == 0 && *at->translation)
        return at->translation;
    return czech;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    const std::vector<std::string_view> v(values);
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9' && static_cast<size_t>(pattern[i + 1] - '1') < v.size()) {
            out += v[pattern[i + 1] - '1'];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace dx
