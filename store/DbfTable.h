// SPDX-License-Identifier: MIT
#pragma once

#include "core/Clock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DbfRecord;

// A dBase III table file, read whole into memory and written record by record.
// Records are values: read them with records() or find(), change a copy, and
// hand it back to update(); append() adds one, remove() marks one deleted and
// pack() drops the deleted ones from the file. Text is converted between
// Unicode and CP437.
class DbfTable {
public:
    struct FieldDef {
        QString name;
        char type = 'C';
        int width = 0;
        int decimals = 0;
    };
    // The header carries the date of the last write, read off the clock.
    explicit DbfTable(const Clock& clock = systemClock()) : m_clock(clock) {}

    // Creates an empty table file of the fields given as "NAME;C;30;0" entries,
    // replacing any file of that name. False on failure.
    static bool createTable(const QString& path, const QStringList& fieldList, QString* error = nullptr,
                            const Clock& clock = systemClock());

    // Reads the whole file, which must be a regular file of at most 64 MB whose
    // header agrees with itself and with the file: the header length with the
    // field descriptors and their terminator, the record length with the
    // fields' widths, the record count with the file's size. A file that fails
    // is not opened (a message in *error), so nothing is ever written to it.
    bool openTable(const QString& folder, const QString& fileName, QString* error = nullptr);
    void closeTable();
    bool isOpen() const;

    // Orders the records by the key field's stored bytes from now on, as an index
    // on it would; records with equal keys keep their order in the file. A field
    // the table lacks leaves the file's order.
    void sortBy(const QString& keyField);

    // The live records in the table's order.
    std::vector<DbfRecord> records() const;
    // The live record of that number in the file (0-based), if there is one.
    std::optional<DbfRecord> record(int number) const;
    // The first live record in the table's order whose key (the sort field, or
    // the first field of an unsorted table) begins with the text.
    std::optional<DbfRecord> find(const QString& text) const;
    // A record of the table's layout with every field blank, for append().
    DbfRecord blankRecord() const;

    // Each write reaches the file before it is kept here; a false result carries
    // a message in *error and leaves the records as they were.
    // Adds the record after the last one in the file and gives it its number.
    bool append(DbfRecord& record, QString* error = nullptr);
    // Writes a record back in place of the one of its number.
    bool update(const DbfRecord& record, QString* error = nullptr);
    // Marks the live record of that number deleted; it stays in the file until pack().
    bool remove(int number, QString* error = nullptr);
    // Rewrites the file without its deleted records, which renumbers the others.
    bool pack(QString* error = nullptr);

    int recordCount() const; // live and deleted records in the file
    // The layout of a field of the open table, by name without letter case.
    std::optional<FieldDef> fieldDef(const QString& name) const;
    // The file's path while the table is open.
    QString filePath() const { return m_path; }

    // CP437 conversion of the table's text. A character CP437 lacks becomes "?":
    // check with firstOutsideCp437() before storing text.
    static QByteArray toCp437(const QString& text);
    // The first character of the text that CP437 cannot hold, if any.
    static std::optional<char32_t> firstOutsideCp437(const QString& text);
    static QString fromCp437(const QByteArray& bytes);

private:
    friend class DbfRecord;
    static std::optional<std::vector<FieldDef>> parseFieldList(const QStringList& list);
    struct Field {
        FieldDef def;
        int offset = 0; // from the start of the record, after the deletion flag
    };
    struct Layout {
        std::vector<Field> fields;
        int recordLength = 0;
        // The field of that name without letter case; -1 when there is none.
        int indexOf(const QString& name) const;
        QByteArray bytesOf(const QByteArray& record, int field) const;
    };

    bool isLive(int number) const;
    DbfRecord recordAt(int number) const;
    bool holdsRecordOfThisTable(const DbfRecord& record) const;
    void rebuildOrder();
    // Writes one record in place (or past the end, for a new one), then the header.
    bool writeRecord(int number, const QByteArray& record, bool appended, QString* error);
    bool writeFlag(int number, char flag, QString* error);
    bool writeInPlace(int number, const QByteArray& bytes, bool appended, bool sync, QString* error);
    // The first 32 bytes as the next write leaves them.
    QByteArray headerPrefix(int recordCount, bool recordsChanged) const;

    const Clock& m_clock;
    QString m_path;
    bool m_open = false;
    QByteArray m_header; // the file's bytes before the first record
    int m_headerLength = 0;
    std::shared_ptr<const Layout> m_layout;
    std::vector<QByteArray> m_records; // each recordLength bytes, flag first
    bool m_endMissing = false;         // the file ends right after its last record

    int m_keyField = -1;      // the sort field, -1 for the file's order
    std::vector<int> m_order; // record numbers in the table's order
};

// One record of a table: its number in the file and its fields' stored bytes,
// read and set by field name without letter case. A name the table lacks reads
// as empty and is not set.
class DbfRecord {
public:
    DbfRecord() = default;

    // 0-based in the file; -1 for a record not yet appended.
    int number() const { return m_number; }
    // The field's text without the trailing spaces.
    QString value(const QString& field) const;
    // The field's stored bytes without the trailing spaces, unconverted.
    QByteArray rawValue(const QString& field) const;
    // Stores the text cut to the field's width and padded with spaces.
    void setValue(const QString& field, const QString& value);

private:
    friend class DbfTable;
    DbfRecord(std::shared_ptr<const DbfTable::Layout> layout, QByteArray bytes, int number)
        : m_layout(std::move(layout)), m_bytes(std::move(bytes)), m_number(number) {}

    std::shared_ptr<const DbfTable::Layout> m_layout;
    QByteArray m_bytes; // the deletion flag first
    int m_number = -1;
};
