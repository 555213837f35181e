// The line console of dx61x-sim: a person sets inputs and faults and looks at outputs,
// counters and status registers while the bus serves. One command per line.
#pragma once

#include <string>

#include "VirtualBus.h"

namespace dxsim {

class Console {
  public:
    explicit Console(VirtualBus& bus) : bus_(bus) {}
    // Carries out one command line and gives what to print (may be empty).
    std::string Execute(const std::string& line);
    bool QuitAsked() const { return quit_; }

    static std::string HelpText();
    // One block per module: settings, inputs, outputs, counters, status, fault.
    static std::string Describe(const VirtualModule& m);

  private:
    VirtualBus& bus_;
    bool quit_ = false;
};

} // namespace dxsim
