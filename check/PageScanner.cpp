// SPDX-License-Identifier: MIT
#include "PageScanner.h"

#include "Config.h"

#include <QFile>
#include <QStringDecoder>

#include <stdexcept>

namespace {

const QString NameMark = QStringLiteral("name=\"");
const QString ValueMark = QStringLiteral("\" value");
const QString CloseMark = QStringLiteral("\">");
const QString HeightMark = QStringLiteral("height=\"1\"");
const QString HrefMark = QStringLiteral("href=\"");
const QString CellEnd = QStringLiteral("</td>");
const QString AnchorEnd = QStringLiteral("</a>");

const QString NewMailMarker = QStringLiteral("graph/newmail.gif");
const QString SizeMarker = QStringLiteral("SIZE</td>");
const QString TableEnd = QStringLiteral("</table>");
const QString EmptyMarker = QStringLiteral("Folder Inbox is Empty");
const QString HiddenMarker = QStringLiteral("hidden");

// The text from `from` up to the first occurrence of `end` in the line; empty
// when `end` is missing or lies before `from`.
QString upTo(const QString& line, qsizetype from, const QString& end) {
    if (from < 0 || from > line.size())
        return QString();
    const qsizetype stop = line.indexOf(end);
    if (stop < from)
        return QString();
    return line.mid(from, stop - from);
}

// The text after the first `start` mark up to the first `end` mark.
QString between(const QString& line, const QString& start, const QString& end) {
    const qsizetype at = line.indexOf(start);
    if (at < 0)
        return QString();
    return upTo(line, at + start.size(), end);
}

[[noreturn]] void fileError(const QFile& file, const char* what) {
    throw std::runtime_error(std::string(what) + " " + file.fileName().toStdString() + ": " +
                             file.errorString().toStdString());
}

} // namespace

QString DecodePage(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QStringList SplitPageLines(const QString& text) {
    QStringList lines;
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(QString(data + start, i - start));
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(QString(data + start, size - start));
    return lines;
}

QString PageLine(const QStringList& lines, qsizetype i) {
    if (i < 0 || i >= lines.size())
        return QString();
    const QString& line = lines.at(i);
    return line.size() > PageLineLimit ? line.left(PageLineLimit) : line;
}

void transform(QString& line) {
    // The replacements hold no "&", so one pass per entity leaves none behind.
    line.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    line.replace(QLatin1String("&quot;"), QLatin1String("\""));
    line.replace(QLatin1String("&#34;"), QLatin1String("\""));
    line.replace(QLatin1String("&lt;"), QLatin1String("<"));
    line.replace(QLatin1String("&gt;"), QLatin1String(">"));
}

bool SaysNoNewMail(const QString& line) {
    static const QString marker = QStringLiteral("0 new mail");
    for (qsizetype at = line.indexOf(marker); at >= 0; at = line.indexOf(marker, at + 1)) {
        if (at == 0 || !line.at(at - 1).isDigit())
            return true;
    }
    return false;
}

QString FolderIdOf(const QStringList& pageLines) {
    for (qsizetype i = 0; i < pageLines.size(); ++i) {
        const QString line = PageLine(pageLines, i);
        if (!line.contains(QLatin1String("default.htm")))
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

QString FieldName(const QString& line) {
    return between(line, NameMark, ValueMark);
}

QString FieldValue(const QString& line) {
    // The value starts after the value mark, an "=" and a double quote.
    const qsizetype at = line.indexOf(ValueMark);
    if (at < 0)
        return QString();
    return upTo(line, at + 9, CloseMark);
}

LinkAndSender FieldLinkAndSender(const QString& line) {
    // The picture's height attribute ends in the close mark too: take it out
    // (with the character after it) so the link runs to the end of the href.
    QString cut = line;
    const qsizetype height = cut.indexOf(HeightMark);
    if (height >= 0)
        cut.remove(height, 11);
    LinkAndSender out;
    out.Link = between(cut, HrefMark, CloseMark);
    const qsizetype close = cut.indexOf(CloseMark);
    if (close >= 0)
        out.Sender = upTo(cut, close + CloseMark.size(), AnchorEnd);
    return out;
}

QString FieldCellText(const QString& line) {
    return between(line, CloseMark, CellEnd);
}

QString FieldSize(const QString& line) {
    QString text = FieldCellText(line);
    text.chop(1); // the unit letter
    return text;
}

void RowPass(const QStringList& pageLines, QStringList& rowLines, CheckState& state) {
    rowLines.clear();
    const qsizetype count = pageLines.size();
    qsizetype i = 0;
    bool done = false;
    while (!done && i < count) {
        const QString line = PageLine(pageLines, i);
        ++i;
        if (SaysNoNewMail(line)) {
            state.CheckStatusText = NoNewMailText;
            done = true;
        } else if (line.contains(SizeMarker)) {
            done = true;
            ++i; // the rest of the header row
            QString current = PageLine(pageLines, i);
            // The table ends at "</table>"; a page cut short ends it too.
            while (!current.contains(TableEnd) && i < count) {
                if (current.contains(EmptyMarker)) {
                    state.CheckStatusText = NoNewMailText;
                    break;
                }
                if (current.contains(NewMailMarker)) {
                    state.CheckStatusText = NewMailText;
                    ++state.AccountNewCount;
                    transform(current);
                    rowLines.append(current);
                    for (int k = 0; k < 6; ++k) {
                        ++i;
                        QString next = PageLine(pageLines, i);
                        transform(next);
                        rowLines.append(next);
                    }
                }
                ++i;
                current = PageLine(pageLines, i);
            }
            // The form's hidden inputs sit just before the end of the table.
            rowLines.append(PageLine(pageLines, i - 1));
            rowLines.append(PageLine(pageLines, i - 2));
        }
    }
}

void CellPass(const QStringList& bufferLines, const QString& profile, MailGrid& grid, QString& formQuery) {
    qsizetype read = 0; // lines read so far
    const qsizetype count = bufferLines.size();
    auto next = [&] { return PageLine(bufferLines, read++); };
    QString current;
    while (read < count) {
        if (current.contains(NewMailMarker)) {
            const int r = grid.RowCount() - 1;
            grid.SetCell(MailGrid::ProfileColumn, r, profile);
            QString msg = FieldName(current) + QStringLiteral("=checked");
            for (int k = 0; k < 2; ++k) {
                const QString line = next();
                msg += QLatin1Char('&') + FieldName(line) + QLatin1Char('=') + FieldValue(line);
            }
            grid.SetCell(MailGrid::MsgColumn, r, msg);
            const LinkAndSender link = FieldLinkAndSender(next());
            grid.SetCell(MailGrid::LinkColumn, r, QStringLiteral("http://") + WebMailHost() + link.Link);
            grid.SetCell(MailGrid::SenderColumn, r, link.Sender);
            grid.SetCell(MailGrid::DateColumn, r, FieldCellText(next()));
            grid.SetCell(MailGrid::SubjectColumn, r, FieldCellText(next()));
            grid.SetCell(MailGrid::SizeColumn, r, FieldSize(next()));
            grid.AddRow();
        }
        current = next();
        if (current.contains(HiddenMarker)) {
            formQuery += QLatin1Char('?') + FieldName(current) + QLatin1Char('=') + FieldValue(current);
            const QString second = next();
            formQuery += QLatin1Char('&') + FieldName(second) + QLatin1Char('=') + FieldValue(second);
            current = next();
        }
    }
}

void CreatePageFile(QFile& file) {
    if (file.exists() && !file.remove())
        fileError(file, "Unable to delete");
    // Never follows a link someone left under the name, and only the user may read it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fileError(file, "Unable to create");
}

QStringList ReadPageFileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fileError(file, "Unable to read");
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fileError(file, "Unable to read");
    return SplitPageLines(DecodePage(bytes));
}

void ScanInbox(CheckState& state, MailGrid& grid, const QStringList& pageLines, QStringList& rowLines) {
    RowPass(pageLines, rowLines, state);

    const QString path = SystemFilePath(state.CurrentProfile);
    {
        QFile file(path);
        CreatePageFile(file);
        QByteArray bytes;
        for (const QString& line : rowLines) {
            bytes += line.toUtf8();
            bytes += "\r\n";
        }
        if (file.write(bytes) != bytes.size() || !file.flush())
            fileError(file, "Unable to write");
        file.close();
    }

    if (state.CheckStatusText != NewMailText)
        return;
    CellPass(ReadPageFileLines(path), state.CurrentProfile, grid, state.Slot(state.CurrentSlot).FormQuery);
}
