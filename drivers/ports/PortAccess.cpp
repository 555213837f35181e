#include "PortAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "PortFailureForms.h"
#include "TextFill.h"

namespace dxports {
namespace fs = std::filesystem;
namespace {

// Unix98 pseudo-terminal slaves (/dev/pts/N) have majors 136 to 143; the index of the
// terminal is the minor plus 256 for each major above the first.
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;

bool StatDevice(const fs::path& device, struct stat& st) {
    return ::stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

int PtyIndex(dev_t rdev) {
    const unsigned major = ::major(rdev);
    if (major < kPtySlaveFirstMajor || major >= kPtySlaveFirstMajor + kPtySlaveMajors) return -1;
    return static_cast<int>((major - kPtySlaveFirstMajor) * 256 + ::minor(rdev));
}

std::vector<pid_t> Processes() {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

std::string CommandName(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// What MasterIndex gives when it cannot tell (the descriptor's information could not
// be read: this process out of descriptors, say).
constexpr int kUnknownMaster = -2;

// The pseudo-terminal index a master descriptor stands for, as the kernel tells it in
// the descriptor's information; -1 for anything else.
int MasterIndex(pid_t pid, const std::string& fd) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/fdinfo/" + fd);
    if (!in) return kUnknownMaster;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("tty-index:", 0) == 0) return std::atoi(line.c_str() + 10);
    return -1;
}

// Each lock in the kernel's table of locks: the locker and the file (which names the
// locker even when its descriptors are hidden from this user).
struct Lock {
    pid_t pid;
    unsigned major, minor;
    unsigned long inode;
};

std::vector<Lock> Locks() {
    std::vector<Lock> locks;
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:05:90 0 EOF"; waiting locks carry "->".
        if (line.find("->") != std::string::npos) continue;
        char kind[16], mode[16], access[16];
        long pid = 0;
        Lock lock{};
        if (std::sscanf(line.c_str(), "%*[^:]: %15s %15s %15s %ld %x:%x:%lu", kind, mode, access,
                        &pid, &lock.major, &lock.minor, &lock.inode) == 7 &&
            pid > 0) {
            lock.pid = static_cast<pid_t>(pid);
            locks.push_back(lock);
        }
    }
    return locks;
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group g{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(gid);
}

// True when the user of this process belongs to the group by the group database,
// which is what the next login gives.
bool MemberByDatabase(gid_t gid) {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

bool MemberNow(gid_t gid) {
    if (::getegid() == gid) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.end();
}

} // namespace

std::vector<DeviceUse> UseOf(const std::vector<fs::path>& devices) {
    std::vector<DeviceUse> uses(devices.size());
    std::vector<struct stat> nodes(devices.size());
    std::vector<bool> present(devices.size());
    std::vector<int> ptys(devices.size(), -1);
    bool anyPty = false;
    for (size_t i = 0; i < devices.size(); ++i) {
        present[i] = StatDevice(devices[i], nodes[i]);
        if (present[i]) ptys[i] = PtyIndex(nodes[i].st_rdev);
        anyPty = anyPty || ptys[i] >= 0;
    }
    if (std::find(present.begin(), present.end(), true) == present.end()) return uses;
    const pid_t self = ::getpid();
    // Per device: the processes holding it, and those at the far end of its
    // pseudo-terminal.
    std::vector<std::vector<pid_t>> holding(devices.size()), farEnds(devices.size());
    for (const pid_t pid : Processes()) {
        const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
        std::error_code ec;
        for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
            struct stat st {};
            if (::stat(it->path().c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
            // The multiplexer (5, 2), /dev/ptmx or a devpts instance's own ptmx: one
            // descriptor per master, told apart by the index the kernel gives.
            const bool master = anyPty && ::major(st.st_rdev) == 5 && ::minor(st.st_rdev) == 2;
            const int index = master ? MasterIndex(pid, it->path().filename()) : -1;
            for (size_t i = 0; i < devices.size(); ++i) {
                if (!present[i]) continue;
                if (st.st_rdev == nodes[i].st_rdev) {
                    if (pid == self)
                        uses[i].thisProcess = true;
                    else
                        holding[i].push_back(pid);
                }
                // A master we could not look into may be this line's far end: such a
                // process is never named as a rival on a guess.
                if (ptys[i] >= 0 && (index == ptys[i] || index == kUnknownMaster))
                    farEnds[i].push_back(pid);
            }
        }
    }
    const std::vector<Lock> locks = Locks();
    for (size_t i = 0; i < devices.size(); ++i) {
        if (!present[i]) continue;
        for (const Lock& l : locks)
            if (l.major == ::major(nodes[i].st_dev) && l.minor == ::minor(nodes[i].st_dev) &&
                l.inode == nodes[i].st_ino && l.pid != self)
                holding[i].push_back(l.pid);
        std::sort(holding[i].begin(), holding[i].end());
        holding[i].erase(std::unique(holding[i].begin(), holding[i].end()), holding[i].end());
        for (const pid_t pid : holding[i])
            if (std::find(farEnds[i].begin(), farEnds[i].end(), pid) == farEnds[i].end())
                uses[i].others.push_back({pid, CommandName(pid)});
    }
    return uses;
}

std::vector<Holder> OtherHolders(const fs::path& device) {
    return UseOf({device}).front().others;
}

bool IsTerminal(const fs::path& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY; // opened exclusively (TIOCEXCL): only a terminal can
    const bool terminal = ::isatty(fd);
    ::close(fd);
    return terminal;
}

namespace {

// Majors of terminals that are never a serial line: /dev/tty, /dev/console, /dev/ptmx
// and the kernel's printk terminal share 5; the virtual consoles are 4 below minor 64
// (from 64 on, 4 is the board's serial ports).
constexpr unsigned kTtyAuxMajor = 5;
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kFirstSerialMinor = 64;

// The device number of a process's controlling terminal (field 7 of its stat); 0 for
// none.
dev_t ControllingTerminal(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text;
    std::getline(in, text);
    const size_t end = text.rfind(')'); // the command name may hold blanks and brackets
    if (end == std::string::npos) return 0;
    char state = 0;
    int ppid = 0, pgrp = 0, session = 0;
    unsigned tty = 0;
    if (std::sscanf(text.c_str() + end + 1, " %c %d %d %d %u", &state, &ppid, &pgrp, &session,
                    &tty) != 5 ||
        tty == 0)
        return 0;
    return ::makedev((tty >> 8) & 0xFFF, (tty & 0xFF) | ((tty >> 12) & 0xFFF00));
}

bool IsAnySessionsTerminal(dev_t rdev) {
    for (const pid_t pid : Processes())
        if (ControllingTerminal(std::to_string(pid)) == rdev) return true;
    return false;
}

// What the system's device tree says of a character device: its class ("tty",
// "mem", ...) and whether it is a virtual one; empty when it is not there.
std::string DeviceClass(dev_t rdev, bool& isVirtual) {
    const std::string node =
        "/sys/dev/char/" + std::to_string(::major(rdev)) + ":" + std::to_string(::minor(rdev));
    std::error_code ec;
    const fs::path real = fs::canonical(node, ec);
    if (ec) return {};
    isVirtual = real.string().find("/devices/virtual/") != std::string::npos;
    return fs::read_symlink(real / "subsystem", ec).filename();
}

} // namespace

bool MayBeSerialLine(dev_t rdev) {
    const unsigned major = ::major(rdev);
    if (major == kTtyAuxMajor) return false;
    if (major == kVirtualConsoleMajor && ::minor(rdev) < kFirstSerialMinor) return false;
    const bool pty = PtyIndex(rdev) >= 0;
    if (!pty) {
        // Pseudo-terminals have no entry of their own; every other terminal has, and a
        // virtual one is no line to a module.
        bool isVirtual = false;
        const std::string cls = DeviceClass(rdev, isVirtual);
        if (!cls.empty() && (cls != "tty" || isVirtual)) return false;
    }
    // This program's own terminal, whatever it is; for a pseudo-terminal, any
    // session's (a person's terminal window). A serial port that is a login's terminal
    // is held by its getty, which the holders name.
    if (ControllingTerminal("self") == rdev) return false;
    if (pty && IsAnySessionsTerminal(rdev)) return false;
    return true;
}

bool MayBeSerialLine(const fs::path& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return true;
    if (!S_ISCHR(st.st_mode)) return false;
    return MayBeSerialLine(st.st_rdev);
}

Access AccessOf(const fs::path& device) {
    Access a;
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return a;
    a.allowed = ::faccessat(AT_FDCWD, device.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
    a.group = GroupName(st.st_gid);
    // Root's own group is no group to join for a port: that takes an administrator.
    a.groupMayUse = st.st_gid != 0 && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP);
    a.memberOnLogin = a.groupMayUse && !MemberNow(st.st_gid) && MemberByDatabase(st.st_gid);
    return a;
}

fs::path DeviceFile(const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    return ec ? path : real;
}

std::string AccessAdvice(const Access& access, Translate translate) {
    if (access.memberOnLogin)
        return dx::Fill(TextIn(translate, dx::kAdviceNewLogin), {access.group});
    if (access.groupMayUse)
        return dx::Fill(TextIn(translate, dx::kAdviceJoinGroup), {access.group});
    return TextIn(translate, dx::kAdviceUdevRule);
}

std::string HolderText(const Holder& holder) {
    if (holder.name.empty()) return "PID " + std::to_string(holder.pid);
    return holder.name + " (PID " + std::to_string(holder.pid) + ")";
}

} // namespace dxports
