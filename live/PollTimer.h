// The timer that drives a live dialog's poll.
#pragma once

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

} // namespace dx
