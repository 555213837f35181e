#include "StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace dx {
namespace {

int gOutputError = 0;

// Standard output's bytes, kept until a line ends or the buffer is full, then written
// whole; a failed write is remembered for good (nothing more is written after it).
class OutputBuffer : public std::streambuf {
  public:
    OutputBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }

  protected:
    int_type overflow(int_type c) override {
        if (WriteOut() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return WriteOut(); }

  private:
    int WriteOut() {
        if (failed_) return -1;
        const char* p = pbase();
        while (p < pptr()) {
            const ssize_t n = ::write(STDOUT_FILENO, p, static_cast<size_t>(pptr() - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                NoteOutputLost(n < 0 ? errno : EIO);
                setp(buffer_, buffer_ + sizeof buffer_);
                return -1;
            }
            p += n;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return 0;
    }

    char buffer_[4096];
    bool failed_ = false;
};

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// /dev/null read-only on exactly this descriptor.
bool TakeWithNull(int fd) {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0) return false;
    if (null == fd) return true;
    const bool moved = ::dup2(null, fd) == fd;
    ::close(null);
    return moved;
}

} // namespace

bool TakeStandardDescriptors() {
    // In turn from 0: open() gives the lowest free descriptor, so a closed 0 is taken
    // before 1 is looked at.
    for (int fd = 0; fd <= 2; ++fd)
        if (!IsOpen(fd) && !TakeWithNull(fd)) return false;
    return true;
}

std::ostream& StandardOutput() {
    static OutputBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

void NoteOutputLost(int error) {
    if (gOutputError == 0) gOutputError = error;
}

StreamsEnd CloseStandardStreams() {
    StreamsEnd end;
    if (!StandardOutput().flush().good()) end.outputLost = true;
    errno = 0;
    std::cout.flush();
    const int streamError = errno;
    const bool streamLost = !std::cout.good();
    // What the C library still holds is written now; a write that failed before is
    // tried again here, which also tells its reason when nobody noted it.
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int flushError = errno;
    if (streamLost || flushFailed || std::ferror(stdout)) {
        end.outputLost = true;
        // The reason of a failure the C library saw (the program's own stream noted
        // its own when it failed).
        NoteOutputLost(flushError != 0 ? flushError : streamError);
    }
    // A file system that reports a failed write only at close (NFS, a quota) is heard
    // here; the descriptor is given to /dev/null again at once.
    errno = 0;
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) {
        end.outputLost = true;
        NoteOutputLost(errno);
    }
    TakeWithNull(STDOUT_FILENO);
    if (end.outputLost && gOutputError != 0)
        end.output = std::error_code(gOutputError, std::generic_category());

    std::cerr.flush();
    std::clog.flush();
    if (!std::cerr.good() || !std::clog.good() || std::fflush(stderr) != 0 || std::ferror(stderr))
        end.errorLost = true;
    return end;
}

int FinishStandardStreams(int code,
                          const std::function<std::string(const std::error_code&)>& message) {
    const StreamsEnd end = CloseStandardStreams();
    if (!end.outputLost && !end.errorLost) return code;
    if (end.outputLost && !end.errorLost && end.output != std::errc::broken_pipe) {
        std::cerr << message(end.output) << std::endl;
        std::fflush(stderr);
    }
    return code != 0 ? code : 1;
}

} // namespace dx
