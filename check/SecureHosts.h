// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Hosts that are spoken to over TLS only, whatever scheme an address names:
// those that asked for it with Strict-Transport-Security, and the web-mail
// host when the user wants every connection secure.
class SecureHosts {
public:
    virtual ~SecureHosts() = default;

    // True when every request to host goes over TLS from its first byte. The
    // host is as an address names it, without the port: a name in lower case
    // or an address literal (an IPv6 one in its brackets).
    virtual bool secureOnly(const QString& host) const = 0;
    // The Strict-Transport-Security value of an answer that host sent over a
    // verified TLS connection.
    virtual void noteStrictTransport(const QString& host, const QString& value) = 0;
};
