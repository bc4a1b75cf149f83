// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>

// The time of day as the logic reads it: the system's clock in the program, a
// fixed one in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // local time
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The one system clock, for whoever is not handed another.
const Clock& systemClock();
