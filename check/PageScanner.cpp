// SPDX-License-Identifier: MIT
#include "PageScanner.h"

#include "Config.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The field rules work on UTF-16 text and, where a line of the row buffer read
// back from the page file is plain ASCII, straight on its bytes.
template <class C> using Chars = std::basic_string_view<C>;
using Narrow = Chars<char>;
using Wide = Chars<char16_t>;

template <class C> qsizetype len(Chars<C> text) {
    return static_cast<qsizetype>(text.size());
}

template <class C> Chars<C> part(Chars<C> text, qsizetype from, qsizetype size = -1) {
    return text.substr(static_cast<size_t>(from), size < 0 ? Chars<C>::npos : static_cast<size_t>(size));
}

Wide wide(QStringView text) {
    return Wide(text.utf16(), static_cast<size_t>(text.size()));
}

QString toQString(Wide text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), len(text));
}

void appendTo(QString& to, Narrow text) {
    to.append(QLatin1String(text.data(), len(text)));
}

void appendTo(QString& to, Wide text) {
    to.append(QStringView(text.data(), len(text)));
}

// A fixed search text of ASCII characters, held in both widths.
class Mark {
public:
    template <size_t N> constexpr explicit Mark(const char (&text)[N]) : m_size(N - 1) {
        static_assert(N <= Capacity, "mark too long");
        for (size_t i = 0; i + 1 < N; ++i) {
            m_narrow[i] = text[i];
            m_wide[i] = static_cast<char16_t>(text[i]);
        }
        m_key = keyOf(Narrow(text, N - 1));
    }
    // Where the mark first starts in the line at or after `from`; -1 when nowhere.
    qsizetype in(Narrow line, qsizetype from = 0) const {
        const qsizetype last = len(line) - size();
        for (qsizetype at = from; at <= last; ++at) {
            const char* hit = std::char_traits<char>::find(
                line.data() + at + key(), static_cast<size_t>(last - at + 1), m_narrow[m_key]);
            if (!hit)
                return -1;
            at = hit - line.data() - key();
            if (std::char_traits<char>::compare(line.data() + at, m_narrow.data(), m_size) == 0)
                return at;
        }
        return -1;
    }
    qsizetype in(Wide line, qsizetype from = 0) const {
        // Qt's character search is vectorised; the whole mark is compared where
        // its least common character turns up.
        const QStringView hay(line.data(), len(line));
        const qsizetype last = hay.size() - size();
        for (qsizetype at = from; at <= last; ++at) {
            const qsizetype hit = hay.indexOf(QChar(m_wide[m_key]), at + key());
            if (hit < 0 || hit - key() > last)
                return -1;
            at = hit - key();
            if (std::char_traits<char16_t>::compare(line.data() + at, m_wide.data(), m_size) == 0)
                return at;
        }
        return -1;
    }
    bool isIn(QStringView line) const { return in(wide(line)) >= 0; }
    qsizetype size() const { return static_cast<qsizetype>(m_size); }

private:
    static constexpr size_t Capacity = 24;
    // The character searched for: a capital or a letter seldom seen in markup
    // when the mark has one, else its first.
    static constexpr size_t keyOf(Narrow text) {
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] >= 'A' && text[i] <= 'Z')
                return i;
        for (size_t i = 0; i < text.size(); ++i)
            if (Narrow("bfgkmpqvwxyz").find(text[i]) != Narrow::npos)
                return i;
        return 0;
    }
    qsizetype key() const { return static_cast<qsizetype>(m_key); }
    std::array<char, Capacity> m_narrow{};
    std::array<char16_t, Capacity> m_wide{};
    size_t m_size;
    size_t m_key = 0;
};

const Mark NameMark("name=\"");
const Mark ValueMark("\" value");
const Mark CloseMark("\">");
const Mark HeightMark("height=\"1\"");
const Mark HrefMark("href=\"");
const Mark CellEnd("</td>");
const Mark AnchorEnd("</a>");

const Mark NewMailMarker("graph/newmail.gif");
const Mark SizeMarker("SIZE</td>");
const Mark TableEnd("</table>");
const Mark EmptyMarker("Folder Inbox is Empty");
const Mark HiddenMarker("hidden");
const Mark NoNewMailMarker("0 new mail");

// The text from `from` up to the first occurrence of `end` in the line; empty
// when `end` is missing or lies before `from`.
template <class C> Chars<C> upTo(Chars<C> line, qsizetype from, const Mark& end) {
    if (from < 0 || from > len(line))
        return {};
    const qsizetype stop = end.in(line);
    if (stop < from)
        return {};
    return part(line, from, stop - from);
}

// The text after the first `start` mark up to the first `end` mark.
template <class C> Chars<C> between(Chars<C> line, const Mark& start, const Mark& end) {
    const qsizetype at = start.in(line);
    if (at < 0)
        return {};
    return upTo(line, at + start.size(), end);
}

template <class C> Chars<C> nameOf(Chars<C> line) {
    return between(line, NameMark, ValueMark);
}

template <class C> Chars<C> valueOf(Chars<C> line) {
    // The value starts after the value mark, an "=" and a double quote.
    const qsizetype at = ValueMark.in(line);
    if (at < 0)
        return {};
    return upTo(line, at + 9, CloseMark);
}

template <class C> Chars<C> cellTextOf(Chars<C> line) {
    return between(line, CloseMark, CellEnd);
}

template <class C> Chars<C> sizeOf(Chars<C> line) {
    const Chars<C> text = cellTextOf(line);
    return text.empty() ? text : text.substr(0, text.size() - 1); // without the unit letter
}

template <class C> struct LinkAndSenderText {
    Chars<C> link;
    Chars<C> sender;
};

// The picture's height attribute ends in the close mark too: it is taken out
// (with the character after it) so the link runs to the end of the href. The
// shortened line goes to `cut`, which the texts may point into.
template <class C> LinkAndSenderText<C> linkAndSenderOf(Chars<C> line, std::basic_string<C>& cut) {
    const qsizetype height = HeightMark.in(line);
    if (height >= 0) {
        cut.assign(line.substr(0, static_cast<size_t>(height)));
        if (height + 11 < len(line))
            cut.append(part(line, height + 11));
        line = cut;
    }
    LinkAndSenderText<C> out;
    out.link = between(line, HrefMark, CloseMark);
    const qsizetype close = CloseMark.in(line);
    if (close >= 0)
        out.sender = upTo(line, close + CloseMark.size(), AnchorEnd);
    return out;
}

// One line as the cell pass reads it: plain ASCII bytes, or UTF-16 text
// (pointing into `Owned` when the line had to be decoded).
struct BufferLine {
    Narrow bytes;
    Wide text;
    QString owned;
    bool isText = false;

    template <class F> decltype(auto) visit(F&& f) const { return isText ? f(text) : f(bytes); }
    bool holds(const Mark& mark) const {
        return visit([&](auto line) { return mark.in(line) >= 0; });
    }
};

// The lines of a list, at most PageLineLimit characters each.
template <class List> class ListLines {
public:
    explicit ListLines(const List& lines) : m_lines(lines) {}
    bool atEnd() const { return m_next >= m_lines.size(); }
    bool failed() const { return false; }
    BufferLine next() {
        BufferLine line;
        line.isText = true;
        if (m_next < m_lines.size())
            line.text = wide(QStringView(m_lines.at(m_next)).left(PageLineLimit));
        ++m_next;
        return line;
    }

private:
    const List& m_lines;
    qsizetype m_next = 0;
};

bool isAscii(const char* data, qsizetype size) {
    std::uint64_t bits = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, data + i, sizeof eight);
        bits |= eight;
    }
    for (; i < size; ++i)
        bits |= static_cast<unsigned char>(data[i]);
    return (bits & 0x8080808080808080u) == 0;
}

// The lines of the row buffer's bytes, split at CR LF, a lone LF or a lone CR.
// A line with other than ASCII characters is decoded from UTF-8; when one is
// not valid UTF-8 the reading fails and the buffer has to be read as a whole.
class ByteLines {
public:
    ByteLines(const char* data, qsizetype size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    bool failed() const { return m_failed; }
    BufferLine next() {
        BufferLine line;
        if (m_at >= m_size)
            return line;
        const char* start = m_data + m_at;
        const qsizetype rest = m_size - m_at;
        // Eight bytes at a time while none is a CR or an LF, then byte by byte.
        qsizetype n = 0;
        std::uint64_t bits = 0;
        for (; n + 8 <= rest; n += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, start + n, sizeof eight);
            if (hasByte(eight, '\n') || hasByte(eight, '\r'))
                break;
            bits |= eight;
        }
        for (; n < rest; ++n) {
            const auto c = static_cast<unsigned char>(start[n]);
            if (c == '\n' || c == '\r')
                break;
            bits |= c;
        }
        m_at += n;
        if (m_at < m_size)
            m_at += m_data[m_at] == '\r' && m_at + 1 < m_size && m_data[m_at + 1] == '\n' ? 2 : 1;
        if ((bits & 0x8080808080808080u) == 0) {
            line.bytes = Narrow(start, static_cast<size_t>(std::min(n, PageLineLimit)));
            return line;
        }
        // Each line decoded on its own, so a byte order mark inside the buffer stays.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = utf8.decode(QByteArrayView(start, n));
        if (utf8.hasError()) {
            m_failed = true;
            m_at = m_size;
            return line;
        }
        if (text.size() > PageLineLimit)
            text.truncate(PageLineLimit);
        line.owned = std::move(text);
        line.text = wide(line.owned);
        line.isText = true;
        return line;
    }

private:
    static bool hasByte(std::uint64_t eight, char byte) {
        const std::uint64_t x = eight ^ (0x0101010101010101u * static_cast<unsigned char>(byte));
        return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
    }
    const char* m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
    bool m_failed = false;
};

// Reused buffers of one cell pass.
struct CellScratch {
    std::string narrowCut;
    std::u16string wideCut;
    std::string& Cut(Narrow) { return narrowCut; }
    std::u16string& Cut(Wide) { return wideCut; }
};

template <class Lines>
void cellPass(Lines& lines, const QString& profile, MailGrid& grid, QString& formQuery) {
    MailGrid::RowBatch rows(grid);
    const QString site = QStringLiteral("http://") + webMailHost();
    CellScratch scratch;
    const auto pair = [](QString& to, QChar lead, const BufferLine& line) {
        line.visit([&](auto text) {
            to.append(lead);
            appendTo(to, nameOf(text));
            to.append(QLatin1Char('='));
            appendTo(to, valueOf(text));
        });
    };
    const auto append = [&rows](auto text) {
        if constexpr (std::is_same_v<decltype(text), Narrow>)
            rows.append(QLatin1String(text.data(), len(text)));
        else
            rows.append(QStringView(text.data(), len(text)));
    };
    const auto cellPair = [&](const BufferLine& line) {
        line.visit([&](auto text) {
            rows.append(QLatin1String("&"));
            append(nameOf(text));
            rows.append(QLatin1String("="));
            append(valueOf(text));
        });
    };
    BufferLine current;
    while (!lines.atEnd()) {
        if (current.holds(NewMailMarker)) {
            // The cells go straight into the grid's row, piece by piece.
            rows.beginRow();
            rows.beginCell(MailGrid::ProfileColumn);
            rows.append(QStringView(profile));
            rows.beginCell(MailGrid::MsgColumn);
            current.visit([&](auto text) { append(nameOf(text)); });
            rows.append(QLatin1String("=checked"));
            cellPair(lines.next());
            cellPair(lines.next());
            lines.next().visit([&](auto text) {
                const auto found = linkAndSenderOf(text, scratch.Cut(text));
                rows.beginCell(MailGrid::LinkColumn);
                rows.append(QStringView(site));
                append(found.link);
                rows.beginCell(MailGrid::SenderColumn);
                append(found.sender);
            });
            rows.beginCell(MailGrid::DateColumn);
            lines.next().visit([&](auto text) { append(cellTextOf(text)); });
            rows.beginCell(MailGrid::SubjectColumn);
            lines.next().visit([&](auto text) { append(cellTextOf(text)); });
            rows.beginCell(MailGrid::SizeColumn);
            lines.next().visit([&](auto text) { append(sizeOf(text)); });
        }
        current = lines.next();
        if (current.holds(HiddenMarker)) {
            pair(formQuery, QLatin1Char('?'), current);
            pair(formQuery, QLatin1Char('&'), lines.next());
            current = lines.next();
        }
    }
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

// Whether each line of the bytes that holds more than ASCII is valid UTF-8 on
// its own. Line ends are ASCII and never inside a character, so this is
// whether the bytes as a whole are.
bool linesAreUtf8(const char* data, qsizetype size) {
    ByteLines lines(data, size);
    while (!lines.atEnd())
        lines.next();
    return !lines.failed();
}

// The cell pass over the row buffer's bytes as read back from the page file.
void cellPassOverBytes(const char* data, qsizetype size, const QString& profile, MailGrid& grid,
                       QString& formQuery) {
    const bool bom = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
    if (!bom && (isAscii(data, size) || linesAreUtf8(data, size))) {
        ByteLines lines(data, size);
        cellPass(lines, profile, grid, formQuery);
        return;
    }
    // A leading byte order mark or bytes that are no UTF-8: the buffer is
    // decoded as a whole, as any page is.
    const QString text = decodePage(QByteArray::fromRawData(data, size));
    const QList<QStringView> views = splitViews(text);
    ListLines lines(views);
    cellPass(lines, profile, grid, formQuery);
}

// Decodes the five entities in one pass. Equivalent to replacing each entity
// in turn: entities cannot overlap, and no replacement makes a new one.
QString decodeEntities(QStringView in) {
    static constexpr std::array<std::pair<Wide, char16_t>, 5> entities{{
        {u"&nbsp;", u' '},
        {u"&quot;", u'"'},
        {u"&#34;", u'"'},
        {u"&lt;", u'<'},
        {u"&gt;", u'>'},
    }};
    QString out(in.size(), Qt::Uninitialized);
    char16_t* const start = reinterpret_cast<char16_t*>(out.data());
    char16_t* to = start;
    const char16_t* from = in.utf16();
    const char16_t* const end = from + in.size();
    while (from < end) {
        const char16_t c = *from;
        bool replaced = false;
        if (c == u'&') {
            const Wide rest(from, static_cast<size_t>(end - from));
            for (const auto& [entity, text] : entities) {
                if (rest.starts_with(entity)) {
                    *to++ = text;
                    from += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            *to++ = c;
            ++from;
        }
    }
    out.truncate(to - start);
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
    // A copy of its own: the row buffer outlives the page, and shares held in
    // it would keep the page's lines alive and scatter their release.
    return QString(line.constData(), line.size());
}

bool saysNoNewMail(QStringView line) {
    const Wide text = wide(line);
    for (qsizetype at = NoNewMailMarker.in(text); at >= 0; at = NoNewMailMarker.in(text, at + 1)) {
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
    return decodePage(bytes);
}

// Writes lines to a file, each in UTF-8 followed by CR LF, through a buffer of
// fixed size. Plain ASCII lines are copied as they are; the encoder, which
// keeps any surrogate at a line's end back for the next line, takes the others.
// The first error is kept for the caller to throw and ends the writing.
class LineWriter {
public:
    explicit LineWriter(QFile* file) : m_file(file) {}
    void add(const QString& line) {
        if (!m_file)
            return;
        // Room for a surrogate held over from the line before, and the line end.
        const qsizetype need = m_utf8.requiredSpace(line.size()) + 8;
        if (need > m_buffer.data() + m_buffer.size() - m_out)
            flush();
        if (need > static_cast<qsizetype>(m_buffer.size())) {
            QByteArray bytes(need, Qt::Uninitialized);
            char* end = encode(bytes.data(), line);
            *end++ = '\r';
            *end++ = '\n';
            write(bytes.constData(), end - bytes.constData());
            return;
        }
        m_out = encode(m_out, line);
        *m_out++ = '\r';
        *m_out++ = '\n';
    }
    void finish() {
        flush();
        if (m_file && !m_file->flush())
            fail("Unable to write");
    }
    std::exception_ptr failure() const { return m_failure; }

private:
    char* encode(char* to, const QString& line) {
        if (!m_held) {
            const auto* from = reinterpret_cast<const char16_t*>(line.constData());
            const qsizetype size = line.size();
            qsizetype i = 0;
            // Four characters at a time while they are all ASCII.
            for (; i + 4 <= size; i += 4) {
                std::uint64_t four;
                std::memcpy(&four, from + i, sizeof four);
                if (four & 0xFF80FF80FF80FF80u)
                    break;
                for (qsizetype k = 0; k < 4; ++k)
                    to[i + k] = static_cast<char>(from[i + k]);
            }
            while (i < size && from[i] < 0x80) {
                to[i] = static_cast<char>(from[i]);
                ++i;
            }
            if (i == size)
                return to + size;
        }
        if (!line.isEmpty())
            m_held = line.back().isSurrogate();
        return m_utf8.appendToBuffer(to, line);
    }
    void flush() {
        write(m_buffer.data(), m_out - m_buffer.data());
        m_out = m_buffer.data();
    }
    void write(const char* from, qint64 size) {
        if (m_file && size > 0 && m_file->write(from, size) != size)
            fail("Unable to write");
    }
    void fail(const char* what) {
        try {
            fileError(*m_file, what);
        } catch (...) {
            m_failure = std::current_exception();
        }
        m_file = nullptr;
    }

    QFile* m_file;
    QStringEncoder m_utf8{QStringEncoder::Utf8};
    bool m_held = false; // the encoder may hold a surrogate
    std::exception_ptr m_failure;
    std::array<char, 64 * 1024> m_buffer;
    char* m_out = m_buffer.data();
};

// The row pass; `added` sees each line appended to the row buffer.
template <class Added>
void rowPass(const QStringList& pageLines, QStringList& rowLines, CheckState& state, Added&& added) {
    rowLines.clear();
    const auto append = [&](QString line) {
        rowLines.append(std::move(line));
        added(rowLines.back());
    };
    const qsizetype count = pageLines.size();
    qsizetype i = 0;
    bool done = false;
    while (!done && i < count) {
        const QStringView line = viewLine(pageLines, i);
        ++i;
        if (saysNoNewMail(line)) {
            state.checkStatusText = NoNewMailText;
            done = true;
        } else if (SizeMarker.isIn(line)) {
            done = true;
            ++i; // the rest of the header row
            QStringView current = viewLine(pageLines, i);
            // The table ends at "</table>"; a page cut short ends it too.
            while (!TableEnd.isIn(current) && i < count) {
                if (EmptyMarker.isIn(current)) {
                    state.checkStatusText = NoNewMailText;
                    break;
                }
                if (NewMailMarker.isIn(current)) {
                    state.checkStatusText = NewMailText;
                    ++state.accountNewCount;
                    append(copyLine(pageLines, i, true));
                    for (int k = 0; k < 6; ++k) {
                        ++i;
                        append(copyLine(pageLines, i, true));
                    }
                }
                ++i;
                current = viewLine(pageLines, i);
            }
            // The form's hidden inputs sit just before the end of the table.
            append(copyLine(pageLines, i - 1, false));
            append(copyLine(pageLines, i - 2, false));
        }
    }
}

} // namespace

QString decodePage(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QStringList splitPageLines(const QString& text) {
    QStringList lines;
    const QList<QStringView> views = splitViews(text);
    lines.reserve(views.size());
    for (const QStringView line : views)
        lines.append(line.toString());
    return lines;
}

QString pageLine(const QStringList& lines, qsizetype i) {
    if (i < 0 || i >= lines.size())
        return QString();
    const QString& line = lines.at(i);
    return line.size() > PageLineLimit ? line.left(PageLineLimit) : line;
}

void transform(QString& line) {
    if (line.contains(QLatin1Char('&')))
        line = decodeEntities(line);
}

bool saysNoNewMail(const QString& line) {
    return saysNoNewMail(QStringView(line));
}

QString folderIdOf(const QStringList& pageLines) {
    for (qsizetype i = 0; i < pageLines.size(); ++i) {
        const QString line = pageLine(pageLines, i);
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

QString fieldName(const QString& line) {
    return toQString(nameOf(wide(line)));
}

QString fieldValue(const QString& line) {
    return toQString(valueOf(wide(line)));
}

LinkAndSender fieldLinkAndSender(const QString& line) {
    std::u16string cut;
    const auto found = linkAndSenderOf(wide(line), cut);
    return {toQString(found.link), toQString(found.sender)};
}

QString fieldCellText(const QString& line) {
    return toQString(cellTextOf(wide(line)));
}

QString fieldSize(const QString& line) {
    return toQString(sizeOf(wide(line)));
}

void rowPass(const QStringList& pageLines, QStringList& rowLines, CheckState& state) {
    rowPass(pageLines, rowLines, state, [](const QString&) {});
}

void cellPass(const QStringList& bufferLines, const QString& profile, MailGrid& grid, QString& formQuery) {
    ListLines lines(bufferLines);
    cellPass(lines, profile, grid, formQuery);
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

QStringList readPageFileLines(const QString& path) {
    return splitPageLines(readPageFile(path));
}

void scanInbox(CheckState& state, MailGrid& grid, QStringList pageLines, QStringList& rowLines) {
    // The page file is made anew and the row buffer written to it while the
    // row pass fills the buffer, each line as it is added. A file error is
    // thrown once the row pass is over, as if the file had been written after it.
    const QString path = systemFilePath(state.currentProfile);
    {
        QFile file(path);
        std::exception_ptr failure;
        try {
            createPageFile(file);
        } catch (const std::runtime_error&) {
            failure = std::current_exception();
        }
        LineWriter writer(failure ? nullptr : &file);
        rowPass(pageLines, rowLines, state, [&](const QString& line) { writer.add(line); });
        pageLines = QStringList();
        writer.finish();
        file.close();
        if (!failure)
            failure = writer.failure();
        if (failure)
            std::rethrow_exception(failure);
    }

    if (state.checkStatusText != NewMailText)
        return;
    // The cell pass reads the row buffer back from the page file, in one piece.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fileError(file, "Unable to read");
    // One read of the size the file has, and whatever may have come after.
    QByteArray bytes(file.size(), Qt::Uninitialized);
    const qint64 got = file.read(bytes.data(), bytes.size());
    if (got < 0)
        fileError(file, "Unable to read");
    bytes.truncate(got);
    if (got == file.size())
        bytes += file.readAll();
    if (file.error() != QFileDevice::NoError)
        fileError(file, "Unable to read");
    cellPassOverBytes(bytes.constData(), bytes.size(), state.currentProfile, grid,
                      state.slot(state.currentSlot).formQuery);
    file.close();
}
