#include "QueuedInput.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace dx {

void DeliverQueuedInputAsStale(QWidget* window) {
    const QPointer<QWidget> alive(window);
    QCoreApplication::processEvents();
    if (!alive) return;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isDown()) button->setDown(false);
}

} // namespace dx
