// The drivers' QLink-2 exchange (serial and UDP alike) on any bytes arriving in any
// pieces, as a datagram or a serial read hands them over: a reply it accepts comes
// from the module asked, answers the command sent, and stands whole in what came in.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "DriverCodes.h"
#include "QLinkExchange.h"

namespace {

// A line whose reads give the fuzz bytes, each piece as long as the byte before it
// says; when they run out, the deadline has passed.
class ScriptedLine : public dxdrv::ByteLine {
  public:
    explicit ScriptedLine(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint32_t Write(std::span<const uint8_t>, const dxdrv::Deadline&) override { return 0; }
    dxdrv::ReadResult Read(std::span<uint8_t> into, const dxdrv::Deadline&) override {
        if (bytes_.empty()) return {};
        const size_t piece =
            std::min<size_t>({1u + bytes_[0] % 32, bytes_.size() - 1, into.size()});
        std::copy_n(bytes_.begin() + 1, piece, into.begin());
        bytes_ = bytes_.subspan(1 + piece);
        return {0, piece};
    }
    void DiscardInput() override {}

  private:
    std::span<const uint8_t> bytes_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    dxwire::QLinkFrame request;
    request.address = data[0];
    request.command = data[1];
    const std::span<const uint8_t> rest(data + 2, size - 2);
    ScriptedLine line(rest);
    dxwire::QLinkFrame reply;
    const uint32_t code =
        dxdrv::QLinkExchange(line, request, std::chrono::milliseconds(100), reply);
    if (code != dxdrv::code::Ok) {
        if (code != dxdrv::code::Timeout && code != dxdrv::code::TimeoutGarbled) std::abort();
        return 0;
    }
    if (reply.type != dxwire::kQLinkReply || reply.address != request.address ||
        reply.command != request.command)
        std::abort();
    // The reply's frame is in the bytes, possibly split across pieces: look in the
    // bytes without the piece-length bytes.
    std::vector<uint8_t> payload;
    for (size_t at = 0; at < rest.size();) {
        const size_t piece = std::min<size_t>({1u + rest[at] % 32, rest.size() - at - 1, 512});
        payload.insert(payload.end(), rest.begin() + at + 1, rest.begin() + at + 1 + piece);
        at += 1 + piece;
    }
    const auto encoded = dxwire::EncodeQLink(reply);
    if (std::search(payload.begin(), payload.end(), encoded.begin(), encoded.end()) ==
        payload.end())
        std::abort();
    return 0;
}
