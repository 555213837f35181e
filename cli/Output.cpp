/*
 * Turns each command's result or failure into either one compact JSON document on the output
 * stream or Czech text, while error messages always go to the error stream. The head fields are
 * fixed at construction from the command name and the resolved line, so every document one Output
 * writes carries the same "command" and "line". Failure, Fail and Stopped build an "error" object,
 * write it through Document and return the exit code the caller should end with. A failed write to
 * the output stream is passed on through NoteOutputLost.
 */
#include "Output.h"

#include <cerrno>
#include <ostream>

#include "Arguments.h"
#include "LineText.h"
#include "SafeText.h"
#include "Signals.h"
#include "StandardStreams.h"
#include "Tr.h"

namespace dx::cli {

const char* SourceName(ErrorSource s) {
    switch (s) {
    case ErrorSource::Module:
        return "module";
    case ErrorSource::Usage:
        return "usage";
    case ErrorSource::File:
        return "file";
    case ErrorSource::Verify:
        return "verify";
    case ErrorSource::Signal:
        return "signal";
    case ErrorSource::Internal:
        return "internal";
    }
    // Reached only for a value outside the listed enumerators.
    return "internal";
}

Output::Output(std::string command, bool jsonMode, const ops::ConnectionSpec* spec,
               std::ostream& out, std::ostream& err)
    : command_(std::move(command)), json_(jsonMode), line_(spec ? LineJson(*spec) : json(nullptr)),
      lineText_(spec ? LineText(*spec) : std::string()), out_(out), err_(err) {}

void Output::Document(const json& doc, bool ok) {
    if (!json_) return;
    // The head keys come first; a key in doc with the same name replaces the head value in its
    // place, since ordered_json keeps insertion order.
    json head = {{"command", command_}, {"ok", ok}, {"line", line_}};
    for (const auto& [key, value] : doc.items())
        head[key] = value;
    // Cleared so that the errno NoteLoss passes on comes from this write, not from an earlier
    // call.
    errno = 0;
    out_ << JsonLine(head) << std::endl;
    NoteLoss();
}

void Output::NoteLoss() {
    if (!out_.good()) NoteOutputLost(errno);
}

void Output::Result(const json& doc, const std::string& text) {
    if (json_)
        Document(doc, true);
    else {
        errno = 0;
        out_ << Printable(text, true) << std::endl;
        NoteLoss();
    }
}

void Output::Lines(const std::string& text) {
    if (json_) return;
    errno = 0;
    out_ << Printable(text, true) << std::flush;
    NoteLoss();
}

int Output::Failure(const ops::Outcome& o, const std::string& prefix, const json& more) {
    json doc = {{"error", {{"code", o.status}, {"source", "module"}, {"text", o.text}}}};
    // update replaces whole top-level keys, so an "error" in more replaces the module error
    // entirely.
    if (more.is_object()) doc.update(more);
    Document(doc, false);
    const std::string code = std::to_string(o.status);
    err_ << "dx61x: " << Printable(prefix + o.text) << " "
         << (lineText_.empty()
                 ? Fill(Tr("dx61x", "(kód %1)"), {code})
                 : Fill(Tr("dx61x", "(kód %1; linka %2)"), {code, Printable(lineText_)}))
         << std::endl;
    return kExitModuleError;
}

int Output::Fail(int exitCode, ErrorSource source, const std::string& text, const json& more,
                 int code) {
    // The default code of -1 reports the exit code itself as the error code.
    json doc = {
        {"error",
         {{"code", code < 0 ? exitCode : code}, {"source", SourceName(source)}, {"text", text}}}};
    // Unlike Failure, an "error" object in more is merged field by field into the one built here,
    // so a caller can add fields or override "code" while "source" and "text" stay.
    if (more.is_object())
        for (const auto& [key, value] : more.items()) {
            if (key == "error")
                doc["error"].update(value);
            else
                doc[key] = value;
        }
    Document(doc, false);
    err_ << "dx61x: " << Printable(text, true) << std::endl;
    return exitCode;
}

int Output::Stopped(int signal, const std::string& done, const json& more) {
    const std::string text = Fill(Tr("dx61x", "přerušeno signálem %1"), {SignalName(signal)}) +
                             (done.empty() ? "" : "; " + done);
    return Fail(kExitSignal + signal, ErrorSource::Signal, text, more, kExitSignal + signal);
}

} // namespace dx::cli
