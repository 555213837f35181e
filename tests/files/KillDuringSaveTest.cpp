// The settings file survives a process killed while it saves: after every kill the
// file is one whole version, old or new, and temporary files of killed saves do not
// pile up.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Dekl.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// Two records whose files differ: the saving child writes them in turn.
dx::TData Record(uint8_t address, int32_t speed) {
    dx::TData d;
    d.Kind = dx::ikLanConverter;
    d.Address = address;
    d.Speed = speed;
    d.IpAddress = "10.0.0." + std::to_string(address);
    return d;
}

// Temporary files that a save of `file` makes beside it: ".<name>.XXXXXX".
int TempFilesBeside(const fs::path& file) {
    const std::string prefix = "." + file.filename().string() + ".";
    int n = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) ++n;
    }
    return n;
}

TEST(KillDuringSave, FileIsAlwaysOneWholeVersion) {
    dxtest::TempDir dir;
    const fs::path file = dir / "W_dx610.ini";
    const dx::TData a = Record(1, 9600), b = Record(2, 19200);
    // The bytes of each version, as saving one over the other gives them.
    ASSERT_TRUE(dx::SaveSettings(&b, file).ok());
    ASSERT_TRUE(dx::SaveSettings(&a, file).ok());
    const std::string bytesA = dxtest::ReadFile(file);
    ASSERT_TRUE(dx::SaveSettings(&b, file).ok());
    const std::string bytesB = dxtest::ReadFile(file);
    ASSERT_NE(bytesA, bytesB);

    // DX_KILLS asks for a longer run once (1,000 kills for the record); the suite's run
    // stays short.
    const char* asked = std::getenv("DX_KILLS");
    const int kKills = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 150;
    std::mt19937 random(8);
    std::uniform_int_distribution<int> waitMicros(0, 12'000);
    int killedMidway = 0;
    for (int i = 0; i < kKills; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) {
                dx::SaveSettings(&a, file);
                dx::SaveSettings(&b, file);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(waitMicros(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string now = dxtest::ReadFile(file);
        ASSERT_TRUE(now == bytesA || now == bytesB)
            << "after kill " << i << ": " << now.size() << " bytes:\n"
            << now;
        if (TempFilesBeside(file) > 0) ++killedMidway;
        // A save cleans up after the ones killed before it, so they never pile up.
        ASSERT_LE(TempFilesBeside(file), 2) << "after kill " << i;
    }
    // Some kills must have hit a save in the middle, or the test proved nothing.
    EXPECT_GT(killedMidway, 0);
    std::cout << kKills << " kills, " << killedMidway
              << " of them left a killed save's temporary file\n";
    ASSERT_TRUE(dx::SaveSettings(&a, file).ok());
    EXPECT_EQ(dxtest::ReadFile(file), bytesA);
    EXPECT_EQ(TempFilesBeside(file), 0);
}

// A temporary file still being written by another live save is not taken away.
TEST(KillDuringSave, LiveSaveOfAnotherProcessIsLeftAlone) {
    dxtest::TempDir dir;
    const fs::path file = dir / "W_dx610.ini";
    const dx::TData a = Record(1, 9600);
    ASSERT_TRUE(dx::SaveSettings(&a, file).ok());
    // A stale temporary file (its writer is gone) and one whose writer still holds it.
    dxtest::WriteFile(dir / ".W_dx610.ini.AbC123", "half");
    dxtest::WriteFile(dir / ".W_dx610.ini.LiVe99", "being written");
    dxtest::WriteFile(dir / ".W_dx610.ini.keep", "not of our pattern");
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open((dir / ".W_dx610.ini.LiVe99").c_str(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        char c = 1;
        [[maybe_unused]] ssize_t n = ::write(held[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(held[1]);
    char c = 0;
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    ::close(held[0]);

    EXPECT_TRUE(dx::SaveSettings(&a, file).ok());
    EXPECT_FALSE(fs::exists(dir / ".W_dx610.ini.AbC123"));
    EXPECT_TRUE(fs::exists(dir / ".W_dx610.ini.LiVe99"));
    EXPECT_TRUE(fs::exists(dir / ".W_dx610.ini.keep"));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace
