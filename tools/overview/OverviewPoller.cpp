/*
 * Polls the modules round after round on its own thread while the window reads copies. Start sets
 * the link, interval and one empty row per address under the mutex and starts Run; SetAddresses,
 * SetInterval, Pause, Resume and Stop only set shared fields under the mutex, raise interrupt_
 * where the running round must end early, and wake the thread. Run writes rows into shared_, which
 * Take copies out, and queues at most one changed() notice at a time. The link may be used
 * elsewhere only after paused(); Resume hands one back.
 */
#include "OverviewPoller.h"

#include <QPointer>

namespace dx {

using Clock = std::chrono::steady_clock;

OverviewPoller::OverviewPoller(QObject* parent) : QObject(parent) {}

OverviewPoller::~OverviewPoller() {
    Stop();
}

void OverviewPoller::Start(const ops::Link& link, const std::vector<uint8_t>& addresses,
                           int intervalMs) {
    // While the thread runs, Start does nothing; Stop must come first.
    if (thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        link_ = link;
        intervalMs_ = intervalMs;
        pause_ = paused_ = quit_ = false;
        newAddresses_.reset();
        shared_ = {};
        for (uint8_t a : addresses) {
            ops::OverviewRow row;
            row.address = a;
            shared_.rows.push_back(row);
        }
    }
    interrupt_ = false;
    // The thread captures this, so the destructor's Stop joins it before any member goes.
    thread_ = std::thread([this, addresses] { Run(addresses); });
}

void OverviewPoller::SetAddresses(const std::vector<uint8_t>& addresses) {
    {
        const std::lock_guard lock(mutex_);
        newAddresses_ = addresses;
    }
    // Ends the running round early so the new list applies at once; SetInterval only cuts the wait
    // short.
    interrupt_ = true;
    wake_.notify_all();
}

void OverviewPoller::SetInterval(int intervalMs) {
    {
        const std::lock_guard lock(mutex_);
        intervalMs_ = intervalMs;
    }
    wake_.notify_all();
}

void OverviewPoller::Pause() {
    {
        const std::lock_guard lock(mutex_);
        pause_ = true;
    }
    interrupt_ = true;
    wake_.notify_all();
}

bool OverviewPoller::Paused() const {
    const std::lock_guard lock(mutex_);
    return paused_;
}

// The link is taken again, as the line may have been reopened while lent.
void OverviewPoller::Resume(const ops::Link& link) {
    {
        const std::lock_guard lock(mutex_);
        link_ = link;
        pause_ = paused_ = false;
    }
    wake_.notify_all();
}

void OverviewPoller::Stop() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    interrupt_ = true;
    wake_.notify_all();
    thread_.join();
}

OverviewPoller::Snapshot OverviewPoller::Take() const {
    const std::lock_guard lock(mutex_);
    return shared_;
}

// Copies the rows for the window and leaves it one notice, unless one still waits.
void OverviewPoller::Publish(const ops::LineOverview& overview, bool roundDone) {
    {
        const std::lock_guard lock(mutex_);
        shared_.rows = overview.Rows();
        if (roundDone) {
            shared_.round = overview.LastRound();
            shared_.rounds = overview.Rounds();
        }
    }
    // While a notice is still queued no other is sent; the flag clears on delivery, before the
    // emit, so a later Publish queues a new one.
    if (noticeWaiting_.exchange(true)) return;
    QPointer<OverviewPoller> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            self->noticeWaiting_ = false;
            emit self->changed();
        },
        Qt::QueuedConnection);
}

void OverviewPoller::Run(std::vector<uint8_t> addresses) {
    ops::LineOverview overview(addresses);
    const ops::StopCheck interrupted = [this] { return interrupt_.load(); };
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (newAddresses_) {
            overview.SetAddresses(*newAddresses_);
            newAddresses_.reset();
            lock.unlock();
            Publish(overview, false);
            lock.lock();
            continue;
        }
        if (pause_) {
            if (!paused_) {
                paused_ = true;
                QPointer<OverviewPoller> self(this);
                QMetaObject::invokeMethod(
                    this,
                    [self] {
                        // Paused is checked again on delivery, so a Resume in between emits
                        // nothing.
                        if (self && self->Paused()) emit self->paused();
                    },
                    Qt::QueuedConnection);
            }
            wake_.wait(lock);
            continue;
        }
        const ops::Link link = link_;
        interrupt_ = false;
        lock.unlock();
        const auto start = Clock::now();
        const bool whole =
            overview.PollRound(link, interrupted, [&](size_t) { Publish(overview, false); });
        // Each poll is published, but round and rounds change only after a whole round.
        if (whole) Publish(overview, true);
        lock.lock();
        // The next round starts an interval after this one started; a change of the
        // interval, a pause, a new list or the end cut the wait short.
        while (!quit_ && !pause_ && !newAddresses_) {
            // Due is recomputed each pass so a new interval applies at once, e.g. 1000 ms with a
            // 300 ms round waits 700 ms; a round longer than the interval starts the next at once.
            const auto due = start + std::chrono::milliseconds(intervalMs_);
            if (Clock::now() >= due) break;
            wake_.wait_until(lock, due);
        }
    }
}

} // namespace dx
