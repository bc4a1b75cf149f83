// SPDX-License-Identifier: MIT
#pragma once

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
        QString Name;
        char Type = 'C';
        int Width = 0;
        int Decimals = 0;
    };
    // "NAME;C;30;0" entries.
    static std::optional<std::vector<FieldDef>> ParseFieldList(const QStringList& list);

    // Creates an empty table file, replacing any file of that name. False on failure.
    static bool CreateTable(const QString& path, const QStringList& fieldList, QString* error = nullptr);

    bool OpenTable(const QString& folder, const QString& fileName, QString* error = nullptr);
    void CloseTable();
    bool IsOpen() const;

    // Builds the tag from all records (the key field's raw bytes), replacing it; the
    // file (if written at all) never misleads other dBase tools.
    void IndexOn(const QString& indexPath, const QString& tag, const QString& keyExpression);
    void UseIndex(const QString& indexFile, const QString& tag);

    void First();
    void Next();
    bool Eof() const;
    // First live record in the table's order whose key begins with the text.
    void Find(const QString& text);
    bool Found() const;

    QString GetField(const QString& name) const;
    void Append();
    void Edit();
    void SetField(const QString& name, const QString& value);
    bool Post(QString* error = nullptr);
    bool Delete(QString* error = nullptr);
    bool Pack(QString* error = nullptr);

    int RecordCount() const; // live and deleted records in the file

    // CP437 conversion of the table's text.
    static QByteArray ToCp437(const QString& text);
    static QString FromCp437(const QByteArray& bytes);
    // ... private parts are the implementer's
};
