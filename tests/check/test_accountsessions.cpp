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

    // The session a delete may use: the one the last check opened for that very
    // record and left its form query with, under a description opened once.
    void deleteSessionOfTheRecord_data() {
        QTest::addColumn<QString>("history");
        QTest::addColumn<quint64>("asked");
        QTest::addColumn<bool>("given");
        QTest::newRow("opened for the record") << "open7 query" << quint64{7} << true;
        QTest::newRow("another record's") << "open7 query" << quint64{8} << false;
        QTest::newRow("no record") << "open0 query" << quint64{0} << false;
        QTest::newRow("no form query") << "open7" << quint64{7} << false;
        QTest::newRow("retired") << "open7 query retire" << quint64{7} << false;
        QTest::newRow("made, not opened") << "make query" << quint64{7} << false;
        QTest::newRow("opened for a second record") << "open7 query open8 query" << quint64{8} << false;
        QTest::newRow("twice before a clear, once after")
            << "open7 open8 clear open8 query" << quint64{8} << true;
    }
    void deleteSessionOfTheRecord() {
        QFETCH(QString, history);
        QFETCH(quint64, asked);
        QFETCH(bool, given);
        AccountSessions sessions;
        HttpClient* last = nullptr;
        for (const QString& step : history.split(' ')) {
            if (step.startsWith("open"))
                last = &sessions.open("A", step.mid(4).toULongLong());
            else if (step == "make")
                last = &sessions.session("A");
            else if (step == "query")
                sessions.setDeleteQuery("A", "http://host/inbox.htm?sid=1");
            else if (step == "retire")
                sessions.retire("A");
            else if (step == "clear")
                sessions.clear();
        }
        QCOMPARE(sessions.deleteSession("A", asked), given ? last : nullptr);
        QVERIFY(!sessions.deleteSession("B", asked));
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
