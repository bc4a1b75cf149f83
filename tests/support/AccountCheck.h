// SPDX-License-Identifier: MIT
#pragma once

// What the check cycle does around one account, for tests that link the check
// library: a fresh session for the profile, then the fetch and scan into the
// list, the result kept and the delete query left with the session.
#include "check/AccountFetch.h"
#include "check/AccountSessions.h"
#include "check/HttpClient.h"
#include "core/MailList.h"

#include <QString>
#include <QStringList>

class AccountCheck {
public:
    AccountCheck(AccountSessions& accountSessions, MailList& mailList)
        : sessions(accountSessions), list(mailList) {}

    // The profile's session the fetch went through; it lives as long as the sessions keep it.
    // It is opened for the profile record of that key (0: none, so no delete may use it).
    HttpClient* account(const QString& profile, const QString& url, quint64 record = 0) {
        sessions.setBounds(bounds);
        HttpClient& client = sessions.open(profile, record);
        client.proxy = proxy;
        client.proxyUsername = proxyUser;
        client.proxyPassword = proxyPassword;
        if (secureHosts)
            client.secureHosts = secureHosts;
        result = fetchAccount(AccountFetch{.client = client,
                                           .profile = profile,
                                           .loginAddress = url,
                                           .mailList = list,
                                           .pageLines = pageLines,
                                           .rowLines = rowLines,
                                           .lastVerdict = verdict,
                                           .programEnding = {}});
        verdict = result.verdict;
        sessions.setDeleteQuery(profile, result.deleteQuery);
        return &client;
    }

    AccountSessions& sessions;
    MailList& list;
    QStringList pageLines;
    QStringList rowLines;
    // Given to every session made from here on.
    HttpClient::Bounds bounds;
    QString proxy, proxyUser, proxyPassword;
    // When set, the hosts every session made from here on speaks TLS to.
    SecureHosts* secureHosts = nullptr;
    // The scanner's verdict, carried from account to account as the check carries it.
    InboxVerdict verdict = InboxVerdict::None;
    // What came of the last account.
    AccountFetchResult result;
};
