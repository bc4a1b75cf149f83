// SPDX-License-Identifier: MIT
#include "PageScanner.h"

#include "Config.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// A fixed search text. Lines are short, so a scan for the first character
// followed by a compare beats a skip table.
class Mark {
public:
    explicit Mark(const QString& text) : m_text(text), m_size(text.size()) {}
    qsizetype In(QStringView line, qsizetype from = 0) const {
        const std::u16string_view hay(line.utf16(), static_cast<size_t>(line.size()));
        const std::u16string_view needle(QStringView(m_text).utf16(), static_cast<size_t>(m_size));
        const size_t at = hay.find(needle, static_cast<size_t>(from));
        return at == std::u16string_view::npos ? -1 : static_cast<qsizetype>(at);
    }
    bool IsIn(QStringView line) const { return In(line) >= 0; }
    qsizetype Size() const { return m_size; }

private:
    QString m_text;
    qsizetype m_size;
};

const Mark NameMark(QStringLiteral("name=\""));
const Mark ValueMark(QStringLiteral("\" value"));
const Mark CloseMark(QStringLiteral("\">"));
const Mark HeightMark(QStringLiteral("height=\"1\""));
const Mark HrefMark(QStringLiteral("href=\""));
const Mark CellEnd(QStringLiteral("</td>"));
const Mark AnchorEnd(QStringLiteral("</a>"));

const Mark NewMailMarker(QStringLiteral("graph/newmail.gif"));
const Mark SizeMarker(QStringLiteral("SIZE</td>"));
const Mark TableEnd(QStringLiteral("</table>"));
const Mark EmptyMarker(QStringLiteral("Folder Inbox is Empty"));
const Mark HiddenMarker(QStringLiteral("hidden"));
const Mark NoNewMailMarker(QStringLiteral("0 new mail"));

// The text from `from` up to the first occurrence of `end` in the line; empty
// when `end` is missing or lies before `from`.
QStringView upTo(QStringView line, qsizetype from, const Mark& end) {
    if (from < 0 || from > line.size())
        return {};
    const qsizetype stop = end.In(line);
    if (stop < from)
        return {};
    return line.mid(from, stop - from);
}

// The text after the first `start` mark up to the first `end` mark.
QStringView between(QStringView line, const Mark& start, const Mark& end) {
    const qsizetype at = start.In(line);
    if (at < 0)
        return {};
    return upTo(line, at + start.Size(), end);
}

QStringView nameOf(QStringView line) {
    return between(line, NameMark, ValueMark);
}

QStringView valueOf(QStringView line) {
    // The value starts after the value mark, an "=" and a double quote.
    const qsizetype at = ValueMark.In(line);
    if (at < 0)
        return {};
    return upTo(line, at + 9, CloseMark);
}

QStringView cellTextOf(QStringView line) {
    return between(line, CloseMark, CellEnd);
}

QStringView sizeOf(QStringView line) {
    const QStringView text = cellTextOf(line);
    return text.isEmpty() ? text : text.chopped(1); // without the unit letter
}

// The link comes back with `site` in front of it.
LinkAndSender linkAndSenderOf(QStringView line, const QString& site = QString()) {
    // The picture's height attribute ends in the close mark too: take it out
    // (with the character after it) so the link runs to the end of the href.
    QString cut;
    const qsizetype height = HeightMark.In(line);
    if (height >= 0) {
        cut.reserve(line.size());
        cut.append(line.left(height));
        if (height + 11 < line.size())
            cut.append(line.mid(height + 11));
        line = cut;
    }
    LinkAndSender out;
    const QStringView link = between(line, HrefMark, CloseMark);
    out.Link.reserve(site.size() + link.size());
    out.Link.append(site).append(link);
    const qsizetype close = CloseMark.In(line);
    if (close >= 0)
        out.Sender = upTo(line, close + CloseMark.Size(), AnchorEnd).toString();
    return out;
}

QList<QStringView> splitViews(QStringView text) {
    QList<QStringView> lines;
    const QChar* data = text.data();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(QStringView(data + start, i - start));
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(QStringView(data + start, size - start));
    return lines;
}

QStringView viewLine(const QList<QStringView>& lines, qsizetype i) {
    if (i < 0 || i >= lines.size())
        return {};
    return lines.at(i).left(PageLineLimit);
}

void cellPass(const QList<QStringView>& lines, const QString& profile, MailGrid& grid, QString& formQuery) {
    qsizetype read = 0; // lines read so far
    const qsizetype count = lines.size();
    auto next = [&] { return viewLine(lines, read++); };
    auto pair = [](QString& to, QChar lead, QStringView line) {
        to.append(lead).append(nameOf(line)).append(QLatin1Char('=')).append(valueOf(line));
    };
    const QString site = QStringLiteral("http://") + WebMailHost();
    QStringView current;
    while (read < count) {
        if (NewMailMarker.IsIn(current)) {
            const int r = grid.RowCount() - 1;
            grid.SetCell(MailGrid::ProfileColumn, r, profile);
            QString msg;
            msg.reserve(96);
            msg.append(nameOf(current)).append(QLatin1String("=checked"));
            pair(msg, QLatin1Char('&'), next());
            pair(msg, QLatin1Char('&'), next());
            grid.SetCell(MailGrid::MsgColumn, r, msg);
            const LinkAndSender link = linkAndSenderOf(next(), site);
            grid.SetCell(MailGrid::LinkColumn, r, link.Link);
            grid.SetCell(MailGrid::SenderColumn, r, link.Sender);
            grid.SetCell(MailGrid::DateColumn, r, cellTextOf(next()).toString());
            grid.SetCell(MailGrid::SubjectColumn, r, cellTextOf(next()).toString());
            grid.SetCell(MailGrid::SizeColumn, r, sizeOf(next()).toString());
            grid.AddRow();
        }
        current = next();
        if (HiddenMarker.IsIn(current)) {
            pair(formQuery, QLatin1Char('?'), current);
            pair(formQuery, QLatin1Char('&'), next());
            current = next();
        }
    }
}

// Decodes the five entities in one pass. Equivalent to replacing each entity
// in turn: entities cannot overlap, and no replacement makes a new one.
QString decodeEntities(QStringView in) {
    static const std::array<std::pair<QStringView, QChar>, 5> entities{{
        {u"&nbsp;", QLatin1Char(' ')},
        {u"&quot;", QLatin1Char('"')},
        {u"&#34;", QLatin1Char('"')},
        {u"&lt;", QLatin1Char('<')},
        {u"&gt;", QLatin1Char('>')},
    }};
    QString out;
    out.reserve(in.size());
    qsizetype i = 0;
    while (i < in.size()) {
        const qsizetype amp = in.indexOf(QLatin1Char('&'), i);
        if (amp < 0) {
            out.append(in.mid(i));
            break;
        }
        out.append(in.mid(i, amp - i));
        i = amp + 1;
        const QStringView rest = in.mid(amp);
        bool replaced = false;
        for (const auto& [entity, text] : entities) {
            if (rest.startsWith(entity)) {
                out.append(text);
                i = amp + entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out.append(QLatin1Char('&'));
    }
    return out;
}

// Line i as the scanner reads it, without copying.
QStringView viewLine(const QStringList& lines, qsizetype i) {
    if (i < 0 || i >= lines.size())
        return {};
    return QStringView(lines.at(i)).left(PageLineLimit);
}

// Line i as the scanner reads it, decoded when asked; shares the text when it can.
QString copyLine(const QStringList& lines, qsizetype i, bool decode) {
    if (i < 0 || i >= lines.size())
        return {};
    const QString& line = lines.at(i);
    if (line.size() > PageLineLimit) {
        QString cut = line.left(PageLineLimit);
        if (decode)
            transform(cut);
        return cut;
    }
    if (decode && line.contains(QLatin1Char('&')))
        return decodeEntities(line);
    return line;
}

bool SaysNoNewMail(QStringView line) {
    for (qsizetype at = NoNewMailMarker.In(line); at >= 0; at = NoNewMailMarker.In(line, at + 1)) {
        if (at == 0 || !line.at(at - 1).isDigit())
            return true;
    }
    return false;
}

[[noreturn]] void fileError(const QFile& file, const char* what) {
    throw std::runtime_error(std::string(what) + " " + file.fileName().toStdString() + ": " +
                             file.errorString().toStdString());
}

QString readPageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fileError(file, "Unable to read");
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fileError(file, "Unable to read");
    return DecodePage(bytes);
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
    const QList<QStringView> views = splitViews(text);
    lines.reserve(views.size());
    for (const QStringView line : views)
        lines.append(line.toString());
    return lines;
}

QString PageLine(const QStringList& lines, qsizetype i) {
    if (i < 0 || i >= lines.size())
        return QString();
    const QString& line = lines.at(i);
    return line.size() > PageLineLimit ? line.left(PageLineLimit) : line;
}

void transform(QString& line) {
    if (line.contains(QLatin1Char('&')))
        line = decodeEntities(line);
}

bool SaysNoNewMail(const QString& line) {
    return SaysNoNewMail(QStringView(line));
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
    return nameOf(line).toString();
}

QString FieldValue(const QString& line) {
    return valueOf(line).toString();
}

LinkAndSender FieldLinkAndSender(const QString& line) {
    return linkAndSenderOf(line);
}

QString FieldCellText(const QString& line) {
    return cellTextOf(line).toString();
}

QString FieldSize(const QString& line) {
    return sizeOf(line).toString();
}

void RowPass(const QStringList& pageLines, QStringList& rowLines, CheckState& state) {
    rowLines.clear();
    const qsizetype count = pageLines.size();
    qsizetype i = 0;
    bool done = false;
    while (!done && i < count) {
        const QStringView line = viewLine(pageLines, i);
        ++i;
        if (SaysNoNewMail(line)) {
            state.CheckStatusText = NoNewMailText;
            done = true;
        } else if (SizeMarker.IsIn(line)) {
            done = true;
            ++i; // the rest of the header row
            QStringView current = viewLine(pageLines, i);
            // The table ends at "</table>"; a page cut short ends it too.
            while (!TableEnd.IsIn(current) && i < count) {
                if (EmptyMarker.IsIn(current)) {
                    state.CheckStatusText = NoNewMailText;
                    break;
                }
                if (NewMailMarker.IsIn(current)) {
                    state.CheckStatusText = NewMailText;
                    ++state.AccountNewCount;
                    rowLines.append(copyLine(pageLines, i, true));
                    for (int k = 0; k < 6; ++k) {
                        ++i;
                        rowLines.append(copyLine(pageLines, i, true));
                    }
                }
                ++i;
                current = viewLine(pageLines, i);
            }
            // The form's hidden inputs sit just before the end of the table.
            rowLines.append(copyLine(pageLines, i - 1, false));
            rowLines.append(copyLine(pageLines, i - 2, false));
        }
    }
}

void CellPass(const QStringList& bufferLines, const QString& profile, MailGrid& grid, QString& formQuery) {
    QList<QStringView> views;
    views.reserve(bufferLines.size());
    for (const QString& line : bufferLines)
        views.append(line);
    cellPass(views, profile, grid, formQuery);
}

void CreatePageFile(QFile& file) {
    // A link left under the name goes, not what it points to.
    const QFileInfo info(file.fileName());
    if ((info.exists() || info.isSymLink()) && !file.remove())
        fileError(file, "Unable to delete");
    // Never follows a link someone left under the name, and only the user may read it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fileError(file, "Unable to create");
}

QStringList ReadPageFileLines(const QString& path) {
    return SplitPageLines(readPageFile(path));
}

void ScanInbox(CheckState& state, MailGrid& grid, const QStringList& pageLines, QStringList& rowLines) {
    RowPass(pageLines, rowLines, state);

    const QString path = SystemFilePath(state.CurrentProfile);
    {
        qsizetype length = 0;
        for (const QString& line : rowLines)
            length += line.size() + 2;
        QStringEncoder utf8(QStringEncoder::Utf8);
        QByteArray bytes(utf8.requiredSpace(length), Qt::Uninitialized);
        char* out = bytes.data();
        for (const QString& line : rowLines) {
            out = utf8.appendToBuffer(out, line);
            *out++ = '\r';
            *out++ = '\n';
        }
        bytes.truncate(out - bytes.data());
        QFile file(path);
        CreatePageFile(file);
        if (file.write(bytes) != bytes.size() || !file.flush())
            fileError(file, "Unable to write");
        file.close();
    }

    if (state.CheckStatusText != NewMailText)
        return;
    // The cell pass reads the row buffer back from the page file.
    const QString text = readPageFile(path);
    cellPass(splitViews(text), state.CurrentProfile, grid, state.Slot(state.CurrentSlot).FormQuery);
}
