// The command line of dx61x: what was asked for, every value checked before anything is
// sent, and the connection it names.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ConfigFileCommands.h"
#include "ConfigValues.h"
#include "Link.h"
#include "OverviewCommand.h"
#include "RecordCommand.h"
#include "ScanCommand.h"
#include "ServeCommand.h"

namespace dx::cli {

// The exit codes, as --help and the manual page give them.
enum ExitCode : int {
    kExitDone = 0,
    kExitModuleError = 1, // the module or the driver reported an error
    kExitUsage = 2,       // wrong usage: nothing was sent
    kExitVerify = 3,      // a written register did not read back as written
    kExitDiffers = 4,     // config diff: the module and the file differ
    kExitSignal = 128,    // plus the signal's number: ended by SIGINT, SIGTERM, SIGHUP, SIGPIPE
};

enum class Command {
    Identify,
    ConfigShow,
    ConfigSet,
    Inputs,
    Outputs,
    Counters,
    Counter,
    Status,
    StatusClear,
    Restart,
    Raw,
    ConfigFile, // config save|diff|load
    Scan,
    Serve,
    Record,
    Overview,     // overview: every module of the line at a glance
    ConfigBackup, // config backup DIR: every module's configuration into a folder
};

enum class CounterAction { Start, Stop, Clear, Preset };

// The connection options as given; an absent option is nullopt (flags false).
struct ConnectionOptions {
    std::optional<std::string> lan, com, device, parity, speed, address, isa, pciu, timeout,
        settings;
    bool modbus = false, usb = false, pci = false;
};

struct Invocation {
    ConnectionOptions connection;
    bool json = false;
    int verbose = 0; // -v 1, -vv 2: how much of every transaction goes to standard error
    Command command = Command::Identify;
    // config set: the settings in the order given, each with its text.
    std::vector<ops::Assignment> settings;
    // inputs, counters: the poll interval while watching.
    std::optional<std::chrono::milliseconds> watch;
    uint8_t outputs = 0;
    unsigned counter = 0;
    CounterAction action = CounterAction::Start;
    uint32_t preset = 0;
    // raw: command, object, D0 to D4.
    std::array<uint8_t, 7> raw{};
    // config save|diff|load.
    ConfigFileRequest configFile;
    ScanArguments scan;
    ServeArguments serve;
    RecordArguments record;
    // overview, config backup: the addresses, the folder, the watch interval.
    OverviewArguments overview;
};

// What the arguments came to: an invocation, or an exit code once help, the version or
// a usage message has been written.
using Parsed = std::variant<Invocation, int>;

Parsed ParseArguments(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The full name of the command ("config load", "counter"), as JSON documents give it.
std::string CommandName(const Invocation& invocation);

// The connection: the settings file's (found as the program finds it, or the file
// --settings names), with the options given laid over it. Gives the message that
// refuses the options, or an empty text.
std::string ResolveConnection(const ConnectionOptions& options, ops::ConnectionSpec& spec);
// The settings file the connection comes from: --settings, or the program's own.
std::filesystem::path SettingsFileOf(const ConnectionOptions& options);

// The default poll intervals of the live windows, in ms.
inline constexpr int kInputsWatchMs = 100;
inline constexpr int kCountersWatchMs = 100;

} // namespace dx::cli
