#include "AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dx {
namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Closes a descriptor when it leaves scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The name mkstemp gives a temporary file of ours: the prefix and six letters or digits.
bool IsTempName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

bool SameFile(int fd, const std::string& path) {
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// A save holds a lock on its temporary file until it is renamed, and the lock goes with
// the process: a temporary file nobody holds was left by a save that was killed, and is
// removed here. A live save elsewhere keeps its lock, and its file.
void RemoveStaleTemps(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string path = entry.path().string();
        if (!IsTempName(entry.path().filename().string(), prefix)) continue;
        Fd stale{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        struct stat st {};
        if (stale.fd < 0 || ::fstat(stale.fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::flock(stale.fd, LOCK_EX | LOCK_NB) == 0 && SameFile(stale.fd, path))
            ::unlink(path.c_str());
    }
}

// A new temporary file beside the target, locked for this save (see RemoveStaleTemps).
int CreateLockedTemp(const std::filesystem::path& folder, const std::string& prefix,
                     std::string& temp) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = (folder / (prefix + "XXXXXX")).string();
        Fd fd{::mkstemp(temp.data())};
        if (fd.fd < 0) return -1;
        // Another save's clean-up may have taken the file before the lock: then again.
        if (::flock(fd.fd, LOCK_EX) == 0 && SameFile(fd.fd, temp)) {
            const int ours = fd.fd;
            fd.fd = -1;
            return ours;
        }
    }
    errno = EAGAIN;
    return -1;
}

} // namespace

FileBytes ReadSmallFile(const std::filesystem::path& file) {
    FileBytes result;
    Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        if (errno != ENOENT) result.error = LastError();
        return result;
    }
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) {
        result.error = LastError();
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = std::make_error_code(std::errc::invalid_argument);
        return result;
    }
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(in.fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = LastError();
            result.bytes.clear();
            return result;
        }
        if (n == 0) break;
        if (result.bytes.size() + static_cast<size_t>(n) > kMaxSettingsFileSize) {
            result.error = std::make_error_code(std::errc::file_too_large);
            result.bytes.clear();
            return result;
        }
        result.bytes.append(chunk, static_cast<size_t>(n));
    }
    return result;
}

std::error_code ReplaceFile(const std::filesystem::path& requested, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::path file = requested;
    if (std::filesystem::is_symlink(requested, ec)) {
        file = std::filesystem::weakly_canonical(requested, ec);
        if (ec) return ec;
    }

    // A new file keeps the permissions the user's umask gives; a replaced one keeps its own.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) mode = st.st_mode & 07777;

    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::string prefix = "." + file.filename().string() + ".";
    RemoveStaleTemps(folder, prefix);
    std::string temp;
    Fd out{CreateLockedTemp(folder, prefix, temp)};
    if (out.fd < 0) return LastError();
    // Holds the lock after the descriptor written through is closed, until the rename.
    Fd lock{::fcntl(out.fd, F_DUPFD_CLOEXEC, 0)};
    const auto fail = [&] {
        const auto err = LastError();
        ::unlink(temp.c_str());
        return err;
    };
    if (!WriteAll(out.fd, bytes) || ::fchmod(out.fd, mode) != 0 || ::fsync(out.fd) != 0)
        return fail();
    if (::close(out.fd) != 0) {
        out.fd = -1;
        return fail();
    }
    out.fd = -1;
    if (::rename(temp.c_str(), file.c_str()) != 0) return fail();
    // Make the rename itself durable.
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
    return {};
}

} // namespace dx
