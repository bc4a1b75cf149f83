// SPDX-License-Identifier: MIT
#include "AccountFetch.h"

#include "Config.h"
#include "HttpClient.h"
#include "PageScanner.h"
#include "ProfileName.h"

#include <QFile>
#include <QPointer>

#include <stdexcept>

namespace {

void recordFailure(CheckState& state) {
    state.checkFailed = true;
    state.checkErrorText = QStringLiteral("Error in checking ") + state.currentProfile;
}

// One request of the account into its page file, created anew. A failed
// request is recorded and the account goes on with whatever the file holds.
void detachSink(const QPointer<HttpClient>& client) {
    if (HttpClient* c = client.data(); c != nullptr) {
        c->bodySink = nullptr;
        c->onDocData = nullptr;
    }
}

// Counts the lines of a page as its bytes arrive (a line ends at CR LF, LF or
// CR) and fails the request once they pass the bound.
class LineCounter {
public:
    void operator()(const char* data, qint64 length) {
        for (qint64 i = 0; i < length; ++i) {
            const char c = data[i];
            if (c == '\n' && m_afterCR) {
                m_afterCR = false; // the LF of a CR LF
                continue;
            }
            m_afterCR = c == '\r';
            // A line counts from its first byte (or its end, when empty), so
            // the last one need not end.
            if (!m_inLine)
                ++m_lines;
            m_inLine = c != '\n' && c != '\r';
        }
        if (m_lines > MaxPageLines)
            throw HttpError(PageTooLargeReason, 404);
    }

private:
    qsizetype m_lines = 0;
    bool m_inLine = false; // inside a line that has been counted
    bool m_afterCR = false;
};

void fetchIntoPageFile(CheckState& state, HttpClient* client, const QString& path) {
    QFile file(path);
    createPageFile(file);
    const QPointer<HttpClient> guard(client);
    client->bodySink = &file;
    client->onDocData = [counter = LineCounter()](HttpClient*, const char* data, qint64 length) mutable {
        counter(data, length);
    };
    bool oversized = false;
    try {
        client->blockingGet();
    } catch (const HttpError& error) {
        recordFailure(state);
        oversized = error.reason == PageTooLargeReason;
    } catch (...) {
        detachSink(guard);
        throw;
    }
    detachSink(guard);
    // What came of an oversized page is not kept: the file is left empty.
    if (oversized && !file.resize(0))
        throw std::runtime_error("Unable to write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    file.close();
}

} // namespace

void fetchAccount(CheckState& state, MailGrid& grid, QStringList& pageLines, QStringList& rowLines) {
    state.accountNewCount = 0;
    ClientSlot& slot = state.slot(state.currentSlot);
    // A name that is no plain file name never becomes a path in the folder.
    if (!isPlainProfileName(state.currentProfile) || !slot.owned || !slot.client) {
        recordFailure(state);
        pageLines.clear();
        return;
    }
    QPointer<HttpClient> client(slot.client);
    const QString path = systemFilePath(state.currentProfile);

    // The buffers of the account before are let go first, so that a large
    // page is never held beside another one.
    pageLines.clear();
    rowLines.clear();
    fetchIntoPageFile(state, client, path);
    pageLines = readPageFileLines(path);

    const QString inbox = QStringLiteral("http://") + webMailHost() + QStringLiteral("/main/folders/") +
                          folderIdOf(pageLines) + QStringLiteral("/inbox.htm");
    slot.formQuery = inbox;
    if (!client || state.terminating) {
        // The program is ending: the login was cut short, and no further
        // request may hold up the end.
        recordFailure(state);
        return;
    }
    client->url = inbox;

    fetchIntoPageFile(state, client, path);
    pageLines.clear();
    pageLines = readPageFileLines(path);

    scanInbox(state, grid, pageLines, rowLines);
}
