// SPDX-License-Identifier: MIT
// The Strict-Transport-Security reader and the hosts remembered from it, in
// memory and across a restart.

#include "check/SecureConnectionPolicy.h"
#include "check/StrictTransportHosts.h"
#include "tests/support/Fakes.h"
#include "tests/support/FileBytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how Strict-Transport-Security values are parsed, how StrictTransportHosts remembers hosts
// from them, and how SecureConnectionPolicy adds the web-mail host to those. Qt Test runs every
// function on one object, so the rows share the folder and the clock: init() empties the folder
// before each row, while the clock keeps whatever time it was last moved to. A restart is played
// by building another StrictTransportHosts on the same path. Each function ending in _data fills
// the table that its namesake fetches row by row.
class TestStrictTransport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Moved by hand and not set back between tests, so every expected end is worked out from its
    // current time, not from a fixed date.
    FakeClock m_clock;
    // Two folders deep below the temporary one, and init() removes both, so a store that notes a
    // host has to create them before it can write.
    QString path() const { return m_dir.filePath(QStringLiteral("state/orlntf/strict-transport")); }

private Q_SLOTS:
    // Qt Test calls this before every row. Without it a host noted in one row would be read from
    // the file by the next, and the folder that one test puts in place of the file would stay
    // there.
    void init() { QDir(m_dir.filePath(QStringLiteral("state"))).removeRecursively(); }

    // In the rows that are not valid, maxAge and subDomains are mere fillers: the test does not
    // compare them when there is no policy.
    void parsesTheHeader_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("maxAge");
        QTest::addColumn<bool>("subDomains");
        QTest::newRow("max-age") << "max-age=31536000" << true << qint64{31536000} << false;
        QTest::newRow("with includeSubDomains")
            << "max-age=600; includeSubDomains" << true << qint64{600} << true;
        QTest::newRow("names without letter case")
            << "Max-Age=5;INCLUDESUBDOMAINS" << true << qint64{5} << true;
        QTest::newRow("quoted value") << "max-age=\"86400\"" << true << qint64{86400} << false;
        // The C++ literal stands for "8\6" in quotes; inside a quoted value the backslash gives
        // the next character as it is, so the digits read 86.
        QTest::newRow("quoted with an escape") << "max-age=\"8\\6\"" << true << qint64{86} << false;
        // Empty directives at the start, in the middle and at the end are passed over, and blanks
        // around the equals sign do not count.
        QTest::newRow("blanks and empty directives")
            << " ; max-age = 7 ;; includeSubDomains ; " << true << qint64{7} << true;
        // The semicolon inside the quotes does not end the directive. Splitting at every semicolon
        // would leave two broken pieces with an open quote each.
        QTest::newRow("unknown directive passed over")
            << "preload; max-age=9; ext=\"a;b\"" << true << qint64{9} << false;
        // Zero is a valid policy and differs from having none: it is what makes the store forget a
        // host.
        QTest::newRow("max-age=0") << "max-age=0" << true << qint64{0} << false;
        // The number is too long for a qint64, whose largest value has 19 digits. It counts as
        // valid and is held at ten thousand million seconds, so it neither wraps round nor gets
        // refused.
        QTest::newRow("huge max-age is capped")
            << "max-age=99999999999999999999999" << true << qint64{10'000'000'000} << false;
        QTest::newRow("no max-age") << "includeSubDomains" << false << qint64{0} << false;
        QTest::newRow("empty") << "" << false << qint64{0} << false;
        QTest::newRow("max-age without value") << "max-age" << false << qint64{0} << false;
        // Refused outright. Were it taken as zero, a malformed header would make the store forget
        // the host.
        QTest::newRow("negative") << "max-age=-1" << false << qint64{0} << false;
        QTest::newRow("not digits") << "max-age=12a" << false << qint64{0} << false;
        QTest::newRow("quoted not digits") << "max-age=\"1 2\"" << false << qint64{0} << false;
        QTest::newRow("unterminated quote") << "max-age=\"10" << false << qint64{0} << false;
        // A repeated directive spoils the whole value; neither the first nor the last one wins.
        QTest::newRow("max-age twice") << "max-age=1; max-age=2" << false << qint64{0} << false;
        // The second one is spelt in small letters, so repeats have to be found without regard to
        // letter case.
        QTest::newRow("includeSubDomains twice")
            << "max-age=1; includeSubDomains; includesubdomains" << false << qint64{0} << false;
        QTest::newRow("includeSubDomains with a value")
            << "max-age=1; includeSubDomains=yes" << false << qint64{0} << false;
        // Directives are parted by semicolons alone, so this does not count as max-age 1 with
        // something ignored after it.
        QTest::newRow("comma between directives")
            << "max-age=1, includeSubDomains" << false << qint64{0} << false;
        // The hex escape ends before the g, which is no hex digit, so the string is the control
        // character 1 followed by the word.
        QTest::newRow("junk") << "\x01garbage" << false << qint64{0} << false;
    }
    void parsesTheHeader() {
        QFETCH(QString, value);
        QFETCH(bool, valid);
        QFETCH(qint64, maxAge);
        QFETCH(bool, subDomains);
        const std::optional<StrictTransportPolicy> policy = parseStrictTransport(value);
        // Whether there is a policy at all is settled first; the fields are read only when there
        // is one.
        QCOMPARE(policy.has_value(), valid);
        if (policy) {
            QCOMPARE(policy->maxAgeSeconds, maxAge);
            QCOMPARE(policy->includeSubDomains, subDomains);
        }
    }

    // Each row notes one header for one host in an empty store, then asks about a host that may be
    // another.
    void remembersHosts_data() {
        QTest::addColumn<QString>("noted");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("secure");
        QTest::newRow("the host itself") << "mail.example"
                                         << "max-age=60"
                                         << "mail.example" << true;
        // The host is noted with capitals and asked for with a final dot, so both spellings must
        // come down to the same name.
        QTest::newRow("letter case and final dot") << "Mail.Example"
                                                   << "max-age=60"
                                                   << "mail.example." << true;
        QTest::newRow("another host") << "mail.example"
                                      << "max-age=60"
                                      << "other.example" << false;
        QTest::newRow("subdomain not covered") << "example"
                                               << "max-age=60"
                                               << "mail.example" << false;
        // Two labels below the noted host, so the cover reaches deeper than the direct children.
        QTest::newRow("subdomain covered") << "example"
                                           << "max-age=60; includeSubDomains"
                                           << "a.mail.example" << true;
        // The text does end in "example", but a subdomain needs a dot before that ending.
        QTest::newRow("a name ending alike is no subdomain") << "example"
                                                             << "max-age=60; includeSubDomains"
                                                             << "badexample" << false;
        QTest::newRow("IPv4 literal") << "127.0.0.1"
                                      << "max-age=60"
                                      << "127.0.0.1" << true;
        QTest::newRow("IPv4 literal covers no other address") << "0.0.1"
                                                              << "max-age=60; includeSubDomains"
                                                              << "127.0.0.1" << false;
        QTest::newRow("IPv6 literal") << "[::1]"
                                      << "max-age=60"
                                      << "[::1]" << true;
        QTest::newRow("invalid header ignored") << "mail.example"
                                                << "max-age=x"
                                                << "mail.example" << false;
    }
    void remembersHosts() {
        QFETCH(QString, noted);
        QFETCH(QString, value);
        QFETCH(QString, asked);
        QFETCH(bool, secure);
        StrictTransportHosts hosts(path(), m_clock);
        hosts.noteStrictTransport(noted, value);
        QCOMPARE(hosts.secureOnly(asked), secure);
    }

    void maxAgeZeroForgetsTheHost() {
        StrictTransportHosts hosts(path(), m_clock);
        hosts.noteStrictTransport(QStringLiteral("mail.example"), QStringLiteral("max-age=60"));
        // The same host again, now with an end that is already reached, which takes the entry out.
        hosts.noteStrictTransport(QStringLiteral("mail.example"), QStringLiteral("max-age=0"));
        QVERIFY(!hosts.secureOnly(QStringLiteral("mail.example")));
        // A new store reads the file afresh, so this fails if the host was removed from memory but
        // left on disk.
        QVERIFY(!StrictTransportHosts(path(), m_clock).secureOnly(QStringLiteral("mail.example")));
    }

    // A second run of the program reads what the first one learnt, until each
    // host's max-age has passed; the file is the user's alone.
    void keptAcrossARestartUntilExpiry() {
        {
            // The inner block ends this store's life before the next one reads the file, as the
            // end of a run would.
            StrictTransportHosts first(path(), m_clock);
            first.noteStrictTransport(QStringLiteral("short.example"), QStringLiteral("max-age=60"));
            first.noteStrictTransport(QStringLiteral("long.example"),
                                      QStringLiteral("max-age=3600; includeSubDomains"));
            first.noteStrictTransport(QStringLiteral("[::1]"), QStringLiteral("max-age=3600"));
        }
        // The mask keeps Qt's owner, group and other bits and drops the 0x0700 group, which
        // describes the current user and would repeat the owner's bits. What is left must be mode
        // 0600.
        QCOMPARE(QFile::permissions(path()) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The folder is mode 0700: the owner also needs the execute bit to reach the file inside.
        QCOMPARE(QFile::permissions(QFileInfo(path()).path()) & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // One second before short.example ends, so all three hosts still hold.
        m_clock.time = m_clock.time.addSecs(59);
        {
            const StrictTransportHosts second(path(), m_clock);
            QVERIFY(second.secureOnly(QStringLiteral("short.example")));
            // Shows that includeSubDomains was written to the file too, not just the name and the
            // end.
            QVERIFY(second.secureOnly(QStringLiteral("www.long.example")));
            QVERIFY(second.secureOnly(QStringLiteral("[::1]")));
        }
        // Now exactly 60 seconds after noting: a policy no longer holds at the very second of its
        // end.
        m_clock.time = m_clock.time.addSecs(1);
        const StrictTransportHosts third(path(), m_clock);
        QVERIFY(!third.secureOnly(QStringLiteral("short.example")));
        QVERIFY(third.secureOnly(QStringLiteral("long.example")));
        QCOMPARE(third.size(), std::size_t{2}); // the expired one was dropped on reading
        // The third store was built before this step, so expiry must also be checked when a host
        // is asked for, not just on reading. The clock stands at 3660 seconds, past the end at
        // 3600.
        m_clock.time = m_clock.time.addSecs(3600);
        QVERIFY(!third.secureOnly(QStringLiteral("long.example")));
    }

    // Every answer of such a host repeats its policy: the file is written again
    // only once the end has moved on by more than a tenth of the max-age, or
    // the policy itself changed; in memory the end is always the latest.
    void aRepeatedPolicyRewritesTheFileOnlyWhenItsEndMovedOn() {
        StrictTransportHosts hosts(path(), m_clock);
        const QString host = QStringLiteral("mail.example");
        hosts.noteStrictTransport(host, QStringLiteral("max-age=1000"));
        const QByteArray first = readAll(path());
        // The new end lies 100 seconds after the first. That is exactly a tenth of 1000 and not
        // more, so the file must stay as it is.
        m_clock.time = m_clock.time.addSecs(100);
        hosts.noteStrictTransport(host, QStringLiteral("max-age=1000"));
        QCOMPARE(readAll(path()), first);
        // The clock is now 1050 seconds after the start; the first policy ended at 1000 and the
        // repeated one ends at 1100. The host is still secure only if memory took the later end
        // although the file did not.
        m_clock.time = m_clock.time.addSecs(950); // past the first end, within the second
        QVERIFY(hosts.secureOnly(host));
        hosts.noteStrictTransport(host, QStringLiteral("max-age=1000"));
        const QByteArray moved = readAll(path());
        QVERIFY(moved != first);
        // The whole content is compared: one line of host, blank and end in seconds since the
        // epoch. The old line is therefore replaced, not followed by a new one.
        QCOMPARE(moved, "mail.example " + QByteArray::number(m_clock.time.toSecsSinceEpoch() + 1000) + "\n");
        // The clock has not moved, so the end is the same and the added directive alone must cause
        // the write.
        hosts.noteStrictTransport(host, QStringLiteral("max-age=1000; includeSubDomains"));
        QVERIFY(readAll(path()).endsWith(" includeSubDomains\n"));
    }

    // A file someone else wrote: lines of the wrong shape are passed over, the rest is read.
    void readsOnlyWellFormedLines() {
        const qint64 later = m_clock.time.toSecsSinceEpoch() + 100;
        const QByteArray l = QByteArray::number(later);
        // Of the seven lines three are good. The others lack an end, have an end that is no
        // number, carry an unknown third word, or are empty.
        writeAll(path(), "good.example " + l + "\n" + "sub.example " + l + " includeSubDomains\n" +
                             "noexpiry.example\n" + "bad.example soon\n" + "odd.example " + l + " other\n" +
                             "\n" + "Upper.Example " + l + "\n");
        const StrictTransportHosts hosts(path(), m_clock);
        QVERIFY(hosts.secureOnly(QStringLiteral("good.example")));
        QVERIFY(hosts.secureOnly(QStringLiteral("a.sub.example")));
        QVERIFY(hosts.secureOnly(QStringLiteral("upper.example")));
        // The count shows that no malformed line slipped in under some name not asked for above.
        QCOMPARE(hosts.size(), std::size_t{3});
    }

    void aFolderInPlaceOfTheFileIsNotRead() {
        // Makes a folder at the very path where the file belongs; the store must then start empty
        // instead of failing.
        QDir().mkpath(path());
        const StrictTransportHosts hosts(path(), m_clock);
        QCOMPARE(hosts.size(), std::size_t{0});
    }

    // The user's switch adds the web-mail host, whatever port its address names,
    // to those remembered; turned off, only those remembered remain.
    void theSwitchCoversTheWebMailHost_data() {
        QTest::addColumn<QByteArray>("webMail");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("secure");
        QTest::newRow("on") << QByteArray("mail.example") << true << "mail.example" << true;
        QTest::newRow("on, a port named")
            << QByteArray("mail.example:8080") << true << "mail.example" << true;
        QTest::newRow("on, letter case") << QByteArray("Mail.Example") << true << "mail.example" << true;
        // The port has to be cut off after the closing bracket; cutting at the first colon would
        // break the address.
        QTest::newRow("on, IPv6 literal") << QByteArray("[::1]:8080") << true << "[::1]" << true;
        // The switch covers just the named host and not its subdomains, unlike a policy with
        // includeSubDomains.
        QTest::newRow("on, another host")
            << QByteArray("mail.example") << true << "www.mail.example" << false;
        QTest::newRow("off") << QByteArray("mail.example") << false << "mail.example" << false;
        // sts.example is noted in every row by the test itself, so it holds even with the switch
        // off.
        QTest::newRow("off, remembered host") << QByteArray("mail.example") << false << "sts.example" << true;
    }
    void theSwitchCoversTheWebMailHost() {
        QFETCH(QByteArray, webMail);
        QFETCH(bool, on);
        QFETCH(QString, asked);
        QFETCH(bool, secure);
        const QByteArray saved = qgetenv("ORLNTF_WEBMAIL_HOST");
        qputenv("ORLNTF_WEBMAIL_HOST", webMail);
        StrictTransportHosts remembered(path(), m_clock);
        SecureConnectionPolicy policy(remembered);
        policy.setAlwaysSecure(on);
        // What a TLS answer asks is remembered through the policy.
        policy.noteStrictTransport(QStringLiteral("sts.example"), QStringLiteral("max-age=60"));
        const bool found = policy.secureOnly(asked);
        // Put back before the comparison, because a failing QCOMPARE leaves the function at once
        // and later tests would see this row's host.
        qputenv("ORLNTF_WEBMAIL_HOST", saved);
        QCOMPARE(found, secure);
        // Asks the store directly, which shows that the policy handed the header on to it whatever
        // the switch says.
        QVERIFY(remembered.secureOnly(QStringLiteral("sts.example")));
    }

    void stateFolderFromTheEnvironment_data() {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("expected");
        // The slash at the end of the folder must not be doubled in the path.
        QTest::newRow("set") << QByteArray("/tmp/st/") << "/tmp/st/orlntf/strict-transport";
        QTest::newRow("unset") << QByteArray() << QDir::homePath() + "/.local/state/orlntf/strict-transport";
        // The XDG rules call for absolute paths, so a relative one gives way to the folder under
        // the user's home.
        QTest::newRow("relative ignored")
            << QByteArray("rel") << QDir::homePath() + "/.local/state/orlntf/strict-transport";
    }
    void stateFolderFromTheEnvironment() {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", stateHome);
        // Read while the variable holds the row's value; the old value returns before the
        // comparison can leave the function.
        const QString found = StrictTransportHosts::userFilePath();
        qputenv("XDG_STATE_HOME", saved);
        QCOMPARE(found, expected);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStrictTransport)
#include "test_stricttransport.moc"
