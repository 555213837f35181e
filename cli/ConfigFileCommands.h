// dx61x config save|diff|load: a module's whole configuration into a file, a file compared
// with the module, and a file written into the module (only what differs, each register
// read back).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "ConfigFile.h"
#include "Link.h"
#include "Output.h"

namespace dx::cli {

enum class ConfigFileAction { Save, Diff, Load };

struct ConfigFileRequest {
    ConfigFileAction action = ConfigFileAction::Save;
    std::string path;
    std::string note;               // save
    bool withCommunication = false; // load
    bool dryRun = false;            // load
    bool json = false;
    std::optional<ops::ConfigFile> file; // diff, load: the file, checked before anything is sent
};

// Checks the file of diff and load before the line is opened; an empty text when it is
// good, else why it is refused (nothing is sent then, exit code 2). "-" is standard
// input; a pipe or another file that is not regular is read whole too, up to
// kMaxConfigInput bytes.
std::string CheckConfigFile(ConfigFileRequest& request);
inline constexpr size_t kMaxConfigInput = 1 << 20;

// Carries the request out on an open line; gives the exit code. "config save -" writes
// the file to standard output.
int RunConfigFile(const ConfigFileRequest& request, const ops::Link& link, Output& output);

} // namespace dx::cli
