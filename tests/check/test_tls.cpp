// SPDX-License-Identifier: MIT
// The HTTP client over TLS: against Qt's TLS server with certificates that
// the openssl command makes at start-up, against openssl's own server, and
// against TCP servers that break the handshake.
#include "check/AccountFetch.h"
#include "check/HttpClient.h"
#include "check/HttpUrl.h"
#include "check/SecureHosts.h"
#include "tests/support/AccountCheck.h"
#include "tests/support/HttpRun.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFolder.h"
#include "tests/support/TlsListener.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs HttpClient and the account check against servers on the loopback, to see what is sent over
// TLS, when a connection is refused and which words the user gets for it. initTestCase() makes the
// certificates and points OpenSSL's trust at the test's own authority, which the servers from
// tlsServer() depend on. ScriptedServer plays queued answers and records what it received,
// BluntServer spoils the handshake, and FakeSecureHosts stands in for the remembered hosts. Most
// tests queue the answers, run a client, then compare both the outcome and the recorded bytes.
// This page has no Content-Length, so its body ends where the connection does.
const QByteArray Page = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>inbox</p>\r\n";

// Hosts named as TLS-only, and the Strict-Transport-Security values heard.
class FakeSecureHosts : public SecureHosts {
public:
    // Compares the name exactly as given, so a test that lists a host in small letters also checks
    // that the client lowers the case before asking.
    bool secureOnly(const QString& host) const override {
        asked.append(host);
        return hosts.contains(host);
    }
    // Joins host and value with a blank, so that a test can compare both in one string.
    void noteStrictTransport(const QString& host, const QString& value) override {
        noted.append(host + QLatin1Char(' ') + value);
    }
    QStringList hosts;
    // Mutable because secureOnly() is const and still has to record its question.
    mutable QStringList asked;
    QStringList noted;
};

// A TCP server that answers as soon as the client speaks, whatever it said:
// with the bytes given, or when there are none by breaking the connection off (RST).
class BluntServer {
public:
    // Port 0 lets the system choose a free port, which port() then tells. The handlers keep their
    // own copy of the answer, since they run long after the constructor's argument is gone.
    explicit BluntServer(const QByteArray& answer = {}) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, answer] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Waits for the client's first bytes, so that the connection breaks during the
                // handshake and not while it is being set up.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                    if (!answer.isEmpty()) {
                        socket->write(answer);
                        // Closes only after the written bytes have gone out, so the client gets
                        // the whole answer.
                        socket->disconnectFromHost();
                        return;
                    }
                    // Lingering switched on with a time of zero makes the close send a reset in
                    // place of an orderly end. It must be set before abort(), which gives up the
                    // descriptor.
                    const linger off{1, 0};
                    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &off,
                                 sizeof off);
                    socket->abort();
                    // Deleted later because this runs inside a signal of the same socket.
                    socket->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

} // namespace

// The certificate folder is filled once and shared by all the tests, while init() clears the
// settings one row could leave to the next. The servers belong to the single tests and go when
// these return, so no queued answer carries over.
class TestTls : public QObject {
    Q_OBJECT

    QTemporaryDir m_certs;
    // The account checks write their page files here, not in the working
    // folder that other test programs (and a second run of this one) share.
    TestFolder m_folder;

    // A certificate and its key share a base name, so one name is enough for tlsServer() to find
    // both.
    QString cert(const QString& name) const { return m_certs.filePath(name + ".pem"); }
    QString key(const QString& name) const { return m_certs.filePath(name + ".key"); }

    // Gives a server that speaks TLS with the named certificate, owned by the caller, or null when
    // the listener could not be made ready. Callers therefore check the pointer before they queue
    // an answer. Without an address it listens on the IPv4 loopback.
    std::unique_ptr<ScriptedServer>
    tlsServer(const QString& name,
              const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) const {
        auto listener = std::make_unique<TlsListener>(cert(name), key(name));
        if (!listener->ready())
            return nullptr;
        // The listener moves into the server, which owns it from here on.
        return std::make_unique<ScriptedServer>(std::move(listener), address);
    }

private Q_SLOTS:
    // Qt Test runs this once before all the others and skips them if it fails, so a missing
    // openssl shows up here and not as a row of puzzling handshake errors.
    void initTestCase() {
        QVERIFY(m_certs.isValid());
        QProcess make;
        // Lets the script's own messages through to the test's output, where they explain a
        // failure.
        make.setProcessChannelMode(QProcess::ForwardedChannels);
        make.start(QStringLiteral("bash"), {QStringLiteral(ORLNTF_MAKE_TEST_CERTS), m_certs.path()});
        // Also false when bash could not be started, so the exit code below is that of a script
        // that really ran.
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
        // The only authority the client trusts is the test's own: given as
        // the trust file, or (ORLNTF_TEST_TRUST_DIR set) as the only
        // certificate of a trust folder, the file naming nothing.
        if (qEnvironmentVariableIsSet("ORLNTF_TEST_TRUST_DIR")) {
            const QString trusted = m_certs.filePath("trusted");
            QVERIFY(QDir().mkpath(trusted));
            QVERIFY(QFile::copy(cert("ca"), trusted + "/ca.pem"));
            QProcess rehash;
            rehash.setProcessChannelMode(QProcess::ForwardedChannels);
            // OpenSSL finds certificates in a trust folder by file names made from a hash of the
            // subject. This command adds those names; without them ca.pem would lie there
            // unnoticed.
            rehash.start(QStringLiteral("openssl"), {QStringLiteral("rehash"), trusted});
            QVERIFY(rehash.waitForFinished(60000));
            QCOMPARE(rehash.exitCode(), 0);
            // Both variables are set in either branch, since one left alone would let OpenSSL fall
            // back on the system's own place for it.
            qputenv("SSL_CERT_FILE", m_certs.filePath("none.pem").toLocal8Bit());
            qputenv("SSL_CERT_DIR", trusted.toLocal8Bit());
        } else {
            // Must be in place before the first client runs, because the trust is looked up
            // through the environment.
            qputenv("SSL_CERT_FILE", cert("ca").toLocal8Bit());
            qputenv("SSL_CERT_DIR", m_certs.filePath("signing").toLocal8Bit());
        }
    }

    // Two tests set ORLNTF_WEBMAIL_HOST and do not put it back, so it is removed before every row,
    // together with the remembered folder path.
    void init() {
        qunsetenv("ORLNTF_WEBMAIL_HOST");
        rememberedFolderPath().clear();
    }

    void secureAddressIsSplit_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("absolute");
        // The standard port is filled in for connecting but left out when the address is written
        // again.
        QTest::newRow("https") << "https://mail.example/x" << true << "443"
                               << "https://mail.example/x";
        // The scheme comes back in small letters, and an address without a path gets a single
        // slash.
        QTest::newRow("scheme in capitals") << "HTTPS://mail.example" << true << "443"
                                            << "https://mail.example/";
        QTest::newRow("named port") << "https://mail.example:8443/x?q" << true << "8443"
                                    << "https://mail.example:8443/x?q";
        // The colons inside the brackets must not be taken for the start of a port.
        QTest::newRow("IPv6 literal") << "https://[::1]/x" << true << "443"
                                      << "https://[::1]/x";
        QTest::newRow("http") << "http://mail.example/x" << false << "80"
                              << "http://mail.example/x";
    }
    void secureAddressIsSplit() {
        QFETCH(QString, url);
        QFETCH(bool, secure);
        QFETCH(QString, port);
        QFETCH(QString, absolute);
        const SplitHttpUrl split = splitUrl(url);
        QCOMPARE(split.secure, secure);
        QCOMPARE(split.port, port);
        // Puts the parts together again, which shows that splitting lost neither the named port
        // nor the query.
        QCOMPARE(split.absoluteUrl(), absolute);
    }

    // Over TLS the server receives the very bytes a plain server does, and the
    // answer's body arrives whether the server ends with close_notify or not.
    void exchangeCarriesThePlainBytes_data() {
        // The three kinds of host each need a match in the "good" certificate; the last row
        // changes only how the server ends.
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("bareClose");
        QTest::newRow("address literal") << "127.0.0.1" << false;
        QTest::newRow("host name") << "localhost" << false;
        QTest::newRow("IPv6 literal") << "[::1]" << false;
        // With no length given, the end of the connection is the end of the body, so a bare close
        // must still deliver the whole page.
        QTest::newRow("close without close_notify") << "127.0.0.1" << true;
    }
    void exchangeCarriesThePlainBytes() {
        QFETCH(QString, host);
        QFETCH(bool, bareClose);
        const QHostAddress address(host.startsWith('[') ? QHostAddress::LocalHostIPv6
                                                        : QHostAddress::LocalHost);
        // Built first, because it shows whether this address can be listened on at all; a machine
        // without IPv6 skips the row instead of failing.
        ScriptedServer plain(address);
        if (!plain.listening())
            QSKIP("no IPv6 loopback here");
        plain.add(Page);
        std::unique_ptr<ScriptedServer> secure = tlsServer("good", address);
        QVERIFY(secure);
        if (bareClose)
            secure->addBareClose(Page);
        else
            secure->add(Page);
        const QString path = "/prog/login?user=a%20b&pass=c";

        HttpClient client;
        // The same client serves both runs, so the second one also shows that nothing of the first
        // is left over in it.
        client.url = "http://" + host + ':' + QString::number(plain.port()) + path;
        const Outcome overPlain = run(client);
        QVERIFY(!overPlain.error);
        client.url = "https://" + host + ':' + QString::number(secure->port()) + path;
        const Outcome overTls = run(client);
        // The message may be built even when the check holds, so the error is read only if there
        // is one.
        QVERIFY2(!overTls.error, overTls.error ? qPrintable(overTls.error->reason) : "");

        QCOMPARE(secure->requests.size(), 1);
        QCOMPARE(secure->requests.first(), plain.requests.first());
        // Equal requests could be equally wrong, so the bytes are also spelt out. The Host line
        // carries no port although the address names one, and the path keeps its %20 as written.
        QCOMPARE(secure->requests.first(), "GET " + path.toLatin1() + " HTTP/1.0\r\n" + AcceptLine +
                                               AgentLine + "Host: " + host.toLatin1() + "\r\n\r\n");
        QCOMPARE(overTls.body, QByteArray("<p>inbox</p>\r\n"));
        // The client still holds the status and type of its last run, the one over TLS.
        QCOMPARE(client.statusCode(), 200);
        QCOMPARE(client.contentType(), QString("text/html"));
    }

    // A certificate that does not hold gives its own reason through to the
    // account's result, and nothing of the request (the password) is sent.
    void badCertificateSendsNothing_data() {
        // The enum values travel as plain ints, which the test table takes without registering the
        // types. The kind is what the client reports, the reason what the account makes of it.
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("expired") << "expired"
                                 << "127.0.0.1" << int(HttpError::Kind::CertificateExpired)
                                 << int(FailureReason::CertificateExpired) << "certificate has expired";
        QTest::newRow("another host, by address")
            << "otherhost"
            << "127.0.0.1" << int(HttpError::Kind::CertificateOtherHost)
            << int(FailureReason::CertificateOtherHost) << "certificate is for another host";
        // The same certificate as in the row above, but reached by name: names and addresses are
        // matched against different entries of a certificate, so both ways are tried.
        QTest::newRow("another host, by name")
            << "otherhost"
            << "localhost" << int(HttpError::Kind::CertificateOtherHost)
            << int(FailureReason::CertificateOtherHost) << "certificate is for another host";
        QTest::newRow("self-signed") << "selfsigned"
                                     << "127.0.0.1" << int(HttpError::Kind::CertificateUntrusted)
                                     << int(FailureReason::CertificateUntrusted) << "certificate not trusted";
    }
    void badCertificateSendsNothing() {
        QFETCH(QString, certificate);
        QFETCH(QString, host);
        QFETCH(int, kind);
        QFETCH(int, reason);
        QFETCH(QString, text);
        std::unique_ptr<ScriptedServer> server = tlsServer(certificate);
        QVERIFY(server);
        // Several connections will come, one from the bare client and more from the account check,
        // while just one page is queued.
        server->repeatLast = true;
        server->add(Page);
        const QString hostPort = host + ':' + QString::number(server->port());
        // Carries a password in the query, which is what must not reach the server.
        const QString login = "https://" + hostPort + "/prog/login?user=alice&pass=s3cret";

        HttpClient client;
        client.url = login;
        const Outcome out = run(client);
        QVERIFY(out.error);
        QCOMPARE(int(out.error->kind), kind);
        QCOMPARE(out.error->reason, text);

        // Names this very server, port included, as the web-mail host before the account check
        // starts.
        qputenv("ORLNTF_WEBMAIL_HOST", hostPort.toLatin1());
        AccountSessions sessions;
        MailList list;
        AccountCheck check(sessions, list);
        check.account("Alice", login);
        QCOMPARE(int(check.result.failure), reason);
        // Built by hand from what the check reported, to see that reasonText() turns it into the
        // same words the client gave.
        AccountResult result;
        result.outcome = AccountResult::Outcome::Failed;
        result.reason = check.result.failure;
        result.detail = check.result.failureText;
        QCOMPARE(result.reasonText(), text);

        // Both clients reached the server (the account's inbox request goes
        // out after a failed login too) and said nothing it could read.
        QVERIFY(server->requests.size() >= 2);
        // The server records an entry for each connection, and an empty one means that no request
        // could be read from it. as_const keeps the loop from detaching the shared list.
        for (const QByteArray& request : std::as_const(server->requests))
            QCOMPARE(request, QByteArray());
    }

    // A server that offers only TLS 1.0 is refused, and so is a connection
    // broken off during the handshake; each says why in short words.
    void secureConnectionFails_data() {
        // The first column picks the server in the test below, the second is the full text
        // expected from the client as well as from the account.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("text");
        QTest::newRow("TLS 1.0 only") << "tls1"
                                      << "secure connection failed: unsupported protocol";
        QTest::newRow("reset during the handshake")
            << "reset"
            << "secure connection failed: connection reset during the handshake";
        QTest::newRow("plain HTTP server") << "plain"
                                           << "secure connection failed: the server does not speak TLS";
    }
    void secureConnectionFails() {
        QFETCH(QString, server);
        QFETCH(QString, text);
        // Declared out here so that it outlives the branch that starts it. If a check below fails
        // and returns early, the destructor ends the process.
        QProcess openssl;
        // Given no answer, so it resets the connection once the client's hello arrives.
        BluntServer resetting;
        // A plain server answers what it cannot read with a plain error page.
        BluntServer plain(
            "HTTP/1.0 400 Bad Request\r\nContent-Type: text/html\r\n\r\n<p>bad request</p>\r\n");
        quint16 port = 0;
        if (server == "tls1") {
            // s_server is told its port on the command line, so the number must be known before it
            // starts.
            port = closedPort();
            openssl.setProcessChannelMode(QProcess::MergedChannels);
            // TLS 1.0 alone is offered. Security level 0 is needed because the higher levels of
            // newer OpenSSL releases rule that protocol out, and the server itself would then fail
            // the handshake.
            openssl.start("openssl", {"s_server", "-tls1", "-cipher", "DEFAULT:@SECLEVEL=0", "-accept",
                                      "127.0.0.1:" + QString::number(port), "-cert", cert("good"), "-key",
                                      key("good"), "-www"});
            QVERIFY(openssl.waitForStarted(10000));
            QByteArray said;
            // The word appears once the server is listening; connecting sooner would give a
            // refused connection and another error text. The loop also ends when nothing comes for
            // ten seconds or the process quits, and the check below then shows what it said.
            while (!said.contains("ACCEPT") && openssl.waitForReadyRead(10000))
                said += openssl.readAll();
            QVERIFY2(said.contains("ACCEPT"), said.constData());
        } else if (server == "reset") {
            port = resetting.port();
        } else {
            port = plain.port();
        }

        HttpClient client;
        // A server that hangs ends the run after ten seconds with a timeout, which the checks
        // below tell apart from the expected failure.
        client.bounds.idleMs = 10000;
        client.url = "https://127.0.0.1:" + QString::number(port) + "/prog/login?user=a&pass=b";
        const Outcome out = run(client);
        QVERIFY(out.error);
        QCOMPARE(out.error->reason, text);
        QCOMPARE(out.error->kind, HttpError::Kind::SecureConnection);

        // The account's reason keeps the words of what went wrong.
        const QString hostPort = "127.0.0.1:" + QString::number(port);
        // The account check goes to the same port, so the server has to break this second round of
        // connections in the same way.
        qputenv("ORLNTF_WEBMAIL_HOST", hostPort.toLatin1());
        AccountSessions sessions;
        MailList list;
        AccountCheck check(sessions, list);
        check.bounds.idleMs = 10000;
        check.account("Alice", "https://" + hostPort + "/prog/login?user=a&pass=b");
        // All three causes share one reason; only the detail text tells them apart.
        QCOMPARE(check.result.failure, FailureReason::SecureConnectionFailed);
        AccountResult result;
        result.outcome = AccountResult::Outcome::Failed;
        result.reason = check.result.failure;
        result.detail = check.result.failureText;
        QCOMPARE(result.reasonText(), text);
        // In the rows that did not start openssl there is no process and both calls do nothing.
        openssl.kill();
        openssl.waitForFinished(5000);
    }

    // A server that takes the connection and never answers the hello holds
    // the request no longer than its bounds.
    void handshakeIsBounded_data() {
        // One bound is short and the other a full minute in each row, so that a timeout can come
        // only from the bound under test.
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("exchangeMs");
        QTest::newRow("no progress") << 300 << 60000;
        QTest::newRow("whole exchange") << 60000 << 300;
    }
    void handshakeIsBounded() {
        QFETCH(int, idleMs);
        QFETCH(int, exchangeMs);
        ScriptedServer silent;
        // Accepts the connection and then stays quiet, so the client is left waiting for the
        // answer to its hello.
        silent.addStall();
        HttpClient client;
        client.bounds.idleMs = idleMs;
        client.bounds.exchangeMs = exchangeMs;
        client.url = "https://127.0.0.1:" + QString::number(silent.port()) + "/";
        QElapsedTimer clock;
        clock.start();
        const Outcome out = run(client);
        QVERIFY(out.error);
        QCOMPARE(out.error->kind, HttpError::Kind::TimedOut);
        QCOMPARE(out.error->reason, QString("request timed out"));
        // Far above the 300 milliseconds, to allow for a slow machine, yet far below the minute of
        // the other bound, which therefore cannot have ended the wait.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        // A single connection was made: the client does not try again after the timeout.
        QCOMPARE(silent.requests.size(), 1);
    }

    // A redirect to https:// is followed over TLS with the request a direct
    // connection carries; a later relative hop stays secure.
    void redirectToHttpsIsFollowed() {
        std::unique_ptr<ScriptedServer> secure = tlsServer("good");
        QVERIFY(secure);
        // Names no scheme or host, so the client has to take both, and the port, from the secure
        // address it has just asked.
        secure->add("HTTP/1.0 302 Found\r\nLocation: /main/inbox.htm\r\n\r\n");
        secure->add(Page);
        ScriptedServer plain;
        // The secure server is built first because its port has to be written into this redirect.
        plain.add("HTTP/1.0 302 Found\r\nLocation: https://localhost:" + QByteArray::number(secure->port()) +
                  "/prog/login?x=1\r\n\r\n");

        HttpClient client;
        client.url = plain.url("/start");
        const Outcome out = run(client);
        QVERIFY2(!out.error, out.error ? qPrintable(out.error->reason) : "");
        QCOMPARE(out.body, QByteArray("<p>inbox</p>\r\n"));
        QCOMPARE(plain.requests.size(), 1);
        const QByteArray head = AcceptLine + AgentLine + "Host: localhost\r\n\r\n";
        // Both hops arrived at the TLS server, in order. The second would be missing had the
        // relative address been joined to the first, plain one.
        QCOMPARE(secure->requests, QList<QByteArray>({"GET /prog/login?x=1 HTTP/1.0\r\n" + head,
                                                      "GET /main/inbox.htm HTTP/1.0\r\n" + head}));
    }

    // A host named as TLS-only is spoken to over TLS from the first byte,
    // whatever the address or the redirect says.
    void secureOnlyHostIsUpgraded_data() {
        // The host is the one that is listed as TLS-only; the first column tells whether the
        // client starts there or is sent there.
        QTest::addColumn<QString>("how"); // "address" or "redirect"
        QTest::addColumn<QString>("host");
        QTest::newRow("address") << "address"
                                 << "127.0.0.1";
        // The list holds the name in small letters, so this row passes only if the client lowers
        // the case before it asks.
        QTest::newRow("name in capitals") << "address"
                                          << "LOCALHOST";
        QTest::newRow("redirect") << "redirect"
                                  << "localhost";
    }
    void secureOnlyHostIsUpgraded() {
        QFETCH(QString, how);
        QFETCH(QString, host);
        std::unique_ptr<ScriptedServer> secure = tlsServer("good");
        QVERIFY(secure);
        secure->add(Page);
        ScriptedServer plain;
        const QString address = "http://" + host + ':' + QString::number(secure->port()) + "/inbox.htm";
        plain.add("HTTP/1.0 302 Found\r\nLocation: " + address.toLatin1() + "\r\n\r\n");
        FakeSecureHosts hosts;
        hosts.hosts = QStringList{host.toLower()};

        HttpClient client;
        client.secureHosts = &hosts;
        // The plain server is needed for the redirect row alone; in the others the client starts
        // at the TLS-only host itself.
        client.url = how == "redirect" ? plain.url("/start") : address;
        const Outcome out = run(client);
        QVERIFY2(!out.error, out.error ? qPrintable(out.error->reason) : "");
        QCOMPARE(out.body, QByteArray("<p>inbox</p>\r\n"));
        QVERIFY(hosts.asked.contains(host.toLower()));
        // The Host line keeps the letters of the address, LOCALHOST in capitals, though the lookup
        // was made in small ones.
        QCOMPARE(secure->requests, QList<QByteArray>{"GET /inbox.htm HTTP/1.0\r\n" + AcceptLine + AgentLine +
                                                     "Host: " + host.toLatin1() + "\r\n\r\n"});
    }

    // Through the proxy a TLS request opens a tunnel to the host's TLS port:
    // 443 for an upgraded address that named none or plain HTTP's, else the
    // port named. A refusal fails the request with the proxy's status.
    void tunnelIsAskedFor_data() {
        // The last column holds the expected request without its closing empty line, which the
        // test adds.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("secureOnly");
        QTest::addColumn<QString>("proxyUser");
        QTest::addColumn<QByteArray>("connect");
        // Basic credentials are the name, a colon and the password in Base64; the blank in the
        // password must be kept.
        const QByteArray credentials =
            "Proxy-Authorization: Basic " + QByteArray("pat:p w").toBase64() + "\r\n";
        QTest::newRow("https") << "https://mail.example/x" << false << "pat"
                               << "CONNECT mail.example:443 HTTP/1.0\r\nHost: mail.example:443\r\n" +
                                      credentials;
        // The test always sets a proxy password, but with an empty user name no credentials line
        // may be sent.
        QTest::newRow("https, named port") << "https://mail.example:8443/x" << false << ""
                                           << QByteArray("CONNECT mail.example:8443 HTTP/1.0\r\n"
                                                         "Host: mail.example:8443\r\n");
        QTest::newRow("upgraded") << "http://mail.example/x" << true << "pat"
                                  << "CONNECT mail.example:443 HTTP/1.0\r\nHost: mail.example:443\r\n" +
                                         credentials;
        // Port 80 belongs to plain HTTP, so on upgrading it is replaced by 443 although the
        // address spelt it out.
        QTest::newRow("upgraded from port 80") << "http://mail.example:80/x" << true << ""
                                               << QByteArray("CONNECT mail.example:443 HTTP/1.0\r\n"
                                                             "Host: mail.example:443\r\n");
        // A port that is not plain HTTP's own is kept, and TLS is tried on that one.
        QTest::newRow("upgraded, other port") << "http://mail.example:8080/x" << true << ""
                                              << QByteArray("CONNECT mail.example:8080 HTTP/1.0\r\n"
                                                            "Host: mail.example:8080\r\n");
        // The brackets stay in both lines, since they part the address from the port.
        QTest::newRow("IPv6 literal") << "https://[::1]/x" << false << ""
                                      << QByteArray("CONNECT [::1]:443 HTTP/1.0\r\nHost: [::1]:443\r\n");
    }
    void tunnelIsAskedFor() {
        QFETCH(QString, url);
        QFETCH(bool, secureOnly);
        QFETCH(QString, proxyUser);
        QFETCH(QByteArray, connect);
        ScriptedServer proxy;
        // The refusal ends the exchange at the tunnel, so no TLS server has to stand behind the
        // proxy and the named hosts are not contacted.
        proxy.add("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n");
        FakeSecureHosts hosts;
        if (secureOnly)
            hosts.hosts = QStringList{"mail.example"};

        HttpClient client;
        client.secureHosts = &hosts;
        client.proxy = proxy.hostPort();
        client.proxyUsername = proxyUser;
        client.proxyPassword = "p w";
        client.url = url;
        const Outcome out = run(client);
        QVERIFY(out.error);
        QCOMPARE(out.error->kind, HttpError::Kind::ServerStatus);
        QCOMPARE(out.error->status, 407);
        QCOMPARE(out.error->reason, QString("Proxy Authentication Required"));
        // The CONNECT is all the proxy gets: after the refusal the real request, path included, is
        // not sent to it in the clear.
        QCOMPARE(proxy.requests, QList<QByteArray>{connect + "\r\n"});
    }

    // Strict-Transport-Security is passed on only from a verified TLS answer.
    void strictTransportIsHeard_data() {
        QTest::addColumn<bool>("overTls");
        QTest::newRow("over TLS") << true;
        QTest::newRow("plain") << false;
    }
    void strictTransportIsHeard() {
        QFETCH(bool, overTls);
        // The same bytes are queued on both servers, so whether the header counts depends on the
        // connection alone.
        const QByteArray answer =
            "HTTP/1.0 200 OK\r\nStrict-Transport-Security: max-age=600; includeSubDomains\r\n\r\nok";
        std::unique_ptr<ScriptedServer> secure = tlsServer("good");
        QVERIFY(secure);
        secure->add(answer);
        ScriptedServer plain;
        plain.add(answer);
        FakeSecureHosts hosts;

        HttpClient client;
        client.secureHosts = &hosts;
        // The mixed capitals check that the host is passed on in small letters.
        client.url = overTls ? "https://LocalHost:" + QString::number(secure->port()) + "/" : plain.url("/");
        const Outcome out = run(client);
        QVERIFY(!out.error);
        QCOMPARE(out.body, QByteArray("ok"));
        // The value comes through just as the server sent it; taking it apart is left to whoever
        // receives it. From the plain server nothing at all may be noted.
        QCOMPARE(hosts.noted,
                 overTls ? QStringList{"localhost max-age=600; includeSubDomains"} : QStringList{});
    }
};

// The sockets and child processes need Qt's core event handling but no display.
QTEST_GUILESS_MAIN(TestTls)
#include "test_tls.moc"
