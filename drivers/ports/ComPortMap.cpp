#include "ComPortMap.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dxports {
namespace {

constexpr const char* kOwnerSuffix = ".owner";

std::filesystem::path OwnerRecord(const std::filesystem::path& folder, const std::string& name) {
    return folder / ("." + name + kOwnerSuffix);
}

// The device a record names (its second line); empty when it cannot be read.
std::string RecordedDevice(int fd) {
    char text[512];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return {};
    const std::string record(text, static_cast<size_t>(n));
    const size_t first = record.find('\n');
    if (first == std::string::npos) return {};
    const size_t second = record.find('\n', first + 1);
    if (second == std::string::npos) return {};
    return record.substr(first + 1, second - first - 1);
}

// What the record at `path` says of the link `name`.
LinkOwner OwnerByRecord(const std::filesystem::path& folder, const std::string& name) {
    const int fd = ::open(OwnerRecord(folder, name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return LinkOwner::None;
    LinkOwner owner = LinkOwner::None;
    // The owner holds an exclusive lock: a shared one is to be had only once it is gone.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        owner = errno == EWOULDBLOCK ? LinkOwner::Alive : LinkOwner::None;
    } else {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(folder / name, ec);
        // Only while the link still leads where its owner left it: a link a person
        // has made anew under that name since is theirs.
        if (!ec && target.string() == RecordedDevice(fd)) owner = LinkOwner::Ended;
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return owner;
}

// Removes the file at `path` only while it is the file open as `fd`: another owner may
// have put a record of its own in its place meanwhile.
void UnlinkIfSame(int fd, const std::filesystem::path& path) {
    struct stat open {
    }, named{};
    if (::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        open.st_ino == named.st_ino && open.st_dev == named.st_dev)
        ::unlink(path.c_str());
}

} // namespace

std::filesystem::path PortsFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "w_dx610" / "ports";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".config" / "w_dx610" / "ports";
    return {};
}

std::filesystem::path LinkedDevice(const std::string& name) {
    const auto folder = PortsFolder();
    if (folder.empty()) return {};
    std::error_code ec;
    const auto link = folder / name;
    if (!std::filesystem::is_symlink(link, ec)) return {};
    auto target = std::filesystem::read_symlink(link, ec);
    if (ec) return {};
    return target.is_absolute() ? target : folder / target;
}

namespace {

struct SchemeRange {
    unsigned first;
    const char* prefix;
};
constexpr SchemeRange kScheme[] = {{1, "/dev/ttyS"}, {17, "/dev/ttyUSB"}, {33, "/dev/ttyACM"}};
constexpr unsigned kSchemeRangeSize = 16;

} // namespace

std::filesystem::path SchemeDevice(unsigned n) {
    for (const SchemeRange& r : kScheme)
        if (n >= r.first && n < r.first + kSchemeRangeSize)
            return r.prefix + std::to_string(n - r.first);
    return {};
}

unsigned SchemeNumber(const std::filesystem::path& device) {
    const std::string text = device.string();
    for (const SchemeRange& r : kScheme) {
        const std::string prefix = r.prefix;
        if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = text.substr(prefix.size());
        if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0') ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const unsigned index = static_cast<unsigned>(std::stoul(digits));
        if (index < kSchemeRangeSize) return r.first + index;
    }
    return 0;
}

std::filesystem::path DeviceForComPort(unsigned n) {
    if (auto linked = LinkedDevice(ComPortName(n)); !linked.empty()) return linked;
    return SchemeDevice(n);
}

std::error_code LinkPort(const std::string& name, const std::filesystem::path& device) {
    std::error_code ec;
    const auto folder = PortsFolder();
    if (folder.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    std::filesystem::create_directories(folder, ec);
    if (ec) return ec;
    // The new link is made beside the old one and renamed over it, so that a driver
    // opening the port meanwhile finds either the old device or the new, never none.
    const auto fresh = folder / (name + ".new");
    std::filesystem::remove(fresh, ec);
    std::filesystem::create_symlink(device, fresh, ec);
    if (ec) return ec;
    std::filesystem::rename(fresh, folder / name, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(fresh, ignored);
    }
    return ec;
}

std::error_code UnlinkPort(const std::string& name) {
    std::error_code ec;
    const auto folder = PortsFolder();
    if (!folder.empty()) std::filesystem::remove(folder / name, ec);
    return ec;
}

} // namespace dxports

namespace dxports {

OwnedLink::OwnedLink(std::string name, std::filesystem::path device, int lockFd)
    : name_(std::move(name)), device_(std::move(device)), lockFd_(lockFd) {}

std::error_code OwnedLink::Make(const std::string& name, const std::filesystem::path& device,
                                std::unique_ptr<OwnedLink>& link) {
    std::error_code ec;
    const auto folder = PortsFolder();
    if (folder.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    std::filesystem::create_directories(folder, ec);
    if (ec) return ec;
    const LinkOwner owner = OwnerByRecord(folder, name);
    if (owner == LinkOwner::Alive) return std::make_error_code(std::errc::device_or_resource_busy);
    // Only a link a killed owner left behind is replaced. Anything else of that name is
    // a person's own (a COM number given to an adapter by its stable name, say): it is
    // never taken over, nor removed at the end.
    if (owner == LinkOwner::Ended) std::filesystem::remove(folder / name, ec);
    if (std::filesystem::exists(std::filesystem::symlink_status(folder / name, ec)))
        return std::make_error_code(std::errc::file_exists);
    // The record is written and locked under a name of its own, then renamed into
    // place (the lock belongs to the file, not the name): nobody ever sees a record
    // that is not yet held.
    std::string fresh = (folder / ("." + name + kOwnerSuffix + ".XXXXXX")).string();
    const int fd = ::mkostemp(fresh.data(), O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    const std::string record = std::to_string(::getpid()) + "\n" + device.string() + "\n";
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()) ||
        ::rename(fresh.c_str(), OwnerRecord(folder, name).c_str()) != 0) {
        const int error = errno;
        ::unlink(fresh.c_str());
        ::close(fd);
        return {error, std::generic_category()};
    }
    // Made in place, not renamed over: should a person make a link of that name
    // meanwhile, theirs stays and this one fails.
    if (::symlink(device.c_str(), (folder / name).c_str()) != 0) {
        const int error = errno;
        UnlinkIfSame(fd, OwnerRecord(folder, name));
        ::close(fd);
        return {error, std::generic_category()};
    }
    link.reset(new OwnedLink(name, device, fd));
    return {};
}

OwnedLink::~OwnedLink() {
    if (LinkedDevice(name_) == device_) UnlinkPort(name_);
    UnlinkIfSame(lockFd_, OwnerRecord(PortsFolder(), name_)); // while it is still ours
    ::close(lockFd_);                                         // drops the lock
}

LinkOwner OwnerOfLink(const std::string& name) {
    const auto folder = PortsFolder();
    if (folder.empty()) return LinkOwner::None;
    return OwnerByRecord(folder, name);
}

std::vector<std::string> RemoveStaleLinks() {
    std::vector<std::string> removed;
    const auto folder = PortsFolder();
    std::error_code ec;
    if (folder.empty()) return removed;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string file = entry.path().filename().string();
        const std::string suffix = kOwnerSuffix;
        if (file.size() > 1 + suffix.size() && file[0] == '.' &&
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(file.substr(1, file.size() - 1 - suffix.size()));
    }
    for (const auto& name : names) {
        const auto record = OwnerRecord(folder, name);
        const LinkOwner owner = OwnerByRecord(folder, name);
        if (owner == LinkOwner::Alive) continue;
        if (owner == LinkOwner::Ended) {
            std::filesystem::remove(folder / name, ec);
            removed.push_back(name);
        }
        // A record whose owner has ended goes in any case: its link is gone or another's.
        const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) UnlinkIfSame(fd, record);
            ::close(fd);
        }
    }
    return removed;
}

} // namespace dxports
