/*
 * Replaces %1 to %9 in one left-to-right pass; inserted values are never scanned again.
 */
#include "TextFill.h"

#include <vector>

namespace dx {

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    const std::vector<std::string_view> v(values);
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Fill("%2 of %1", {"a", "b"}) gives "b of a"; %0, or %3 with two values, is copied as
        // written.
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
