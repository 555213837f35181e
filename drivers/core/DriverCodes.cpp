/*
 * Turns driver codes into the Czech texts the program shows and writes them into the program's
 * word buffer. TextOfCode looks through fixed texts: Ok, the program's own code, the module status
 * table, then kTexts. PortFailureText builds a text that names the port that failed.
 * SetFailureText keeps the latest such text beside its code, under a lock. WriteCodeText prefers
 * that kept text when it is asked for the same code, and otherwise uses the fixed one, sending it
 * as CP1250 bytes, one per word, ended by a zero.
 */
#include "DriverCodes.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Cp1250.h"
#include "ModuleStatus.h"
#include "PortFailureForms.h"

namespace dxdrv {
namespace {

// A text reaches the user through a buffer the program reads up to word 99, so each
// text keeps to 99 characters (a test checks this).
constexpr CodeText kTexts[] = {
    {code::BadHandle, "linka ovladače není otevřena (neplatný identifikátor)"},
    {code::BadArgument, "ovladač dostal neplatný parametr"},
    {code::BadLineSettings, "nepodporované nastavení linky (rychlost, časový limit nebo parita)"},
    {code::TooManyLines, "ovladač má otevřeno příliš mnoho linek; některé zavřete"},
    {code::PortNotMapped,
     "číslu portu COM nepřísluší žádné zařízení; přidejte odkaz COMn do složky portů"},
    {code::PortMissing, "port COM neexistuje; připojte převodník nebo zvolte jiné číslo portu"},
    {code::PortBusy, "port COM používá jiný program; ukončete jej a zkuste to znovu"},
    {code::PortNoPermission,
     "k portu COM nemáte přístup; přidejte se do skupiny dialout a znovu se přihlaste"},
    {code::PortNotSerial, "zařízení zadaného portu COM není sériový port"},
    {code::PortSetupFailed, "port COM nepřijal nastavení linky"},
    {code::PortOpenFailed, "port COM nelze otevřít"},
    {code::LineWriteFailed, "chyba při vysílání na linku; je převodník stále připojen?"},
    {code::LineReadFailed, "chyba při příjmu z linky; je převodník stále připojen?"},
    {code::PortOwnerEnded,
     "port COM patří ukončenému virtuálnímu modulu; spusťte jej znovu nebo zvolte jiný port"},
    {code::Timeout, "modul neodpověděl v nastaveném čase"},
    {code::TimeoutGarbled,
     "modul neodpověděl platnou odpovědí (přišla jen poškozená nebo cizí data)"},
    {code::BadReplyLength, "chybná délka odpovědi Modbus: modul neposlal čtyři datové bajty"},
    {code::ReplyCutShort, "odpověď modulu přišla zkrácená: rámec skončil před svým koncem"},
    {code::ModbusIllegalFunction, "modul odmítl požadavek Modbus: nezná funkci (výjimka 1)"},
    {code::ModbusIllegalAddress, "modul odmítl požadavek Modbus: chybná adresa dat (výjimka 2)"},
    {code::ModbusIllegalValue, "modul odmítl požadavek Modbus: chybná hodnota dat (výjimka 3)"},
    {code::ModbusDeviceFailure, "modul odmítl požadavek Modbus: porucha modulu (výjimka 4)"},
    {code::ModbusBusy, "modul odmítl požadavek Modbus: je zaneprázdněn (výjimka 5 nebo 6)"},
    {code::ModbusOtherException, "modul odmítl požadavek Modbus neznámou výjimkou"},
    {code::BadIpAddress,
     "neplatná IP adresa převodníku LAN; zadejte adresu IPv4, např. 192.168.1.10"},
    {code::BadUdpPort, "neplatný UDP port převodníku LAN; zadejte číslo 1 až 65535"},
    {code::BadIpVersion, "převodník LAN lze připojit jen přes IPv4"},
    {code::UdpSocketFailed, "nelze otevřít síťové spojení UDP"},
    {code::UdpUnreachable, "převodník LAN není dosažitelný; zkontrolujte adresu, port a síť"},
    {code::UsbNotFound,
     "převodník USB nenalezen; připojte jej, nebo přidejte odkaz USB-1738 do složky portů"},
    {code::IsaBadBase, "neplatná bázová adresa karty ISA; zadejte 100h až 3F8h, násobek 8"},
    {code::IsaNoPermission, "přístup ke kartě ISA vyžaduje práva správce (root)"},
    {code::IsaNoBus, "tento počítač nebo jeho systém nedovoluje přístup ke sběrnici ISA"},
    {code::IsaAddressTaken, "bázovou adresu karty ISA používá jiné zařízení; zvolte jinou"},
    {code::IsaCardNotFound, "karta ISA na zadané bázové adrese nebyla nalezena"},
    {code::PciCardNotFound, "karta PCI nebyla nalezena; zkontrolujte, že je zasunutá"},
    {code::CardNotSupported,
     "karta nalezena, ale tento ovladač s ní na tomto systému pracovat neumí"},
    {code::BadEuartIndex, "neplatný řadič EUART; zvolte EUART1 až EUART4"},
};

// The texts of a port that did not open, naming it: "%p" stands for "COM7 (/dev/ttyUSB0)"
// and "%d" for what the failure adds (the holders, the advice). Kept in comm/ beside
// their English, which the program shows in English.
constexpr const char* kBusyNamed = dx::kPortBusyNamed.czech;
constexpr const char* kBusyHere = dx::kPortBusyHere.czech;

// TextOfCode answers this code with its own text before any table is searched.
constexpr uint32_t kNoDriver = 10; // the program's own code, should it ever ask
// Counted in CP1250 bytes. WriteCodeText writes at most 99 of them and then the zero, so a buffer
// needs 100 words.
constexpr size_t kMaxChars = 99;

// Guards the code and text pair below: SetFailureText writes both together and WriteCodeText reads
// both together, so a reader never sees one failure's code with another failure's text.
std::mutex failureLock;
uint32_t failureCode = 0;
std::string failureText;

// Each "%p" becomes the port and each "%d" the detail, and the ++c skips the letter after the %.
// For example, "%p je obsazen" with "COM7" gives "COM7 je obsazen". A '%' with any other letter
// after it is copied as it stands.
std::string Filled(const char* pattern, const std::string& port, const std::string& detail) {
    std::string out;
    for (const char* c = pattern; *c; ++c) {
        if (c[0] == '%' && c[1] == 'p') {
            out += port;
            ++c;
        } else if (c[0] == '%' && c[1] == 'd') {
            out += detail;
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

// The limit applies to the CP1250 form, one byte per character, and not to UTF-8. In UTF-8 a
// letter such as "č" takes two bytes, so measuring the UTF-8 would refuse texts that in fact fit.
bool Fits(const std::string& utf8) {
    return dx::Utf8ToCp1250(utf8).size() <= kMaxChars;
}

} // namespace

std::span<const CodeText> DriverCodeTexts() {
    return kTexts;
}

// Returns nullptr for a code that is in none of the tables.
const char* TextOfCode(uint32_t c) {
    if (c == code::Ok) return "V pořádku";
    if (c == kNoDriver) return "ovladač není připojen";
    for (const auto& m : dx::kModuleStatusTexts)
        if (m.code == c) return m.text;
    for (const auto& t : DriverCodeTexts())
        if (t.code == c) return t.text;
    return nullptr;
}

std::string PortFailureText(uint32_t c, const PortFailure& f) {
    const char* pattern = nullptr;
    // If a code appears more than once in the forms table, the last entry wins.
    for (const auto& t : dx::kPortFailureForms)
        if (t.code == c) pattern = t.czech;
    const char* table = TextOfCode(c);
    // A code with no naming form keeps its fixed text, or an empty text if it has none.
    if (!pattern) return table ? table : "";
    const std::string com = f.name.empty() ? "COM" + std::to_string(f.comPort) : f.name;
    const std::string file = std::filesystem::path(f.device).filename();
    // Port names are tried from longest to shortest, for example "COM7 (/dev/ttyUSB0)", then "COM7
    // (ttyUSB0)", then "COM7".
    std::vector<std::string> ports;
    if (!f.device.empty()) ports = {com + " (" + f.device + ")", com + " (" + file + ")"};
    ports.push_back(com);
    // Busy: with who holds it first, then without.
    std::vector<std::pair<const char*, std::string>> forms;
    if (c == code::PortBusy && f.thisProgram) forms.emplace_back(kBusyHere, "");
    if (c == code::PortBusy && !f.holders.empty()) forms.emplace_back(kBusyNamed, f.holders);
    // A permission failure with no advice adds no form of its own.
    if (c != code::PortNoPermission || !f.advice.empty()) forms.emplace_back(pattern, f.advice);
    // The port name is the outer loop. A longer port name in a shorter form is therefore taken
    // before a shorter port name with the holders listed. If no pair fits the limit, the fixed
    // text is used.
    for (const auto& port : ports)
        for (const auto& [form, detail] : forms)
            if (const std::string text = Filled(form, port, detail); Fits(text)) return text;
    return table;
}

void SetFailureText(uint32_t c, std::string text) {
    const std::lock_guard hold(failureLock);
    failureCode = c;
    // Setting Ok clears the kept text, so it is never reused for a later failure with the same
    // code.
    failureText = c != code::Ok ? std::move(text) : std::string();
}

uint32_t WriteCodeText(uint32_t c, uint32_t* buffer) {
    if (!buffer) return code::BadArgument;
    const char* text = TextOfCode(c);
    // An unknown code still gets this generic text written, but the call returns BadArgument.
    std::string chosen = text ? text : "neznámý chybový kód";
    {
        const std::lock_guard hold(failureLock);
        // The kept text is used only when it belongs to this very code. A different code asked
        // later gets its fixed text instead.
        if (c != code::Ok && c == failureCode && !failureText.empty()) chosen = failureText;
    }
    const std::string bytes = dx::Utf8ToCp1250(chosen);
    // Longer texts are cut at 99 bytes.
    const size_t n = bytes.size() < kMaxChars ? bytes.size() : kMaxChars;
    for (size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<uint8_t>(bytes[i]);
    // Because n is at most 99, the terminating zero lands at word 99 or earlier.
    buffer[n] = 0;
    return text ? code::Ok : code::BadArgument;
}

} // namespace dxdrv
