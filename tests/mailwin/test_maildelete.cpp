// SPDX-License-Identifier: MIT
#include "MailWindowFixture.h"

#include "AccountFetch.h"
#include "Config.h"
#include "HttpClient.h"
#include "SimProcess.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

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

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// The first line of every request the simulated server logged.
QStringList requestLines(const QString& logPath) {
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines.at(i).startsWith("===== request "))
            out << QString::fromLatin1(lines.at(i + 1).trimmed());
    return out;
}

QStringList deleteRequests(const QString& logPath) {
    return requestLines(logPath).filter(QStringLiteral("del.x=Delete"));
}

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

// A new-mail window after a real check of the two accounts against the
// simulated server: logged-in clients in slots 1 and 2, formQuery built from
// the inbox pages, one grid row per new message.
struct SimRig {
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<HostOverride> host;
    std::unique_ptr<MailWindow> w;
    QObject owner;
    QString logPath;

    explicit SimRig(const QByteArray& accounts = SimAccounts) {
        w = std::make_unique<MailWindow>();
        logPath = w->folder.file("sim.log");
        const QString data = writeFile(w->folder.file("accounts.sim"), accounts);
        sim = std::make_unique<SimProcess>(QStringLiteral(WEBMAIL_SIM), data, logPath);
        host = std::make_unique<HostOverride>(sim->hostPort());
    }
    bool ready() const { return sim->ready(); }

    // Profiles A (alice) and B (bob) in the table and the list, then one check.
    void check() {
        QString error;
        QVERIFY2(w->profiles.loadProfiles(&error), qPrintable(error));
        QVERIFY2(w->profiles.addProfile("A", "alice", "pw1", true, &error), qPrintable(error));
        QVERIFY2(w->profiles.addProfile("B", "bob", "pw2", true, &error), qPrintable(error));
        const QList<std::pair<QString, QString>> logins{{"alice", "pw1"}, {"bob", "pw2"}};
        w->grid.reset();
        w->state.totalNewCount = 0;
        for (int slot = 1; slot <= 2; ++slot) {
            auto* client = new HttpClient(&owner);
            client->onCookie = acceptCookie;
            const auto& [user, pass] = logins.at(slot - 1);
            client->url = "http://" + webMailHost() + "/prog/login?user=" + user + "&pass=" + pass;
            w->state.slot(slot).client = client;
            w->state.slot(slot).owned = true;
            w->state.currentSlot = slot;
            w->state.currentProfile = w->profiles.profileNames().at(slot - 1);
            fetchAccount(w->state, w->grid, w->pageLines, w->rowLines);
            w->state.totalNewCount += w->state.accountNewCount;
        }
        w->grid.removeLastRow();
        QVERIFY(!w->state.checkFailed);
        QCOMPARE(w->state.totalNewCount, 5);
        w->form.setHeading(QStringLiteral("You have %1 new E-mail !!").arg(w->state.totalNewCount));
        w->form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w->form));
    }

    // The request line the delete should send for the given rows of one account.
    QString expected(int slot, const QStringList& msgs) const {
        const QString address = w->state.slot(slot).formQuery + "&del.x=Delete&" + msgs.join('&');
        return "GET " + address.mid(QString("http://" + webMailHost()).size()) + " HTTP/1.0";
    }
    // The Msg cell of the grid row holding a subject.
    QString msgOf(const QString& subject) const {
        for (int r = 1; r < w->grid.rowCount(); ++r)
            if (w->grid.cell(MailGrid::SubjectColumn, r) == subject)
                return w->grid.cell(MailGrid::MsgColumn, r);
        return {};
    }
};

class TestMailDelete : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("QT_LOGGING_RULES", "qt.qpa.*=false"); }

    // Groups are runs of marked rows of one profile in the list's order.
    void groups_data() {
        QTest::addColumn<bool>("sortBySubject");
        QTest::addColumn<QList<int>>("marks");
        // Per request: the slot, then the subjects of its rows.
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QStringList>("headings");
        using L = QList<int>;
        QTest::newRow("A1 A2 then B1: two requests")
            << false << L{1, 2, 4} << QStringList{"1 apple cherry", "2 banana"}
            << QStringList{"elder", "date"} << QStringList{"5", "4", "3", "2"};
        QTest::newRow("A1 B1 A2: three requests")
            << true << L{1, 2, 3} << QStringList{"1 apple", "2 banana", "1 cherry"}
            << QStringList{"date", "elder"} << QStringList{"5", "4", "3", "2"};
        QTest::newRow("an unmarked row does not split a group")
            << false << L{1, 3} << QStringList{"1 apple elder"} << QStringList{"cherry", "banana", "date"}
            << QStringList{"5", "4", "3"};
        QTest::newRow("rows 2 and 4 of five")
            << false << L{2, 4} << QStringList{"1 cherry", "2 banana"}
            << QStringList{"apple", "elder", "date"} << QStringList{"5", "4", "3"};
    }
    void groups() {
        QFETCH(bool, sortBySubject);
        QFETCH(QList<int>, marks);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, remaining);
        QFETCH(QStringList, headings);
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        MailWindow& w = *rig.w;
        if (sortBySubject)
            QVERIFY(w.grid.sortByColumn(MailGrid::SubjectColumn, true));
        w.mark(marks);
        QStringList expected;
        for (const QString& request : requests) {
            const QStringList parts = request.split(' ');
            QStringList msgs;
            for (const QString& subject : parts.mid(1))
                msgs << rig.msgOf(subject);
            expected << rig.expected(parts.at(0).toInt(), msgs);
        }
        // The count in the heading each time the list changes, and at the end.
        QStringList seen{"5"};
        const auto note = [&] {
            const QString n = w.heading().section(' ', 2, 2);
            if (seen.last() != n)
                seen << n;
        };
        connect(&w.grid, &MailGrid::rowsChanged, this, note);
        QSignalSpy finished(&w.form, &NewMailWindow::deleteFinished);
        const int before = static_cast<int>(deleteRequests(rig.logPath).size());
        QFile::remove(w.folder.file("temp.html"));
        writeFile(w.folder.file("temp.html"), "scratch");

        w.deleteButton()->click();
        note();

        QCOMPARE(deleteRequests(rig.logPath).mid(before), expected);
        QCOMPARE(w.column(MailGrid::SubjectColumn), remaining);
        QCOMPARE(seen, headings);
        QCOMPARE(w.state.totalNewCount, static_cast<int>(remaining.size()));
        QCOMPARE(w.heading(), QString("You have %1 new E-mail !!").arg(remaining.size()));
        QCOMPARE(w.marked(), QList<int>{1});
        QCOMPARE(w.grid.currentRow(), 1);
        QVERIFY(w.form.isVisible());
        QVERIFY(w.progress()->isHidden());
        QCOMPARE(w.progress()->value(), 0);
        QVERIFY(!w.state.deleteInProgress);
        QVERIFY(!w.grid.sortLocked());
        QCOMPARE(finished.count(), 1);
        QVERIFY(w.messages.errors.isEmpty());
        QVERIFY(!QFile::exists(w.folder.file("temp.html")));
        QCOMPARE(w.cursor.calls.last(), QString("Normal"));
        QVERIFY(!w.cursor.busy);
        for (int slot = 1; slot <= 2; ++slot) {
            QVERIFY(!w.state.slot(slot).client->bodySink);
            QVERIFY(!w.state.slot(slot).client->onDocData);
        }
    }

    // The server really lost the messages: a new check finds only the rest.
    void deletedOnTheServer() {
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        rig.w->mark({1, 4});
        rig.w->deleteButton()->click();
        // The answer to the last request is bob's inbox without banana.
        QFile answer(rig.w->folder.file("temp2.html"));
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
        MailWindow& w = *rig.w;
        w.mark({4}); // banana
        w.deleteButton()->click();
        QFile first(w.folder.file("temp2.html"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QVERIFY(first.readAll().contains("C3D4"));
        first.close();
        w.mark({1}); // apple
        w.deleteButton()->click();
        QFile second(w.folder.file("temp2.html"));
        QVERIFY(second.open(QIODevice::ReadOnly));
        const QByteArray page = second.readAll();
        QVERIFY(page.contains("A1B2"));
        QVERIFY(!page.contains("C3D4"));
        QCOMPARE(w.column(MailGrid::SubjectColumn), (QStringList{"cherry", "elder", "date"}));
        QCOMPARE(deleteRequests(rig.logPath).size(), 2);
    }

    void onlyMessage_data() {
        QTest::addColumn<bool>("autoCheck");
        QTest::newRow("automatic checks on") << true;
        QTest::newRow("automatic checks off") << false;
    }
    void onlyMessage() {
        QFETCH(bool, autoCheck);
        SimRig rig("account | alice | pw1 | A1B2\nnew | 3K | 05/12/99 | Ann | apple\n"
                   "account | bob | pw2 | C3D4\nread | 1K | 05/01/99 | Dana | old\n");
        QVERIFY(rig.ready());
        MailWindow& w = *rig.w;
        // One new message: the check below expects five, so fill by hand.
        QString error;
        QVERIFY(w.profiles.loadProfiles(&error));
        QVERIFY(w.profiles.addProfile("A", "alice", "pw1", true, &error));
        w.grid.reset();
        auto* client = new HttpClient(&rig.owner);
        client->onCookie = acceptCookie;
        client->url = "http://" + webMailHost() + "/prog/login?user=alice&pass=pw1";
        w.state.slot(1).client = client;
        w.state.slot(1).owned = true;
        w.state.currentSlot = 1;
        w.state.currentProfile = "A";
        fetchAccount(w.state, w.grid, w.pageLines, w.rowLines);
        w.grid.removeLastRow();
        QCOMPARE(w.grid.dataRowCount(), 1);
        w.state.totalNewCount = 1;
        w.opts.autoCheck = autoCheck;
        w.form.show();
        w.mark({1});

        w.deleteButton()->click();

        QCOMPARE(deleteRequests(rig.logPath).size(), 1);
        QCOMPARE(w.state.totalNewCount, 0);
        QCOMPARE(w.heading(), QString("You have 0 new E-mail !!"));
        QVERIFY(w.form.isHidden());
        QCOMPARE(w.checkTimer.isActive(), autoCheck);
        // The header and one empty row stay.
        QCOMPARE(w.grid.rowCount(), 2);
        QVERIFY(w.grid.cell(MailGrid::MsgColumn, 1).isEmpty());
    }

    // A group that cannot be or is not answered loses its rows all the same,
    // silently, and the next group is still sent.
    void failingGroup_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("requested");
        QTest::newRow("server answers 404") << "404" << true;
        QTest::newRow("host does not resolve") << "unresolvable" << false;
        QTest::newRow("closed port") << "refused" << false;
        QTest::newRow("profile not in the list") << "noslot" << false;
        QTest::newRow("profile on another server") << "server" << false;
        QTest::newRow("slot holds no client") << "unowned" << false;
    }
    void failingGroup() {
        QFETCH(QString, failure);
        QFETCH(bool, requested);
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        MailWindow& w = *rig.w;
        ClientSlot& a = w.state.slot(1);
        const QString query = a.formQuery.section('?', 1);
        if (failure == "404") {
            a.formQuery = "http://" + webMailHost() + "/no/such/page.htm?" + query;
        } else if (failure == "unresolvable") {
            a.formQuery = "http://no-such-host.invalid/main/folders/A1B2/inbox.htm?" + query;
        } else if (failure == "refused") {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            a.formQuery = QString("http://127.0.0.1:%1/inbox.htm?").arg(closed.serverPort()) + query;
        } else if (failure == "noslot") {
            // Profile A is listed under another name now, so it has no slot.
            DbfTable& table = w.profiles.table();
            table.find("A");
            QVERIFY(table.found());
            table.edit();
            table.setField("Profile", "AX");
            QVERIFY(table.post());
            QVERIFY(w.profiles.loadProfiles());
            QCOMPARE(w.profiles.profileNames(), (QStringList{"AX", "B"}));
        } else if (failure == "server") {
            DbfTable& table = w.profiles.table();
            table.find("A");
            QVERIFY(table.found());
            table.edit();
            table.setField("Server", "elsewhere.example");
            QVERIFY(table.post());
        } else if (failure == "unowned") {
            a.owned = false;
        }
        w.mark({1, 2, 4}); // apple cherry | banana
        const QStringList before = requestLines(rig.logPath);

        w.deleteButton()->click();

        const QStringList sent = requestLines(rig.logPath).mid(before.size());
        QCOMPARE(sent.size(), requested ? 2 : 1);
        QCOMPARE(sent.last(), rig.expected(2, {"m1=checked&id1=1001&fl1=C3D4"}));
        QCOMPARE(w.column(MailGrid::SubjectColumn), (QStringList{"elder", "date"}));
        QCOMPARE(w.state.totalNewCount, 2);
        QVERIFY(w.messages.errors.isEmpty());
        QVERIFY(w.form.isVisible());
        QVERIFY(!w.state.deleteInProgress);
    }

    void nothingMarked() {
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        MailWindow& w = *rig.w;
        w.grid.clearMarks();
        const QStringList before = requestLines(rig.logPath);
        QSignalSpy finished(&w.form, &NewMailWindow::deleteFinished);
        w.deleteButton()->click();
        QCOMPARE(requestLines(rig.logPath), before);
        QCOMPARE(w.grid.dataRowCount(), 5);
        QCOMPARE(w.state.totalNewCount, 5);
        QCOMPARE(w.marked(), QList<int>{1});
        QVERIFY(w.form.isVisible());
        QVERIFY(w.progress()->isHidden());
        QCOMPARE(finished.count(), 1);
    }

    // Marks changed and header clicks while the request waits change nothing
    // about what is deleted; the window refuses to close meanwhile.
    void listStaysStillDuringTheDelete() {
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        MailWindow& w = *rig.w;
        w.mark({1, 2}); // apple cherry
        bool sorted = false;
        bool closed = true;
        bool again = false;
        connect(&w.grid, &MailGrid::rowsChanged, this, [&] {
            if (!w.state.deleteInProgress || sorted)
                return;
            sorted = true;
            // Inside the delete: sort, re-mark, try to close and press again.
            w.grid.sortByColumn(MailGrid::SubjectColumn, false);
            w.mark({3, 4});
            closed = w.form.close();
            QSignalSpy inner(&w.form, &NewMailWindow::deleteFinished);
            w.form.onDeleteClicked();
            again = inner.count() > 0;
        });
        w.deleteButton()->click();
        QVERIFY(sorted);
        QVERIFY(!closed);
        QVERIFY(!again);
        QCOMPARE(deleteRequests(rig.logPath), QStringList{rig.expected(1, {"m1=checked&id1=1001&fl1=A1B2",
                                                                           "m2=checked&id2=1002&fl2=A1B2"})});
        QCOMPARE(w.column(MailGrid::SubjectColumn), (QStringList{"elder", "banana", "date"}));
    }

    // The bar shows each piece's share of the announced length, halves to even.
    void progress_data() {
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("shares of eight bytes")
            << QByteArray("Content-Length: 8\r\n") << QList<QByteArray>{"a", "bcd", "efgh"}
            << QList<int>{12, 38, 50};
        QTest::newRow("no length announced") << QByteArray() << QList<QByteArray>{"abcd"} << QList<int>{};
        QTest::newRow("length zero") << QByteArray("Content-Length: 0\r\n") << QList<QByteArray>{"ab"}
                                     << QList<int>{};
    }
    void progress() {
        QFETCH(QByteArray, length);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<int>, shown);
        PieceServer server("HTTP/1.0 200 OK\r\n" + length + "Content-Type: text/html\r\n\r\n", pieces);
        MailWindow w;
        HostOverride host(server.hostPort());
        QString error;
        QVERIFY2(w.profiles.loadProfiles(&error), qPrintable(error));
        QVERIFY2(w.profiles.addProfile("A", "alice", "pw1", true, &error), qPrintable(error));
        w.fill({{"A", "m1=checked"}, {"A", "m2=checked"}});
        HttpClient client;
        w.state.slot(1).client = &client;
        w.state.slot(1).owned = true;
        w.state.slot(1).formQuery = "http://" + server.hostPort() + "/inbox.htm?sid=7";
        w.form.show();
        QList<int> values;
        QList<bool> visible;
        connect(w.progress(), &QProgressBar::valueChanged, this, [&](int value) {
            if (!w.state.deleteInProgress)
                return;
            values << value;
            visible << w.progress()->isVisible();
            server.sendNext();
        });
        w.mark({1});

        w.deleteButton()->click();

        QVERIFY(server.request.startsWith("GET /inbox.htm?sid=7&del.x=Delete&m1=checked HTTP/1.0\r\n"));
        QCOMPARE(values, shown);
        QCOMPARE(visible, QList<bool>(shown.size(), true));
        QVERIFY(w.progress()->isHidden());
        QCOMPARE(w.progress()->value(), 0);
        QFile answer(w.folder.file("temp2.html"));
        QVERIFY(answer.open(QIODevice::ReadOnly));
        QCOMPARE(answer.readAll(), pieces.join());
        w.state.slot(1) = ClientSlot{};
    }

    // The program ending in the middle of a delete sends nothing more.
    void programEndsDuringTheDelete() {
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        MailWindow& w = *rig.w;
        w.mark({1, 4}); // apple | banana
        connect(&w.grid, &MailGrid::rowsChanged, this, [&] { w.state.terminating = true; });
        const QStringList before = requestLines(rig.logPath);
        QSignalSpy finished(&w.form, &NewMailWindow::deleteFinished);
        w.deleteButton()->click();
        QCOMPARE(requestLines(rig.logPath), before);
        QVERIFY(!w.state.deleteInProgress);
        QVERIFY(!w.grid.sortLocked());
        QVERIFY(w.progress()->isHidden());
        QCOMPARE(finished.count(), 1);
    }

    // An answer file that cannot be created ends the delete with a message.
    void answerFileCannotBeCreated() {
        SimRig rig;
        QVERIFY(rig.ready());
        rig.check();
        MailWindow& w = *rig.w;
        QVERIFY(QDir(w.folder.path()).mkpath("temp2.html/x"));
        w.mark({1, 4}); // apple | banana
        const QStringList before = requestLines(rig.logPath);
        QSignalSpy finished(&w.form, &NewMailWindow::deleteFinished);
        w.deleteButton()->click();
        QCOMPARE(w.messages.errors.size(), 1);
        QVERIFY(w.messages.errors.first().contains("temp2.html"));
        QCOMPARE(requestLines(rig.logPath), before);
        // apple was taken off before its request was due; banana was never reached.
        QCOMPARE(w.column(MailGrid::SubjectColumn), (QStringList{"cherry", "elder", "banana", "date"}));
        QCOMPARE(w.state.totalNewCount, 4);
        QVERIFY(!w.state.deleteInProgress);
        QVERIFY(w.progress()->isHidden());
        QVERIFY(!w.cursor.busy);
        QVERIFY(!w.state.slot(1).client->bodySink);
        QVERIFY(!w.state.slot(1).client->onDocData);
        QVERIFY(w.deleteButton()->isEnabled());
        QCOMPARE(finished.count(), 1);
        QVERIFY(w.form.isVisible());
    }
};

QTEST_MAIN(TestMailDelete)
#include "test_maildelete.moc"
