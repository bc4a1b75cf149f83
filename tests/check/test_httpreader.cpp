// SPDX-License-Identifier: MIT
// The response header reader, fed whole and one byte at a time, and the
// address helpers of the client.
#include "check/HttpHeaderReader.h"
#include "check/HttpUrl.h"
#include "core/KeptBytes.h"

#include <QTest>

namespace {

// Feeds the bytes in pieces of `step` and writes down every event.
QStringList events(const QByteArray& bytes, qsizetype step, QByteArray* rest = nullptr) {
    // One reader serves the whole input, so a line cut between two pieces has to survive inside it
    // from one feed call to the next.
    HttpHeaderReader reader;
    QStringList out;
    qsizetype at = 0;
    QByteArray pending;
    // The step must be above zero: an empty piece would leave both conditions as they are and the
    // loop would not end.
    while (at < bytes.size() || !pending.isEmpty()) {
        // A new piece is cut only once the last one is used up. One piece can hold several events,
        // and feed hands back one per call.
        if (pending.isEmpty()) {
            pending = bytes.mid(at, step);
            at += pending.size();
        }
        qsizetype used = 0;
        const auto event = reader.feed(pending.constData(), pending.size(), used);
        // Dropping the used bytes before the switch leaves in pending just what the reader has not
        // taken, which the HeaderEnd case relies on.
        pending.remove(0, used);
        switch (event) {
        case HttpHeaderReader::Event::NeedMore:
            break;
        case HttpHeaderReader::Event::StatusLine:
            out << QString("status %1 [%2]").arg(reader.status).arg(reader.reason);
            break;
        case HttpHeaderReader::Event::HeaderLine:
            // Both texts go in with one arg call, so a percent sign in the name can't be taken for
            // a place marker.
            out << QString("%1=[%2]").arg(reader.name, reader.value);
            break;
        case HttpHeaderReader::Event::HeaderEnd:
            out << "end";
            // The body can lie in three places: bytes the reader took before it knew the header
            // was over, the unread part of this piece, and input not fed yet.
            if (rest)
                *rest = reader.bodyStart + pending + bytes.mid(at);
            return out;
        case HttpHeaderReader::Event::Error:
            out << "error " + reader.errorText;
            return out;
        }
    }
    // Reached when the input runs out before the header ends or fails; the list then lacks a
    // closing "end" or "error".
    return out;
}

} // namespace

class TestHttpReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void header_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("plain") << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nbody")
                               << QStringList{"status 200 [OK]", "content-type=[text/html]", "end"}
                               << QByteArray("body");
        QTest::newRow("names in any case, value from the second char")
            << QByteArray("HTTP/1.1 302 Moved Temporarily\r\nLOCATION: /next\r\nSet-Cookie:  a=1\r\n\r\n")
            << QStringList{"status 302 [Moved Temporarily]", "location=[/next]", "set-cookie=[ a=1]", "end"}
            << QByteArray();
        // The reason is shown: read as UTF-8 or as Windows-1252. A location goes
        // out again, so its bytes are kept; other values carry one byte a character.
        QTest::newRow("bytes above ASCII")
            << QByteArray("HTTP/1.0 404 \x93Gone\x94 \x96 \x80\r\nLocation: /caf\xE9\r\n"
                          "Location: /caf\xC3\xA9\r\nSet-Cookie: a=\xC3\xA9\r\n\r\n")
            << QStringList{QString::fromUtf8("status 404 [\u201CGone\u201D \u2013 \u20AC]"),
                           "location=[" + decodeKeepingBytes("/caf\xE9") + "]",
                           QString::fromUtf8("location=[/caf\u00E9]"),
                           QString::fromLatin1("set-cookie=[a=\xC3\xA9]"), "end"}
            << QByteArray();
        QTest::newRow("line without colon") << QByteArray("HTTP/1.0 200 OK\r\njunk\r\n\r\n")
                                            << QStringList{"status 200 [OK]", "=[]", "end"} << QByteArray();
        QTest::newRow("<HTML> starts the body")
            << QByteArray("HTTP/1.0 200 OK\r\n<HtMl><p>x\r\ny") << QStringList{"status 200 [OK]", "end"}
            << QByteArray("<HtMl><p>x\r\ny");
        QTest::newRow("bad status") << QByteArray("HTTP/1.0 OK!\r\n\r\n")
                                    << QStringList{"error invalid status line"} << QByteArray();
        QTest::newRow("too long") << QByteArray("HTTP/1.0 200 OK\r\n" + QByteArray(8193, 'h') + "\r\n\r\n")
                                  << QStringList{"status 200 [OK]", "error HTTP line too long"}
                                  << QByteArray();
        // The status line, seven lines of 8192 bytes and their CR LF, one shorter
        // line and the empty line: 64 KB to the byte.
        QByteArray full = "HTTP/1.0 200 OK\r\n";
        QStringList fullEvents{"status 200 [OK]"};
        for (int i = 0; i < 8; ++i) {
            const QByteArray name = "X-Pad-" + QByteArray::number(i);
            const qsizetype room = i < 7 ? 8192 - 9 : 65536 - 17 - 7 * 8194 - 2 - 9 - 2;
            full += name + ": " + QByteArray(room, 'p') + "\r\n";
            fullEvents << QString("x-pad-%1=[%2]").arg(i).arg(QString(room, 'p'));
        }
        QTest::newRow("header of 64 KB") << full + "\r\nbody" << (fullEvents << "end") << QByteArray("body");
        fullEvents.removeLast(); // the empty line is the byte too many
        fullEvents.first() = "status 200 [OK!]";
        QTest::newRow("header of 64 KB and one")
            << full.insert(15, '!') + "\r\n"
            << (fullEvents << "error response header too large") << QByteArray();
        QTest::newRow("first line not a status line")
            << QByteArray("Content-Type: text/html\r\n\r\n") << QStringList{"error invalid status line"}
            << QByteArray();
        QTest::newRow("page without a header")
            << QByteArray("<html><body>x\r\n") << QStringList{"end"} << QByteArray("<html><body>x\r\n");
        QTest::newRow("long but allowed")
            << QByteArray("HTTP/1.0 200 OK\r\nX: " + QByteArray(8189, 'h') + "\r\n\r\n")
            << QStringList{"status 200 [OK]", "x=[" + QString(8189, 'h') + "]", "end"} << QByteArray();
    }
    void header() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QFETCH(QByteArray, body);
        for (const qsizetype step : {bytes.size(), qsizetype(1), qsizetype(7)}) {
            QByteArray rest;
            QCOMPARE(events(bytes, step, &rest), expected);
            if (expected.last() == "end")
                QCOMPARE(rest, body);
        }
    }

    void urlSplit_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("path");
        QTest::newRow("full") << "http://web.example:8080/a/b?c=d"
                              << "web.example"
                              << "8080" << true << "/a/b?c=d";
        QTest::newRow("no port") << "http://web.example/x"
                                 << "web.example"
                                 << "80" << false << "/x";
        QTest::newRow("no path") << "http://web.example"
                                 << "web.example"
                                 << "80" << false << "/";
        // A query straight after the host gets the missing slash put before it.
        QTest::newRow("query only") << "http://web.example?q=1"
                                    << "web.example"
                                    << "80" << false << "/?q=1";
        // Without a scheme the colon still divides host and port.
        QTest::newRow("no scheme") << "web.example:81/p"
                                   << "web.example"
                                   << "81" << true << "/p";
    }
    void urlSplit() {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, named);
        QFETCH(QString, path);
        const SplitHttpUrl split = splitUrl(url);
        QCOMPARE(split.host, host);
        QCOMPARE(split.port, port);
        QCOMPARE(split.portNamed, named);
        QCOMPARE(split.path, path);
    }

    void folderPath() {
        // The leading slash and the page name go, the closing slash stays. Any other page than the
        // inbox, as below, gives an empty path.
        QCOMPARE(folderPathOf("/main/folders/A1B2/inbox.htm"), QString("main/folders/A1B2/"));
        QCOMPARE(folderPathOf("/main/folders/A1B2/read.htm"), QString());
    }

    void encodeTarget() {
        // The percent sign is left alone, so "%7E" is not encoded twice. Space, tab and DEL are
        // escaped, and the u umlaut becomes its two UTF-8 bytes.
        QCOMPARE(encodeRequestTarget(QString::fromUtf8("/a b\t%7E~\x7F\u00fc")),
                 QByteArray("/a%20b%09%7E~%7F%C3%BC"));
    }
};

QTEST_GUILESS_MAIN(TestHttpReader)
#include "test_httpreader.moc"
