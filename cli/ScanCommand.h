// dx61x scan: the bus scan of the operations layer from the command line, with the scan
// dialog's options, progress on standard error, and the modules found as text or JSON.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <set>
#include <string>

namespace CLI {
class App;
}

namespace dx::ops {
struct ConnectionSpec;
struct ScanProgress;
} // namespace dx::ops

namespace dx::cli {

// The scan's own options as given: `given` names those on the command line, so that
// an empty value ("--speeds ''") is refused rather than taken as not given.
struct ScanArguments {
    std::string from, to, speeds, parities, wait, retries;
    bool firstSpeed = false; // --first-speed
    bool noConfirm = false;  // --no-confirm: no confirming pass
    std::set<std::string> given;
    // Where the modules found are kept for the line overview ("Vyhledané adresy").
    std::filesystem::path settingsFile;
};

// Adds the subcommand "scan" and its options to the command line.
CLI::App* AddScanCommand(CLI::App& app, ScanArguments& args);

// Checks the options against the connection; the message that refuses them, or "".
std::string CheckScanArguments(const ScanArguments& args, const ops::ConnectionSpec& spec);

// The progress line of a terminal `columns` wide: never wider than columns - 1, so that
// it does not wrap and "\r" rewrites it in place.
std::string ProgressLine(const ops::ScanProgress& progress, int columns);

// Runs the scan on the connection; gives the exit code. As JSON, one document always
// ends the output: the modules and unidentified addresses found so far also on a
// failed line and on Ctrl+C.
int RunScan(const ScanArguments& args, const ops::ConnectionSpec& spec, bool json,
            std::ostream& out, std::ostream& err);

} // namespace dx::cli
