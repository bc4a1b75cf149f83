// SPDX-License-Identifier: MIT
#include "IntervalSpinBox.h"

#include <algorithm>

namespace {
// The typed number without the field's prefix and suffix, when it is digits only.
bool typedDigits(const QString& text, const QString& prefix, const QString& suffix, QString& digits) {
    QString t = text;
    if (!prefix.isEmpty() && t.startsWith(prefix))
        t.remove(0, prefix.size());
    if (!suffix.isEmpty() && t.endsWith(suffix))
        t.chop(suffix.size());
    t = t.trimmed();
    if (t.isEmpty() || t.size() > IntervalSpinBox::MaxDigits)
        return false;
    if (!std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    digits = t;
    return true;
}
} // namespace

QValidator::State IntervalSpinBox::validate(QString& input, int& pos) const {
    const QValidator::State state = QSpinBox::validate(input, pos);
    QString digits;
    if (state == QValidator::Invalid && typedDigits(input, prefix(), suffix(), digits))
        return QValidator::Intermediate;
    return state;
}

void IntervalSpinBox::fixup(QString& input) const {
    QString digits;
    if (typedDigits(input, prefix(), suffix(), digits)) {
        const int value = std::clamp(digits.toInt(), minimum(), maximum());
        input = prefix() + textFromValue(value) + suffix();
        return;
    }
    QSpinBox::fixup(input);
}
