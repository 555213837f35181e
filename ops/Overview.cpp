/*
 * Polls a list of module addresses over one shared Link and keeps one row per address with its
 * identity, last values and health. PollRound walks the rows in order, calling PollModule for
 * each, and times only the rounds that finish. PollModule chains its exchanges through one step
 * helper, so the first failure or a stop request skips the rest. A poll's values reach the row
 * only when every exchange answered, while the answered and failed counts and the failing state
 * are updated either way. SetAddresses rebuilds the rows in the new order and carries over the
 * rows of addresses that stay.
 */
#include "Overview.h"

#include <algorithm>

#include "ModuleStatus.h"

namespace dx::ops {
namespace {

using Clock = std::chrono::steady_clock;

} // namespace

LineOverview::LineOverview(const std::vector<uint8_t>& addresses) {
    rows_.reserve(addresses.size());
    for (uint8_t a : addresses) {
        OverviewRow row;
        row.address = a;
        rows_.push_back(std::move(row));
    }
}

// Old rows are looked up by address and moved into the new list, so a kept module keeps its
// identity, values and health. Rows of addresses no longer listed go away with the old vector.
void LineOverview::SetAddresses(const std::vector<uint8_t>& addresses) {
    std::vector<OverviewRow> rows;
    rows.reserve(addresses.size());
    for (uint8_t a : addresses) {
        const auto old = std::find_if(rows_.begin(), rows_.end(),
                                      [a](const OverviewRow& r) { return r.address == a; });
        if (old != rows_.end()) {
            rows.push_back(std::move(*old));
        } else {
            OverviewRow row;
            row.address = a;
            rows.push_back(std::move(row));
        }
    }
    rows_ = std::move(rows);
}

bool LineOverview::PollRound(const Link& link, const StopCheck& stop,
                             const std::function<void(size_t)>& polled) {
    const auto start = Clock::now();
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (stop()) return false;
        PollModule(link, rows_[i], stop);
        if (polled) polled(i);
    }
    // Checked once more after the last row, so a stop asked for during that row leaves lastRound_
    // and rounds_ untouched.
    if (stop()) return false;
    lastRound_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ++rounds_;
    return true;
}

void LineOverview::PollModule(const Link& line, OverviewRow& row, const StopCheck& stop) {
    // The poll works on a copy of the line with this row's address, so the caller's Link is not
    // changed.
    Link link = line;
    link.address = row.address;
    size_t exchanges = 0;
    const auto start = Clock::now();
    Outcome failure;
    // Each step is one exchange (the identification three); the first that fails ends
    // the poll, so a silent module costs one time-out a round.
    auto step = [&](size_t count, auto&& exchange) {
        // Once a step has failed or a stop is seen, every later step is skipped. A step skipped
        // for a stop leaves failure ok, which the check after the status read relies on.
        if (!failure.ok() || stop()) return false;
        Outcome o = exchange();
        if (o.ok()) {
            row.health.answered += count;
            exchanges += count;
            return true;
        }
        // A failed step counts as one exchange whatever its count, so a failed identification adds
        // one to failed and one to exchanges.
        failure = std::move(o);
        ++row.health.failed;
        ++exchanges;
        return false;
    };

    ModuleValues values;
    if (!row.identified || row.failing) {
        Identity identity;
        if (step(kIdentifyExchanges, [&] { return Identify(link, identity); })) {
            row.identity = std::move(identity);
            row.identified = true;
        }
    }
    step(1, [&] { return ReadInputs(link, values.inputs); });
    for (unsigned n = 0; n < kCounterCount; ++n)
        step(1, [&] { return ReadCounter(link, n, values.counters[n]); });
    step(1, [&] { return ReadCounterRun(link, values.running); });
    const bool complete = step(1, [&] { return ReadStatusRegister(link, values.status); });
    if (!complete && failure.ok() && stop()) return; // stopped midway: the row stays as it was

    ++row.polls;
    // This is the mean per exchange. An identified module that answers makes seven exchanges
    // (inputs, four counters, run states, status), so a 14 ms poll gives 2 ms. A poll that
    // identifies adds three exchanges.
    if (exchanges > 0)
        row.health.roundTrip =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start) /
            static_cast<long>(exchanges);
    if (!failure.ok()) {
        row.health.lastFailure = failure.text;
        row.health.lastFailureStatus = failure.status;
        // failingSince keeps the time of the first failure; later failures of the same spell do
        // not move it.
        if (!row.failing) {
            row.failing = true;
            row.failingSince = std::chrono::system_clock::now();
        }
        return;
    }
    row.failing = false;
    row.hasValues = true;
    row.values = values;
}

std::string StatusBitsText(uint32_t status) {
    std::string text;
    for (unsigned bit = 0; bit < kStatusBits; ++bit) {
        if (!((status >> bit) & 1u)) continue;
        const std::string name = StatusBitName(bit);
        if (!text.empty()) text += ' ';
        // A name of "---" from StatusBitName marks a bit without a name, so the bit's number is
        // shown instead.
        text += name != "---" ? name : "bit " + std::to_string(bit);
    }
    return text;
}

} // namespace dx::ops
