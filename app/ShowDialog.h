// How the main window runs every dialog: created with the main window as owner,
// handed the record, shown modally, and destroyed when it has closed. Modal to the main
// window only, so that a window of its own (the traffic log) stays usable beside it.
#pragma once

#include <Qt>

#include "Dekl.h"

class QWidget;

namespace dx {

template <typename Form> void ShowDialog(QWidget* owner, TData* data) {
    Form form(owner);
    form.SetData(data);
    form.setWindowModality(Qt::WindowModal);
    form.exec();
}

// A dialog that needs no record (the about box).
template <typename Form> void ShowDialog(QWidget* owner) {
    Form form(owner);
    form.setWindowModality(Qt::WindowModal);
    form.exec();
}

} // namespace dx
