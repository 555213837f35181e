/*
 * Keeps one output descriptor and a running byte count. Open decides between starting a new
 * recording and continuing one already there; Row appends each line and calls Rotate when the
 * count would pass the limit. Rotate moves the old files up one number, renames the current file
 * to FILE.1 and starts a fresh one with the header. Every error comes back as a message naming the
 * path, or standard output for "-".
 */
#include "RecordFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "QuotedText.h"
#include "SystemErrorText.h"
#include "Tr.h"

namespace dx::cli {

RecordFile::RecordFile(std::string path, uint64_t rotateBytes, unsigned keep, std::string header,
                       std::string mark)
    : path_(std::move(path)), rotateBytes_(rotateBytes), keep_(keep), header_(std::move(header)),
      mark_(std::move(mark)) {
    // The header gets its line end here, so its size matches what Write counts.
    if (!header_.empty()) header_ += "\n";
}

RecordFile::~RecordFile() {
    // Descriptors 0 to 2 are never closed, so standard output stays open after a "-" recording.
    if (fd_ > STDERR_FILENO) ::close(fd_);
}

std::string RecordFile::Open() {
    if (path_ == "-") {
        fd_ = STDOUT_FILENO;
        return Write(header_);
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) return Failed(errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Failed(errno);
    if (S_ISDIR(st.st_mode)) return Failed(EISDIR);
    // A pipe or device has no content to check, so the header is written every time.
    if (!S_ISREG(st.st_mode)) return Write(header_); // a pipe or a device: written as it is
    size_ = static_cast<uint64_t>(st.st_size);
    if (size_ == 0) return Write(header_);
    // An existing recording is continued after its last row with no new header; size_ holds its
    // length, so rotation counts it.
    if (StartsWithMark()) return {};
    return Fill(Tr("dx61x", "%1 už obsahuje něco jiného než záznam dx61x record; zvolte jiný "
                            "soubor"),
                {Quoted(path_)});
}

std::string RecordFile::Row(const std::string& row) {
    const std::string line = row + "\n";
    // Rotation needs the file to hold more than its header, so a row longer than the limit goes
    // into a fresh file instead of rotating again and again. With a limit of 1048576, size 1048500
    // and a 100-byte line, the file rotates first.
    if (rotateBytes_ && size_ > header_.size() && size_ + line.size() > rotateBytes_)
        if (std::string why = Rotate(); !why.empty()) return why;
    return Write(line);
}

bool RecordFile::StartsWithMark() const {
    std::string head(mark_.size(), '\0');
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // fd_ is write-only, so a separate read-only descriptor is used; a short read means a file
    // shorter than the mark, which is refused.
    const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
    ::close(fd);
    return n == static_cast<ssize_t>(head.size()) && head == mark_;
}

std::string RecordFile::Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        // Partial writes are continued and EINTR retried, so the whole text goes out or an error
        // comes back.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(errno);
        done += static_cast<size_t>(n);
    }
    size_ += text.size();
    return {};
}

std::string RecordFile::Rotate() {
    namespace fs = std::filesystem;
    ::close(fd_);
    fd_ = -1;
    std::error_code ec;
    auto old = [&](unsigned n) { return fs::path(path_ + "." + std::to_string(n)); };
    // keep 3: FILE.2 is removed, FILE.1 becomes FILE.2 and FILE becomes FILE.1, leaving three
    // files; keep 1 keeps no old file.
    if (keep_ > 1) {
        fs::remove(old(keep_ - 1), ec);
        for (unsigned n = keep_ - 1; n-- > 1;)
            if (fs::exists(old(n), ec)) fs::rename(old(n), old(n + 1), ec);
        fs::rename(path_, old(1), ec);
        if (ec) return Fill("%1: %2", {Quoted(path_), SystemErrorText(ec)});
    }
    // O_TRUNC empties the file when keep is 1 and it was not renamed away.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) return Failed(errno);
    size_ = 0;
    return Write(header_);
}

std::string RecordFile::Failed(int error) const {
    return Fill("%1: %2", {path_ == "-" ? Tr("dx61x", "standardní výstup") : Quoted(path_),
                           SystemErrorText(std::error_code(error, std::generic_category()))});
}

} // namespace dx::cli
