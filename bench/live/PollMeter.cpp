/*
 * Times a dialog's polls: the event filter stamps each timer event that reaches the timer as a
 * poll start, the timeout slot stamps its end, and Stop pairs the two lists by index and divides
 * getrusage CPU time by the wall time. Start clears earlier samples, and nothing is recorded
 * before it.
 */
#include "PollMeter.h"

#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <sys/resource.h>

namespace dxbench {
namespace {

double CpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

PollMeter::PollMeter(QTimer* timer, bool restartedByPoll) : restartedByPoll_(restartedByPoll) {
    timer->installEventFilter(this);
    // Connected after the dialog's own handler, so it runs when the poll has ended.
    connect(timer, &QTimer::timeout, this, &PollMeter::PollEnded);
}

void PollMeter::Start() {
    starts_.clear();
    ends_.clear();
    running_ = true;
    wallStart_ = Clock::now();
    threadCpuStart_ = CpuSeconds(RUSAGE_THREAD);
    processCpuStart_ = CpuSeconds(RUSAGE_SELF);
}

bool PollMeter::eventFilter(QObject*, QEvent* event) {
    if (running_ && event->type() == QEvent::Timer) starts_.push_back(Clock::now());
    return false;
}

void PollMeter::PollEnded() {
    // An end is stored only when a start is waiting, so ends_[i] always belongs to starts_[i].
    if (running_ && ends_.size() < starts_.size()) ends_.push_back(Clock::now());
}

PollFigures PollMeter::Stop() const {
    PollFigures f;
    f.seconds = Ms(Clock::now() - wallStart_) / 1000.0;
    // Percent of one core: 0.5 s of CPU over 10 s is 5 %.
    f.threadCpuPercent = 100.0 * (CpuSeconds(RUSAGE_THREAD) - threadCpuStart_) / f.seconds;
    f.processCpuPercent = 100.0 * (CpuSeconds(RUSAGE_SELF) - processCpuStart_) / f.seconds;
    f.polls = static_cast<int>(ends_.size());
    f.pollsPerSecond = f.polls / f.seconds;
    double pollSum = 0, intervalSum = 0;
    int intervals = 0;
    for (size_t i = 0; i < ends_.size(); ++i) {
        pollSum += Ms(ends_[i] - starts_[i]);
        // An interval needs the following start, so the last ended poll adds one only if another
        // poll has already begun.
        if (i + 1 < starts_.size()) {
            const double ms = Ms(starts_[i + 1] - (restartedByPoll_ ? ends_[i] : starts_[i]));
            intervalSum += ms;
            f.worstIntervalMs = std::max(f.worstIntervalMs, ms);
            ++intervals;
        }
    }
    if (f.polls > 0) f.meanPollMs = pollSum / f.polls;
    if (intervals > 0) f.meanIntervalMs = intervalSum / intervals;
    return f;
}

} // namespace dxbench
