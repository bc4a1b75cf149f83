// SPDX-License-Identifier: MIT
#pragma once

#include "check/PageScanner.h"
#include "core/AccountResult.h"
#include "core/MailList.h"

#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <limits>

class HttpClient;

// A page of more lines than this fails its request as "page too large", as one
// of more bytes than the client's body bound does: every line is held apart.
constexpr qsizetype MaxPageLines = 250000;

// Counts the lines of a page fed in pieces, as splitPageLines will split it:
// a line ends at CR LF, at a lone LF or at a lone CR; a last line without an
// end counts, an empty one after the last end does not.
class PageLineCounter {
public:
    void add(const char* data, qint64 length);
    qsizetype lines() const { return m_lines; }

private:
    qsizetype m_lines = 0;
    bool m_inLine = false; // inside a line that has been counted
    bool m_afterCR = false;
};

// What the message rows of one check may take in all (their text and records),
// so that many large pages never add up.
constexpr qint64 MaxListedBytes = 48LL * 1024 * 1024;

// One account to fetch and scan.
struct AccountFetch {
    HttpClient& client;     // the account's session
    QString profile;        // its description: the page file's name and the messages' profile
    QString loginAddress;   // the login URL; the client keeps it no longer than its request
    MailList& mailList;     // the account's new messages are added here
    QStringList& pageLines; // the scanner's two line buffers: the page fetched, the rows found
    QStringList& rowLines;
    InboxVerdict lastVerdict = InboxVerdict::None; // the scanner's verdict on the account before
    // What the messages may still take: an inbox page whose rows might take more
    // fails its account as "page too large" before it is scanned.
    qint64 listedRoom = std::numeric_limits<qint64>::max();
    // True once the program is ending: no further request may hold up the end.
    std::function<bool()> programEnding;
};

// What came of one account's fetch.
struct AccountFetchResult {
    int newCount = 0;
    // The account's first failure (None when it did not fail): what follows
    // from it (an inbox request without a folder) says nothing new.
    FailureReason failure = FailureReason::None;
    QString failureText;
    InboxVerdict verdict = InboxVerdict::None;
    // The inbox address with the form's hidden inputs: where a delete of the
    // account's messages continues from.
    QString deleteQuery;
    qint64 listedBytes = 0; // what the account's messages took of the room

    bool failed() const { return failure != FailureReason::None; }
    // The first failure of the account is the one kept; its detail defaults to
    // the reason's words.
    void recordFailure(FailureReason reason, const QString& detail) {
        if (failure == FailureReason::None) {
            failure = reason;
            failureText = detail;
        }
    }
    void recordFailure(FailureReason reason) { recordFailure(reason, failureReasonText(reason)); }
};

// Logs in with the login address, fetches the inbox page into the page file
// named after the profile, scans it into messages of the list and counts the
// new ones. All of it ends within the client's bounds.accountMs, past which
// the request under way fails as timed out and no further one goes out. A
// failed request is recorded in the result and the account goes
// on; other errors (a page file that cannot be written) throw
// std::runtime_error and end the check.
AccountFetchResult fetchAccount(const AccountFetch& fetch);
