// dx61x serve: the modules of the line as a Modbus TCP server (gateway/), until SIGTERM,
// SIGINT or SIGHUP.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace dx::ops {
struct ConnectionSpec;
}

namespace dx::cli {

// The options of serve as given (nullopt: not given).
struct ServeArguments {
    std::optional<std::string> listen, modules, maxClients, idleTimeout;
    bool readOnly = false, allowConfig = false;
};

// Adds the subcommand "serve" and its options to the command line.
CLI::App* AddServeCommand(CLI::App& app, ServeArguments& args);

// Checks the options; the message that refuses them, or "".
std::string CheckServeArguments(const ServeArguments& args);

// Opens the line and serves until SIGTERM or SIGINT (exit 0) or SIGHUP (129); gives the
// exit code.
int RunServe(const ServeArguments& args, const ops::ConnectionSpec& spec, bool verbose,
             std::ostream& out, std::ostream& err);

} // namespace dx::cli
