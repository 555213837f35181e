/*
 * Runs one job at a time on a thread of its own and relays progress by queued calls. It ends
 * either through the thread's finished signal (deleteLater, then finished) or through Wait, which
 * joins and deletes the thread first.
 */
#include "BackgroundWork.h"

#include <QPointer>

namespace dx {

bool BackgroundWork::Start(std::function<void(const ops::Progress&)> work) {
    if (thread_) return false;
    stop_ = false;
    QPointer<BackgroundWork> self(this);
    // Called on the worker thread; the QPointer drops progress posted after this object is gone,
    // and the return tells the work to go on.
    const ops::Progress progress = [this, self](size_t done, size_t total) {
        QMetaObject::invokeMethod(
            this,
            [self, done, total] {
                if (self) emit self->progressed(static_cast<int>(done), static_cast<int>(total));
            },
            Qt::QueuedConnection);
        return !stop_.load();
    };
    thread_ = QThread::create([work = std::move(work), progress] { work(progress); });
    connect(thread_, &QThread::finished, this, [this] {
        if (!thread_) return; // already collected by Wait
        thread_->deleteLater();
        thread_ = nullptr;
        emit finished();
    });
    thread_->start();
    return true;
}

void BackgroundWork::Wait() {
    if (!thread_) return;
    thread_->wait();
    QThread* t = thread_;
    thread_ = nullptr;
    delete t;
}

} // namespace dx
