// The program's side of a Modbus reply: whatever a driver leaves in the raw buffer and
// the status word (any words, any length field), the transaction reads only inside its
// buffers, refuses a length the buffers cannot hold, and takes D0 to D4 from where the
// raw layout puts them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DriverApi.h"
#include "ModuleTransaction.h"
#include "StatusCodes.h"

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0;

// Stands for a driver's _Send: the fuzz bytes become the status word, the result and
// the raw words.
uint32_t SendFromFuzz(uint32_t, const uint32_t*, uint32_t, uint32_t* raw, uint32_t* spare,
                      uint32_t* status) {
    *spare = 0xFFFFFFFF;
    *status = g_size > 0 ? g_data[0] % 4 == 0 ? 0 : g_data[0] : 0;
    const uint32_t result = g_size > 1 && g_data[1] % 8 == 0 ? g_data[1] : 0;
    const size_t words = g_size > 2 ? std::min<size_t>((g_size - 2) / 4, DX_WORD_BUFFER_WORDS) : 0;
    std::memcpy(raw, g_data + 2, words * 4);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_data = data;
    g_size = size;
    dx::GlobalDriverApi().SendModbus = SendFromFuzz;
    dx::TTransaction t{5, 102, 0, 0, 63, 63, 0, 0, 0xEE};
    dx::TWordBuffer response;
    response.fill(0xA5A5A5A5);
    dx::ModuleTransaction(5, 1, t, response);

    dx::TWordBuffer raw{};
    uint32_t spare = 0, status = 0;
    const uint32_t result = SendFromFuzz(0, nullptr, 12, raw.data(), &spare, &status);
    const uint32_t n = (raw[2] & 0xFF) * 256u + (raw[3] & 0xFF);
    if (status != 0 || result != 0 || n > 1016) {
        // A failure: the driver's result before its status, and a length the buffers
        // cannot hold before a result of 0. No data byte is taken.
        uint32_t expected = result;
        if (status != 0 && result == 0) expected = status;
        if (status == 0 && n > 1016) expected = dx::kStatusBadReplyLength;
        if (t.Status != static_cast<uint8_t>(expected)) std::abort();
        if (t.D0 || t.D1 || t.D2 || t.D3 || t.D4) std::abort();
        return 0;
    }
    if (t.Status != 0 || t.D0 != static_cast<uint8_t>(raw[7])) std::abort();
    // Data words the reply carries come from raw word 8 on; the others stay as they were.
    const uint8_t d[4] = {t.D1, t.D2, t.D3, t.D4};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t want = i < n ? raw[8 + i] : 0xA5A5A5A5;
        if (d[i] != static_cast<uint8_t>(want)) std::abort();
    }
    return 0;
}
