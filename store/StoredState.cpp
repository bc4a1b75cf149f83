// SPDX-License-Identifier: MIT
#include "store/StoredState.h"

#include "core/CheckSchedule.h"
#include "store/Settings.h"

#include <QStringList>

// Carries the settings and the profile table into the model at start and back out at the end. It
// works on objects held by reference, so they must outlive it. load() stops at its first failure,
// and m_loaded then tells how far it came. finish() and closeWithoutSaving() both set m_finished,
// so the destructor's finish() does nothing after either.
StoredState::StoredState(Options& options, ProfileStore& profiles, SecretStore& secrets,
                         DialUpEntries& dialUp, CheckSchedule& schedule, UserMessages& messages)
    : m_options(options), m_profiles(profiles), m_secrets(secrets), m_dialUp(dialUp), m_schedule(schedule),
      m_messages(messages) {}

StoredState::~StoredState() {
    finish();
}

void StoredState::load() {
    m_loaded = {};
    Options loaded;
    QString error;
    const bool read = loadOptions(loaded, m_secrets, &error);
    // Copied even after a failed read: the model then holds initial values.
    m_options = loaded;
    if (!read) {
        m_messages.showError(error);
        return;
    }
    m_loaded.optionsLoaded = true;

    // The connection list is asked for only when the options name an entry.
    const QStringList entries = m_options.dialUpEntry != 0 ? m_dialUp.dialUpEntries() : QStringList();
    // The stored number counts from 1: with three entries listed, 3 takes index 2 and 4 sets no
    // service.
    if (m_options.dialUpEntry != 0 && m_options.dialUpEntry <= entries.size())
        m_dialUp.setService(entries.at(m_options.dialUpEntry - 1));

    m_schedule.rearm();

    if (!m_profiles.loadProfiles(&error)) {
        m_messages.showError(error.isEmpty() ? QStringLiteral("Unable to open the profile table.") : error);
        return;
    }
    m_loaded.profilesLoaded = true;
    forgetMissingEntry(m_options, entries.size());
}

void StoredState::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_profiles.closeTable();
    QString error;
    if (!saveOptions(m_options, m_secrets, &error))
        m_messages.showError(error);
}

void StoredState::closeWithoutSaving() {
    m_finished = true;
    m_profiles.closeTable();
}
