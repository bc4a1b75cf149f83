// SPDX-License-Identifier: MIT
#include "gui/AppBusyCursor.h"

#include <QApplication>
#include <QCursor>

// Puts at most one wait cursor on Qt's override stack and takes it off again, at the latest on
// destruction, with m_busy as the record.
AppBusyCursor::~AppBusyCursor() {
    AppBusyCursor::setNormal();
}

void AppBusyCursor::setBusy() {
    if (m_busy)
        return;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_busy = true;
}

void AppBusyCursor::setNormal() {
    if (!m_busy)
        return;
    QApplication::restoreOverrideCursor();
    m_busy = false;
}
