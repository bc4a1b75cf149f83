// SPDX-License-Identifier: MIT
#include "core/Activity.h"

void Activity::setCheckRunning(bool running) {
    if (m_checkRunning == running)
        return;
    m_checkRunning = running;
    Q_EMIT checkRunningChanged(running);
    if (idle())
        Q_EMIT unwound();
}

void Activity::setDeleteRunning(bool running) {
    if (m_deleteRunning == running)
        return;
    m_deleteRunning = running;
    if (idle())
        Q_EMIT unwound();
}

void Activity::setShutdown(Shutdown stage) {
    if (stage > m_shutdown)
        m_shutdown = stage;
}
