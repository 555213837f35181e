// The bus scan: every address of a range at every chosen speed (and, for Modbus RTU,
// parity), asking each for its identification, with progress, a stop and the modules
// that answered. No Qt: the scan dialog and dx61x scan run the same thing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Link.h"
#include "ScanTiming.h"
#include "ScanWire.h"

namespace dx::ops {

// A module that answered.
struct ScanHit {
    uint8_t address = 0;
    int speedPosition = 0;   // in the speed table
    int parityPosition = -1; // 0 "sudá", 1 "lichá", 2 "žádná"; -1 on a line without parity
    std::string name;        // "DX-612", without the padding blanks
    std::string version;     // the firmware version characters, "3.00"
    uint16_t firmware = 0;   // 300
};

// Where the scan is, handed over before each address is asked.
struct ScanProgress {
    size_t done = 0; // combinations asked so far
    size_t total = 0;
    uint8_t address = 0;
    int speedPosition = 0;
    int parityPosition = -1;
    std::chrono::milliseconds wait{0}; // at this speed
    std::chrono::milliseconds elapsed{0};
    std::chrono::milliseconds remaining{0}; // estimated
    // The confirming pass: the silent addresses asked once more. Its addresses are
    // added to `total` when it begins.
    bool confirming = false;
    size_t confirmFrom = 0; // `done` when the confirming pass began
};

// Why an address where something answered could not be identified. Each has a stable
// key (JSON) and a text (the dialog and the text output), kept in one table.
enum class ScanTrouble {
    Garbled,    // every reply came back damaged: two modules at one address, or noise
    Late,       // replies came only after the wait, even the patient one
    Refused,    // a refusal or a Modbus exception instead of an identification
    Incomplete, // replies too short for an identification
    Unsteady,   // it answered, but not to all of the identification, even when asked again
};

// "garbled", "late", "refused", "incomplete", "unsteady".
const char* TroubleKey(ScanTrouble trouble);
// "odpovědi chodí pozdě – zkuste delší čekání", … (in the program's language)
const char* TroubleText(ScanTrouble trouble);

// An address where something answered that could not be identified.
struct ScanUnidentified {
    uint8_t address = 0;
    int speedPosition = 0;
    int parityPosition = -1;
    ScanTrouble trouble = ScanTrouble::Garbled;
};

// "adresa 5: odpovídá, ale nelze ji identifikovat – odpovědi chodí pozdě – zkuste delší
// čekání": the row of the dialog and of the text output.
std::string UnidentifiedText(const ScanUnidentified& row);

// What asking one address came to.
enum class Answer {
    Module,     // a module answered: the hit holds its identification
    Silent,     // nothing came back
    Garbled,    // only damaged or foreign frames came back: perhaps a reply that came late
    Refused,    // a refusal or a Modbus exception: something is there, but no module of ours
    Incomplete, // a reply without its data
    Unsteady,   // the probe was answered, the identification not, even asked again
    Late,       // the probe was answered, the identification only with late frames
    Broken,     // the line itself failed: the text says why, and the scan stops
};

// The line a scan runs on: opened for the scan, set up per speed and parity, asked one
// address at a time. The scan owns it from start to end.
class ScanLine {
  public:
    virtual ~ScanLine() = default;
    // Sets the line's speed, parity (-1: none to set) and reply wait.
    virtual Outcome Configure(int speedPosition, int parityPosition,
                              std::chrono::milliseconds wait) = 0;
    // Asks the address for its identification; fills hit's name and version on Module,
    // the failure on Broken. Patient, it waits as long as the dialogs do rather than
    // the scan's short wait. Once the probe is answered, each request of the
    // identification is asked again (kIdentifyTries in all) before it is given up.
    virtual Answer Identify(uint8_t address, ScanHit& hit, Outcome& failure, bool patient) = 0;
    // The patient wait at the speed last configured: the longest wait, within which a
    // reply may still be on its way.
    virtual std::chrono::milliseconds PatientWait() const = 0;
    // What the line carried since the last call (requests, replies with the address
    // inside them, damaged frames, noise); empty when the driver does not report its
    // bytes (HearsWire false).
    virtual WireHeard Heard() { return {}; }
    virtual bool HearsWire() const { return false; }
};

// How often one request of an identification is asked before the address is given up.
inline constexpr int kIdentifyTries = 3;

// The speeds in the order a scan tries them: the line's configured speed first, then the
// common ones (9600, 19200, 115200, 38400, 57600, 4800, 2400, 1200, 600); only those
// chosen, each once.
std::vector<int> LikelySpeedOrder(const std::vector<int>& chosen, int configured);
// Modbus RTU parities in the order tried: even, none, odd; only those chosen.
std::vector<int> LikelyParityOrder(const std::vector<int>& chosen);

struct ScanPlan {
    bool modbus = false; // the line speaks Modbus RTU: parities count
    uint8_t first = 0, last = 255;
    std::vector<int> speedPositions;
    std::vector<int> parityPositions;      // Modbus RTU only
    std::chrono::milliseconds userWait{0}; // 0: the line's own wait (see ScanTiming)
    // The margin of the line's own wait; empty: ScanBus takes the adapter's
    // (MarginOfLine), RunScan the unknown adapter's.
    std::optional<WaitMargin> margin;
    // Stop after the first pass (speed, and parity) where anything answered: the
    // modules of one bus share its speed.
    bool firstSpeedOnly = false;
    // Confirming passes: the addresses that stayed silent asked once more (each round)
    // at the speeds and parities where anything answered (at the first one when
    // nothing did). 0 leaves them out.
    int confirmRounds = 1;
};

enum class ScanEnd { Finished, Stopped, Failed };

struct ScanResult {
    ScanEnd end = ScanEnd::Finished;
    Outcome failure;        // the driver's code and text when Failed
    bool notOpened = false; // Failed because the line could not be opened at all
    std::vector<ScanHit> found;
    std::vector<ScanUnidentified> unidentified; // answered, but not identified
    size_t asked = 0;                           // combinations asked in the main passes
    bool stoppedAtFirstSpeed = false;           // firstSpeedOnly ended it early
    size_t confirmAsked = 0;                    // addresses asked again in the confirming passes
    // Addresses around which bytes came that form no reply (noise), ascending: a note
    // about the line, not rows.
    std::vector<uint8_t> noiseAround;
    std::chrono::milliseconds elapsed{0};
};

// "na lince je šum – bajty, které nejsou odpovědí, přišly u adres 5–7, 12": the line's
// note (in the program's language); "" when no noise came.
std::string NoiseText(const std::vector<uint8_t>& around);

// Callbacks, on the scanning thread. Any may be empty.
struct ScanListener {
    std::function<void(const ScanProgress&)> step;
    std::function<void(const ScanHit&)> found;
    std::function<void(const ScanUnidentified&)> unidentified;
    // After the last address of a speed (and parity): how many modules it found.
    std::function<void(int speedPosition, int parityPosition, size_t found)> passDone;
};

// Combinations a plan asks: addresses x speeds x parities (1 without parity). An empty
// range (first > last) or no speed gives 0.
size_t ScanSize(const ScanPlan& plan);

// Runs the plan on an open line, the passes in the plan's order (callers put the likely
// speeds first). Stops before the next request once `stop` is set, so a stop takes at
// most one exchange (a patient one while an address gets its second look).
ScanResult RunScan(ScanLine& line, const ScanPlan& plan, const ScanListener& listener,
                   const std::atomic<bool>& stop);

// The line of a connection description, bound and configured for a scan. Failing, it
// gives nullptr and the driver's code and text; nothing stays open.
std::unique_ptr<ScanLine> OpenScanLine(const ConnectionSpec& spec, Outcome& failure);

// Opens the line (a line that cannot be opened ends the scan at once, before any
// request), runs the plan on it and closes it. The spec's address, speed and parity
// are not used: the plan gives them. On the LAN converter the speed is the
// converter's own business: one pass, at the plan's first speed. One scan at a time: the driver
// table is one for the whole process, and nothing else may use it while the scan runs.
ScanResult ScanBus(const ConnectionSpec& spec, const ScanPlan& plan, const ScanListener& listener,
                   const std::atomic<bool>& stop);

} // namespace dx::ops
