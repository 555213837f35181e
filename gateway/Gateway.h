// The modules of one line as Modbus units: a request on a table of references becomes
// the operations of the mapping table on the module whose address is the unit
// identifier, and the answer is the values read or a Modbus exception. Transport-free:
// the TCP server decodes requests and frames answers. Not thread-safe: one caller runs
// one request at a time, which keeps the line to one transaction at a time.
#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Link.h"
#include "MappingTable.h"
#include "Operations.h"

namespace dx::gateway {

struct GatewayOptions {
    bool readOnly = false;    // every write is refused with 0x01
    bool allowConfig = false; // configuration registers may be written
    // The units served; nullopt: every address, tried on first use.
    std::optional<std::bitset<256>> units;
};

struct Request {
    uint8_t unit = 0;
    Table table = Table::HoldingRegisters;
    bool write = false;
    uint16_t address = 0; // the first reference, 0-based
    uint16_t count = 0;
    std::vector<uint16_t> values; // a write's values, one per reference (bits 0 or 1)
};

struct Answer {
    uint8_t exception = 0;        // 0: done
    std::vector<uint16_t> values; // a read's values, one per reference
    // A write that failed after part of it was carried out: the references done (the
    // exception is then 0x04 whatever the failure, so that the client knows to read back).
    uint16_t carriedOut = 0;
};

// A unit that did not answer its identification is not asked again for a while: the
// requests for it get 0x0B at once instead of costing the line's time-out each.
inline constexpr std::chrono::seconds kFirstBackOff{5};
inline constexpr std::chrono::seconds kLongestBackOff{60};

class Gateway {
  public:
    Gateway(const ops::Link& line, GatewayOptions options);

    Answer Handle(const Request& request);

    // The module's identification for FC 43 / 14, from its first use; 0 or the exception.
    uint8_t Identification(uint8_t unit, ops::Identity& identity);

    // The units that answered so far.
    std::vector<uint8_t> KnownUnits() const;

  private:
    // The unit, identified on first use; nullptr with the exception that refuses it.
    Unit* UnitFor(uint8_t address, uint8_t& exception);

    using Clock = std::chrono::steady_clock;
    struct BackOff {
        Clock::time_point until;
        std::chrono::seconds wait{0};
    };

    ops::Link line_;
    GatewayOptions options_;
    std::map<uint8_t, Unit> units_;
    std::map<uint8_t, BackOff> absent_; // units that did not answer, until when
};

} // namespace dx::gateway
