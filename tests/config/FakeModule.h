// A module for the dialog tests, behind the scripted fake driver: a file of
// configuration registers that reads and writes of registers act on, faults at chosen
// requests, and a hook that runs at every request (to look at the dialog meanwhile).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Dekl.h"

namespace cfgtest {

using Frame = std::vector<uint32_t>;

// The request words of a register read and write, as the driver gets them.
Frame ReadFrame(uint8_t address, uint8_t r);
Frame WriteFrame(uint8_t address, uint8_t r, uint8_t v);

class FakeModule {
  public:
    // Binds the fake library of the kind and marks the record's connection open.
    explicit FakeModule(dx::TData& data, unsigned kind = dx::ikSerial);
    ~FakeModule();
    FakeModule(const FakeModule&) = delete;
    FakeModule& operator=(const FakeModule&) = delete;

    std::map<uint8_t, uint8_t> registers; // a register not listed reads 0
    // Reads of this register give another value than the one last written.
    std::optional<uint8_t> corruptRegister;
    // From this request on (0 = the first), the driver gives this code.
    std::optional<size_t> failFrom;
    uint32_t failCode = 0;
    // Runs at each request with its index, before the reply is made.
    std::function<void(size_t)> onRequest;

    std::vector<Frame> Sent() const;

  private:
    dx::TData& data_;
};

} // namespace cfgtest
