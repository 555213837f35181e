#include "PortAccess.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// The pseudo-terminal index a master descriptor stands for, as the kernel tells it in
// the descriptor's information; -1 for anything else.
int MasterIndex(pid_t pid, const std::string& fd) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/fdinfo/" + fd);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("tty-index:", 0) == 0) return std::atoi(line.c_str() + 10);
    return -1;
}

struct Open {
    bool device = false; // has the device itself open
    bool master = false; // has the master of the pseudo-terminal open
};

Open WhatProcessHolds(pid_t pid, dev_t rdev, int ptyIndex) {
    Open held;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
        if (st.st_rdev == rdev)
            held.device = true;
        // The multiplexer (5, 2), /dev/ptmx or a devpts instance's own ptmx: one
        // descriptor per master, told apart by the index the kernel gives.
        else if (ptyIndex >= 0 && ::major(st.st_rdev) == 5 && ::minor(st.st_rdev) == 2 &&
                 MasterIndex(pid, it->path().filename()) == ptyIndex)
            held.master = true;
    }
    return held;
}

// The processes with a lock on the file, from the kernel's table of locks (which
// names the locker even when its descriptors are hidden from this user).
std::vector<pid_t> Lockers(const struct stat& node) {
    std::vector<pid_t> pids;
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:05:90 0 EOF"; waiting locks carry "->".
        if (line.find("->") != std::string::npos) continue;
        char kind[16], mode[16], access[16];
        long pid = 0;
        unsigned maj = 0, min = 0;
        unsigned long ino = 0;
        if (std::sscanf(line.c_str(), "%*[^:]: %15s %15s %15s %ld %x:%x:%lu", kind, mode, access,
                        &pid, &maj, &min, &ino) != 7)
            continue;
        if (maj == ::major(node.st_dev) && min == ::minor(node.st_dev) && ino == node.st_ino &&
            pid > 0)
            pids.push_back(static_cast<pid_t>(pid));
    }
    return pids;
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
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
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

std::vector<Holder> OtherHolders(const fs::path& device) {
    struct stat node {};
    if (!StatDevice(device, node)) return {};
    const pid_t self = ::getpid();
    const int ptyIndex = PtyIndex(node.st_rdev);
    std::vector<pid_t> holding;
    std::vector<pid_t> farEnds;
    for (const pid_t pid : Processes()) {
        if (pid == self) continue;
        const Open held = WhatProcessHolds(pid, node.st_rdev, ptyIndex);
        if (held.master) farEnds.push_back(pid);
        if (held.device) holding.push_back(pid);
    }
    for (const pid_t pid : Lockers(node))
        if (pid != self && std::find(holding.begin(), holding.end(), pid) == holding.end())
            holding.push_back(pid);
    std::vector<Holder> holders;
    for (const pid_t pid : holding)
        if (std::find(farEnds.begin(), farEnds.end(), pid) == farEnds.end())
            holders.push_back({pid, CommandName(pid)});
    std::sort(holders.begin(), holders.end(),
              [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
    return holders;
}

bool HeldByThisProcess(const fs::path& device) {
    struct stat node {};
    if (!StatDevice(device, node)) return false;
    return WhatProcessHolds(::getpid(), node.st_rdev, -1).device;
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

std::string AccessAdvice(const Access& access) {
    if (access.memberOnLogin) return "skupina " + access.group + " platí až po novém přihlášení";
    if (access.groupMayUse)
        return "přidejte se do skupiny " + access.group + " a znovu se přihlaste";
    return "přístup musí povolit správce pravidlem udev (viz README)";
}

std::string HolderText(const Holder& holder) {
    if (holder.name.empty()) return "PID " + std::to_string(holder.pid);
    return holder.name + " (PID " + std::to_string(holder.pid) + ")";
}

} // namespace dxports
