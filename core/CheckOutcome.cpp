// SPDX-License-Identifier: MIT
#include "core/CheckOutcome.h"

void CheckOutcome::setTotalNewCount(int count) {
    if (count == m_totalNewCount)
        return;
    m_totalNewCount = count;
    Q_EMIT totalNewCountChanged(count);
}

void CheckOutcome::setFailed(const QString& errorText) {
    m_errorText = errorText;
    if (!m_failed) {
        m_failed = true;
        Q_EMIT failureChanged(true);
    }
}

void CheckOutcome::clearFailure() {
    m_errorText.clear();
    if (m_failed) {
        m_failed = false;
        Q_EMIT failureChanged(false);
    }
}

void CheckOutcome::setListReady(bool ready) {
    if (ready == m_listReady)
        return;
    m_listReady = ready;
    Q_EMIT listReadyChanged(ready);
}

bool CheckOutcome::takePending(Pending what) {
    const bool was = m_pending.testFlag(what);
    m_pending.setFlag(what, false);
    return was;
}
