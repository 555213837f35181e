// "Uložit CSV…" of the traffic log replaces its file as the settings and configuration
// files are replaced: a file of a unique name beside the target, no planted link
// followed, nothing waiting on a FIFO, the replaced file's mode kept, and a Czech reason
// when it cannot.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TempDir.h"
#include "TrafficLogWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QString Q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

TEST(TrafficCsvSafety, TheSaveIsTheSafeReplace) {
    dx::TrafficLogWindow w;
    const struct {
        const char* what;
        void (*plant)(const fs::path& folder); // what someone left in the folder
        bool saved;
        const char* reason; // in the message when not saved
    } cases[] = {
        {"a link named as the old partial file leads to another file",
         [](const fs::path& d) { fs::create_symlink(d / "victim.txt", d / "log.csv.part"); }, true,
         ""},
        {"a FIFO named as the old partial file",
         [](const fs::path& d) { ::mkfifo((d / "log.csv.part").c_str(), 0600); }, true, ""},
        {"the file itself is a FIFO",
         [](const fs::path& d) { ::mkfifo((d / "log.csv").c_str(), 0600); }, false,
         "Důvod: nejde o obyčejný soubor."},
        {"the folder is missing", [](const fs::path& d) { fs::remove(d / "victim.txt"); }, false,
         "Důvod: složka pro soubor neexistuje."},
    };
    for (const auto& c : cases) {
        dxtest::TempDir dir;
        const fs::path victim = dir / "victim.txt";
        dxtest::WriteFile(victim, "not for the log\n");
        c.plant(dir.path());
        const fs::path target = std::string(c.what).find("missing") != std::string::npos
                                    ? dir / "no" / "log.csv"
                                    : dir / "log.csv";
        // A save that waits on a FIFO is let go after two seconds, and fails the case.
        std::atomic<bool> done{false}, hung{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 200 && !done; ++i)
                std::this_thread::sleep_for(10ms);
            if (done) return;
            hung = true;
            for (const char* name : {"log.csv.part", "log.csv"}) {
                const int fd = ::open((dir / name).c_str(), O_RDONLY | O_NONBLOCK);
                if (fd >= 0) std::this_thread::sleep_for(200ms), ::close(fd);
            }
        });
        QString message;
        const bool saved = w.SaveCsv(Q(target), message);
        done = true;
        watchdog.join();
        EXPECT_FALSE(hung) << c.what;
        EXPECT_EQ(saved, c.saved) << c.what << ": " << message.toStdString();
        if (c.saved) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << c.what;
            EXPECT_EQ(dxtest::ReadFile(target).rfind("Čas,Rozhraní,", 0), 0u) << c.what;
        } else {
            EXPECT_TRUE(message.startsWith("Záznam nelze uložit do souboru " + Q(target) + "."))
                << message.toStdString();
            EXPECT_TRUE(message.endsWith(c.reason)) << message.toStdString();
        }
        if (fs::exists(victim)) {
            EXPECT_EQ(dxtest::ReadFile(victim), "not for the log\n") << c.what;
        }
    }
}

TEST(TrafficCsvSafety, AReplacedFileKeepsItsMode) {
    dx::TrafficLogWindow w;
    dxtest::TempDir dir;
    const fs::path target = dir / "log.csv";
    dxtest::WriteFile(target, "old\n");
    ::chmod(target.c_str(), 0600);
    const mode_t mask = ::umask(022);
    QString message;
    EXPECT_TRUE(w.SaveCsv(Q(target), message)) << message.toStdString();
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(dxtest::ReadFile(target), "old\n");
}

} // namespace
