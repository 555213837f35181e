/*
 * Turns the Czech text of a status code into English. Codes from kStatusLoadFailed up get fixed
 * texts built from the code. Otherwise the unknown-code text maps to its English. A port failure
 * text is matched against its code's Czech forms, and the captured port, device or holders are
 * filled into the English form. Failing that, the table text for the code is used, else the Czech
 * text unchanged. MatchFrom captures placeholders by backtracking, and Filled puts the captured
 * parts back in the same order.
 */
#include "EnglishStatusText.h"

#include <optional>
#include <string_view>
#include <vector>

#include "InterfaceKinds.h"
#include "PortFailureForms.h"
#include "StatusCodes.h"
#include "Tr.h"

namespace dx {
namespace {

// Beside the drivers' Czech table (drivers/core/DriverCodes.cpp) and the module's
// (ModuleStatus.h), code for code.
constexpr EnglishCodeText kTexts[] = {
    {0, "OK"},
    {1, "the module does not know the command sent"},
    {2, "the module does not know the object given"},
    {3, "the module has no such configuration register"},
    {4, "the module refused the value given"},
    {5, "the module refused the restart: wrong restart code"},
    {10, "no driver connected"},
    {20, "the driver's line is not open (invalid handle)"},
    {21, "the driver got an invalid parameter"},
    {22, "line settings not supported (speed, time-out or parity)"},
    {23, "the driver has too many lines open; close some"},
    {30, "no device stands for the COM port number; add a link COMn to the ports folder"},
    {31, "the COM port does not exist; connect the converter or choose another port number"},
    {32, "the COM port is used by another program; end it and try again"},
    {33, "you have no access to the COM port; join the dialout group and log in again"},
    {34, "the device of the COM port given is not a serial port"},
    {35, "the COM port did not take the line settings"},
    {36, "the COM port cannot be opened"},
    {37, "error sending on the line; is the converter still connected?"},
    {38, "error receiving from the line; is the converter still connected?"},
    {39, "the COM port belongs to a virtual module that has ended; start it again or choose "
         "another port"},
    {40, "the module did not answer in the time set"},
    {41, "the module gave no valid answer (only damaged or foreign data came)"},
    {42, "wrong length of the Modbus reply: the module did not send four data bytes"},
    {43, "the module's reply came cut short: the frame stopped before its end"},
    {45, "the module refused the Modbus request: unknown function (exception 1)"},
    {46, "the module refused the Modbus request: wrong data address (exception 2)"},
    {47, "the module refused the Modbus request: wrong data value (exception 3)"},
    {48, "the module refused the Modbus request: module failure (exception 4)"},
    {49, "the module refused the Modbus request: it is busy (exception 5 or 6)"},
    {50, "the module refused the Modbus request with an unknown exception"},
    {55, "invalid IP address of the LAN converter; enter an IPv4 address, e.g. 192.168.1.10"},
    {56, "invalid UDP port of the LAN converter; enter a number 1 to 65535"},
    {57, "the LAN converter can be connected over IPv4 only"},
    {58, "cannot open the UDP network connection"},
    {59, "the LAN converter cannot be reached; check the address, the port and the network"},
    {65, "USB converter not found; connect it, or add a link USB-1738 to the ports folder"},
    {70, "invalid base address of the ISA card; enter 100h to 3F8h, a multiple of 8"},
    {71, "access to the ISA card needs administrator rights (root)"},
    {72, "this computer or its system does not allow access to the ISA bus"},
    {73, "another device uses the base address of the ISA card; choose another"},
    {74, "no ISA card found at the base address given"},
    {75, "no PCI card found; check that it is plugged in"},
    {76, "card found, but this driver cannot work with it on this system"},
    {77, "invalid EUART controller; choose EUART1 to EUART4"},
};

// A Czech text equal to this becomes kUnknownEnglish whatever its code, before any port or table
// lookup.
constexpr const char* kUnknownCzech = "neznámý chybový kód";
constexpr const char* kUnknownEnglish = "unknown error code";

// A placeholder of a form: '%' and a letter (these forms) or a digit (Fill's patterns).
bool Placeholder(std::string_view form) {
    // Only the first two characters are checked, so "%0", "%A" or a lone "%" stay literal text.
    return form.size() >= 2 && form[0] == '%' &&
           ((form[1] >= 'a' && form[1] <= 'z') || (form[1] >= '1' && form[1] <= '9'));
}

// Matches the text against a form whose placeholders each stand for one or more
// characters; gives what each stood for, in order.
bool MatchFrom(std::string_view form, std::string_view text, std::vector<std::string>& parts) {
    // An empty form matches only an empty text; this ends the recursion.
    if (form.empty()) return text.empty();
    if (Placeholder(form)) {
        // A placeholder never matches an empty string and tries the shortest capture first. Form
        // "a%pb" against "axyb": n=1 captures "x", leaving "b" against "yb", which fails, so the
        // part is popped; n=2 captures "xy" and the rest matches.
        for (size_t n = 1; n <= text.size(); ++n) {
            parts.emplace_back(text.substr(0, n));
            if (MatchFrom(form.substr(2), text.substr(n), parts)) return true;
            parts.pop_back();
        }
        return false;
    }
    // Outside placeholders, the form and the text must agree byte for byte.
    return !text.empty() && form[0] == text[0] && MatchFrom(form.substr(1), text.substr(1), parts);
}

std::optional<std::vector<std::string>> Match(std::string_view form, std::string_view text) {
    std::vector<std::string> parts;
    // On success, parts holds only the captures of the path that matched, because every failed
    // branch popped its own.
    if (MatchFrom(form, text, parts)) return parts;
    return std::nullopt;
}

// The form with its placeholders filled in order.
std::string Filled(std::string_view form, const std::vector<std::string>& parts) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < form.size(); ++i) {
        // Once the parts run out, any further placeholders are copied as literal text. The ++i
        // skips the placeholder's letter or digit; for example Filled("x %p y", {"COM7"}) gives "x
        // COM7 y".
        if (Placeholder(form.substr(i)) && next < parts.size()) {
            out += parts[next++];
            ++i;
        } else {
            out += form[i];
        }
    }
    return out;
}

// The advice of a port without access (the group kept) in the translators' English.
std::string EnglishAdvice(const std::string& czech) {
    // The first advice form that matches supplies its English form through EnglishOf, filled with
    // the same captures, such as the group name. If none matches, the Czech advice is kept.
    for (const char* advice : kAccessAdvice)
        if (auto parts = Match(advice, czech)) return Filled(EnglishOf("dxports", advice), *parts);
    return czech;
}

// A port text naming its port: the same port and details in the English form.
std::optional<std::string> EnglishPortText(uint32_t code, const std::string& czech) {
    // The two PortBusy forms go after the table's forms, so they are tried only after the general
    // forms for code 32.
    std::vector<PortFailureForm> forms(std::begin(kPortFailureForms), std::end(kPortFailureForms));
    forms.push_back(kPortBusyNamed);
    forms.push_back(kPortBusyHere);
    for (const PortFailureForm& f : forms) {
        if (f.code != code) continue;
        // A form whose first part fails the COM check is skipped, and the next form for the code
        // is tried.
        auto parts = Match(f.czech, czech);
        // "%p" names a port ("COM7", "COM7 (/dev/ttyUSB0)"); the table's text of the code
        // says "port COM" without a number and is translated by the code alone.
        if (!parts || (*parts)[0].size() < 4 || (*parts)[0].compare(0, 3, "COM") != 0 ||
            (*parts)[0][3] < '0' || (*parts)[0][3] > '9')
            continue;
        // For code 33, the second part is itself Czech advice and is translated before it is
        // filled into the English form.
        if (code == 33 && parts->size() > 1) (*parts)[1] = EnglishAdvice((*parts)[1]);
        return Filled(f.english, *parts);
    }
    // No match leaves the caller to fall back on the table text for the code.
    return std::nullopt;
}

} // namespace

// A linear search of kTexts; the pointer refers to a static table and stays valid for the whole
// run.
const EnglishCodeText* FindEnglishCodeText(uint32_t code) {
    for (const EnglishCodeText& t : kTexts)
        if (t.code == code) return &t;
    return nullptr;
}

std::string EnglishStatusText(uint32_t code, const std::string& czech) {
    // An empty Czech text stays empty, whatever the code.
    if (czech.empty()) return czech;
    if (code >= kStatusLoadFailed) {
        // Within each range the kind is taken as code % 10, and the text names its windowsName.
        // Any other code from kStatusLoadFailed up except kStatusBadReplyLength reads "unknown
        // error code", ignoring the Czech text.
        if (code >= kStatusLoadFailed && code < kStatusLoadFailed + kInterfaceKindCount)
            return "cannot load the driver library " +
                   std::string(FindKind(code % 10)->windowsName);
        if (code >= kStatusBadLibrary && code < kStatusBadLibrary + kInterfaceKindCount)
            return "wrong driver library " + std::string(FindKind(code % 10)->windowsName);
        if (code == kStatusBadReplyLength) return "wrong length of the module's reply";
        return kUnknownEnglish;
    }
    if (czech == kUnknownCzech) return kUnknownEnglish;
    // Port forms are tried before the table because the table text of a port code carries no port
    // number. A code missing from the table, such as a foreign driver's, keeps its Czech text.
    if (auto port = EnglishPortText(code, czech)) return *port;
    if (const EnglishCodeText* t = FindEnglishCodeText(code)) return t->text;
    return czech;
}

} // namespace dx
