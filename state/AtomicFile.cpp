#include "AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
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
    std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    Fd out{::mkstemp(temp.data())};
    if (out.fd < 0) return LastError();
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
