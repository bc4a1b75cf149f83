// SPDX-License-Identifier: MIT
#pragma once

#include "check/AccountSessions.h"
#include "check/SecureConnectionPolicy.h"
#include "check/StrictTransportHosts.h"
#include "core/AccountResult.h"
#include "core/CheckOutcome.h"
#include "core/Clock.h"
#include "core/MailList.h"
#include "core/Options.h"
#include "store/ProfileStore.h"

#include <QStringList>

// The program's data, made once at start-up and outliving every window: the
// options, the profile store, what the last check came to, the accounts' HTTP
// sessions and the hosts they speak to over TLS only, the list of new messages
// and the scanner's two line buffers (the page fetched, the rows found on it). Windows, the check, the
// notifier and the tray get references to the parts they need.
class AppModel {
public:
    AppModel(SecretStore& secrets, const Clock& clock)
        : m_profiles(secrets, clock), m_strictTransport(StrictTransportHosts::userFilePath(), clock),
          m_secureConnections(m_strictTransport) {
        m_sessions.setSecureHosts(&m_secureConnections);
    }
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    Options& options() { return m_options; }
    ProfileStore& profiles() { return m_profiles; }
    // What the last check came to, kept until the next one.
    CheckOutcome& outcome() { return m_outcome; }
    // Each profile's HTTP session, kept from its check for the delete.
    AccountSessions& sessions() { return m_sessions; }
    // The hosts spoken to over TLS only: those that asked for it, kept across
    // runs, and the web-mail host while the user's switch is on.
    SecureConnectionPolicy& secureConnections() { return m_secureConnections; }
    // The last result of each profile checked since the start.
    AccountResults& accountResults() { return m_accountResults; }
    MailList& mailList() { return m_mailList; }
    QStringList& pageLines() { return m_pageLines; }
    QStringList& rowLines() { return m_rowLines; }

private:
    Options m_options;
    ProfileStore m_profiles;
    CheckOutcome m_outcome;
    // Made before the sessions, which are handed it, and so gone after them.
    StrictTransportHosts m_strictTransport;
    SecureConnectionPolicy m_secureConnections;
    AccountSessions m_sessions;
    AccountResults m_accountResults;
    MailList m_mailList;
    QStringList m_pageLines;
    QStringList m_rowLines;
};
