// SPDX-License-Identifier: MIT
#pragma once

#include "Facilities.h"

// The application-wide hourglass. Balanced: SetNormal undoes only what SetBusy
// did, so a second SetBusy or a stray SetNormal does not unbalance Qt's stack.
class AppBusyCursor : public BusyCursor {
public:
    ~AppBusyCursor() override;
    void SetBusy() override;
    void SetNormal() override;
    bool Busy() const { return m_busy; }

private:
    bool m_busy = false;
};
