// SPDX-License-Identifier: MIT
// The inbox page scanner: line splitting, field rules, the row pass and the
// cell pass, and what the page file holds afterwards.
#include "check/PageScanner.h"
#include "core/KeptBytes.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The scanner gets this name through the environment in initTestCase, and the expected links are
// built from it.
const QString Host = "mail.test.example";

// One new-message row through the cell pass, with line `at` of the row (1 to 6)
// replaced by the line under test.
MailMessage cellPassed(int at, const QString& line) {
    QStringList rowLines = {
        "<td><img src=\"graph/newmail.gif\"><input type=\"checkbox\" name=\"m1\" value=\"on\"></td>",
        "<input type=\"hidden\" name=\"id1\" value=\"901\">",
        "<input type=\"hidden\" name=\"fl1\" value=\"A1B2\">",
        "<td><a href=\"/r.htm\">Bo</a></td>",
        "<td nowrap=\"nowrap\">05/12/99</td>",
        "<td>Lunch</td>",
        "<td>3K</td>",
        "</table>"};
    rowLines[at] = line;
    MailList list;
    QString query;
    cellPass(rowLines, "Box", list, query);
    return list.isEmpty() ? MailMessage{} : list.at(0);
}

// One message takes seven page lines in a fixed order: checkbox, id, folder, link with sender,
// date, subject, size. Tests below rely on that count and on index 5 being the subject. The
// picture name, newmail or read, is all that marks a message as new.
QStringList row(int id, bool fresh, const QString& sender, const QString& date, const QString& subject,
                const QString& size) {
    const QString n = QString::number(id);
    return {
        QString("<tr><td><img src=\"graph/%1.gif\"><input type=\"checkbox\" name=\"m%2\" value=\"on\"></td>")
            .arg(fresh ? "newmail" : "read", n),
        QString("<input type=\"hidden\" name=\"id%1\" value=\"%2\">").arg(n).arg(900 + id),
        QString("<input type=\"hidden\" name=\"fl%1\" value=\"A1B2\">").arg(n),
        QString("<td><img src=\"graph/dot.gif\" width=\"1\" height=\"1\"><a "
                "href=\"/main/folders/A1B2/read.htm?m=%1\">%2</a></td>")
            .arg(n, sender),
        QString("<td nowrap=\"nowrap\">%1</td>").arg(date),
        QString("<td class=\"subject\">%1</td>").arg(subject),
        QString("<td align=\"right\">%1</td></tr>").arg(size)};
}

// Sender and date must stay in step with expectedRow, which repeats them.
QStringList newRow(int id, const QString& subject = "Hello", const QString& size = "3K") {
    return row(id, true, "Sender " + QString::number(id), "05/12/99", subject, size);
}

QStringList readRow(int id) {
    return row(id, false, "Old " + QString::number(id), "01/01/99", "Seen", "1K");
}

// "COUNT" at index 2 holds the place for the count text. page() and two rows of scan_data
// overwrite it by that index, so a line added above it would break them.
const QStringList Head = {"<html><body>",
                          "<form name=\"inbox\" action=\"inbox.htm\">",
                          "COUNT",
                          "<table border=\"0\">",
                          "<tr><td>&nbsp;</td><td>FROM</td><td>DATE</td><td>SUBJECT</td><td>SIZE</td>",
                          "</tr>"};
// The folder stands before the sid here, but the scan collects these two lines backwards from
// "</table>", so the query comes out as sid, then folder.
const QStringList Tail = {"<input type=\"hidden\" name=\"folder\" value=\"A1B2\">",
                          "<input type=\"hidden\" name=\"sid\" value=\"S9\">", "</table>",
                          "</form></body></html>"};

QString page(const QStringList& rows, const QString& count, const QString& eol = "\r\n") {
    // A copy is changed, so Head keeps its placeholder for the next page.
    QStringList lines = Head;
    lines[2] = "<p>Inbox: " + count + "</p>";
    lines << rows << Tail;
    return lines.join(eol) + eol;
}

// One message as "subject|sender|size|date|link|msg", the profile checked apart.
QString messageRow(const MailMessage& m) {
    return QStringList{m.subject, m.sender, m.size, m.date, m.link, m.msg}.join('|');
}

// What the grid should hold for newRow with the same arguments. The size has lost its unit, "3K"
// to "3", the link has gained scheme and host, and the three inputs are joined: for id 1,
// "m1=checked&id1=901&fl1=A1B2".
QString expectedRow(int id, const QString& subject = "Hello", const QString& size = "3") {
    const QString n = QString::number(id);
    return QStringList{subject,
                       "Sender " + n,
                       size,
                       "05/12/99",
                       "http://" + Host + "/main/folders/A1B2/read.htm?m=" + n,
                       QString("m%1=checked&id%1=%2&fl%1=A1B2").arg(n).arg(900 + id)}
        .join('|');
}

} // namespace

class TestScanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test, so every scan in this class runs with the
    // host name set.
    void initTestCase() { qputenv("ORLNTF_WEBMAIL_HOST", Host.toLatin1()); }

    void splitLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // The last line end closes "b" and does not open an empty third line, so the result is the
        // same as without it.
        QTest::newRow("CR LF") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("no final line end") << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("lone LF and lone CR") << "a\nb\rc\r\n" << QStringList{"a", "b", "c"};
        // After "a" and its CR LF come another CR LF, a lone LF and a lone CR, each ending an
        // empty line: three in all.
        QTest::newRow("empty lines") << "a\r\n\r\n\n\rb" << QStringList{"a", "", "", "", "b"};
        QTest::newRow("LF CR is two ends") << "a\n\rb" << QStringList{"a", "", "b"};
        // Empty text gives no lines at all, not one empty line.
        QTest::newRow("empty page") << "" << QStringList{};
    }
    void splitLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(splitPageLines(text), lines);
    }

    void pageDecoding() {
        QCOMPARE(decodePage("Gr\xc3\xbc\xc3\x9f"), QString::fromUtf8("Gr\u00fc\u00df"));
        // Not UTF-8: the bytes are kept, to go back to the server as they came.
        const QByteArray latin("Gr\xfc\xdf");
        QCOMPARE(encodeKeepingBytes(decodePage(latin)), latin);
    }

    void pageLineReading() {
        const QStringList lines{QString(5000, 'x'), "short"};
        // A line is cut to 4096 characters when read.
        QCOMPARE(pageLine(lines, 0).size(), 4096);
        QCOMPARE(pageLine(lines, 1), QString("short"));
        // An index past either end gives an empty line instead of a failure, so a reader may look
        // beyond a page that stops short.
        QCOMPARE(pageLine(lines, 2), QString());
        QCOMPARE(pageLine(lines, -1), QString());
    }

    void transformEntities_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("decoded");
        // Both spellings of the double quote, by name and by number, are decoded.
        QTest::newRow("all five") << "&lt;b&gt;&nbsp;&quot;x&#34;"
                                  << "<b> \"x\"";
        QTest::newRow("repeated") << "&lt;&lt;&lt;"
                                  << "<<<";
        // Decoding the ampersand too could turn "&amp;lt;" into "&lt;" and then into a bracket the
        // page never meant as one.
        QTest::newRow("ampersand stays encoded") << "a &amp; b &amp;lt;"
                                                 << "a &amp; b &amp;lt;";
        QTest::newRow("other entities stay") << "&copy;&#60;"
                                             << "&copy;&#60;";
    }
    void transformEntities() {
        QFETCH(QString, line);
        QFETCH(QString, decoded);
        // transform changes the line in place, so the fetched text itself is compared afterwards.
        transform(line);
        QCOMPARE(line, decoded);
    }

    void noNewMailMarker_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("none");
        QTest::newRow("0") << "Inbox: 0 new mail" << true;
        QTest::newRow("at line start") << "0 new mail" << true;
        // "10 new mail" contains "0 new mail" as its tail, so a match with a digit before it must
        // not count.
        QTest::newRow("10") << "Inbox: 10 new mail" << false;
        QTest::newRow("100") << "Inbox: 100 new mail" << false;
        // The false match inside "10" must not stop the search; the real zero stands further along
        // the same line.
        QTest::newRow("10 then 0") << "10 new mail, 0 new mail elsewhere" << true;
        QTest::newRow("3") << "3 new mail" << false;
    }
    void noNewMailMarker() {
        QFETCH(QString, line);
        QFETCH(bool, none);
        QCOMPARE(saysNoNewMail(line), none);
    }

    void folderId_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("id");
        // The id is what lies between the last two slashes before "default.htm", here "A1B2".
        QTest::newRow("worked example")
            << QStringList{"x", "frame src=/main/folders/A1B2/default.htm target=body"} << "A1B2";
        QTest::newRow("first line wins")
            << QStringList{"<a href=/main/folders/F1/default.htm>", "<a href=/main/folders/F2/default.htm>"}
            << "F1";
        // Going by the last two slashes alone would return "folders". A path with three slashes
        // has no id part and gives an empty one.
        QTest::newRow("three slashes only") << QStringList{"src=/main/folders/default.htm"} << "";
        QTest::newRow("no slash") << QStringList{"default.htm"} << "";
        QTest::newRow("no default.htm") << QStringList{"/main/folders/A1B2/inbox.htm"} << "";
        QTest::newRow("empty page") << QStringList{} << "";
    }
    void folderId() {
        QFETCH(QStringList, lines);
        QFETCH(QString, id);
        QCOMPARE(folderIdOf(lines), id);
    }

    void fields_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("cell");
        QTest::newRow("hidden input") << "<input type=\"hidden\" name=\"id17\" value=\"984\">"
                                      << "id17"
                                      << "984"
                                      << "";
        QTest::newRow("cell") << "<td nowrap=\"nowrap\">05/12/99</td>"
                              << ""
                              << ""
                              << "05/12/99";
        QTest::newRow("no marks") << "plain text"
                                  << ""
                                  << ""
                                  << "";
        QTest::newRow("value mark before name mark") << "\" value=\"x\"> name=\"n\""
                                                     << ""
                                                     << "x"
                                                     << "";
        QTest::newRow("close mark before value") << "\"> name=\"n\" value=\"v\""
                                                 << "n"
                                                 << ""
                                                 << "";
        QTest::newRow("value mark at the line end") << "name=\"n\" value"
                                                    << "n"
                                                    << ""
                                                    << "";
        QTest::newRow("cell end before close mark") << "</td><td x=\"y\">t"
                                                    << ""
                                                    << ""
                                                    << "";
    }
    // The field rules as the cell pass applies them: a hidden input's name and
    // value go into the message's query, a cell's text becomes its date.
    void fields() {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, cell);
        QCOMPARE(cellPassed(1, line).msg, "m1=checked&" + name + "=" + value + "&fl1=A1B2");
        QCOMPARE(cellPassed(4, line).date, cell);
    }

    void linkAndSender_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("sender");
        QTest::newRow("with picture")
            << "<td><img src=\"d.gif\" width=\"1\" height=\"1\"><a href=\"/r.htm?m=1\">Ann Lee</a></td>"
            << "/r.htm?m=1"
            << "Ann Lee";
        QTest::newRow("without picture") << "<td><a href=\"/r.htm\">Bo</a></td>"
                                         << "/r.htm"
                                         << "Bo";
        QTest::newRow("no href") << "<td class=\"x\">Bo</a></td>"
                                 << ""
                                 << "Bo";
        QTest::newRow("height mark at the very end") << "<a href=\"/x\">B</a>height=\"1\""
                                                     << "/x"
                                                     << "B";
        QTest::newRow("no marks at all") << "Bo"
                                         << ""
                                         << "";
    }
    void linkAndSender() {
        QFETCH(QString, line);
        QFETCH(QString, link);
        QFETCH(QString, sender);
        const MailMessage got = cellPassed(3, line);
        QCOMPARE(got.link, "http://" + Host + link);
        QCOMPARE(got.sender, sender);
    }

    // The whole scanner over one account's page, as the account fetch runs it.
    void scan_data() {
        QTest::addColumn<QString>("pageText");
        QTest::addColumn<InboxVerdict>("previousVerdict");
        QTest::addColumn<InboxVerdict>("verdict");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("query"); // appended to the inbox URL
        QTest::addColumn<int>("bufferLines");

        QFile example(QStringLiteral(ORLNTF_CHECK_DATA "/inbox-worked-example.htm"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        const QString worked = decodePage(example.readAll());
        const QString tail = "?sid=S9&folder=A1B2";

        QTest::newRow("worked example")
            << worked << InboxVerdict::None << InboxVerdict::NewMail
            << QStringList{QStringList{"\"Lunch\" plans", "Ann Lee", "3", "05/12/99",
                                       "http://" + Host + "/main/folders/A1B2/read.htm?m=17",
                                       "m17=checked&id17=984&fl17=A1B2"}
                               .join('|')}
            << tail << 9;
        QTest::newRow("0 new mail") << page(readRow(1) + readRow(2), "2 messages, 0 new mail")
                                    << InboxVerdict::NewMail << InboxVerdict::NoNewMail << QStringList{} << ""
                                    << 0;
        QTest::newRow("three new among read ones")
            << page(newRow(1) + readRow(2) + newRow(3) + newRow(4), "3 new mail") << InboxVerdict::None
            << InboxVerdict::NewMail << QStringList{expectedRow(1), expectedRow(3), expectedRow(4)} << tail
            << 23;
        QTest::newRow("10 new mail is not none")
            << page(newRow(1), "10 new mail") << InboxVerdict::None << InboxVerdict::NewMail
            << QStringList{expectedRow(1)} << tail << 9;
        QTest::newRow("inbox empty") << page({"<tr><td>Folder Inbox is Empty</td></tr>"}, "no messages")
                                     << InboxVerdict::NewMail << InboxVerdict::NoNewMail << QStringList{}
                                     << "" << 2;
        QTest::newRow("read rows only keep the earlier verdict")
            << page(readRow(1), "1 message") << InboxVerdict::NewMail << InboxVerdict::NewMail
            << QStringList{} << tail << 2;
        QTest::newRow("no markers at all")
            << "<html>Service down</html>\r\n"
            << InboxVerdict::NoNewMail << InboxVerdict::NoNewMail << QStringList{} << "" << 0;
        QTest::newRow("entities") << page(newRow(1, "&lt;b&gt;big&lt;/b&gt; &amp;amp; &quot;x&#34;&nbsp;y"),
                                          "1 new mail")
                                  << InboxVerdict::None << InboxVerdict::NewMail
                                  << QStringList{expectedRow(1, "<b>big</b> &amp;amp; \"x\" y")} << tail << 9;
        QTest::newRow("sizes") << page(newRow(1, "Hello", "12K") + newRow(2, "Hello", "900"), "2 new mail")
                               << InboxVerdict::None << InboxVerdict::NewMail
                               << QStringList{expectedRow(1, "Hello", "12"), expectedRow(2, "Hello", "90")}
                               << tail << 16;
        QTest::newRow("LF only") << page(newRow(1), "1 new mail", "\n") << InboxVerdict::None
                                 << InboxVerdict::NewMail << QStringList{expectedRow(1)} << tail << 9;
        QTest::newRow("CR only") << page(newRow(1), "1 new mail", "\r") << InboxVerdict::None
                                 << InboxVerdict::NewMail << QStringList{expectedRow(1)} << tail << 9;
        {
            QStringList lines = Head + newRow(1) + newRow(2).mid(0, 3);
            lines[2] = "2 new mail";
            const QString expectedCut =
                QStringList{"", "", "", "", "http://" + Host, "m2=checked&id2=902&fl2=A1B2"}.join('|');
            QTest::newRow("page ends inside a row")
                << lines.join("\r\n") << InboxVerdict::None << InboxVerdict::NewMail
                << QStringList{expectedRow(1), expectedCut} << "" << 16;
        }
        {
            QStringList lines = Head;
            lines[2] = "1 message";
            QTest::newRow("page ends right after the header row")
                << lines.join("\r\n") << InboxVerdict::None << InboxVerdict::None << QStringList{} << "" << 2;
        }
    }
    void scan() {
        QFETCH(QString, pageText);
        QFETCH(InboxVerdict, previousVerdict);
        QFETCH(InboxVerdict, verdict);
        QFETCH(QStringList, rows);
        QFETCH(QString, query);
        QFETCH(int, bufferLines);

        TestFolder folder;
        const QString inbox = "http://" + Host + "/main/folders/A1B2/inbox.htm";
        MailList list;
        const QStringList pageLines = splitPageLines(pageText);
        QStringList rowLines{"left over from the last account"};

        const InboxScan scan = scanInbox("Home Box", inbox, previousVerdict, list, pageLines, rowLines);

        QCOMPARE(scan.verdict, verdict);
        QCOMPARE(scan.newCount, rows.size());
        QCOMPARE(list.size(), rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            QCOMPARE(list.at(r).profile, QString("Home Box"));
            QCOMPARE(messageRow(list.at(r)), rows.at(r));
        }
        QCOMPARE(scan.deleteQuery, inbox + query);
        QCOMPARE(rowLines.size(), bufferLines);

        // The page file holds the row buffer, CR LF after each line, for the user only.
        const QString path = folder.file("Home Box");
        QByteArray expected;
        for (const QString& line : rowLines)
            expected += line.toUtf8() + "\r\n";
        QCOMPARE(readAll(path), expected);
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The scan's cell pass reads the row buffer back from the page file; the
    // list and the query come out as from the file's lines read on their own.
    void pageFileReadBackMatchesRowBuffer_data() {
        QTest::addColumn<QStringList>("rowText");
        QTest::addColumn<QString>("pageEol");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("plain ASCII") << newRow(1) + newRow(2) << "\r\n";
        QTest::newRow("accents, euro sign and emoji")
            << newRow(1,
                      QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                        "e &lt;\xE2\x82\xAC&gt; ") +
                          emoji,
                      emoji + "K") +
                   row(2, true, QString::fromUtf8("Ren\xC3\xA9"), "05/12/99", "Hi", "1K")
            << "\n";
        QTest::newRow("size unit beyond the basic plane") << newRow(1, "Hi", "3" + emoji) << "\r";
        QTest::newRow("byte order mark inside the buffer")
            << newRow(1, QString(QChar(0xFEFF)) + "Hi") << "\r\n";
        {
            QStringList rows = newRow(1);
            rows[0] = QString(QChar(0xFEFF)) + rows[0]; // the first line of the page file
            QTest::newRow("byte order mark at the start of the page file") << rows << "\r\n";
        }
        QTest::newRow("lines beyond the line limit")
            << newRow(1, QString("x").repeated(5000)) +
                   newRow(2, QString::fromUtf8("\xC3\xA9").repeated(5000))
            << "\r\n";
        {
            QStringList rows = newRow(1);
            rows[1] += QChar(0xD800); // a lone surrogate at a line's end
            rows[2] = QChar(0xDC00) + rows[2];
            QTest::newRow("lone surrogates") << rows << "\r\n";
        }
    }
    void pageFileReadBackMatchesRowBuffer() {
        QFETCH(QStringList, rowText);
        QFETCH(QString, pageEol);
        TestFolder folder;
        MailList list;
        QStringList rowLines;
        const InboxScan scan = scanInbox("Box", "inbox", InboxVerdict::None, list,
                                         splitPageLines(page(rowText, "some new mail", pageEol)), rowLines);
        QCOMPARE(scan.verdict, InboxVerdict::NewMail);

        MailList expected;
        QString expectedQuery = "inbox";
        cellPass(splitPageLines(decodePage(readAll(folder.file("Box")))), "Box", expected, expectedQuery);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(list.messages(), expected.messages());
        QCOMPARE(scan.deleteQuery, expectedQuery);
    }

    // Pages as the server sends them, read back from the page file as the
    // account fetch reads them: every cell is read as its own line is.
    void codePageCells_data() {
        QTest::addColumn<QByteArray>("pageBytes");
        QTest::addColumn<QStringList>("subjects");
        QTest::addColumn<QStringList>("senders");
        const auto bytesOf = [](const QStringList& rows, QList<std::pair<QString, QByteArray>> raw) {
            QByteArray bytes = page(rows, "2 new mail").toUtf8();
            for (const auto& [mark, replacement] : raw)
                bytes.replace(mark.toUtf8(), replacement);
            return bytes;
        };
        const QStringList twoRows = row(1, true, "SENDER1", "05/12/99", "SUBJECT1", "3K") +
                                    row(2, true, "SENDER2", "05/12/99", "SUBJECT2", "1K");
        QTest::newRow("Windows-1252")
            << bytesOf(twoRows, {{"SUBJECT1", "\x93"
                                              "Caf\xE9\x94 \x96 \x80 5"},
                                 {"SENDER1", "Ren\xE9"
                                             "e \x96 Shop"},
                                 {"SUBJECT2", "Plain"},
                                 {"SENDER2", "\x84Zo\xEB\x93"}})
            << QStringList{QString::fromUtf8("\u201CCaf\u00E9\u201D \u2013 \u20AC 5"), "Plain"}
            << QStringList{QString::fromUtf8("Ren\u00E9e \u2013 Shop"),
                           QString::fromUtf8("\u201EZo\u00EB\u201C")};
        QTest::newRow("UTF-8 with one stray byte in one message")
            << bytesOf(twoRows, {{"SUBJECT1", "Caf\xC3\xA9 na\xC3\xAFve"},
                                 {"SENDER1", "Zo\xC3\xAB"},
                                 {"SUBJECT2", "Caf\xC3\xA9 \xE9t\xE9"},
                                 {"SENDER2", "Ren\xC3\xA9"
                                             "e"}})
            << QStringList{QString::fromUtf8("Caf\u00E9 na\u00EFve"),
                           QString::fromUtf8("Caf\u00C3\u00A9 \u00E9t\u00E9")}
            << QStringList{QString::fromUtf8("Zo\u00EB"), QString::fromUtf8("Ren\u00E9e")};
    }
    void codePageCells() {
        QFETCH(QByteArray, pageBytes);
        QFETCH(QStringList, subjects);
        QFETCH(QStringList, senders);
        TestFolder folder;
        writeAll(folder.file("Box"), pageBytes);
        MailList list;
        QStringList rowLines;
        scanInbox("Box", "inbox", InboxVerdict::None, list, readPageFileLines(folder.file("Box")), rowLines);
        QCOMPARE(list.size(), 2);
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(MailList::text(list.at(r), MailList::SubjectColumn), subjects.at(r));
            QCOMPARE(MailList::text(list.at(r), MailList::SenderColumn), senders.at(r));
            QCOMPARE(MailList::text(list.at(r), MailList::DateColumn), QString("05/12/99"));
        }
    }

    void rowBufferContents() {
        TestFolder folder;
        MailList list;
        QStringList rowLines;
        const QStringList rowText = newRow(5, "a&lt;b");
        const InboxScan scan = scanInbox("Box", "inbox", InboxVerdict::None, list,
                                         splitPageLines(page(rowText, "1 new mail")), rowLines);
        QStringList decoded = rowText;
        decoded[5] = "<td class=\"subject\">a<b</td>";
        // The row's lines decoded, then the line before "</table>" and the one before it, as they are.
        const QStringList expected = decoded + QStringList{Tail.at(1), Tail.at(0)};
        QCOMPARE(rowLines, expected);
        QCOMPARE(scan.newCount, 1);
    }

    void linkUnderThePageFileNameIsReplaced() {
        TestFolder folder;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("precious");
        writeAll(target, "keep me");
        QVERIFY(QFile::link(target, folder.file("Box")));
        QVERIFY(QFile::link(elsewhere.filePath("missing"), folder.file("Dangling")));
        for (const QString& name : {QString("Box"), QString("Dangling")}) {
            MailList list;
            QStringList rowLines;
            scanInbox(name, "inbox", InboxVerdict::None, list, splitPageLines(page(newRow(1), "1 new mail")),
                      rowLines);
            QVERIFY(!QFileInfo(folder.file(name)).isSymLink());
            QCOMPARE(list.size(), 1);
        }
        QCOMPARE(readAll(target), QByteArray("keep me"));
        QVERIFY(!QFile::exists(elsewhere.filePath("missing")));
    }

    // Pages cut and shuffled from the markers' pieces: the scan always ends,
    // and every message it adds to the list is one it counted.
    void mangledPagesEndCleanly() {
        TestFolder folder;
        const QStringList pieces = Head + newRow(1) + readRow(2) + Tail +
                                   QStringList{"Folder Inbox is Empty",
                                               "0 new mail",
                                               "10 new mail",
                                               "name=\"",
                                               "\" value",
                                               "\">",
                                               "height=\"1\"",
                                               "href=\"",
                                               "</td>",
                                               "&lt;",
                                               "hidden",
                                               "",
                                               "</table>"};
        QRandomGenerator random(20261222);
        for (int round = 0; round < 400; ++round) {
            QStringList lines;
            const int count = static_cast<int>(random.bounded(60));
            for (int k = 0; k < count; ++k) {
                QString line =
                    pieces.at(static_cast<qsizetype>(random.bounded(static_cast<quint32>(pieces.size()))));
                if (random.bounded(4) == 0)
                    line = line.left(
                        static_cast<qsizetype>(random.bounded(static_cast<quint32>(line.size() + 1))));
                if (random.bounded(3) == 0)
                    line += pieces.at(
                        static_cast<qsizetype>(random.bounded(static_cast<quint32>(pieces.size()))));
                lines << line;
            }
            const InboxVerdict before = random.bounded(2) ? InboxVerdict::NewMail : InboxVerdict::None;
            MailList list;
            QStringList rowLines;
            const InboxScan scan = scanInbox("Box", "inbox", before, list, lines, rowLines);
            QVERIFY(list.size() <= rowLines.size() / 7 + 1);
            QVERIFY(rowLines.size() <= 7 * scan.newCount + 2);
        }
    }

    void unwritablePageFileThrows() {
        TestFolder folder;
        QVERIFY(QDir(folder.path()).mkdir("Box")); // a folder where the page file should go
        MailList list;
        QStringList rowLines;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 scanInbox("Box", "inbox", InboxVerdict::None, list,
                                           splitPageLines(page(newRow(1), "1 new mail")), rowLines));
    }
};

// Runs the tests with a core application, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestScanner)
#include "test_scanner.moc"
