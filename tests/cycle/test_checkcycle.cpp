// SPDX-License-Identifier: MIT
// The check over all profiles, against the simulated web-mail server on
// 127.0.0.1, a real profile table and HTTP client, and fakes for the tray,
// the sound, the cursor, the connecting dialog and the dial-up platform.
#include "check/CheckCycle.h"
#include "check/HttpClient.h"
#include "core/ErrorBoxes.h"
#include "dialup/DialUpLink.h"
#include "store/ProfileStore.h"
#include "store/SecretStore.h"
#include "tests/cycle/HoldingServer.h"
#include "tests/cycle/ScriptedDialUp.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestFolder.h"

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

// The checked flag defaults to true, so a row written with three values takes part in the check,
// and a fourth value of false makes one that is listed but not logged in to.
struct ProfileRow {
    QString description;
    QString login;
    QString password;
    bool checked = true;
};

// Everything one check needs, in a temporary program folder.
struct Rig : CheckFixture {
    // The link is made before the cycle because deps() hands the cycle a raw pointer to it.
    // Without withDialUp that pointer is null, the case noDialUpLink() covers.
    explicit Rig(bool withDialUp = false) {
        profiles.loadProfiles();
        if (withDialUp) {
            link = std::make_unique<DialUpLink>(platform, messages);
            link->setService(QStringLiteral("Modem"));
        }
        cycle = std::make_unique<CheckCycle>(deps(clock, link.get()));
        // The lambda keeps the address of this Rig, so a Rig has to stay where it was built.
        QObject::connect(cycle.get(), &CheckCycle::bringToFrontRequested, [this] { ++broughtToFront; });
    }

    // A QVERIFY that fails in here returns from this helper and not from the calling test, which
    // goes on with the failure already recorded. The store is loaded once more after the last row,
    // so the checks work on the table as it was written.
    void addProfiles(const QList<ProfileRow>& rows) {
        for (const ProfileRow& row : rows)
            QVERIFY(profiles.addProfile(row.description, row.login, row.password, row.checked));
        QVERIFY(profiles.loadProfiles());
    }

    // The cast gives QCOMPARE an int on both sides, since it needs operands of one type and a list
    // counts in qsizetype.
    int trayCallCount(const QString& call) const { return static_cast<int>(tray.calls.count(call)); }
    // The hints are the trace of which profiles a check visited and in what order, since a profile
    // gets its "Checking ..." hint even when it is unchecked.
    QStringList hints() const {
        QStringList hints;
        for (const QString& call : tray.calls) {
            // Eight characters of "SetHint(" go at the front and one bracket at the end, nine in
            // all. "SetHint(Checking Alpha)" has 23 characters, so mid(8, 14) leaves "Checking
            // Alpha".
            if (call.startsWith(QLatin1String("SetHint(")))
                hints << call.mid(8, call.size() - 9);
        }
        return hints;
    }

    // Members are destroyed in reverse order, so the cycle, declared last, goes first, while the
    // link, the platform and the clock it was given still exist. The link in turn goes before the
    // platform it refers to.
    FakeClock clock;
    ScriptedDialUp platform;
    std::unique_ptr<DialUpLink> link;
    int broughtToFront = 0;
    std::unique_ptr<CheckCycle> cycle;
};

// The simulated server with a data file written by the test; the web-mail host
// points at it while it lives.
class Sim {
public:
    // The order matters: the data file is closed, and so flushed, before the process that reads it
    // starts, and the host variable is set last because the address comes from the running
    // process.
    explicit Sim(const QString& data, const QStringList& extra = {}) {
        QFile file(m_dir.filePath(QStringLiteral("sim.txt")));
        if (file.open(QIODevice::WriteOnly))
            file.write(data.toUtf8());
        file.close();
        m_process =
            std::make_unique<SimProcess>(QStringLiteral(WEBMAIL_SIM), file.fileName(), logPath(), extra);
        qputenv("ORLNTF_WEBMAIL_HOST", hostPort().toUtf8());
    }
    // The variable is removed, not put back to an earlier value, so two of these objects should
    // not be alive at once: the second would take over the host and the first to go would clear
    // it.
    ~Sim() { qunsetenv("ORLNTF_WEBMAIL_HOST"); }
    // The tests verify this straight after building the object, so that a server that did not
    // start shows up as such and not as a failed login later.
    bool ready() const { return m_process->ready(); }
    QString hostPort() const { return m_process->hostPort(); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("requests.log")); }

    // The request line of every request the server received, in order.
    QStringList requestLines() const {
        // The log is read afresh on each call, so a test can ask again after a second check and
        // gets the lines of both.
        QFile file(logPath());
        QStringList lines;
        // A log that cannot be opened counts as no requests, which is what the tests that expect
        // silence on the network compare with.
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        bool next = false;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            // A marker line announces each request and the line after it is the request line. The
            // flag drops again once that line is taken, so headers and anything else up to the
            // next marker are passed over.
            if (raw.startsWith("===== request ")) {
                next = true;
            } else if (next) {
                // Trimming removes the carriage return that a split at the line feed leaves at the
                // end.
                lines << QString::fromUtf8(raw.trimmed());
                next = false;
            }
        }
        return lines;
    }

private:
    // The folder is declared before the process and so outlives it: the server is gone before its
    // data file and log are deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<SimProcess> m_process;
};

QString account(const QString& login, const QString& password, const QString& folder, int fresh,
                int read = 0) {
    // The three values go into one arg() call, which replaces all markers in a single pass. With
    // chained calls a percent sign in a password, followed by a digit, could be taken for a
    // marker.
    QString text = QStringLiteral("account | %1 | %2 | %3\n").arg(login, password, folder);
    // The first arg() fills all four places marked %1 with the number, and the second then fills
    // %2 with the login.
    for (int i = 1; i <= fresh; ++i)
        text += QStringLiteral("new | %1K | Mon 0%1 Dec | sender%1@example.org | Subject %1 of %2\n")
                    .arg(i)
                    .arg(login);
    for (int i = 1; i <= read; ++i)
        text += QStringLiteral("read | 9K | Sun 0%1 Dec | old%1@example.org | Old %1\n").arg(i);
    return text;
}

} // namespace

// Test slots share no objects: each builds its own Rig, and with it a fresh folder, store and set
// of fakes. What they do share is the process environment, where the web-mail host is set for a
// test and removed again at its end.
class TestCheckCycle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected values pin the encoding down to the byte: letters, digits and the four marks -
    // . _ ~ stay as they are, and the other characters in these rows become a percent sign and two
    // upper-case hex digits per UTF-8 byte.
    void loginUrl_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("query");
        QTest::newRow("plain") << "alice"
                               << "secret"
                               << "user=alice&pass=secret";
        // Left as it is, the ampersand would end the value and the server would see the password
        // "a" and a further field. The blank becomes %20 and not a plus sign.
        QTest::newRow("ampersand and blank") << "alice"
                                             << "a&b c"
                                             << "user=alice&pass=a%26b%20c";
        // The percent sign itself has to be encoded, or the server would decode what follows it. A
        // bare plus can be read as a blank, and a bare hash would cut the rest off as a fragment.
        QTest::newRow("percent, plus, hash, equals") << "a.b"
                                                     << "%+#="
                                                     << "user=a.b&pass=%25%2B%23%3D";
        QTest::newRow("unreserved kept") << "A-z_0.9~"
                                         << "-._~"
                                         << "user=A-z_0.9~&pass=-._~";
        // One character can give several escapes: U+00F6 is the two bytes C3 B6, and U+20AC is the
        // three bytes E2 82 AC.
        QTest::newRow("utf-8 bytes") << "j\u00f6rg"
                                     << "\u20ac"
                                     << "user=j%C3%B6rg&pass=%E2%82%AC";
        QTest::newRow("at, slash, question mark") << "me@host"
                                                  << "a/b?c"
                                                  << "user=me%40host&pass=a%2Fb%3Fc";
        // Empty values still leave both field names in the query.
        QTest::newRow("empty") << ""
                               << ""
                               << "user=&pass=";
    }
    void loginUrl() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, query);
        // The builder takes host and port from this variable at the time of the call, so it is set
        // first; no server is needed, as nothing is sent.
        qputenv("ORLNTF_WEBMAIL_HOST", "mail.example:8080");
        QCOMPARE(CheckCycle::buildLoginUrl(user, password), "http://mail.example:8080/prog/login?" + query);
        qunsetenv("ORLNTF_WEBMAIL_HOST");
    }

    // The time of a finished check: hours, minutes, seconds, and no time zone,
    // in every locale.
    void timeOfDayHasNoZone() {
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        // Guards the loop against passing for want of locales to look at.
        QVERIFY(locales.size() > 50);
        for (const QLocale& locale : locales) {
            const QString format = CheckCycle::longTimeFormatWithoutZone(locale);
            QString outside; // the format outside its quoted literals
            bool quoted = false;
            // Letters within quotes are plain text and must not be taken for format codes. From
            // "HH'h'mm'm'ss's'" this keeps "HHmmss". A doubled quote flips the flag twice and so
            // leaves it as it was.
            for (const QChar c : format) {
                if (c == QLatin1Char('\''))
                    quoted = !quoted;
                else if (!quoted)
                    outside += c;
            }
            // Kept in a named variable because QVERIFY2 takes a bare char pointer, which must stay
            // valid until the check is done. It tells which locale failed and with what format.
            const QByteArray where = (locale.name() + ": " + format).toUtf8();
            // In a Qt time format an unquoted t stands for the time zone. The next checks make
            // sure that taking it out did not take the seconds, minutes or hours along.
            QVERIFY2(!outside.contains(QLatin1Char('t')), where.constData());
            QVERIFY2(outside.contains(QLatin1Char('s')), where.constData());
            QVERIFY2(outside.contains(QLatin1Char('m')), where.constData());
            QVERIFY2(outside.contains(QLatin1Char('h')) || outside.contains(QLatin1Char('H')),
                     where.constData());
            // Taking the zone out of "HH:mm:ss t" by itself would leave a blank at the end, which
            // would show in the text.
            QVERIFY2(format == format.trimmed(), where.constData());
        }
        // An afternoon hour tells the 24-hour form from the 12-hour one, and the single-digit
        // minute and second show that they are padded with a zero.
        const QTime time(13, 4, 5);
        QCOMPARE(QLocale(QStringLiteral("de_DE"))
                     .toString(time, CheckCycle::longTimeFormatWithoutZone(QLocale(QStringLiteral("de_DE")))),
                 QStringLiteral("13:04:05"));
        const QString us =
            QLocale(QStringLiteral("en_US"))
                .toString(time, CheckCycle::longTimeFormatWithoutZone(QLocale(QStringLiteral("en_US"))));
        // Start and end are compared apart because the character between the time and PM depends
        // on the locale data; it can be a no-break space.
        QVERIFY2(us.startsWith(QLatin1String("1:04:05")) && us.endsWith(QLatin1String("PM")), qPrintable(us));
    }

    void noProfiles_data() {
        QTest::addColumn<bool>("autoCheck");
        QTest::newRow("automatic checking on") << true;
        QTest::newRow("automatic checking off") << false;
    }
    // The outcome, the list and the timer are first filled as if an earlier check had left them,
    // so the test shows that a check with nothing to do still clears the old results before it
    // returns.
    void noProfiles() {
        QFETCH(bool, autoCheck);
        Rig rig;
        rig.options.autoCheck = autoCheck;
        rig.outcome.setFailed("Error in checking Old");
        rig.outcome.setTotalNewCount(4);
        MailMessage old;
        old.subject = "left from before";
        rig.mailList.append({old});
        // Started in both rows, so the row with automatic checking off shows that the check stops
        // the timer, not merely that it leaves it alone.
        rig.checkTimer.start(600000);

        rig.cycle->checkNow();

        QCOMPARE(rig.sound.calls, QStringList{"stop"});
        QVERIFY(!rig.outcome.failed());
        QVERIFY(rig.outcome.errorText().isEmpty());
        QCOMPARE(rig.outcome.totalNewCount(), 0);
        QVERIFY(rig.mailList.isEmpty());
        // With an empty profile table the tray is left alone altogether, unlike a table whose
        // profiles are all unchecked, where each still gets its hint.
        QVERIFY(rig.tray.calls.isEmpty());
        QCOMPARE(rig.checkTimer.isActive(), autoCheck);
        QVERIFY(!rig.notifyTimer.isActive());
        QVERIFY(!rig.outcome.pending(CheckOutcome::Pending::NewMail) &&
                !rig.outcome.pending(CheckOutcome::Pending::NoMail));
        // checkNow() marks the check as a manual one. The mark has to go on this early way out
        // too, or the next timed check would count as manual and get past the on-line rule.
        QVERIFY(!rig.cycle->manualCheck());
        QVERIFY(!rig.activity.checkRunning());
    }

    void uncheckedProfilesMakeNoRequest() {
        Sim sim(account("alice", "pw", "F1", 2));
        QVERIFY(sim.ready());
        Rig rig;
        // Alpha's login and password are right for the server, so it is the unchecked state alone
        // that keeps the request from being made.
        rig.addProfiles({{"Alpha", "alice", "pw", false}, {"Beta", "bob", "pw", false}});
        rig.checkTimer.start(600000);

        rig.cycle->run();

        // Having nothing to fetch is still a complete check: it ends with "no mail" pending and
        // starts the notify timer.
        QVERIFY(sim.requestLines().isEmpty());
        QVERIFY(rig.outcome.pending(CheckOutcome::Pending::NoMail));
        QVERIFY(!rig.outcome.pending(CheckOutcome::Pending::NewMail));
        QCOMPARE(rig.outcome.totalNewCount(), 0);
        QVERIFY(rig.mailList.isEmpty());
        QCOMPARE(rig.hints(), (QStringList{"Checking Alpha", "Checking Beta"}));
        QCOMPARE(rig.tray.calls.first(), "ClearIcons");
        QCOMPARE(rig.tray.icons, (QStringList{"EICON", "FICON"}));
        QCOMPARE(rig.tray.calls.last(), "SetState(0)");
        QVERIFY(rig.notifyTimer.isActive());
        QVERIFY(!rig.checkTimer.isActive()); // the notifier re-arms it
        // The time comes from the fixture's clock, which stands at 21:04:05, so the text can be
        // compared exactly. The expected text is built with the default locale, as the test may
        // run under different ones.
        QCOMPARE(rig.outcome.lastCheckTime(),
                 QLocale().toString(QTime(21, 4, 5), CheckCycle::longTimeFormatWithoutZone(QLocale())));
        // No session is made for a profile that was not logged in to.
        QVERIFY(!rig.sessions.find("Alpha") && !rig.sessions.find("Beta"));
    }

    // The first account has one new message and one read, the second two new ones. Both together
    // give 1 + 2 = 3, as read mail is not counted; a failed login takes away just its own share,
    // leaving 2 or 1. The outcome holds one error text, so a later failure replaces an earlier
    // one.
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
        QVERIFY(sim.ready());
        Rig rig;
        rig.addProfiles({{"First", "one", firstPassword}, {"Second", "two", secondPassword}});

        rig.cycle->run();

        QCOMPARE(rig.outcome.totalNewCount(), total);
        QCOMPARE(rig.outcome.failed(), !errorText.isEmpty());
        QCOMPARE(rig.outcome.errorText(), errorText);
        // New mail in one account is enough for the new-mail notice even when the other failed.
        // With both failed the check ends as "no mail", with the failure recorded beside it.
        QCOMPARE(rig.outcome.pending(CheckOutcome::Pending::NewMail), newMail);
        QCOMPARE(rig.outcome.pending(CheckOutcome::Pending::NoMail), !newMail);
        QCOMPARE(rig.mailList.size(), total); // one row per new message
        for (const MailMessage& message : rig.mailList.messages())
            QVERIFY(!message.subject.isEmpty());
        // A session stays registered even for an account whose login was refused, so finding one
        // does not mean that the account was read.
        QVERIFY(rig.sessions.find("First") && rig.sessions.find("Second"));
        // A delete of a profile's rows finds the session of each account read in full.
        QVERIFY(firstPassword == "wrong" ||
                rig.sessions.deleteSession("First", rig.profiles.recordKey("First")));
        QVERIFY(secondPassword == "wrong" ||
                rig.sessions.deleteSession("Second", rig.profiles.recordKey("Second")));
        // The last login in the log belongs to the second account in each row, which shows that a
        // refused first login does not end the loop.
        QCOMPARE(sim.requestLines().filter(QRegularExpression("^GET /prog/login")).last(),
                 "GET /prog/login?user=two&pass=" + secondPassword + " HTTP/1.0");
        QVERIFY(rig.notifyTimer.isActive());
        QVERIFY(rig.messages.errors.isEmpty());
    }

    // An older table with one description used twice, each record with its own
    // login and its own password in an older form: each logs in with its own.
    void sharedDescriptionLogsInWithEachPassword() {
        Sim sim(account("one", "pw1", "F1", 1) + account("two", "pw2", "F2", 1));
        QVERIFY(sim.ready());
        Rig rig;
        // The store lets go of the table first, because the block below opens the same file
        // through a DbfTable of its own.
        rig.profiles.closeTable();
        {
            // The table lives in a block of its own so that it is gone before the store loads the
            // file again.
            DbfTable table;
            QVERIFY(table.openTable(programFolder(), TableFileName));
            // The records are appended straight to the table, past addProfile(), which lets two of
            // them share a description and hold their passwords in the record itself.
            for (const auto& [login, password] : {std::pair{"one", "pw1"}, std::pair{"two", "pw2"}}) {
                DbfRecord record = table.blankRecord();
                record.setValue("PROFILE", "Mail");
                record.setValue("NAME", login);
                record.setValue("PASSWORD", DbfTable::fromCp437("<" + encodePassword(password)));
                QVERIFY(table.append(record));
            }
        }
        QVERIFY(rig.profiles.loadProfiles());
        QCOMPARE(rig.profiles.profileNames(), (QStringList{"Mail", "Mail"}));

        rig.cycle->run();

        // The whole list is compared, so this also proves one login per record, in table order. A
        // lookup by description alone would have sent the same login twice.
        QCOMPARE(sim.requestLines().filter(QRegularExpression("^GET /prog/login")),
                 (QStringList{"GET /prog/login?user=one&pass=pw1 HTTP/1.0",
                              "GET /prog/login?user=two&pass=pw2 HTTP/1.0"}));
        QVERIFY(!rig.outcome.failed());
        QCOMPARE(rig.outcome.totalNewCount(), 2);
    }

    // The sessions of the last check go when the next check starts.
    void nextCheckReplacesSessions() {
        Sim sim(account("one", "pw1", "F1", 1));
        QVERIFY(sim.ready());
        Rig rig;
        rig.addProfiles({{"First", "one", "pw1"}, {"Off", "x", "y", false}});
        rig.cycle->run();
        // A QPointer turns null when its object is destroyed, so it can show later that this
        // client was really freed and not just dropped from the register.
        QPointer<HttpClient> first = rig.sessions.find("First");
        QVERIFY(first);
        const QString query = rig.sessions.deleteQuery("First");
        QVERIFY(query.contains("/inbox.htm?"));

        rig.cycle->run();

        // The old client has to be gone by the time run() returns, or clients would pile up with
        // each check.
        QVERIFY(!first);
        QPointer<HttpClient> second = rig.sessions.find("First");
        QVERIFY(second);
        // The query is the new login's: the server gave it a session of its own.
        QVERIFY(rig.sessions.deleteQuery("First").contains("/inbox.htm?sid="));
        QVERIFY(rig.sessions.deleteQuery("First") != query);
        QVERIFY(!rig.sessions.find("Off"));
        QCOMPARE(rig.outcome.totalNewCount(), 1);

        // No request is under way here, so clear() destroys the client before it returns.
        // exitDuringRequest() covers a client that is still busy.
        rig.sessions.clear();
        QVERIFY(!second);
        QVERIFY(!rig.sessions.find("First"));
    }

    // The check does not play a wave file itself: it leaves the sound pending, so no beep is
    // counted. Without a file it beeps on the spot and leaves nothing pending. With sound off, or
    // without new mail, neither happens.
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
        // The account keeps one read message even when fresh is 0, so the last row is a mailbox
        // with mail in it but none of it new.
        Sim sim(account("one", "pw", "F1", fresh, 1));
        QVERIFY(sim.ready());
        Rig rig;
        rig.options.playSound = playCheck;
        rig.options.soundFile = playfile;
        rig.addProfiles({{"Mine", "one", "pw"}});

        rig.cycle->run();

        QCOMPARE(rig.outcome.totalNewCount(), fresh);
        QCOMPARE(rig.outcome.pending(CheckOutcome::Pending::Sound), soundPending);
        QCOMPARE(rig.sound.calls.count("Beep"), beeps);
        // Any sound still playing from before is stopped ahead of everything else the check does
        // with sound.
        QCOMPARE(rig.sound.calls.first(), "stop");
        QCOMPARE(rig.outcome.pending(CheckOutcome::Pending::NewMail), fresh > 0);
    }

    // The proxy is used when the switch is on and a host is filled in; either one alone means a
    // direct connection.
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
        QVERIFY(sim.ready());
        Rig rig;
        rig.options.useProxy = proxyCheck;
        if (proxyFilled) {
            rig.options.proxyHost = "127.0.0.1";
            rig.options.proxyPort = QString::number(sim.hostPort().section(':', 1).toInt());
            rig.options.proxyUser = "puser";
            rig.options.proxyPassword = "ppass";
        }
        rig.addProfiles({{"Mine", "one", "pw"}});

        rig.cycle->run();

        const QStringList lines = sim.requestLines();
        QVERIFY(!lines.isEmpty());
        // Proxy and origin share one address here, so the request line is what tells them apart: a
        // direct request names just the path, while one through a proxy names the full address.
        const QString origin = "GET /prog/login?user=one&pass=pw HTTP/1.0";
        const QString absolute = "GET http://" + sim.hostPort() + "/prog/login?user=one&pass=pw HTTP/1.0";
        QCOMPARE(lines.first(), viaProxy ? absolute : origin);
        // Looks at all requests and not just the login, since the inbox has to take the same way.
        for (const QString& line : lines)
            QCOMPARE(line.startsWith("GET http://"), viaProxy);
        QVERIFY(!rig.outcome.failed());
        QCOMPARE(rig.outcome.totalNewCount(), 1);
        HttpClient* client = rig.sessions.find("Mine");
        QVERIFY(client);
        // A direct client has an empty proxy, even in the row where the options hold a filled-in
        // one.
        QCOMPARE(client->proxy, viaProxy ? QString("127.0.0.1") : QString());
        if (viaProxy) {
            QCOMPARE(client->proxyUsername, "puser");
            QCOMPARE(client->proxyPassword, "ppass");
        }
    }

    void passwordIsEncodedInLogin() {
        // Holds a blank, a non-ASCII letter and characters that have a meaning in a URL. The data
        // file holds it unencoded, so the login succeeds only if the server decodes exactly this
        // text.
        const QString password = "a&b c%+#\u00e9";
        Sim sim(account("me@home", password, "F1", 1));
        QVERIFY(sim.ready());
        Rig rig;
        rig.addProfiles({{"Mine", "me@home", password}});

        rig.cycle->run();

        QVERIFY(!rig.outcome.failed());
        QCOMPARE(rig.outcome.totalNewCount(), 1);
        // Nothing the session keeps holds the password once its login has gone out.
        const HttpClient* client = rig.sessions.find("Mine");
        QVERIFY(client);
        // The client lives on after the check for later deletes, so a login URL left in it would
        // keep the password in memory as plain text.
        QVERIFY(!client->url.contains("pass="));
        QCOMPARE(sim.requestLines().first(),
                 "GET /prog/login?user=me%40home&pass=a%26b%20c%25%2B%23%C3%A9 HTTP/1.0");
    }

    // A table another program wrote may hold more profiles than the check
    // visits: it stops at the last of them.
    void neverPastTheLastCheckedProfile() {
        Rig rig;
        QList<ProfileRow> rows;
        QStringList expected;
        // One profile more than the limit is made, and the last is left out of the expected hints.
        // They are all unchecked, so the test needs no server: the hints alone show how far the
        // loop went.
        for (int i = 1; i <= MaxCheckedProfiles + 1; ++i) {
            // Padded to two digits, so 3 becomes "P03".
            const QString name = QString("P%1").arg(i, 2, 10, QLatin1Char('0'));
            rows.append({name, "user", "pw", false});
            if (i <= MaxCheckedProfiles)
                expected << "Checking " + name;
        }
        rig.addProfiles(rows);

        rig.cycle->run();

        QCOMPARE(rig.hints(), expected);
        QVERIFY(rig.messages.errors.isEmpty());
    }

    // A description another program wrote that is no plain file name never
    // becomes a page file: the account is recorded as failed, the check goes on.
    void unsafeNameIsNotFetched() {
        Sim sim(account("one", "pw", "F1", 1) + account("two", "pw", "F2", 1));
        QVERIFY(sim.ready());
        Rig rig;
        // The first account's login and password are right for the server, so its failure comes
        // from the name. Joined to the program folder, "../Escape" would name a file outside it.
        rig.addProfiles({{"../Escape", "one", "pw"}, {"Plain", "two", "pw"}});

        rig.cycle->run();

        QCOMPARE(rig.hints(), (QStringList{"Checking ../Escape", "Checking Plain"}));
        QVERIFY(rig.outcome.failed());
        QCOMPARE(rig.outcome.errorText(), "Error in checking ../Escape");
        QCOMPARE(rig.outcome.totalNewCount(), 1);
        // The single login is that of the second account: the name is turned down before the first
        // login goes out, not after its page has arrived.
        QCOMPARE(sim.requestLines().filter(QRegularExpression("^GET /prog/login")).size(), 1);
        QVERIFY(!QFile::exists(rig.folder.path() + "/../Escape"));
        QVERIFY(!rig.sessions.find("../Escape"));
        QVERIFY(rig.messages.errors.isEmpty());
    }

    // A password the secret store cannot give is never sent as an empty one: that
    // account fails and makes no request; the others are checked.
    void unreadablePasswordIsNotSent() {
        Sim sim(account("one", "pw", "F1", 1) + account("two", "pw", "F2", 2));
        QVERIFY(sim.ready());
        Rig rig;
        rig.addProfiles({{"Locked", "one", "pw"}, {"Open", "two", "pw"}});
        // Marked after the profiles were added, so that the password is in the store and just
        // cannot be read back.
        rig.secrets.unreadable.insert(SecretStore::profileEntry("Locked"));

        rig.cycle->run();

        QVERIFY(rig.outcome.failed());
        QCOMPARE(rig.outcome.errorText(), "Error in checking Locked");
        QCOMPARE(rig.outcome.totalNewCount(), 2);
        const QStringList logins = sim.requestLines().filter(QRegularExpression("^GET /prog/login"));
        // The number is checked first, because the next line reads element 0.
        QCOMPARE(logins.size(), 1);
        QVERIFY(logins[0].contains("user=two"));
        QVERIFY(!rig.sessions.find("Locked"));
        QVERIFY(rig.messages.errors.isEmpty());

        // Each account keeps its own outcome, in the order it was checked.
        const AccountResult* locked = rig.results.find("Locked");
        // The shared outcome holds one error text and one total, whereas the results keep an
        // outcome, a reason and a count for each profile.
        const AccountResult* open = rig.results.find("Open");
        QVERIFY(locked && open);
        QCOMPARE(locked->outcome, AccountResult::Outcome::Failed);
        QCOMPARE(locked->reason, FailureReason::SecretUnavailable);
        QCOMPARE(locked->reasonText(), QString("password not available from the secret store"));
        QCOMPARE(open->outcome, AccountResult::Outcome::NewMail);
        QCOMPARE(open->newCount, 2);
        QCOMPARE(open->resultText(), QString("2 new mail"));
        QCOMPARE(open->checkedAt, rig.clock.time);
        // The order of the list is that of the check, so the failed account stands first.
        const QList<AccountResult> last = rig.cycle->lastCheckResults();
        QCOMPARE(last.size(), 2);
        QCOMPARE(last.at(0).profile, QString("Locked"));
        QCOMPARE(last.at(1).profile, QString("Open"));

        // Once the store gives the password again the account works again: the
        // next check replaces each profile's result.
        rig.secrets.unreadable.clear();
        // The clock moves on ten minutes so that checkedAt tells a new result from the one of the
        // first check.
        rig.clock.time = rig.clock.time.addSecs(600);
        rig.cycle->run();
        QCOMPARE(rig.results.find("Locked")->outcome, AccountResult::Outcome::NewMail);
        QCOMPARE(rig.results.find("Locked")->checkedAt, rig.clock.time);
        // Still two after two checks: a result takes the place of the profile's earlier one and is
        // not added to it.
        QCOMPARE(rig.results.all().size(), 2);
    }

    // The same for the proxy's password: no account goes out through the proxy
    // with an empty one in its place.
    void unreadProxyPasswordIsNotSent() {
        Sim sim(account("one", "pw", "F1", 1));
        QVERIFY(sim.ready());
        Rig rig;
        rig.options.useProxy = true;
        rig.options.proxyHost = "127.0.0.1";
        rig.options.proxyPort = QString::number(sim.hostPort().section(':', 1).toInt());
        rig.options.proxyUser = "puser";
        // Set up as it is after the options were loaded without the password: the flag is set and
        // the store still refuses the entry.
        rig.options.proxyPasswordUnavailable = true;
        rig.secrets.unreadable.insert(SecretStore::proxyEntry());
        rig.addProfiles({{"Mine", "one", "pw"}});

        rig.cycle->run();

        QVERIFY(rig.outcome.failed());
        QCOMPARE(rig.outcome.errorText(), "Error in checking Mine");
        // Nothing goes out directly either: a proxy without its password does not turn into a
        // direct connection.
        QVERIFY(sim.requestLines().isEmpty());
        QCOMPARE(rig.results.find("Mine")->reason, FailureReason::SecretUnavailable);

        // Each check asks again: once the store gives it, the proxy gets it.
        QVERIFY(rig.secrets.write(SecretStore::proxyEntry(), "proxy-pw"));
        // From here the store can give the new password. The test does not touch the options
        // again, so the password found there afterwards was read by the check itself.
        rig.secrets.unreadable.clear();
        rig.cycle->run();
        QVERIFY(!rig.outcome.failed());
        QCOMPARE(rig.options.proxyPassword, QString("proxy-pw"));
        QVERIFY(!rig.options.proxyPasswordUnavailable);
        // The pattern is not tied to the start of the path, because a request through the proxy
        // carries the full address between GET and /prog/login.
        QVERIFY(!sim.requestLines().filter(QRegularExpression("GET .*/prog/login")).isEmpty());
        QCOMPARE(rig.results.find("Mine")->outcome, AccountResult::Outcome::NewMail);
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
        QVERIFY(sim.ready());
        Rig rig;
        rig.options.autoCheck = autoCheck;
        rig.addProfiles({{"Box", "one", "pw"}, {"Later", "two", "pw"}});
        // A file cannot be created under the name of an existing folder, which gives the error
        // without depending on file permissions.
        QVERIFY(QDir(rig.folder.path()).mkdir("Box")); // a folder where the page file belongs

        rig.cycle->checkNow();

        QCOMPARE(rig.messages.errors.size(), 1);
        QVERIFY2(rig.messages.errors.first().contains("Box"), qPrintable(rig.messages.errors.first()));
        QCOMPARE(rig.tray.calls.last(), "SetState(0)");
        // Unlike a refused login, this error ends the loop, so the account after it is not
        // visited.
        QVERIFY(!rig.hints().contains("Checking Later"));
        QCOMPARE(rig.checkTimer.isActive(), autoCheck);
        // The check did not reach its end, so there is no result to announce. The notify timer,
        // which would otherwise bring automatic checking back, stays idle, and the check re-arms
        // its own timer instead.
        QVERIFY(!rig.notifyTimer.isActive());
        QVERIFY(!rig.outcome.pending(CheckOutcome::Pending::NewMail) &&
                !rig.outcome.pending(CheckOutcome::Pending::NoMail) &&
                !rig.outcome.pending(CheckOutcome::Pending::Sound));
        QVERIFY(!rig.activity.checkRunning());
        QVERIFY(!rig.cycle->manualCheck());

        // The next check runs as usual once the folder is gone.
        QVERIFY(QDir(rig.folder.path()).rmdir("Box"));
        rig.cycle->run();
        // Both accounts count, one message each, so the earlier failure leaves no trace in the
        // next check.
        QCOMPARE(rig.outcome.totalNewCount(), 2);
        QVERIFY(rig.outcome.pending(CheckOutcome::Pending::NewMail));
    }

    // With a one-minute interval and the error's box left open, the checks go
    // on: each re-arms the timer while the box is up, and the same error does
    // not open a second box. Once it is dismissed, the error shows again.
    void errorBoxLeftOpen() {
        Sim sim(account("one", "pw", "F1", 1));
        QVERIFY(sim.ready());
        Rig rig;
        rig.options.autoCheck = true;
        rig.options.checkIntervalMinutes = 1;
        // The timer is re-armed here by hand to take up the new interval, as the loop below
        // expects it to be running already at its first pass.
        rig.schedule.rearm();
        rig.addProfiles({{"Box", "one", "pw"}});
        QVERIFY(QDir(rig.folder.path()).mkdir("Box")); // a folder where the page file belongs
        FakeErrorBoxDisplay display;
        ErrorBoxes boxes(display);
        // This has to come before deps(), which passes the error display on to the cycle. It is
        // also why the test builds a cycle of its own and leaves rig.cycle idle.
        rig.errorBoxes = &boxes;
        CheckCycle cycle(rig.deps(rig.clock));
        QObject::connect(&rig.schedule, &CheckSchedule::due, &rig.owner, [&cycle] { cycle.run(); });
        const auto checksOfBox = [&rig] { return rig.hints().count("Checking Box"); };

        for (int check = 1; check <= 3; ++check) {
            // On the first pass the timer runs because of rearm() above; on the later ones because
            // the failed check before it started it again. One minute is 60000 ms.
            QVERIFY(rig.checkTimer.isActive());
            QCOMPARE(rig.checkTimer.interval, 60000);
            // The whole check runs within fire(), so its hint can be counted on the next line.
            rig.checkTimer.fire();
            QCOMPARE(checksOfBox(), check);
            QVERIFY(!rig.activity.checkRunning());
        }
        // Three failed checks have opened one box: the first opened it, and the other two found
        // the same error still on show.
        QCOMPARE(display.openTexts().size(), 1);
        QCOMPARE(display.opened.size(), 1);
        QVERIFY2(display.opened.first().contains("Box"), qPrintable(display.opened.first()));

        // With the box gone, the fourth check opens the second one.
        display.dismiss(0);
        rig.checkTimer.fire();
        QCOMPARE(display.opened.size(), 2);
        QVERIFY(rig.checkTimer.isActive());
    }

    // The rule holds back automatic checks alone: a manual one goes on without a connection and
    // dials for itself. With the link up there is nothing to dial.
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
        rig.options.dedicatedLine = false;
        rig.options.checkOnlyWhenOnline = true;
        rig.options.selectedDialUpEntry = 1;
        rig.platform.up = linkUp;
        // One unchecked profile is enough for the check to run to its end without a server.
        rig.addProfiles({{"Off", "x", "y", false}});

        if (manual)
            rig.cycle->checkNow();
        else
            rig.cycle->run();

        QCOMPARE(rig.platform.calls.contains("Dial(Modem)"), dials);
        QCOMPARE(rig.outcome.pending(CheckOutcome::Pending::NoMail), checks);
        // The two timers take turns: a check that ran leaves the notify timer running and the
        // check timer stopped, and a skipped one the reverse.
        QCOMPARE(rig.notifyTimer.isActive(), checks);
        QCOMPARE(rig.tray.calls.isEmpty(), !checks);
        QCOMPARE(rig.checkTimer.isActive(), !checks); // a skipped check re-arms it (autoCheck is on)
        QVERIFY(!rig.cycle->manualCheck());
        QVERIFY(rig.messages.errors.isEmpty());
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
        rig.options.dedicatedLine = false;
        rig.options.selectedDialUpEntry = 1;
        rig.platform.up = linkUp;
        rig.addProfiles({{"Off", "x", "y", false}});
        // Starts at -1, so the test also fails if the link sends no status at all. The slot
        // overwrites it with each status, and what remains is the number of tray calls at the last
        // one.
        int trayCallsAtConnect = -1;
        QObject::connect(rig.link.get(), &DialUpLink::dialUpStatusChanged, &rig.owner, [&](const QString&) {
            trayCallsAtConnect = static_cast<int>(rig.tray.calls.size());
        });

        rig.cycle->run();

        QCOMPARE(rig.connecting.caption, "Connecting to Modem");
        // The caption is set and the dialog hidden in both cases; just Show depends on the link
        // being down. Hiding a dialog that was not shown is expected here.
        const QStringList shown{"Caption(Connecting to Modem)", "Show", "Hide"};
        const QStringList notShown{"Caption(Connecting to Modem)", "Hide"};
        QCOMPARE(rig.connecting.calls, linkUp ? notShown : shown);
        QCOMPARE(rig.broughtToFront, linkUp ? 0 : 1);
        // The busy cursor is set even when nothing is dialled, and is paired with a return to
        // normal either way.
        QCOMPARE(rig.cursor.calls, (QStringList{"Busy", "Normal"}));
        QCOMPARE(rig.platform.calls.contains("Dial(Modem)"), !linkUp);
        if (!linkUp)
            QCOMPARE(trayCallsAtConnect, 0); // the checking look comes after the dial
        // The link counts as the program's own when the check dialled it. That decides later
        // whether the check may hang it up, as hangUp() shows.
        QCOMPARE(rig.link->ownConnection(), !linkUp);
        QVERIFY(rig.outcome.pending(CheckOutcome::Pending::NoMail));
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
        rig.options.dedicatedLine = false;
        rig.options.selectedDialUpEntry = 1;
        // Cancel is pressed once the dial shows its first step.
        if (cancel)
            QObject::connect(rig.link.get(), &DialUpLink::dialUpStatusChanged, &rig.owner,
                             [&] { rig.link->dialUpCancel(); });
        // In the cancelled row the platform reports no error of its own, so the cancel is what
        // ends the dial.
        rig.platform.stall = cancel;
        rig.platform.dialError = cancel ? 0 : 691;
        rig.addProfiles({{"Off", "x", "y", false}});

        rig.cycle->run();

        QVERIFY(rig.platform.calls.contains("Dial(Modem)"));
        QVERIFY(rig.tray.calls.isEmpty());
        QVERIFY(rig.messages.errors.isEmpty());
        // Dialog and cursor are put back on this way out too, though the check leaves early.
        QVERIFY(!rig.connecting.visible);
        QVERIFY(!rig.cursor.busy);
        QVERIFY(!rig.notifyTimer.isActive());
        // The failed dial re-arms automatic checking, so the next attempt comes with the next
        // interval.
        QVERIFY(rig.checkTimer.isActive());
        QVERIFY(!rig.outcome.pending(CheckOutcome::Pending::NoMail) &&
                !rig.outcome.pending(CheckOutcome::Pending::NewMail));
    }

    // Two rules act independently on a connection the check dialled itself: one hangs up when
    // there was no mail, unless the user stays connected, and the other hangs up whenever it is
    // forced. With no mail and force on, both apply, which makes two hang-ups. A link that was
    // already up is left alone even when forced.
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
        QVERIFY(sim.ready());
        Rig rig(true);
        rig.options.dedicatedLine = false;
        rig.options.selectedDialUpEntry = 1;
        rig.options.forceHangUp = hangup;
        rig.options.stayConnected = noHangup;
        rig.platform.up = foundUp;
        rig.addProfiles({{"Mine", "one", "pw"}});
        // The spy is attached before the check, since it records just the signals sent after it
        // was made.
        QSignalSpy disconnected(rig.link.get(), &DialUpLink::dialUpDisconnected);

        rig.cycle->run();

        QCOMPARE(rig.outcome.totalNewCount(), fresh);
        // The pattern is tied to the start of the call and leaves its end open, so it matches
        // whatever is recorded after the name.
        QCOMPARE(static_cast<int>(rig.platform.calls.filter(QRegularExpression("^HangUp")).size()), hangUps);
        QCOMPARE(static_cast<int>(disconnected.size()), hangUps);
        QVERIFY(rig.notifyTimer.isActive());
    }

    void noDialUpLink() {
        Rig rig; // no link at all
        rig.options.dedicatedLine = false;
        rig.options.selectedDialUpEntry = 1;
        rig.options.checkOnlyWhenOnline = true;
        rig.addProfiles({{"Off", "x", "y", false}});

        // Without a link there is nothing that could be on-line, so the rule skips the automatic
        // check as it would with the link down.
        rig.cycle->run(); // off-line by the rule: skipped
        QVERIFY(rig.tray.calls.isEmpty());
        QVERIFY(rig.checkTimer.isActive());

        // A manual check gets past the rule, and the missing link then means no dialog, no busy
        // cursor and no dial.
        rig.cycle->checkNow(); // goes on; nothing to dial
        QVERIFY(rig.connecting.calls.isEmpty());
        QVERIFY(rig.cursor.calls.isEmpty());
        QVERIFY(rig.outcome.pending(CheckOutcome::Pending::NoMail));
    }

    // An error of the dial-up platform outside the dial is shown; the cursor
    // and the tray are put back and automatic checking goes on.
    void dialUpErrorIsShown_data() {
        // With the on-line rule on, the platform's error already comes up in the on-line test;
        // with it off, the check gets as far as the dial-up step before it meets the error. Both
        // have to end alike.
        QTest::addColumn<bool>("checkOnline");
        QTest::newRow("on-line test") << true;
        QTest::newRow("before the dialog") << false;
    }
    void dialUpErrorIsShown() {
        QFETCH(bool, checkOnline);
        Rig rig(true);
        rig.options.dedicatedLine = false;
        rig.options.selectedDialUpEntry = 1;
        rig.options.checkOnlyWhenOnline = checkOnline;
        rig.platform.listError = 633;
        rig.addProfiles({{"Off", "x", "y", false}});

        rig.cycle->run();

        QCOMPARE(rig.messages.errors, QStringList{"dial-up error 633"});
        QVERIFY(!rig.cursor.busy);
        QVERIFY(!rig.connecting.visible);
        // The return to idle is the one tray call: the error came before the tray took on its
        // checking look.
        QCOMPARE(rig.tray.calls, QStringList{"SetState(0)"});
        QVERIFY(rig.checkTimer.isActive());
        QVERIFY(!rig.notifyTimer.isActive());
        QVERIFY(!rig.outcome.pending(CheckOutcome::Pending::NoMail));
        QVERIFY(!rig.platform.calls.contains("Dial(Modem)"));
    }

    // Checks asked for while one waits on the network start no second cycle.
    void checkDuringCheck() {
        HoldingServer server;
        qputenv("ORLNTF_WEBMAIL_HOST", server.host().toUtf8());
        Rig rig;
        rig.addProfiles({{"First", "one", "pw"}, {"Second", "two", "pw"}});
        // The check timer and the menu fire while the first login waits.
        QTimer trigger;
        // A single-shot timer with no interval set fires on the next turn of the event loop. The
        // two extra checks are therefore asked for from within the loop that waits on the login,
        // as the real timer and menu would do, and not from inside the server's signal.
        trigger.setSingleShot(true);
        int asked = 0;
        QObject::connect(&trigger, &QTimer::timeout, &rig.owner, [&] {
            // Counted so that the test can tell that the extra checks were really asked for; if
            // the slot never ran, the rest would pass without proving anything.
            ++asked;
            QVERIFY(rig.activity.checkRunning());
            rig.cycle->run();
            rig.cycle->checkNow();
            server.release();
        });
        QObject::connect(&server, &HoldingServer::requestHeld, &trigger, qOverload<>(&QTimer::start));

        // Blocks until both accounts are done, while the event loop it waits in runs the timer's
        // slot above. The release at the end of that slot is what lets the held login finish.
        rig.cycle->run();
        qunsetenv("ORLNTF_WEBMAIL_HOST");

        QCOMPARE(asked, 1);
        // A second check, had it started, would have stopped the sound again.
        QCOMPARE(rig.sound.calls, QStringList{"stop"});
        QCOMPARE(rig.trayCallCount("SetInterval(300)"), 1);
        QCOMPARE(rig.hints(), (QStringList{"Checking First", "Checking Second"}));
        QCOMPARE(server.connections, 4); // login and inbox of two accounts, once
        QVERIFY(rig.outcome.pending(CheckOutcome::Pending::NoMail));
        QVERIFY(!rig.activity.checkRunning());
        // The refused checkNow() must not leave the manual mark behind on the check that was
        // running.
        QVERIFY(!rig.cycle->manualCheck());
        QVERIFY(rig.sessions.find("First") && rig.sessions.find("Second"));
    }

    // A check asked for while a delete runs is put off and not lost: it leaves a mark and touches
    // nothing else.
    void checkDuringDelete() {
        Rig rig;
        rig.addProfiles({{"Off", "x", "y", false}});
        rig.activity.setDeleteRunning(true);

        rig.cycle->run();

        QVERIFY(rig.activity.checkAfterDelete());
        QVERIFY(rig.sound.calls.isEmpty());
        QVERIFY(!rig.outcome.pending(CheckOutcome::Pending::NoMail));

        // The test plays the part of the deleting code: it ends the delete, takes the mark and
        // starts the check that was put off.
        rig.activity.setDeleteRunning(false);
        rig.activity.takeCheckAfterDelete();
        rig.cycle->run();
        QVERIFY(rig.outcome.pending(CheckOutcome::Pending::NoMail));
    }

    // The program ends while a request waits: the request fails at once, the
    // check unwinds without reaching its end, and no client is freed under a
    // request (the sanitizer build watches this).
    void exitDuringRequest_data() {
        // In the first two rows the first account's first request is held; the second of them also
        // clears the sessions while it waits. In the last row the first account finishes and the
        // second is caught in the middle.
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
        qputenv("ORLNTF_WEBMAIL_HOST", server.host().toUtf8());
        Rig rig;
        rig.addProfiles({{"First", "one", "pw"}, {"Second", "two", "pw"}});
        // The requests of the accounts before the waiting one are answered at once;
        // from the first answer given to the waiting account on, requests are held.
        server.holding = position == 1;
        const QString failed = position == 1 ? "First" : "Second";
        QPointer<HttpClient> waiting;
        bool aborted = false;
        int heldAfterAbort = 0;
        int requestsAtAbort = 0;
        QObject::connect(&server, &HoldingServer::requestAnswered, &rig.owner, [&] {
            if (!aborted && rig.hints().last() == "Checking " + failed)
                server.holding = true;
        });
        QObject::connect(&server, &HoldingServer::requestHeld, &rig.owner, [&] {
            // A request held after the abort is counted and released, so a mistake shows as a
            // wrong count at the end and not as a test that hangs.
            if (aborted) {
                ++heldAfterAbort; // something still waits after the program began to end
                server.release();
                return;
            }
            aborted = true;
            // Watched through a QPointer, which tells whether the client still exists without
            // keeping it alive.
            waiting = rig.sessions.find(failed);
            QVERIFY(waiting && waiting->busy());
            if (closeFirst)
                rig.sessions.clear();
            QVERIFY(waiting); // never freed while its request waits
            // The shutdown state is set before the requests are aborted. An aborted request
            // returns into the check, which must already see that the program is ending, or it
            // would go on to the next request or account.
            rig.activity.setShutdown(Shutdown::Requested);
            rig.sessions.abortRequests();
            // The number of requests at this moment is the limit: the total after run() returns
            // has to be the same.
            requestsAtAbort = static_cast<int>(server.requestLines.size());
            // Anything the account still asks for is answered, so nothing waits on it.
            server.release();
        });

        rig.cycle->run();
        qunsetenv("ORLNTF_WEBMAIL_HOST");

        QVERIFY(rig.outcome.failed());
        QCOMPARE(rig.outcome.errorText(), "Error in checking " + failed);
        // With the first account aborted the loop stops there, so the second gets its hint just in
        // the row where it is the one that waits.
        QCOMPARE(rig.hints().contains("Checking Second"), position == 2);
        QVERIFY(rig.mailList.isEmpty()); // nothing was listed
        QCOMPARE(heldAfterAbort, 0);
        // Once the program is ending no request follows the aborted one.
        QCOMPARE(static_cast<int>(server.requestLines.size()), requestsAtAbort);
        QVERIFY(!rig.outcome.pending(CheckOutcome::Pending::NoMail) &&
                !rig.outcome.pending(CheckOutcome::Pending::NewMail));
        QVERIFY(!rig.notifyTimer.isActive());
        // Other checks that end early re-arm this timer; once the program is ending it stays off,
        // so no new check can come due.
        QVERIFY(!rig.checkTimer.isActive());
        QVERIFY(!rig.activity.checkRunning());

        // The request has unwound by now, so clearing the sessions can free the client that had to
        // be kept before.
        rig.sessions.clear();
        QVERIFY(!waiting);
        QVERIFY(!rig.sessions.find("First") && !rig.sessions.find("Second"));

        rig.cycle->run(); // nothing starts once the program is ending
        // The count covers both calls of run(): one stop from the first and none from the second,
        // which returned before it did anything.
        QCOMPARE(rig.sound.calls.count("stop"), 1);
    }
};

// Starts a QCoreApplication without a display, which is enough because the tray, the cursor and
// the dialog are fakes. Its event loop is still needed for the HTTP requests and the timers.
QTEST_GUILESS_MAIN(TestCheckCycle)
#include "test_checkcycle.moc"
