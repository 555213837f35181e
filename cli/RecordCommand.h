// dx61x record: the sampler's samples as CSV rows (or JSON documents), one per interval,
// each written and flushed as it is taken, until the duration is over or SIGINT/SIGTERM;
// with rotation for runs of weeks.
#pragma once

#include <iosfwd>
#include <set>
#include <string>

namespace CLI {
class App;
}

namespace dx::ops {
struct ConnectionSpec;
}

namespace dx::cli {

// The options of record as given; `given` names those on the command line.
struct RecordArguments {
    std::string interval, duration, output, rotateMb, keep;
    std::set<std::string> given;
};

// Adds the subcommand "record" and its options to the command line.
CLI::App* AddRecordCommand(CLI::App& app, RecordArguments& args);

// Checks the options; the message that refuses them, or "".
std::string CheckRecordArguments(const RecordArguments& args, bool json);

// Opens the line and records; gives the exit code: 0 at the end of the duration or on
// SIGINT/SIGTERM (the row under way finished), 1 when the line cannot be opened or the
// output cannot be written, 128 + N on SIGHUP or SIGPIPE.
int RunRecord(const RecordArguments& args, const ops::ConnectionSpec& spec, bool json,
              std::ostream& out, std::ostream& err);

} // namespace dx::cli
