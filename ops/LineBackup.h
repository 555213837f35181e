// The backup of a line: every module of a list of addresses read whole (identification
// and every configuration register) and saved as a configuration file of its own in one
// folder, named by address and model ("adresa-05-DX-612.dxcfg"). Each file is written in
// one step, so a failed or stopped backup leaves whole files only. No Qt: the overview
// window and dx61x config backup share it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Link.h"
#include "Operations.h"
#include "Overview.h"

namespace dx::ops {

// "adresa-05-DX-612.dxcfg": the address in at least two digits, the model as the module
// names it (characters other than letters, digits, '-', '_' and '.' become '_').
std::string BackupFileName(uint8_t address, const std::string& model);

// What became of one module.
struct BackupEntry {
    uint8_t address = 0;
    std::string model;          // empty when the module could not be identified
    std::filesystem::path file; // the file written, or the one meant
    bool saved = false;
    std::string failure; // why not, in the program's language (empty when saved)
};

struct BackupReport {
    std::vector<BackupEntry> modules; // in the order asked; those not reached are left out
    bool stopped = false;
    size_t Saved() const;
    bool complete(size_t asked) const {
        return !stopped && modules.size() == asked && Saved() == asked;
    }
};

// Told after each module: modules done, their number, the entry; false stops the backup
// before the next module (a module under way is finished or left whole).
using BackupProgress = std::function<bool(size_t done, size_t total, const BackupEntry& last)>;

// Backs up the modules at the addresses into the folder (made when missing) on the open
// line; the note goes into every file. `stop` is asked between registers too.
BackupReport BackupLine(const Link& link, const std::vector<uint8_t>& addresses,
                        const std::filesystem::path& folder, const std::string& note,
                        const StopCheck& stop, const BackupProgress& progress = {});

// "uloženo 15 z 16 modulů, 1 selhal": the summary line, in the program's language.
std::string BackupSummary(const BackupReport& report, size_t asked);
// "adresa 5: DX-612 → adresa-05-DX-612.dxcfg" or "adresa 7: <why>": one entry's line.
std::string BackupEntryText(const BackupEntry& entry);

} // namespace dx::ops
