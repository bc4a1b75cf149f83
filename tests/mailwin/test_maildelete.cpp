// SPDX-License-Identifier: MIT
// The delete on the server, driven without a window: against the simulated
// web-mail server after a real check, and against small local servers.
#include "check/AccountFetch.h"
#include "check/AccountSessions.h"
#include "check/HttpClient.h"
#include "core/Activity.h"
#include "core/CheckOutcome.h"
#include "core/Config.h"
#include "core/MailList.h"
#include "core/MailListModel.h"
#include "mailwin/MailDeleter.h"
#include "store/ProfileStore.h"
#include "tests/mailwin/CheckedSession.h"
#include "tests/mailwin/MailRows.h"
#include "tests/support/AccountCheck.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SimLogin.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// Points the program's web-mail host at a local server for the life of a test.
class HostOverride {
public:
    explicit HostOverride(const QString& host) { qputenv("ORLNTF_WEBMAIL_HOST", host.toUtf8()); }
    ~HostOverride() { qunsetenv("ORLNTF_WEBMAIL_HOST"); }
};

// alice (profile A): three new messages, bob (profile B): two. Subjects sort
// as A1 B1 A2 B2 A3.
const char* const SimAccounts = "account | alice | pw1 | A1B2\n"
                                "new | 3K | 05/12/99 | Ann | apple\n"
                                "new | 4K | 05/12/99 | Ann | cherry\n"
                                "new | 5K | 05/12/99 | Ann | elder\n"
                                "account | bob | pw2 | C3D4\n"
                                "new | 1K | 05/01/99 | Dana | banana\n"
                                "new | 2K | 05/01/99 | Dana | date\n";

// The first line of every request the simulated server logged.
QStringList requestLines(const QString& logPath) {
    QStringList out;
    const QList<QByteArray> lines = readAll(logPath).split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines.at(i).startsWith("===== request "))
            out << QString::fromLatin1(lines.at(i + 1).trimmed());
    return out;
}

QStringList deleteRequests(const QString& logPath) {
    return requestLines(logPath).filter(QStringLiteral("del.x=Delete"));
}

// A request the simulated server logged: its first line and its cookies.
struct LoggedRequest {
    QString line;
    QStringList cookies; // the values of its Cookie lines, in order
};
QList<LoggedRequest> loggedRequests(const QString& logPath) {
    QList<LoggedRequest> out;
    bool inside = false;
    for (const QByteArray& raw : readAll(logPath).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("===== request ")) {
            out.append(LoggedRequest{});
            inside = true;
        } else if (line.startsWith("===== end of request ")) {
            inside = false;
        } else if (inside && out.last().line.isEmpty()) {
            out.last().line = QString::fromLatin1(line);
        } else if (inside && line.toLower().startsWith("cookie:")) {
            out.last().cookies << QString::fromLatin1(line.mid(7).trimmed());
        }
    }
    return out;
}

const QString OutOfDateText =
    QStringLiteral("The list is out of date: check mail again before deleting these messages.");

// Answers one request with a header and the body in pieces: the first piece at
// once, each further piece only when asked, so the client sees them one by one.
class PieceServer {
public:
    PieceServer(QByteArray header, QList<QByteArray> pieces)
        : m_header(std::move(header)), m_pieces(std::move(pieces)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            m_socket = m_server.nextPendingConnection();
            QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] {
                request += m_socket->readAll();
                if (m_next == 0 && request.contains("\r\n\r\n")) {
                    m_socket->write(m_header);
                    sendNext();
                }
            });
        });
    }
    void sendNext() {
        if (!m_socket || m_next >= m_pieces.size())
            return;
        m_socket->write(m_pieces.at(m_next++));
        if (m_next == m_pieces.size())
            m_socket->disconnectFromHost();
    }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    QByteArray request;

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_header;
    QList<QByteArray> m_pieces;
    qsizetype m_next = 0;
};

} // namespace

// Everything a delete works on, in a temporary program folder.
struct DeleteRig {
    TestFolder folder;
    CheckOutcome outcome;
    Activity activity;
    AccountSessions sessions;
    MailList list;
    FakeSecretStore secrets;
    ProfileStore profiles{secrets};
    FakeCursor cursor;
    FakeMessages messages;
    MailDeleter deleter{outcome, activity, sessions, list, profiles, cursor, messages};
    QList<int> counts;   // each new count of the run() calls
    QList<int> progress; // each progressChanged

    DeleteRig() {
        QObject::connect(&deleter, &MailDeleter::progressChanged, [this](int p) { progress << p; });
    }
    // Deletes the messages at these rows, as when they are the marked ones.
    void run(const QList<int>& marked) {
        const QObject during;
        QObject::connect(&outcome, &CheckOutcome::totalNewCountChanged, &during,
                         [this](int n) { counts << n; });
        deleter.run(messagesAt(list, marked));
    }
    // Profiles in the table and the list, in this order.
    void addProfiles(const QStringList& names) {
        QString error;
        QVERIFY2(profiles.loadProfiles(&error), qPrintable(error));
        for (const QString& name : names)
            QVERIFY2(profiles.addProfile(name, name.toLower(), "pw", true, &error), qPrintable(error));
    }
    // Rows as the check leaves them: one per (profile, msg), and the count of them.
    void fill(const QList<std::pair<QString, QString>>& rows) {
        fillList(list, rows);
        outcome.setTotalNewCount(static_cast<int>(rows.size()));
    }
    // What every delete leaves behind, however it ended.
    void verifyCleanedUp() const {
        QVERIFY(!activity.deleteRunning());
        QVERIFY(!list.sortLocked());
        QVERIFY(!QFile::exists(folder.file("temp.html")));
        QVERIFY(!cursor.busy);
        for (const QString& profile : {QStringLiteral("A"), QStringLiteral("B")}) {
            if (const HttpClient* client = sessions.find(profile)) {
                QVERIFY(!client->bodySink);
                QVERIFY(!client->onDocData);
            }
        }
    }
};

// Changes a field of a profile's record in the table file, as another program
// would, and loads the profiles again.
void changeRecord(DeleteRig& d, const QString& profile, const char* field, const QString& value) {
    DbfTable table;
    QVERIFY(table.openTable(d.folder.path(), "enotify.DBF"));
    std::optional<DbfRecord> record = table.find(profile);
    QVERIFY(record);
    record->setValue(QString::fromLatin1(field), value);
    QVERIFY(table.update(*record));
    table.closeTable();
    QVERIFY(d.profiles.loadProfiles());
}

// The rig after a real check of two accounts against the simulated server:
// logged-in sessions of A and B, their delete queries built from the inbox pages,
// one message of the list per new one.
struct SimRig {
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<HostOverride> host;
    std::unique_ptr<DeleteRig> d = std::make_unique<DeleteRig>();
    AccountCheck fetch{d->sessions, d->list}; // makes the sessions as the check does
    QString logPath;

    explicit SimRig(const QByteArray& accounts = SimAccounts) {
        logPath = d->folder.file("sim.log");
        const QString data = d->folder.file("accounts.sim");
        writeAll(data, accounts);
        sim = std::make_unique<SimProcess>(SimProgram, data, logPath);
        host = std::make_unique<HostOverride>(sim->hostPort());
    }
    bool ready() const { return sim->ready(); }

    // Profiles A (alice) and B (bob) in the table and the list, then one check.
    void check() {
        addProfiles();
        checkListed();
    }
    void addProfiles() {
        QString error;
        QVERIFY2(d->profiles.loadProfiles(&error), qPrintable(error));
        QVERIFY2(d->profiles.addProfile("A", "alice", "pw1", true, &error), qPrintable(error));
        QVERIFY2(d->profiles.addProfile("B", "bob", "pw2", true, &error), qPrintable(error));
    }
    // One check of every listed profile as the check cycle makes it: afresh,
    // each record through a session opened for it, with its own login name.
    void checkListed() {
        const QHash<QString, QString> passwords{{"alice", "pw1"}, {"bob", "pw2"}};
        d->sessions.clear();
        d->list.clear();
        d->outcome.setTotalNewCount(0);
        for (int position = 0; position < d->profiles.profileCount(); ++position) {
            const std::optional<Profile> profile = d->profiles.profileAt(position);
            QVERIFY(profile);
            fetch.account(d->profiles.profileNames().at(position),
                          loginUrl(profile->name, passwords.value(profile->name)),
                          d->profiles.recordKeyAt(position));
            QVERIFY(!fetch.result.failed());
            d->outcome.setTotalNewCount(d->outcome.totalNewCount() + fetch.result.newCount);
        }
        QVERIFY(!d->outcome.failed());
        QCOMPARE(d->outcome.totalNewCount(), 5);
    }

    // The subjects of the new messages the server holds now, alice's first, as
    // a check of its own sees them.
    QStringList serverSubjects() const {
        AccountSessions sessions;
        MailList list;
        AccountCheck check{sessions, list};
        check.account("alice", loginUrl("alice", "pw1"));
        check.account("bob", loginUrl("bob", "pw2"));
        return columnCells(list, MailList::SubjectColumn);
    }
    // The cookies the check sent for the inbox of that folder.
    QStringList checkCookies(const QString& folder) const {
        for (const LoggedRequest& request : loggedRequests(logPath))
            if (request.line.startsWith("GET /main/folders/" + folder + "/inbox.htm") &&
                !request.line.contains("del.x"))
                return request.cookies;
        return {};
    }

    // The request line the delete should send for the given rows of one account.
    QString expected(const QString& profile, const QStringList& msgs) const {
        const QString address = d->sessions.deleteQuery(profile) + "&del.x=Delete&" + msgs.join('&');
        return "GET " + address.mid(QString("http://" + webMailHost()).size()) + " HTTP/1.0";
    }
    // The msg part of the message with a subject.
    QString msgOf(const QString& subject) const {
        for (const MailMessage& message : d->list.messages())
            if (message.subject == subject)
                return message.msg;
        return {};
    }
};

class TestMailDelete : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Groups are runs of marked rows of one profile in the list's order.
    void groups_data() {
        QTest::addColumn<bool>("sortBySubject");
        QTest::addColumn<QList<int>>("marks");
        // Per request: the profile, then the subjects of its rows.
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QList<int>>("counts");
        using L = QList<int>;
        QTest::newRow("A1 A2 then B1: two requests")
            << false << L{0, 1, 3} << QStringList{"A apple cherry", "B banana"}
            << QStringList{"elder", "date"} << L{4, 3, 2};
        QTest::newRow("A1 B1 A2: three requests")
            << true << L{0, 1, 2} << QStringList{"A apple", "B banana", "A cherry"}
            << QStringList{"date", "elder"} << L{4, 3, 2};
        QTest::newRow("an unmarked row does not split a group")
            << false << L{0, 2} << QStringList{"A apple elder"} << QStringList{"cherry", "banana", "date"}
            << L{4, 3};
        QTest::newRow("rows 2 and 4 of five") << false << L{1, 3} << QStringList{"A cherry", "B banana"}
                                              << QStringList{"apple", "elder", "date"} << L{4, 3};
    }
    void groups() {
        QFETCH(bool, sortBySubject);
        QFETCH(QList<int>, marks);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, remaining);
        QFETCH(QList<int>, counts);
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        DeleteRig& d = *rig.d;
        if (sortBySubject)
            QVERIFY(d.list.sortByColumn(MailList::SubjectColumn, Qt::AscendingOrder));
        QStringList expected;
        for (const QString& request : requests) {
            const QStringList parts = request.split(' ');
            QStringList msgs;
            for (const QString& subject : parts.mid(1))
                msgs << rig.msgOf(subject);
            expected << rig.expected(parts.at(0), msgs);
        }
        const int before = static_cast<int>(deleteRequests(rig.logPath).size());
        writeAll(d.folder.file("temp.html"), "scratch");

        d.run(marks);

        QCOMPARE(deleteRequests(rig.logPath).mid(before), expected);
        QCOMPARE(columnCells(d.list, MailList::SubjectColumn), remaining);
        QCOMPARE(d.counts, counts);
        QCOMPARE(d.outcome.totalNewCount(), static_cast<int>(remaining.size()));
        QCOMPARE(d.cursor.calls.last(), QString("Normal"));
        d.verifyCleanedUp();
    }

    // The server really lost the messages: its answer, the inbox without them,
    // is in temp2.html, readable by the user only.
    void deletedOnTheServer() {
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        rig.d->run({0, 3});
        QFile answer(rig.d->folder.file("temp2.html"));
        QVERIFY(answer.open(QIODevice::ReadOnly));
        const QByteArray page = answer.readAll();
        QVERIFY(page.contains("name=\"fl2\" value=\"C3D4\""));
        QVERIFY(!page.contains("name=\"m1\""));
        QVERIFY(!page.contains("A1B2"));
        QCOMPARE(answer.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // After two deletes temp2.html holds the last answer only.
    void secondDeleteReplacesTheAnswer() {
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        DeleteRig& d = *rig.d;
        d.run({3}); // banana
        QFile first(d.folder.file("temp2.html"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QVERIFY(first.readAll().contains("C3D4"));
        first.close();
        d.run({0}); // apple
        QFile second(d.folder.file("temp2.html"));
        QVERIFY(second.open(QIODevice::ReadOnly));
        const QByteArray page = second.readAll();
        QVERIFY(page.contains("A1B2"));
        QVERIFY(!page.contains("C3D4"));
        QCOMPARE(columnCells(d.list, MailList::SubjectColumn), (QStringList{"cherry", "elder", "date"}));
        QCOMPARE(deleteRequests(rig.logPath).size(), 2);
    }

    // A delete goes only through the session the check opened for the row's
    // own profile record. Rows whose profile changed since then send nothing,
    // stay listed and bring one message; the other rows go on as usual.
    void onlyTheRowsOwnSession_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<int>>("marks");
        // Per request: the account, then the subjects of its rows.
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("outOfDate");
        using L = QList<int>;
        using S = QStringList;
        // The list after the check: apple cherry elder (A, alice), banana date (B, bob).
        QTest::newRow("first profile deleted, the other's row marked")
            << "delete A" << L{3} << S{"bob banana"} << S{"apple", "cherry", "elder", "date"} << false;
        QTest::newRow("first profile deleted, rows of both marked")
            << "delete A" << L{0, 3} << S{"bob banana"} << S{"apple", "cherry", "elder", "date"} << true;
        QTest::newRow("the row's own profile deleted")
            << "delete B" << L{3} << S{} << S{"apple", "cherry", "elder", "banana", "date"} << true;
        QTest::newRow("deleted and added again") << "delete and add A" << L{0, 3} << S{"bob banana"}
                                                 << S{"apple", "cherry", "elder", "date"} << true;
        QTest::newRow("renamed") << "rename A" << L{0, 1, 3} << S{"bob banana"}
                                 << S{"apple", "cherry", "elder", "date"} << true;
        QTest::newRow("one added in front") << "add in front" << L{0, 3} << S{"alice apple", "bob banana"}
                                            << S{"cherry", "elder", "date"} << false;
        QTest::newRow("session gone")
            << "retire A" << L{0, 3} << S{"bob banana"} << S{"apple", "cherry", "elder", "date"} << true;
        QTest::newRow("another record takes the description")
            << "B named A" << L{0, 3} << S{} << S{"apple", "cherry", "elder", "banana", "date"} << true;
        // The rows already taken off come back, after the others.
        QTest::newRow("profile deleted while the delete runs")
            << "delete A during" << L{0, 1, 3} << S{"bob banana"} << S{"elder", "date", "apple", "cherry"}
            << true;
    }
    void onlyTheRowsOwnSession() {
        QFETCH(QString, change);
        QFETCH(QList<int>, marks);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, listed);
        QFETCH(bool, outOfDate);
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        DeleteRig& d = *rig.d;
        const QStringList everything = rig.serverSubjects();
        QHash<QString, QString> msgOf;
        for (const MailMessage& message : d.list.messages())
            msgOf.insert(message.subject, message.msg);
        const QHash<QString, QString> folderOf{{"alice", "A1B2"}, {"bob", "C3D4"}};
        QHash<QString, QStringList> cookiesOf;
        for (const QString& folder : folderOf)
            cookiesOf.insert(folder, rig.checkCookies(folder));

        QString error;
        bool deleteDuring = false;
        if (change == "delete A" || change == "delete A during") {
            deleteDuring = change.endsWith("during");
            if (!deleteDuring)
                QVERIFY2(d.profiles.deleteProfile("A", &error), qPrintable(error));
        } else if (change == "delete B") {
            QVERIFY2(d.profiles.deleteProfile("B", &error), qPrintable(error));
        } else if (change == "delete and add A") {
            QVERIFY2(d.profiles.deleteProfile("A", &error), qPrintable(error));
            QVERIFY2(d.profiles.addProfile("A", "alice", "pw1", true, &error), qPrintable(error));
        } else if (change == "rename A") {
            changeRecord(d, "A", "Profile", "AX");
            QCOMPARE(d.profiles.profileNames(), (QStringList{"AX", "B"}));
        } else if (change == "add in front") {
            QVERIFY2(d.profiles.addProfile("0", "carol", "pw3", true, &error), qPrintable(error));
            QVERIFY(d.profiles.loadProfiles()); // read again: table order
            QCOMPARE(d.profiles.profileNames(), (QStringList{"0", "A", "B"}));
        } else if (change == "retire A") {
            d.sessions.retire("A");
        } else if (change == "B named A") {
            changeRecord(d, "B", "Profile", "A");
            QCOMPARE(d.profiles.profileNames(), (QStringList{"A", "A"}));
        }
        connect(&d.list, &MailList::removed, this, [&] {
            if (std::exchange(deleteDuring, false))
                QVERIFY(d.profiles.deleteProfile("A"));
        });
        const qsizetype before = loggedRequests(rig.logPath).size();

        d.run(marks);

        // Exactly the requests due, each with its account's folder and cookies.
        const QList<LoggedRequest> requests = loggedRequests(rig.logPath).mid(before);
        QCOMPARE(requests.size(), sent.size());
        QStringList deleted;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            const QStringList parts = sent.at(i).split(' ');
            const QString folder = folderOf.value(parts.at(0));
            QStringList msgs;
            for (const QString& subject : parts.mid(1))
                msgs << msgOf.value(subject);
            deleted << parts.mid(1);
            const QString& line = requests.at(i).line;
            QVERIFY2(line.startsWith("GET /main/folders/" + folder + "/inbox.htm?"), qPrintable(line));
            QVERIFY2(line.endsWith("&del.x=Delete&" + msgs.join('&') + " HTTP/1.0"), qPrintable(line));
            QCOMPARE(requests.at(i).cookies, cookiesOf.value(folder));
            QVERIFY(!requests.at(i).cookies.isEmpty());
        }
        QCOMPARE(columnCells(d.list, MailList::SubjectColumn), listed);
        QCOMPARE(d.outcome.totalNewCount(), static_cast<int>(listed.size()));
        QCOMPARE(d.messages.errors, outOfDate ? QStringList{OutOfDateText} : QStringList{});
        d.verifyCleanedUp();
        // The server lost the messages sent and no other.
        QStringList left = everything;
        for (const QString& subject : deleted)
            left.removeOne(subject);
        QCOMPARE(rig.serverSubjects(), left);
    }

    // One description used by two records that the check logged in one after
    // the other: their rows cannot be told apart, so none of them is deleted,
    // not even once one of the records is gone.
    void descriptionUsedTwice_data() {
        QTest::addColumn<int>("deletedAt"); // the record deleted after the check; -1 none
        QTest::newRow("both listed") << -1;
        QTest::newRow("first record deleted since") << 0;
        QTest::newRow("second record deleted since") << 1;
    }
    void descriptionUsedTwice() {
        QFETCH(int, deletedAt);
        SimRig rig;
        QVERIFY(rig.ready());
        rig.addProfiles();
        DeleteRig& d = *rig.d;
        changeRecord(d, "B", "Profile", "A");
        QCOMPARE(d.profiles.profileNames(), (QStringList{"A", "A"}));
        rig.checkListed();
        QCOMPARE(columnCells(d.list, MailList::ProfileColumn), QStringList(5, "A"));
        const QStringList everything = rig.serverSubjects();
        if (deletedAt >= 0)
            QVERIFY(d.profiles.deleteProfileAt(deletedAt));
        const qsizetype before = loggedRequests(rig.logPath).size();

        d.run({0, 3}); // apple (alice) and banana (bob)

        QCOMPARE(loggedRequests(rig.logPath).size(), before);
        QCOMPARE(d.list.size(), 5);
        QCOMPARE(d.outcome.totalNewCount(), 5);
        QCOMPARE(d.messages.errors, QStringList{OutOfDateText});
        QCOMPARE(rig.serverSubjects(), everything);
        d.verifyCleanedUp();
    }

    // A group that cannot be or is not answered loses its rows all the same,
    // silently, and the next group is still sent.
    void failingGroup_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("requested");
        QTest::newRow("server answers 404") << "404" << true;
        QTest::newRow("host does not resolve") << "unresolvable" << false;
        QTest::newRow("closed port") << "refused" << false;
        QTest::newRow("profile on another server") << "server" << false;
    }
    void failingGroup() {
        QFETCH(QString, failure);
        QFETCH(bool, requested);
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        DeleteRig& d = *rig.d;
        const QString query = d.sessions.deleteQuery("A").section('?', 1);
        const auto setQuery = [&](const QString& address) { d.sessions.setDeleteQuery("A", address); };
        QTcpServer closed;
        if (failure == "404") {
            setQuery("http://" + webMailHost() + "/no/such/page.htm?" + query);
        } else if (failure == "unresolvable") {
            setQuery("http://no-such-host.invalid/main/folders/A1B2/inbox.htm?" + query);
        } else if (failure == "refused") {
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            const quint16 port = closed.serverPort();
            closed.close();
            setQuery(QString("http://127.0.0.1:%1/inbox.htm?").arg(port) + query);
        } else if (failure == "server") {
            changeRecord(d, "A", "Server", "elsewhere.example");
            QCOMPARE(d.profiles.readProfile("A")->server, QString("elsewhere.example"));
        }
        const QStringList before = requestLines(rig.logPath);

        d.run({0, 1, 3}); // apple cherry | banana

        const QStringList sent = requestLines(rig.logPath).mid(before.size());
        QCOMPARE(sent.size(), requested ? 2 : 1);
        QCOMPARE(sent.last(), rig.expected("B", {"m1=checked&id1=1001&fl1=C3D4"}));
        QCOMPARE(columnCells(d.list, MailList::SubjectColumn), (QStringList{"elder", "date"}));
        QCOMPARE(d.outcome.totalNewCount(), 2);
        QVERIFY(d.messages.errors.isEmpty());
        d.verifyCleanedUp();
    }

    // Nothing marked: no request, no row taken off; the scratch file goes all the same.
    void nothingMarked() {
        DeleteRig d;
        d.addProfiles({"A"});
        d.fill({{"A", "m1"}, {"A", "m2"}});
        writeAll(d.folder.file("temp.html"), "scratch");
        d.run({});
        QCOMPARE(d.list.size(), 2);
        QCOMPARE(d.outcome.totalNewCount(), 2);
        QVERIFY(d.counts.isEmpty());
        QCOMPARE(d.progress, (QList<int>{0}));
        QVERIFY(!QFile::exists(d.folder.file("temp2.html")));
        d.verifyCleanedUp();
    }

    // The last listed message leaves an empty list under its headings.
    void lastMessageLeavesAnEmptyList() {
        DeleteRig d;
        MailListModel model(d.list);
        QVERIFY(leaveCheckedSession(d.profiles, d.sessions, "A", ClosedPortQuery));
        d.fill({{"A", "m1"}});
        d.run({0});
        QCOMPARE(d.outcome.totalNewCount(), 0);
        QCOMPARE(d.counts, QList<int>{0});
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.headerData(MailList::ProfileColumn, Qt::Horizontal).toString(), QString("Profile"));
    }

    // Marks changed, a sort and a second delete asked for while a request waits
    // change nothing about what is deleted.
    void listStaysStillDuringTheDelete() {
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        DeleteRig& d = *rig.d;
        bool inside = false;
        bool sorted = true;
        connect(&d.list, &MailList::removed, this, [&] {
            if (!d.activity.deleteRunning() || inside)
                return;
            inside = true;
            sorted = d.list.sortByColumn(MailList::SubjectColumn, Qt::DescendingOrder);
            d.run({2, 3});
        });
        d.run({0, 1}); // apple cherry
        QVERIFY(inside);
        QVERIFY(!sorted);
        QCOMPARE(
            deleteRequests(rig.logPath),
            QStringList{rig.expected("A", {"m1=checked&id1=1001&fl1=A1B2", "m2=checked&id2=1002&fl2=A1B2"})});
        QCOMPARE(columnCells(d.list, MailList::SubjectColumn), (QStringList{"elder", "banana", "date"}));
    }

    // The progress is each piece's share of the announced length, halves to even.
    void progress_data() {
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("shares of eight bytes")
            << QByteArray("Content-Length: 8\r\n") << QList<QByteArray>{"a", "bcd", "efgh"}
            << QList<int>{12, 38, 50};
        QTest::newRow("no length announced") << QByteArray() << QList<QByteArray>{"abcd"} << QList<int>{0};
        QTest::newRow("length zero") << QByteArray("Content-Length: 0\r\n") << QList<QByteArray>{"ab"}
                                     << QList<int>{0};
    }
    void progress() {
        QFETCH(QByteArray, length);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<int>, shown);
        PieceServer server("HTTP/1.0 200 OK\r\n" + length + "Content-Type: text/html\r\n\r\n", pieces);
        HostOverride host(server.hostPort());
        DeleteRig d;
        d.addProfiles({"A"});
        d.fill({{"A", "m1=checked"}, {"A", "m2=checked"}});
        QVERIFY(leaveCheckedSession(d.profiles, d.sessions, "A",
                                    "http://" + server.hostPort() + "/inbox.htm?sid=7"));
        HttpClient& client = *d.sessions.find("A");
        // Every position starts at 0, then the request; each piece asks for the next.
        QList<int> whileSending;
        connect(&d.deleter, &MailDeleter::progressChanged, this, [&](int percent) {
            if (client.busy()) {
                whileSending << percent;
                server.sendNext();
            }
        });
        d.run({0});

        QVERIFY(server.request.startsWith("GET /inbox.htm?sid=7&del.x=Delete&m1=checked HTTP/1.0\r\n"));
        QCOMPARE(whileSending, shown);
        QFile answer(d.folder.file("temp2.html"));
        QVERIFY(answer.open(QIODevice::ReadOnly));
        QCOMPARE(answer.readAll(), pieces.join());
        d.verifyCleanedUp();
    }

    // The program ending in the middle of a delete sends nothing more.
    void programEndsDuringTheDelete() {
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        DeleteRig& d = *rig.d;
        connect(&d.list, &MailList::removed, this, [&] { d.activity.setShutdown(Shutdown::Requested); });
        const QStringList before = requestLines(rig.logPath);
        d.run({0, 3}); // apple | banana
        QCOMPARE(requestLines(rig.logPath), before);
        d.verifyCleanedUp();
    }

    // An answer file that cannot be created ends the delete: the failure is
    // thrown on, after the clean-up; the rows already off stay off.
    void answerFileCannotBeCreated() {
        DeleteRig d;
        d.addProfiles({"A", "B"});
        d.fill({{"A", "m1"}, {"A", "m2"}, {"B", "m3"}, {"B", "m4"}});
        for (const QString& profile : {QStringLiteral("A"), QStringLiteral("B")})
            QVERIFY(leaveCheckedSession(d.profiles, d.sessions, profile, ClosedPortQuery));
        QVERIFY(QDir(d.folder.path()).mkpath("temp2.html/x"));
        QString error;
        try {
            d.run({0, 2}); // A | B
        } catch (const std::runtime_error& e) {
            error = QString::fromUtf8(e.what());
        }
        QVERIFY2(error.contains("temp2.html"), qPrintable(error));
        // m1 was taken off before its request was due; m4 was never reached.
        QCOMPARE(columnCells(d.list, MailList::MsgColumn), (QStringList{"m2", "m3", "m4"}));
        QCOMPARE(d.outcome.totalNewCount(), 3);
        d.verifyCleanedUp();
    }
};

QTEST_GUILESS_MAIN(TestMailDelete)
#include "test_maildelete.moc"
