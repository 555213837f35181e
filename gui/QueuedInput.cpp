#include "QueuedInput.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QInputEvent>

namespace dx {
namespace {

bool IsButtonInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

TStaleInput::TStaleInput(QObject* owner) : QObject(owner) {
    // Every input event of the program keeps the clock estimate fresh.
    QCoreApplication::instance()->installEventFilter(this);
}

void TStaleInput::Watch(QAbstractButton* button) {
    watched_.insert(button);
}

std::optional<quint64> TStaleInput::EventClockNow() const {
    if (!referenceSeen_.isValid()) return std::nullopt;
    return referenceStamp_ + static_cast<quint64>(referenceSeen_.elapsed());
}

void TStaleInput::SequenceEnded() {
    staleUpTo_ = EventClockNow();
}

bool TStaleInput::eventFilter(QObject* watched, QEvent* event) {
    if (!IsButtonInput(event->type())) return false;
    const quint64 stamp = static_cast<QInputEvent*>(event)->timestamp();
    if (stamp == 0) return false; // made by the program itself: no time to tell by
    if (watched_.contains(watched) && staleUpTo_ && stamp <= *staleUpTo_) return true;
    // An event that waited in the queue is older than it looks now: only an event newer
    // than the estimate corrects it.
    const auto now = EventClockNow();
    if (!now || stamp > *now) {
        referenceStamp_ = stamp;
        referenceSeen_.start();
    }
    return false;
}

} // namespace dx
