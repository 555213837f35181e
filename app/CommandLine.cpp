/*
 * Turns the arguments after the program's name into a CommandLine: Run with an optional
 * configuration file, Help, Version, or Refuse with a one-line reason. ParseCommandLine walks the
 * arguments once, left to right: --help and --version end the walk at once, --lang is checked and
 * skipped, the first argument that looks like a configuration file or names an existing path
 * becomes the file, and each remaining argument must be a Qt option from the table, with its
 * value's presence checked but not kept. AnswerCommandLine prints the help, the version or the
 * refusal and gives the exit code, or gives nothing so that the window opens.
 */
#include "CommandLine.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "Language.h"
#include "ProgramVersion.h"
#include "SettingsLocationText.h"
#include "StandardStreams.h"

namespace dx {
namespace {

// The options QGuiApplication and QApplication take for themselves, with one dash or
// two, and whether a value follows (as the next argument or after '=').
struct QtOption {
    // The option's name without its dashes.
    std::string_view name;
    bool takesValue;
};
// Looked up by exact, case-sensitive name; a name not listed here is refused.
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"display", true},
    {"geometry", true},
    {"name", true},
    {"style", true},
    {"stylesheet", true},
    {"qmljsdebugger", true},
    {"fontengine", true},
    {"dialogs", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

// A heading line, then the text in lines of at most 80 characters indented by two.
std::string WrappedParagraph(std::string_view heading, std::string_view text) {
    // The heading on a line of its own, after an empty line.
    std::string out = "\n" + std::string(heading) + "\n";
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        // Splitting on single spaces gives empty words between two spaces, and those keep the
        // spacing: "a  b" stays "a  b".
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        // A word is added while the line, a space and the word fit in 78 characters, which with
        // the indent of two makes 80; a word longer than 78 stands unbroken on a line of its own,
        // as the line is then empty.
        if (!line.empty() && line.size() + 1 + word.size() > 78) {
            out += "  " + line + "\n";
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        // One past the space; after the last word start passes the text's end and the loop stops.
        start = end + 1;
    }
    // The last, unfinished line; an empty text gives only the heading.
    if (!line.empty()) out += "  " + line + "\n";
    return out;
}

const QtOption* FindQtOption(std::string_view name) {
    for (const QtOption& o : kQtOptions)
        if (o.name == name) return &o;
    return nullptr;
}

// Whether a path names something that is there (a file, a folder, a device).
bool Exists(const std::string& path) {
    // symlink_status makes a dangling link count as existing; the error_code overload turns a
    // failure into false instead of an exception.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

} // namespace

// A module configuration file, named by its suffix (as the desktop's file type is).
bool IsConfigFileName(std::string_view a) {
    constexpr std::string_view suffix = ".dxcfg";
    // The name must be longer than the suffix, so ".dxcfg" alone is refused, and must not start
    // with '-', so no option is taken for a file.
    if (a.size() <= suffix.size() || a[0] == '-') return false;
    const std::string_view end = a.substr(a.size() - suffix.size());
    // The last six characters are compared lower-cased with the suffix, so "A.DXCFG" is accepted;
    // the cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(end[i])) != suffix[i]) return false;
    return true;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    // A refusal returns a fresh CommandLine with the hint appended, so a file found earlier is
    // dropped.
    const auto refuse = [](std::string what) {
        return CommandLine{CommandLine::Action::Refuse, std::move(what) + " (try --help)"};
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "-h" || a == "--help") {
            line.action = CommandLine::Action::Help;
            return line; // the first of --help and --version wins, as with GNU programs
        }
        if (a == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (a == "--lang" || a.starts_with("--lang=")) {
            // "--lang" is six characters, so a longer argument is the "--lang=" form and its value
            // starts at index 7; "--lang=" alone hands an empty string to ParseLanguageName.
            const bool joined = a.size() > 6;
            if (!joined && i + 1 >= args.size()) return refuse("--lang needs a value");
            // The separate form takes the next argument whatever it is, even one starting with
            // '-'.
            const std::string value = joined ? std::string(a.substr(7)) : args[++i];
            if (!ParseLanguageName(value))
                return refuse("--lang takes cs or en, not '" + value + "'");
            // The language is only checked here; it is not stored in the result.
            continue;
        }
        // Only the first file is taken: for "a.dxcfg b.dxcfg" the second fails both file checks
        // and is refused as an unexpected argument.
        if (IsConfigFileName(a) && line.configFile.empty()) {
            line.configFile = args[i];
            continue;
        }
        // Any existing path is taken only while no file is set; Exists comes last, so arguments
        // starting with '-' never reach the filesystem.
        if (!a.empty() && a[0] != '-' && line.configFile.empty() && Exists(args[i])) {
            line.configFile = args[i];
            continue;
        }
        // A lone "-" and a bare word that names nothing are refused.
        if (a.size() < 2 || a[0] != '-') return refuse("unexpected argument " + args[i]);
        // One dash or two: "--platform=xcb" leaves "platform=xcb", cut below to "platform" with
        // joinedValue true.
        std::string_view name = a.substr(a[1] == '-' ? 2 : 1);
        const size_t eq = name.find('=');
        const bool joinedValue = eq != std::string_view::npos;
        name = name.substr(0, eq);
        const QtOption* qt = FindQtOption(name);
        // The message names the option without any "=value".
        if (!qt) return refuse("unknown option " + std::string(a.substr(0, a.find('='))));
        // ++i skips the value; "-platform" as the last argument is refused with "-platform needs a
        // value".
        if (qt->takesValue && !joinedValue && ++i >= args.size())
            return refuse(std::string(a) + " needs a value");
        // A flag given a value, such as "-reverse=1", is refused.
        if (!qt->takesValue && joinedValue)
            return refuse(std::string(a.substr(0, a.find('='))) + " takes no value");
    }
    // Run, with configFile empty when no file was given.
    return line;
}

std::string ProgramHelpText() {
    return R"(Usage: w_dx610 [OPTION]...
  or:  w_dx610 [OPTION]... FILE.dxcfg
Configure and service DX-610 to DX-614 digital I/O modules: open a connection to a
module (serial port with QLink-2 or Modbus RTU, LAN or USB converter, interface card),
identify it, read, edit and write its configuration, and watch and drive its inputs,
outputs, counters and status register. Without hardware, the virtual module
dx61x-sim stands for a module.

With FILE.dxcfg, a module configuration file (as opening it from the desktop does), the
window opens at "Load configuration from file to module…" for that file. Another file
that exists is opened the same way when it holds a configuration; when not, a message
says why it was not loaded.

      --lang cs|en  the language of the windows: Czech or English; without it the
                    locale chooses (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): Czech for
                    cs and sk and for the C locale or none, English for any other
  -h, --help        show this text and stop
      --version     show the version and stop

Qt's own options are taken too, for example -platform NAME, -style NAME, -reverse,
-qwindowgeometry GEOMETRY and -display DISPLAY.

Files:
  W_dx610.ini           the settings (below)
  FILE.dxcfg            a module's configuration, saved by the program or by
                        dx61x config save
  ~/.config/w_dx610/ports/COMn
                        a link that makes COM port number n stand for a device
  W_dx610_Napoveda.pdf  the user guide, opened by "Nápověda": from the working
                        folder when it holds one, else from <prefix>/share/w_dx610
                        (/usr/share/w_dx610 from the Debian package)
  W_dx610_Help.pdf      the English user guide, opened by "Help" in English, from
                        the same folders
  /usr/share/doc/w-dx610/
                        dx61x.md, gateway.md, dx61x.schema.json, config-file.md:
                        the command line, its Modbus TCP gateway, its JSON output
                        and the configuration file format
  w_dx610_en.qm         the English translation: translations/ beside the program,
                        or <prefix>/share/qt6/translations when installed

Exit status:
  0  the window was closed
  1  this help or the version could not be written
  2  a wrong command line
)" + WrappedParagraph("Settings:", kSettingsLocationEnglish);
}

std::string ProgramVersionText() {
    return VersionText("w_dx610");
}

namespace {

// An answer that could not be written is a failure (exit 1), said on standard error
// when that still takes text.
int Finish(int code) {
    return FinishStandardStreams(code, [](const std::error_code& why) {
        // The error's message is appended only when an error_code is set.
        return "w_dx610: standard output cannot be written" + (why ? ": " + why.message() : "");
    });
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv) {
    // argv[0], the program's name, is skipped.
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Run:
        return std::nullopt;
    case CommandLine::Action::Help:
        std::fputs(ProgramHelpText().c_str(), stdout);
        return Finish(0);
    case CommandLine::Action::Version:
        std::fputs(ProgramVersionText().c_str(), stdout);
        return Finish(0);
    case CommandLine::Action::Refuse:
        // The program's name goes first; error already holds the reason and the hint.
        std::fprintf(stderr, "w_dx610: %s\n", line.error.c_str());
        return Finish(2);
    }
    // Reached only for an action value outside the enum, treated as Run.
    return std::nullopt;
}

} // namespace dx
