// SPDX-License-Identifier: MIT
#include "core/CheckSchedule.h"

namespace {

int intervalOf(const Options& options) {
    return options.checkIntervalMinutes * 60000;
}

} // namespace

CheckSchedule::CheckSchedule(const Options& options, QObject* parent)
    : QObject(parent), m_options(options),
      m_ownTimer(std::make_unique<QtStepTimer>(false, QStringLiteral("checkTimer"))), m_timer(*m_ownTimer),
      m_interval(intervalOf(options)) {
    m_timer.onTimeout = [this] { Q_EMIT due(); };
}

CheckSchedule::CheckSchedule(const Options& options, StepTimer& timer, QObject* parent)
    : QObject(parent), m_options(options), m_timer(timer), m_interval(intervalOf(options)) {
    m_timer.onTimeout = [this] { Q_EMIT due(); };
}

CheckSchedule::~CheckSchedule() {
    m_timer.onTimeout = nullptr;
}

void CheckSchedule::rearm() {
    m_interval = intervalOf(m_options);
    if (m_options.autoCheck)
        resume();
    else
        pause();
}

void CheckSchedule::pause() {
    m_timer.stop();
}

void CheckSchedule::resume() {
    if (m_options.autoCheck && !m_ended)
        m_timer.start(m_interval);
}

void CheckSchedule::end() {
    m_ended = true;
    m_timer.stop();
}
