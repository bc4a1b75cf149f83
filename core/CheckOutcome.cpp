// SPDX-License-Identifier: MIT
#include "core/CheckOutcome.h"

void CheckOutcome::setTotalNewCount(int count) {
    if (count == m_totalNewCount)
        return;
    m_totalNewCount = count;
    Q_EMIT totalNewCountChanged(count);
}

void CheckOutcome::setFailed(const QString& errorText) {
    m_failed = true;
    m_errorText = errorText;
}

void CheckOutcome::clearFailure() {
    m_failed = false;
    m_errorText.clear();
}

bool CheckOutcome::takePending(Pending what) {
    const bool was = m_pending.testFlag(what);
    m_pending.setFlag(what, false);
    return was;
}
