#include "ConfigFileCommands.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "Arguments.h"
#include "CommandCodes.h"
#include "Commands.h"
#include "Tr.h"

namespace dx::cli {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kWriteDoneText = DX_TR_NOOP("dx61x", "Konfigurace zapsána.");
constexpr const char* kVerifyFailedText = DX_TR_NOOP("dx61x", "Chyba zápisu dat.");
constexpr const char* kRestartNeededText =
    DX_TR_NOOP("dx61x", "Nové komunikační parametry platí po restartu modulu (dx61x restart).");

const char* ActionName(ConfigFileAction a) {
    switch (a) {
    case ConfigFileAction::Save:
        return "config save";
    case ConfigFileAction::Diff:
        return "config diff";
    case ConfigFileAction::Load:
        return "config load";
    }
    return "";
}

class Reply {
  public:
    Reply(const ConfigFileRequest& r, std::ostream& out, std::ostream& err)
        : r_(r), out_(out), err_(err) {}

    void Document(json doc, bool ok) {
        if (!r_.json) return;
        json head = {{"command", ActionName(r_.action)}, {"ok", ok}, {"file", r_.path}};
        for (const auto& [key, value] : doc.items())
            head[key] = value;
        out_ << head.dump() << std::endl;
    }
    int Done(json doc, const std::string& text) {
        Document(std::move(doc), true);
        if (!r_.json) out_ << text << std::endl;
        return kExitDone;
    }
    int Fail(int code, const std::string& text, json doc = json::object()) {
        doc["error"] = {{"text", text}};
        Document(std::move(doc), false);
        err_ << "dx61x: " << text << std::endl;
        return code;
    }
    // Text mode only: lines that come before the result.
    void Lines(const std::string& text) {
        if (!r_.json) out_ << text;
    }
    int ModuleFailure(const ops::Outcome& o, json doc = json::object()) {
        doc["error"] = {{"code", o.status}, {"text", o.text}};
        Document(std::move(doc), false);
        err_ << "dx61x: " << o.text << Tr("dx61x", " (kód ") << o.status << ")" << std::endl;
        return kExitModuleError;
    }

  private:
    const ConfigFileRequest& r_;
    std::ostream& out_;
    std::ostream& err_;
};

json RowJson(const ops::SettingRow& row) {
    return {{"register", row.reg},       {"key", row.key},
            {"setting", row.label},      {"module", row.module},
            {"file", row.file},          {"module_text", row.moduleText},
            {"file_text", row.fileText}, {"group", ops::GroupName(row.group)}};
}

bool IsCommunication(uint8_t reg) {
    for (const uint8_t c : ops::GroupRegisters(ops::ConfigGroup::Communication))
        if (c == reg) return true;
    return false;
}

// Identity and the whole configuration, or the exit code of the failure.
std::optional<int> ReadModule(const ops::Link& link, ops::Identity& id, TModuleConfig& config,
                              Reply& reply) {
    if (ops::Outcome o = ops::Identify(link, id); !o.ok()) return reply.ModuleFailure(o);
    if (ops::ReadResult r = ops::ReadConfig(link, config); !r.outcome.ok())
        return reply.ModuleFailure(r.outcome);
    return std::nullopt;
}

int Save(const ConfigFileRequest& r, const ops::Link& link, Reply& reply) {
    ops::Identity id;
    TModuleConfig config;
    if (auto code = ReadModule(link, id, config, reply)) return *code;
    const ops::ConfigFile file = ops::ConfigFileOf(config, id, r.note);
    if (const std::error_code ec = ops::SaveConfigFile(r.path, file))
        return reply.Fail(kExitModuleError, "soubor " + r.path + " nelze zapsat: " + ec.message());
    return reply.Done(
        {{"model", file.model}, {"firmware", file.firmware}, {"date", file.date}},
        Fill(Tr("dx61x", "Konfigurace modulu %1 uložena do souboru %2."), {id.name, r.path}));
}

int Diff(const ConfigFileRequest& r, const ops::Link& link, Reply& reply) {
    ops::Identity id;
    TModuleConfig config;
    if (auto code = ReadModule(link, id, config, reply)) return *code;
    json rows = json::array();
    std::string text;
    for (const ops::SettingRow& row : ops::CompareConfig(config, r.file->config)) {
        if (!row.differs()) continue;
        rows.push_back(RowJson(row));
        text += row.label + ": v modulu " + row.moduleText + ", v souboru " + row.fileText + "\n";
    }
    json warnings = json::array();
    for (const std::string& w : ops::CompatibilityWarnings(*r.file, id, true)) {
        warnings.push_back(w);
        text += Tr("dx61x", "Upozornění: ") + w + "\n";
    }
    text += rows.empty()
                ? std::string(Tr("dx61x", "Modul má konfiguraci ze souboru."))
                : Fill(Tr("dx61x", "Rozdílná nastavení: %1."), {std::to_string(rows.size())});
    return reply.Done({{"model", id.model},
                       {"firmware", id.version},
                       {"same", rows.empty()},
                       {"differences", rows},
                       {"warnings", warnings}},
                      text);
}

int Load(const ConfigFileRequest& r, const ops::Link& link, Reply& reply) {
    ops::Identity id;
    TModuleConfig config;
    if (auto code = ReadModule(link, id, config, reply)) return *code;
    // A file for another model, or one that asks for what the firmware lacks, is not
    // written from the command line: the program's window asks first instead.
    const auto warnings = ops::CompatibilityWarnings(*r.file, id, r.withCommunication);
    if (!warnings.empty()) {
        std::string text;
        for (const std::string& w : warnings)
            text += w + " ";
        return reply.Fail(kExitUsage, text + Tr("dx61x", "Nic nebylo zapsáno."));
    }
    const auto rows = ops::CompareConfig(config, r.file->config);
    const std::vector<uint8_t> regs = ops::RegistersToWrite(rows, r.withCommunication);
    json planned = json::array();
    std::string plan;
    for (const ops::SettingRow& row : rows)
        if (std::find(regs.begin(), regs.end(), row.reg) != regs.end()) {
            planned.push_back(RowJson(row));
            plan += row.label + ": " + row.moduleText + " -> " + row.fileText + "\n";
        }
    if (regs.empty())
        return reply.Done({{"dry_run", r.dryRun}, {"registers", json::array()}},
                          Tr("dx61x", "Modul už má nastavení ze souboru, není co zapsat."));
    if (r.dryRun)
        return reply.Done({{"dry_run", true}, {"planned", planned}},
                          plan + Tr("dx61x", "Nic nebylo zapsáno (--dry-run)."));

    const ops::WriteReport report = ops::WriteRegisters(link, regs, r.file->config);
    json registers = json::array();
    bool communication = false;
    for (const ops::RegisterResult& one : report.registers) {
        json entry = {{"register", one.reg},
                      {"setting", ops::SettingLabel(one.reg)},
                      {"written", one.wanted},
                      {"result", WriteStateName(one.state)}};
        if (one.state == ops::WriteState::Verified || one.state == ops::WriteState::Mismatch)
            entry["read_back"] = one.readBack;
        if (one.state == ops::WriteState::Failed)
            entry["error"] = {{"code", one.outcome.status}, {"text", one.outcome.text}};
        registers.push_back(entry);
        communication =
            communication || (one.state == ops::WriteState::Verified && IsCommunication(one.reg));
    }
    std::string lines;
    for (const std::string& l : ops::WriteReportLines(report))
        lines += l + "\n";
    const ops::RegisterResult* problem = report.firstProblem();
    if (problem) reply.Lines(lines);
    if (problem && problem->state == ops::WriteState::Failed)
        return reply.ModuleFailure(problem->outcome, {{"registers", registers}});
    if (problem)
        return reply.Fail(kExitVerify,
                          std::string(Tr("dx61x", kVerifyFailedText)) + Tr("dx61x", " (registr ") +
                              std::to_string(problem->reg) + ")",
                          {{"registers", registers}});
    std::string text = lines + Tr("dx61x", kWriteDoneText);
    if (communication) text += std::string("\n") + Tr("dx61x", kRestartNeededText);
    return reply.Done({{"registers", registers}, {"restart_needed", communication}}, text);
}

} // namespace

std::string CheckConfigFile(ConfigFileRequest& request) {
    if (request.action == ConfigFileAction::Save) return {};
    const ops::ConfigFileParse p = ops::LoadConfigFile(request.path);
    if (!p.file) return request.path + ": " + p.error.message;
    request.file = p.file;
    return {};
}

int RunConfigFile(const ConfigFileRequest& request, const ops::Link& link, std::ostream& out,
                  std::ostream& err) {
    Reply reply(request, out, err);
    switch (request.action) {
    case ConfigFileAction::Save:
        return Save(request, link, reply);
    case ConfigFileAction::Diff:
        return Diff(request, link, reply);
    case ConfigFileAction::Load:
        return Load(request, link, reply);
    }
    return kExitUsage;
}

} // namespace dx::cli
