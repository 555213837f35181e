/*
 * Locates the program's folder through /proc/self/exe and the user's configuration folder through
 * the environment. It tells an installed copy by matching the installed program directory's parts
 * against the end of the folder, and InstalledDocumentFolder builds on the prefix that match
 * leaves.
 */
#include "ProgramFolder.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace dx {

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Any failure gives an empty path.
    if (ec) return {};
    return exe.parent_path();
}

// Only absolute values count; an empty or relative variable is passed over, as the XDG rules ask.
std::filesystem::path UserConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "w_dx610";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".config" / "w_dx610";
    return {};
}

namespace {

// Under the installation prefix; the build gives the same folders to the install rules.
const std::filesystem::path kInstalledProgramDir = DX_INSTALLED_PROGRAM_DIR;
const std::filesystem::path kInstalledDocumentDir = DX_INSTALLED_DOCUMENT_DIR;

// The prefix the folder is installed under, or empty when it is no installed folder.
std::filesystem::path InstallPrefix(const std::filesystem::path& folder) {
    auto f = folder.lexically_normal();
    if (!f.has_filename()) f = f.parent_path(); // a trailing slash
    std::filesystem::path prefix = f;
    // Compares parts from the last one back. For a program directory lib/w_dx610, /usr/lib/w_dx610
    // matches w_dx610, then lib, and leaves /usr, while /opt/w_dx610 fails at the second part.
    for (auto part = kInstalledProgramDir.end(); part != kInstalledProgramDir.begin();) {
        --part;
        if (prefix.filename() != *part) return {};
        prefix = prefix.parent_path();
    }
    if (prefix.empty()) return f.is_absolute() ? "/" : ".";
    return prefix;
}

} // namespace

bool IsInstalledProgramFolder(const std::filesystem::path& folder) {
    return !folder.empty() && !InstallPrefix(folder).empty();
}

std::filesystem::path InstalledDocumentFolder(const std::filesystem::path& programFolder) {
    if (!IsInstalledProgramFolder(programFolder)) return {};
    return InstallPrefix(programFolder) / kInstalledDocumentDir;
}

bool FolderWritable(const std::filesystem::path& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace dx
