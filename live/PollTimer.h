// The timer that drives a live dialog's poll.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace dx {

// A timer named "Timer1" with the poll's interval, not yet started. It is precise: a
// coarse timer may run up to 5 % early or late, and the poll rate is what the user sees.
inline QTimer* MakePollTimer(QObject* owner, int intervalMs) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QStringLiteral("Timer1"));
    timer->setInterval(intervalMs);
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

// After a poll that took the timer's whole interval or longer (a silent module), the
// next poll comes one whole interval later, so that what the user did meanwhile (a click
// on "Cancel", closing the window), queued behind the poll, takes effect first. A quicker
// poll leaves the timer's pace alone.
inline void PollAgainAfterQueuedInput(QTimer* timer, const QElapsedTimer& poll) {
    if (timer->isActive() && poll.elapsed() >= timer->interval()) timer->start();
}

} // namespace dx
