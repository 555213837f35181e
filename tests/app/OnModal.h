// Acting on a modal window once it is open: the main window's commands run their
// dialogs and message boxes with exec(), so the test acts from inside that loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace dxtest {

// Runs action with the modal window as soon as one is open (polling the event loop).
inline void OnModal(std::function<void(QWidget*)> action, int triesLeft = 200) {
    QTimer::singleShot(5, [action = std::move(action), triesLeft]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget())
            action(modal);
        else if (triesLeft > 0)
            OnModal(std::move(action), triesLeft - 1);
    });
}

} // namespace dxtest
