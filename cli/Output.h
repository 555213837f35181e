// Where every command's result goes: one JSON document per result on standard output
// (with --json), or Czech text, and the errors on standard error. Every document has the
// same head: "command" (the full name), "ok" and "line" (the line talked on); a failed
// one has "error" with "code", "source" and "text" (docs/dx61x.schema.json).
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

#include "Link.h"

namespace dx::cli {

using json = nlohmann::ordered_json;

// What an error's code counts: a driver or module status, or our own exit codes.
enum class ErrorSource { Module, Usage, File, Verify, Signal, Internal };

class Output {
  public:
    // Without a line (nullptr: none was resolved) "line" is null.
    Output(std::string command, bool jsonMode, const ops::ConnectionSpec* spec, std::ostream& out,
           std::ostream& err);
    bool jsonMode() const { return json_; }

    // In JSON mode, one document: the head, then the fields given.
    void Document(const json& doc, bool ok);
    // A successful result: the document, or the text (printed safely).
    void Result(const json& doc, const std::string& text);
    // Text mode only: lines that come before the result or the failure.
    void Lines(const std::string& text);

    // A failure the module or the driver reported: exit 1, its code and text, and in text
    // the line it happened on.
    int Failure(const ops::Outcome& o, const std::string& prefix = {}, const json& more = {});
    // Any other failure: the document and the message; gives the code.
    int Fail(int exitCode, ErrorSource source, const std::string& text, const json& more = {},
             int code = -1);
    // Ended by a signal: what was done is in `more`; exit 128 + signal.
    int Stopped(int signal, const std::string& done, const json& more = {});

    // Whether standard output failed to take something written to it: a command that
    // goes on printing (a watch) ends at the first such failure.
    bool Lost() const { return !out_.good(); }

    std::ostream& err() { return err_; }
    const std::string& lineText() const { return lineText_; }

  private:
    void NoteLoss();

    std::string command_;
    bool json_;
    json line_;
    std::string lineText_;
    std::ostream& out_;
    std::ostream& err_;
};

const char* SourceName(ErrorSource source);

} // namespace dx::cli
