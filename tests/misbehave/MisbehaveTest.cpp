// Driver libraries that misbehave, and what the program does about each: a text
// without its terminating zero is cut at 100 characters, a library for another machine
// is refused with 100 + kind, and a library that crashes or hangs in _Init takes the
// process it runs in with it (shown in a child process: nothing in-process can help).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Rxxx738.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr unsigned kSerial = 0, kModbus = 5;

void UseVariant(const std::string& variant) {
    ::setenv("LD_LIBRARY_PATH", (fs::path(DX_MISBEHAVE_DIR) / variant).c_str(), 1);
}

class Misbehave : public testing::Test {
  protected:
    ~Misbehave() override {
        if (handle != 0) dx::ReleaseDriver(kSerial, handle);
        dx::UnloadDriver();
    }
    uint32_t handle = 0;
};

TEST_F(Misbehave, TextWithoutTerminatingZeroIsCutAt100Characters) {
    UseVariant("long_text");
    ASSERT_EQ(dx::BindDriver(kSerial, handle, {}), 0u);
    dx::TWordBuffer buffer{};
    dx::StatusText(kSerial, 40, buffer);
    ASSERT_NE(buffer.back(), 0u); // the driver did fill every word
    const std::string text = dx::BufferToText(buffer);
    ASSERT_EQ(text.size(), 100u);
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(text[i], 'a' + static_cast<char>(i % 26));
    EXPECT_EQ(dx::StatusMessage(kSerial, 40), text);
}

// An ELF header for another machine under the library's name: 32-bit i386, and 64-bit
// AArch64. The loader refuses both; the program says the library cannot be loaded.
std::string ForeignElf(bool elf64) {
    std::string h(elf64 ? 64 : 52, '\0');
    h[0] = 0x7F, h[1] = 'E', h[2] = 'L', h[3] = 'F';
    h[4] = elf64 ? 2 : 1;                 // class
    h[5] = 1;                             // little-endian
    h[6] = 1;                             // version
    h[16] = 3;                            // ET_DYN
    h[18] = elf64 ? char(183) : char(3);  // EM_AARCH64 / EM_386
    h[20] = 1;                            // version
    h[elf64 ? 52 : 40] = elf64 ? 64 : 52; // e_ehsize
    return h + std::string(4096, '\0');
}

TEST_F(Misbehave, LibraryForAnotherMachineGivesCannotBeLoaded) {
    for (bool elf64 : {false, true}) {
        SCOPED_TRACE(elf64 ? "AArch64" : "i386");
        dxtest::TempDir dir;
        dxtest::WriteFile(dir / "libRCOM738.so", ForeignElf(elf64));
        dxtest::WriteFile(dir / "libRMCOM738.so", ForeignElf(elf64));
        ::setenv("LD_LIBRARY_PATH", dir.path().c_str(), 1);
        EXPECT_EQ(dx::BindDriver(kSerial, handle, {}), 100u + kSerial);
        EXPECT_EQ(dx::StatusMessage(kSerial, 100 + kSerial),
                  "chyba inicializace knihovny RCOM738.DLL");
        EXPECT_EQ(dx::BindDriver(kModbus, handle, {}), 100u + kModbus);
        EXPECT_EQ(handle, 0u);
    }
}

// Binds in a child process; the child writes "returned" if BindDriver ever comes back.
pid_t BindInChild(const std::string& variant, int& out) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The crash is the library's; the process dies of it as it would without the
        // sanitizers' own handler, and leaves no core file behind.
        std::signal(SIGSEGV, SIG_DFL);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        UseVariant(variant);
        uint32_t h = 0;
        dx::BindDriver(kSerial, h, {});
        [[maybe_unused]] const ssize_t n = ::write(fds[1], "returned", 8);
        ::_exit(0);
    }
    ::close(fds[1]);
    out = fds[0];
    return pid;
}

std::string ReadAll(int fd) {
    std::string text;
    char chunk[64];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

TEST_F(Misbehave, CrashInInitKillsTheProcessItRunsIn) {
    int out = -1;
    const pid_t pid = BindInChild("crash_init", out);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(ReadAll(out), "");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // This process is untouched and binds a sound library afterwards.
    UseVariant("long_text");
    EXPECT_EQ(dx::BindDriver(kSerial, handle, {}), 0u);
}

TEST_F(Misbehave, HangInInitNeverReturns) {
    int out = -1;
    const pid_t pid = BindInChild("hang_init", out);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(1s);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "BindDriver came back";
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(ReadAll(out), "");
}

} // namespace
