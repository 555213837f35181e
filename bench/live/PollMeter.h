// Watches a dialog's poll timer: when each poll starts (the timer event reaches the
// timer) and ends (after the dialog's own handler of the timeout), and how much CPU
// time this thread and the whole process used meanwhile.
#pragma once

#include <QObject>
#include <chrono>
#include <vector>

class QTimer;

namespace dxbench {

struct PollFigures {
    double seconds = 0; // wall time watched
    int polls = 0;      // polls that ended
    double pollsPerSecond = 0;
    double meanPollMs = 0;     // how long a poll ran
    double meanIntervalMs = 0; // start to start, or end to next start for a restarted timer
    double worstIntervalMs = 0;
    double threadCpuPercent = 0;  // of one core: the dialog's thread (dialog and driver)
    double processCpuPercent = 0; // of one core: the whole process (with the virtual module)
};

class PollMeter : public QObject {
  public:
    // restartedByPoll: the poll stops its timer and starts it afresh at its end, so
    // the interval runs from the end of one poll to the start of the next.
    PollMeter(QTimer* timer, bool restartedByPoll);

    void Start();
    PollFigures Stop() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using Clock = std::chrono::steady_clock;
    void PollEnded();

    bool restartedByPoll_;
    bool running_ = false;
    std::vector<Clock::time_point> starts_, ends_;
    Clock::time_point wallStart_;
    double threadCpuStart_ = 0, processCpuStart_ = 0;
};

} // namespace dxbench
