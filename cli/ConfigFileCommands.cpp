#include "ConfigFileCommands.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "Arguments.h"
#include "CommandCodes.h"
#include "CommandTexts.h"
#include "Commands.h"
#include "SafeText.h"
#include "Signals.h"
#include "SystemErrorTr.h"
#include "Tr.h"

namespace dx::cli {
namespace {

// A difference as the documents give it: the file's key (null for bits 4 to 7 of a bit
// register, which the file has no key for), the values as the file writes them, and the
// register's whole values.
json DifferenceJson(const ops::KeyDifference& d) {
    return {{"key", d.key ? json(d.key->name) : json(nullptr)},
            {"register", d.reg},
            {"setting", d.label},
            {"group", ops::GroupName(d.key ? d.key->group : ops::ConfigGroup::InputNegation)},
            {"module", d.moduleText},
            {"file", d.fileText},
            {"module_register", d.module},
            {"file_register", d.file}};
}

bool IsCommunication(uint8_t reg) {
    for (const uint8_t c : ops::GroupRegisters(ops::ConfigGroup::Communication))
        if (c == reg) return true;
    return false;
}

// Identity and the whole configuration, or the exit code of the failure.
std::optional<int> ReadModule(const ops::Link& link, ops::Identity& id, TModuleConfig& config,
                              Output& output) {
    if (ops::Outcome o = ops::Identify(link, id); !o.ok()) return output.Failure(o);
    const ops::ReadResult r = ops::ReadConfig(link, config, GoOn);
    if (!r.outcome.ok()) return output.Failure(r.outcome);
    if (r.stopped) return output.Stopped(StopSignal(), Tr("dx61x", "nic nezapsáno"));
    return std::nullopt;
}

// Whether the path is a file of its own to replace, or a stream to write into.
bool IsStream(const std::string& path) {
    if (path == "-") return true;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::error_code WriteStream(const std::string& path, const std::string& text) {
    const int fd = path == "-" ? STDOUT_FILENO
                               : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_APPEND);
    if (fd < 0) return {errno, std::generic_category()};
    std::error_code ec;
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR && !StopAsked()) continue;
        if (n <= 0) {
            ec = {errno, std::generic_category()};
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (fd != STDOUT_FILENO) ::close(fd);
    return ec;
}

int Save(const ConfigFileRequest& r, const ops::Link& link, Output& output) {
    ops::Identity id;
    TModuleConfig config;
    if (auto code = ReadModule(link, id, config, output)) return *code;
    const ops::ConfigFile file = ops::ConfigFileOf(config, id, r.note);
    // Never a file that loading would refuse, or one that says other values than the
    // module holds.
    if (const std::string why = ops::UnsavableReason(file); !why.empty())
        return output.Fail(
            kExitModuleError, ErrorSource::File,
            Fill(Tr("dx61x", "konfiguraci nelze uložit, %1 Soubor nebyl zapsán."), {why}));
    const bool stream = IsStream(r.path);
    const std::error_code ec = stream ? WriteStream(r.path, ops::FormatConfigFile(file))
                                      : ops::SaveConfigFile(r.path, file);
    if (ec)
        return output.Fail(
            kExitModuleError, ErrorSource::File,
            Fill(Tr("dx61x", "soubor %1 nelze zapsat: %2"), {r.path, SystemErrorTr(ec)}));
    const json doc = {
        {"file", r.path}, {"model", file.model}, {"firmware", file.firmware}, {"date", file.date}};
    // The file itself went to standard output: the message goes to standard error.
    if (r.path == "-") {
        output.err() << Fill(Tr("dx61x", "Konfigurace modulu %1 uložena na standardní výstup."),
                             {Printable(id.name)})
                     << std::endl;
        return kExitDone;
    }
    output.Result(doc, Fill(Tr("dx61x", "Konfigurace modulu %1 uložena do souboru %2."),
                            {Printable(id.name), r.path}));
    return kExitDone;
}

int Diff(const ConfigFileRequest& r, const ops::Link& link, Output& output) {
    ops::Identity id;
    TModuleConfig config;
    if (auto code = ReadModule(link, id, config, output)) return *code;
    json rows = json::array();
    std::string text;
    for (const ops::KeyDifference& d : ops::CompareKeys(config, r.file->config)) {
        rows.push_back(DifferenceJson(d));
        text += Fill(Tr("dx61x", "%1: v modulu %2, v souboru %3"),
                     {d.key ? d.key->name : d.label, d.moduleText, d.fileText}) +
                "\n";
    }
    json warnings = json::array();
    for (const std::string& w : ops::CompatibilityWarnings(*r.file, id, true)) {
        warnings.push_back(w);
        text += Tr("dx61x", "Upozornění: ") + w + "\n";
    }
    text += rows.empty()
                ? std::string(Tr("dx61x", "Modul má konfiguraci ze souboru."))
                : Fill(Tr("dx61x", "Rozdílná nastavení: %1."), {std::to_string(rows.size())});
    output.Result({{"file", r.path},
                   {"model", id.model},
                   {"firmware", id.version},
                   {"same", rows.empty()},
                   {"differences", rows},
                   {"warnings", warnings}},
                  text);
    return rows.empty() ? kExitDone : kExitDiffers;
}

// One register of a load as it is done (or, with --dry-run, as it would be): a line of
// text or a JSON line, flushed at once, so that a load that is killed leaves on its
// output every register it wrote and verified.
void Record(Output& output, const ops::RegisterResult& one, bool dryRun) {
    if (output.jsonMode()) {
        json row = {{"record", "register"}, {"dry_run", dryRun}};
        row.update(RegisterRowJson(one));
        // A register that read back different is a failure of its own: the verify error.
        if (one.state == ops::WriteState::Mismatch)
            row["error"] = {{"code", kExitVerify},
                            {"source", SourceName(ErrorSource::Verify)},
                            {"text", Tr("dx61x", kVerifyFailedText)}};
        output.Document(row, dryRun || one.state == ops::WriteState::Verified);
        return;
    }
    ops::WriteReport single;
    single.registers.push_back(one);
    std::string line = ops::WriteReportLines(single).front();
    if (dryRun)
        line = ops::SettingLabel(one.reg) + " = " + ops::ValueText(one.reg, one.wanted) + ": " +
               Tr("dx61x", "zapsalo by se (--dry-run)");
    output.Lines(line + "\n");
}

int Load(const ConfigFileRequest& r, const ops::Link& link, Output& output) {
    ops::Identity id;
    TModuleConfig config;
    if (auto code = ReadModule(link, id, config, output)) return *code;
    const json head = {{"file", r.path}, {"dry_run", r.dryRun}};
    // A file for another model, or one that asks for what the firmware lacks, is not
    // written from the command line: the program's window asks first instead.
    const auto warnings = ops::CompatibilityWarnings(*r.file, id, r.withCommunication);
    if (!warnings.empty()) {
        std::string text;
        for (const std::string& w : warnings)
            text += w + " ";
        json more = head;
        more["registers"] = json::array();
        return output.Fail(kExitUsage, ErrorSource::Usage,
                           text + Tr("dx61x", "Nic nebylo zapsáno."), more);
    }
    const auto rows = ops::CompareConfig(config, r.file->config);
    const std::vector<uint8_t> regs = ops::RegistersToWrite(rows, r.withCommunication);
    json planned = json::array();
    json leftOut = json::array();
    std::string plan;
    std::string leftOutText;
    for (const ops::KeyDifference& d : ops::CompareKeys(config, r.file->config)) {
        if (std::find(regs.begin(), regs.end(), d.reg) != regs.end()) {
            planned.push_back(DifferenceJson(d));
            plan +=
                (d.key ? d.key->name : d.label) + ": " + d.moduleText + " -> " + d.fileText + "\n";
        } else if (IsCommunication(d.reg)) {
            // Differs, but the communication settings are written only when asked for.
            leftOut.push_back(DifferenceJson(d));
            leftOutText += Fill(Tr("dx61x", "%1: v modulu %2, v souboru %3 (vynecháno, "
                                            "zapíše se jen s --with-communication)"),
                                {d.key ? d.key->name : d.label, d.moduleText, d.fileText}) +
                           "\n";
        }
    }
    // What is left out is a difference that remains: the exit code config diff gives.
    const int doneCode = leftOut.empty() ? kExitDone : kExitDiffers;
    json doc = head;
    if (regs.empty()) {
        doc["registers"] = json::array();
        doc["restart_needed"] = false;
        doc["left_out"] = leftOut;
        output.Result(
            doc, leftOut.empty()
                     ? std::string(Tr("dx61x", "Modul už má nastavení ze souboru, není co zapsat."))
                     : leftOutText + Tr("dx61x", "Nic nebylo zapsáno."));
        return doneCode;
    }
    if (r.dryRun) {
        for (const uint8_t reg : regs) {
            ops::RegisterResult one;
            one.reg = reg;
            one.wanted = ops::RegisterValue(r.file->config, reg);
            Record(output, one, true);
        }
        doc["registers"] = json::array();
        doc["restart_needed"] = false;
        doc["planned"] = planned;
        doc["left_out"] = leftOut;
        output.Result(doc, plan + leftOutText + Tr("dx61x", "Nic nebylo zapsáno (--dry-run)."));
        return doneCode;
    }

    // Register by register, each recorded as soon as it is written and read back.
    ops::WriteReport report;
    for (size_t k = 0; k < regs.size(); ++k) {
        if (k > 0 && StopAsked()) {
            report.stopped = true;
            for (size_t rest = k; rest < regs.size(); ++rest) {
                ops::RegisterResult skipped;
                skipped.reg = regs[rest];
                skipped.wanted = ops::RegisterValue(r.file->config, regs[rest]);
                report.registers.push_back(skipped);
            }
            break;
        }
        const ops::WriteReport one =
            ops::WriteRegisters(link, std::span(&regs[k], 1), r.file->config);
        report.registers.push_back(one.registers.front());
        Record(output, report.registers.back(), false);
        if (report.registers.back().state != ops::WriteState::Verified) {
            for (size_t rest = k + 1; rest < regs.size(); ++rest) {
                ops::RegisterResult skipped;
                skipped.reg = regs[rest];
                skipped.wanted = ops::RegisterValue(r.file->config, regs[rest]);
                report.registers.push_back(skipped);
            }
            break;
        }
    }
    json registers = json::array();
    bool communication = false;
    for (const ops::RegisterResult& one : report.registers) {
        registers.push_back(RegisterRowJson(one));
        communication =
            communication || (one.state == ops::WriteState::Verified && IsCommunication(one.reg));
    }
    doc["registers"] = registers;
    doc["restart_needed"] = communication;
    doc["left_out"] = leftOut;
    const ops::RegisterResult* problem = report.firstProblem();
    if (report.stopped ||
        (StopAsked() && problem && problem->state == ops::WriteState::NotWritten)) {
        size_t done = 0;
        for (const ops::RegisterResult& one : report.registers)
            done += one.state == ops::WriteState::Verified;
        return output.Stopped(StopSignal(),
                              Fill(Tr("dx61x", "zapsáno a ověřeno registrů %1 z %2"),
                                   {std::to_string(done), std::to_string(report.registers.size())}),
                              doc);
    }
    if (problem && problem->state == ops::WriteState::Failed)
        return output.Failure(problem->outcome, {}, doc);
    if (problem) {
        json more = doc;
        more["error"] = {{"register", problem->reg}};
        return output.Fail(kExitVerify, ErrorSource::Verify,
                           Fill(Tr("dx61x", "%1 (registr %2)"),
                                {Tr("dx61x", kVerifyFailedText), std::to_string(problem->reg)}),
                           more);
    }
    std::string text = leftOutText + Tr("dx61x", kWriteDoneText);
    if (communication) text += std::string("\n") + Tr("dx61x", kRestartNeededText);
    output.Result(doc, text);
    return doneCode;
}

// The bytes of a stream (standard input, a pipe, a process substitution), up to the cap.
ops::ConfigFileParse ReadStream(const std::string& path) {
    ops::ConfigFileParse refused;
    const int fd =
        path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        refused.error.message =
            Fill(Tr("dx61x", "Soubor %1 nelze přečíst: %2."),
                 {path, SystemErrorTr(std::error_code(errno, std::generic_category()))});
        return refused;
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR && !StopAsked()) continue;
        if (n < 0) {
            refused.error.message =
                Fill(Tr("dx61x", "Soubor %1 nelze přečíst: %2."),
                     {path, SystemErrorTr(std::error_code(errno, std::generic_category()))});
            break;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > kMaxConfigInput) {
            refused.error.message =
                Fill(Tr("dx61x", "Soubor %1 je delší než %2 bajtů, konfigurace to není."),
                     {path, std::to_string(kMaxConfigInput)});
            break;
        }
    }
    if (fd != STDIN_FILENO) ::close(fd);
    if (!refused.error.message.empty()) return refused;
    return ops::ParseConfigFile(bytes);
}

} // namespace

std::string CheckConfigFile(ConfigFileRequest& request) {
    if (request.action == ConfigFileAction::Save) return {};
    // Reading our own standard output (config diff /dev/stdout | cat) would wait for
    // ever for what we have not written yet: the same file is refused.
    struct stat in {
    }, out{};
    const bool inKnown = request.path == "-" ? ::fstat(STDIN_FILENO, &in) == 0
                                             : ::stat(request.path.c_str(), &in) == 0;
    if (inKnown && ::fstat(STDOUT_FILENO, &out) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino)
        return request.path + ": " +
               Tr("dx61x", "to je standardní výstup tohoto příkazu, z něj konfiguraci číst nelze.");
    const ops::ConfigFileParse p =
        IsStream(request.path) ? ReadStream(request.path) : ops::LoadConfigFile(request.path);
    // A message about the file as a whole names it already; one about its contents gets
    // the file's name in front, as a compiler's does.
    if (!p.file) return p.error.namesFile ? p.error.message : request.path + ": " + p.error.message;
    request.file = p.file;
    return {};
}

int RunConfigFile(const ConfigFileRequest& request, const ops::Link& link, Output& output) {
    switch (request.action) {
    case ConfigFileAction::Save:
        return Save(request, link, output);
    case ConfigFileAction::Diff:
        return Diff(request, link, output);
    case ConfigFileAction::Load:
        return Load(request, link, output);
    }
    return kExitUsage;
}

} // namespace dx::cli
