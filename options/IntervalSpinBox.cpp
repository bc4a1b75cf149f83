// SPDX-License-Identifier: MIT
#include "options/IntervalSpinBox.h"

#include <algorithm>

namespace {
// A typed text of digits only, at most MaxDigits of them.
bool isTypedNumber(const QString& text) {
    const QString t = text.trimmed();
    // Nine digits reach at most 999999999, which fits an int, so toInt() in fixup() cannot
    // overflow.
    return !t.isEmpty() && t.size() <= IntervalSpinBox::MaxDigits &&
           std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
} // namespace

QValidator::State IntervalSpinBox::validate(QString& input, int& pos) const {
    const QValidator::State state = QSpinBox::validate(input, pos);
    // An Invalid state would make the field refuse the keystroke; Intermediate keeps the text
    // until fixup() clamps it.
    if (state == QValidator::Invalid && isTypedNumber(input))
        return QValidator::Intermediate;
    return state;
}

void IntervalSpinBox::fixup(QString& input) const {
    if (isTypedNumber(input)) {
        // Clamps at both ends: 0 in a field from 1 becomes 1.
        input = textFromValue(std::clamp(input.trimmed().toInt(), minimum(), maximum()));
        return;
    }
    QSpinBox::fixup(input);
}
