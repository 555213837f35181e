#include "Scan.h"

#include <algorithm>
#include <array>
#include <optional>

#include "CommandCodes.h"
#include "DriverCodes.h"
#include "Identification.h"
#include "LineSettings.h"
#include "Operations.h"
#include "Rxxx738.h"
#include "ScanTiming.h"
#include "Tr.h"

namespace dx::ops {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The addresses asked during the last patient wait that stayed silent get a second,
// patient look when damaged or foreign frames come back: a reply that came after its
// wait lands in one of the exchanges that follow. Kept to this many at most.
constexpr size_t kLookBackMost = 32;

// One speed and parity: all the addresses of the range are asked at it.
struct Pass {
    int speedPosition;
    int parityPosition;
    milliseconds wait;
};

std::vector<Pass> PassesOf(const ScanPlan& plan) {
    std::vector<Pass> passes;
    const std::vector<int> noParity{-1};
    const std::vector<int>& parities = plan.modbus ? plan.parityPositions : noParity;
    for (int speed : plan.speedPositions)
        for (int parity : parities)
            passes.push_back(
                {speed, parity,
                 ChosenScanWait(plan.modbus, static_cast<uint32_t>(SpeedOfPosition(speed)),
                                plan.userWait, plan.margin.value_or(kUnknownAdapterMargin))});
    return passes;
}

size_t AddressCount(const ScanPlan& plan) {
    return plan.first > plan.last ? 0 : size_t{plan.last} - plan.first + 1;
}

milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// What a request that failed tells about the address. The drivers' codes are theirs
// (docs/drivers.md); the scan reads them as the user would.
Answer AnswerOf(uint32_t status) {
    namespace code = dxdrv::code;
    // The module's own refusal (1 to 9): something answers there, but not with an
    // identification.
    if (status < kStatusNoDriver) return Answer::Refused;
    switch (status) {
    case code::Timeout: // nobody answered
        return Answer::Silent;
    case code::TimeoutGarbled: // only damaged frames, or frames answering another request
        return Answer::Garbled;
    case code::BadReplyLength:  // a reply to this request, but without its data
    case kStatusBadReplyLength: // a reply longer than any module of ours sends
        return Answer::Incomplete;
    case code::ModbusIllegalFunction:
    case code::ModbusIllegalAddress:
    case code::ModbusIllegalValue:
    case code::ModbusDeviceFailure:
    case code::ModbusBusy:
    case code::ModbusOtherException:
        return Answer::Refused;
    default: // the port, the network or the driver itself failed
        return Answer::Broken;
    }
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// A scan over the bound driver through the operations layer's link.
class LinkScanLine : public ScanLine {
  public:
    explicit LinkScanLine(const ConnectionSpec& spec) : spec_(spec) {}

    Outcome Open() {
        current_ = spec_.timeoutMs;
        return link_.Open(spec_);
    }

    Outcome Configure(int speedPosition, int parityPosition,
                      std::chrono::milliseconds wait) override {
        spec_.speed = SpeedOfPosition(speedPosition);
        if (parityPosition >= 0) spec_.parity = static_cast<uint8_t>(parityPosition);
        short_ = static_cast<uint32_t>(wait.count());
        // The patient wait is the one the dialogs give a module they know is there.
        patient_ = std::max(short_, LineTimeOfSpeed(spec_.speed));
        current_.reset(); // speed and parity change: set the line up in any case
        return SetWait(short_);
    }

    // A probe with the first identification request at the short wait tells whether
    // anything is there; only then does the whole identification follow, patiently,
    // each request asked again when it goes unanswered.
    Answer Identify(uint8_t address, ScanHit& hit, Outcome& failure, bool patient) override {
        if (Outcome o = SetWait(patient ? patient_ : short_); !o.ok()) {
            failure = std::move(o);
            return Answer::Broken;
        }
        Link& link = link_.link();
        link.address = address;
        TTransaction probe;
        probe.Command = cmd::Identify;
        probe.Object = obj::IdentName1;
        if (Outcome o = Exchange(link, probe); !o.ok()) return Classify(std::move(o), failure);
        if (Outcome o = SetWait(patient_); !o.ok()) {
            failure = std::move(o);
            return Answer::Broken;
        }
        link.address = address; // a LAN line opened anew starts at the spec's address
        std::array<TIdentChars, 3> chars{};
        chars[0] = {probe.D1, probe.D2, probe.D3, probe.D4};
        const std::array<uint8_t, 2> rest{obj::IdentName2, obj::IdentVersion};
        bool timedOut = false, late = false;
        for (size_t i = 0; i < rest.size(); ++i) {
            Answer last = Answer::Silent;
            bool answered = false;
            for (int attempt = 0; attempt < kIdentifyTries && !answered; ++attempt) {
                TTransaction t;
                t.Command = cmd::Identify;
                t.Object = rest[i];
                Outcome o = Exchange(link, t);
                if (o.ok()) {
                    chars[i + 1] = {t.D1, t.D2, t.D3, t.D4};
                    answered = true;
                    break;
                }
                last = Classify(std::move(o), failure);
                if (last == Answer::Broken) return last;
                // Frames after a request that went unanswered: most likely its reply,
                // come late.
                if (last == Answer::Garbled && timedOut) late = true;
                if (last == Answer::Silent) timedOut = true;
            }
            if (!answered) {
                if (late) return Answer::Late;
                return last == Answer::Silent ? Answer::Unsteady : last;
            }
        }
        const std::string full = IdentificationName(chars[0], chars[1], chars[2]);
        const size_t mark = full.rfind(" v.");
        hit.name = Trimmed(full.substr(0, mark));
        hit.version = mark == std::string::npos ? std::string() : Trimmed(full.substr(mark + 3));
        hit.firmware = FirmwareNumber(chars[2]);
        return Answer::Module;
    }

    std::chrono::milliseconds PatientWait() const override {
        return std::chrono::milliseconds(patient_);
    }

  private:
    static Answer Classify(Outcome o, Outcome& failure) {
        const Answer answer = AnswerOf(o.status);
        if (answer == Answer::Broken) failure = std::move(o);
        return answer;
    }

    // Sets the reply time-out, when it is not set already.
    Outcome SetWait(uint32_t ms) {
        if (current_ == ms) return {};
        spec_.timeoutMs = ms;
        // The LAN converter takes its reply time-out only when its line opens.
        if (spec_.kind == ikLanConverter) return Open();
        Link& link = link_.link();
        if (const uint32_t status =
                SetDriverConfig(link.kind, link.handle, static_cast<uint32_t>(spec_.speed), ms,
                                kLineFixedValue, ParityCodeOfPosition(spec_.parity));
            status != 0)
            return {status, StatusMessage(link.kind, status)};
        current_ = ms;
        return {};
    }

    ConnectionSpec spec_;
    ScopedLink link_;
    std::optional<uint32_t> current_; // the time-out the line has now
    uint32_t short_ = 0, patient_ = 0;
};

// One scan's state: what it found so far and the silent addresses of the current pass.
class Scanner {
  public:
    Scanner(ScanLine& line, const ScanListener& listener, const std::atomic<bool>& stop,
            ScanResult& result)
        : line_(line), listener_(listener), stop_(stop), result_(result) {}

    void StartPass(const Pass& pass) {
        pass_ = pass;
        recent_.clear();
        answeredHere_ = 0;
        foundHere_ = 0;
    }
    size_t FoundHere() const { return foundHere_; }
    size_t AnsweredHere() const { return answeredHere_; }
    Outcome& Failure() { return failure_; }

    // Asks one address of the pass; false when the line broke.
    bool Visit(uint8_t address) {
        const auto askedAt = Clock::now();
        const Answer answer = Ask(address, false);
        if (answer == Answer::Broken) return false;
        if (answer == Answer::Silent) {
            recent_.push_back({address, askedAt});
            if (recent_.size() > kLookBackMost) recent_.erase(recent_.begin());
            return true;
        }
        if (answer == Answer::Garbled) return SecondLook(address);
        Settle(address, answer);
        return true;
    }

  private:
    struct Asked {
        uint8_t address;
        Clock::time_point at;
    };

    Answer Ask(uint8_t address, bool patient) {
        ScanHit hit;
        const Answer answer = line_.Identify(address, hit, failure_, patient);
        if (answer == Answer::Module) {
            hit.address = address;
            hit.speedPosition = pass_.speedPosition;
            hit.parityPosition = pass_.parityPosition;
            result_.found.push_back(hit);
            ++foundHere_;
            ++answeredHere_;
            if (listener_.found) listener_.found(hit);
        }
        return answer;
    }

    void List(uint8_t address, ScanTrouble trouble) {
        for (const ScanUnidentified& u : result_.unidentified)
            if (u.address == address && u.speedPosition == pass_.speedPosition &&
                u.parityPosition == pass_.parityPosition)
                return;
        ScanUnidentified row{address, pass_.speedPosition, pass_.parityPosition, trouble};
        result_.unidentified.push_back(row);
        ++answeredHere_;
        if (listener_.unidentified) listener_.unidentified(row);
    }

    // An answer that is neither silence nor a module, nor a broken line: its row.
    void Settle(uint8_t address, Answer answer) {
        switch (answer) {
        case Answer::Garbled:
            return List(address, ScanTrouble::Garbled);
        case Answer::Refused:
            return List(address, ScanTrouble::Refused);
        case Answer::Incomplete:
            return List(address, ScanTrouble::Incomplete);
        case Answer::Unsteady:
            return List(address, ScanTrouble::Unsteady);
        case Answer::Late:
            return List(address, ScanTrouble::Late);
        default:
            return;
        }
    }

    // Damaged or foreign frames came back at `address`: its own damaged reply, or a
    // reply come late from one of the silent addresses asked within the patient wait.
    // Each gets a patient look, this address first, then the others latest first, until
    // one is identified. An address that stays silent at its patient look while the
    // frames that follow are damaged answers later still: it is listed as late.
    bool SecondLook(uint8_t address) {
        std::vector<uint8_t> suspects{address};
        const auto window = line_.PatientWait() * 2;
        const auto now = Clock::now();
        for (auto it = recent_.rbegin(); it != recent_.rend(); ++it)
            if (now - it->at <= window) suspects.push_back(it->address);
        recent_.clear();

        std::optional<uint8_t> quiet; // the suspect whose patient look stayed silent last
        for (size_t i = 0; i <= suspects.size(); ++i) {
            if (stop_) return true;
            // After the last suspect, the last quiet one once more: its late reply, if
            // it has one, comes back in this exchange.
            if (i == suspects.size() && !quiet) break;
            const uint8_t at = i < suspects.size() ? suspects[i] : *quiet;
            const Answer answer = Ask(at, true);
            if (answer == Answer::Broken) return false;
            if (answer == Answer::Module) return true;
            if (answer == Answer::Silent) {
                if (i == suspects.size()) break; // nothing more came back
                quiet = at;
                continue;
            }
            if (answer == Answer::Garbled && quiet) {
                // The frames most likely answer the quiet suspect's request.
                List(*quiet, ScanTrouble::Late);
                return true;
            }
            Settle(at, answer);
            return true;
        }
        return true;
    }

    ScanLine& line_;
    const ScanListener& listener_;
    const std::atomic<bool>& stop_;
    ScanResult& result_;
    Pass pass_{};
    std::vector<Asked> recent_; // the silent addresses just asked, latest last
    size_t answeredHere_ = 0, foundHere_ = 0;
    Outcome failure_;
};

constexpr std::array<const char*, 5> kTroubleKeys{"garbled", "late", "refused", "incomplete",
                                                  "unsteady"};
constexpr std::array<const char*, 5> kTroubleTexts{
    DX_TR_NOOP("dx::ops::Scan",
               "odpovědi se navzájem ruší nebo jsou poškozené – dva moduly na jedné adrese?"),
    DX_TR_NOOP("dx::ops::Scan", "odpovědi chodí pozdě – zkuste delší čekání"),
    DX_TR_NOOP("dx::ops::Scan", "odmítá identifikaci – jiné zařízení než modul DX-61x?"),
    DX_TR_NOOP("dx::ops::Scan",
               "odpovědi nemají tvar identifikace – jiné zařízení než modul DX-61x?"),
    DX_TR_NOOP("dx::ops::Scan", "odpovídá jen občas – zkontrolujte vedení a jeho zakončení"),
};

// The order of the common speeds, by table position: 9600, 19200, 115200, 38400, 57600,
// 4800, 2400, 1200, 600.
constexpr std::array<int, 9> kLikelySpeeds{4, 5, 8, 6, 7, 3, 2, 1, 0};
// Parity positions: even, none, odd.
constexpr std::array<int, 3> kLikelyParities{0, 2, 1};

} // namespace

const char* TroubleKey(ScanTrouble trouble) {
    return kTroubleKeys[static_cast<size_t>(trouble)];
}

const char* TroubleText(ScanTrouble trouble) {
    return Tr("dx::ops::Scan", kTroubleTexts[static_cast<size_t>(trouble)]);
}

std::string UnidentifiedText(const ScanUnidentified& row) {
    return Fill(Tr("dx::ops::Scan", "adresa %1: odpovídá, ale nelze ji identifikovat – %2"),
                {std::to_string(row.address), TroubleText(row.trouble)});
}

std::vector<int> LikelySpeedOrder(const std::vector<int>& chosen, int configured) {
    auto has = [&](int p) { return std::find(chosen.begin(), chosen.end(), p) != chosen.end(); };
    std::vector<int> order;
    if (has(configured)) order.push_back(configured);
    for (int p : kLikelySpeeds)
        if (p != configured && has(p)) order.push_back(p);
    return order;
}

std::vector<int> LikelyParityOrder(const std::vector<int>& chosen) {
    std::vector<int> order;
    for (int p : kLikelyParities)
        if (std::find(chosen.begin(), chosen.end(), p) != chosen.end()) order.push_back(p);
    return order;
}

size_t ScanSize(const ScanPlan& plan) {
    return AddressCount(plan) * PassesOf(plan).size();
}

ScanResult RunScan(ScanLine& line, const ScanPlan& plan, const ScanListener& listener,
                   const std::atomic<bool>& stop) {
    const auto start = Clock::now();
    const std::vector<Pass> passes = PassesOf(plan);
    const size_t addresses = AddressCount(plan);
    ScanProgress progress;
    progress.total = addresses * passes.size();

    // The estimate: the waits still ahead, scaled by how the waits so far compared with
    // the time they really took (answers are quicker than waits, the machine may be slower).
    milliseconds planned{0};
    for (const Pass& p : passes)
        planned += p.wait * static_cast<int64_t>(addresses);
    milliseconds plannedDone{0};

    ScanResult result;
    Scanner scanner(line, listener, stop, result);
    auto finish = [&](ScanEnd end) {
        result.end = end;
        result.asked = progress.done;
        result.elapsed = Since(start);
        return result;
    };

    for (const Pass& pass : passes) {
        if (stop) return finish(ScanEnd::Stopped);
        if (Outcome o = line.Configure(pass.speedPosition, pass.parityPosition, pass.wait);
            !o.ok()) {
            result.failure = std::move(o);
            return finish(ScanEnd::Failed);
        }
        scanner.StartPass(pass);
        for (size_t i = 0; i < addresses; ++i) {
            if (stop) return finish(ScanEnd::Stopped);
            const auto address = static_cast<uint8_t>(plan.first + i);
            progress.address = address;
            progress.speedPosition = pass.speedPosition;
            progress.parityPosition = pass.parityPosition;
            progress.wait = pass.wait;
            progress.elapsed = Since(start);
            const milliseconds ahead = planned - plannedDone;
            progress.remaining = plannedDone.count() > 0
                                     ? ahead * progress.elapsed.count() / plannedDone.count()
                                     : ahead;
            if (listener.step) listener.step(progress);
            const bool lineHolds = scanner.Visit(address);
            ++progress.done;
            plannedDone += pass.wait;
            if (!lineHolds) {
                result.failure = std::move(scanner.Failure());
                return finish(ScanEnd::Failed);
            }
        }
        if (listener.passDone)
            listener.passDone(pass.speedPosition, pass.parityPosition, scanner.FoundHere());
        if (plan.firstSpeedOnly && scanner.AnsweredHere() > 0 && &pass != &passes.back()) {
            result.stoppedAtFirstSpeed = true;
            return finish(ScanEnd::Finished);
        }
    }
    return finish(ScanEnd::Finished);
}

std::unique_ptr<ScanLine> OpenScanLine(const ConnectionSpec& spec, Outcome& failure) {
    auto line = std::make_unique<LinkScanLine>(spec);
    if (Outcome o = line->Open(); !o.ok()) {
        failure = std::move(o);
        return nullptr;
    }
    return line;
}

ScanResult ScanBus(const ConnectionSpec& spec, const ScanPlan& asked, const ScanListener& listener,
                   const std::atomic<bool>& stop) {
    ScanPlan plan = asked;
    // The LAN converter sets its bus speed itself: the driver's speed changes nothing,
    // and every speed would find the same modules again.
    if (spec.kind == ikLanConverter && plan.speedPositions.size() > 1)
        plan.speedPositions.resize(1);
    // The wait's margin from what stands behind the port: read once, before the line is
    // opened (the COM link and sysfs say the same while it is open).
    if (!plan.margin) plan.margin = MarginOfLine(spec);
    ConnectionSpec first = spec;
    // Opened with the first pass's set-up, so that the LAN converter need not open twice.
    if (!plan.speedPositions.empty()) {
        first.speed = SpeedOfPosition(plan.speedPositions.front());
        first.timeoutMs =
            static_cast<uint32_t>(ChosenScanWait(plan.modbus, static_cast<uint32_t>(first.speed),
                                                 plan.userWait, *plan.margin)
                                      .count());
    }
    Outcome failure;
    const std::unique_ptr<ScanLine> line = OpenScanLine(first, failure);
    if (!line) {
        ScanResult result;
        result.end = ScanEnd::Failed;
        result.failure = std::move(failure);
        result.notOpened = true;
        return result;
    }
    return RunScan(*line, plan, listener, stop);
}

} // namespace dx::ops
