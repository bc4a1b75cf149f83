// SPDX-License-Identifier: MIT
#include "check/AccountFetch.h"

#include "check/HttpClient.h"
#include "check/PageScanner.h"
#include "core/Config.h"
#include "core/ProfileName.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <stdexcept>

void PageLineCounter::add(const char* data, qint64 length) {
    for (qint64 i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == '\n' && m_afterCR) {
            m_afterCR = false; // the LF of a CR LF
            continue;
        }
        m_afterCR = c == '\r';
        // A line counts from its first byte (or its end, when empty), so the
        // last one need not end.
        if (!m_inLine)
            ++m_lines;
        m_inLine = c != '\n' && c != '\r';
    }
}

namespace {

void recordFailure(AccountFetchResult& result, const HttpError& error) {
    FailureReason reason = FailureReason::Other;
    QString detail = error.reason;
    switch (error.kind) {
    case HttpError::Kind::ServerStatus:
        reason = error.status == 407 ? FailureReason::ProxyRefused : FailureReason::Other;
        detail = QString::number(error.status) + QLatin1Char(' ') + error.reason;
        break;
    case HttpError::Kind::NameLookup:
        reason = FailureReason::HostNotFound;
        break;
    case HttpError::Kind::ConnectionRefused:
        reason = FailureReason::ConnectionRefused;
        break;
    case HttpError::Kind::TimedOut:
        reason = FailureReason::TimedOut;
        break;
    case HttpError::Kind::PageTooLarge:
        reason = FailureReason::PageTooLarge;
        break;
    case HttpError::Kind::CertificateUntrusted:
        reason = FailureReason::CertificateUntrusted;
        break;
    case HttpError::Kind::CertificateExpired:
        reason = FailureReason::CertificateExpired;
        break;
    case HttpError::Kind::CertificateOtherHost:
        reason = FailureReason::CertificateOtherHost;
        break;
    case HttpError::Kind::SecureConnection:
        reason = FailureReason::SecureConnectionFailed;
        break;
    case HttpError::Kind::HeaderTooLarge:
    case HttpError::Kind::Connection:
    case HttpError::Kind::Other:
        break;
    }
    result.recordFailure(reason, detail);
}

bool holdsDefaultPageLine(const QStringList& pageLines) {
    for (const QString& line : pageLines) {
        if (line.contains(DefaultPageMarker))
            return true;
    }
    return false;
}

void detachSink(const QPointer<HttpClient>& client) {
    if (HttpClient* c = client.data(); c != nullptr) {
        c->bodySink = nullptr;
        c->onDocData = nullptr;
    }
}

// One request of the account into its page file, created anew. A failed
// request is recorded and the account goes on with whatever the file holds;
// true when the request itself went through.
bool fetchIntoPageFile(AccountFetchResult& result, HttpClient* client, const QString& path) {
    QFile file(path);
    createPageFile(file);
    const QPointer<HttpClient> guard(client);
    client->bodySink = &file;
    // The lines are counted as the bytes arrive, so a page past the bound is
    // cut off there.
    client->onDocData = [counter = PageLineCounter()](HttpClient*, const char* data, qint64 length) mutable {
        counter.add(data, length);
        if (counter.lines() > MaxPageLines)
            throw HttpError(failureReasonText(FailureReason::PageTooLarge), 404,
                            HttpError::Kind::PageTooLarge);
    };
    bool oversized = false;
    bool done = true;
    try {
        client->blockingGet();
    } catch (const HttpError& error) {
        recordFailure(result, error);
        done = false;
        oversized = error.kind == HttpError::Kind::PageTooLarge;
    } catch (...) {
        detachSink(guard);
        throw;
    }
    detachSink(guard);
    // What came of an oversized page is not kept: the file is left empty.
    if (oversized)
        emptyPageFile(file);
    file.close();
    return done;
}

// The most the rows of a page of this many bytes can take: every byte a
// character of a cell, and each row's record and the cell text added to it.
qint64 listedEstimate(qint64 pageBytes) {
    constexpr qint64 RowCost = 256;
    const qint64 rows = std::min<qint64>(pageBytes / 24, MaxPageLines / 7 + 1);
    return 2 * pageBytes + rows * RowCost;
}

// What messages first..last of the list take, as listedEstimate counts it.
qint64 listedBytes(const MailList& list, int first, int last) {
    constexpr qint64 RowRecord = 96;
    qint64 bytes = 0;
    for (int row = first; row <= last; ++row) {
        bytes += RowRecord;
        for (int column = 0; column < MailList::ColumnCount; ++column)
            bytes += MailList::text(list.at(row), column).size() * qint64(sizeof(char16_t));
    }
    return bytes;
}

// Bounds the client's requests by the account's deadline while it lives, so
// that later requests of the session (a delete) are not held to it.
class AccountDeadline {
public:
    explicit AccountDeadline(HttpClient& client) : m_client(&client) {
        client.deadline = QDeadlineTimer(client.bounds.accountMs, Qt::PreciseTimer);
    }
    ~AccountDeadline() {
        if (m_client)
            m_client->deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    }
    AccountDeadline(const AccountDeadline&) = delete;
    AccountDeadline& operator=(const AccountDeadline&) = delete;

private:
    QPointer<HttpClient> m_client;
};

} // namespace

AccountFetchResult fetchAccount(const AccountFetch& fetch) {
    AccountFetchResult result;
    result.verdict = fetch.lastVerdict;
    QStringList& pageLines = fetch.pageLines;
    // A name that is no plain file name never becomes a path in the folder.
    if (!isPlainProfileName(fetch.profile)) {
        result.recordFailure(FailureReason::Other, NotPlainNameText);
        pageLines.clear();
        return result;
    }
    QPointer<HttpClient> client(&fetch.client);
    // The login, the inbox and every hop of them end within the account's bound.
    const AccountDeadline deadline(fetch.client);
    const QString path = systemFilePath(fetch.profile);

    // The buffers of the account before are let go first, so that a large
    // page is never held beside another one.
    pageLines.clear();
    fetch.rowLines.clear();
    client->url = fetch.loginAddress;
    const bool loggedIn = fetchIntoPageFile(result, client, path);
    if (client)
        client->url.clear();
    pageLines = readPageFileLines(path);
    // An answer to the login that names no inbox folder is a login the server
    // did not take (a wrong password, an expired account). The inbox request
    // still goes out, as for any failed login.
    if (loggedIn && !holdsDefaultPageLine(pageLines))
        result.recordFailure(FailureReason::LoginNotAccepted);

    const QString inbox = QStringLiteral("http://") + webMailHost() + QStringLiteral("/main/folders/") +
                          folderIdOf(pageLines) + QStringLiteral("/inbox.htm");
    result.deleteQuery = inbox;
    if (!client || (fetch.programEnding && fetch.programEnding())) {
        // The program is ending: the login was cut short, and no further
        // request may hold up the end.
        result.recordFailure(FailureReason::Other, RequestAbortedText);
        return result;
    }
    client->url = inbox;

    fetchIntoPageFile(result, client, path);
    pageLines.clear();
    QFile page(path);
    if (listedEstimate(page.size()) > fetch.listedRoom) {
        result.recordFailure(FailureReason::PageTooLarge);
        emptyPageFile(page);
        return result;
    }
    MailList& list = fetch.mailList;
    // The account's messages come after those of the accounts before.
    const int firstRow = list.size();
    // The scan lets go of the page lines once it has read them.
    const InboxScan scan =
        scanInbox(fetch.profile, inbox, fetch.lastVerdict, list, readPageFileLines(path), fetch.rowLines);
    result.newCount = scan.newCount;
    result.verdict = scan.verdict;
    result.deleteQuery = scan.deleteQuery;
    result.listedBytes = listedBytes(list, firstRow, list.size() - 1);
    return result;
}
