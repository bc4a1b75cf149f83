// SPDX-License-Identifier: MIT
// What an account's failure is put down to, from what happened on the wire:
// the simulated web-mail server for the login and the proxy, a scripted
// server (or no server at all) for the rest.
#include "check/AccountFetch.h"
#include "check/HttpClient.h"
#include "tests/support/AccountCheck.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SimLogin.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestFolder.h"

#include <QTcpServer>
#include <QTest>
#include <QUrl>

namespace {

const QByteArray LoginPage =
    "HTTP/1.0 200 OK\r\n\r\n<frame src=/main/folders/F1/default.htm target=body>\r\n";

} // namespace

class TestFailureReasons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        qunsetenv("ORLNTF_WEBMAIL_HOST");
        rememberedFolderPath().clear();
    }

    void reasons_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("text");
        auto row = [](const char* name, const char* setup, FailureReason reason, const QString& text) {
            QTest::newRow(name) << QString(setup) << int(reason) << text;
        };
        row("right password", "sim right", FailureReason::None, "");
        row("wrong password", "sim wrong", FailureReason::LoginNotAccepted, "login not accepted");
        row("login answer without a folder", "no folder", FailureReason::LoginNotAccepted,
            "login not accepted");
        row("proxy refuses its credentials", "proxy wrong", FailureReason::ProxyRefused,
            "proxy refused its credentials");
        row("proxy takes its credentials", "proxy right", FailureReason::None, "");
        row("unresolvable host", "unresolvable", FailureReason::HostNotFound, "host could not be resolved");
        row("refused port", "refused", FailureReason::ConnectionRefused, "connection refused");
        row("silent server", "stall", FailureReason::TimedOut, "request timed out");
        row("header past its bound", "big header", FailureReason::Other, "response header too large");
        row("page past its bound", "big page", FailureReason::PageTooLarge, "page too large");
        row("server error", "status 500", FailureReason::Other, "500 Internal Server Error");
        row("answer that is no HTTP", "garbage", FailureReason::Other, "invalid status line");
    }
    void reasons() {
        QFETCH(QString, setup);
        QFETCH(int, reason);
        QFETCH(QString, text);
        TestFolder folder;
        ScriptedServer server;
        std::unique_ptr<SimProcess> sim;
        AccountSessions sessions;
        MailList list;
        AccountCheck check(sessions, list);
        QString user = "alice", password = "s3cret&+ x";
        QString host = server.hostPort();

        if (setup.startsWith("sim") || setup.startsWith("proxy")) {
            const QStringList args =
                setup.startsWith("proxy") ? QStringList{"--proxy-auth", "pat:pw"} : QStringList{};
            sim = std::make_unique<SimProcess>(SimProgram, TwoAccounts, folder.file("sim.log"), args);
            QVERIFY(sim->ready());
            host = sim->hostPort();
            if (setup == "sim wrong")
                password = "wrong password";
            if (setup.startsWith("proxy")) {
                // Through the proxy the web-mail host is only named, never looked up.
                host = "webmail.sim.example";
                check.proxy = sim->hostPort();
                check.proxyUser = "pat";
                check.proxyPassword = setup == "proxy right" ? "pw" : "nope";
            }
        } else if (setup == "no folder") {
            server.add("HTTP/1.0 200 OK\r\n\r\n<p>Invalid login name or password.</p>\r\n");
            server.add("HTTP/1.0 200 OK\r\n\r\n");
        } else if (setup == "unresolvable") {
            host = "nonexistent.invalid";
        } else if (setup == "refused") {
            host = "127.0.0.1:" + QString::number(closedPort());
        } else if (setup == "stall") {
            check.bounds.idleMs = 200;
            server.addStall();
            server.addStall();
        } else if (setup == "big header") {
            QByteArray header = "HTTP/1.0 200 OK\r\n";
            while (header.size() < qsizetype{70} * 1024)
                header += "X-Filler: " + QByteArray(4000, 'x') + "\r\n";
            server.add(header + "\r\n");
            server.add(LoginPage);
        } else if (setup == "big page") {
            check.bounds.bodyBytes = 4096;
            server.add(LoginPage);
            server.add("HTTP/1.0 200 OK\r\n\r\n" + QByteArray(8192, 'x'));
        } else if (setup == "status 500") {
            server.add("HTTP/1.0 500 Internal Server Error\r\n\r\n");
            server.add("HTTP/1.0 500 Internal Server Error\r\n\r\n");
        } else if (setup == "garbage") {
            server.add("SSH-2.0-OpenSSH\r\n\r\n");
            server.add(LoginPage);
        }
        qputenv("ORLNTF_WEBMAIL_HOST", host.toLatin1());

        check.account("Alice", loginUrl(user, password));

        const AccountFetchResult& fetched = check.result;
        QCOMPARE(int(fetched.failure), reason);
        QCOMPARE(fetched.failed(), reason != int(FailureReason::None));
        AccountResult result;
        result.outcome =
            fetched.failed() ? AccountResult::Outcome::Failed : AccountResult::Outcome::NoNewMail;
        result.reason = fetched.failure;
        result.detail = fetched.failureText;
        QCOMPARE(result.reasonText(), text);
        // The inbox request goes out whatever became of the login.
        if (setup == "no folder") {
            QCOMPARE(server.requests.size(), 2);
            QVERIFY(server.requests.at(1).startsWith("GET /main/folders//inbox.htm HTTP/1.0\r\n"));
        }
    }
};

QTEST_GUILESS_MAIN(TestFailureReasons)
#include "test_failurereasons.moc"
