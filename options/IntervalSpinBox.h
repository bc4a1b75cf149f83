// SPDX-License-Identifier: MIT
#pragma once

#include <QSpinBox>

// A number field whose typed value may run past its range while the user
// types (5000 in a field of 1 to 1440); leaving the field, or Enter, brings it
// into the range (1440). The up and down buttons stay within the range. For a
// field without prefix or suffix.
class IntervalSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

    // How many digits a typed value may have.
    static constexpr int MaxDigits = 9;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};
