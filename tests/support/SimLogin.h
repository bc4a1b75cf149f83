// SPDX-License-Identifier: MIT
#pragma once

// What the tests that log in to the simulated web-mail server share: the
// program, its two-account data file and the login address it answers. A test
// that includes this defines ORLNTF_WEBMAIL_SIM and ORLNTF_CHECK_DATA.
#include "core/Config.h"

#include <QString>
#include <QUrl>

inline const QString SimProgram = QStringLiteral(ORLNTF_WEBMAIL_SIM);
inline const QString TwoAccounts = QStringLiteral(ORLNTF_CHECK_DATA "/two-accounts.sim");

// Written out here rather than taken from the check cycle, so the tests do not
// lean on the code they feed.
inline QString loginUrl(const QString& user, const QString& password) {
    return "http://" + webMailHost() +
           "/prog/login?user=" + QString::fromLatin1(QUrl::toPercentEncoding(user)) +
           "&pass=" + QString::fromLatin1(QUrl::toPercentEncoding(password));
}
