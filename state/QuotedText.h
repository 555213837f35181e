// A value inside a sentence, between the quotes of the program's language: „9600x“ in
// Czech, “9600x” in English.
#pragma once

#include <string>
#include <string_view>

#include "Language.h"

namespace dx {

inline std::string Quoted(std::string_view text) {
    return InEnglish() ? "“" + std::string(text) + "”" : "„" + std::string(text) + "“";
}

} // namespace dx
