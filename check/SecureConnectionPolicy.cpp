// SPDX-License-Identifier: MIT
#include "check/SecureConnectionPolicy.h"

#include "check/HttpUrl.h"
#include "core/Config.h"

bool SecureConnectionPolicy::secureOnly(const QString& host) const {
    if (m_alwaysSecure &&
        host.compare(splitUrl(QStringLiteral("http://") + webMailHost()).host, Qt::CaseInsensitive) == 0)
        return true;
    return m_remembered.secureOnly(host);
}

void SecureConnectionPolicy::noteStrictTransport(const QString& host, const QString& value) {
    m_remembered.noteStrictTransport(host, value);
}
