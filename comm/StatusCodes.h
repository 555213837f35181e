// Status codes of the communication layer. 0 is success; 1 to 99 (but 10) are the
// driver's own codes, whose text the driver gives.
#pragma once

#include <cstdint>

namespace dx {

inline constexpr uint32_t kStatusOk = 0;
inline constexpr uint32_t kStatusNoDriver = 10;        // no library bound, or a kind outside 0 to 6
inline constexpr uint32_t kStatusLoadFailed = 100;     // + kind: the library cannot be loaded
inline constexpr uint32_t kStatusBadLibrary = 110;     // + kind: the library lacks an entry point
inline constexpr uint32_t kStatusBadReplyLength = 120; // a Modbus reply longer than the buffers

} // namespace dx
