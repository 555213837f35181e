// dx61x config save|diff|load: a module's whole configuration into a file, a file compared
// with the module, and a file written into the module (only what differs, each register
// read back).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "ConfigFile.h"
#include "Link.h"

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
// good, else why it is refused (nothing is sent then, exit code 2).
std::string CheckConfigFile(ConfigFileRequest& request);

// Carries the request out on an open line; gives the exit code.
int RunConfigFile(const ConfigFileRequest& request, const ops::Link& link, std::ostream& out,
                  std::ostream& err);

} // namespace dx::cli
