// The serial devices present on this computer, with what the system knows about each
// (stable name, USB maker, product, serial number, driver), whether this user can use
// it now, and its COM number; and giving a device a COM number of its own.
//
// Devices come from udev (real ports and adapters), from the stable-name folder
// (/dev/serial/by-id) and from the links of the ports folder (which is how a
// pseudo-terminal of the virtual module shows up: udev does not know those). Every COM
// link is listed, also one whose device is missing or is no serial port: it holds its
// number all the same.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "PortAccess.h"

namespace dxports {

enum class PortState {
    Free,         // nobody else holds it and this user may open it
    ThisProgram,  // this program has it open (a connection)
    Busy,         // another program has it open or locked
    NoPermission, // this user may not open it
    NotSerial,    // a terminal that is no line to a module, or no terminal at all
    Missing,      // a COM link whose device is not there (it still holds its number)
};

struct SerialPort {
    std::filesystem::path device;        // the device file, e.g. /dev/ttyUSB0 or /dev/pts/3
    std::filesystem::path stableLink;    // its link in the stable-name folder, if any
    std::string vendor;                  // USB maker, product and serial number, as the
    std::string product;                 // device reports them or the USB database
    std::string serial;                  // names them; empty when unknown
    std::string driver;                  // the kernel driver, e.g. ftdi_sio, cdc_acm
    std::vector<unsigned> linkedNumbers; // COM numbers linked to it in the ports folder
    unsigned schemeNumber = 0;           // the number the fixed scheme gives it, unless a link of
                                         // that name stands for another device; 0 for none
    PortState state = PortState::Free;
    std::vector<Holder> holders; // for Busy: who, when the system tells
    Access access;               // for NoPermission: the owner group and what to do

    std::string StableName() const { return stableLink.filename(); }
    // The COM number that stands for it now: the lowest linked one, or the scheme's;
    // 0 for none.
    unsigned ComNumber() const;
};

struct ListOptions {
    std::filesystem::path stableFolder = "/dev/serial/by-id";
    bool useUdev = true; // false: only the two folders (for tests on pseudo-terminals)
};

// Every serial device present, ordered by COM number (those without one last), then
// by device file.
std::vector<SerialPort> ListSerialPorts(const ListOptions& options = {});

// The state in Czech words: "volný", "používá jiný program: minicom (PID 812)",
// "nemáte přístup: přidejte se do skupiny dialout a znovu se přihlaste",
// "není sériový port", "odkaz vede na chybějící zařízení", ...; in the language of the
// translation when one is given (PortTexts.h).
std::string StateText(const SerialPort& port, Translate translate = nullptr);

// The COM numbers 1 to 255 (what the settings file keeps).
inline constexpr unsigned kMaxComNumber = 255;

struct Choice {
    unsigned number = 0; // 0 when the device cannot be given one
    bool linked = false; // a new link was made for it
    std::string error;   // when number is 0: in Czech, or as the translation gives it
};

// The COM number for a device the user chose from the list: the one it has, or else
// the lowest free number, linked to it in the ports folder by its stable name where it
// has one (so that the number follows the adapter into any USB socket). A number is
// free when no link in the ports folder carries its name and the fixed scheme gives
// it to no device present. Fails, saying why, when the device is no longer there.
Choice ChooseComNumber(const SerialPort& port, Translate translate = nullptr);

} // namespace dxports
