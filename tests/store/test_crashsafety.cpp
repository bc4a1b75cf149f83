// SPDX-License-Identifier: MIT
// The store's files survive a kill at any moment: crash_driver changes
// profiles and settings without end and is killed with SIGKILL, many times in
// one program folder. After each kill the next start must read the table and
// the settings file whole (each record and each file as one change left it,
// never a mix of two), and leave no temporary file behind.
//
// ORLNTF_CRASH_RUNS sets the number of kills (400 by default).

#include "core/KeptBytes.h"
#include "store/IniFile.h"
#include "store/ProfileStore.h"
#include "store/SecretStore.h"
#include "store/Settings.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <random>

namespace {

const QByteArray Comment = "; r\xE9glages \xE0 la main\n";
const QByteArray OtherSection = "[Fremd]\nName=M\xFC"
                                "ller\n";

// Why the folder as it stands is not whole; empty when it is.
QString problemsIn(const TestFolder& folder, int* profilesSeen) {
    // The settings file: the lines of others kept, the three values of one save.
    const QByteArray settings = readAll(folder.file("TARVOLD.INI"));
    if (!settings.startsWith(Comment) || !settings.contains(OtherSection))
        return QStringLiteral("settings file lost lines of others: ") +
               QString::fromLatin1(settings.toPercentEncoding(" =\n"));
    IniFile ini(folder.file("TARVOLD.INI"));
    ini.parse(settings);
    const QString user = ini.readString("Options", "Proxyuser", QString());
    if (!user.isEmpty()) {
        const qint64 change = user.mid(5).toLongLong();
        if (user != QStringLiteral("user-%1").arg(change) ||
            ini.readString("Options", "Proxy", QString()) != QStringLiteral("proxy-%1.example").arg(change) ||
            ini.readString("Options", "Time", QString()) != QString::number(change % 1440 + 1))
            return QStringLiteral("settings file mixes two saves: ") + QString::fromUtf8(settings);
    }

    // The next start: it loads both files, and must find each record whole.
    FakeSecretStore secrets;
    Options options;
    QString error;
    if (!loadOptions(options, secrets, &error))
        return QStringLiteral("settings not loaded: ") + error;
    ProfileStore store(secrets);
    if (!store.loadProfiles(&error))
        return QStringLiteral("table not loaded: ") + error;
    static const QRegularExpression login(QStringLiteral("^n([0-7])-([0-9]+)$"));
    QStringList seen;
    for (const QString& name : store.profileNames()) {
        const std::optional<Profile> profile = store.readProfile(name);
        if (!profile)
            return QStringLiteral("profile %1 listed but not readable").arg(name);
        const QRegularExpressionMatch m = login.match(profile->name);
        if (!m.hasMatch() || name != QStringLiteral("P") + m.captured(1) ||
            profile->checked != (m.captured(2).toLongLong() % 2 == 0) || profile->server != webMailHost())
            return QStringLiteral("record %1 mixes two changes: %2 %3")
                .arg(name, profile->name)
                .arg(profile->checked);
        if (seen.contains(name))
            return QStringLiteral("profile %1 twice").arg(name);
        seen << name;
    }
    *profilesSeen = static_cast<int>(seen.size());
    store.closeTable();

    const QStringList left =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : left) {
        if (name != QLatin1String("TARVOLD.INI") && name != QLatin1String("enotify.DBF"))
            return QStringLiteral("left after the start: ") + name;
    }
    return QString();
}

int temporariesIn(const TestFolder& folder) {
    return static_cast<int>(QDir(folder.path())
                                .entryList({QStringLiteral(".*.orlntf-save.*")}, QDir::Files | QDir::Hidden)
                                .size());
}

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedAtRandomMoments();
};

void TestCrashSafety::killedAtRandomMoments() {
    const int runs = qEnvironmentVariableIsSet("ORLNTF_CRASH_RUNS")
                         ? qEnvironmentVariableIntValue("ORLNTF_CRASH_RUNS")
                         : 400;
    TestFolder folder;
    writeAll(folder.file("TARVOLD.INI"), Comment + "[Options]\nAutoCheck=true\n\n" + OtherSection);
    std::mt19937 random(20261222);
    int killedWithTemporary = 0;
    int changesSeen = 0;
    int profilesSeen = 0;
    int mostProfiles = 0;
    for (int run = 1; run <= runs; ++run) {
        QProcess driver;
        driver.setProcessChannelMode(QProcess::SeparateChannels);
        driver.start(QStringLiteral(CRASH_DRIVER), {folder.path(), QString::number(run)});
        QVERIFY2(driver.waitForStarted(10000), qPrintable(driver.errorString()));
        // Killed after some changes, at a moment somewhere inside the next one.
        const int changes = static_cast<int>(random() % 40);
        QByteArray said;
        while (!said.contains("ready\n") || said.count("changed\n") < changes) {
            if (!driver.waitForReadyRead(20000))
                QFAIL(qPrintable(QStringLiteral("driver stopped in run %1: %2")
                                     .arg(run)
                                     .arg(QString::fromLocal8Bit(driver.readAllStandardError()))));
            said += driver.readAllStandardOutput();
        }
        QEventLoop wait;
        QTimer::singleShot(static_cast<int>(random() % 3), &wait, &QEventLoop::quit);
        wait.exec();
        ::kill(static_cast<pid_t>(driver.processId()), SIGKILL);
        QVERIFY(driver.waitForFinished(20000));
        QCOMPARE(driver.exitStatus(), QProcess::CrashExit);
        changesSeen += static_cast<int>(said.count("changed\n"));
        if (temporariesIn(folder) > 0)
            ++killedWithTemporary;

        const QString problem = problemsIn(folder, &profilesSeen);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("after kill %1: %2").arg(run).arg(problem)));
        mostProfiles = std::max(mostProfiles, profilesSeen);
    }
    qInfo("%d kills, %d changes before them, %d kills left a temporary (removed at the next start), "
          "up to %d profiles; every file read back whole",
          runs, changesSeen, killedWithTemporary, mostProfiles);
    QVERIFY(mostProfiles > 0);
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crashsafety.moc"
