// A widget with its object name set, for a form built in code: tests and the screen
// reader's tools find it by that name.
#pragma once

namespace dx {

template <typename W> W* Named(W* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

} // namespace dx
