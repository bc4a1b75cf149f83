// SPDX-License-Identifier: MIT
#include "MailWindowFixture.h"

#include "Config.h"
#include "AccountFetch.h"
#include "SimProcess.h"
#include "HttpClient.h"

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
                Request += m_socket->readAll();
                if (m_next == 0 && Request.contains("\r\n\r\n")) {
                    m_socket->write(m_header);
                    SendNext();
                }
            });
        });
    }
    void SendNext() {
        if (!m_socket || m_next >= m_pieces.size())
            return;
        m_socket->write(m_pieces.at(m_next++));
        if (m_next == m_pieces.size())
            m_socket->disconnectFromHost();
    }
    QString HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    QByteArray Request;

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_header;
    QList<QByteArray> m_pieces;
    qsizetype m_next = 0;
};

} // namespace

// A new-mail window after a real check of the two accounts against the
// simulated server: logged-in clients in slots 1 and 2, FormQuery built from
// the inbox pages, one grid row per new message.
struct SimRig {
    std::unique_ptr<SimProcess> Sim;
    std::unique_ptr<HostOverride> Host;
    std::unique_ptr<MailWindow> W;
    QObject Owner;
    QString LogPath;

    explicit SimRig(const QByteArray& accounts = SimAccounts) {
        W = std::make_unique<MailWindow>();
        LogPath = W->Folder.file("sim.log");
        const QString data = writeFile(W->Folder.file("accounts.sim"), accounts);
        Sim = std::make_unique<SimProcess>(QStringLiteral(WEBMAIL_SIM), data, LogPath);
        Host = std::make_unique<HostOverride>(Sim->HostPort());
    }
    bool Ready() const { return Sim->Ready(); }

    // Profiles A (alice) and B (bob) in the table and the list, then one check.
    void Check() {
        QString error;
        QVERIFY2(W->Profiles.LoadProfiles(&error), qPrintable(error));
        QVERIFY2(W->Profiles.AddProfile("A", "alice", "pw1", true, &error), qPrintable(error));
        QVERIFY2(W->Profiles.AddProfile("B", "bob", "pw2", true, &error), qPrintable(error));
        W->Profiles.ProfileNames = QStringList{"A", "B"};
        W->State.ProfileCount = 2;
        const QList<std::pair<QString, QString>> logins{{"alice", "pw1"}, {"bob", "pw2"}};
        W->Grid.Reset();
        W->State.TotalNewCount = 0;
        for (int slot = 1; slot <= 2; ++slot) {
            auto* client = new HttpClient(&Owner);
            client->OnCookie = acceptCookie;
            const auto& [user, pass] = logins.at(slot - 1);
            client->URL = "http://" + WebMailHost() + "/prog/login?user=" + user + "&pass=" + pass;
            W->State.Slot(slot).Client = client;
            W->State.Slot(slot).Owned = true;
            W->State.CurrentSlot = slot;
            W->State.CurrentProfile = W->Profiles.ProfileNames.at(slot - 1);
            fetchAccount(W->State, W->Grid, W->Form.PageLines(), W->Form.RowLines());
            W->State.TotalNewCount += W->State.AccountNewCount;
        }
        W->Grid.RemoveLastRow();
        QVERIFY(!W->State.CheckFailed);
        QCOMPARE(W->State.TotalNewCount, 5);
        W->Form.SetHeading(QStringLiteral("You have %1 new E-mail !!").arg(W->State.TotalNewCount));
        W->Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&W->Form));
    }

    // The request line the delete should send for the given rows of one account.
    QString Expected(int slot, const QStringList& msgs) const {
        const QString address = W->State.Slot(slot).FormQuery + "&del.x=Delete&" + msgs.join('&');
        return "GET " + address.mid(QString("http://" + WebMailHost()).size()) + " HTTP/1.0";
    }
    // The Msg cell of the grid row holding a subject.
    QString MsgOf(const QString& subject) const {
        for (int r = 1; r < W->Grid.RowCount(); ++r)
            if (W->Grid.Cell(MailGrid::SubjectColumn, r) == subject)
                return W->Grid.Cell(MailGrid::MsgColumn, r);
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
        QVERIFY(rig.Ready());
        rig.Check();
        MailWindow& w = *rig.W;
        if (sortBySubject)
            QVERIFY(w.Grid.SortByColumn(MailGrid::SubjectColumn, true));
        w.Mark(marks);
        QStringList expected;
        for (const QString& request : requests) {
            const QStringList parts = request.split(' ');
            QStringList msgs;
            for (const QString& subject : parts.mid(1))
                msgs << rig.MsgOf(subject);
            expected << rig.Expected(parts.at(0).toInt(), msgs);
        }
        // The count in the heading each time the list changes, and at the end.
        QStringList seen{"5"};
        const auto note = [&] {
            const QString n = w.Heading().section(' ', 2, 2);
            if (seen.last() != n)
                seen << n;
        };
        connect(&w.Grid, &MailGrid::RowsChanged, this, note);
        QSignalSpy finished(&w.Form, &NewMailWindow::DeleteFinished);
        const int before = static_cast<int>(deleteRequests(rig.LogPath).size());
        QFile::remove(w.Folder.file("temp.html"));
        writeFile(w.Folder.file("temp.html"), "scratch");

        w.DeleteButton()->click();
        note();

        QCOMPARE(deleteRequests(rig.LogPath).mid(before), expected);
        QCOMPARE(w.Column(MailGrid::SubjectColumn), remaining);
        QCOMPARE(seen, headings);
        QCOMPARE(w.State.TotalNewCount, static_cast<int>(remaining.size()));
        QCOMPARE(w.Heading(), QString("You have %1 new E-mail !!").arg(remaining.size()));
        QCOMPARE(w.Marked(), QList<int>{1});
        QCOMPARE(w.Grid.CurrentRow(), 1);
        QVERIFY(w.Form.isVisible());
        QVERIFY(w.Progress()->isHidden());
        QCOMPARE(w.Progress()->value(), 0);
        QVERIFY(!w.State.DeleteInProgress);
        QVERIFY(!w.Grid.SortLocked());
        QCOMPARE(finished.count(), 1);
        QVERIFY(w.Messages.Errors.isEmpty());
        QVERIFY(!QFile::exists(w.Folder.file("temp.html")));
        QCOMPARE(w.Cursor.Calls.last(), QString("Normal"));
        QVERIFY(!w.Cursor.Busy);
        for (int slot = 1; slot <= 2; ++slot) {
            QVERIFY(!w.State.Slot(slot).Client->BodySink);
            QVERIFY(!w.State.Slot(slot).Client->OnDocData);
        }
    }

    // The server really lost the messages: a new check finds only the rest.
    void deletedOnTheServer() {
        SimRig rig;
        QVERIFY(rig.Ready());
        rig.Check();
        rig.W->Mark({1, 4});
        rig.W->DeleteButton()->click();
        // The answer to the last request is bob's inbox without banana.
        QFile answer(rig.W->Folder.file("temp2.html"));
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
        QVERIFY(rig.Ready());
        rig.Check();
        MailWindow& w = *rig.W;
        w.Mark({4}); // banana
        w.DeleteButton()->click();
        QFile first(w.Folder.file("temp2.html"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QVERIFY(first.readAll().contains("C3D4"));
        first.close();
        w.Mark({1}); // apple
        w.DeleteButton()->click();
        QFile second(w.Folder.file("temp2.html"));
        QVERIFY(second.open(QIODevice::ReadOnly));
        const QByteArray page = second.readAll();
        QVERIFY(page.contains("A1B2"));
        QVERIFY(!page.contains("C3D4"));
        QCOMPARE(w.Column(MailGrid::SubjectColumn), (QStringList{"cherry", "elder", "date"}));
        QCOMPARE(deleteRequests(rig.LogPath).size(), 2);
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
        QVERIFY(rig.Ready());
        MailWindow& w = *rig.W;
        // One new message: the check below expects five, so fill by hand.
        QString error;
        QVERIFY(w.Profiles.LoadProfiles(&error));
        QVERIFY(w.Profiles.AddProfile("A", "alice", "pw1", true, &error));
        w.Profiles.ProfileNames = QStringList{"A"};
        w.State.ProfileCount = 1;
        w.Grid.Reset();
        auto* client = new HttpClient(&rig.Owner);
        client->OnCookie = acceptCookie;
        client->URL = "http://" + WebMailHost() + "/prog/login?user=alice&pass=pw1";
        w.State.Slot(1).Client = client;
        w.State.Slot(1).Owned = true;
        w.State.CurrentSlot = 1;
        w.State.CurrentProfile = "A";
        fetchAccount(w.State, w.Grid, w.Form.PageLines(), w.Form.RowLines());
        w.Grid.RemoveLastRow();
        QCOMPARE(w.Grid.DataRowCount(), 1);
        w.State.TotalNewCount = 1;
        w.Opts.AutoCheck = autoCheck;
        w.Form.show();
        w.Mark({1});

        w.DeleteButton()->click();

        QCOMPARE(deleteRequests(rig.LogPath).size(), 1);
        QCOMPARE(w.State.TotalNewCount, 0);
        QCOMPARE(w.Heading(), QString("You have 0 new E-mail !!"));
        QVERIFY(w.Form.isHidden());
        QCOMPARE(w.Timer1.isActive(), autoCheck);
        // The header and one empty row stay.
        QCOMPARE(w.Grid.RowCount(), 2);
        QVERIFY(w.Grid.Cell(MailGrid::MsgColumn, 1).isEmpty());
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
        QVERIFY(rig.Ready());
        rig.Check();
        MailWindow& w = *rig.W;
        ClientSlot& a = w.State.Slot(1);
        const QString query = a.FormQuery.section('?', 1);
        if (failure == "404") {
            a.FormQuery = "http://" + WebMailHost() + "/no/such/page.htm?" + query;
        } else if (failure == "unresolvable") {
            a.FormQuery = "http://no-such-host.invalid/main/folders/A1B2/inbox.htm?" + query;
        } else if (failure == "refused") {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            a.FormQuery = QString("http://127.0.0.1:%1/inbox.htm?").arg(closed.serverPort()) + query;
        } else if (failure == "noslot") {
            w.Profiles.ProfileNames = QStringList{"X", "B"};
        } else if (failure == "server") {
            DbfTable& table = w.Profiles.Table();
            table.Find("A");
            QVERIFY(table.Found());
            table.Edit();
            table.SetField("Server", "elsewhere.example");
            QVERIFY(table.Post());
        } else if (failure == "unowned") {
            a.Owned = false;
        }
        w.Mark({1, 2, 4}); // apple cherry | banana
        const QStringList before = requestLines(rig.LogPath);

        w.DeleteButton()->click();

        const QStringList sent = requestLines(rig.LogPath).mid(before.size());
        QCOMPARE(sent.size(), requested ? 2 : 1);
        QCOMPARE(sent.last(), rig.Expected(2, {"m1=checked&id1=1001&fl1=C3D4"}));
        QCOMPARE(w.Column(MailGrid::SubjectColumn), (QStringList{"elder", "date"}));
        QCOMPARE(w.State.TotalNewCount, 2);
        QVERIFY(w.Messages.Errors.isEmpty());
        QVERIFY(w.Form.isVisible());
        QVERIFY(!w.State.DeleteInProgress);
    }

    void nothingMarked() {
        SimRig rig;
        QVERIFY(rig.Ready());
        rig.Check();
        MailWindow& w = *rig.W;
        w.Grid.ClearMarks();
        const QStringList before = requestLines(rig.LogPath);
        QSignalSpy finished(&w.Form, &NewMailWindow::DeleteFinished);
        w.DeleteButton()->click();
        QCOMPARE(requestLines(rig.LogPath), before);
        QCOMPARE(w.Grid.DataRowCount(), 5);
        QCOMPARE(w.State.TotalNewCount, 5);
        QCOMPARE(w.Marked(), QList<int>{1});
        QVERIFY(w.Form.isVisible());
        QVERIFY(w.Progress()->isHidden());
        QCOMPARE(finished.count(), 1);
    }

    // Marks changed and header clicks while the request waits change nothing
    // about what is deleted; the window refuses to close meanwhile.
    void listStaysStillDuringTheDelete() {
        SimRig rig;
        QVERIFY(rig.Ready());
        rig.Check();
        MailWindow& w = *rig.W;
        w.Mark({1, 2}); // apple cherry
        bool sorted = false;
        bool closed = true;
        bool again = false;
        connect(&w.Grid, &MailGrid::RowsChanged, this, [&] {
            if (!w.State.DeleteInProgress || sorted)
                return;
            sorted = true;
            // Inside the delete: sort, re-mark, try to close and press again.
            w.Grid.SortByColumn(MailGrid::SubjectColumn, false);
            w.Mark({3, 4});
            closed = w.Form.close();
            QSignalSpy inner(&w.Form, &NewMailWindow::DeleteFinished);
            w.Form.Button3Click();
            again = inner.count() > 0;
        });
        w.DeleteButton()->click();
        QVERIFY(sorted);
        QVERIFY(!closed);
        QVERIFY(!again);
        QCOMPARE(deleteRequests(rig.LogPath), QStringList{rig.Expected(1, {"m1=checked&id1=1001&fl1=A1B2",
                                                                           "m2=checked&id2=1002&fl2=A1B2"})});
        QCOMPARE(w.Column(MailGrid::SubjectColumn), (QStringList{"elder", "banana", "date"}));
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
        HostOverride host(server.HostPort());
        QString error;
        QVERIFY2(w.Profiles.LoadProfiles(&error), qPrintable(error));
        QVERIFY2(w.Profiles.AddProfile("A", "alice", "pw1", true, &error), qPrintable(error));
        w.Profiles.ProfileNames = QStringList{"A"};
        w.State.ProfileCount = 1;
        w.Fill({{"A", "m1=checked"}, {"A", "m2=checked"}});
        HttpClient client;
        w.State.Slot(1).Client = &client;
        w.State.Slot(1).Owned = true;
        w.State.Slot(1).FormQuery = "http://" + server.HostPort() + "/inbox.htm?sid=7";
        w.Form.show();
        QList<int> values;
        QList<bool> visible;
        connect(w.Progress(), &QProgressBar::valueChanged, this, [&](int value) {
            if (!w.State.DeleteInProgress)
                return;
            values << value;
            visible << w.Progress()->isVisible();
            server.SendNext();
        });
        w.Mark({1});

        w.DeleteButton()->click();

        QVERIFY(server.Request.startsWith("GET /inbox.htm?sid=7&del.x=Delete&m1=checked HTTP/1.0\r\n"));
        QCOMPARE(values, shown);
        QCOMPARE(visible, QList<bool>(shown.size(), true));
        QVERIFY(w.Progress()->isHidden());
        QCOMPARE(w.Progress()->value(), 0);
        QFile answer(w.Folder.file("temp2.html"));
        QVERIFY(answer.open(QIODevice::ReadOnly));
        QCOMPARE(answer.readAll(), pieces.join());
        w.State.Slot(1) = ClientSlot{};
    }

    // The program ending in the middle of a delete sends nothing more.
    void programEndsDuringTheDelete() {
        SimRig rig;
        QVERIFY(rig.Ready());
        rig.Check();
        MailWindow& w = *rig.W;
        w.Mark({1, 4}); // apple | banana
        connect(&w.Grid, &MailGrid::RowsChanged, this, [&] { w.State.Terminating = true; });
        const QStringList before = requestLines(rig.LogPath);
        QSignalSpy finished(&w.Form, &NewMailWindow::DeleteFinished);
        w.DeleteButton()->click();
        QCOMPARE(requestLines(rig.LogPath), before);
        QVERIFY(!w.State.DeleteInProgress);
        QVERIFY(!w.Grid.SortLocked());
        QVERIFY(w.Progress()->isHidden());
        QCOMPARE(finished.count(), 1);
    }

    // An answer file that cannot be created ends the delete with a message.
    void answerFileCannotBeCreated() {
        SimRig rig;
        QVERIFY(rig.Ready());
        rig.Check();
        MailWindow& w = *rig.W;
        QVERIFY(QDir(w.Folder.path()).mkpath("temp2.html/x"));
        w.Mark({1, 4}); // apple | banana
        const QStringList before = requestLines(rig.LogPath);
        QSignalSpy finished(&w.Form, &NewMailWindow::DeleteFinished);
        w.DeleteButton()->click();
        QCOMPARE(w.Messages.Errors.size(), 1);
        QVERIFY(w.Messages.Errors.first().contains("temp2.html"));
        QCOMPARE(requestLines(rig.LogPath), before);
        // apple was taken off before its request was due; banana was never reached.
        QCOMPARE(w.Column(MailGrid::SubjectColumn), (QStringList{"cherry", "elder", "banana", "date"}));
        QCOMPARE(w.State.TotalNewCount, 4);
        QVERIFY(!w.State.DeleteInProgress);
        QVERIFY(w.Progress()->isHidden());
        QVERIFY(!w.Cursor.Busy);
        QVERIFY(!w.State.Slot(1).Client->BodySink);
        QVERIFY(!w.State.Slot(1).Client->OnDocData);
        QVERIFY(w.DeleteButton()->isEnabled());
        QCOMPARE(finished.count(), 1);
        QVERIFY(w.Form.isVisible());
    }
};

QTEST_MAIN(TestMailDelete)
#include "test_maildelete.moc"
