// SPDX-License-Identifier: MIT
#include "Clock.h"

// Hands out one shared clock, built on the first call.
const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}
