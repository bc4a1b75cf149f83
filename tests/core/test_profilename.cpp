// SPDX-License-Identifier: MIT
#include "core/ProfileName.h"

#include <QTest>

// Runs isPlainProfileName over a table of names and the answer expected for each. Ordinary names
// pass, even with trailing spaces. Refused are empty and overlong names, the two dot names, names
// with a slash or a control character, and a handful of particular file names.
class TestProfileName : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("ordinary") << QStringLiteral("My Account1") << true;
        QTest::newRow("trailing spaces") << QStringLiteral("Mail  ") << true;
        // The length limit from both sides: 30 characters still pass, 31 do not.
        QTest::newRow("30 characters") << QString(30, QLatin1Char('x')) << true;
        QTest::newRow("31 characters") << QString(31, QLatin1Char('x')) << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dot dot") << QStringLiteral("..") << false;
        QTest::newRow("slash") << QStringLiteral("../etc") << false;
        QTest::newRow("control") << QStringLiteral("a\tb") << false;
        // The file names from here on contain nothing but letters, digits and a dot and are short,
        // so they must be refused for the name itself, not for its form.
        QTest::newRow("settings file, other case") << QStringLiteral("tarvold.ini") << false;
        QTest::newRow("table") << QStringLiteral("ENOTIFY.DBF") << false;
        QTest::newRow("index") << QStringLiteral("enotify.cdx") << false;
        QTest::newRow("scratch") << QStringLiteral("Temp.html") << false;
        QTest::newRow("delete answer") << QStringLiteral("temp2.html") << false;
    }
    void names() {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(isPlainProfileName(name), plain);
    }
};

QTEST_GUILESS_MAIN(TestProfileName)
#include "test_profilename.moc"
