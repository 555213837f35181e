// The QLink-2 receiver on any bytes, delivered in any pieces: every frame it hands out
// has a good CRC, the length its type gives (a reply with its request-CRC echo), and
// stands whole, byte for byte, in what came in.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "QLinkFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 16; // the first byte chooses the delivery size
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    dxwire::QLinkDeframer deframer;
    for (size_t at = 0; at < n; at += piece) {
        deframer.Feed(bytes + at, std::min(piece, n - at));
        while (auto frame = deframer.Next()) {
            const auto encoded = dxwire::EncodeQLink(*frame);
            if (encoded.size() != dxwire::QLinkFrameSize(frame->type)) std::abort();
            if (frame->type == dxwire::kQLinkRequest && frame->requestCheck != 0) std::abort();
            if (!dxwire::DecodeQLink(encoded.data(), encoded.size())) std::abort();
            if (std::search(bytes, bytes + n, encoded.begin(), encoded.end()) == bytes + n)
                std::abort();
        }
    }
    return 0;
}
