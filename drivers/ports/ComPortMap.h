// Which device a COM port number stands for. Windows numbers serial ports COM1,
// COM2, ...; Linux names them. Without root, a user can map any number to any device
// with a symbolic link named "COM<n>" in the ports folder; without a link, the numbers
// follow a fixed scheme:
//
//   COM1  to COM16   /dev/ttyS0   to /dev/ttyS15   (serial ports on the board)
//   COM17 to COM32   /dev/ttyUSB0 to /dev/ttyUSB15 (USB serial adapters)
//   COM33 to COM48   /dev/ttyACM0 to /dev/ttyACM15 (USB CDC adapters)
//
// The ports folder is $XDG_CONFIG_HOME/w_dx610/ports, or ~/.config/w_dx610/ports.
// The virtual module links its pseudo-terminal there, so the program finds it as a COM
// port like any other.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace dxports {

std::filesystem::path PortsFolder();

// The device of COM<n>; empty for a number the scheme does not cover and no link names.
std::filesystem::path DeviceForComPort(unsigned n);

// The device the fixed scheme gives COM<n>, link or no link; empty outside it.
std::filesystem::path SchemeDevice(unsigned n);

// The number the fixed scheme gives a device file (/dev/ttyUSB2 is 19); 0 for none.
unsigned SchemeNumber(const std::filesystem::path& device);

// The device a link of this name in the ports folder points at; empty without one.
std::filesystem::path LinkedDevice(const std::string& name);

// Makes COM<n> (or any other name) stand for the device, replacing an earlier link.
std::error_code LinkPort(const std::string& name, const std::filesystem::path& device);
std::error_code UnlinkPort(const std::string& name);

inline std::string ComPortName(unsigned n) {
    return "COM" + std::to_string(n);
}

// Links that a process makes for as long as it lives (the virtual module's COM links).
// A pseudo-terminal's number is given to the next pseudo-terminal once its owner is
// gone, so a link left behind by a killed owner would lead to somebody else's
// terminal. Beside such a link lies its owner record, ".COM<n>.owner": the owner's
// process id and the device linked, in a file the owner holds locked (flock) as long
// as it lives. The kernel drops the lock with the process, however it ends, so a link
// whose record nobody holds, and which still points where the record says, is stale.
class OwnedLink {
  public:
    // Records this process as the owner and makes the link, replacing a stale one.
    // Fails with EBUSY when a live owner holds the name, and with EEXIST when a link
    // no owner made (a person's own) or any other file has the name: that is left as
    // it is.
    static std::error_code Make(const std::string& name, const std::filesystem::path& device,
                                std::unique_ptr<OwnedLink>& link);
    ~OwnedLink(); // removes the link (if it still points at our device) and the record
    OwnedLink(const OwnedLink&) = delete;
    OwnedLink& operator=(const OwnedLink&) = delete;

  private:
    OwnedLink(std::string name, std::filesystem::path device, int lockFd);
    std::string name_;
    std::filesystem::path device_;
    int lockFd_;
};

enum class LinkOwner {
    None,  // no record: a link a person made, or no link
    Alive, // the owner still runs
    Ended, // the owner has ended and the link still points where it left it: stale
};
LinkOwner OwnerOfLink(const std::string& name);

// Removes every stale link in the ports folder, with its record; gives their names.
std::vector<std::string> RemoveStaleLinks();

} // namespace dxports
