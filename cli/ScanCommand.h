// dx61x scan: the bus scan of the operations layer from the command line, with the scan
// dialog's options, progress on standard error, and the modules found as text or JSON.
#pragma once

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace dx::ops {
struct ConnectionSpec;
}

namespace dx::cli {

// The scan's own options as given (empty: not given).
struct ScanArguments {
    std::string from, to, speeds, parities, wait;
};

// Adds the subcommand "scan" and its options to the command line.
CLI::App* AddScanCommand(CLI::App& app, ScanArguments& args);

// Checks the options against the connection; the message that refuses them, or "".
std::string CheckScanArguments(const ScanArguments& args, const ops::ConnectionSpec& spec);

// Runs the scan on the connection; gives the exit code.
int RunScan(const ScanArguments& args, const ops::ConnectionSpec& spec, bool json,
            std::ostream& out, std::ostream& err);

} // namespace dx::cli
