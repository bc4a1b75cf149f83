// SPDX-License-Identifier: MIT
#include "core/KeptBytes.h"
#include "core/TextDecoding.h"

#include <QtTest>

// Checks how raw bytes of a line become readable text. A line that is valid UTF-8 throughout is
// read as such, and otherwise the whole line is read as Windows-1252. The same choice must hold
// for a piece cut from a line decoded with decodeKeepingBytes, so readableText is given the whole
// line beside the piece. The Windows-1252 pair is also tested alone, over all 256 byte values.
class TestTextDecoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answerLine_data();
    void answerLine();
    void everyByteComesBack();
    void readablePieceOfALine_data();
    void readablePieceOfALine();
};

void TestTextDecoding::answerLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("Hello, 3K") << QString("Hello, 3K");
    QTest::newRow("utf-8") << QByteArray("Caf\xC3\xA9 \xE2\x82\xAC 5")
                           << QString::fromUtf8("Caf\u00E9 \u20AC 5");
    QTest::newRow("quotes, dashes and the euro sign")
        << QByteArray("\x93Hi\x94 \x96 \x97 \x80 \x91x\x92 \x85")
        << QString::fromUtf8("\u201CHi\u201D \u2013 \u2014 \u20AC \u2018x\u2019 \u2026");
    // Windows-1252 assigns no character to these five bytes. Each becomes the code point of the
    // same value, so that it can be turned back into its byte.
    QTest::newRow("the undefined bytes are control characters")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << QString::fromUtf8("\u0081\u008D\u008F\u0090\u009D");
    QTest::newRow("the ends of the high range")
        << QByteArray("\x9F\xA0\xFF") << QString::fromUtf8("\u0178\u00A0\u00FF");
    // One byte that is no UTF-8 makes the whole line Windows-1252, the valid
    // sequences beside it too.
    QTest::newRow("utf-8 with one stray byte")
        << QByteArray("Caf\xC3\xA9 \xE9t\xE9") << QString::fromUtf8("Caf\u00C3\u00A9 \u00E9t\u00E9");
    // A lenient decoder would read these two bytes as "/"; here they must count as invalid and be
    // read one by one.
    QTest::newRow("overlong is no UTF-8") << QByteArray("\xC0\xAF") << QString::fromUtf8("\u00C0\u00AF");
    QTest::newRow("encoded surrogate is no UTF-8")
        << QByteArray("\xED\xA0\x80") << QString::fromUtf8("\u00ED\u00A0\u20AC");
}

void TestTextDecoding::answerLine() {
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    QCOMPARE(decodeAnswerLine(line), text);
}

void TestTextDecoding::everyByteComesBack() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = decodeWindows1252(all);
    // One character for each byte, the unassigned ones included, with none dropped or merged.
    QCOMPARE(text.size(), 256);
    QCOMPARE(encodeWindows1252(text), all);
    // U+0100 has no place in Windows-1252 and becomes "?", while the euro sign goes back to byte
    // 80.
    QCOMPARE(encodeWindows1252(QString::fromUtf8("\u0100\u20AC")), QByteArray("?\x80"));
}

void TestTextDecoding::readablePieceOfALine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("from"); // the piece: characters from here to the end of the decoded line
    QTest::addColumn<QString>("text");
    QTest::newRow("utf-8 line") << QByteArray("<td>Zo\xC3\xAB</td>") << 4
                                << QString::fromUtf8("Zo\u00EB</td>");
    QTest::newRow("windows-1252 line")
        << QByteArray("<td>\x93Zo\xEB\x94</td>") << 4 << QString::fromUtf8("\u201CZo\u00EB\u201D</td>");
    // The stray byte lies outside the piece; the piece is still read as its line is.
    QTest::newRow("stray byte before the piece")
        << QByteArray("\xE9<td>Zo\xC3\xAB</td>") << 5 << QString::fromUtf8("Zo\u00C3\u00AB</td>");
}

void TestTextDecoding::readablePieceOfALine() {
    QFETCH(QByteArray, line);
    QFETCH(int, from);
    QFETCH(QString, text);
    const QString kept = decodeKeepingBytes(line);
    // The second argument decides the encoding. In the last row the piece alone, with C3 AB, would
    // be valid UTF-8 and read as U+00EB; the E9 earlier in the line makes it U+00C3 U+00AB.
    QCOMPARE(readableText(QStringView(kept).mid(from), kept), text);
}

QTEST_GUILESS_MAIN(TestTextDecoding)
#include "test_textdecoding.moc"
