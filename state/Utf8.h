// Well-formed UTF-8, byte by byte: what the file readers and the command line's output
// take as a character, and what they treat as a byte of another encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dx {

// The length of the well-formed UTF-8 sequence at the start of `s` (1 to 4), 0 when it
// is none (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut
// short). `codePoint`, when given, receives the character.
size_t Utf8SequenceLength(std::string_view s, uint32_t* codePoint = nullptr);

} // namespace dx
