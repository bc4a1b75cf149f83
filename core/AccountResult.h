// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// Why an account's check failed.
enum class FailureReason {
    None,
    LoginNotAccepted,       // the login answer named no inbox folder
    ProxyRefused,           // the proxy answered 407 to its credentials
    HostNotFound,           // the host's name could not be resolved
    ConnectionRefused,      // nothing listened at the address
    TimedOut,               // a request passed its time bounds
    PageTooLarge,           // an answer passed the page bounds
    SecretUnavailable,      // the secret store would not give the password
    CertificateUntrusted,   // the server's certificate leads to no trusted authority
    CertificateExpired,     // the server's certificate is past its end date
    CertificateOtherHost,   // the server's certificate names another host or address
    SecureConnectionFailed, // no secure connection: detail says why
    Other,                  // anything else: detail holds the client's own text
};

// The words for a failure reason, the same wherever a failed check is told (the
// Desktop tab, the notifications, the log); empty for None and Other, whose
// words are the failure's own detail.
QString failureReasonText(FailureReason reason);
// The words of a SecureConnectionFailed failure with what went wrong
// ("secure connection failed: unsupported protocol").
QString secureConnectionFailedText(const QString& why);
// The details of the failures recorded as Other that the check itself finds.
inline const QString NotPlainNameText = QStringLiteral("profile name is not a plain file name");
inline const QString RequestAbortedText = QStringLiteral("request aborted");

// The outcome of one profile's last check.
struct AccountResult {
    enum class Outcome { NewMail, NoNewMail, Failed };

    QString profile;
    Outcome outcome = Outcome::NoNewMail;
    int newCount = 0;
    FailureReason reason = FailureReason::None;
    QString detail; // the client's text of the failure, whatever the reason
    QDateTime checkedAt;

    bool failed() const { return outcome == Outcome::Failed; }
    // The reason in plain words, empty when the check did not fail.
    QString reasonText() const;
    // One short line: "3 new mail", "no new mail" or the reason.
    QString resultText() const;
};

// The last result of every profile checked since the program started, in the
// order the profiles were first checked. A check replaces the entries of the
// profiles it checked and leaves the others.
class AccountResults {
public:
    void record(const AccountResult& result);
    // The last result of a profile; null when it was never checked.
    const AccountResult* find(const QString& profile) const;
    const QList<AccountResult>& all() const { return m_results; }
    void clear() { m_results.clear(); }

private:
    QList<AccountResult> m_results;
};
