/*
 * Backs up a list of modules one at a time. Each module is identified, read whole, turned into a
 * configuration file and saved under a BackupFileName name, and the result is recorded as one
 * BackupReport entry. The stop check runs before each module and during its read. The progress
 * callback can end the run after any module. BackupSummary and BackupEntryText render a report for
 * the user.
 */
#include "LineBackup.h"

#include <cstdio>

#include "ConfigFile.h"
#include "SystemErrorTr.h"
#include "Tr.h"

namespace dx::ops {

std::string BackupFileName(uint8_t address, const std::string& model) {
    char head[16];
    // Address 5 becomes "05". The address is at most 255, so "adresa-", three digits, the dash and
    // the terminator fit in 16 bytes.
    std::snprintf(head, sizeof head, "adresa-%02u-", static_cast<unsigned>(address));
    std::string name = head;
    // An empty model becomes "modul". Other characters are kept or replaced, so address 7 and "DX
    // 612" give "adresa-07-DX_612.dxcfg".
    for (char c : model.empty() ? std::string("modul") : model) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        name += plain ? c : '_';
    }
    return name + ".dxcfg";
}

size_t BackupReport::Saved() const {
    size_t n = 0;
    for (const BackupEntry& e : modules)
        n += e.saved ? 1 : 0;
    return n;
}

BackupReport BackupLine(const Link& line, const std::vector<uint8_t>& addresses,
                        const std::filesystem::path& folder, const std::string& note,
                        const StopCheck& stop, const BackupProgress& progress) {
    BackupReport report;
    std::error_code ec;
    // A failure here is kept in ec instead of ending the backup. Each module reached then gets an
    // entry carrying that error, so the report still lists the addresses.
    std::filesystem::create_directories(folder, ec);
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (stop()) {
            report.stopped = true;
            break;
        }
        Link link = line;
        link.address = addresses[i];
        BackupEntry entry;
        entry.address = addresses[i];
        Identity identity;
        TModuleConfig config;
        if (ec) {
            entry.failure = Fill(Tr("dx::ops::LineBackup", "složku %1 nelze vytvořit: %2"),
                                 {folder.string(), SystemErrorTr(ec)});
        } else if (Outcome o = Identify(link, identity); !o.ok()) {
            entry.failure = o.text;
        } else {
            entry.model = identity.model;
            entry.file = folder / BackupFileName(entry.address, identity.model);
            const ReadResult read =
                ReadConfig(link, config, [&](size_t, size_t) { return !stop(); });
            // A stop during the read ends the run without recording this module at all.
            if (read.stopped) {
                report.stopped = true;
                break; // nothing of this module is written
            }
            if (!read.outcome.ok()) {
                entry.failure = read.outcome.text;
            } else {
                const ConfigFile file = ConfigFileOf(config, identity, note);
                if (std::string why = UnsavableReason(file); !why.empty())
                    entry.failure = why;
                else if (std::error_code saveError = SaveConfigFile(entry.file, file))
                    entry.failure = SystemErrorTr(saveError);
                else
                    entry.saved = true;
            }
        }
        report.modules.push_back(entry);
        if (progress && !progress(i + 1, addresses.size(), report.modules.back())) {
            // Counts as stopped only when addresses remain, so a false after the last module still
            // leaves a complete report.
            report.stopped = i + 1 < addresses.size();
            break;
        }
    }
    return report;
}

std::string BackupSummary(const BackupReport& report, size_t asked) {
    const size_t saved = report.Saved();
    // failed counts every entry not saved. Addresses never reached are neither saved nor failed;
    // they are reported as asked minus the entries, so asked must be at least the number of
    // entries.
    const size_t failed = report.modules.size() - saved;
    std::string text = Fill(Tr("dx::ops::LineBackup", "uloženo %1 z %2 modulů, %3 selhalo"),
                            {std::to_string(saved), std::to_string(asked), std::to_string(failed)});
    if (report.stopped)
        text += Fill(Tr("dx::ops::LineBackup", ", zastaveno – %1 modulů nezkoušeno"),
                     {std::to_string(asked - report.modules.size())});
    return text;
}

std::string BackupEntryText(const BackupEntry& entry) {
    const std::string head =
        Fill(Tr("dx::ops::LineBackup", "adresa %1: "), {std::to_string(entry.address)});
    if (entry.saved) return head + entry.model + " → " + entry.file.filename().string();
    return head + entry.failure;
}

} // namespace dx::ops
