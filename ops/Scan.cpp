#include "Scan.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "CommandCodes.h"
#include "DriverApi.h"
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
    case code::ReplyCutShort:   // a reply to this request that stopped short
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
    explicit LinkScanLine(const ConnectionSpec& spec)
        : spec_(spec), reader_(spec.kind == ikSerialModbus) {}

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
        // The LAN converter sets its bus speed itself: its line stays as it is, so
        // that a datagram on its way is still read.
        if (spec_.kind == ikLanConverter && link_.link().open()) return SetWait(short_);
        Link& link = link_.link();
        if (const uint32_t status =
                SetDriverConfig(link.kind, link.handle, static_cast<uint32_t>(spec_.speed), short_,
                                kLineFixedValue, ParityCodeOfPosition(spec_.parity));
            status != 0)
            return {status, StatusMessage(link.kind, status)};
        current_ = short_;
        return {};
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

    WireHeard Heard() override { return reader_.Read(tap_.Take()); }
    bool HearsWire() const override { return GlobalDriverApi().SetTrace != nullptr; }

  private:
    static Answer Classify(Outcome o, Outcome& failure) {
        const Answer answer = AnswerOf(o.status);
        if (answer == Answer::Broken) failure = std::move(o);
        return answer;
    }

    // Sets the reply time-out, when it is not set already: alone, so that the line
    // keeps what is on its way (a late reply is still read and credited).
    Outcome SetWait(uint32_t ms) {
        if (current_ == ms) return {};
        spec_.timeoutMs = ms;
        Link& link = link_.link();
        uint32_t status = 0;
        if (GlobalDriverApi().SetTimeout) {
            status = SetDriverTimeout(link.handle, ms);
        } else if (spec_.kind == ikLanConverter) {
            // A library that cannot change the time-out of an open LAN line takes it
            // only when the line opens.
            return Open();
        } else {
            status = SetDriverConfig(link.kind, link.handle, static_cast<uint32_t>(spec_.speed), ms,
                                     kLineFixedValue, ParityCodeOfPosition(spec_.parity));
        }
        if (status != 0) return {status, StatusMessage(link.kind, status)};
        current_ = ms;
        return {};
    }

    ConnectionSpec spec_;
    ScopedLink link_;
    WireTap tap_; // the bytes of this thread's exchanges: the scan runs on one thread
    ScanWireReader reader_;
    std::optional<uint32_t> current_; // the time-out the line has now
    uint32_t short_ = 0, patient_ = 0;
};

// One scan's state: what it found, and per pass (speed and parity) the requests that
// went out, the addresses that replies and damaged frames point at, and those settled.
class Scanner {
  public:
    Scanner(ScanLine& line, const ScanListener& listener, const std::atomic<bool>& stop,
            ScanResult& result)
        : line_(line), listener_(listener), stop_(stop), result_(result) {}

    void StartPass(const Pass& pass) {
        pass_ = pass;
        sent_.clear();
        requestsOf_.clear();
        repliesOf_.clear();
        ownerOf_.clear();
        credited_.clear();
        suspects_.clear();
        late_.clear();
        doubled_.clear();
        looked_.clear();
        looks_.clear();
        wrong_.clear();
        recheck_.clear();
        rechecked_.clear();
        settled_.clear();
        // What this speed and parity settled in an earlier round stays settled.
        for (const ScanHit& h : result_.found)
            if (Here(h.speedPosition, h.parityPosition)) settled_.insert(h.address);
        for (const ScanUnidentified& u : result_.unidentified)
            if (Here(u.speedPosition, u.parityPosition)) settled_.insert(u.address);
        answeredHere_ = 0;
        foundHere_ = 0;
    }
    size_t FoundHere() const { return foundHere_; }
    size_t AnsweredHere() const { return answeredHere_; }
    bool Settled(uint8_t address) const { return settled_.count(address) > 0; }
    Outcome& Failure() { return failure_; }

    // Asks one address of the pass at the short wait; then every address that what came
    // back points at gets its patient look. False when the line broke.
    bool Visit(uint8_t address) {
        const Answer answer = Ask(address, false);
        if (answer == Answer::Broken) return false;
        if (answer != Answer::Silent && answer != Answer::Garbled && answer != Answer::Module)
            Settle(address, answer);
        return Resolve();
    }

    // After the last address: the longest wait once, as between addresses, so that a
    // reply on its way (from the last address or an earlier one) is still credited. The
    // last address, when nothing settled it, is asked again patiently: it is alone on
    // the line, and the bytes that came meanwhile are read at the start of it.
    bool EndOfRange(uint8_t last) {
        if (stop_ || settled_.count(last)) return true;
        if (!Look(last, false)) return false;
        return Resolve();
    }

  private:
    struct Asked {
        uint8_t address;
        Clock::time_point at;
    };

    bool Here(int speed, int parity) const {
        return speed == pass_.speedPosition && parity == pass_.parityPosition;
    }

    Answer Ask(uint8_t address, bool patient) {
        ScanHit hit;
        const auto askedAt = Clock::now();
        const Answer answer = line_.Identify(address, hit, failure_, patient);
        if (answer == Answer::Module && !settled_.count(address)) {
            hit.address = address;
            hit.speedPosition = pass_.speedPosition;
            hit.parityPosition = pass_.parityPosition;
            result_.found.push_back(hit);
            settled_.insert(address);
            ++foundHere_;
            ++answeredHere_;
            if (listener_.found) listener_.found(hit);
        }
        last_ = line_.Heard();
        if (!line_.HearsWire()) { // all the driver's answer tells
            last_.sent.push_back({address, 0, askedAt});
            if (answer == Answer::Garbled) last_.damaged.push_back(Clock::now());
        }
        // Damaged frames while a module answered: perhaps a second module at its address,
        // whose reply collided with the tail of the first. It is asked again, alone.
        if (answer == Answer::Module && !last_.damaged.empty() && !rechecked_.count(address))
            recheck_.push_back(address);
        Absorb(address);
        return answer;
    }

    // Takes what the last exchanges carried: requests, replies credited to the address
    // inside them, damaged frames that make suspects, noise.
    void Absorb(uint8_t current) {
        for (const SentRequest& s : last_.sent) {
            sent_.push_back({s.address, s.at});
            ++requestsOf_[s.check];
            ownerOf_[s.check] = s.address;
        }
        constexpr size_t kKeepSent = 1024;
        if (sent_.size() > kKeepSent) sent_.erase(sent_.begin(), sent_.end() - kKeepSent / 2);
        for (const HeardReply& r : last_.replies) {
            if (!r.echo) { // a Modbus exception names its sender only
                Credit(r.address);
                continue;
            }
            const auto owner = ownerOf_.find(*r.echo);
            if (owner == ownerOf_.end()) { // a reply to nothing we asked
                Noise(current);
                continue;
            }
            if (owner->second != r.address) {
                // A reply to our request that names another address: the one asked
                // answers wrongly.
                wrong_.insert(owner->second);
                Suspect(owner->second);
                continue;
            }
            // Two good replies to one request: two modules answer at this address. One
            // of them may have been listed already: the row says there are two.
            if (++repliesOf_[*r.echo] > requestsOf_[*r.echo] && doubled_.insert(r.address).second &&
                settled_.count(r.address))
                List(r.address, ScanTrouble::Garbled, true);
            if (!settled_.count(r.address)) {
                late_.insert(r.address);
                Credit(r.address);
            }
        }
        for (const auto& at : last_.damaged) {
            // Any request whose reply could still be on its way: asked within the
            // longest wait before the frame came.
            const auto window = line_.PatientWait();
            for (auto it = sent_.rbegin(); it != sent_.rend(); ++it) {
                if (at - it->at > window) break;
                if (it->at <= at) Suspect(it->address);
            }
        }
        if (last_.noise > 0) Noise(current);
    }

    void Credit(uint8_t address) {
        // A second look at most: a reply of its own after the first one, come late.
        if (settled_.count(address) || looks_[address] >= 2) return;
        if (std::find(credited_.begin(), credited_.end(), address) == credited_.end())
            credited_.push_back(address);
    }
    void Suspect(uint8_t address) {
        if (settled_.count(address) || looked_.count(address)) return;
        if (std::find(suspects_.begin(), suspects_.end(), address) == suspects_.end())
            suspects_.push_back(address);
    }
    void Noise(uint8_t around) {
        auto& n = result_.noiseAround;
        if (std::find(n.begin(), n.end(), around) == n.end()) {
            n.insert(std::upper_bound(n.begin(), n.end(), around), around);
        }
    }

    // The address's row; `beside` for one beside a module listed at the same address.
    void List(uint8_t address, ScanTrouble trouble, bool beside = false) {
        if (settled_.count(address) && !beside) return;
        for (const ScanUnidentified& u : result_.unidentified)
            if (u.address == address && Here(u.speedPosition, u.parityPosition)) return;
        settled_.insert(address);
        ScanUnidentified row{address, pass_.speedPosition, pass_.parityPosition, trouble};
        result_.unidentified.push_back(row);
        ++answeredHere_;
        if (listener_.unidentified) listener_.unidentified(row);
    }

    // An answer of the address's own that is neither silence nor a module, nor a broken
    // line: its row.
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

    // Every address the replies and damaged frames point at gets its patient look, the
    // credited ones first, then the suspects latest first.
    bool Resolve() {
        while (!stop_) {
            std::optional<uint8_t> next;
            if (!credited_.empty()) {
                next = credited_.front();
                credited_.erase(credited_.begin());
            } else if (!suspects_.empty()) {
                next = suspects_.front(); // the latest asked comes first
                suspects_.erase(suspects_.begin());
            } else if (!recheck_.empty()) {
                const uint8_t found = recheck_.front();
                recheck_.erase(recheck_.begin());
                if (!Recheck(found)) return false;
                continue;
            } else {
                return true;
            }
            if (settled_.count(*next)) continue;
            if (!Look(*next)) return false;
        }
        return true;
    }

    // Waits until no reply to an earlier request can still be on its way, so that a
    // patient look has the line to itself.
    void WaitAlone() {
        if (sent_.empty()) return;
        const auto until = sent_.back().at + line_.PatientWait();
        while (!stop_ && Clock::now() < until)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(50)));
    }

    // A module that answered among damaged frames, asked again alone: damaged frames
    // beside its answers every time make the row that says there may be two.
    bool Recheck(uint8_t address) {
        rechecked_.insert(address);
        int tries = 0, damaged = 0;
        for (int attempt = 0; attempt < kIdentifyTries && !stop_ && tries < 2; ++attempt) {
            WaitAlone();
            ScanHit hit;
            const Answer answer = line_.Identify(address, hit, failure_, true);
            if (answer == Answer::Broken) return false;
            last_ = line_.Heard();
            Absorb(address);
            if (last_.earlyBytes) continue; // not alone: tells nothing
            ++tries;
            damaged += !last_.damaged.empty();
        }
        if (tries >= 2 && damaged == tries) List(address, ScanTrouble::Garbled, true);
        return true;
    }

    // The address's own patient look, alone on the line: only what comes back here
    // gives it a row. Silence ends it, unless a reply of its own came late (then it is
    // asked again); damaged frames or wrongly addressed replies every time make the
    // "two modules at one address?" row, as two good replies to one request do.
    bool Look(uint8_t address, bool waitAlone = true) {
        looked_.insert(address);
        ++looks_[address];
        int tries = 0, damagedTries = 0;
        bool late = late_.count(address) > 0;
        for (int attempt = 0; attempt < kIdentifyTries && !stop_; ++attempt) {
            if (waitAlone || attempt > 0) WaitAlone();
            wrong_.erase(address);
            const size_t lateBefore = late_.count(address);
            late_.erase(address);
            const Answer answer = Ask(address, true);
            if (answer == Answer::Broken) return false;
            if (settled_.count(address)) return true; // a module after all
            if (answer != Answer::Silent && answer != Answer::Garbled) {
                Settle(address, answer);
                return true;
            }
            const bool alone = !last_.earlyBytes;
            tries += alone; // a try the line did not leave to it tells nothing of its own
            const bool ownLate = late_.count(address) > 0;
            late = late || ownLate || lateBefore > 0;
            // Damage of its own: damaged frames or a wrongly addressed reply to its
            // request, on a line that was quiet when it was asked.
            if (alone && (!last_.damaged.empty() || wrong_.count(address))) {
                ++damagedTries;
                continue;
            }
            if (ownLate) continue; // asked again: maybe in time now
            // Nothing of its own comes back. One that was heard late is asked again
            // (its reply may have been lost once) before it is called late.
            if (alone && answer == Answer::Silent && !late) break;
        }
        if (stop_) return true;
        late_.erase(address);
        // What came of its own during the look is accounted for here.
        credited_.erase(std::remove(credited_.begin(), credited_.end(), address), credited_.end());
        if (doubled_.count(address) || (damagedTries == tries && tries >= 2))
            List(address, ScanTrouble::Garbled);
        else if (late)
            List(address, ScanTrouble::Late);
        return true;
    }

    ScanLine& line_;
    const ScanListener& listener_;
    const std::atomic<bool>& stop_;
    ScanResult& result_;
    Pass pass_{};
    WireHeard last_;                                    // what the last Ask carried
    std::vector<Asked> sent_;                           // every request of the pass, latest last
    std::map<uint16_t, size_t> requestsOf_, repliesOf_; // by request check
    std::map<uint16_t, uint8_t> ownerOf_;               // request check: the address asked
    std::vector<uint8_t> credited_, suspects_;
    std::set<uint8_t> late_, doubled_, wrong_, looked_, settled_;
    std::map<uint8_t, int> looks_;
    std::vector<uint8_t> recheck_; // modules that answered among damaged frames
    std::set<uint8_t> rechecked_;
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

std::string NoiseText(const std::vector<uint8_t>& around) {
    if (around.empty()) return {};
    // Runs of neighbours as "5–7": the addresses around which the noise came.
    std::string list;
    for (size_t i = 0; i < around.size();) {
        size_t j = i;
        while (j + 1 < around.size() && around[j + 1] == around[j] + 1)
            ++j;
        if (!list.empty()) list += ", ";
        list += std::to_string(around[i]);
        if (j > i) list += "–" + std::to_string(around[j]);
        i = j + 1;
    }
    return Fill(Tr("dx::ops::Scan",
                   "na lince je šum – bajty, které netvoří odpověď, přišly u adres "
                   "%1 (nejde o moduly)"),
                {list});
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
        result.asked = progress.done - result.confirmAsked;
        result.elapsed = Since(start);
        return result;
    };
    enum class Step { Go, Stopped, Failed };
    // One pass over the range, asking the addresses not yet settled at its speed.
    auto run = [&](const Pass& pass) -> Step {
        if (stop) return Step::Stopped;
        if (Outcome o = line.Configure(pass.speedPosition, pass.parityPosition, pass.wait);
            !o.ok()) {
            result.failure = std::move(o);
            return Step::Failed;
        }
        scanner.StartPass(pass);
        for (size_t i = 0; i < addresses; ++i) {
            if (stop) return Step::Stopped;
            const auto address = static_cast<uint8_t>(plan.first + i);
            if (progress.confirming && scanner.Settled(address)) continue;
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
            if (progress.confirming) ++result.confirmAsked;
            plannedDone += pass.wait;
            if (!lineHolds) {
                result.failure = std::move(scanner.Failure());
                return Step::Failed;
            }
        }
        if (addresses > 0 && !scanner.EndOfRange(plan.last)) {
            result.failure = std::move(scanner.Failure());
            return Step::Failed;
        }
        return stop ? Step::Stopped : Step::Go;
    };
    auto ended = [&](Step step) {
        return finish(step == Step::Failed ? ScanEnd::Failed : ScanEnd::Stopped);
    };

    std::vector<Pass> answered; // the passes where anything answered
    for (const Pass& pass : passes) {
        if (const Step step = run(pass); step != Step::Go) return ended(step);
        if (scanner.AnsweredHere() > 0) answered.push_back(pass);
        if (listener.passDone)
            listener.passDone(pass.speedPosition, pass.parityPosition, scanner.FoundHere());
        if (plan.firstSpeedOnly && scanner.AnsweredHere() > 0 && &pass != &passes.back()) {
            result.stoppedAtFirstSpeed = true;
            break;
        }
    }

    // The confirming passes: a reply lost once must not lose the module. The addresses
    // that stayed silent are asked again where anything answered; where nothing did, at
    // the first (the likeliest) speed.
    if (answered.empty() && !passes.empty()) answered.push_back(passes.front());
    progress.confirming = true;
    progress.confirmFrom = progress.done;
    for (int round = 0; round < plan.confirmRounds; ++round)
        for (const Pass& pass : answered) {
            size_t silent = 0;
            scanner.StartPass(pass);
            for (size_t i = 0; i < addresses; ++i)
                silent += !scanner.Settled(static_cast<uint8_t>(plan.first + i));
            progress.total += silent;
            planned += pass.wait * static_cast<int64_t>(silent);
            if (const Step step = run(pass); step != Step::Go) return ended(step);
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
