// Texts in driver word buffers: whatever a driver leaves in the buffer, reading it
// stays inside the buffer and gives at most 100 characters, and a text put in reads
// back as the first 99 characters of its Windows-1250 form.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Cp1250.h"
#include "Rxxx738.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dx::TWordBuffer buffer{};
    std::memcpy(buffer.data(), data, std::min(size, sizeof buffer));
    const std::string text = dx::BufferToText(buffer);
    if (dx::Utf8ToCp1250(text).size() > 100) std::abort();

    const std::string in(reinterpret_cast<const char*>(data), size);
    dx::TWordBuffer out;
    out.fill(0xABCD);
    dx::TextToBuffer(in, out);
    if (out[0] != 0 || out[100] != 0xABCD) std::abort();
    std::string bytes = dx::Utf8ToCp1250(in);
    bytes = bytes.substr(0, 99);
    if (auto zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
    if (dx::Utf8ToCp1250(dx::BufferToText(out)) != bytes) std::abort();
    return 0;
}
