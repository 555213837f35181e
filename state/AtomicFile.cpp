#include "AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TrMark.h"

namespace dx {
namespace {

// How often a save tries the folder's lock, 10 ms apart: three seconds, far more than a
// save of another instance holds it.
constexpr int kFolderLockAttempts = 300;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

class RefusalCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "dx-file"; }
    // The words the user reads after "Důvod:".
    std::string message(int value) const override {
        switch (static_cast<FileRefusal>(value)) {
        case FileRefusal::NotRegularFile:
            return DX_TR_NOOP("dx::AtomicFile", "nejde o obyčejný soubor");
        case FileRefusal::ForeignLink:
            return DX_TR_NOOP("dx::AtomicFile", "je to odkaz na soubor jiného uživatele");
        case FileRefusal::LinkInSharedFolder:
            return DX_TR_NOOP("dx::AtomicFile",
                              "je to odkaz ve složce, do které smějí zapisovat i jiní uživatelé");
        case FileRefusal::ReadOnlyFile:
            return DX_TR_NOOP("dx::AtomicFile", "soubor je určen jen pro čtení");
        }
        return DX_TR_NOOP("dx::AtomicFile", "soubor nelze použít");
    }
};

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

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// What a path names, judged before anything is opened: nothing there (a dangling link
// included), or its status (through a link), or the reason it is refused.
// A planted link must not lead a program run by another user (root above all) to read
// or replace a file that is not that user's.
struct Target {
    bool exists = false;
    bool isLink = false;
    struct stat st {};
    std::error_code refused;
};
Target Examine(const std::filesystem::path& file) {
    Target t;
    struct stat own {};
    if (::lstat(file.c_str(), &own) != 0) {
        if (errno != ENOENT) t.refused = LastError();
        return t;
    }
    t.isLink = S_ISLNK(own.st_mode);
    if (t.isLink) {
        struct stat folder {};
        if (::stat(FolderOf(file).c_str(), &folder) != 0) {
            t.refused = LastError();
            return t;
        }
        if (folder.st_mode & (S_IWGRP | S_IWOTH)) {
            t.refused = FileRefusal::LinkInSharedFolder;
            return t;
        }
        if (::stat(file.c_str(), &t.st) != 0) {
            if (errno != ENOENT) t.refused = LastError();
            return t; // dangling: as a missing file
        }
        if (t.st.st_uid != ::geteuid()) {
            t.refused = FileRefusal::ForeignLink;
            return t;
        }
    } else {
        t.st = own;
    }
    t.exists = true;
    if (!S_ISREG(t.st.st_mode)) t.refused = FileRefusal::NotRegularFile;
    return t;
}

// Whether the user may write the file. Root may write any file, so for root the owner's
// own permission decides: a file its owner made read-only is meant to stay as it is.
std::error_code MayReplace(const std::filesystem::path& file, const struct stat& st) {
    if (::geteuid() == 0)
        return (st.st_mode & S_IWUSR) ? std::error_code{}
                                      : make_error_code(FileRefusal::ReadOnlyFile);
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
        return FileRefusal::ReadOnlyFile;
    return {};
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

// Opens the file Examine approved, without waiting: should a FIFO or a device take the
// file's place after the look, the open returns at once and the check sees another file.
// A regular file put there meanwhile (another program's save) is looked at again.
int OpenExamined(const std::filesystem::path& file, std::error_code& error) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Target target = Examine(file);
        if (target.refused || !target.exists) {
            error = target.refused;
            return -1;
        }
        Fd in{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        if (in.fd < 0) {
            if (errno != ENOENT) error = LastError();
            return -1;
        }
        struct stat st {};
        if (::fstat(in.fd, &st) != 0) {
            error = LastError();
            return -1;
        }
        if (S_ISREG(st.st_mode) && st.st_dev == target.st.st_dev && st.st_ino == target.st.st_ino) {
            const int fd = in.fd;
            in.fd = -1;
            return fd;
        }
    }
    error = FileRefusal::NotRegularFile;
    return -1;
}

} // namespace

const std::error_category& FileRefusalCategory() {
    static const RefusalCategory category;
    return category;
}

std::error_code make_error_code(FileRefusal refusal) {
    return {static_cast<int>(refusal), FileRefusalCategory()};
}

FileBytes ReadSmallFile(const std::filesystem::path& file) {
    FileBytes result;
    Fd in{OpenExamined(file, result.error)};
    if (in.fd < 0) return result;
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
    const Target target = Examine(requested);
    if (target.refused) return target.refused;
    std::error_code ec;
    std::filesystem::path file = requested;
    if (target.isLink) {
        file = std::filesystem::weakly_canonical(requested, ec);
        if (ec) return ec;
    }

    // A new file keeps the permissions the user's umask gives; a replaced one keeps its
    // own, and its owner.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    if (target.exists) {
        if (const auto refused = MayReplace(file, target.st)) return refused;
        mode = target.st.st_mode & 07777;
    }

    const auto folder = FolderOf(file);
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
    struct stat made {};
    if (::fstat(out.fd, &made) != 0) return fail();
    // The owner first: a change of owner clears the set-user and set-group bits. A file
    // whose owner cannot be kept (another user's, saved by one who is not root) is not
    // taken over; its group is kept where the user may.
    if (target.exists && made.st_uid != target.st.st_uid) {
        if (::fchown(out.fd, target.st.st_uid, target.st.st_gid) != 0) return fail();
    } else if (target.exists && made.st_gid != target.st.st_gid) {
        [[maybe_unused]] const int kept =
            ::fchown(out.fd, static_cast<uid_t>(-1), target.st.st_gid);
    }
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

FolderLock::FolderLock(const std::filesystem::path& file) {
    fd_ = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Anyone who may read the folder may lock it too: a lock held longer than any save
    // takes is not ours to wait for, and the save goes on without it rather than hang.
    for (int attempt = 0; attempt < kFolderLockAttempts; ++attempt) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

} // namespace dx
