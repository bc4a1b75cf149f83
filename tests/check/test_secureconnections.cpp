// SPDX-License-Identifier: MIT
// Which connections are encrypted, end to end, with the web-mail service on
// 127.0.0.1's own ports: the simulated server speaking TLS on 443 and a
// recording plain server on 80, as a service that has moved to https looks.
// Strict-Transport-Security learnt in one run holds in the next, the user's
// switch sends the login over TLS from its first byte, and a Secure cookie
// never goes on a plain connection. Runs in a network namespace of its own
// (own_network.sh), where these ports are free.
#include "check/AccountSessions.h"
#include "check/HttpClient.h"
#include "check/SecureConnectionPolicy.h"
#include "check/StrictTransportHosts.h"
#include "tests/support/AccountCheck.h"
#include "tests/support/Fakes.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SimLogin.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestFolder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Password = QStringLiteral("s3cret&+ x");

// The program's data that outlives one run: the remembered hosts' file; and
// what one run makes anew: the hosts read from it, the switch, the sessions.
struct ProgramRun {
    ProgramRun(const QString& stateFile, const Clock& clock, bool alwaysSecure = false)
        : remembered(stateFile, clock), policy(remembered) {
        policy.setAlwaysSecure(alwaysSecure);
        sessions.setSecureHosts(&policy);
    }
    // One check of alice's account, as the check cycle makes it.
    const AccountFetchResult& checkAlice() {
        check.account(QStringLiteral("Alice"), loginUrl(QStringLiteral("alice"), Password));
        return check.result;
    }
    StrictTransportHosts remembered;
    SecureConnectionPolicy policy;
    AccountSessions sessions;
    MailList list;
    AccountCheck check{sessions, list};
};

// The requests the simulated server logged, by their request lines, from
// the byte offset given on.
QList<QByteArray> requestLines(const QString& log, qsizetype from = 0) {
    QList<QByteArray> lines;
    for (const QByteArray& line : readAll(log).mid(from).split('\n'))
        if (line.startsWith("GET "))
            lines.append(line.trimmed());
    return lines;
}

bool anyStartsWith(const QList<QByteArray>& lines, const QByteArray& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&start](const QByteArray& l) { return l.startsWith(start); });
}

} // namespace

class TestSecureConnections : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;
    FakeClock m_clock;

    QString cert(const QString& name) const { return m_scratch.filePath("certs/" + name + ".pem"); }
    QString key(const QString& name) const { return m_scratch.filePath("certs/" + name + ".key"); }
    QString stateFile() const { return m_scratch.filePath("state/orlntf/strict-transport"); }
    QString simLog() const { return m_scratch.filePath("sim.log"); }

    // The simulated service over TLS, on 443 unless another port is given.
    std::unique_ptr<SimProcess> tlsSim(const QStringList& more = {}, const QString& port = "443") const {
        return std::make_unique<SimProcess>(SimProgram, TwoAccounts, simLog(),
                                            QStringList{"--port", port, "--tls", cert("good"), key("good")} +
                                                more);
    }

private Q_SLOTS:
    void initTestCase() {
        // The well-known ports are only to be had in a network of the test's own.
        ScriptedServer probe(QHostAddress(QHostAddress::LocalHost), 80);
        if (!probe.listening())
            QSKIP("127.0.0.1:80 cannot be listened on: run through own_network.sh");
        QVERIFY(m_scratch.isValid());
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedChannels);
        make.start("bash", {ORLNTF_MAKE_TEST_CERTS, m_scratch.filePath("certs")});
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
        qputenv("SSL_CERT_FILE", cert("ca").toLocal8Bit());
    }

    void init() {
        qputenv("ORLNTF_WEBMAIL_HOST", "127.0.0.1");
        rememberedFolderPath().clear();
        QFile::remove(simLog());
        QFile::remove(stateFile());
    }

    // The service moves to https: the first check's login is redirected there
    // and its TLS answers ask for TLS from now on. The next run of the program
    // reads that from its state folder, sends the login over TLS at once and
    // nothing to the plain port, until the max-age has passed.
    void strictTransportHoldsAcrossARestart() {
        TestFolder folder;
        const std::unique_ptr<SimProcess> secure = tlsSim({"--hsts", "max-age=3600"});
        QVERIFY(secure->ready());
        {
            ScriptedServer plain(QHostAddress(QHostAddress::LocalHost), 80);
            const QString login = loginUrl("alice", Password);
            plain.add("HTTP/1.0 301 Moved Permanently\r\nLocation: https" + login.mid(4).toLatin1() +
                      "\r\n\r\n");
            ProgramRun first(stateFile(), m_clock);
            const AccountFetchResult& result = first.checkAlice();
            QVERIFY2(!result.failed(), qPrintable(result.failureText));
            QCOMPARE(result.newCount, 2);
            // Only the login went to the plain port; the inbox request after it was upgraded.
            QCOMPARE(plain.requests.size(), 1);
            QVERIFY(plain.requests.first().startsWith("GET /prog/login?"));
        }
        QVERIFY(readAll(stateFile()).startsWith("127.0.0.1 "));

        const qsizetype firstRunLogged = readAll(simLog()).size();
        {
            ScriptedServer plain(QHostAddress(QHostAddress::LocalHost), 80);
            ProgramRun second(stateFile(), m_clock);
            const AccountFetchResult& result = second.checkAlice();
            QVERIFY2(!result.failed(), qPrintable(result.failureText));
            QCOMPARE(result.newCount, 2);
            QCOMPARE(plain.requests, QList<QByteArray>{});
            QVERIFY(anyStartsWith(requestLines(simLog(), firstRunLogged), "GET /prog/login?user=alice"));
        }

        // Past the max-age the host is plain HTTP again, as its address says.
        m_clock.time = m_clock.time.addSecs(3601);
        ScriptedServer plain(QHostAddress(QHostAddress::LocalHost), 80);
        plain.add("HTTP/1.0 200 OK\r\n\r\nnot logged in");
        ProgramRun third(stateFile(), m_clock);
        third.checkAlice();
        QCOMPARE(plain.requests.size(), 2); // the login, then the inbox the check asks for all the same
        QVERIFY(plain.requests.first().startsWith("GET /prog/login?"));
    }

    // The switch sends every request to the web-mail host over TLS, the login
    // first: to 443, or to the port the web-mail host names. Off, the address
    // is followed as it stands.
    void theSwitchSendsTheLoginOverTls_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("simPort"); // the TLS server's; "0" for a free one
        QTest::newRow("on") << true << "443";
        QTest::newRow("on, the web-mail host names its port") << true << "0";
        QTest::newRow("off") << false << "443";
    }
    void theSwitchSendsTheLoginOverTls() {
        QFETCH(bool, on);
        QFETCH(QString, simPort);
        TestFolder folder;
        const std::unique_ptr<SimProcess> secure = tlsSim({}, simPort);
        QVERIFY(secure->ready());
        if (simPort == "0")
            qputenv("ORLNTF_WEBMAIL_HOST", secure->hostPort().toLatin1());
        ScriptedServer plain(QHostAddress(QHostAddress::LocalHost), 80);
        plain.repeatLast = true;
        plain.add("HTTP/1.0 200 OK\r\n\r\nplain");

        ProgramRun run(stateFile(), m_clock, on);
        const AccountFetchResult& result = run.checkAlice();
        const QList<QByteArray> overTls = requestLines(simLog());
        if (on) {
            QVERIFY2(!result.failed(), qPrintable(result.failureText));
            QCOMPARE(result.newCount, 2);
            QVERIFY(anyStartsWith(overTls, "GET /prog/login?user=alice"));
            QCOMPARE(plain.requests, QList<QByteArray>{});
        } else {
            QCOMPARE(overTls, QList<QByteArray>{});
            QVERIFY(!plain.requests.isEmpty());
            QVERIFY(plain.requests.first().startsWith("GET /prog/login?user=alice"));
        }
        // The switch is no Strict-Transport-Security: nothing is remembered from it.
        QVERIFY(!QFile::exists(stateFile()));
    }

    // The login's cookies come over TLS with the Secure attribute: they go
    // back on every TLS request to the host and never on a plain one.
    void secureCookiesStayOffPlainConnections() {
        TestFolder folder;
        const std::unique_ptr<SimProcess> secure = tlsSim();
        QVERIFY(secure->ready());
        ScriptedServer plain(QHostAddress(QHostAddress::LocalHost), 80);
        plain.add("HTTP/1.0 200 OK\r\n\r\nplain");
        ProgramRun run(stateFile(), m_clock);
        HttpClient& client = run.sessions.session("Alice");

        // The login follows its redirect to the frame page, which answers only a session cookie.
        client.url = "https" + loginUrl("alice", Password).mid(4);
        client.blockingGet();
        QCOMPARE(client.statusCode(), 200);
        QVERIFY(client.cookies.isSecure(3) && client.cookies.isSecure(4));

        client.url = "http://127.0.0.1/main/folders/A1B2/inbox.htm";
        client.blockingGet();
        QCOMPARE(plain.requests.size(), 1);
        QVERIFY(!plain.requests.first().contains("Cookie:"));

        client.url = "https://127.0.0.1/main/folders/A1B2/inbox.htm";
        client.blockingGet();
        QCOMPARE(client.statusCode(), 200);
        const QByteArray logged = readAll(simLog());
        QCOMPARE(logged.count("Cookie: $Version=1; SID="), 2); // the frame page and this inbox
    }
};

QTEST_GUILESS_MAIN(TestSecureConnections)
#include "test_secureconnections.moc"
