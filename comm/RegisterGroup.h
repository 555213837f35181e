// The element of a register group (four registers three apart) that a register
// number belongs to.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace dx {

inline std::optional<size_t> IndexInGroup(const std::array<uint8_t, 4>& group, uint8_t r) {
    const auto it = std::find(group.begin(), group.end(), r);
    if (it == group.end()) return std::nullopt;
    return static_cast<size_t>(it - group.begin());
}

} // namespace dx
