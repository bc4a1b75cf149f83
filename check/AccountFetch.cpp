// SPDX-License-Identifier: MIT
#include "AccountFetch.h"

#include "Config.h"
#include "PageScanner.h"
#include "ProfileName.h"
#include "HttpClient.h"

#include <QFile>
#include <QPointer>

namespace {

void recordFailure(CheckState& state) {
    state.CheckFailed = true;
    state.CheckErrorText = QStringLiteral("Error in checking ") + state.CurrentProfile;
}

// One request of the account into its page file, created anew. A failed
// request is recorded and the account goes on with whatever the file holds.
void detachSink(const QPointer<HttpClient>& client) {
    if (HttpClient* c = client.data(); c != nullptr)
        c->BodySink = nullptr;
}

void fetchIntoPageFile(CheckState& state, HttpClient* client, const QString& path) {
    QFile file(path);
    CreatePageFile(file);
    const QPointer<HttpClient> guard(client);
    client->BodySink = &file;
    try {
        client->BlockingGet();
    } catch (const HttpError&) {
        recordFailure(state);
    } catch (...) {
        detachSink(guard);
        throw;
    }
    detachSink(guard);
    file.close();
}

} // namespace

void fetchAccount(CheckState& state, MailGrid& grid, QStringList& pageLines, QStringList& rowLines) {
    state.AccountNewCount = 0;
    ClientSlot& slot = state.Slot(state.CurrentSlot);
    // A name that is no plain file name never becomes a path in the folder.
    if (!IsPlainProfileName(state.CurrentProfile) || !slot.Owned || !slot.Client) {
        recordFailure(state);
        pageLines.clear();
        return;
    }
    QPointer<HttpClient> client(slot.Client);
    const QString path = SystemFilePath(state.CurrentProfile);

    fetchIntoPageFile(state, client, path);
    pageLines = ReadPageFileLines(path);

    const QString inbox = QStringLiteral("http://") + WebMailHost() + QStringLiteral("/main/folders/") +
                          FolderIdOf(pageLines) + QStringLiteral("/inbox.htm");
    slot.FormQuery = inbox;
    if (!client || state.Terminating) {
        // The program is ending: the login was cut short, and no further
        // request may hold up the end.
        recordFailure(state);
        return;
    }
    client->URL = inbox;

    fetchIntoPageFile(state, client, path);
    pageLines = ReadPageFileLines(path);

    ScanInbox(state, grid, pageLines, rowLines);
}
