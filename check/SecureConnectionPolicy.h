// SPDX-License-Identifier: MIT
#pragma once

#include "check/SecureHosts.h"

// The hosts every client speaks to over TLS only: those remembered from their
// Strict-Transport-Security answers and, while the user's "always use a secure
// connection" switch is on, the web-mail host (any port of it).
class SecureConnectionPolicy : public SecureHosts {
public:
    explicit SecureConnectionPolicy(SecureHosts& remembered) : m_remembered(remembered) {}

    void setAlwaysSecure(bool on) { m_alwaysSecure = on; }
    bool alwaysSecure() const { return m_alwaysSecure; }

    bool secureOnly(const QString& host) const override;
    void noteStrictTransport(const QString& host, const QString& value) override;

private:
    SecureHosts& m_remembered;
    bool m_alwaysSecure = false;
};
