// A value inside a sentence, between the Czech quotes the program uses in either
// language: „9600x“.
#pragma once

#include <string>
#include <string_view>

namespace dx {

inline std::string Quoted(std::string_view text) {
    return "„" + std::string(text) + "“";
}

} // namespace dx
