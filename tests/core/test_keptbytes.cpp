// SPDX-License-Identifier: MIT
#include "core/KeptBytes.h"

#include <QtTest>

// Sends byte strings through decodeKeepingBytes and encodeKeepingBytes and expects the same bytes
// back, whether or not they are valid UTF-8. The second column of the data table says which they
// are, and holdsKeptBytes must answer the opposite. A separate test joins decoded text with
// ordinary characters and encodes the two together.
class TestKeptBytes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void newTextIsUtf8();
};

void TestKeptBytes::roundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("validUtf8");
    QTest::newRow("ascii") << QByteArray("/home/user/ding.wav") << true;
    QTest::newRow("utf-8 of every length") << QByteArray("\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80") << true;
    QTest::newRow("latin-1") << QByteArray("/home/j\xF6rg/Kl\xE4nge.wav") << false;
    QTest::newRow("lone continuation") << QByteArray("a\x80z") << false;
    QTest::newRow("sequence cut at the end") << QByteArray("ab\xE2\x82") << false;
    QTest::newRow("overlong") << QByteArray("\xC0\xAF\xE0\x80\xAF") << false;
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80\xED\xBF\xBF") << false;
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("lead bytes only") << QByteArray("\xFE\xFF\xC2") << false;
    // The length 4 keeps the zero byte and what follows it; without it the array would end after
    // "a".
    QTest::newRow("nul and control") << QByteArray("a\0b\x01", 4) << true;
    QTest::newRow("leading byte order mark") << QByteArray("\xEF\xBB\xBFpass") << true;
    QTest::newRow("byte order marks around a kept byte")
        << QByteArray("\xEF\xBB\xBF\xE9\xEF\xBB\xBF") << false;
}

void TestKeptBytes::roundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, validUtf8);
    const QString text = decodeKeepingBytes(bytes);
    QCOMPARE(encodeKeepingBytes(text), bytes);
    QCOMPARE(holdsKeptBytes(text), !validUtf8);
    // Valid UTF-8 reads as its characters, a leading byte order mark too.
    if (validUtf8)
        QCOMPARE(text.toUtf8(), bytes);
    // What can be read as characters still reads so.
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
}

void TestKeptBytes::newTextIsUtf8() {
    const QString kept = decodeKeepingBytes("K\xE4se");
    // The joined text holds the same letter in two forms: the kept byte E4, which must come back
    // as E4, and the character U+00E4, which must come out as C3 A4.
    const QString joined = kept + QString::fromUtf8(" & K\xC3\xA4se \xF0\x9F\x98\x80");
    QCOMPARE(encodeKeepingBytes(joined), QByteArray("K\xE4se & K\xC3\xA4se \xF0\x9F\x98\x80"));
    // Four bytes give four QChars, so the byte that is no UTF-8 takes up one.
    QCOMPARE(kept.size(), 4);
}

QTEST_GUILESS_MAIN(TestKeptBytes)
#include "test_keptbytes.moc"
