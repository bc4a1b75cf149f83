// SPDX-License-Identifier: MIT
// The account fetch and scan, end to end: against the simulated web-mail
// server, and against a scripted server for the failure paths.
#include "check/AccountFetch.h"
#include "check/HttpClient.h"
#include "check/PageScanner.h"
#include "tests/support/AccountCheck.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SimLogin.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

namespace {

// One account check into a state and list of its own.
struct Check {
    // The fetch is built from references to the sessions and the list, so both are declared before
    // it: members are made in this order and destroyed in reverse.
    AccountSessions sessions;
    MailList list;
    AccountCheck fetch{sessions, list};

    // Runs the whole check before it returns. The client it gives back can be used for further
    // requests in the same session, as the delete test does.
    HttpClient* account(const QString& profile, const QString& url) { return fetch.account(profile, url); }
    const AccountFetchResult& result() const { return fetch.result; }

    QStringList subjects() const {
        QStringList out;
        for (const MailMessage& message : list.messages())
            out << message.subject;
        return out;
    }
};

} // namespace

// Runs whole account checks over real local connections: a login request, then an inbox request,
// then the scan of the inbox page into the list. SimProcess gives a server with accounts and mail
// of its own, while ScriptedServer hands out prepared answers for cases the simulator is not asked
// for. Both are reached through ORLNTF_WEBMAIL_HOST, which a test sets once its server has a port
// and before it starts the check.
class TestAccountFetch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The line count that bounds a page agrees with the page's own split,
    // whatever pieces the bytes come in.
    void pageLineCount_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one line, no end") << QByteArray("abc");
        QTest::newRow("ends of every kind") << QByteArray("a\r\nb\nc\rd");
        QTest::newRow("empty lines of every kind") << QByteArray("\r\n\n\r\r\n\r\r\n\n");
        QTest::newRow("CR LF pairs only") << QByteArray("x\r\n\r\n\r\n");
        QTest::newRow("LF CR is two ends") << QByteArray("x\n\ry\n\r");
    }
    void pageLineCount() {
        QFETCH(QByteArray, bytes);
        // The split of the decoded page is the measure; the counter sees only raw bytes and must
        // come to the same number.
        const qsizetype expected = splitPageLines(decodePage(bytes)).size();
        // A step of 1 parts every CR from its LF, so the counter has to remember a CR from one
        // piece to the next or it would count the pair twice. The last step gives all the bytes in
        // one piece.
        for (const qsizetype step :
             {qsizetype(1), qsizetype(2), qsizetype(3), qMax<qsizetype>(bytes.size(), 1)}) {
            PageLineCounter counter;
            // Empty bytes never enter this loop, so a counter that was given nothing must already
            // agree with the split of an empty page.
            for (qsizetype at = 0; at < bytes.size(); at += step)
                counter.add(bytes.constData() + at, qMin(step, bytes.size() - at));
            QCOMPARE(counter.lines(), expected);
        }
    }

    // Qt Test calls this before each test and each data row. Without it, the server address or
    // folder remembered from one test would carry over into the next.
    void init() {
        qunsetenv("ORLNTF_WEBMAIL_HOST");
        rememberedFolderPath().clear();
    }

    void twoAccounts_data() {
        QTest::addColumn<QString>("redirect");
        QTest::newRow("relative") << "relative";
        QTest::newRow("absolute") << "absolute";
        QTest::newRow("parent") << "parent";
        QTest::newRow("plain") << "plain";
    }
    void twoAccounts() {
        QFETCH(QString, redirect);
        TestFolder folder;
        const QString log = folder.file("sim.log");
        // The redirect word goes to the simulator, which changes the form of its answer; the
        // results expected below are the same for all four rows.
        SimProcess sim(SimProgram, TwoAccounts, log, {"--redirect", redirect});
        QVERIFY(sim.ready());
        qputenv("ORLNTF_WEBMAIL_HOST", sim.hostPort().toLatin1());
        const QString host = sim.hostPort();

        Check check;
        // The password holds an ampersand, a plus and a space, which would break or change the
        // login request if they were sent as they are.
        check.account("Alice Box", loginUrl("alice", "s3cret&+ x"));
        QCOMPARE(check.result().failed(), false);
        QCOMPARE(check.result().newCount, 2);
        QCOMPARE(check.result().verdict, InboxVerdict::NewMail);
        QCOMPARE(check.list.size(), 2);
        const QStringList first{"Alice Box",
                                "\"Lunch\" plans",
                                "Ann Lee",
                                "3",
                                "05/12/99",
                                "http://" + host + "/main/folders/A1B2/read.htm?m=1",
                                "m1=checked&id1=1001&fl1=A1B2"};
        // The list's second row is message 3 on the server, so the numbers in the links and form
        // fields are not the places in the list. The markup in the subject stays as text.
        const QStringList second{"Alice Box",
                                 "<b>bold</b> &amp; more",
                                 "Carl <c@x.example>",
                                 "90",
                                 "05/13/99",
                                 "http://" + host + "/main/folders/A1B2/read.htm?m=3",
                                 "m3=checked&id3=1003&fl3=A1B2"};
        // Both expected rows hold one text for each column, in column order; a new column needs an
        // entry in each.
        for (int c = 0; c < MailList::ColumnCount; ++c) {
            QCOMPARE(MailList::text(check.list.at(0), c), first.at(c));
            QCOMPARE(MailList::text(check.list.at(1), c), second.at(c));
        }
        const QString query = check.sessions.deleteQuery("Alice Box");
        // The session id in the middle is not known beforehand, so only the parts around it are
        // compared.
        QVERIFY2(query.startsWith("http://" + host + "/main/folders/A1B2/inbox.htm?sid="), qPrintable(query));
        QVERIFY2(query.endsWith("&folder=A1B2"), qPrintable(query));
        // The page file holds the row buffer: two rows of seven lines and the two form lines.
        const QStringList buffer = splitPageLines(QString::fromUtf8(readAll(folder.file("Alice Box"))));
        QCOMPARE(buffer.size(), 16);
        QVERIFY(buffer.at(0).contains("graph/newmail.gif"));
        // Two rows of seven lines fill 0 to 13, so 14 is the first of the form lines.
        QVERIFY(buffer.at(14).contains("name=\"sid\""));

        // A second account in the same check, and one that fails: the first one's rows and session
        // have to come through it untouched, as the comparisons below show.
        check.account("Bob", loginUrl("bob", "wrong password"));
        QCOMPARE(check.result().failed(), true);
        QCOMPARE(check.result().failure, FailureReason::LoginNotAccepted);
        QCOMPARE(check.result().newCount, 0);
        // With no login there is neither folder nor session: the folder's place stays empty, which
        // gives the double slash, and no query follows.
        QCOMPARE(check.sessions.deleteQuery("Bob"), "http://" + host + "/main/folders//inbox.htm");
        QCOMPARE(check.list.size(), 2);
        QCOMPARE(check.sessions.deleteQuery("Alice Box"), query);

        // The inbox request of the good account carried its session.
        const QByteArray requests = readAll(log);
        QVERIFY(requests.contains("GET /main/folders/A1B2/inbox.htm HTTP/1.0\r\n"));
        QVERIFY(requests.contains("Cookie: $Version=1; SID="));
        // The password in its escaped form: & is %26, + is %2B and the space is %20.
        QVERIFY(requests.contains("user=alice&pass=s3cret%26%2B%20x"));
    }

    void deleteThenCheckAgain() {
        TestFolder folder;
        SimProcess sim(SimProgram, TwoAccounts);
        QVERIFY(sim.ready());
        qputenv("ORLNTF_WEBMAIL_HOST", sim.hostPort().toLatin1());
        Check check;
        HttpClient* client = check.account("Alice", loginUrl("alice", "s3cret&+ x"));
        QCOMPARE(check.subjects(), QStringList({"\"Lunch\" plans", "<b>bold</b> &amp; more"}));

        // The delete's request through the same client and session.
        QFile answer(folder.file("temp2.html"));
        QVERIFY(answer.open(QIODevice::WriteOnly));
        client->bodySink = &answer;
        // The delete query already ends in a folder field, so more fields are simply added with &.
        // The row's msg names the message to delete, in the form m1=checked&id1=1001&fl1=A1B2.
        client->url = check.sessions.deleteQuery("Alice") + "&del.x=Delete&" + check.list.at(0).msg;
        client->blockingGet();
        // The client must not keep a pointer to this local file, and closing the file writes out
        // what is still buffered before it is read back by name.
        client->bodySink = nullptr;
        answer.close();
        QVERIFY(readAll(answer.fileName()).contains("1 new mail"));

        // A new check has its own sessions and list, so it logs in afresh and its result can only
        // come from the server.
        Check again;
        again.account("Alice", loginUrl("alice", "s3cret&+ x"));
        QCOMPARE(again.subjects(), QStringList({"<b>bold</b> &amp; more"}));
    }

    void messagesAddedWhileRunning() {
        TestFolder folder;
        const QString data = folder.file("accounts.sim");
        // The test appends to the accounts while the simulator runs, so it works on a copy and
        // leaves the shared data as it was.
        QVERIFY(QFile::copy(TwoAccounts, data));
        // QFile::copy carries the permissions over too, so a copy of a read-only file could not be
        // opened for appending.
        QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SimProcess sim(SimProgram, data);
        QVERIFY(sim.ready());
        qputenv("ORLNTF_WEBMAIL_HOST", sim.hostPort().toLatin1());
        Check check;
        check.account("Bob", loginUrl("bob", "hunter2"));
        QCOMPARE(check.result().failed(), false);
        QCOMPARE(check.result().newCount, 0);
        QCOMPARE(check.result().verdict, InboxVerdict::NoNewMail);

        QFile file(data);
        QVERIFY(file.open(QIODevice::Append));
        // The simulator is not restarted: the line added at the end of its file has to turn up in
        // Bob's inbox at the next check.
        file.write("new | 2K | 06/01/99 | Eve | Fresh one\n");
        file.close();

        Check again;
        again.account("Bob", loginUrl("bob", "hunter2"));
        QCOMPARE(again.subjects(), QStringList({"Fresh one"}));
    }

    void throughTheProxy_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::newRow("right proxy password") << "pw" << true;
        QTest::newRow("wrong proxy password") << "nope" << false;
    }
    void throughTheProxy() {
        QFETCH(QString, password);
        QFETCH(bool, ok);
        TestFolder folder;
        const QString log = folder.file("sim.log");
        SimProcess sim(SimProgram, TwoAccounts, log, {"--proxy-auth", "pat:pw"});
        QVERIFY(sim.ready());
        // Through a proxy the web-mail host is only named, never looked up.
        qputenv("ORLNTF_WEBMAIL_HOST", "webmail.sim.example");
        Check check;
        // The proxy settings have to be in place before account(), which makes all its requests
        // before it returns.
        check.fetch.proxy = sim.hostPort();
        check.fetch.proxyUser = "pat";
        check.fetch.proxyPassword = password;
        check.account("Alice", loginUrl("alice", "s3cret&+ x"));
        QCOMPARE(check.result().failed(), !ok);
        QCOMPARE(check.result().newCount, ok ? 2 : 0);
        const QByteArray requests = readAll(log);
        // A proxy is given the full address in the request line, where a web server gets only the
        // path. The log must show this in both rows, since a refused request was still sent.
        QVERIFY(requests.contains("GET http://webmail.sim.example/main/folders/"));
        QVERIFY(requests.contains("Host: webmail.sim.example\r\n"));
    }

    void failedLoginStillFetchesTheInbox() {
        TestFolder folder;
        ScriptedServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.hostPort().toLatin1());
        // Answers are used in the order they are added: this one is for the login, the next for
        // the inbox.
        server.add("HTTP/1.0 404 Not Found\r\n\r\n");
        QFile example(QStringLiteral(ORLNTF_CHECK_DATA "/inbox-worked-example.htm"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        server.add("HTTP/1.0 200 OK\r\n\r\n" + example.readAll());
        Check check;
        check.account("Work", loginUrl("w", "p"));
        // The login's failure stays in the result although the inbox request after it succeeds.
        QCOMPARE(check.result().failed(), true);
        QCOMPARE(check.result().failureText, QString("404 Not Found"));
        QCOMPARE(server.requests.size(), 2);
        QVERIFY(server.requests.at(1).startsWith("GET /main/folders//inbox.htm HTTP/1.0\r\n"));
        // The inbox page still gets scanned.
        QCOMPARE(check.result().newCount, 1);
        // The session and folder in the query come from the inbox page itself, while the path
        // keeps the empty folder that was requested.
        QCOMPARE(check.sessions.deleteQuery("Work"),
                 "http://" + server.hostPort() + "/main/folders//inbox.htm?sid=S9&folder=A1B2");
    }

    // The folder named by the login page goes into the inbox request in the
    // bytes the page gave it, whether they are UTF-8 or not.
    void folderGoesOutInItsBytes_data() {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("requestLine");
        // Both rows hold the same letter, as Latin-1 here and as UTF-8 below. Reading the folder
        // as text and encoding it again would send the same request for both, and one row would
        // fail.
        QTest::newRow("raw byte") << QByteArray("F\xE9")
                                  << QByteArray("GET /main/folders/F%E9/inbox.htm HTTP/1.0");
        QTest::newRow("UTF-8") << QByteArray("F\xC3\xA9")
                               << QByteArray("GET /main/folders/F%C3%A9/inbox.htm HTTP/1.0");
    }
    void folderGoesOutInItsBytes() {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, requestLine);
        TestFolder testFolder;
        ScriptedServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.hostPort().toLatin1());
        server.add("HTTP/1.0 200 OK\r\n\r\n<frame src=/main/folders/" + folder +
                   "/default.htm target=body>\r\n");
        server.add("HTTP/1.0 200 OK\r\n\r\n<p>0 new mail</p>\r\n");
        Check check;
        check.account("Work", loginUrl("w", "p"));
        QCOMPARE(server.requests.size(), 2);
        // Only the request line, up to the first CR LF, is compared; the headers after it do not
        // matter here.
        QCOMPARE(server.requests.at(1).left(server.requests.at(1).indexOf("\r\n")), requestLine);
    }

    void unresolvableHost() {
        TestFolder folder;
        // The ending .invalid is reserved and never resolves, so this fails the same way on every
        // network.
        qputenv("ORLNTF_WEBMAIL_HOST", "nonexistent.invalid");
        Check check;
        check.fetch.verdict = InboxVerdict::NoNewMail;
        HttpClient* client = check.account("Home", loginUrl("u", "p"));
        QCOMPARE(check.result().failed(), true);
        QCOMPARE(check.result().failure, FailureReason::HostNotFound);
        // The second request went to the inbox URL and failed too.
        QCOMPARE(client->url, QString("http://nonexistent.invalid/main/folders//inbox.htm"));
        // No session was opened, so the delete query is just the inbox address with nothing added.
        QCOMPARE(check.sessions.deleteQuery("Home"), client->url);
        QVERIFY(check.list.isEmpty());
        QVERIFY(QFile::exists(folder.file("Home")));
        // The page file is made even though no byte arrived, and it is left empty.
        QCOMPARE(readAll(folder.file("Home")), QByteArray());
    }

    void namesThatAreNoPlainFileNames_data() {
        QTest::addColumn<QString>("profile");
        QTest::newRow("parent folder") << "../outside";
        QTest::newRow("slash") << "a/b";
        // This one is a valid file name, but a page saved under it would take the place of the
        // settings.
        QTest::newRow("settings file") << "tarvold.ini";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
    }
    void namesThatAreNoPlainFileNames() {
        QFETCH(QString, profile);
        TestFolder folder;
        ScriptedServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.hostPort().toLatin1());
        Check check;
        check.account(profile, loginUrl("u", "p"));
        QCOMPARE(check.result().failed(), true);
        QCOMPARE(check.result().failureText, QString("profile name is not a plain file name"));
        // The name is refused before anything is sent, so no login goes out for a profile whose
        // page could not be stored.
        QVERIFY(server.requests.isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void pageFileErrorEndsTheCheck() {
        TestFolder folder;
        ScriptedServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.hostPort().toLatin1());
        // A folder with the profile's name stands where the page file should go, so that file
        // cannot be opened.
        QVERIFY(QDir(folder.path()).mkdir("Home"));
        Check check;
        // Unlike a failed request, which ends up in the result, this error leaves account() as an
        // exception. It comes before the login, so the server sees no request.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, check.account("Home", loginUrl("u", "p")));
        QVERIFY(server.requests.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAccountFetch)
#include "test_accountfetch.moc"
