// SPDX-License-Identifier: MIT
#pragma once

// Link against orlntf_dialup to use this.

#include "dialup/DialUpLink.h"

#include <QString>

// Dials, answering the failure's message ("" when the dial returned normally).
inline QString dialOutcome(DialUpLink& link) {
    try {
        link.dialUpConnect();
    } catch (const DialUpFailure& e) {
        return e.message;
    }
    return {};
}
