// SPDX-License-Identifier: MIT
// The profile table's dBase layer, driven as the profile store drives it: open
// any file, index it on the description, walk and read every record, look one
// up; then add a record, change another, delete that one and pack. The file
// must open again and give back the description the table held for the new record.
#include "fuzz/FuzzSupport.h"
#include "store/DbfTable.h"

#include <QDir>
#include <QFile>

namespace {

const QStringList FieldNames = {QStringLiteral("Profile"), QStringLiteral("Server"), QStringLiteral("Name"),
                                QStringLiteral("Password"), QStringLiteral("Color")};
const QString TableName = QStringLiteral("enotify.DBF");

void readAll(DbfTable& table) {
    const QString indexPath = QDir(fuzz::scratchFolder()).filePath(QStringLiteral("enotify.NDX"));
    table.first();
    table.indexOn(indexPath, QStringLiteral("profile"), QStringLiteral("profile"));
    table.useIndex(QStringLiteral("enotify.NDX"), QStringLiteral("profile"));
    int seen = 0;
    for (table.first(); !table.eof(); table.next()) {
        for (const QString& field : FieldNames) {
            (void)table.getField(field);
            (void)table.getRawField(field);
        }
        if (table.recordNumber() < 0 || table.recordNumber() >= table.recordCount())
            fuzz::broken("a record number outside the file");
        if (++seen > table.recordCount())
            fuzz::broken("the walk visits more records than the file holds");
    }
    table.find(QStringLiteral("A"));
    (void)table.found();
    (void)table.goTo(0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& folder = fuzz::scratchFolder();
    {
        QFile file(QDir(folder).filePath(TableName));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
                static_cast<qint64>(size))
            fuzz::broken("cannot write the table file");
    }
    DbfTable table;
    if (!table.openTable(folder, TableName))
        return 0;
    readAll(table);

    // A profile added: it must be there when the file is read again.
    const QString added = QStringLiteral("Zed");
    table.append();
    table.setField(QStringLiteral("Profile"), added);
    table.setField(QStringLiteral("Server"), QStringLiteral("http://webmail.example/"));
    table.setField(QStringLiteral("Name"), QStringLiteral("zed"));
    table.setField(QStringLiteral("Password"), QStringLiteral("<"));
    table.setField(QStringLiteral("Color"), QStringLiteral("1"));
    const bool written = table.post();
    const int addedNumber = table.recordCount() - 1; // an added record goes last
    // What the table now holds as the new record's description (empty when the
    // table has no such field): the file must give back the same.
    const QString held =
        written && table.goTo(addedNumber) ? table.getField(QStringLiteral("Profile")) : QString();

    if (table.goTo(0)) {
        table.edit();
        table.setField(QStringLiteral("Name"), QString::fromUtf8("\u00e4nne"));
        (void)table.post();
    }
    if (addedNumber != 0 && table.goTo(0))
        (void)table.Delete();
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
    for (again.first(); !again.eof() && !there; again.next())
        there = again.getField(QStringLiteral("Profile")) == held;
    if (!there)
        fuzz::broken("a record the table said it wrote does not read back", held);
    return 0;
}
