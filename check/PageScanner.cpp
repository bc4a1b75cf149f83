// SPDX-License-Identifier: MIT
#include "check/PageScanner.h"

#include "core/Config.h"
#include "core/KeptBytes.h"
#include "core/TextDecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <stdexcept>
#include <string>

namespace {

// Field marks of the inbox page's lines.
constexpr QStringView NameMark = u"name=\"";
constexpr QStringView ValueMark = u"\" value";
constexpr QStringView CloseMark = u"\">";
constexpr QStringView HeightMark = u"height=\"1\"";
constexpr QStringView HrefMark = u"href=\"";
constexpr QStringView CellEnd = u"</td>";
constexpr QStringView AnchorEnd = u"</a>";

// A value follows its mark after an "=" and a double quote.
constexpr qsizetype ValueStart = ValueMark.size() + 2;
// The picture's height attribute is cut out together with the character after it.
constexpr qsizetype HeightCut = HeightMark.size() + 1;

// Line marks of the row pass and the cell pass.
constexpr QStringView NewMailMarker = u"graph/newmail.gif";
constexpr QStringView SizeMarker = u"SIZE</td>";
constexpr QStringView TableEnd = u"</table>";
constexpr QStringView EmptyMarker = u"Folder Inbox is Empty";
constexpr QStringView HiddenMarker = u"hidden";
constexpr QStringView NoNewMailMarker = u"0 new mail";

// A new-message row is its marker line and six more.
constexpr int RowLineCount = 7;

// The text from `from` up to the first occurrence of `end` in the line; empty
// when `end` is missing or lies before `from`.
QStringView upTo(QStringView line, qsizetype from, QStringView end) {
    if (from < 0 || from > line.size())
        return {};
    const qsizetype stop = line.indexOf(end);
    if (stop < from)
        return {};
    return line.sliced(from, stop - from);
}

// The text after the first `start` mark up to the first `end` mark.
QStringView between(QStringView line, QStringView start, QStringView end) {
    const qsizetype at = line.indexOf(start);
    if (at < 0)
        return {};
    return upTo(line, at + start.size(), end);
}

// Field rules of the inbox page's lines. A mark that is missing, or an end
// that lies before its start, gives empty text.
QStringView nameOf(QStringView line) {
    return between(line, NameMark, ValueMark);
}

QStringView valueOf(QStringView line) {
    const qsizetype at = line.indexOf(ValueMark);
    if (at < 0)
        return {};
    return upTo(line, at + ValueStart, CloseMark);
}

QStringView cellTextOf(QStringView line) {
    return between(line, CloseMark, CellEnd);
}

QStringView sizeOf(QStringView line) {
    const QStringView text = cellTextOf(line);
    return text.isEmpty() ? text : text.chopped(1); // without the unit letter
}

struct LinkAndSender {
    QString link;
    QString sender;
};

// The picture's height attribute ends in the close mark too: it is taken out
// so the link runs to the end of the href.
LinkAndSender linkAndSenderOf(QStringView line) {
    QString cut;
    const qsizetype height = line.indexOf(HeightMark);
    if (height >= 0) {
        cut.append(line.left(height));
        cut.append(line.mid(height + HeightCut));
        line = cut;
    }
    LinkAndSender out;
    out.link = between(line, HrefMark, CloseMark).toString();
    const qsizetype close = line.indexOf(CloseMark);
    if (close >= 0)
        out.sender = upTo(line, close + CloseMark.size(), AnchorEnd).toString();
    return out;
}

// Appends the lead and "name=value" of a hidden input line.
void appendPair(QString& to, QChar lead, QStringView line) {
    to += lead;
    to += nameOf(line);
    to += QLatin1Char('=');
    to += valueOf(line);
}

bool saysNoNewMail(QStringView line) {
    for (qsizetype at = line.indexOf(NoNewMailMarker); at >= 0; at = line.indexOf(NoNewMailMarker, at + 1)) {
        if (at == 0 || !line.at(at - 1).isDigit())
            return true;
    }
    return false;
}

// The lines of a text, without their ends: a line ends at CR LF, at a lone LF
// or at a lone CR.
QList<QStringView> lineViews(QStringView text) {
    QList<QStringView> lines;
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.sliced(start));
    return lines;
}

[[noreturn]] void fileError(const QFile& file, const char* what) {
    throw std::runtime_error(std::string(what) + " " + file.fileName().toStdString() + ": " +
                             file.errorString().toStdString());
}

// The row buffer as the page file holds it: each line followed by CR LF, in
// the bytes the page gave it (kept bytes as they came, the rest in UTF-8).
QByteArray encodeRowLines(const QStringList& rowLines) {
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray bytes;
    for (const QString& line : rowLines) {
        if (holdsKeptBytes(line)) {
            bytes += encodeKeepingBytes(line);
        } else {
            // Straight into the buffer: most lines hold no kept byte.
            const qsizetype at = bytes.size();
            bytes.resize(at + utf8.requiredSpace(line.size()));
            const char* end = utf8.appendToBuffer(bytes.data() + at, line);
            bytes.truncate(end - bytes.constData());
        }
        bytes += "\r\n";
    }
    return bytes;
}

QString readPageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fileError(file, "Unable to read");
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fileError(file, "Unable to read");
    return decodePage(bytes);
}

void writePageFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    createPageFile(file);
    if (file.write(bytes) != bytes.size() || !file.flush())
        fileError(file, "Unable to write");
}

void cellPassOver(const QList<QStringView>& bufferLines, const QString& profile, MailList& list,
                  QString& deleteQuery) {
    QList<MailMessage> found;
    const QString site = QStringLiteral("http://") + webMailHost();
    qsizetype next = 0;
    const auto nextLine = [&]() -> QStringView {
        const qsizetype at = next++;
        if (at >= bufferLines.size())
            return {};
        return bufferLines.at(at).left(PageLineLimit);
    };
    QStringView current;
    while (next < bufferLines.size()) {
        if (current.contains(NewMailMarker)) {
            MailMessage& message = found.emplaceBack();
            message.profile = profile;
            QString msg = nameOf(current).toString();
            msg += QLatin1StringView("=checked");
            for (int k = 0; k < 2; ++k)
                appendPair(msg, QLatin1Char('&'), nextLine());
            message.msg = std::move(msg);
            // The cells are shown: each is read as its own line of the page
            // was. The link and the form's fields keep the page's bytes.
            const QStringView linkLine = nextLine();
            const LinkAndSender linkAndSender = linkAndSenderOf(linkLine);
            message.link = site + linkAndSender.link;
            message.sender = readableText(linkAndSender.sender, linkLine);
            const QStringView dateLine = nextLine();
            message.date = readableText(cellTextOf(dateLine), dateLine);
            const QStringView subjectLine = nextLine();
            message.subject = readableText(cellTextOf(subjectLine), subjectLine);
            const QStringView sizeLine = nextLine();
            message.size = readableText(sizeOf(sizeLine), sizeLine);
        }
        current = nextLine();
        if (current.contains(HiddenMarker)) {
            appendPair(deleteQuery, QLatin1Char('?'), current);
            appendPair(deleteQuery, QLatin1Char('&'), nextLine());
            current = nextLine();
        }
    }
    list.append(std::move(found));
}

} // namespace

QString decodePage(const QByteArray& bytes) {
    return decodeKeepingBytes(bytes);
}

QStringList splitPageLines(const QString& text) {
    QStringList lines;
    for (const QStringView line : lineViews(text))
        lines.append(line.toString());
    return lines;
}

QString pageLine(const QStringList& lines, qsizetype i) {
    if (i < 0 || i >= lines.size())
        return QString();
    return lines.at(i).left(PageLineLimit);
}

void transform(QString& line) {
    if (!line.contains(QLatin1Char('&')))
        return;
    // No replacement text is part of an entity, so the order cannot make one.
    line.replace(QLatin1StringView("&nbsp;"), QLatin1StringView(" "));
    line.replace(QLatin1StringView("&quot;"), QLatin1StringView("\""));
    line.replace(QLatin1StringView("&#34;"), QLatin1StringView("\""));
    line.replace(QLatin1StringView("&lt;"), QLatin1StringView("<"));
    line.replace(QLatin1StringView("&gt;"), QLatin1StringView(">"));
}

bool saysNoNewMail(const QString& line) {
    return saysNoNewMail(QStringView(line));
}

QString folderIdOf(const QStringList& pageLines) {
    for (qsizetype i = 0; i < pageLines.size(); ++i) {
        const QString line = pageLine(pageLines, i);
        if (!line.contains(DefaultPageMarker))
            continue;
        qsizetype slash = -1;
        for (int n = 0; n < 3; ++n) {
            slash = line.indexOf(QLatin1Char('/'), slash + 1);
            if (slash < 0)
                return QString();
        }
        const qsizetype fourth = line.indexOf(QLatin1Char('/'), slash + 1);
        if (fourth < 0)
            return QString();
        return line.mid(slash + 1, fourth - slash - 1);
    }
    return QString();
}

RowPass rowPass(const QStringList& pageLines, QStringList& rowLines) {
    RowPass found;
    rowLines.clear();
    const auto decoded = [&pageLines](qsizetype i) {
        QString line = pageLine(pageLines, i);
        transform(line);
        return line;
    };
    const qsizetype count = pageLines.size();
    qsizetype i = 0;
    bool done = false;
    while (!done && i < count) {
        const QString line = pageLine(pageLines, i);
        ++i;
        if (saysNoNewMail(line)) {
            found.verdict = InboxVerdict::NoNewMail;
            done = true;
        } else if (line.contains(SizeMarker)) {
            done = true;
            ++i; // the rest of the header row
            QString current = pageLine(pageLines, i);
            // The table ends at "</table>"; a page cut short ends it too.
            while (!current.contains(TableEnd) && i < count) {
                if (current.contains(EmptyMarker)) {
                    found.verdict = InboxVerdict::NoNewMail;
                    break;
                }
                if (current.contains(NewMailMarker)) {
                    found.verdict = InboxVerdict::NewMail;
                    ++found.newCount;
                    rowLines.append(decoded(i));
                    for (int k = 1; k < RowLineCount; ++k) {
                        ++i;
                        rowLines.append(decoded(i));
                    }
                }
                ++i;
                current = pageLine(pageLines, i);
            }
            // The form's hidden inputs sit just before the end of the table.
            rowLines.append(pageLine(pageLines, i - 1));
            rowLines.append(pageLine(pageLines, i - 2));
        }
    }
    return found;
}

void cellPass(const QStringList& bufferLines, const QString& profile, MailList& list, QString& deleteQuery) {
    QList<QStringView> lines;
    lines.reserve(bufferLines.size());
    for (const QString& line : bufferLines)
        lines.append(line);
    cellPassOver(lines, profile, list, deleteQuery);
}

void createPageFile(QFile& file) {
    // A link left under the name goes, not what it points to.
    const QFileInfo info(file.fileName());
    if ((info.exists() || info.isSymLink()) && !file.remove())
        fileError(file, "Unable to delete");
    // Never follows a link someone left under the name, and only the user may read it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fileError(file, "Unable to create");
}

void emptyPageFile(QFile& file) {
    if (!file.resize(0))
        fileError(file, "Unable to write");
}

QStringList readPageFileLines(const QString& path) {
    return splitPageLines(readPageFile(path));
}

InboxScan scanInbox(const QString& profile, const QString& inboxAddress, InboxVerdict lastVerdict,
                    MailList& list, QStringList pageLines, QStringList& rowLines) {
    // The row buffer goes to the page file; the cell pass reads it back from there.
    const RowPass found = rowPass(pageLines, rowLines);
    InboxScan scan;
    scan.verdict = found.verdict == InboxVerdict::None ? lastVerdict : found.verdict;
    scan.newCount = found.newCount;
    scan.deleteQuery = inboxAddress;
    // The page itself is not read again: a large one is not held beside its rows.
    pageLines = QStringList();
    const QString path = systemFilePath(profile);
    writePageFile(path, encodeRowLines(rowLines));
    if (scan.verdict != InboxVerdict::NewMail)
        return scan;
    const QString buffer = readPageFile(path);
    cellPassOver(lineViews(buffer), profile, list, scan.deleteQuery);
    return scan;
}
