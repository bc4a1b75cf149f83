// SPDX-License-Identifier: MIT
#include "core/AccountResult.h"

QString failureReasonText(FailureReason reason) {
    switch (reason) {
    case FailureReason::LoginNotAccepted:
        return QStringLiteral("login not accepted");
    case FailureReason::ProxyRefused:
        return QStringLiteral("proxy refused its credentials");
    case FailureReason::HostNotFound:
        return QStringLiteral("host could not be resolved");
    case FailureReason::ConnectionRefused:
        return QStringLiteral("connection refused");
    case FailureReason::TimedOut:
        return QStringLiteral("request timed out");
    case FailureReason::PageTooLarge:
        return QStringLiteral("page too large");
    case FailureReason::SecretUnavailable:
        return QStringLiteral("password not available from the secret store");
    case FailureReason::CertificateUntrusted:
        return QStringLiteral("certificate not trusted");
    case FailureReason::CertificateExpired:
        return QStringLiteral("certificate has expired");
    case FailureReason::CertificateOtherHost:
        return QStringLiteral("certificate is for another host");
    case FailureReason::SecureConnectionFailed:
        return QStringLiteral("secure connection failed");
    case FailureReason::None:
    case FailureReason::Other:
        break;
    }
    return {};
}

QString secureConnectionFailedText(const QString& why) {
    return failureReasonText(FailureReason::SecureConnectionFailed) + QStringLiteral(": ") + why;
}

QString AccountResult::reasonText() const {
    if (outcome != Outcome::Failed)
        return {};
    // The client's text names what failed ("secure connection failed: ...").
    if (reason == FailureReason::SecureConnectionFailed && !detail.isEmpty())
        return detail;
    if (QString text = failureReasonText(reason); !text.isEmpty())
        return text;
    return detail.isEmpty() ? QStringLiteral("check failed") : detail;
}

QString AccountResult::resultText() const {
    switch (outcome) {
    case Outcome::NewMail:
        return QString::number(newCount) + QStringLiteral(" new mail");
    case Outcome::NoNewMail:
        return QStringLiteral("no new mail");
    case Outcome::Failed:
        break;
    }
    return QStringLiteral("failed: ") + reasonText();
}

void AccountResults::record(const AccountResult& result) {
    for (AccountResult& kept : m_results) {
        if (kept.profile == result.profile) {
            // Overwriting in place keeps the profile's position in the list.
            kept = result;
            return;
        }
    }
    m_results.append(result);
}

// The pointer leads into the list itself, so a later record or clear may invalidate it.
const AccountResult* AccountResults::find(const QString& profile) const {
    for (const AccountResult& kept : m_results) {
        if (kept.profile == profile)
            return &kept;
    }
    return nullptr;
}
