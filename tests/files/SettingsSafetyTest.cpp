// The settings file where someone else had a hand in it: something that is not a
// regular file under its name, a planted link, a file made read-only, and two
// instances of the program that close one after the other.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "Cp1250.h"
#include "Dekl.h"
#include "SaveFailure.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// A settings file that reads as something else than the defaults.
const std::string kLanFile = dx::Utf8ToCp1250("[Připojení]\r\nRozhraní=DX-1738\r\nAdresa=0x4D\r\n"
                                              "Rychlost=19200\r\n\r\n[DX-1738]\r\n"
                                              "IP adresa=10.0.0.1\r\nUDP port=7000\r\n"
                                              "\r\n[Cizí]\r\nklíč = hodnota ; poznámka\r\n");

struct stat Stat(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
}

// What stands for a second user: "nobody".
struct User {
    uid_t uid = 65534;
    gid_t gid = 65534;
};
User SecondUser() {
    User u;
    if (const passwd* pw = ::getpwnam("nobody")) u = {pw->pw_uid, pw->pw_gid};
    return u;
}

// Loads and saves as the program does at start and at close, with a change made in
// between; "" when the file was neither read nor written and the save said why, else
// what went wrong. Runs in a child, so that a start that never returns fails the test
// (the alarm ends it) instead of hanging it.
std::string RefusedBothWays(const fs::path& file, dx::FileRefusal why) {
    const auto child = dxtest::RunInChild([&]() -> std::string {
        ::alarm(10);
        dx::TData d;
        dx::SetDefaults(&d);
        dx::LoadSettings(&d, file);
        if (d.Kind != dx::ikSerial || d.Address != 1) return "the file was read";
        d.Address = 9;
        const auto saved = dx::SaveSettings(&d, file);
        if (saved.ok()) return "the save succeeded";
        if (saved.error != why) return "the save gave: " + saved.error.message();
        const std::string text = dx::SaveFailureText(saved);
        if (text.find(file.string()) == std::string::npos ||
            text.find(dx::make_error_code(why).message()) == std::string::npos)
            return "the message does not say which file and why: " + text;
        return "";
    });
    if (!child.exited) return "the child ended by signal " + std::to_string(child.signal);
    return child.text;
}

bool NoTemporaryFiles(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".W_dx610.ini.", 0) == 0) return false;
    return true;
}

TEST(SettingsSafety, WhatIsNotARegularFileIsNeitherOpenedNorReplaced) {
    struct Case {
        const char* what;
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }},
        {"folder", [](const fs::path& f) { fs::create_directory(f); }},
        {"socket",
         [](const fs::path& f) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             f.string().copy(a.sun_path, sizeof a.sun_path - 1);
             ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
             ::close(s);
         }},
        {"link to a device of the user's own",
         [](const fs::path& f) {
             // A pseudo-terminal's device belongs to whoever opened it.
             const int m = ::posix_openpt(O_RDWR | O_NOCTTY);
             ASSERT_GE(m, 0);
             ASSERT_EQ(::grantpt(m), 0);
             fs::create_symlink(::ptsname(m), f);
             // Left open until the process ends: the link must not dangle.
         }},
    };
    for (const auto& c : cases) {
        dxtest::TempDir dir;
        const fs::path file = dir / "W_dx610.ini";
        c.make(file);
        const auto before = Stat(file);
        EXPECT_EQ(RefusedBothWays(file, dx::FileRefusal::NotRegularFile), "") << c.what;
        const auto after = Stat(file);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        EXPECT_TRUE(NoTemporaryFiles(dir.path())) << c.what;
    }
}

// Root, and a second user whose file a link planted in the program's folder names.
TEST(SettingsSafety, APlantedLinkIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to a second user";
    const User other = SecondUser();
    struct Case {
        const char* what;
        bool othersOwn;   // the target belongs to the second user
        mode_t folder;    // of the program, where the link lies
        bool targetThere; // false: the link dangles
        dx::FileRefusal why;
    };
    const Case cases[] = {
        {"another user's file", true, 0755, true, dx::FileRefusal::ForeignLink},
        {"another user's file, folder all may write", true, 01777, true,
         dx::FileRefusal::LinkInSharedFolder},
        {"own file, folder the group may write", false, 0775, true,
         dx::FileRefusal::LinkInSharedFolder},
        {"nothing yet, folder all may write", false, 01777, false,
         dx::FileRefusal::LinkInSharedFolder},
    };
    for (const auto& c : cases) {
        dxtest::TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const fs::path program = dir / "program", home = dir / "home";
        fs::create_directory(program);
        fs::create_directory(home);
        ::chmod(program.c_str(), c.folder);
        const fs::path target = home / "private.ini";
        if (c.targetThere) {
            dxtest::WriteFile(target, kLanFile);
            ::chmod(target.c_str(), 0600);
            if (c.othersOwn) {
                ASSERT_EQ(::chown(target.c_str(), other.uid, other.gid), 0);
            }
        }
        const auto before = Stat(target);
        fs::create_symlink(target, program / "W_dx610.ini");

        EXPECT_EQ(RefusedBothWays(program / "W_dx610.ini", c.why), "") << c.what;
        if (c.targetThere) {
            EXPECT_EQ(dxtest::ReadFile(target), kLanFile) << c.what;
            const auto after = Stat(target);
            EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
            EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
            EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(target)) << c.what;
        }
        EXPECT_TRUE(fs::is_symlink(program / "W_dx610.ini")) << c.what;
        EXPECT_TRUE(NoTemporaryFiles(program) && NoTemporaryFiles(home)) << c.what;
    }
}

// A file that is replaced keeps its owner and permissions, also when root replaces it.
TEST(SettingsSafety, AReplacedFileKeepsItsOwnerAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to a second user";
    const User other = SecondUser();
    dxtest::TempDir dir;
    const fs::path file = dir / "W_dx610.ini";
    dxtest::WriteFile(file, kLanFile);
    ASSERT_EQ(::chown(file.c_str(), other.uid, other.gid), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    dx::TData d;
    dx::LoadSettings(&d, file);
    d.Address = 5;
    ASSERT_TRUE(dx::SaveSettings(&d, file).ok());
    const auto st = Stat(file);
    EXPECT_EQ(st.st_uid, other.uid);
    EXPECT_EQ(st.st_gid, other.gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(dxtest::ReadFile(file).find("Adresa=5"), std::string::npos);

    // A user who is not root cannot keep another's ownership, so does not take the file
    // over, even where file and folder let anyone write.
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string before = dxtest::ReadFile(file);
    const auto child = dxtest::RunInChild([&]() -> std::string {
        if (!dxtest::BecomeUser(other.uid, other.gid)) return "cannot become the second user";
        dx::TData d2;
        dx::LoadSettings(&d2, file);
        d2.Address = 6;
        const auto r = dx::SaveSettings(&d2, file);
        return r.error == std::errc::operation_not_permitted
                   ? ""
                   : "the save gave: " + r.error.message();
    });
    EXPECT_EQ(child.text, "");
    EXPECT_EQ(dxtest::ReadFile(file), before);
    EXPECT_EQ(Stat(file).st_uid, 0u);
    EXPECT_TRUE(NoTemporaryFiles(dir.path()));
}

// A file the user made read-only stays as it is, for its owner and for root alike.
TEST(SettingsSafety, AReadOnlyFileIsNotReplaced) {
    struct Case {
        const char* who;
        bool asSecondUser;
    };
    for (const Case c : {Case{"the user running the tests", false}, {"a second user", true}}) {
        if (c.asSecondUser && ::geteuid() != 0) continue; // only root can become another
        const User other = SecondUser();
        dxtest::TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const fs::path folder = dir / "program";
        fs::create_directory(folder);
        const fs::path file = folder / "W_dx610.ini";
        dxtest::WriteFile(file, kLanFile);
        ::chmod(file.c_str(), 0444);
        if (c.asSecondUser) {
            ASSERT_EQ(::chown(folder.c_str(), other.uid, other.gid), 0);
            ASSERT_EQ(::chown(file.c_str(), other.uid, other.gid), 0);
        }
        const auto before = Stat(file);
        const auto child = dxtest::RunInChild([&]() -> std::string {
            if (c.asSecondUser && !dxtest::BecomeUser(other.uid, other.gid))
                return "cannot become the second user";
            dx::TData d;
            dx::LoadSettings(&d, file);
            if (d.Address != 0x4D || d.IpAddress != "10.0.0.1") return "the file was not read";
            const auto saved = dx::SaveSettings(&d, file);
            if (saved.error != dx::FileRefusal::ReadOnlyFile)
                return "the save gave: " + (saved.ok() ? "success" : saved.error.message());
            if (dx::SaveFailureText(saved).find("jen pro čtení") == std::string::npos)
                return "the message does not say why: " + dx::SaveFailureText(saved);
            return "";
        });
        ASSERT_TRUE(child.exited) << c.who;
        EXPECT_EQ(child.text, "") << c.who;
        EXPECT_EQ(dxtest::ReadFile(file), kLanFile) << c.who;
        EXPECT_EQ(Stat(file).st_ino, before.st_ino) << c.who;
        EXPECT_TRUE(NoTemporaryFiles(folder)) << c.who;
    }
}

// Two instances in one folder: A and B both start; A changes some settings and
// closes; B, which changed other settings or none, closes afterwards. Nothing A saved
// is undone unless B changed the same setting itself; the kind's keys are written in
// decimal ("Adresa=0x4D" becomes "Adresa=77"), every other line stays byte for byte.
TEST(SettingsSafety, TheLaterOfTwoInstancesKeepsTheFirstOnesChanges) {
    struct Case {
        const char* what;
        void (*changeB)(dx::TData&);
        std::vector<std::string> expected; // lines the file must hold at the end
    };
    const Case cases[] = {
        {"B changed nothing",
         [](dx::TData&) {},
         {"IP adresa=127.0.0.2", "UDP port=47610", "Adresa=77", "Rychlost=19200"}},
        {"B changed the address",
         [](dx::TData& d) { d.Address = 3; },
         {"IP adresa=127.0.0.2", "UDP port=47610", "Adresa=3", "Rychlost=19200"}},
        {"B changed the same setting",
         [](dx::TData& d) { d.IpAddress = "127.0.0.9"; },
         {"IP adresa=127.0.0.9", "UDP port=47610", "Adresa=77"}},
    };
    for (const auto& c : cases) {
        dxtest::TempDir dir;
        const fs::path file = dir / "W_dx610.ini";
        dxtest::WriteFile(file, kLanFile);
        dx::TData b;
        dxtest::SteppedChild instanceB([&] { dx::LoadSettings(&b, file); },
                                       [&]() -> std::string {
                                           c.changeB(b);
                                           const auto r = dx::SaveSettings(&b, file);
                                           return r.ok() ? "" : r.error.message();
                                       });
        ASSERT_TRUE(instanceB.WaitFirstDone()) << c.what;
        const auto a = dxtest::RunInChild([&]() -> std::string {
            dx::TData d;
            dx::LoadSettings(&d, file);
            d.IpAddress = "127.0.0.2";
            d.UdpPort = 47610;
            const auto r = dx::SaveSettings(&d, file);
            return r.ok() ? "" : r.error.message();
        });
        ASSERT_EQ(a.text, "") << c.what;
        instanceB.Go();
        EXPECT_EQ(instanceB.Finish().text, "") << c.what;

        const std::string text = dx::Cp1250ToUtf8(dxtest::ReadFile(file));
        for (const auto& line : c.expected)
            EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << c.what << ": " << line;
        EXPECT_NE(text.find("[Cizí]\r\nklíč = hodnota ; poznámka\r\n"), std::string::npos);
        EXPECT_NE(dxtest::ReadFile(file).find("Rozhran\xED=DX-1738\r\n"), std::string::npos);
    }
}

// Both close at once, again and again, each having changed a setting of its own:
// neither change is lost, whichever save comes first.
TEST(SettingsSafety, TwoInstancesClosingAtOnceKeepBothChanges) {
    dxtest::TempDir dir;
    const fs::path file = dir / "W_dx610.ini";
    for (int round = 0; round < 20; ++round) {
        dxtest::WriteFile(file, kLanFile);
        dx::TData a, b;
        const auto save = [&](dx::TData& d) {
            return [&]() -> std::string {
                const auto r = dx::SaveSettings(&d, file);
                return r.ok() ? "" : r.error.message();
            };
        };
        dxtest::SteppedChild instanceA(
            [&] {
                dx::LoadSettings(&a, file);
                a.ComPort = 7;
                a.Kind = dx::ikSerial;
            },
            save(a));
        dxtest::SteppedChild instanceB(
            [&] {
                dx::LoadSettings(&b, file);
                b.Speed = 115200;
            },
            save(b));
        ASSERT_TRUE(instanceA.WaitFirstDone() && instanceB.WaitFirstDone());
        instanceA.Go();
        instanceB.Go();
        EXPECT_EQ(instanceA.Finish().text, "");
        EXPECT_EQ(instanceB.Finish().text, "");
        dx::TData back;
        dx::LoadSettings(&back, file);
        EXPECT_EQ(back.Kind, dx::ikSerial) << round;
        EXPECT_EQ(back.ComPort, 7) << round;
        EXPECT_EQ(back.Speed, 115200) << round;
    }
}

// Anyone who may read the program's folder may lock it as the saves do: a close must
// not wait for such a lock for ever.
TEST(SettingsSafety, ALockHeldByAnotherDoesNotHangTheSave) {
    dxtest::TempDir dir;
    const fs::path file = dir / "W_dx610.ini";
    dxtest::WriteFile(file, kLanFile);
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto child = dxtest::RunInChild([&]() -> std::string {
        ::alarm(10);
        if (::flock(folder, LOCK_EX | LOCK_NB) != 0) return "the test could not take the lock";
        dx::TData d;
        dx::LoadSettings(&d, file);
        d.Address = 6;
        // The save opens the folder afresh, so the test's lock stands against it as
        // another program's would.
        const auto r = dx::SaveSettings(&d, file);
        return r.ok() ? "" : r.error.message();
    });
    ::close(folder);
    ASSERT_TRUE(child.exited) << "the save hung: signal " << child.signal;
    EXPECT_EQ(child.text, "");
    EXPECT_NE(dxtest::ReadFile(file).find("Adresa=6"), std::string::npos);
}

} // namespace
