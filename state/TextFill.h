// Fills the numbered places of a text: lets a translation put the dynamic parts where
// its language wants them. Needs nothing, so that every layer (the port folder of the
// drivers too) writes its texts as whole patterns.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace dx {

// The pattern with %1 to %9 replaced by the values, in order of their numbers; a number
// without a value stays as written.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values);

} // namespace dx
