// The overview's poll on a thread of its own: round after round over the modules of the
// list, one transaction at a time, at the interval chosen. The window is told when rows
// changed (at most one notice waits in its queue however fast the line is) and takes a
// copy of them; it never waits for the line. Pause hands the line over (to a backup, to
// the connection) once the exchange under way has ended.
#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Link.h"
#include "Overview.h"

namespace dx {

class OverviewPoller : public QObject {
    Q_OBJECT
  public:
    struct Snapshot {
        std::vector<ops::OverviewRow> rows;
        std::chrono::microseconds round{0}; // the last whole round
        uint64_t rounds = 0;
    };

    explicit OverviewPoller(QObject* parent = nullptr);
    ~OverviewPoller() override; // stops and waits: at most one exchange

    // Starts polling the modules on the open line; harmless when already running.
    void Start(const ops::Link& link, const std::vector<uint8_t>& addresses, int intervalMs);
    // Another list: taken before the next exchange; rows still listed keep their state.
    void SetAddresses(const std::vector<uint8_t>& addresses);
    // The time from the start of one round to the start of the next.
    void SetInterval(int intervalMs);
    // Asks for the line: `paused` follows once no exchange runs any more.
    void Pause();
    bool Paused() const;
    // Polls again, on this line (it may have been opened anew meanwhile).
    void Resume(const ops::Link& link);
    // Ends the thread; blocks until it has ended (at most one exchange).
    void Stop();
    bool Running() const { return thread_.joinable(); }

    Snapshot Take() const;

  signals:
    void changed();
    void paused();

  private:
    void Run(std::vector<uint8_t> addresses);
    void Publish(const ops::LineOverview& overview, bool roundDone);

    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Under mutex_.
    ops::Link link_;
    std::optional<std::vector<uint8_t>> newAddresses_;
    int intervalMs_ = 1000;
    bool pause_ = false;
    bool paused_ = false;
    bool quit_ = false;
    Snapshot shared_;
    // Ends a round before its next exchange: a pause, the end, a new list.
    std::atomic<bool> interrupt_{false};
    std::atomic<bool> noticeWaiting_{false};
};

} // namespace dx
