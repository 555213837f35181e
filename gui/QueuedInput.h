// Input that reached a window while one of its handlers blocked in an exchange with the
// module (a mouse click, a key press) waits in the queue and arrives only once the
// handler has returned. Told by its own time stamp, it is known for what it is: input
// given while the sequence still ran.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <optional>

class QAbstractButton;

namespace dx {

class TStaleInput : public QObject {
  public:
    explicit TStaleInput(QObject* owner);

    // A button that starts a sequence: presses on it given while a sequence ran are
    // dropped when they arrive, as the dialog ignores its buttons during a sequence.
    void Watch(QAbstractButton* button);
    // Marks the end of a sequence: input given up to now is stale.
    void SequenceEnded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The input events' clock now (milliseconds, the window system's), estimated from the
    // least delayed input event seen; empty before any.
    std::optional<quint64> EventClockNow() const;

    QSet<QObject*> watched_;
    quint64 referenceStamp_ = 0;
    QElapsedTimer referenceSeen_;
    std::optional<quint64> staleUpTo_;
};

} // namespace dx
