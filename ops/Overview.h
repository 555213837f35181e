// The line at a glance: every module of a list of addresses asked in turn on the one
// line, one transaction at a time, for its identification, inputs, counters with their
// run states and status register, with the line's health for each. A module that stops
// answering is marked failed at once, with the time it stopped; it comes back by itself
// at the next round it answers in. No Qt: the overview window and dx61x overview share it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CommandCodes.h"
#include "Link.h"
#include "Operations.h"

namespace dx::ops {

// Asked between exchanges: true stops the work before the next one.
using StopCheck = std::function<bool()>;

// The values a module gave at its last answered poll.
struct ModuleValues {
    uint8_t inputs = 0;                             // bit n = DINn
    std::array<uint32_t, kCounterCount> counters{}; // CNT0 to CNT3
    uint8_t running = 0;                            // bit n = CNTn runs
    uint32_t status = 0;                            // the status register
    bool operator==(const ModuleValues&) const = default;
};

// How the line serves one module.
struct ModuleHealth {
    uint64_t answered = 0;          // exchanges answered
    uint64_t failed = 0;            // exchanges that failed
    std::string lastFailure;        // the text of the last failure, in the program's language
    uint32_t lastFailureStatus = 0; // its status code
    // The mean time of one exchange at the module's last poll (a failed one included).
    std::chrono::microseconds roundTrip{0};
    bool operator==(const ModuleHealth&) const = default;
};

// One row of the overview.
struct OverviewRow {
    uint8_t address = 0;
    bool identified = false; // identity holds the module's identification
    Identity identity;
    bool hasValues = false; // values holds an answered poll
    ModuleValues values;
    bool failing = false;
    // When the module stopped answering (the first failure of the failing spell).
    std::chrono::system_clock::time_point failingSince{};
    ModuleHealth health;
    uint64_t polls = 0; // polls of this module, answered or not
};

// Exchanges of one module's poll once it is identified: inputs, four counters, their
// run states, the status register. Identification adds three.
inline constexpr size_t kPollExchanges = 3 + kCounterCount;
inline constexpr size_t kIdentifyExchanges = 3;

class LineOverview {
  public:
    explicit LineOverview(const std::vector<uint8_t>& addresses);

    // Asks every module once, in the order of the rows, on the open line (its address
    // is set per row). A module is identified at its first poll and again after a
    // failing spell (another module may have taken its place); a failed exchange ends
    // its poll and marks it failed. After each module `polled` is told its row. Stops
    // before the next exchange once `stop` is set: false then, and the round's time is
    // not taken.
    bool PollRound(const Link& link, const StopCheck& stop,
                   const std::function<void(size_t row)>& polled = {});

    // Another list of addresses: the rows of addresses still listed keep what they had.
    void SetAddresses(const std::vector<uint8_t>& addresses);

    const std::vector<OverviewRow>& Rows() const { return rows_; }
    // The time the last whole round took, and how many whole rounds there were.
    std::chrono::microseconds LastRound() const { return lastRound_; }
    uint64_t Rounds() const { return rounds_; }

  private:
    void PollModule(const Link& link, OverviewRow& row, const StopCheck& stop);

    std::vector<OverviewRow> rows_;
    std::chrono::microseconds lastRound_{0};
    uint64_t rounds_ = 0;
};

// The names of the status register's set bits, as the status-register window names
// them ("PWR RST"), "bit 9" for a bit without a name; "" when none is set.
std::string StatusBitsText(uint32_t status);

} // namespace dx::ops
