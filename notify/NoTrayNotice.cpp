// SPDX-License-Identifier: MIT
#include "notify/NoTrayNotice.h"

#include <cstdio>

// Waits for the tray icon and, if it has not come, sends one desktop notification, with a line on
// standard error when the service answers with id 0. start() arms the timer, its timeout leads to
// waitOver(), and the service's later answer leads to shown(). m_told is set before sending, so a
// second notice is not sent even if the first one failed.
const QString NoTrayNotice::Summary = QStringLiteral("Orlavin E-Mail Notify is running");
const QString NoTrayNotice::Body =
    QStringLiteral("It goes on checking your mail, but this desktop shows no tray icons, so its icon and "
                   "menu cannot be seen. Its icon appears once a tray is added to the desktop.");
const QString NoTrayNotice::ErrorLine = QStringLiteral(
    "Orlavin E-Mail Notify is running and checking your mail, but this desktop shows no tray icons.\n");

namespace {

void writeToStandardError(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

NoTrayNotice::NoTrayNotice(Deps deps)
    : m_service(deps.service), m_iconInATray(std::move(deps.iconInATray)),
      m_ownTimer(deps.timer ? nullptr : std::make_unique<QtStepTimer>(true, QStringLiteral("noTrayTimer"))),
      m_timer(deps.timer ? *deps.timer : *m_ownTimer),
      m_writeError(deps.writeError ? std::move(deps.writeError) : writeToStandardError) {
    // Stopped first, so one start() gives one timeout even with a timer that repeats.
    m_timer.onTimeout = [this] {
        m_timer.stop();
        waitOver();
    };
}

NoTrayNotice::~NoTrayNotice() {
    // A timer passed in may outlive this object, and its callback holds this.
    m_timer.onTimeout = nullptr;
}

void NoTrayNotice::start() {
    if (!m_told)
        m_timer.start(WaitMs);
}

void NoTrayNotice::waitOver() {
    if (m_told || m_iconInATray())
        return;
    m_told = true;
    NotificationService::Request request;
    request.summary = Summary;
    request.body = Body;
    request.icon = QStringLiteral("dialog-information");
    // m_alive ends with this object, so lock() then fails and a late answer is dropped.
    const std::weak_ptr<bool> alive = m_alive;
    m_service.notify(request, [this, alive](uint id) {
        if (alive.lock())
            shown(id);
    });
}

void NoTrayNotice::shown(uint id) {
    // No service showed it (none on the bus, an error, no answer in time).
    if (id == 0)
        m_writeError(ErrorLine);
}
