// SPDX-License-Identifier: MIT
#pragma once

// What the check cycle does around one account, for tests that link the check
// library: a fresh client in the slot, bound to the cookie handler and pointed
// at the login address, then the fetch and scan into the given state and list.
#include "check/AccountFetch.h"
#include "check/HttpClient.h"
#include "core/CheckState.h"
#include "core/MailList.h"

#include <QObject>
#include <QString>
#include <QStringList>

class AccountCheck {
public:
    AccountCheck(CheckState& checkState, MailList& mailList) : state(checkState), list(mailList) {}

    // The client made for the slot; it lives as long as this object.
    HttpClient* account(int slot, const QString& profile, const QString& url) {
        auto* client = new HttpClient(&m_owner);
        client->onCookie = acceptCookie;
        client->bounds = bounds;
        client->url = url;
        client->proxy = proxy;
        client->proxyUsername = proxyUser;
        client->proxyPassword = proxyPassword;
        state.slot(slot).client = client;
        state.slot(slot).owned = true;
        state.currentSlot = slot;
        state.currentProfile = profile;
        fetchAccount(state, list, pageLines, rowLines);
        return client;
    }

    CheckState& state;
    MailList& list;
    QStringList pageLines;
    QStringList rowLines;
    // Given to every client made from here on.
    HttpClient::Bounds bounds;
    QString proxy, proxyUser, proxyPassword;

private:
    QObject m_owner;
};
