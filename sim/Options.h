// The command line of dx61x-sim.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VirtualModule.h"

namespace dxsim {

struct FaultOption {
    uint8_t address = 0;
    Fault fault = Fault::None;
    int everyNth = 1;
};

struct Options {
    std::vector<ModuleSetup> modules; // one default module when none is given
    std::optional<uint16_t> udpPort;  // 0 = a free port
    bool pty = false;
    std::vector<unsigned> comPorts;
    std::chrono::milliseconds pulse{0};
    std::vector<FaultOption> faults;
    std::optional<std::chrono::milliseconds> lateDelay;
    bool pace = false;                       // the serial line keeps a real line's time
    std::chrono::milliseconds replyDelay{0}; // before every reply
    bool console = true;
    bool help = false;
    bool version = false;
};

// The options (GNU style: --opt=value and --opt value alike, unambiguous abbreviations of
// long options), or a message that says what is wrong. Without --udp, --pty and --com the
// bus serves both a pseudo-terminal and UDP on a free port.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args);

std::string UsageText();
// What --version prints.
std::string VersionText();

// Small parsers shared with the console. Numbers are decimal or 0x hexadecimal.
std::optional<unsigned long> ParseNumber(const std::string& text, unsigned long max);
// "500ms", "2s" or a plain number of milliseconds.
std::optional<std::chrono::milliseconds> ParseDuration(const std::string& text);

} // namespace dxsim
