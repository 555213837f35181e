#include "Scan.h"

#include "DriverCodes.h"
#include "LineSettings.h"
#include "Operations.h"
#include "Rxxx738.h"
#include "ScanTiming.h"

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
    case code::Timeout:        // nobody answered
    case code::TimeoutGarbled: // only damaged frames, or frames from another address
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
        openWait_ = spec_.timeoutMs;
        return link_.Open(spec_);
    }

    Outcome Configure(int speedPosition, int parityPosition,
                      std::chrono::milliseconds wait) override {
        const auto waitMs = static_cast<uint32_t>(wait.count());
        spec_.speed = SpeedOfPosition(speedPosition);
        if (parityPosition >= 0) spec_.parity = static_cast<uint8_t>(parityPosition);
        spec_.timeoutMs = waitMs;
        // The LAN converter takes its reply time-out only when its line opens.
        if (spec_.kind == ikLanConverter && openWait_ != waitMs) return Open();
        Link& link = link_.link();
        if (const uint32_t status =
                SetDriverConfig(link.kind, link.handle, static_cast<uint32_t>(spec_.speed), waitMs,
                                kLineFixedValue, ParityCodeOfPosition(spec_.parity));
            status != 0)
            return {status, StatusMessage(link.kind, status)};
        return {};
    }

    Answer Identify(uint8_t address, ScanHit& hit, Outcome& failure) override {
        Link& link = link_.link();
        link.address = address;
        Identity identity;
        Outcome o = ops::Identify(link, identity);
        if (o.ok()) {
            hit.name = identity.model;
            hit.version = identity.version;
            hit.firmware = identity.firmware;
            return Answer::Module;
        }
        const Answer answer = AnswerOf(o.status);
        if (answer == Answer::Broken) failure = std::move(o);
        return answer;
    }

  private:
    ConnectionSpec spec_;
    ScopedLink link_;
    std::optional<uint32_t> openWait_;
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

            ScanHit hit;
            Outcome failure;
            const Answer answer = line.Identify(address, hit, failure);
            ++progress.done;
            plannedDone += pass.wait;
            if (answer == Answer::Broken) {
                result.failure = std::move(failure);
                return finish(ScanEnd::Failed);
            }
            if (answer == Answer::Module) {
                hit.address = address;
                hit.speedPosition = pass.speedPosition;
                hit.parityPosition = pass.parityPosition;
                result.found.push_back(hit);
                ++foundHere;
                if (listener.found) listener.found(hit);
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
