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
    if (HttpClient* c = client.data(); c != nullptr)
        c->bodySink = nullptr;
}

void fetchIntoPageFile(CheckState& state, HttpClient* client, const QString& path) {
    QFile file(path);
    createPageFile(file);
    const QPointer<HttpClient> guard(client);
    client->bodySink = &file;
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
    pageLines = readPageFileLines(path);

    scanInbox(state, grid, pageLines, rowLines);
}
