// A scripted module for the counters dialog: run states, four counter values, and one
// failure waiting for a given command and object.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "FakeScript.h"

struct CounterModule {
    uint8_t runs = 0;
    std::array<uint32_t, 4> values{};
    // The next request with this command and object fails with status kFailStatus.
    std::optional<std::pair<uint32_t, uint32_t>> failOnce;
    static constexpr uint32_t kFailStatus = 7;

    fake::Reply operator()(const std::vector<uint32_t>& frame) {
        fake::Reply r;
        const uint32_t command = frame[1], object = frame[2];
        if (failOnce && *failOnce == std::pair{command, object}) {
            failOnce.reset();
            r.status = kFailStatus;
            return r;
        }
        if (command == 0 && object == 112) r.data[0] = runs;
        if (command == 0 && object >= 80 && object <= 83) {
            const uint32_t v = values[object - 80];
            r.data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        }
        return r;
    }
};
