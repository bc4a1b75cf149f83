// SPDX-License-Identifier: MIT
// The HTTP client on the wire: request bytes, header reading, redirects and
// failures, against a scripted local server.
#include "check/HttpClient.h"
#include "check/HttpUrl.h"
#include "core/KeptBytes.h"
#include "tests/support/HttpRun.h"
#include "tests/support/ScriptedServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

QByteArray withPort(QByteArray text, quint16 port) {
    return text.replace("PORT", QByteArray::number(port));
}

QString withPort(QString text, quint16 port) {
    return text.replace(QLatin1String("PORT"), QString::number(port));
}

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        qunsetenv("ORLNTF_WEBMAIL_HOST");
        rememberedFolderPath().clear();
    }

    void requestBytes_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("proxyPort");
        QTest::addColumn<QString>("proxyUser");
        QTest::addColumn<bool>("webmailIsServer");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray head = AcceptLine + AgentLine;
        QTest::newRow("direct") << "http://127.0.0.1:PORT/prog/login?user=a&pass=b"
                                << ""
                                << "80"
                                << "" << false
                                << "GET /prog/login?user=a&pass=b HTTP/1.0\r\n" + head +
                                       "Host: 127.0.0.1\r\n\r\n";
        QTest::newRow("direct without path")
            << "http://127.0.0.1:PORT"
            << ""
            << "80"
            << "" << false << "GET / HTTP/1.0\r\n" + head + "Host: 127.0.0.1\r\n\r\n";
        QTest::newRow("direct with cookies") << "http://127.0.0.1:PORT/x"
                                             << ""
                                             << "80"
                                             << "" << true
                                             << "GET /x HTTP/1.0\r\n" + head +
                                                    "Host: 127.0.0.1\r\n"
                                                    "Cookie: $Version=1; first=1\r\n"
                                                    "Cookie: $Version=1; third=3\r\n"
                                                    "Cookie: $Version=1; fourth=4\r\n\r\n";
        QTest::newRow("target encoded")
            << QString::fromUtf8("http://127.0.0.1:PORT/a b/\u00e9?q=%41\x01") << ""
            << "80"
            << "" << false << "GET /a%20b/%C3%A9?q=%41%01 HTTP/1.0\r\n" + head + "Host: 127.0.0.1\r\n\r\n";
        // "host:port" in the proxy setting wins over the port setting.
        QTest::newRow("proxy host:port") << "http://webmail.example:8080/prog/login?user=a"
                                         << "127.0.0.1:PORT"
                                         << "1"
                                         << "" << false
                                         << "GET http://webmail.example:8080/prog/login?user=a HTTP/1.0\r\n" +
                                                head + "Host: webmail.example\r\n\r\n";
        QTest::newRow("proxy host: with nothing after the colon")
            << "http://webmail.example/inbox.htm"
            << "127.0.0.1:"
            << "PORT"
            << "" << false
            << "GET http://webmail.example/inbox.htm HTTP/1.0\r\n" + head + "Host: webmail.example\r\n\r\n";
        QTest::newRow("proxy port setting")
            << "http://webmail.example/inbox.htm"
            << "127.0.0.1"
            << "PORT"
            << "" << false
            << "GET http://webmail.example/inbox.htm HTTP/1.0\r\n" + head + "Host: webmail.example\r\n\r\n";
        QTest::newRow("proxy with user") << "http://webmail.example/"
                                         << "127.0.0.1:PORT"
                                         << "80"
                                         << "pat" << false
                                         << "GET http://webmail.example/ HTTP/1.0\r\n" + head +
                                                "Host: webmail.example\r\n"
                                                "Proxy-Authorization: Basic cGF0Om9wZW4gc2VzYW1l\r\n\r\n";
        // A user name the settings file kept as Latin-1 bytes goes out as those bytes.
        QTest::newRow("proxy with a user kept as bytes")
            << "http://webmail.example/"
            << "127.0.0.1:PORT"
            << "80" << decodeKeepingBytes("J\xFCrgen") << false
            << "GET http://webmail.example/ HTTP/1.0\r\n" + head +
                   "Host: webmail.example\r\nProxy-Authorization: Basic " +
                   QByteArray("J\xFCrgen:open sesame").toBase64() + "\r\n\r\n";
    }
    void requestBytes() {
        QFETCH(QString, url);
        QFETCH(QString, proxy);
        QFETCH(QString, proxyPort);
        QFETCH(QString, proxyUser);
        QFETCH(bool, webmailIsServer);
        QFETCH(QByteArray, expected);

        ScriptedServer server;
        server.add(
            "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 5\r\n\r\nhello");
        if (webmailIsServer)
            qputenv("ORLNTF_WEBMAIL_HOST", server.hostPort().toLatin1());
        HttpClient client;
        client.url = withPort(url, server.port());
        client.proxy = withPort(proxy, server.port());
        client.proxyPort = withPort(proxyPort, server.port());
        client.proxyUsername = proxyUser;
        client.proxyPassword = "open sesame";
        client.cookies.set(0, "$Version=1; first=1");
        client.cookies.set(2, "$Version=1; third=3");
        client.cookies.set(3, "$Version=1; fourth=4");
        const Outcome out = run(client);
        QVERIFY2(!out.error, out.error ? out.error->what() : "");
        QCOMPARE(out.body, QByteArray("hello"));
        QCOMPARE(client.contentLength(), 5);
        QCOMPARE(client.contentType(), QString("text/html; charset=utf-8"));
        QCOMPARE(client.statusCode(), 200);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.at(0), withPort(expected, server.port()));
        QVERIFY(!client.busy());
    }

    void redirects_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("viaProxy");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("requestLine");
        QTest::addColumn<QString>("hostLine");

        QTest::newRow("path") << "http://127.0.0.1:PORT/prog/login" << false << "/prog/start?x=1"
                              << "GET /prog/start?x=1 HTTP/1.0"
                              << "Host: 127.0.0.1";
        QTest::newRow("absolute, other host")
            << "http://127.0.0.1:PORT/prog/login" << false << "http://localhost:PORT/abs/page.htm"
            << "GET /abs/page.htm HTTP/1.0"
            << "Host: localhost";
        QTest::newRow("parent") << "http://127.0.0.1:PORT/a/b/c.htm" << false << "../up/page.htm"
                                << "GET /up/page.htm HTTP/1.0"
                                << "Host: 127.0.0.1";
        QTest::newRow("plain relative, inbox on web mail")
            << "http://127.0.0.1:PORT/main/folders/A1B2/inbox.htm" << false << "inbox.htm?sort=1"
            << "GET http://127.0.0.1:PORT/main/folders/A1B2/inbox.htm?sort=1 HTTP/1.0"
            << "Host: 127.0.0.1";
        QTest::newRow("plain relative, not inbox")
            << "http://127.0.0.1:PORT/main/folders/A1B2/inbox.htm" << false << "start.htm"
            << "GET http://127.0.0.1:PORT/start.htm HTTP/1.0"
            << "Host: 127.0.0.1";
        QTest::newRow("proxy, path") << "http://127.0.0.1:PORT/prog/login" << true << "/prog/start"
                                     << "GET http://127.0.0.1:PORT/prog/start HTTP/1.0"
                                     << "Host: 127.0.0.1";
        // Through a proxy the Host line keeps the earlier host.
        QTest::newRow("proxy, absolute")
            << "http://127.0.0.1:PORT/prog/login" << true << "http://localhost:PORT/abs/page.htm"
            << "GET http://localhost:PORT/abs/page.htm HTTP/1.0"
            << "Host: 127.0.0.1";
        QTest::newRow("proxy, parent") << "http://127.0.0.1:PORT/a/b.htm" << true << "../c/d.htm"
                                       << "GET http://127.0.0.1:PORT/c/d.htm HTTP/1.0"
                                       << "Host: 127.0.0.1";
        QTest::newRow("proxy, plain relative") << "http://127.0.0.1:PORT/a/b.htm" << true << "c.htm"
                                               << "GET http://127.0.0.1:PORT/c.htm HTTP/1.0"
                                               << "Host: 127.0.0.1";
        // The location's bytes (one character per byte here) go out as they came.
        QTest::newRow("raw byte") << "http://127.0.0.1:PORT/prog/login" << false
                                  << QString::fromLatin1("/caf\xE9?n=\xE9") << "GET /caf%E9?n=%E9 HTTP/1.0"
                                  << "Host: 127.0.0.1";
        QTest::newRow("UTF-8") << "http://127.0.0.1:PORT/prog/login" << false
                               << QString::fromLatin1("/caf\xC3\xA9") << "GET /caf%C3%A9 HTTP/1.0"
                               << "Host: 127.0.0.1";
        QTest::newRow("proxy, absolute with a raw byte")
            << "http://127.0.0.1:PORT/prog/login" << true << QString::fromLatin1("http://localhost:PORT/\xE9")
            << "GET http://localhost:PORT/%E9 HTTP/1.0"
            << "Host: 127.0.0.1";
    }
    void redirects() {
        QFETCH(QString, url);
        QFETCH(bool, viaProxy);
        QFETCH(QString, location);
        QFETCH(QString, requestLine);
        QFETCH(QString, hostLine);

        ScriptedServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.hostPort().toLatin1());
        server.add(withPort("HTTP/1.0 302 Found\r\nLocation: " + location.toLatin1() +
                                "\r\nContent-Type: text/html\r\n\r\nmoved page",
                            server.port()));
        server.add("HTTP/1.0 200 OK\r\n\r\nfinal page");
        HttpClient client;
        client.url = withPort(url, server.port());
        if (viaProxy)
            client.proxy = server.hostPort();
        const Outcome out = run(client);
        QVERIFY2(!out.error, out.error ? out.error->what() : "");
        QCOMPARE(out.body, QByteArray("final page")); // the redirecting answer's body is not kept
        QCOMPARE(server.requests.size(), 2);
        const QList<QByteArray> lines = server.requests.at(1).split('\n');
        QCOMPARE(lines.value(0), withPort(requestLine, server.port()).toLatin1() + "\r");
        QCOMPARE(lines.value(3), hostLine.toLatin1() + "\r");
    }

    void cookiesFollowTheSession() {
        ScriptedServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.hostPort().toLatin1());
        server.add("HTTP/1.0 302 Found\r\nSet-Cookie: SID=abc; path=/\r\nset-cookie: UID=ann\r\n"
                   "Location: /prog/start\r\n\r\n");
        server.add(
            withPort(QByteArray("HTTP/1.0 302 Found\r\nLocation: http://localhost:PORT/elsewhere\r\n\r\n"),
                     server.port()));
        server.add("HTTP/1.0 200 OK\r\n\r\n");
        HttpClient client;
        QStringList seen;
        client.onCookie = [&](HttpClient* sender, const QString& data, bool& accept) {
            QCOMPARE(sender, &client);
            QVERIFY(accept);
            seen << data;
            acceptCookie(sender, data, accept);
        };
        client.url = server.url("/prog/login");
        const Outcome out = run(client);
        QVERIFY2(!out.error, out.error ? out.error->what() : "");
        QCOMPARE(seen, QStringList({"SID=abc; path=/", "UID=ann"}));
        QCOMPARE(server.requests.size(), 3);
        QVERIFY(!server.requests.at(0).contains("Cookie"));
        // The cookies set by the redirecting answer go with the next hop, in slot order.
        QVERIFY(server.requests.at(1).endsWith(
            "Cookie: $Version=1; SID=abc\r\nCookie: $Version=1; UID=ann\r\n\r\n"));
        // Another host gets none.
        QVERIFY(server.requests.at(2).contains("Host: localhost\r\n"));
        QVERIFY(!server.requests.at(2).contains("Cookie"));
    }

    void folderPathRemembered_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("webmail");
        QTest::addColumn<QString>("expected");
        QTest::newRow("inbox") << "/main/folders/A1B2/inbox.htm" << true << "main/folders/A1B2/";
        QTest::newRow("folders without inbox") << "/main/folders/A1B2/read.htm" << true << "";
        QTest::newRow("other path") << "/prog/login" << true << "kept/";
        QTest::newRow("other host") << "/main/folders/A1B2/inbox.htm" << false << "kept/";
    }
    void folderPathRemembered() {
        QFETCH(QString, path);
        QFETCH(bool, webmail);
        QFETCH(QString, expected);
        ScriptedServer server;
        server.add("HTTP/1.0 200 OK\r\n\r\n");
        qputenv("ORLNTF_WEBMAIL_HOST", webmail ? server.hostPort().toLatin1() : "webmail.example");
        rememberedFolderPath() = "kept/";
        HttpClient client;
        client.url = server.url(path);
        run(client);
        QCOMPARE(rememberedFolderPath(), expected);
    }

    void headerReading_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error"); // empty: success
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("contentLength");

        QTest::newRow("404") << QByteArray("HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!")
                             << "Not Found" << 404 << QByteArray() << qint64(-1);
        QTest::newRow("503, HTTP/1.1") << QByteArray("HTTP/1.1 503 Service Unavailable\r\n\r\nbusy")
                                       << "Service Unavailable" << 503 << QByteArray() << qint64(-1);
        QTest::newRow("399 is no error") << QByteArray("HTTP/1.0 399 Odd\r\n\r\nodd body") << "" << 399
                                         << QByteArray("odd body") << qint64(-1);
        QTest::newRow("redirect status without location")
            << QByteArray("HTTP/1.0 302 Found\r\nContent-Type: text/html\r\n\r\nmoved page") << "" << 302
            << QByteArray("moved page") << qint64(-1);
        QTest::newRow("content-length kept, body to the close")
            << QByteArray("HTTP/1.0 200 OK\r\nCONTENT-LENGTH: 2\r\n\r\nhello") << "" << 200
            << QByteArray("hello") << qint64(2);
        QTest::newRow("lone LF line ends") << QByteArray("HTTP/1.0 200 OK\nContent-Length: 4\n\nbody") << ""
                                           << 200 << QByteArray("body") << qint64(4);
        QTest::newRow("<HTML> line ends the header")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n<html><body>hi\r\nmore") << "" << 200
            << QByteArray("<html><body>hi\r\nmore") << qint64(3);
        QTest::newRow("header line of 8192 bytes")
            << QByteArray("HTTP/1.0 200 OK\r\nX-Long: " + QByteArray(8192 - 8, 'a') + "\r\n\r\nok") << ""
            << 200 << QByteArray("ok") << qint64(-1);
        QTest::newRow("header line of 8193 bytes")
            << QByteArray("HTTP/1.0 200 OK\r\nX-Long: " + QByteArray(8193 - 8, 'a') + "\r\n\r\nok")
            << "HTTP line too long" << 404 << QByteArray() << qint64(-1);
        QTest::newRow("endless header line")
            << QByteArray("HTTP/1.0 200 OK\r\nX-Long: " + QByteArray(100000, 'a')) << "HTTP line too long"
            << 404 << QByteArray() << qint64(-1);
        QTest::newRow("status not a number") << QByteArray("HTTP/1.0 2x0 OK\r\n\r\nbody")
                                             << "invalid status line" << 404 << QByteArray() << qint64(-1);
        QTest::newRow("status line cut short") << QByteArray("HTTP/1.0 20\r\n\r\nbody")
                                               << "invalid status line" << 404 << QByteArray() << qint64(-1);
        QTest::newRow("closed before any byte") << QByteArray() << "" << 0 << QByteArray() << qint64(-1);
    }
    void headerReading() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, contentLength);
        ScriptedServer server;
        server.add(answer);
        HttpClient client;
        client.url = server.url("/");
        const Outcome out = run(client);
        if (error.isEmpty()) {
            QVERIFY2(!out.error, out.error ? out.error->what() : "");
            QCOMPARE(client.statusCode(), status);
        } else {
            QVERIFY(out.error);
            QCOMPARE(out.error->reason, error);
            QCOMPARE(out.error->status, status);
        }
        QCOMPARE(out.body, body);
        QCOMPARE(client.contentLength(), contentLength);
    }

    void docDataComesBeforeTheSink() {
        ScriptedServer server;
        const QByteArray page(300000, 'x');
        server.add("HTTP/1.0 200 OK\r\nContent-Length: 300000\r\n\r\n" + page);
        HttpClient client;
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QByteArray pieces;
        int calls = 0;
        client.onDocData = [&](HttpClient* sender, const char* data, qint64 length) {
            QCOMPARE(sender, &client);
            QCOMPARE(sink.size(), qint64(pieces.size())); // this piece is not in the sink yet
            QCOMPARE(client.contentLength(), 300000);
            pieces.append(data, length);
            ++calls;
        };
        client.bodySink = &sink;
        client.url = server.url("/big");
        client.blockingGet();
        QCOMPARE(pieces, page);
        QCOMPARE(sink.data(), page);
        QVERIFY(calls >= 1);
    }

    void failures_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unresolvable host") << "http://nonexistent.invalid/prog/login"
                                           << "can't resolve hostname to IP address";
        QTest::newRow("refused") << QString("http://127.0.0.1:%1/").arg(closedPort())
                                 << "can't connect: Connection refused (Error #111)";
        QTest::newRow("unresolvable proxy") << "proxy:nonexistent.invalid"
                                            << "can't resolve hostname to IP address";
        QTest::newRow("bracketed name, not an IPv6 literal") << "http://[localhost]:1/"
                                                             << "can't resolve hostname to IP address";
        QTest::newRow("IPv4 address in brackets") << "http://[127.0.0.1]/"
                                                  << "can't resolve hostname to IP address";
    }
    void failures() {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        HttpClient client;
        if (url.startsWith("proxy:")) {
            client.proxy = url.mid(6);
            client.url = "http://127.0.0.1/";
        } else {
            client.url = url;
        }
        const Outcome out = run(client);
        QVERIFY(out.error);
        QCOMPARE(out.error->reason, reason);
        QCOMPARE(out.error->status, 404);
        QVERIFY(!client.busy());
    }

    // A host holding a byte no host name may hold is refused before any
    // look-up or connection, wherever it came from.
    void unsafeHostIsRefused_data() {
        QTest::addColumn<QString>("source"); // "url", "redirect" or "proxy"
        QTest::addColumn<QString>("host");
        QTest::newRow("NUL and lone CR")
            << "url" << QString::fromLatin1("127.0.0.2\0\rX-Injected: yes\0", 28);
        QTest::newRow("CR LF") << "url"
                               << "127.0.0.1\r\nX-Injected: yes";
        QTest::newRow("blank") << "url"
                               << "web mail.example";
        QTest::newRow("tab") << "url"
                             << "127.0.0.1\t";
        QTest::newRow("DEL") << "url"
                             << "127.0.0.1\x7f";
        QTest::newRow("byte above ASCII") << "url" << QString::fromUtf8("caf\u00e9.example");
        QTest::newRow("redirect, lone CR") << "redirect"
                                           << "127.0.0.2\rX-Injected: yes";
        QTest::newRow("redirect, blank") << "redirect"
                                         << "127.0.0.1 .example";
        QTest::newRow("proxy, LF") << "proxy"
                                   << "127.0.0.1\nX";
    }
    void unsafeHostIsRefused() {
        QFETCH(QString, source);
        QFETCH(QString, host);
        ScriptedServer server;
        HttpClient client;
        client.url = "http://" + host + "/prog/login";
        if (source == "redirect") {
            server.add("HTTP/1.0 302 Found\r\nLocation: http://" + host.toLatin1() + ":" +
                       QByteArray::number(server.port()) + "/next\r\n\r\n");
            client.url = server.url("/prog/login");
        } else if (source == "proxy") {
            client.proxy = host + ":" + QString::number(server.port());
            client.url = "http://webmail.example/";
        }
        const Outcome out = run(client);
        QVERIFY(out.error);
        QCOMPARE(out.error->reason, QString("invalid host name"));
        QCOMPARE(out.error->status, 404);
        QCOMPARE(out.error->kind, HttpError::Kind::Other);
        // Only the first request of a redirect reached a server; nothing else connected.
        QCOMPARE(server.requests.size(), source == "redirect" ? 1 : 0);
        QVERIFY(!client.busy());
    }

    void ipv6LiteralIsSplit_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("hostKey");
        QTest::newRow("default port") << "http://[::1]/x"
                                      << "[::1]"
                                      << "80"
                                      << "[::1]";
        QTest::newRow("empty port") << "http://[::1]:/x"
                                    << "[::1]"
                                    << "80"
                                    << "[::1]";
        QTest::newRow("named port") << "http://[::1]:8080/x"
                                    << "[::1]"
                                    << "8080"
                                    << "[::1]:8080";
        QTest::newRow("longer literal") << "http://[2001:db8::7]?q"
                                        << "[2001:db8::7]"
                                        << "80"
                                        << "[2001:db8::7]";
    }
    void ipv6LiteralIsSplit() {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, hostKey);
        const SplitHttpUrl split = splitUrl(url);
        QCOMPARE(split.host, host);
        QCOMPARE(split.port, port);
        QCOMPARE(split.hostKey(), hostKey);
    }

    // An IPv6 literal is connected to over IPv6, and the Host line carries it
    // in brackets, without the port as for any host.
    void ipv6LiteralIsReached_data() {
        QTest::addColumn<QString>("how"); // "direct", "redirect", "proxy"
        QTest::addColumn<QByteArray>("request");
        const QByteArray head = AcceptLine + AgentLine;
        QTest::newRow("direct") << "direct"
                                << "GET /x HTTP/1.0\r\n" + head + "Host: [::1]\r\n\r\n";
        QTest::newRow("redirect from IPv4") << "redirect"
                                            << "GET /next HTTP/1.0\r\n" + head + "Host: [::1]\r\n\r\n";
        QTest::newRow("proxy") << "proxy"
                               << "GET http://webmail.example/x HTTP/1.0\r\n" + head +
                                      "Host: webmail.example\r\n\r\n";
    }
    void ipv6LiteralIsReached() {
        QFETCH(QString, how);
        QFETCH(QByteArray, request);
        ScriptedServer server6{QHostAddress(QHostAddress::LocalHostIPv6)};
        if (!server6.listening())
            QSKIP("no IPv6 loopback on this machine");
        server6.add("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
        const QString literal = "[::1]:" + QString::number(server6.port());
        ScriptedServer server4;
        HttpClient client;
        if (how == "direct") {
            client.url = "http://" + literal + "/x";
        } else if (how == "redirect") {
            server4.add("HTTP/1.0 302 Found\r\nLocation: http://" + literal.toLatin1() + "/next\r\n\r\n");
            client.url = server4.url("/login");
        } else {
            client.proxy = literal;
            client.url = "http://webmail.example/x";
        }
        const Outcome out = run(client);
        QVERIFY2(!out.error, out.error ? out.error->what() : "");
        QCOMPARE(out.body, QByteArray("ok"));
        QCOMPARE(server6.requests, QList<QByteArray>{request});
    }

    void stallingServerTimesOut() {
        ScriptedServer server;
        server.addStall();
        HttpClient client;
        client.bounds.idleMs = 200;
        client.url = server.url("/");
        const Outcome out = run(client);
        QVERIFY(out.error);
        QCOMPARE(out.error->reason, QString("request timed out"));
        QCOMPARE(out.error->status, 404);
        QCOMPARE(server.requests.size(), 1); // the request went out; the answer never came
    }

    // Each redirect hop has the exchange bound to itself: a chain of slow hops
    // may take longer in all than one exchange may.
    void everyHopIsAnExchangeOfItsOwn() {
        ScriptedServer server;
        const QByteArray hop = "HTTP/1.0 302 Found\r\nLocation: /next\r\n\r\n"; // 38 bytes, 380 ms
        for (int i = 0; i < 8; ++i)
            server.addDrip(hop, 10);
        server.add("HTTP/1.0 200 OK\r\n\r\ndone");
        HttpClient client;
        client.bounds.exchangeMs = 2000;
        client.url = server.url("/");
        QElapsedTimer clock;
        clock.start();
        const Outcome out = run(client);
        QVERIFY2(!out.error, out.error ? out.error->what() : "");
        QCOMPARE(out.body, QByteArray("done"));
        QVERIFY(clock.elapsed() > client.bounds.exchangeMs);
    }

    void connectionResetWhileReading() {
        ScriptedServer server;
        server.addReset("HTTP/1.0 200 OK\r\n\r\npartial");
        HttpClient client;
        client.url = server.url("/");
        const Outcome out = run(client);
        QVERIFY(out.error);
        QCOMPARE(out.error->reason, QString("Connection reset by peer (Error #104)"));
        QCOMPARE(out.error->status, 404);
    }

    void redirectLoopEnds() {
        ScriptedServer server;
        server.add("HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n");
        server.repeatLast = true;
        HttpClient client;
        client.url = server.url("/");
        const Outcome out = run(client);
        QVERIFY(out.error);
        QCOMPARE(out.error->reason, QString("too many redirects"));
        QCOMPARE(out.error->status, 404);
        // The first request and twenty followed redirects.
        QCOMPARE(server.requests.size(), 1 + HttpClient::MaxRedirects);
    }

    void twentyRedirectsAreFollowed() {
        ScriptedServer server;
        for (int i = 0; i < HttpClient::MaxRedirects; ++i)
            server.add("HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n");
        server.add("HTTP/1.0 200 OK\r\n\r\ndone");
        HttpClient client;
        client.url = server.url("/");
        const Outcome out = run(client);
        QVERIFY(!out.error);
        QCOMPARE(out.body, QByteArray("done"));
    }

    void busyAndAbort() {
        ScriptedServer server;
        server.addStall();
        HttpClient client;
        client.url = server.url("/");
        QString second;
        // Runs inside the wait of the first request, as a timer or menu handler would.
        QTimer::singleShot(0, &client, [&] {
            if (!client.busy())
                return;
            try {
                client.blockingGet();
            } catch (const HttpError& e) {
                second = e.reason;
            }
            client.abort();
        });
        const Outcome out = run(client);
        QCOMPARE(second, QString("HTTP component is busy"));
        QVERIFY(out.error);
        QCOMPARE(out.error->reason, QString("request aborted"));
        QCOMPARE(out.error->status, 404);
        QVERIFY(!client.busy());
    }

    void clientDestroyedWhileWaiting() {
        ScriptedServer server;
        server.addStall();
        QPointer<HttpClient> client = new HttpClient;
        client->url = server.url("/");
        client->bounds.idleMs = 10000;
        QTimer::singleShot(0, [&] { delete client.data(); });
        bool failed = false;
        try {
            client->blockingGet();
        } catch (const HttpError& e) {
            failed = true;
            QCOMPARE(e.reason, QString("request aborted"));
        }
        QVERIFY(failed);
        QVERIFY(client.isNull());
    }

    void clientIsReusable() {
        ScriptedServer server;
        server.add("HTTP/1.0 404 Not Found\r\n\r\n");
        server.add("HTTP/1.0 200 OK\r\n\r\nsecond");
        HttpClient client;
        client.url = server.url("/");
        QVERIFY(run(client).error);
        const Outcome out = run(client);
        QVERIFY(!out.error);
        QCOMPARE(out.body, QByteArray("second"));
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_httpclient.moc"
