// Input that waits in the event queue behind a handler blocked in an exchange: a click
// posted with the time stamp it was given at, and the stamp of the last release a
// widget got.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QObject>

namespace dxtest {

// Presses (and, unless told not to, releases) the button through the event queue, as
// input given at that time stamp (0: none, as a program-made click) that reaches the
// window only once a blocked handler returns.
inline void QueueClick(QAbstractButton* button, quint64 stamp = 0, bool release = true) {
    const QPointF at = QRectF(button->rect()).center();
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        if (type == QEvent::MouseButtonRelease && !release) break;
        auto* e = new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                  Qt::NoModifier);
        if (stamp != 0) e->setTimestamp(stamp);
        QCoreApplication::postEvent(button, e);
    }
}

// The time stamp of the last mouse release a widget got.
class LastRelease : public QObject {
  public:
    quint64 stamp = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease)
            stamp = static_cast<QInputEvent*>(e)->timestamp();
        return false;
    }
};

} // namespace dxtest
