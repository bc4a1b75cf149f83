// SPDX-License-Identifier: MIT
// The accounts' sessions: one per profile, and never destroyed while a
// request or a check or delete on the stack may still use it.
#include "check/AccountSessions.h"
#include "check/HttpClient.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <optional>

class TestAccountSessions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void madeOnFirstUseWithTheBounds() {
        AccountSessions sessions;
        HttpClient::Bounds bounds;
        bounds.idleMs = 1234;
        sessions.setBounds(bounds);
        QVERIFY(!sessions.find("A"));

        HttpClient& a = sessions.session("A");

        QCOMPARE(&sessions.session("A"), &a);
        QCOMPARE(sessions.find("A"), &a);
        QVERIFY(sessions.find("B") == nullptr);
        QCOMPARE(a.bounds.idleMs, 1234);
        QVERIFY(a.onCookie); // the cookie handler keeps the account's session
        QVERIFY(!a.parent());
    }

    void deleteQueryBelongsToTheSession() {
        AccountSessions sessions;
        sessions.setDeleteQuery("A", "lost"); // no session: nothing to keep it with
        QCOMPARE(sessions.deleteQuery("A"), QString());
        sessions.session("A");
        sessions.setDeleteQuery("A", "q");
        QCOMPARE(sessions.deleteQuery("A"), QString("q"));
        sessions.retire("A");
        QCOMPARE(sessions.deleteQuery("A"), QString());
        QVERIFY(!sessions.find("A"));
    }

    // When a session let go is destroyed: at once when nothing may still use
    // it, otherwise once the hold or its request has ended.
    void releaseWaitsForItsUsers_data() {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("clearAll");
        QTest::newRow("retired, nothing holds it") << false << false;
        QTest::newRow("retired while held") << true << false;
        QTest::newRow("cleared while held") << true << true;
    }
    void releaseWaitsForItsUsers() {
        QFETCH(bool, held);
        QFETCH(bool, clearAll);
        AccountSessions sessions;
        QPointer<HttpClient> a = &sessions.session("A");
        QPointer<HttpClient> b = &sessions.session("B");
        {
            std::optional<AccountSessions::Hold> hold;
            if (held)
                hold.emplace(sessions);
            if (clearAll)
                sessions.clear();
            else
                sessions.retire("A");
            QVERIFY(!sessions.find("A"));
            QCOMPARE(bool(a), held);
            QCOMPARE(sessions.find("B") != nullptr, !clearAll);
        }
        QVERIFY(!a);
        QCOMPARE(bool(b), !clearAll);
    }

    // A session whose request waits is let go from inside the wait: it lives
    // until the request has ended, and is destroyed at the next release.
    void busySessionOutlivesItsRequest() {
        QTcpServer silent; // takes the connection and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        AccountSessions sessions;
        HttpClient& client = sessions.session("A");
        QPointer<HttpClient> watched = &client;
        client.url = QString("http://127.0.0.1:%1/").arg(silent.serverPort());
        bool stillThere = false;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            sessions.clear();
            stillThere = watched && watched->busy();
            sessions.abortRequests();
        });
        QVERIFY_THROWS_EXCEPTION(HttpError, client.blockingGet());
        QVERIFY(stillThere);
        QVERIFY(watched);
        QVERIFY(!sessions.find("A"));

        sessions.clear();
        QVERIFY(!watched);
    }
};

QTEST_GUILESS_MAIN(TestAccountSessions)
#include "test_accountsessions.moc"
