// Shows a value as a drop-down list position, and takes it back, for values that the
// list may not offer.
#pragma once

#include <QComboBox>
#include <cstdint>

namespace dx {

// Selects the position, or leaves the list without a selection when the list has no
// such position.
inline void SelectPosition(QComboBox* list, int position) {
    list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
}

// Takes the list position plus offset into field; a list without a selection keeps
// what the field holds.
inline void TakePosition(const QComboBox* list, uint8_t& field, int offset = 0) {
    if (list->currentIndex() >= 0) field = static_cast<uint8_t>(list->currentIndex() + offset);
}

} // namespace dx
