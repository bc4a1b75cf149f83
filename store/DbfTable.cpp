// SPDX-License-Identifier: MIT
#include "store/DbfTable.h"

#include "store/AtomicSave.h"
#include "store/FileRead.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>

#include <unistd.h>

namespace {

// Keeps a dBase III table in memory as raw record bytes and writes each change of the table to the
// file before the memory copy takes it. openTable() checks the header and loads m_header, m_layout
// and m_records; listing and searching then go through m_order, the record numbers as
// rebuildOrder() sorts them, deleted ones included. append(), update() and remove() meet in
// writeInPlace(), which writes the record's bytes and then the header, while createTable() and
// pack() replace the whole file. A DbfRecord is a copy that shares the layout pointer, by which
// the table recognises its own records.
constexpr int HeaderSize = 32;
constexpr int DescriptorSize = 32;
constexpr char HeaderTerminator = 0x0D;
// dBase III allows 128; some later tools write more.
constexpr std::size_t MaxFields = 255;
// The program lists at most a few dozen profiles; a table of more records is
// not one of its tables, and every record read costs memory several times its size.
constexpr qint64 MaxRecords = 65535;
constexpr char EndOfFile = 0x1A;
// The flag is byte 0 of a record, which is why field offsets start at 1. isLive() tests for "*"
// alone, so a record with any other flag byte counts as live.
constexpr char LiveFlag = ' ';
constexpr char DeletedFlag = '*';

// Code page 437, bytes 0x80 to 0xFF. Bytes below 0x80 are ASCII.
constexpr std::array<char16_t, 128> Cp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Built from Cp437High on the first call and reused after that, so both directions of the
// conversion rest on one table. U+00E9 stands at index 2 and therefore maps to byte 0x82.
const QHash<char32_t, char>& cp437Reverse() {
    static const QHash<char32_t, char> reverse = [] {
        QHash<char32_t, char> map;
        for (std::size_t i = 0; i < Cp437High.size(); ++i)
            map.insert(Cp437High[i], static_cast<char>(0x80 + i));
        return map;
    }();
    return reverse;
}

QString fileError(const QString& what, const QString& path, const QString& reason) {
    return QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path), reason);
}

// Low byte first, and just the low 16 bits are kept: 353 (0x0161) is stored as 0x61, 0x01. The
// array must already reach past the last byte written, here and in putLe32().
void putLe16(QByteArray& bytes, int at, int value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void putLe32(QByteArray& bytes, int at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The casts to uchar are needed: where char is signed, a byte such as 0xE1 would widen to a
// negative int and spoil the result.
int le16(const QByteArray& bytes, int at) {
    return static_cast<uchar>(bytes[at]) | (static_cast<uchar>(bytes[at + 1]) << 8);
}

// Starts at the highest byte and shifts it up. The result is unsigned, so a huge count in a
// damaged header stays positive and fails the size check in openTable() instead of passing as a
// negative number.
quint32 le32(const QByteArray& bytes, int at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uchar>(bytes[at + i]);
    return value;
}

// Bytes 1-3 and 4-7 of the header: the date of today and the number of records.
// The year is counted from 1900 (126 for 2026), as dBase readers take it.
// A write that adds or drops records also clears the header's "structural index"
// flag, which some dBase tools read from bit 0 of byte 28: an index file that
// another tool left beside the table no longer lists every record. A record
// rewritten in place keeps the flag, as its description (the key) never changes.
void stampHeader(QByteArray& header, int recordCount, const Clock& clock, bool recordsChanged = true) {
    const QDate today = clock.now().date();
    // One byte holds the year, so years before 1900 are stored as 0 and those after 2155 as 255
    // instead of wrapping round.
    header[1] = static_cast<char>(std::clamp(today.year() - 1900, 0, 255));
    header[2] = static_cast<char>(today.month());
    header[3] = static_cast<char>(today.day());
    putLe32(header, 4, static_cast<quint32>(recordCount));
    if (recordsChanged)
        header[28] = static_cast<char>(header[28] & ~1);
}

bool writeWholeFile(const QString& path, const QByteArray& content, QString* error, const QString& what) {
    QString reason;
    if (saveAtomically(path, content, &reason))
        return true;
    if (error)
        *error = fileError(what, path, reason);
    return false;
}

} // namespace

// Works on whole code points, so a character outside the basic plane, two units in a QString,
// becomes one "?" and not two. Each code point gives exactly one byte, which lets setValue() cut
// the result at a field's width without splitting a character.
QByteArray DbfTable::toCp437(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80) {
            out.append(static_cast<char>(c));
            continue;
        }
        const auto it = cp437Reverse().constFind(c);
        out.append(it == cp437Reverse().constEnd() ? '?' : it.value());
    }
    return out;
}

// Uses the same lookup as toCp437(), so an empty result means that the conversion will replace
// nothing.
std::optional<char32_t> DbfTable::firstOutsideCp437(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x80 && !cp437Reverse().contains(c))
            return c;
    }
    return std::nullopt;
}

QString DbfTable::fromCp437(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        // Without the cast, a signed char above 0x7F would be negative and pass as ASCII, or index
        // the table out of range.
        const auto u = static_cast<uchar>(b);
        out.append(u < 0x80 ? QChar(char16_t(u)) : QChar(Cp437High[u - 0x80]));
    }
    return out;
}

// One bad entry rejects the whole list, and an empty list is rejected too. Parts are trimmed, and
// name and type put in upper case: " name;c;30;0" gives NAME, C, 30, 0. The limits come from the
// descriptor: 10 characters leave a zero byte in the 11-byte name slot, and the width has to fit
// one byte.
std::optional<std::vector<DbfTable::FieldDef>> DbfTable::parseFieldList(const QStringList& list) {
    std::vector<FieldDef> fields;
    for (const QString& entry : list) {
        const QStringList parts = entry.split(QLatin1Char(';'));
        if (parts.size() != 4)
            return std::nullopt;
        FieldDef def;
        def.name = parts[0].trimmed().toUpper();
        bool widthOk = false;
        bool decimalsOk = false;
        def.width = parts[2].trimmed().toInt(&widthOk);
        def.decimals = parts[3].trimmed().toInt(&decimalsOk);
        const QString type = parts[1].trimmed().toUpper();
        if (def.name.isEmpty() || def.name.size() > 10 || type.size() != 1 || !widthOk || !decimalsOk ||
            def.width < 1 || def.width > 254 || def.decimals < 0 || def.decimals > def.width)
            return std::nullopt;
        for (const QChar c : def.name) {
            if (c.unicode() > 0x7F || !(c.isLetterOrNumber() || c == QLatin1Char('_')))
                return std::nullopt;
        }
        def.type = type[0].toLatin1();
        if (!QByteArrayLiteral("CNDL").contains(def.type))
            return std::nullopt;
        fields.push_back(def);
    }
    if (fields.empty())
        return std::nullopt;
    return fields;
}

bool DbfTable::createTable(const QString& path, const QStringList& fieldList, QString* error,
                           const Clock& clock) {
    const auto fields = parseFieldList(fieldList);
    if (!fields) {
        if (error)
            *error = fileError(QStringLiteral("Unable to create the table"), path,
                               QStringLiteral("invalid field list"));
        return false;
    }
    // The 1 is for the terminator byte. Two fields give 32 * 2 + 32 + 1 = 97.
    const int headerLength = DescriptorSize * static_cast<int>(fields->size()) + HeaderSize + 1;
    // Starts at 1 for the deletion flag: fields of 30 and 5 bytes make a record of 36.
    int recordLength = 1;
    for (const FieldDef& f : *fields)
        recordLength += f.width;

    QByteArray content(HeaderSize, '\0');
    content[0] = 0x03;
    stampHeader(content, 0, clock);
    putLe16(content, 8, headerLength);
    putLe16(content, 10, recordLength);
    for (const FieldDef& f : *fields) {
        QByteArray descriptor(DescriptorSize, '\0');
        const QByteArray name = f.name.toLatin1();
        // The descriptor is zero-filled, so the name ends in at least one zero byte, where
        // openTable() cuts it.
        std::memcpy(descriptor.data(), name.constData(), static_cast<std::size_t>(name.size()));
        descriptor[11] = f.type;
        descriptor[16] = static_cast<char>(f.width);
        descriptor[17] = static_cast<char>(f.decimals);
        content += descriptor;
    }
    content += HeaderTerminator;
    content += EndOfFile;
    return writeWholeFile(path, content, error, QStringLiteral("Unable to create the table"));
}

bool DbfTable::openTable(const QString& folder, const QString& fileName, QString* error) {
    // The table open until now is given up first, so a failed open leaves this object closed and
    // not on the earlier file.
    closeTable();
    const QString path = QDir(folder).filePath(fileName);
    const QString what = QStringLiteral("Unable to open the table");
    auto fail = [&](const QString& reason) {
        if (error)
            *error = fileError(what, path, reason);
        closeTable();
        return false;
    };

    FileReadFailure failure;
    const std::optional<QByteArray> read = readRegularFile(path, MaxStoredFileBytes, &failure);
    if (!read)
        return fail(failure.reason);
    const QByteArray& data = *read;

    // Just the low three bits of the first byte are compared, so 0x83 passes as well as the 0x03
    // that createTable() writes.
    if (data.size() < HeaderSize + 1 || (static_cast<uchar>(data[0]) & 0x07) != 0x03)
        return fail(QStringLiteral("not a dBase III table"));

    // Every length the header states is checked against the descriptors and the
    // file before a record is read: a header that lies would put each field read
    // and written in the wrong place.
    auto layout = std::make_shared<Layout>();
    // Runs along with the descriptors: each field begins where the one before it ended, and the
    // final value is the record length that the header has to state.
    int offset = 1;
    int at = HeaderSize;
    // The terminator is looked for at descriptor boundaries only, so a 0x0D inside a descriptor
    // does not end the list early.
    for (; at < data.size() && data[at] != HeaderTerminator; at += DescriptorSize) {
        if (layout->fields.size() == MaxFields)
            return fail(QStringLiteral("damaged table header: more than %1 fields").arg(MaxFields));
        if (at + DescriptorSize > data.size())
            return fail(
                QStringLiteral("damaged table header: the field descriptors run past the end of the file"));
        const QByteArray descriptor = data.mid(at, DescriptorSize);
        Field f;
        QByteArray name = descriptor.left(11);
        const auto nul = name.indexOf('\0');
        if (nul >= 0)
            name.truncate(nul);
        f.def.name = QString::fromLatin1(name).trimmed();
        f.def.type = descriptor[11];
        f.def.width = static_cast<uchar>(descriptor[16]);
        f.def.decimals = static_cast<uchar>(descriptor[17]);
        f.offset = offset;
        offset += f.def.width;
        layout->fields.push_back(f);
    }
    if (at >= data.size())
        return fail(QStringLiteral("damaged table header: no end of the field descriptors"));
    if (layout->fields.empty())
        return fail(QStringLiteral("damaged table header: no fields"));
    const int headerLength = le16(data, 8);
    // at stands on the terminator, which belongs to the header. With two fields it is 96, and the
    // header length must be 97.
    const int expectedHeader = at + 1;
    if (headerLength != expectedHeader)
        return fail(QStringLiteral("damaged table header: it gives a header length of %1 bytes, "
                                   "its %2 fields take %3")
                        .arg(headerLength)
                        .arg(layout->fields.size())
                        .arg(expectedHeader));
    const int recordLength = le16(data, 10);
    if (recordLength != offset)
        return fail(QStringLiteral("damaged table header: it gives a record length of %1 bytes, "
                                   "its fields take %2")
                        .arg(recordLength)
                        .arg(offset));
    layout->recordLength = recordLength;
    // Records past the count (a write cut short before the header counted its
    // record) are not read; a count the file cannot hold is a damaged header.
    const qint64 count = le32(data, 4);
    // recordLength equals offset by now and is at least 1, so the division cannot fail. A file of
    // 206 bytes with a 97-byte header and 36-byte records has room for 109 / 36 = 3; the byte left
    // over is the end-of-file mark.
    const qint64 room = (data.size() - headerLength) / recordLength;
    if (count > room)
        return fail(QStringLiteral("damaged table header: it counts %1 records, the file holds %2")
                        .arg(count)
                        .arg(room));
    if (count > MaxRecords)
        return fail(QStringLiteral("the table holds %1 records, more than a profile table can (%2)")
                        .arg(count)
                        .arg(MaxRecords));

    // Members are set from here on, after the last check that can fail. The layout is a new object
    // at each open, so records kept from an earlier open no longer match it.
    m_path = path;
    m_header = data.left(headerLength);
    m_headerLength = headerLength;
    m_layout = std::move(layout);
    m_records.reserve(static_cast<std::size_t>(count));
    for (qint64 i = 0; i < count; ++i)
        m_records.push_back(data.mid(headerLength + i * recordLength, recordLength));
    // A file that ends right after its last record lacks the end-of-file byte:
    // the first write puts it there.
    m_endMissing = data.size() == headerLength + count * recordLength;
    m_open = true;
    rebuildOrder();
    return true;
}

// The sort field is forgotten as well, so sortBy() has to be called again after each openTable().
void DbfTable::closeTable() {
    m_path.clear();
    m_open = false;
    m_header.clear();
    m_headerLength = 0;
    m_layout.reset();
    m_records.clear();
    m_endMissing = false;
    m_keyField = -1;
    m_order.clear();
}

bool DbfTable::isOpen() const {
    return m_open;
}

void DbfTable::sortBy(const QString& keyField) {
    if (!m_open)
        return;
    m_keyField = m_layout->indexOf(keyField.trimmed());
    rebuildOrder();
}

// Deleted records are left out here because remove() does not take them out of m_order.
std::vector<DbfRecord> DbfTable::records() const {
    std::vector<DbfRecord> live;
    live.reserve(m_order.size());
    for (const int number : m_order) {
        if (isLive(number))
            live.push_back(recordAt(number));
    }
    return live;
}

// A closed table needs no test of its own: it has no records, so every number is out of range.
std::optional<DbfRecord> DbfTable::record(int number) const {
    if (number < 0 || number >= recordCount() || !isLive(number))
        return std::nullopt;
    return recordAt(number);
}

// Scans in table order and compares stored bytes, so letter case counts. The text is first cut to
// the key's width, since a longer one could match nothing; an empty text matches the first live
// record.
std::optional<DbfRecord> DbfTable::find(const QString& text) const {
    if (!m_open)
        return std::nullopt;
    const int key = m_keyField >= 0 ? m_keyField : 0;
    const QByteArray wanted = toCp437(text).left(m_layout->fields[static_cast<std::size_t>(key)].def.width);
    for (const int number : m_order) {
        if (isLive(number) &&
            m_layout->bytesOf(m_records[static_cast<std::size_t>(number)], key).startsWith(wanted))
            return recordAt(number);
    }
    return std::nullopt;
}

DbfRecord DbfTable::blankRecord() const {
    if (!m_open)
        return {};
    QByteArray bytes(m_layout->recordLength, ' ');
    bytes[0] = LiveFlag;
    // The number -1 makes update() refuse the record until append() has given it a real one.
    return DbfRecord(m_layout, bytes, -1);
}

// Compares the layout pointers, not their contents: a record of another table with the same fields
// is refused. The record shares ownership of its layout, so the address cannot be reused while the
// record exists.
bool DbfTable::holdsRecordOfThisTable(const DbfRecord& record) const {
    return m_open && record.m_layout == m_layout;
}

bool DbfTable::append(DbfRecord& record, QString* error) {
    if (!holdsRecordOfThisTable(record)) {
        if (error)
            *error = fileError(QStringLiteral("Unable to write to the table"), m_path,
                               QStringLiteral("not a record of this table"));
        return false;
    }
    // Numbers count from 0, so the present count is the new record's number and also its place
    // right after the last one. The caller's record receives it once the write has succeeded.
    const int number = recordCount();
    if (!writeRecord(number, record.m_bytes, true, error))
        return false;
    m_records.push_back(record.m_bytes);
    record.m_number = number;
    rebuildOrder();
    return true;
}

bool DbfTable::update(const DbfRecord& record, QString* error) {
    if (!holdsRecordOfThisTable(record) || record.m_number < 0 || record.m_number >= recordCount()) {
        if (error)
            *error = fileError(QStringLiteral("Unable to write to the table"), m_path,
                               QStringLiteral("no such record"));
        return false;
    }
    if (!writeRecord(record.m_number, record.m_bytes, false, error))
        return false;
    m_records[static_cast<std::size_t>(record.m_number)] = record.m_bytes;
    // The key field may have changed, so the order is worked out anew.
    rebuildOrder();
    return true;
}

bool DbfTable::remove(int number, QString* error) {
    if (!m_open || number < 0 || number >= recordCount() || !isLive(number)) {
        if (error)
            *error = fileError(QStringLiteral("Unable to delete in the table"), m_path,
                               QStringLiteral("no such record"));
        return false;
    }
    if (!writeFlag(number, DeletedFlag, error))
        return false;
    // Byte 0 is the flag. Neither the numbers nor m_order change, so the numbers of other records
    // held by callers stay valid.
    m_records[static_cast<std::size_t>(number)][0] = DeletedFlag;
    return true;
}

// Closes the gaps that remove() left: if record 1 of 0 to 2 is deleted, record 2 becomes 1. Copies
// read earlier still carry their old numbers and still match the layout, so read them again before
// calling update().
bool DbfTable::pack(QString* error) {
    if (!m_open) {
        if (error)
            *error = QStringLiteral("The table is not open");
        return false;
    }
    std::vector<QByteArray> live;
    for (const QByteArray& record : m_records) {
        if (record[0] != DeletedFlag)
            live.push_back(record);
    }
    QByteArray header = m_header;
    stampHeader(header, static_cast<int>(live.size()), m_clock);
    QByteArray content = header;
    for (const QByteArray& record : live)
        content += record;
    content += EndOfFile;
    // The whole file is replaced at once, so a failure leaves the old one whole.
    if (!writeWholeFile(m_path, content, error, QStringLiteral("Unable to write to the table")))
        return false;
    // Memory follows only after the file has been replaced. m_headerLength stays right because the
    // header changes in content, not in size.
    m_header = header;
    m_records = std::move(live);
    m_endMissing = false;
    rebuildOrder();
    return true;
}

int DbfTable::recordCount() const {
    return static_cast<int>(m_records.size());
}

std::optional<DbfTable::FieldDef> DbfTable::fieldDef(const QString& name) const {
    if (!m_open)
        return std::nullopt;
    const int field = m_layout->indexOf(name);
    if (field < 0)
        return std::nullopt;
    return m_layout->fields[static_cast<std::size_t>(field)].def;
}

// The first match wins if a table repeats a name. The name is not trimmed here; sortBy() does that
// itself.
int DbfTable::Layout::indexOf(const QString& name) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].def.name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QByteArray DbfTable::Layout::bytesOf(const QByteArray& record, int field) const {
    const Field& f = fields[static_cast<std::size_t>(field)];
    return record.mid(f.offset, f.def.width);
}

bool DbfTable::isLive(int number) const {
    return m_records[static_cast<std::size_t>(number)][0] != DeletedFlag;
}

DbfRecord DbfTable::recordAt(int number) const {
    return DbfRecord(m_layout, m_records[static_cast<std::size_t>(number)], number);
}

// Starts from the file's order each time, deleted records included, so that m_order has one entry
// for each record. Run it after a change to the number of records or to a key.
void DbfTable::rebuildOrder() {
    m_order.resize(m_records.size());
    for (std::size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = static_cast<int>(i);
    if (m_keyField < 0)
        return;
    // Keys are the field's raw bytes, all of one width, so a plain byte compare
    // orders them with the shorter text padded by spaces. Equal keys keep the
    // order of the records in the file.
    std::stable_sort(m_order.begin(), m_order.end(), [this](int a, int b) {
        return m_layout->bytesOf(m_records[static_cast<std::size_t>(a)], m_keyField) <
               m_layout->bytesOf(m_records[static_cast<std::size_t>(b)], m_keyField);
    });
}

// Works on a copy, so m_header keeps describing the file as it is if the write then fails.
QByteArray DbfTable::headerPrefix(int recordCount, bool recordsChanged) const {
    QByteArray header = m_header.left(HeaderSize);
    stampHeader(header, recordCount, m_clock, recordsChanged);
    return header;
}

bool DbfTable::writeRecord(int number, const QByteArray& record, bool appended, QString* error) {
    QByteArray body = record;
    // A new record overwrites the old end-of-file byte, so it brings its own: with records of 36
    // bytes, 37 are written.
    if (appended)
        body += EndOfFile;
    return writeInPlace(number, body, appended, true, error);
}

bool DbfTable::writeFlag(int number, char flag, QString* error) {
    return writeInPlace(number, QByteArray(1, flag), false, false, error);
}

// The one place that changes an open table's file piece by piece. Record n starts at header length
// + n * record length, so with 97 and 36 record 2 is at 169. Callers check the number first and
// change m_records only when this returns true; recordCount() is therefore still the old count in
// here.
bool DbfTable::writeInPlace(int number, const QByteArray& bytes, bool appended, bool sync, QString* error) {
    const QString what = QStringLiteral("Unable to write to the table");
    QFile file(m_path);
    // ReadWrite keeps the file's content, whereas WriteOnly alone would empty it. Unbuffered
    // passes each write straight to the system, in the order of the calls.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        if (error)
            *error = fileError(what, m_path, file.errorString());
        return false;
    }
    const int count = recordCount() + (appended ? 1 : 0);
    const qint64 recordsEnd = m_headerLength + static_cast<qint64>(recordCount()) * m_layout->recordLength;
    // An appended record brings its own end-of-file byte. For other writes a missing one is added
    // after the last record, for example at 97 + 3 * 36 = 205.
    const bool markEnd = m_endMissing && !appended;
    const QByteArray header = headerPrefix(count, appended);
    // The record goes first and reaches the disk before the header counts it: a
    // crash in between leaves a header that describes the old, whole table.
    bool ok = file.seek(m_headerLength + static_cast<qint64>(number) * m_layout->recordLength) &&
              file.write(bytes) == bytes.size();
    if (ok && markEnd)
        ok = file.seek(recordsEnd) && file.write(&EndOfFile, 1) == 1;
    // Each step runs only if those before it succeeded, so the header stays untouched after a
    // failed record write. A deletion flag comes with sync false and skips fdatasync().
    ok = ok && file.flush() && (!sync || ::fdatasync(file.handle()) == 0) && file.seek(0) &&
         file.write(header) == HeaderSize && file.flush();
    if (!ok) {
        if (error)
            *error = fileError(what, m_path, file.errorString());
        return false;
    }
    if (appended || markEnd)
        m_endMissing = false;
    // Replaces the first 32 bytes only; the field descriptors behind them stay for pack() to write
    // out again.
    m_header.replace(0, HeaderSize, header);
    return true;
}

QByteArray DbfRecord::rawValue(const QString& field) const {
    if (!m_layout)
        return {};
    const int at = m_layout->indexOf(field);
    if (at < 0)
        return {};
    QByteArray bytes = m_layout->bytesOf(m_bytes, at);
    auto end = bytes.size();
    // Zero bytes are trimmed like spaces, so a field padded with either reads the same. Leading
    // spaces stay, and a field of padding alone gives an empty result.
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0'))
        --end;
    bytes.truncate(end);
    return bytes;
}

QString DbfRecord::value(const QString& field) const {
    return DbfTable::fromCp437(rawValue(field));
}

// Changes this copy alone; the table and its file follow with append() or update(). In a field of
// width 5, "Anna" is stored with one space after it and "Annabel" as "Annab".
void DbfRecord::setValue(const QString& field, const QString& value) {
    if (!m_layout)
        return;
    const int at = m_layout->indexOf(field);
    if (at < 0)
        return;
    const DbfTable::Field& f = m_layout->fields[static_cast<std::size_t>(at)];
    QByteArray bytes = DbfTable::toCp437(value).left(f.def.width);
    bytes = bytes.leftJustified(f.def.width, ' ');
    // data() detaches the bytes first, as they may still be shared with the table's own copy.
    // Exactly the field's width is written, so the neighbouring fields and the flag at byte 0 are
    // not touched.
    std::memcpy(m_bytes.data() + f.offset, bytes.constData(), static_cast<std::size_t>(f.def.width));
}
