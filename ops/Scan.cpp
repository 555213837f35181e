#include "Scan.h"

#include <algorithm>

#include "CommandCodes.h"
#include "DriverCodes.h"
#include "LineSettings.h"
#include "Operations.h"
#include "Rxxx738.h"
#include "ScanTiming.h"

namespace dx::ops {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How many silent addresses before a damaged or foreign reply get a second look: a reply
// up to two waits late lands in one of the next two exchanges.
constexpr size_t kLookBack = 2;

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
                                plan.userWait)});
    return passes;
}

size_t AddressCount(const ScanPlan& plan) {
    return plan.first > plan.last ? 0 : size_t{plan.last} - plan.first + 1;
}

milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// What an identification that failed tells about the address. The drivers' codes are
// theirs (docs/drivers.md); the scan reads them as the user would.
Answer AnswerOf(uint32_t status) {
    namespace code = dxdrv::code;
    // The module's own refusal (1 to 9) or a Modbus exception: something answers there,
    // but not with an identification, so there is nothing to list.
    if (status < kStatusNoDriver) return Answer::Silent;
    switch (status) {
    case code::TimeoutGarbled: // only damaged frames, or frames answering another request
    case code::BadReplyLength: // a reply to this request, but cut short: worth a second look
        return Answer::Garbled;
    case code::Timeout: // nobody answered
    case code::ModbusIllegalFunction:
    case code::ModbusIllegalAddress:
    case code::ModbusIllegalValue:
    case code::ModbusDeviceFailure:
    case code::ModbusBusy:
    case code::ModbusOtherException:
    case kStatusBadReplyLength: // a reply no module of ours sends
        return Answer::Silent;
    default: // the port, the network or the driver itself failed
        return Answer::Broken;
    }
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
    // anything is there; only then does the whole identification follow, patiently.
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
        Identity identity;
        if (Outcome o = ops::Identify(link, identity); !o.ok()) {
            const Answer answer = Classify(std::move(o), failure);
            return answer == Answer::Broken ? answer : Answer::Silent;
        }
        hit.name = identity.model;
        hit.version = identity.version;
        hit.firmware = identity.firmware;
        return Answer::Module;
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

} // namespace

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
        size_t foundHere = 0;
        // The addresses just before this one that stayed silent, latest last.
        std::vector<uint8_t> silentBefore;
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

            Outcome failure;
            auto ask = [&](uint8_t at, bool patient) {
                ScanHit hit;
                const Answer answer = line.Identify(at, hit, failure, patient);
                if (answer == Answer::Module) {
                    hit.address = at;
                    hit.speedPosition = pass.speedPosition;
                    hit.parityPosition = pass.parityPosition;
                    result.found.push_back(hit);
                    ++foundHere;
                    if (listener.found) listener.found(hit);
                }
                return answer;
            };
            Answer answer = ask(address, false);
            // Frames that answer another request are most likely a reply that came after
            // its wait ran out: to one of the last silent addresses, or to this one. They
            // get a second, patient look, so that a slow module is not missed; a module
            // that really answers with damaged frames costs a few long waits.
            if (answer == Answer::Garbled) {
                for (uint8_t before : silentBefore) {
                    if (answer == Answer::Broken || stop) break;
                    answer = ask(before, true);
                }
                if (answer != Answer::Broken && !stop) answer = ask(address, true);
                silentBefore.clear();
            } else if (answer == Answer::Silent) {
                silentBefore.push_back(address);
                if (silentBefore.size() > kLookBack) silentBefore.erase(silentBefore.begin());
            } else {
                silentBefore.clear();
            }
            ++progress.done;
            plannedDone += pass.wait;
            if (answer == Answer::Broken) {
                result.failure = std::move(failure);
                return finish(ScanEnd::Failed);
            }
        }
        if (listener.passDone)
            listener.passDone(pass.speedPosition, pass.parityPosition, foundHere);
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

ScanResult ScanBus(const ConnectionSpec& spec, const ScanPlan& plan, const ScanListener& listener,
                   const std::atomic<bool>& stop) {
    ConnectionSpec first = spec;
    // Opened with the first pass's set-up, so that the LAN converter need not open twice.
    if (!plan.speedPositions.empty()) {
        first.speed = SpeedOfPosition(plan.speedPositions.front());
        first.timeoutMs = static_cast<uint32_t>(
            ChosenScanWait(plan.modbus, static_cast<uint32_t>(first.speed), plan.userWait).count());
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
