// Whether this program may use a serial device now, and if not, why: who else holds
// it, and which group owns it. Shared by the serial drivers (their texts for a port
// that does not open) and the port list (the state of each device).
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "PortTexts.h"

namespace dxports {

// A process that has the device open or locked.
struct Holder {
    pid_t pid = 0;
    std::string name; // its command name; empty when the system does not say
};

// The processes other than this one that have the device open or hold a lock on it.
// The far end of a pseudo-terminal (whoever holds its master, like the virtual module)
// is no rival and is not listed. A user sees other users' open files only through
// their locks, so an unlocked port of another user's program stays unseen.
std::vector<Holder> OtherHolders(const std::filesystem::path& device);

// The same for several devices at once, with one look at every process, and whether
// this process itself has each open.
struct DeviceUse {
    std::vector<Holder> others;
    bool thisProcess = false; // this process itself has the device open
};
std::vector<DeviceUse> UseOf(const std::vector<std::filesystem::path>& devices);

// True when the device is a terminal (a serial port, not /dev/null, say) or someone
// holds it exclusively. Opens it for a moment: ask only about a device another program
// has open, so that closing it again changes nothing on the line (the last close of a
// serial port drops its modem lines).
bool IsTerminal(const std::filesystem::path& device);

// Whether a device can be a serial line at all, judged by its device number alone
// (nothing is opened): not the controlling terminal of this program, nor a session's
// terminal (a person's terminal window), nor the console, a virtual console, /dev/tty
// or the multiplexer, nor a device that is no terminal (/dev/null, /dev/zero). A
// pseudo-terminal that is nobody's session terminal (the virtual module's) is one.
// A device that does not exist is not judged here: true.
bool MayBeSerialLine(const std::filesystem::path& device);
bool MayBeSerialLine(dev_t rdev);

// Who may read and write the device, as its owner and mode say.
struct Access {
    bool allowed = true;        // this process may open it for reading and writing
    std::string group;          // the group that owns the device file
    bool groupMayUse = false;   // that group may read and write it (and is not root's)
    bool memberOnLogin = false; // the user is in that group, but not in this session yet
};

Access AccessOf(const std::filesystem::path& device);

// The device file behind a path (links resolved); the path itself when it cannot be
// resolved.
std::filesystem::path DeviceFile(const std::filesystem::path& path);

// What a user lacking access should do, in a few words (at most 60 characters for a
// group name of up to 16), e.g. "přidejte se do skupiny dialout a znovu se přihlaste";
// in Czech unless a translation is given (PortTexts.h).
std::string AccessAdvice(const Access& access, Translate translate = nullptr);

// "minicom (PID 1234)", or "PID 1234" when the name is unknown.
std::string HolderText(const Holder& holder);

} // namespace dxports
