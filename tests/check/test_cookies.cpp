// SPDX-License-Identifier: MIT
// The session's cookie slots as the cookie handler fills them.
#include "check/HttpClient.h"

#include <QTest>

#include <algorithm>

class TestCookies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Slots listed in slot order, 1 to 6.
    void slotsAfterCookies_data() {
        QTest::addColumn<QStringList>("cookies");
        QTest::addColumn<QStringList>("expected");
        const QString v = "$Version=1; ";
        QTest::newRow("first three fill 4 to 6") << QStringList{"a=1; path=/", "b=2", "c=3; expires=x"}
                                                 << QStringList{"", "", "", v + "a=1", v + "b=2", v + "c=3"};
        QTest::newRow("seven cookies, the seventh dropped")
            << QStringList{"n1=1", "n2=2", "n3=3", "n4=4", "n5=5", "n6=6", "n7=7"}
            << QStringList{v + "n4=4", v + "n5=5", v + "n6=6", v + "n1=1", v + "n2=2", v + "n3=3"};
        QTest::newRow("a name seen before replaces its slot")
            << QStringList{"sid=1", "uid=2", "sid=3; path=/"}
            << QStringList{"", "", "", v + "sid=3", v + "uid=2", ""};
        // "V" occurs in "$Version=1; ": the first occupied slot tried (slot 4) takes it.
        QTest::newRow("name inside the version text")
            << QStringList{"sid=1", "uid=2", "V=x"} << QStringList{"", "", "", v + "V=x", v + "uid=2", ""};
        QTest::newRow("substring of another name")
            << QStringList{"session=1", "ses=2"} << QStringList{"", "", "", v + "ses=2", "", ""};
        QTest::newRow("value without semicolon is the whole pair")
            << QStringList{"token=abc"} << QStringList{"", "", "", v + "token=abc", "", ""};
        // A control byte anywhere (tab aside) keeps the whole value out.
        QTest::newRow("control bytes refused, tab kept")
            << QStringList{"a=1\r",           "b=1\nX: y", QString::fromLatin1("c=1\0", 4),
                           "d=1; path=/\x1b", "e=\x7f",    "f=1\t2"}
            << QStringList{"", "", "", v + "f=1\t2", "", ""};
        QTest::newRow("no name never matches, takes an empty slot")
            << QStringList{"a=1", "flag; secure", "flag; secure"}
            << QStringList{"", "", "", v + "a=1", v + "flag", v + "flag"};
    }
    void slotsAfterCookies() {
        QFETCH(QStringList, cookies);
        QFETCH(QStringList, expected);
        HttpClient client;
        for (const QString& c : cookies) {
            bool accept = false;
            acceptCookie(&client, c, accept);
            const bool control = std::any_of(c.begin(), c.end(), [](QChar ch) {
                return (ch.unicode() < 0x20 && ch != QLatin1Char('\t')) || ch.unicode() == 0x7F;
            });
            QCOMPARE(accept, !control);
        }
        QCOMPARE(client.cookies.texts(), expected);
    }

    // A cookie set with the Secure attribute goes only on a TLS connection;
    // the slots' texts, and every other cookie, stay as they were.
    void secureCookiesStayOffPlainConnections_data() {
        QTest::addColumn<QStringList>("cookies");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("overTls");
        const QByteArray a = "Cookie: $Version=1; a=1\r\n";
        const QByteArray b = "Cookie: $Version=1; b=2\r\n";
        QTest::newRow("no Secure") << QStringList{"a=1; path=/", "b=2"} << a + b << a + b;
        QTest::newRow("Secure") << QStringList{"a=1", "b=2; Secure"} << a << a + b;
        QTest::newRow("any letter case, blanks, a value")
            << QStringList{"a=1", "b=2; path=/ ;  sEcUrE = yes"} << a << a + b;
        QTest::newRow("Secure as a cookie's value is no attribute")
            << QStringList{"a=1", "b=2; path=/secure; x=Secure"} << a + b << a + b;
        QTest::newRow("a name containing Secure")
            << QStringList{"a=1", "b=2; Secured; NotSecure"} << a + b << a + b;
        QTest::newRow("a later plain cookie of the name replaces it")
            << QStringList{"a=1", "b=9; Secure", "b=2"} << a + b << a + b;
        QTest::newRow("a later Secure cookie of the name hides it")
            << QStringList{"a=1", "b=2", "b=2; secure"} << a << a + b;
        QTest::newRow("only Secure cookies") << QStringList{"a=1; Secure"} << QByteArray() << a;
    }
    void secureCookiesStayOffPlainConnections() {
        QFETCH(QStringList, cookies);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, overTls);
        CookieSlots slots;
        for (const QString& c : cookies)
            QVERIFY(slots.take(c));
        QCOMPARE(slots.headerLines(false), plain);
        QCOMPARE(slots.headerLines(true), overTls);
        // The stored texts are those of a plain cookie.
        for (const QString& text : slots.texts())
            QVERIFY(!text.contains(QLatin1String("ecure")));
    }
};

QTEST_GUILESS_MAIN(TestCookies)
#include "test_cookies.moc"
