// SPDX-License-Identifier: MIT
// A check against a web-mail server that misbehaves on purpose: each answer
// must end the request with its reason, within the request's bounds, with the
// account's outcome recorded, memory bounded, and the next check unharmed.
#include "check/AccountFetch.h"
#include "check/CheckCycle.h"
#include "check/HttpClient.h"
#include "store/ProfileStore.h"
#include "store/SecretStore.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFolder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// Small request bounds, so that the time bounds show within a test: a drip of
// one byte every DripMs never trips the idle bound, only the exchange bound.
constexpr int IdleMs = 5000;
constexpr int ExchangeMs = 400;
constexpr int DripMs = 50;
// A whole check of one account (two requests) under any of these answers.
constexpr qint64 CheckLimitMs = 20000;
constexpr qint64 MemoryLimit = 200LL * 1024 * 1024;

HttpClient::Bounds testBounds() {
    HttpClient::Bounds bounds;
    bounds.idleMs = IdleMs;
    bounds.exchangeMs = ExchangeMs;
    return bounds; // the body bound stays the real one
}

const QByteArray LoginPage = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                             "<frame src=/main/folders/F1/default.htm target=body>\r\n";

// An inbox page with `count` new messages in rows as short as the scanner
// still reads them, or with subjects padded to `subjectBytes`.
QByteArray inboxPage(int count, int subjectBytes = 1) {
    QByteArray page = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                      "<table>\n<tr><td>FROM</td><td>SIZE</td>\n</tr>\n";
    const QByteArray subject(subjectBytes, 's');
    page.reserve(page.size() + qsizetype(count) * (150 + subjectBytes) + 200);
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        page += "graph/newmail.gif name=\"m" + n + "\" value=\"on\">\nname=\"i" + n + "\" value=\"" + n +
                "\">\nname=\"f" + n + "\" value=\"F\">\nhref=\"/r?m=" + n + "\">A</a>\n\">d</td>\n\">" +
                subject + "</td>\n\">1K</td>\n";
    }
    page += "<input type=\"hidden\" name=\"folder\" value=\"F1\">\n"
            "<input type=\"hidden\" name=\"sid\" value=\"S9\">\n</table>\n";
    return page;
}

enum class Kind { Plain, Endless, Drip, Reset };

// One scripted answer; "PORT" in its bytes becomes the server's port and
// "CLOSED" a port on which nothing listens.
struct Script {
    Kind kind = Kind::Plain;
    QByteArray bytes;
    QByteArray piece; // Endless: sent again and again after the bytes

    void addTo(ScriptedServer& server) const {
        QByteArray b = bytes;
        b.replace("PORT", QByteArray::number(server.port()));
        b.replace("CLOSED", QByteArray::number(closedPort()));
        switch (kind) {
        case Kind::Plain:
            server.add(b);
            break;
        case Kind::Endless:
            server.addEndless(b, piece);
            break;
        case Kind::Drip:
            server.addDrip(b, DripMs);
            break;
        case Kind::Reset:
            server.addReset(b);
            break;
        }
    }
};

// One program folder with the profile "alice", and a check over it.
struct Rig : CheckFixture {
    Rig() {
        profiles.loadProfiles();
        cycle = std::make_unique<CheckCycle>(deps(systemClock()));
        sessions.setBounds(testBounds());
    }

    struct Result {
        qint64 elapsedMs = 0;
        qint64 peakBytes = -1;
    };
    // One check with the web-mail host pointed at the server.
    Result check(const ScriptedServer& server) {
        qputenv("ORLNTF_WEBMAIL_HOST", server.hostPort().toLatin1());
        const bool measured = PeakMemory::reset();
        QElapsedTimer clock;
        clock.start();
        cycle->run();
        Result result;
        result.elapsedMs = clock.elapsed();
        if (measured)
            result.peakBytes = PeakMemory::peakBytes();
        qunsetenv("ORLNTF_WEBMAIL_HOST");
        return result;
    }

    std::unique_ptr<CheckCycle> cycle;
};

// The client's own verdict on an answer: the reason, empty for success.
QString clientReason(const Script& script, qint64* elapsedMs, int* connections) {
    ScriptedServer server;
    script.addTo(server);
    HttpClient client;
    client.bounds = testBounds();
    client.onCookie = acceptCookie;
    client.url = server.url("/prog/login?user=alice&pass=secret");
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    client.bodySink = &sink;
    QElapsedTimer clock;
    clock.start();
    QString reason;
    try {
        client.blockingGet();
    } catch (const HttpError& error) {
        reason = error.reason;
    }
    *elapsedMs = clock.elapsed();
    *connections = static_cast<int>(server.requests.size());
    return reason;
}

// After any of the answers above, a check against a sound server works.
void nextCheckWorks(Rig& rig) {
    ScriptedServer good;
    good.add(LoginPage);
    good.add(inboxPage(2));
    rig.check(good);
    QVERIFY(!rig.outcome.failed());
    QCOMPARE(rig.outcome.totalNewCount(), 2);
    QCOMPARE(rig.mailList.size(), 2);
    QCOMPARE(good.requests.size(), 2);
}

} // namespace

Q_DECLARE_METATYPE(Script)

class TestHostileServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hostileAnswer_data() {
        QTest::addColumn<Script>("login");    // the answer to the login, and to the inbox request
        QTest::addColumn<QString>("reason");  // of the client's failure; empty: none
        QTest::addColumn<int>("connections"); // the server's connections for one request

        const QByteArray ok = "HTTP/1.0 200 OK\r\n";
        QTest::newRow("header that never ends")
            << Script{Kind::Endless, ok, "X-Filler: " + QByteArray(1000, 'f') + "\r\n"}
            << "response header too large" << 1;
        QTest::newRow("header line that never ends")
            << Script{Kind::Endless, ok + "X-Filler: ", QByteArray(4096, 'f')} << "HTTP line too long" << 1;
        QByteArray lines = ok;
        for (int i = 0; i < 10000; ++i)
            lines += "X-Line-" + QByteArray::number(i) + ": v\r\n";
        QTest::newRow("10,000 header lines")
            << Script{Kind::Plain, lines + "\r\n" + LoginPage.mid(LoginPage.indexOf("\r\n\r\n") + 4), {}}
            << "response header too large" << 1;
        QTest::newRow("one byte at a time")
            << Script{Kind::Drip, LoginPage + QByteArray(2000, ' '), {}} << "request timed out" << 1;
        QTest::newRow("body past the bound")
            << Script{Kind::Plain, ok + "\r\n" + QByteArray(16 * 1024 * 1024 + 1, 'b'), {}}
            << "page too large" << 1;
        QTest::newRow("reset in the header") << Script{Kind::Reset, "HTTP/1.0 200 OK\r\nContent-Ty", {}}
                                             << "Connection reset by peer (Error #104)" << 1;
        QTest::newRow("reset in the body") << Script{Kind::Reset, LoginPage + "<p>half a pa", {}}
                                           << "Connection reset by peer (Error #104)" << 1;
        QTest::newRow("status 999") << Script{Kind::Plain, "HTTP/1.0 999 Odd\r\n\r\n" + LoginPage, {}}
                                    << "Odd" << 1;
        QTest::newRow("status not a number")
            << Script{Kind::Plain, "HTTP/1.0 2OO OK\r\n\r\n", {}} << "invalid status line" << 1;
        QTest::newRow("not HTTP: text lines")
            << Script{Kind::Plain, "SSH-2.0-OpenSSH_9.2p1\r\nX-Looks-Like: a header\r\n\r\n", {}}
            << "invalid status line" << 1;
        QTest::newRow("not HTTP: binary, no line end")
            << Script{Kind::Plain, QByteArray("\x16\x03\x01\x00\x51\x02\x00\x00\x4d\x03\x03\x00\xff", 13), {}}
            << "invalid status line" << 1;
        QTest::newRow("redirect to a closed port")
            << Script{Kind::Plain,
                      "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:CLOSED/prog/start\r\n\r\n",
                      {}}
            << "can't connect: Connection refused (Error #111)" << 1;
        // The redirect names this very server, which speaks plain HTTP: it
        // gets a TLS hello, which is no request it answers, and the idle bound ends the wait.
        QTest::newRow("redirect to https") << Script{Kind::Plain,
                                                     "HTTP/1.0 302 Found\r\nSet-Cookie: SID=s1\r\nLocation: "
                                                     "https://127.0.0.1:PORT/prog/start\r\n\r\n",
                                                     {}}
                                           << "request timed out" << 2;
        QTest::newRow("redirect to https, upper case, blank before")
            << Script{Kind::Plain, "HTTP/1.0 302 Found\r\nLocation:  HTTPS://127.0.0.1:PORT/\r\n\r\n", {}}
            << "request timed out" << 2;
        QTest::newRow("redirect to a host that does not resolve")
            << Script{Kind::Plain,
                      "HTTP/1.0 302 Found\r\nLocation: http://nonexistent.invalid/prog/start\r\n\r\n",
                      {}}
            << "can't resolve hostname to IP address" << 1;
        QTest::newRow("set-cookie of 10 KB")
            << Script{Kind::Plain,
                      ok + "Set-Cookie: big=" + QByteArray(qsizetype{10} * 1024, 'c') + "\r\n\r\n" +
                          LoginPage.mid(LoginPage.indexOf("\r\n\r\n") + 4),
                      {}}
            << "HTTP line too long" << 1;
    }

    void hostileAnswer() {
        QFETCH(Script, login);
        QFETCH(QString, reason);
        QFETCH(int, connections);

        qint64 elapsed = 0;
        int seen = 0;
        QCOMPARE(clientReason(login, &elapsed, &seen), reason);
        QCOMPARE(seen, connections);
        QVERIFY2(elapsed < CheckLimitMs, qPrintable(QString::number(elapsed)));

        // In a check: both requests of the account fail, the account is
        // recorded as failed, and the check ends normally.
        Rig rig;
        QVERIFY(rig.profiles.addProfile("alice", "alice", "secret", true));
        QVERIFY(rig.profiles.loadProfiles());
        {
            ScriptedServer server;
            login.addTo(server);
            login.addTo(server);
            const Rig::Result result = rig.check(server);
            QVERIFY(rig.outcome.failed());
            QCOMPARE(rig.outcome.errorText(), QString("Error in checking alice"));
            QCOMPARE(rig.outcome.totalNewCount(), 0);
            QCOMPARE(rig.messages.errors, QStringList());
            QCOMPARE(rig.tray.state, TrayState::Enabled); // back to the idle look
            QVERIFY(!rig.activity.checkRunning());
            QVERIFY2(result.elapsedMs < CheckLimitMs, qPrintable(QString::number(result.elapsedMs)));
            if (PeakMemory::meaningful && result.peakBytes >= 0)
                QVERIFY2(result.peakBytes < MemoryLimit, qPrintable(QString::number(result.peakBytes)));
            if (reason == failureReasonText(FailureReason::PageTooLarge))
                QCOMPARE(QFileInfo(rig.folder.file("alice")).size(), 0);
        }

        nextCheckWorks(rig);
    }

    // Pages within the byte bound whose lines are too many to hold, and the
    // most a page may hold: all its messages reach the list, memory bounded.
    void bigPages_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("newMessages"); // -1: the account fails
        // Seven lines a row and six around them; empty lines make up the rest.
        const int most = int((MaxPageLines - 6) / 7);
        const QByteArray full = inboxPage(most) + QByteArray(MaxPageLines - (7 * most + 6), '\n');
        QTest::newRow("100,000 new messages") << inboxPage(100000) << -1;
        QTest::newRow("16 MB of line ends")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\n" + QByteArray(16 * 1024 * 1024 - 32, '\r')) << -1;
        QTest::newRow("one line past the bound, unended") << full + "x" << -1;
        QTest::newRow("one line past the bound, CR LF") << full + "\r\n" << -1;
        QTest::newRow("as many lines as the bound allows") << full << most;
    }
    void bigPages() {
        QFETCH(QByteArray, page);
        QFETCH(int, newMessages);
        Rig rig;
        QVERIFY(rig.profiles.addProfile("alice", "alice", "secret", true));
        QVERIFY(rig.profiles.loadProfiles());
        {
            ScriptedServer server;
            server.add(LoginPage);
            QVERIFY(page.size() < testBounds().bodyBytes);
            server.add(page);
            const Rig::Result result = rig.check(server);
            page.clear(); // the server holds its own copy until it goes
            QCOMPARE(rig.messages.errors, QStringList());
            if (newMessages < 0) {
                QVERIFY(rig.outcome.failed());
                QCOMPARE(rig.outcome.errorText(), QString("Error in checking alice"));
                QCOMPARE(rig.outcome.totalNewCount(), 0);
                QVERIFY(rig.mailList.isEmpty());
                QCOMPARE(QFileInfo(rig.folder.file("alice")).size(), 0);
            } else {
                QVERIFY(!rig.outcome.failed());
                QCOMPARE(rig.outcome.totalNewCount(), newMessages);
                QCOMPARE(rig.mailList.size(), newMessages);
                QCOMPARE(rig.mailList.messages().last().size, QString("1"));
            }
            qInfo("%lld ms, peak %lld MB", result.elapsedMs, result.peakBytes >> 20);
            QVERIFY2(result.elapsedMs < CheckLimitMs, qPrintable(QString::number(result.elapsedMs)));
            if (PeakMemory::meaningful && result.peakBytes >= 0)
                QVERIFY2(result.peakBytes < MemoryLimit, qPrintable(QString::number(result.peakBytes)));
        }
        nextCheckWorks(rig);
    }

    // Large pages on several accounts do not add up: once the rows of the
    // check might pass what they may take, an account is refused unscanned.
    void largePagesDoNotAddUp() {
        Rig rig;
        const QStringList names{"a1", "a2", "a3"};
        for (const QString& name : names)
            QVERIFY(rig.profiles.addProfile(name, name, "secret", true));
        QVERIFY(rig.profiles.loadProfiles());
        const int rows = int((MaxPageLines - 6) / 7);
        QByteArray page = inboxPage(rows, 300); // just within the byte bound
        QVERIFY(page.size() < testBounds().bodyBytes);
        QVERIFY(page.size() > testBounds().bodyBytes - qint64{1024} * 1024);
        {
            ScriptedServer server;
            for (int i = 0; i < names.size(); ++i) {
                server.add(LoginPage);
                server.add(page);
            }
            page.clear();
            const Rig::Result result = rig.check(server);
            QVERIFY(rig.outcome.failed());
            QCOMPARE(rig.outcome.errorText(), QString("Error in checking a3"));
            QCOMPARE(rig.outcome.totalNewCount(), rows);
            QCOMPARE(rig.mailList.size(), rows);
            QCOMPARE(rig.mailList.messages().last().profile, QString("a1"));
            QCOMPARE(QFileInfo(rig.folder.file("a2")).size(), 0);
            QCOMPARE(QFileInfo(rig.folder.file("a3")).size(), 0);
            QCOMPARE(server.requests.size(), 6); // every account was still asked
            qInfo("three pages of 16 MB: %lld ms, peak %lld MB", result.elapsedMs, result.peakBytes >> 20);
            if (PeakMemory::meaningful && result.peakBytes >= 0)
                QVERIFY2(result.peakBytes < MemoryLimit, qPrintable(QString::number(result.peakBytes)));
        }
        ScriptedServer good;
        for (int i = 0; i < names.size(); ++i) {
            good.add(LoginPage);
            good.add(inboxPage(2));
        }
        rig.check(good);
        QVERIFY(!rig.outcome.failed());
        QCOMPARE(rig.outcome.totalNewCount(), 6);
    }

    // A server that takes the connection and never answers holds its account
    // no longer than the account's bound, and the next account is checked in
    // time; the same for a redirect chain whose every hop keeps within the
    // exchange bound by dripping its header.
    void accountBoundEndsTheAccount_data() {
        QTest::addColumn<bool>("redirects");
        QTest::newRow("never answers") << false;
        QTest::newRow("redirect hops that drip") << true;
    }
    void accountBoundEndsTheAccount() {
        QFETCH(bool, redirects);
        constexpr int AccountMs = 1500;
        Rig rig;
        HttpClient::Bounds bounds;
        bounds.idleMs = 60000;
        bounds.exchangeMs = redirects ? 1000 : 60000;
        bounds.accountMs = AccountMs;
        rig.sessions.setBounds(bounds);
        QVERIFY(rig.profiles.addProfile("held", "held", "secret", true));
        QVERIFY(rig.profiles.addProfile("next", "next", "secret", true));
        QVERIFY(rig.profiles.loadProfiles());

        // Each hop there takes about 200 ms: well within its own bound (a slow
        // machine may stretch it), past the account's after a few.
        ScriptedServer drip;
        drip.addDrip("HTTP/1.0 302 Found\r\nLocation: /a\r\n\r\n", 5);
        drip.repeatLast = true;
        ScriptedServer server;
        if (redirects)
            server.add("HTTP/1.0 302 Found\r\nLocation: " + drip.url("/a").toLatin1() + "\r\n\r\n");
        else
            server.addStall();
        server.add(LoginPage);
        server.add(inboxPage(2));

        const Rig::Result result = rig.check(server);
        QVERIFY2(result.elapsedMs >= AccountMs, qPrintable(QString::number(result.elapsedMs)));
        QVERIFY2(result.elapsedMs < AccountMs + 2500, qPrintable(QString::number(result.elapsedMs)));
        const AccountResult* held = rig.results.find("held");
        QVERIFY(held);
        QCOMPARE(held->reason, FailureReason::TimedOut);
        QCOMPARE(held->detail, QString("request timed out"));
        const AccountResult* next = rig.results.find("next");
        QVERIFY(next);
        QVERIFY(!next->failed());
        QCOMPARE(next->newCount, 2);
        QCOMPARE(rig.mailList.size(), 2);
        // A delete through the session later is not held to the check's time.
        QVERIFY(rig.sessions.find("next")->deadline.isForever());
        // The held account's inbox request never went out: its time was up.
        QCOMPARE(server.requests.size(), 3);
        if (redirects) {
            QVERIFY(drip.requests.size() >= 2);
            QVERIFY(drip.requests.size() < HttpClient::MaxRedirects);
        }
    }

    // Set-cookie values with a CR or a NUL take no slot and never go out again;
    // the account itself is fine.
    void controlBytesInSetCookie() {
        Rig rig;
        QVERIFY(rig.profiles.addProfile("alice", "alice", "secret", true));
        QVERIFY(rig.profiles.loadProfiles());
        ScriptedServer server;
        const QByteArray head = "HTTP/1.0 200 OK\r\n"
                                "Set-Cookie: cr=a\rInjected: 1\r\n" +
                                QByteArray("Set-Cookie: nul=a\0b; path=/\r\n", 29) +
                                "Set-Cookie: tab=a\tb\r\n"
                                "Set-Cookie: SID=s1; path=/\r\n";
        server.add(head + LoginPage.mid(LoginPage.indexOf("\r\n\r\n") + 2));
        server.add(inboxPage(1));
        rig.check(server);
        QVERIFY(!rig.outcome.failed());
        QCOMPARE(rig.outcome.totalNewCount(), 1);
        QCOMPARE(server.requests.size(), 2);
        const QByteArray inbox = server.requests.at(1);
        QVERIFY2(inbox.endsWith("Cookie: $Version=1; tab=a\tb\r\nCookie: $Version=1; SID=s1\r\n\r\n"),
                 inbox.constData());
        QVERIFY(!inbox.contains("cr="));
        QVERIFY(!inbox.contains("Injected"));
        QVERIFY(!inbox.contains("nul="));
        QVERIFY(!inbox.contains('\0'));
    }
};

QTEST_GUILESS_MAIN(TestHostileServer)
#include "test_hostileserver.moc"
