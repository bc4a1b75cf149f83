// SPDX-License-Identifier: MIT
// The profile table's dBase layer, driven as the profile store drives it: open
// any file, sort it by the description, read every record, look one up; then
// add a record, change another, remove that one and pack. The file must open
// again and give back the description the table held for the new record.
#include "fuzz/FuzzSupport.h"
#include "store/DbfTable.h"

#include <QDir>

namespace {

const QStringList FieldNames = {QStringLiteral("Profile"), QStringLiteral("Server"), QStringLiteral("Name"),
                                QStringLiteral("Password"), QStringLiteral("Color")};
const QString TableName = QStringLiteral("enotify.DBF");

void readAll(DbfTable& table) {
    table.sortBy(QStringLiteral("profile"));
    const std::vector<DbfRecord> records = table.records();
    if (static_cast<qsizetype>(records.size()) > table.recordCount())
        fuzz::broken("more live records than the file holds");
    for (const DbfRecord& record : records) {
        for (const QString& field : FieldNames) {
            (void)record.value(field);
            (void)record.rawValue(field);
        }
        if (record.number() < 0 || record.number() >= table.recordCount())
            fuzz::broken("a record number outside the file");
        if (!table.record(record.number()))
            fuzz::broken("a listed record cannot be read by its number");
    }
    (void)table.find(QStringLiteral("A"));
    (void)table.record(0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& folder = fuzz::scratchFolder();
    fuzz::writeFile(QDir(folder).filePath(TableName), fuzz::bytes(data, size));
    DbfTable table;
    if (!table.openTable(folder, TableName))
        return 0;
    readAll(table);

    // A profile added: it must be there when the file is read again.
    const QString added = QStringLiteral("Zed");
    DbfRecord record = table.blankRecord();
    record.setValue(QStringLiteral("Profile"), added);
    record.setValue(QStringLiteral("Server"), QStringLiteral("http://webmail.example/"));
    record.setValue(QStringLiteral("Name"), QStringLiteral("zed"));
    record.setValue(QStringLiteral("Password"), QStringLiteral("<"));
    record.setValue(QStringLiteral("Color"), QStringLiteral("1"));
    const bool written = table.append(record);
    if (written && record.number() != table.recordCount() - 1)
        fuzz::broken("an added record does not go last");
    // What the table now holds as the new record's description (empty when the
    // table has no such field): the file must give back the same.
    const std::optional<DbfRecord> addedRecord = written ? table.record(record.number()) : std::nullopt;
    const QString held = addedRecord ? addedRecord->value(QStringLiteral("Profile")) : QString();

    if (std::optional<DbfRecord> first = table.record(0)) {
        first->setValue(QStringLiteral("Name"), QString::fromUtf8("\u00e4nne"));
        (void)table.update(*first);
    }
    if (record.number() != 0 && table.record(0))
        (void)table.remove(0);
    (void)table.pack();
    table.closeTable();

    if (!written)
        return 0;
    DbfTable again;
    if (!again.openTable(folder, TableName))
        fuzz::broken("a table that took a record cannot be opened again");
    readAll(again);
    if (held.isEmpty())
        return 0;
    bool there = false;
    for (const DbfRecord& kept : again.records())
        there = there || kept.value(QStringLiteral("Profile")) == held;
    if (!there)
        fuzz::broken("a record the table said it wrote does not read back", held);
    return 0;
}
