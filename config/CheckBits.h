// Four check boxes standing for bits 0 to 3 of a configuration register.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <array>
#include <cstdint>

namespace dx {

using TCheckBits = std::array<QCheckBox*, 4>;

// A group box with four check boxes "<prefix>0" to "<prefix>3", named
// "CheckBox<firstNumber>" onwards.
inline TCheckBits MakeCheckBits(QGroupBox* group, const QString& prefix, int firstNumber) {
    auto* row = new QHBoxLayout(group);
    TCheckBits boxes{};
    for (int n = 0; n < 4; ++n) {
        boxes[n] = new QCheckBox(prefix + QString::number(n), group);
        boxes[n]->setObjectName(QString("CheckBox%1").arg(firstNumber + n));
        row->addWidget(boxes[n]);
    }
    return boxes;
}

// Ticks box n exactly when bit n of value is 1.
inline void ShowBits(const TCheckBits& boxes, uint8_t value) {
    for (size_t n = 0; n < boxes.size(); ++n)
        boxes[n]->setChecked((value >> n) & 1u);
}

// Bit n set when box n is ticked; bits 4 to 7 are 0.
inline uint8_t TakeBits(const TCheckBits& boxes) {
    uint8_t value = 0;
    for (size_t n = 0; n < boxes.size(); ++n)
        if (boxes[n]->isChecked()) value |= static_cast<uint8_t>(1u << n);
    return value;
}

} // namespace dx
