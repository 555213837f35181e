// dx61x overview and dx61x config backup: every module of a line at a glance, once or
// round after round, and every module's configuration saved into a folder, one file each.
// The addresses come from --addresses, or from the last bus scan the settings file keeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace dx::ops {
struct ConnectionSpec;
}

namespace dx::cli {

struct OverviewArguments {
    std::string addresses; // --addresses as given
    bool addressesGiven = false;
    std::string folder;                             // config backup DIR
    std::string note;                               // config backup --note
    std::vector<uint8_t> list;                      // resolved before the line is opened
    std::optional<std::chrono::milliseconds> watch; // overview --watch
};

// The default interval between the starts of two rounds of overview --watch, in ms.
inline constexpr int kOverviewWatchMs = 1000;

// Takes the addresses: --addresses, else the last scan's in the settings file. The
// message that refuses them (how to give them), or "".
std::string ResolveAddresses(OverviewArguments& args, const std::filesystem::path& settingsFile);

// Runs the overview on the connection: one round, or rounds until Ctrl+C with --watch.
// Exit 0 when every module answered in the (last) round, 1 otherwise; with --watch,
// Ctrl+C and SIGTERM end it with 0.
int RunOverview(const OverviewArguments& args, const ops::ConnectionSpec& spec, bool json,
                std::ostream& out, std::ostream& err);

// Saves every module's configuration into the folder; exit 0 only when every module
// was saved.
int RunBackup(const OverviewArguments& args, const ops::ConnectionSpec& spec, bool json,
              std::ostream& out, std::ostream& err);

} // namespace dx::cli
