// SPDX-License-Identifier: MIT
// The account fetch and scan, end to end: against the simulated web-mail
// server, and against a scripted server for the failure paths.
#include "PageScanner.h"
#include "AccountFetch.h"
#include "ScriptedServer.h"
#include "SimProcess.h"
#include "TestFolder.h"
#include "HttpClient.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

namespace {

const QString SimProgram = QStringLiteral(ORLNTF_WEBMAIL_SIM);
const QString TwoAccounts = QStringLiteral(ORLNTF_CHECK_DATA "/two-accounts.sim");

QString loginUrl(const QString& user, const QString& password) {
    return "http://" + WebMailHost() +
           "/prog/login?user=" + QString::fromLatin1(QUrl::toPercentEncoding(user)) +
           "&pass=" + QString::fromLatin1(QUrl::toPercentEncoding(password));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// What the check cycle does around one account: a fresh client in the slot,
// bound to the cookie handler and pointed at the login URL.
struct Check {
    CheckState State;
    MailGrid Grid;
    QStringList PageLines;
    QStringList RowLines;
    QObject Owner;
    QString Proxy, ProxyUser, ProxyPassword;

    Check() { Grid.Reset(); }

    HttpClient* Account(int slot, const QString& profile, const QString& url) {
        auto* client = new HttpClient(&Owner);
        client->OnCookie = acceptCookie;
        client->URL = url;
        client->Proxy = Proxy;
        client->ProxyUsername = ProxyUser;
        client->ProxyPassword = ProxyPassword;
        State.Slot(slot).Client = client;
        State.Slot(slot).Owned = true;
        State.CurrentSlot = slot;
        State.CurrentProfile = profile;
        fetchAccount(State, Grid, PageLines, RowLines);
        return client;
    }

    QStringList Subjects() const {
        QStringList out;
        for (int r = 1; r < Grid.RowCount() - 1; ++r)
            out << Grid.Cell(MailGrid::SubjectColumn, r);
        return out;
    }
};

} // namespace

class TestAccountFetch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        qunsetenv("ORLNTF_WEBMAIL_HOST");
        RememberedFolderPath().clear();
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
        SimProcess sim(SimProgram, TwoAccounts, log, {"--redirect", redirect});
        QVERIFY(sim.Ready());
        qputenv("ORLNTF_WEBMAIL_HOST", sim.HostPort().toLatin1());
        const QString host = sim.HostPort();

        Check check;
        check.Account(1, "Alice Box", loginUrl("alice", "s3cret&+ x"));
        QCOMPARE(check.State.CheckFailed, false);
        QCOMPARE(check.State.AccountNewCount, 2);
        QCOMPARE(check.State.CheckStatusText, NewMailText);
        QCOMPARE(check.Grid.RowCount(), 4);
        const QStringList first{"Alice Box",
                                "\"Lunch\" plans",
                                "Ann Lee",
                                "3",
                                "05/12/99",
                                "http://" + host + "/main/folders/A1B2/read.htm?m=1",
                                "m1=checked&id1=1001&fl1=A1B2"};
        const QStringList second{"Alice Box",
                                 "<b>bold</b> &amp; more",
                                 "Carl <c@x.example>",
                                 "90",
                                 "05/13/99",
                                 "http://" + host + "/main/folders/A1B2/read.htm?m=3",
                                 "m3=checked&id3=1003&fl3=A1B2"};
        for (int c = 0; c < MailGrid::ColumnCount; ++c) {
            QCOMPARE(check.Grid.Cell(c, 1), first.at(c));
            QCOMPARE(check.Grid.Cell(c, 2), second.at(c));
        }
        const QString& query = check.State.Slot(1).FormQuery;
        QVERIFY2(query.startsWith("http://" + host + "/main/folders/A1B2/inbox.htm?sid="), qPrintable(query));
        QVERIFY2(query.endsWith("&folder=A1B2"), qPrintable(query));
        // The page file holds the row buffer: two rows of seven lines and the two form lines.
        const QStringList buffer = SplitPageLines(QString::fromUtf8(readFile(folder.file("Alice Box"))));
        QCOMPARE(buffer.size(), 16);
        QVERIFY(buffer.at(0).contains("graph/newmail.gif"));
        QVERIFY(buffer.at(14).contains("name=\"sid\""));

        check.Account(2, "Bob", loginUrl("bob", "wrong password"));
        QCOMPARE(check.State.CheckFailed, true);
        QCOMPARE(check.State.CheckErrorText, QString("Error in checking Bob"));
        QCOMPARE(check.State.AccountNewCount, 0);
        QCOMPARE(check.State.Slot(2).FormQuery, "http://" + host + "/main/folders//inbox.htm");
        QCOMPARE(check.Grid.RowCount(), 4);
        QCOMPARE(check.State.Slot(1).FormQuery, query);

        // The inbox request of the good account carried its session.
        const QByteArray requests = readFile(log);
        QVERIFY(requests.contains("GET /main/folders/A1B2/inbox.htm HTTP/1.0\r\n"));
        QVERIFY(requests.contains("Cookie: $Version=1; SID="));
        QVERIFY(requests.contains("user=alice&pass=s3cret%26%2B%20x"));
    }

    void deleteThenCheckAgain() {
        TestFolder folder;
        SimProcess sim(SimProgram, TwoAccounts);
        QVERIFY(sim.Ready());
        qputenv("ORLNTF_WEBMAIL_HOST", sim.HostPort().toLatin1());
        Check check;
        HttpClient* client = check.Account(1, "Alice", loginUrl("alice", "s3cret&+ x"));
        QCOMPARE(check.Subjects(), QStringList({"\"Lunch\" plans", "<b>bold</b> &amp; more"}));

        // The delete's request through the same client and session.
        QFile answer(folder.file("temp2.html"));
        QVERIFY(answer.open(QIODevice::WriteOnly));
        client->BodySink = &answer;
        client->URL =
            check.State.Slot(1).FormQuery + "&del.x=Delete&" + check.Grid.Cell(MailGrid::MsgColumn, 1);
        client->BlockingGet();
        client->BodySink = nullptr;
        answer.close();
        QVERIFY(readFile(answer.fileName()).contains("1 new mail"));

        Check again;
        again.Account(1, "Alice", loginUrl("alice", "s3cret&+ x"));
        QCOMPARE(again.Subjects(), QStringList({"<b>bold</b> &amp; more"}));
    }

    void messagesAddedWhileRunning() {
        TestFolder folder;
        const QString data = folder.file("accounts.sim");
        QVERIFY(QFile::copy(TwoAccounts, data));
        QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SimProcess sim(SimProgram, data);
        QVERIFY(sim.Ready());
        qputenv("ORLNTF_WEBMAIL_HOST", sim.HostPort().toLatin1());
        Check check;
        check.Account(2, "Bob", loginUrl("bob", "hunter2"));
        QCOMPARE(check.State.CheckFailed, false);
        QCOMPARE(check.State.AccountNewCount, 0);
        QCOMPARE(check.State.CheckStatusText, NoNewMailText);

        QFile file(data);
        QVERIFY(file.open(QIODevice::Append));
        file.write("new | 2K | 06/01/99 | Eve | Fresh one\n");
        file.close();

        Check again;
        again.Account(2, "Bob", loginUrl("bob", "hunter2"));
        QCOMPARE(again.Subjects(), QStringList({"Fresh one"}));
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
        QVERIFY(sim.Ready());
        // Through a proxy the web-mail host is only named, never looked up.
        qputenv("ORLNTF_WEBMAIL_HOST", "webmail.sim.example");
        Check check;
        check.Proxy = sim.HostPort();
        check.ProxyUser = "pat";
        check.ProxyPassword = password;
        check.Account(1, "Alice", loginUrl("alice", "s3cret&+ x"));
        QCOMPARE(check.State.CheckFailed, !ok);
        QCOMPARE(check.State.AccountNewCount, ok ? 2 : 0);
        const QByteArray requests = readFile(log);
        QVERIFY(requests.contains("GET http://webmail.sim.example/main/folders/"));
        QVERIFY(requests.contains("Host: webmail.sim.example\r\n"));
    }

    void failedLoginStillFetchesTheInbox() {
        TestFolder folder;
        ScriptedServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.HostPort().toLatin1());
        server.Add("HTTP/1.0 404 Not Found\r\n\r\n");
        QFile example(QStringLiteral(ORLNTF_CHECK_DATA "/inbox-worked-example.htm"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        server.Add("HTTP/1.0 200 OK\r\n\r\n" + example.readAll());
        Check check;
        check.Account(4, "Work", loginUrl("w", "p"));
        QCOMPARE(check.State.CheckFailed, true);
        QCOMPARE(check.State.CheckErrorText, QString("Error in checking Work"));
        QCOMPARE(server.Requests.size(), 2);
        QVERIFY(server.Requests.at(1).startsWith("GET /main/folders//inbox.htm HTTP/1.0\r\n"));
        // The inbox page still gets scanned.
        QCOMPARE(check.State.AccountNewCount, 1);
        QCOMPARE(check.State.Slot(4).FormQuery,
                 "http://" + server.HostPort() + "/main/folders//inbox.htm?sid=S9&folder=A1B2");
    }

    void unresolvableHost() {
        TestFolder folder;
        qputenv("ORLNTF_WEBMAIL_HOST", "nonexistent.invalid");
        Check check;
        check.State.CheckStatusText = NoNewMailText;
        HttpClient* client = check.Account(1, "Home", loginUrl("u", "p"));
        QCOMPARE(check.State.CheckFailed, true);
        QCOMPARE(check.State.CheckErrorText, QString("Error in checking Home"));
        // The second request went to the inbox URL and failed too.
        QCOMPARE(client->URL, QString("http://nonexistent.invalid/main/folders//inbox.htm"));
        QCOMPARE(check.State.Slot(1).FormQuery, client->URL);
        QCOMPARE(check.Grid.RowCount(), 2);
        QVERIFY(QFile::exists(folder.file("Home")));
        QCOMPARE(readFile(folder.file("Home")), QByteArray());
    }

    void namesThatAreNoPlainFileNames_data() {
        QTest::addColumn<QString>("profile");
        QTest::newRow("parent folder") << "../outside";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("settings file") << "tarvold.ini";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
    }
    void namesThatAreNoPlainFileNames() {
        QFETCH(QString, profile);
        TestFolder folder;
        ScriptedServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.HostPort().toLatin1());
        Check check;
        check.Account(1, profile, loginUrl("u", "p"));
        QCOMPARE(check.State.CheckFailed, true);
        QCOMPARE(check.State.CheckErrorText, "Error in checking " + profile);
        QVERIFY(server.Requests.isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void pageFileErrorEndsTheCheck() {
        TestFolder folder;
        ScriptedServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.HostPort().toLatin1());
        QVERIFY(QDir(folder.path()).mkdir("Home"));
        Check check;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, check.Account(1, "Home", loginUrl("u", "p")));
        QVERIFY(server.Requests.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAccountFetch)
#include "test_accountfetch.moc"
