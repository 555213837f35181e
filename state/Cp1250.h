// Windows-1250, the code page of the settings file and of the driver word buffers.
// Text inside the program is UTF-8; these two functions are the only crossing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dx {

// The character a Windows-1250 byte stands for; nullopt for the five bytes the code
// page leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98).
std::optional<char32_t> Cp1250Decode(uint8_t byte);

// The Windows-1250 byte of a character; nullopt when the code page has none.
std::optional<uint8_t> Cp1250Encode(char32_t ch);

// Bytes to UTF-8. An undefined byte becomes U+FFFD, so nothing is silently dropped.
std::string Cp1250ToUtf8(std::string_view bytes);

// UTF-8 to bytes. A character without a Windows-1250 byte, and any malformed UTF-8
// sequence, becomes '?'.
std::string Utf8ToCp1250(std::string_view utf8);

// Lower-case form of a Windows-1250 byte, for the case-blind matching of INI names.
uint8_t Cp1250Lower(uint8_t byte);

} // namespace dx
