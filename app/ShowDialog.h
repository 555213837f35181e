// How the main window runs every dialog: created with the main window as owner,
// handed the record, shown modally, and destroyed when it has closed.
#pragma once

#include "Dekl.h"

class QWidget;

namespace dx {

template <typename Form> void ShowDialog(QWidget* owner, TData* data) {
    Form form(owner);
    form.SetData(data);
    form.exec();
}

// A dialog that needs no record (the about box).
template <typename Form> void ShowDialog(QWidget* owner) {
    Form form(owner);
    form.exec();
}

} // namespace dx
