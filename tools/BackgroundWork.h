// Work on the module that runs off the user-interface thread: one at a time, with its
// progress reported back to the window's thread and a stop that takes effect between
// two registers. The window stays alive meanwhile; it owns the line for as long as the
// work runs, so it sends nothing itself until `finished`.
#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>

#include "Operations.h"

namespace dx {

class BackgroundWork : public QObject {
    Q_OBJECT
  public:
    explicit BackgroundWork(QObject* parent = nullptr) : QObject(parent) {}
    ~BackgroundWork() override { Wait(); }

    // Runs work on a thread of its own; it is handed a progress callback for the
    // operations layer (false once a stop was asked for). False when work still runs.
    bool Start(std::function<void(const ops::Progress&)> work);
    void RequestStop() { stop_ = true; }
    bool Running() const { return thread_ != nullptr; }
    // Blocks until the work has ended (at most one transaction after a stop).
    void Wait();

  signals:
    void progressed(int done, int total);
    void finished();

  private:
    QThread* thread_ = nullptr;
    std::atomic<bool> stop_{false};
};

} // namespace dx
