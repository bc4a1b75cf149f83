// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

// The application-wide hourglass. Balanced: setNormal undoes only what setBusy
// did, so a second setBusy or a stray setNormal does not unbalance Qt's stack.
class AppBusyCursor : public BusyCursor {
public:
    ~AppBusyCursor() override;
    void setBusy() override;
    void setNormal() override;
    bool busy() const { return m_busy; }

private:
    bool m_busy = false;
};
