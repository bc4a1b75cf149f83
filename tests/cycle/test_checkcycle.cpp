// SPDX-License-Identifier: MIT
// The check over all profiles, against the simulated web-mail server on
// 127.0.0.1, a real profile table and HTTP client, and fakes for the tray,
// the sound, the cursor, the connecting dialog and the dial-up platform.
#include "CheckCycle.h"
#include "DialUpLink.h"
#include "Fakes.h"
#include "HoldingServer.h"
#include "ProfileStore.h"
#include "ScriptedDialUp.h"
#include "SecretStore.h"
#include "SimProcess.h"
#include "TestFolder.h"
#include "HttpClient.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <memory>

namespace {

struct ProfileRow {
    QString Description;
    QString Login;
    QString Password;
    bool Checked = true;
};

// Everything one check needs, in a temporary program folder.
struct Rig {
    explicit Rig(bool withDialUp = false) {
        options.Internet = true; // a dedicated connection unless a test says otherwise
        timer1.setInterval(600000);
        timer6.setInterval(500);
        timer6.setSingleShot(true);
        profiles.LoadProfiles();
        if (withDialUp) {
            link = std::make_unique<DialUpLink>(platform, messages);
            link->SetService(QStringLiteral("Modem"));
        }
        cycle = std::make_unique<CheckCycle>(CheckCycleDeps{
            state, options, profiles, grid, pageLines, rowLines, tray, sound, link.get(), connecting, cursor,
            messages, timer1, timer6, &owner, [this] { ++broughtToFront; }});
    }

    void AddProfiles(const QList<ProfileRow>& rows) {
        for (const ProfileRow& row : rows)
            QVERIFY(profiles.AddProfile(row.Description, row.Login, row.Password, row.Checked));
        QVERIFY(profiles.LoadProfiles());
    }

    int TrayCallCount(const QString& call) const { return static_cast<int>(tray.Calls.count(call)); }
    QStringList Hints() const {
        QStringList hints;
        for (const QString& call : tray.Calls) {
            if (call.startsWith(QLatin1String("SetHint(")))
                hints << call.mid(8, call.size() - 9);
        }
        return hints;
    }

    TestFolder folder;
    CheckState state;
    Options options;
    MemorySecretStore secrets;
    ProfileStore profiles{secrets, state.ProfileCount};
    MailGrid grid;
    QStringList pageLines;
    QStringList rowLines;
    FakeTray tray;
    FakeSound sound{&state.SoundPlaying};
    FakeConnectingView connecting;
    FakeCursor cursor;
    FakeMessages messages;
    QTimer timer1;
    QTimer timer6;
    QObject owner;
    ScriptedDialUp platform;
    std::unique_ptr<DialUpLink> link;
    int broughtToFront = 0;
    std::unique_ptr<CheckCycle> cycle;
};

// The simulated server with a data file written by the test; the web-mail host
// points at it while it lives.
class Sim {
public:
    explicit Sim(const QString& data, const QStringList& extra = {}) {
        QFile file(m_dir.filePath(QStringLiteral("sim.txt")));
        if (file.open(QIODevice::WriteOnly))
            file.write(data.toUtf8());
        file.close();
        m_process =
            std::make_unique<SimProcess>(QStringLiteral(WEBMAIL_SIM), file.fileName(), LogPath(), extra);
        qputenv("ORLNTF_WEBMAIL_HOST", HostPort().toUtf8());
    }
    ~Sim() { qunsetenv("ORLNTF_WEBMAIL_HOST"); }
    bool Ready() const { return m_process->Ready(); }
    QString HostPort() const { return m_process->HostPort(); }
    QString LogPath() const { return m_dir.filePath(QStringLiteral("requests.log")); }

    // The request line of every request the server received, in order.
    QStringList RequestLines() const {
        QFile file(LogPath());
        QStringList lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        bool next = false;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            if (raw.startsWith("===== request ")) {
                next = true;
            } else if (next) {
                lines << QString::fromUtf8(raw.trimmed());
                next = false;
            }
        }
        return lines;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimProcess> m_process;
};

QString account(const QString& login, const QString& password, const QString& folder, int fresh,
                int read = 0) {
    QString text = QStringLiteral("account | %1 | %2 | %3\n").arg(login, password, folder);
    for (int i = 1; i <= fresh; ++i)
        text += QStringLiteral("new | %1K | Mon 0%1 Dec | sender%1@example.org | Subject %1 of %2\n")
                    .arg(i)
                    .arg(login);
    for (int i = 1; i <= read; ++i)
        text += QStringLiteral("read | 9K | Sun 0%1 Dec | old%1@example.org | Old %1\n").arg(i);
    return text;
}

} // namespace

class TestCheckCycle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginUrl_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("query");
        QTest::newRow("plain") << "alice"
                               << "secret"
                               << "user=alice&pass=secret";
        QTest::newRow("ampersand and blank") << "alice"
                                             << "a&b c"
                                             << "user=alice&pass=a%26b%20c";
        QTest::newRow("percent, plus, hash, equals") << "a.b"
                                                     << "%+#="
                                                     << "user=a.b&pass=%25%2B%23%3D";
        QTest::newRow("unreserved kept") << "A-z_0.9~"
                                         << "-._~"
                                         << "user=A-z_0.9~&pass=-._~";
        QTest::newRow("utf-8 bytes") << "j\u00f6rg"
                                     << "\u20ac"
                                     << "user=j%C3%B6rg&pass=%E2%82%AC";
        QTest::newRow("at, slash, question mark") << "me@host"
                                                  << "a/b?c"
                                                  << "user=me%40host&pass=a%2Fb%3Fc";
        QTest::newRow("empty") << ""
                               << ""
                               << "user=&pass=";
    }
    void loginUrl() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, query);
        qputenv("ORLNTF_WEBMAIL_HOST", "mail.example:8080");
        QCOMPARE(CheckCycle::BuildLoginUrl(user, password), "http://mail.example:8080/prog/login?" + query);
        qunsetenv("ORLNTF_WEBMAIL_HOST");
    }

    // The time of a finished check: hours, minutes, seconds, and no time zone,
    // in every locale.
    void timeOfDayHasNoZone() {
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        QVERIFY(locales.size() > 50);
        for (const QLocale& locale : locales) {
            const QString format = CheckCycle::LongTimeFormatWithoutZone(locale);
            QString outside; // the format outside its quoted literals
            bool quoted = false;
            for (const QChar c : format) {
                if (c == QLatin1Char('\''))
                    quoted = !quoted;
                else if (!quoted)
                    outside += c;
            }
            const QByteArray where = (locale.name() + ": " + format).toUtf8();
            QVERIFY2(!outside.contains(QLatin1Char('t')), where.constData());
            QVERIFY2(outside.contains(QLatin1Char('s')), where.constData());
            QVERIFY2(outside.contains(QLatin1Char('m')), where.constData());
            QVERIFY2(outside.contains(QLatin1Char('h')) || outside.contains(QLatin1Char('H')),
                     where.constData());
            QVERIFY2(format == format.trimmed(), where.constData());
        }
        const QTime time(13, 4, 5);
        QCOMPARE(QLocale(QStringLiteral("de_DE"))
                     .toString(time, CheckCycle::LongTimeFormatWithoutZone(QLocale(QStringLiteral("de_DE")))),
                 QStringLiteral("13:04:05"));
        const QString us =
            QLocale(QStringLiteral("en_US"))
                .toString(time, CheckCycle::LongTimeFormatWithoutZone(QLocale(QStringLiteral("en_US"))));
        QVERIFY2(us.startsWith(QLatin1String("1:04:05")) && us.endsWith(QLatin1String("PM")), qPrintable(us));
    }

    void noProfiles_data() {
        QTest::addColumn<bool>("autoCheck");
        QTest::newRow("automatic checking on") << true;
        QTest::newRow("automatic checking off") << false;
    }
    void noProfiles() {
        QFETCH(bool, autoCheck);
        Rig rig;
        rig.options.AutoCheck = autoCheck;
        rig.state.CheckFailed = true;
        rig.state.CheckErrorText = "Error in checking Old";
        rig.state.TotalNewCount = 4;
        rig.grid.AddRow();
        rig.timer1.start();

        rig.cycle->CheckEmail1Click();

        QCOMPARE(rig.sound.Calls, QStringList{"nreset"});
        QVERIFY(!rig.state.CheckFailed);
        QVERIFY(rig.state.CheckErrorText.isEmpty());
        QCOMPARE(rig.state.TotalNewCount, 0);
        QCOMPARE(rig.grid.RowCount(), 2);
        QCOMPARE(rig.grid.Cell(0, 0), "Profile");
        QCOMPARE(rig.grid.Cell(6, 0), "Msg");
        QVERIFY(rig.tray.Calls.isEmpty());
        QCOMPARE(rig.timer1.isActive(), autoCheck);
        QVERIFY(!rig.timer6.isActive());
        QVERIFY(!rig.state.NewMailPending && !rig.state.NoMailPending);
        QVERIFY(!rig.state.ManualCheck);
        QVERIFY(!rig.state.CheckRunning);
    }

    void uncheckedProfilesMakeNoRequest() {
        Sim sim(account("alice", "pw", "F1", 2));
        QVERIFY(sim.Ready());
        Rig rig;
        rig.AddProfiles({{"Alpha", "alice", "pw", false}, {"Beta", "bob", "pw", false}});
        rig.timer1.start();

        rig.cycle->Timer1Timer();

        QVERIFY(sim.RequestLines().isEmpty());
        QVERIFY(rig.state.NoMailPending);
        QVERIFY(!rig.state.NewMailPending);
        QCOMPARE(rig.state.TotalNewCount, 0);
        QCOMPARE(rig.grid.RowCount(), 1);
        QCOMPARE(rig.Hints(), (QStringList{"Checking Alpha", "Checking Beta"}));
        QCOMPARE(rig.tray.Calls.first(), "ClearIcons");
        QCOMPARE(rig.tray.Icons, (QStringList{"EICON", "FICON"}));
        QCOMPARE(rig.tray.Calls.last(), "SetState(0)");
        QVERIFY(rig.timer6.isActive());
        QVERIFY(!rig.timer1.isActive()); // the notifier re-arms it
        QVERIFY(!rig.state.LastCheckTime.isEmpty());
        for (int i = 1; i <= MaxClientSlots; ++i)
            QVERIFY(!rig.state.Slot(i).Owned);
    }

    void accounts_data() {
        QTest::addColumn<QString>("firstPassword");
        QTest::addColumn<QString>("secondPassword");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<bool>("newMail");
        QTest::newRow("both fine") << "pw1"
                                   << "pw2" << 3 << QString() << true;
        QTest::newRow("first fails, second still counted") << "wrong"
                                                           << "pw2" << 2 << "Error in checking First" << true;
        QTest::newRow("second fails") << "pw1"
                                      << "wrong" << 1 << "Error in checking Second" << true;
        QTest::newRow("both fail: the later is named") << "wrong"
                                                       << "wrong" << 0 << "Error in checking Second" << false;
    }
    void accounts() {
        QFETCH(QString, firstPassword);
        QFETCH(QString, secondPassword);
        QFETCH(int, total);
        QFETCH(QString, errorText);
        QFETCH(bool, newMail);
        Sim sim(account("one", "pw1", "F1", 1, 1) + account("two", "pw2", "F2", 2));
        QVERIFY(sim.Ready());
        Rig rig;
        rig.AddProfiles({{"First", "one", firstPassword}, {"Second", "two", secondPassword}});

        rig.cycle->Timer1Timer();

        QCOMPARE(rig.state.TotalNewCount, total);
        QCOMPARE(rig.state.CheckFailed, !errorText.isEmpty());
        QCOMPARE(rig.state.CheckErrorText, errorText);
        QCOMPARE(rig.state.NewMailPending, newMail);
        QCOMPARE(rig.state.NoMailPending, !newMail);
        QCOMPARE(rig.grid.RowCount(), 1 + total); // header and one row per new message, no waiting row
        for (int row = 1; row <= total; ++row)
            QVERIFY(!rig.grid.Cell(1, row).isEmpty());
        QVERIFY(rig.state.Slot(1).Owned && rig.state.Slot(1).Client);
        QVERIFY(rig.state.Slot(2).Owned && rig.state.Slot(2).Client);
        QCOMPARE(rig.state.Slot(1).Client->parent(), &rig.owner);
        QCOMPARE(rig.state.LoginUrl, CheckCycle::BuildLoginUrl("two", secondPassword));
        QVERIFY(rig.timer6.isActive());
        QVERIFY(rig.messages.Errors.isEmpty());
    }

    // The clients of the last check go when the next check starts.
    void nextCheckReplacesClients() {
        Sim sim(account("one", "pw1", "F1", 1));
        QVERIFY(sim.Ready());
        Rig rig;
        rig.AddProfiles({{"First", "one", "pw1"}, {"Off", "x", "y", false}});
        rig.cycle->Timer1Timer();
        QPointer<HttpClient> first = rig.state.Slot(1).Client;
        QVERIFY(first);
        rig.state.Slot(2).FormQuery = "kept";

        rig.cycle->Timer1Timer();

        QVERIFY(!first);
        QVERIFY(rig.state.Slot(1).Owned && rig.state.Slot(1).Client);
        QVERIFY(!rig.state.Slot(2).Owned);
        QCOMPARE(rig.state.Slot(2).FormQuery, "kept");
        QCOMPARE(rig.state.TotalNewCount, 1);

        rig.cycle->DestroyClients();
        QVERIFY(!rig.state.Slot(1).Owned);
        QVERIFY(rig.owner.findChildren<HttpClient*>().isEmpty());
    }

    void sound_data() {
        QTest::addColumn<bool>("playCheck");
        QTest::addColumn<QString>("playfile");
        QTest::addColumn<int>("fresh");
        QTest::addColumn<bool>("soundPending");
        QTest::addColumn<int>("beeps");
        QTest::newRow("wave file") << true << "/tmp/ding.wav" << 2 << true << 0;
        QTest::newRow("no wave file: one beep at once") << true << "" << 2 << false << 1;
        QTest::newRow("sound off") << false << "/tmp/ding.wav" << 2 << false << 0;
        QTest::newRow("sound off, no wave file") << false << "" << 2 << false << 0;
        QTest::newRow("no new mail") << true << "" << 0 << false << 0;
    }
    void sound() {
        QFETCH(bool, playCheck);
        QFETCH(QString, playfile);
        QFETCH(int, fresh);
        QFETCH(bool, soundPending);
        QFETCH(int, beeps);
        Sim sim(account("one", "pw", "F1", fresh, 1));
        QVERIFY(sim.Ready());
        Rig rig;
        rig.options.PlayCheck = playCheck;
        rig.options.Playfile = playfile;
        rig.AddProfiles({{"Mine", "one", "pw"}});

        rig.cycle->Timer1Timer();

        QCOMPARE(rig.state.TotalNewCount, fresh);
        QCOMPARE(rig.state.SoundPending, soundPending);
        QCOMPARE(rig.sound.Calls.count("Beep"), beeps);
        QCOMPARE(rig.sound.Calls.first(), "nreset");
        QCOMPARE(rig.state.NewMailPending, fresh > 0);
    }

    void proxy_data() {
        QTest::addColumn<bool>("proxyCheck");
        QTest::addColumn<bool>("proxyFilled");
        QTest::addColumn<bool>("viaProxy");
        QTest::newRow("proxy filled, switch off: direct") << false << true << false;
        QTest::newRow("switch on: through the proxy") << true << true << true;
        QTest::newRow("switch on, no proxy: direct") << true << false << false;
    }
    void proxy() {
        QFETCH(bool, proxyCheck);
        QFETCH(bool, proxyFilled);
        QFETCH(bool, viaProxy);
        // The simulated server is the proxy too; it asks for this authorisation
        // of every absolute-URI request.
        Sim sim(account("one", "pw", "F1", 1), {"--proxy-auth", "puser:ppass"});
        QVERIFY(sim.Ready());
        Rig rig;
        rig.options.ProxyCheck = proxyCheck;
        if (proxyFilled) {
            rig.options.Proxy = "127.0.0.1";
            rig.options.Proxyport = QString::number(sim.HostPort().section(':', 1).toInt());
            rig.options.Proxyuser = "puser";
            rig.options.Proxypasswd = "ppass";
        }
        rig.AddProfiles({{"Mine", "one", "pw"}});

        rig.cycle->Timer1Timer();

        const QStringList lines = sim.RequestLines();
        QVERIFY(!lines.isEmpty());
        const QString origin = "GET /prog/login?user=one&pass=pw HTTP/1.0";
        const QString absolute = "GET http://" + sim.HostPort() + "/prog/login?user=one&pass=pw HTTP/1.0";
        QCOMPARE(lines.first(), viaProxy ? absolute : origin);
        for (const QString& line : lines)
            QCOMPARE(line.startsWith("GET http://"), viaProxy);
        QVERIFY(!rig.state.CheckFailed);
        QCOMPARE(rig.state.TotalNewCount, 1);
        HttpClient* client = rig.state.Slot(1).Client;
        QCOMPARE(client->Proxy, viaProxy ? QString("127.0.0.1") : QString());
        if (viaProxy) {
            QCOMPARE(client->ProxyUsername, "puser");
            QCOMPARE(client->ProxyPassword, "ppass");
        }
    }

    void passwordIsEncodedInLogin() {
        const QString password = "a&b c%+#\u00e9";
        Sim sim(account("me@home", password, "F1", 1));
        QVERIFY(sim.Ready());
        Rig rig;
        rig.AddProfiles({{"Mine", "me@home", password}});

        rig.cycle->Timer1Timer();

        QVERIFY(!rig.state.CheckFailed);
        QCOMPARE(rig.state.TotalNewCount, 1);
        QCOMPARE(rig.state.CurrentPassword, password);
        QCOMPARE(rig.state.LoginUrl,
                 "http://" + sim.HostPort() + "/prog/login?user=me%40home&pass=a%26b%20c%25%2B%23%C3%A9");
        QCOMPARE(sim.RequestLines().first(),
                 "GET /prog/login?user=me%40home&pass=a%26b%20c%25%2B%23%C3%A9 HTTP/1.0");
    }

    // A profile still being added counts in ProfileCount before it has a name;
    // the loop never reads past the names nor past the 21 slots.
    void positionsWithoutName_data() {
        QTest::addColumn<int>("extra");
        QTest::newRow("one profile being added") << 1;
        QTest::newRow("more positions than slots") << 40;
    }
    void positionsWithoutName() {
        QFETCH(int, extra);
        Sim sim(account("one", "pw", "F1", 2));
        QVERIFY(sim.Ready());
        Rig rig;
        rig.AddProfiles({{"Mine", "one", "pw"}});
        rig.state.ProfileCount += extra;

        rig.cycle->Timer1Timer();

        QCOMPARE(rig.state.TotalNewCount, 2);
        QCOMPARE(rig.grid.RowCount(), 3);
        QCOMPARE(sim.RequestLines().filter(QRegularExpression("^GET /prog/login")).size(), 1);
        QCOMPARE(rig.Hints(), QStringList{"Checking Mine"});
        QVERIFY(rig.messages.Errors.isEmpty());
    }

    // A description another program wrote that is no plain file name never
    // becomes a page file: the account is recorded as failed, the check goes on.
    void unsafeNameIsNotFetched() {
        Sim sim(account("one", "pw", "F1", 1) + account("two", "pw", "F2", 1));
        QVERIFY(sim.Ready());
        Rig rig;
        rig.AddProfiles({{"../Escape", "one", "pw"}, {"Plain", "two", "pw"}});

        rig.cycle->Timer1Timer();

        QCOMPARE(rig.Hints(), (QStringList{"Checking ../Escape", "Checking Plain"}));
        QVERIFY(rig.state.CheckFailed);
        QCOMPARE(rig.state.CheckErrorText, "Error in checking ../Escape");
        QCOMPARE(rig.state.TotalNewCount, 1);
        QCOMPARE(sim.RequestLines().filter(QRegularExpression("^GET /prog/login")).size(), 1);
        QVERIFY(!QFile::exists(rig.folder.path() + "/../Escape"));
        QVERIFY(!rig.state.Slot(1).Owned);
        QVERIFY(rig.messages.Errors.isEmpty());
    }

    // A page file that cannot be created ends the check with the error shown;
    // the tray goes back to idle and automatic checking goes on.
    void pageFileError_data() {
        QTest::addColumn<bool>("autoCheck");
        QTest::newRow("automatic checking on") << true;
        QTest::newRow("automatic checking off") << false;
    }
    void pageFileError() {
        QFETCH(bool, autoCheck);
        Sim sim(account("one", "pw", "F1", 1) + account("two", "pw", "F2", 1));
        QVERIFY(sim.Ready());
        Rig rig;
        rig.options.AutoCheck = autoCheck;
        rig.AddProfiles({{"Box", "one", "pw"}, {"Later", "two", "pw"}});
        QVERIFY(QDir(rig.folder.path()).mkdir("Box")); // a folder where the page file belongs

        rig.cycle->CheckEmail1Click();

        QCOMPARE(rig.messages.Errors.size(), 1);
        QVERIFY2(rig.messages.Errors.first().contains("Box"), qPrintable(rig.messages.Errors.first()));
        QCOMPARE(rig.tray.Calls.last(), "SetState(0)");
        QVERIFY(!rig.Hints().contains("Checking Later"));
        QCOMPARE(rig.timer1.isActive(), autoCheck);
        QVERIFY(!rig.timer6.isActive());
        QVERIFY(!rig.state.NewMailPending && !rig.state.NoMailPending && !rig.state.SoundPending);
        QVERIFY(!rig.state.CheckRunning);
        QVERIFY(!rig.state.ManualCheck);

        // The next check runs as usual once the folder is gone.
        QVERIFY(QDir(rig.folder.path()).rmdir("Box"));
        rig.cycle->Timer1Timer();
        QCOMPARE(rig.state.TotalNewCount, 2);
        QVERIFY(rig.state.NewMailPending);
    }

    void onlineRule_data() {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("linkUp");
        QTest::addColumn<bool>("checks");
        QTest::addColumn<bool>("dials");
        QTest::newRow("automatic, off-line: skipped") << false << false << false << false;
        QTest::newRow("manual, off-line: goes on and dials") << true << false << true << true;
        QTest::newRow("automatic, on-line: goes on") << false << true << true << false;
    }
    void onlineRule() {
        QFETCH(bool, manual);
        QFETCH(bool, linkUp);
        QFETCH(bool, checks);
        QFETCH(bool, dials);
        Rig rig(true);
        rig.options.Internet = false;
        rig.options.CheckOnline = true;
        rig.options.RASSelection = 1;
        rig.platform.Up = linkUp;
        rig.AddProfiles({{"Off", "x", "y", false}});

        if (manual)
            rig.cycle->CheckEmail1Click();
        else
            rig.cycle->Timer1Timer();

        QCOMPARE(rig.platform.Calls.contains("Dial(Modem)"), dials);
        QCOMPARE(rig.state.NoMailPending, checks);
        QCOMPARE(rig.timer6.isActive(), checks);
        QCOMPARE(rig.tray.Calls.isEmpty(), !checks);
        QCOMPARE(rig.timer1.isActive(), !checks); // a skipped check re-arms it (AutoCheck is on)
        QVERIFY(!rig.state.ManualCheck);
        QVERIFY(rig.messages.Errors.isEmpty());
    }

    // The dial comes before the profile loop, with the dialog in front only
    // when the link is down.
    void dialBeforeLoop_data() {
        QTest::addColumn<bool>("linkUp");
        QTest::newRow("link down: dialled") << false;
        QTest::newRow("link up: not dialled") << true;
    }
    void dialBeforeLoop() {
        QFETCH(bool, linkUp);
        Rig rig(true);
        rig.options.Internet = false;
        rig.options.RASSelection = 1;
        rig.platform.Up = linkUp;
        rig.AddProfiles({{"Off", "x", "y", false}});
        int trayCallsAtConnect = -1;
        QObject::connect(rig.link.get(), &DialUpLink::DialUpStatusChanged, &rig.owner, [&](const QString&) {
            trayCallsAtConnect = static_cast<int>(rig.tray.Calls.size());
        });

        rig.cycle->Timer1Timer();

        QCOMPARE(rig.connecting.Caption, "Connecting to Modem");
        const QStringList shown{"Caption(Connecting to Modem)", "Show", "Hide"};
        const QStringList notShown{"Caption(Connecting to Modem)", "Hide"};
        QCOMPARE(rig.connecting.Calls, linkUp ? notShown : shown);
        QCOMPARE(rig.broughtToFront, linkUp ? 0 : 1);
        QCOMPARE(rig.cursor.Calls, (QStringList{"Busy", "Normal"}));
        QCOMPARE(rig.platform.Calls.contains("Dial(Modem)"), !linkUp);
        if (!linkUp)
            QCOMPARE(trayCallsAtConnect, 0); // the checking look comes after the dial
        QCOMPARE(rig.link->OwnConnection(), !linkUp);
        QVERIFY(rig.state.NoMailPending);
    }

    // A dial that fails ends the check without a word, before the tray changes.
    void dialFailure_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("error event") << false;
        QTest::newRow("cancelled") << true;
    }
    void dialFailure() {
        QFETCH(bool, cancel);
        Rig rig(true);
        rig.options.Internet = false;
        rig.options.RASSelection = 1;
        // Cancel is pressed once the dial shows its first step.
        if (cancel)
            QObject::connect(rig.link.get(), &DialUpLink::DialUpStatusChanged, &rig.owner,
                             [&] { rig.link->DialUpCancel(); });
        rig.platform.Stall = cancel;
        rig.platform.DialError = cancel ? 0 : 691;
        rig.AddProfiles({{"Off", "x", "y", false}});

        rig.cycle->Timer1Timer();

        QVERIFY(rig.platform.Calls.contains("Dial(Modem)"));
        QVERIFY(rig.tray.Calls.isEmpty());
        QVERIFY(rig.messages.Errors.isEmpty());
        QVERIFY(!rig.connecting.Visible);
        QVERIFY(!rig.cursor.Busy);
        QVERIFY(!rig.timer6.isActive());
        QVERIFY(rig.timer1.isActive());
        QVERIFY(!rig.state.NoMailPending && !rig.state.NewMailPending);
    }

    void hangUp_data() {
        QTest::addColumn<int>("fresh");
        QTest::addColumn<bool>("hangup");
        QTest::addColumn<bool>("noHangup");
        QTest::addColumn<bool>("foundUp");
        QTest::addColumn<int>("hangUps");
        QTest::newRow("no mail: hung up") << 0 << false << false << false << 1;
        QTest::newRow("no mail, stay connected") << 0 << false << true << false << 0;
        QTest::newRow("new mail: stays up") << 1 << false << false << false << 0;
        QTest::newRow("new mail, forced hang-up") << 1 << true << false << false << 1;
        QTest::newRow("no mail, forced and after no mail") << 0 << true << false << false << 2;
        QTest::newRow("link found up: never ours") << 0 << true << false << true << 0;
    }
    void hangUp() {
        QFETCH(int, fresh);
        QFETCH(bool, hangup);
        QFETCH(bool, noHangup);
        QFETCH(bool, foundUp);
        QFETCH(int, hangUps);
        Sim sim(account("one", "pw", "F1", fresh));
        QVERIFY(sim.Ready());
        Rig rig(true);
        rig.options.Internet = false;
        rig.options.RASSelection = 1;
        rig.options.Hangup = hangup;
        rig.options.NoHangup = noHangup;
        rig.platform.Up = foundUp;
        rig.AddProfiles({{"Mine", "one", "pw"}});
        QSignalSpy disconnected(rig.link.get(), &DialUpLink::DialUpDisconnected);

        rig.cycle->Timer1Timer();

        QCOMPARE(rig.state.TotalNewCount, fresh);
        QCOMPARE(static_cast<int>(rig.platform.Calls.filter(QRegularExpression("^HangUp")).size()), hangUps);
        QCOMPARE(static_cast<int>(disconnected.size()), hangUps);
        QVERIFY(rig.timer6.isActive());
    }

    void noDialUpLink() {
        Rig rig; // no link at all
        rig.options.Internet = false;
        rig.options.RASSelection = 1;
        rig.options.CheckOnline = true;
        rig.AddProfiles({{"Off", "x", "y", false}});

        rig.cycle->Timer1Timer(); // off-line by the rule: skipped
        QVERIFY(rig.tray.Calls.isEmpty());
        QVERIFY(rig.timer1.isActive());

        rig.cycle->CheckEmail1Click(); // goes on; nothing to dial
        QVERIFY(rig.connecting.Calls.isEmpty());
        QVERIFY(rig.cursor.Calls.isEmpty());
        QVERIFY(rig.state.NoMailPending);
    }

    // An error of the dial-up platform outside the dial is shown; the cursor
    // and the tray are put back and automatic checking goes on.
    void dialUpErrorIsShown_data() {
        QTest::addColumn<bool>("checkOnline");
        QTest::newRow("on-line test") << true;
        QTest::newRow("before the dialog") << false;
    }
    void dialUpErrorIsShown() {
        QFETCH(bool, checkOnline);
        Rig rig(true);
        rig.options.Internet = false;
        rig.options.RASSelection = 1;
        rig.options.CheckOnline = checkOnline;
        rig.platform.ListError = 633;
        rig.AddProfiles({{"Off", "x", "y", false}});

        rig.cycle->Timer1Timer();

        QCOMPARE(rig.messages.Errors, QStringList{"dial-up error 633"});
        QVERIFY(!rig.cursor.Busy);
        QVERIFY(!rig.connecting.Visible);
        QCOMPARE(rig.tray.Calls, QStringList{"SetState(0)"});
        QVERIFY(rig.timer1.isActive());
        QVERIFY(!rig.timer6.isActive());
        QVERIFY(!rig.state.NoMailPending);
        QVERIFY(!rig.platform.Calls.contains("Dial(Modem)"));
    }

    // Checks asked for while one waits on the network start no second cycle.
    void checkDuringCheck() {
        HoldingServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.Host().toUtf8());
        Rig rig;
        rig.AddProfiles({{"First", "one", "pw"}, {"Second", "two", "pw"}});
        // The check timer and the menu fire while the first login waits.
        QTimer trigger;
        trigger.setSingleShot(true);
        int asked = 0;
        QObject::connect(&trigger, &QTimer::timeout, &rig.owner, [&] {
            ++asked;
            QVERIFY(rig.state.CheckRunning);
            rig.cycle->Timer1Timer();
            rig.cycle->CheckEmail1Click();
            server.Release();
        });
        QObject::connect(&server, &HoldingServer::RequestHeld, &trigger, qOverload<>(&QTimer::start));

        rig.cycle->Timer1Timer();
        qunsetenv("ORLNTF_WEBMAIL_HOST");

        QCOMPARE(asked, 1);
        QCOMPARE(rig.sound.Calls, QStringList{"nreset"});
        QCOMPARE(rig.TrayCallCount("SetInterval(300)"), 1);
        QCOMPARE(rig.Hints(), (QStringList{"Checking First", "Checking Second"}));
        QCOMPARE(server.Connections, 4); // login and inbox of two accounts, once
        QVERIFY(rig.state.NoMailPending);
        QVERIFY(!rig.state.CheckRunning);
        QVERIFY(!rig.state.ManualCheck);
        QVERIFY(rig.state.Slot(1).Client && rig.state.Slot(2).Client);
    }

    void checkDuringDelete() {
        Rig rig;
        rig.AddProfiles({{"Off", "x", "y", false}});
        rig.state.DeleteInProgress = true;

        rig.cycle->Timer1Timer();

        QVERIFY(rig.state.CheckAfterDelete);
        QVERIFY(rig.sound.Calls.isEmpty());
        QVERIFY(!rig.state.NoMailPending);

        rig.state.DeleteInProgress = false;
        rig.state.CheckAfterDelete = false;
        rig.cycle->Timer1Timer();
        QVERIFY(rig.state.NoMailPending);
    }

    // The program ends while a request waits: the request fails at once, the
    // check unwinds without reaching its end, and no client is freed under a
    // request (the sanitizer build watches this).
    void exitDuringRequest_data() {
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<int>("position");
        QTest::newRow("requests aborted") << false << 1;
        QTest::newRow("clients destroyed while one waits") << true << 1;
        QTest::newRow("during the last account") << false << 2;
    }
    void exitDuringRequest() {
        QFETCH(bool, closeFirst);
        QFETCH(int, position);
        HoldingServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.Host().toUtf8());
        Rig rig;
        rig.AddProfiles({{"First", "one", "pw"}, {"Second", "two", "pw"}});
        // The requests of the accounts before the waiting one are answered at once;
        // from the first answer given to the waiting account on, requests are held.
        server.Holding = position == 1;
        QPointer<HttpClient> waiting;
        bool aborted = false;
        int heldAfterAbort = 0;
        int requestsAtAbort = 0;
        QObject::connect(&server, &HoldingServer::RequestAnswered, &rig.owner, [&] {
            if (!aborted && rig.state.CurrentSlot == position)
                server.Holding = true;
        });
        QObject::connect(&server, &HoldingServer::RequestHeld, &rig.owner, [&] {
            if (aborted) {
                ++heldAfterAbort; // something still waits after the program began to end
                server.Release();
                return;
            }
            aborted = true;
            waiting = rig.state.Slot(position).Client;
            QVERIFY(waiting && waiting->Busy());
            if (closeFirst)
                rig.cycle->DestroyClients();
            QVERIFY(waiting); // never freed while its request waits
            rig.state.Terminating = true;
            rig.cycle->AbortRequests();
            requestsAtAbort = static_cast<int>(server.RequestLines.size());
            // Anything the account still asks for is answered, so nothing waits on it.
            server.Release();
        });
        const QString failed = position == 1 ? "First" : "Second";

        rig.cycle->Timer1Timer();
        qunsetenv("ORLNTF_WEBMAIL_HOST");

        QVERIFY(rig.state.CheckFailed);
        QCOMPARE(rig.state.CheckErrorText, "Error in checking " + failed);
        QCOMPARE(rig.Hints().contains("Checking Second"), position == 2);
        QCOMPARE(rig.grid.RowCount(), 2); // the check never reached its end
        QCOMPARE(heldAfterAbort, 0);
        // Once the program is ending no request follows the aborted one.
        QCOMPARE(static_cast<int>(server.RequestLines.size()), requestsAtAbort);
        QVERIFY(!rig.state.NoMailPending && !rig.state.NewMailPending);
        QVERIFY(!rig.timer6.isActive());
        QVERIFY(!rig.timer1.isActive());
        QVERIFY(!rig.state.CheckRunning);

        rig.cycle->DestroyClients();
        QVERIFY(!waiting);
        for (int i = 1; i <= MaxClientSlots; ++i)
            QVERIFY(!rig.state.Slot(i).Owned);

        rig.cycle->Timer1Timer(); // nothing starts once the program is ending
        QCOMPARE(rig.sound.Calls.count("nreset"), 1);
    }
};

QTEST_GUILESS_MAIN(TestCheckCycle)
#include "test_checkcycle.moc"
