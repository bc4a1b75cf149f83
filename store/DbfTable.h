// SPDX-License-Identifier: MIT
#pragma once

#include "core/Clock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A dBase III table file with an index kept in memory, the operations named as
// the profile table uses them. Text is converted between Unicode and CP437.
class DbfTable {
public:
    struct FieldDef {
        QString name;
        char type = 'C';
        int width = 0;
        int decimals = 0;
    };
    // "NAME;C;30;0" entries.
    static std::optional<std::vector<FieldDef>> parseFieldList(const QStringList& list);

    // The header carries the date of the last write, read off the clock.
    explicit DbfTable(const Clock& clock = systemClock()) : m_clock(clock) {}

    // Creates an empty table file, replacing any file of that name. False on failure.
    static bool createTable(const QString& path, const QStringList& fieldList, QString* error = nullptr,
                            const Clock& clock = systemClock());

    bool openTable(const QString& folder, const QString& fileName, QString* error = nullptr);
    void closeTable();
    bool isOpen() const;

    // Builds the tag from all records (the key field's raw bytes), replacing it; the
    // file (if written at all) never misleads other dBase tools.
    void indexOn(const QString& indexPath, const QString& tag, const QString& keyExpression);
    void useIndex(const QString& indexFile, const QString& tag);

    void first();
    void next();
    bool eof() const;
    // First live record in the table's order whose key begins with the text.
    void find(const QString& text);
    bool found() const;

    QString getField(const QString& name) const;
    void append();
    void edit();
    void setField(const QString& name, const QString& value);
    bool post(QString* error = nullptr);
    bool Delete(QString* error = nullptr);
    bool pack(QString* error = nullptr);

    int recordCount() const; // live and deleted records in the file
    // The field's stored bytes without the trailing spaces, unconverted.
    QByteArray getRawField(const QString& name) const;
    // The current record's number in the file (0-based), -1 past the end; goTo
    // stands on a live record by that number and says whether there is one.
    int recordNumber() const;
    bool goTo(int recordNumber);
    // The layout of a field of the open table, by name without letter case.
    std::optional<FieldDef> fieldDef(const QString& name) const;
    // The file's path while the table is open.
    QString filePath() const { return m_path; }

    // CP437 conversion of the table's text.
    static QByteArray toCp437(const QString& text);
    static QString fromCp437(const QByteArray& bytes);

private:
    struct Field {
        FieldDef def;
        int offset = 0; // from the start of the record, after the deletion flag
    };
    enum class Mode { Browse, Editing, Appending };

    int fieldIndex(const QString& name) const;
    QByteArray fieldBytes(const QByteArray& record, int field) const;
    bool isLive(int recordNo) const;
    int currentRecord() const; // -1 past the end
    void skipDeleted();
    void rebuildOrder();
    void discardPending();
    // Writes one record in place (or past the end, for a new one), then the header.
    bool writeRecord(int recordNo, const QByteArray& record, bool appended, QString* error);
    bool writeFlag(int recordNo, char flag, QString* error);
    QByteArray headerPrefix(int recordCount) const;

    const Clock& m_clock;
    QString m_path;
    bool m_open = false;
    QByteArray m_header; // the file's bytes before the first record
    int m_headerLength = 0;
    int m_recordLength = 0;
    std::vector<Field> m_fields;
    std::vector<QByteArray> m_records; // each m_recordLength bytes, flag first

    int m_keyField = -1;       // the index's key field, -1 without an index
    bool m_indexInUse = false; // the index is the table's order
    std::vector<int> m_order;  // record numbers in the table's order
    int m_position = 0;        // into m_order
    bool m_found = false;

    Mode m_mode = Mode::Browse;
    int m_editRecord = -1;
    QByteArray m_buffer; // the record being edited or appended
};
