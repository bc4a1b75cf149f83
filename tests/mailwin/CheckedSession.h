// SPDX-License-Identifier: MIT
#pragma once

#include "check/AccountSessions.h"
#include "store/ProfileStore.h"

#include <QString>

// What a delete of the profile's rows finds after a check: the profile in the
// table (added when missing) and the session the check opened for its record,
// with that inbox form query. False when the profile cannot be added.
inline bool leaveCheckedSession(ProfileStore& profiles, AccountSessions& sessions, const QString& name,
                                const QString& deleteQuery) {
    if (!profiles.isOpen() && !profiles.loadProfiles())
        return false;
    if (profiles.recordKey(name) == 0 &&
        !profiles.addProfile(name, name.toLower(), QStringLiteral("pw"), true))
        return false;
    sessions.open(name, profiles.recordKey(name));
    sessions.setDeleteQuery(name, deleteQuery);
    return true;
}

// A form query on a closed port: the delete's request fails at once, and its rows just go.
inline const QString ClosedPortQuery = QStringLiteral("http://127.0.0.1:1/inbox.htm?sid=7");
