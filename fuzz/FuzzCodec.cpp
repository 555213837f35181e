// The Windows-1250 codec on any bytes: decoding then encoding gives the bytes back
// (but for the five bytes the code page leaves undefined), and encoding any UTF-8,
// broken or not, gives at most one byte per input byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Cp1250.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = dx::Cp1250ToUtf8(bytes);
    std::string expected = bytes;
    for (char& c : expected)
        if (!dx::Cp1250Decode(static_cast<uint8_t>(c))) c = '?';
    if (dx::Utf8ToCp1250(utf8) != expected) std::abort();
    if (dx::Utf8ToCp1250(bytes).size() > bytes.size()) std::abort();
    return 0;
}
