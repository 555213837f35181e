// A save that cannot complete: the file size limit, a full file system and a
// read-only one. The old file stays as it was, no temporary file is left, the save
// reports why, and the main window's message names the reason in Czech.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Dekl.h"
#include "SaveFailure.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

dx::TData NewRecord() {
    dx::TData d;
    d.Kind = dx::ikLanConverter;
    d.Address = 9;
    d.IpAddress = "10.1.2.3";
    return d;
}

// Saves over an existing file that must survive; "" when all held, else what did not.
// The error the save gave must be `expected`.
std::string SaveMustFailKeepingOld(const fs::path& file, const std::string& old, std::errc expected,
                                   const std::string& reason) {
    const dx::TData d = NewRecord();
    const dx::SaveResult r = dx::SaveSettings(&d, file);
    if (r.ok()) return "the save succeeded";
    if (r.error != expected) return "the save gave: " + r.error.message();
    if (dxtest::ReadFile(file) != old) return "the old file changed";
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind(".W_dx610.ini.", 0) == 0)
            return "a temporary file was left: " + entry.path().filename().string();
    const std::string text = dx::SaveFailureText(r);
    if (text.find(file.string()) == std::string::npos || text.find(reason) == std::string::npos)
        return "the message does not say which file and why: " + text;
    return "";
}

// A settings file from an earlier run, several kinds' sections in it.
std::string OldFile(const fs::path& file) {
    dx::TData d;
    d.Kind = dx::ikSerialModbus;
    d.Parity = 2;
    d.ComPort = 4;
    if (!dx::SaveSettings(&d, file).ok()) return "";
    return dxtest::ReadFile(file);
}

// The file size limit (as a quota or a small file system would stop a big write):
// the write fails with EFBIG instead of the process being killed.
TEST(FullDisk, FileSizeLimitKeepsTheOldFile) {
    dxtest::TempDir dir;
    const fs::path file = dir / "W_dx610.ini";
    const std::string old = OldFile(file);
    ASSERT_FALSE(old.empty());
    const auto child = dxtest::RunInChild([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{32, 32}; // far less than the new file needs
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::strerror(errno);
        return SaveMustFailKeepingOld(file, old, std::errc::file_too_large,
                                      "soubor je příliš velký");
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.text, "");
}

// A small tmpfs in a mount namespace of the child's own: filled up, then made read-only.
TEST(FullDisk, FullAndReadOnlyFileSystemKeepTheOldFile) {
    dxtest::TempDir dir;
    const fs::path mountPoint = dir / "disk";
    fs::create_directory(mountPoint);
    const fs::path file = mountPoint / "W_dx610.ini";
    const auto child = dxtest::RunInChild([&]() -> std::string {
        std::string why;
        if (!dxtest::EnterPrivateMounts(why)) return "SKIP " + why;
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            return std::string("SKIP mount tmpfs: ") + std::strerror(errno);
        const std::string old = OldFile(file);
        if (old.empty()) return "the old file could not be written";
        // Fill every block that is left.
        const int fd = ::open((mountPoint / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
        std::string full =
            SaveMustFailKeepingOld(file, old, std::errc::no_space_on_device, "disk je plný");
        if (!full.empty()) return "full: " + full;
        ::unlink((mountPoint / "filler").c_str());
        if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("SKIP remount read-only: ") + std::strerror(errno);
        std::string readOnly = SaveMustFailKeepingOld(file, old, std::errc::read_only_file_system,
                                                      "disk je určen jen pro čtení");
        if (!readOnly.empty()) return "read-only: " + readOnly;
        return "";
    });
    ASSERT_TRUE(child.exited);
    if (child.text.rfind("SKIP ", 0) == 0)
        GTEST_SKIP() << "this machine allows no private tmpfs: " << child.text.substr(5);
    EXPECT_EQ(child.text, "");
}

// A folder without write permission (as a user other than root sees it).
TEST(FullDisk, FolderWithoutWritePermissionKeepsTheOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder; the read-only mount test covers this";
    dxtest::TempDir dir;
    const fs::path file = dir / "W_dx610.ini";
    const std::string old = OldFile(file);
    ASSERT_FALSE(old.empty());
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(SaveMustFailKeepingOld(file, old, std::errc::permission_denied, "přístup odepřen"),
              "");
}

} // namespace
