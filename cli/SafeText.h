// Text that leaves dx61x: whatever bytes a module, a file name or a note holds, a JSON
// document stays valid UTF-8 and a terminal gets no control sequence.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace dx::cli {

// One line of JSON; bytes that are not UTF-8 become U+FFFD, never an exception.
std::string JsonLine(const nlohmann::ordered_json& doc);

// For text output: control characters (C0, DEL, C1) and bytes that are not UTF-8
// written as \xNN (line breaks kept when asked); everything else as it is.
std::string Printable(std::string_view text, bool keepLineBreaks = false);

// The locale's text (a --note typed on an ISO-8859-2 terminal, say) in UTF-8; text that
// the locale's encoding does not describe keeps its valid UTF-8 and gets U+FFFD for the
// rest.
std::string LocaleToUtf8(std::string_view text);

} // namespace dx::cli
