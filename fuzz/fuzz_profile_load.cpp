// SPDX-License-Identifier: MIT
// The whole load of the profile table at start, by the profile store's own
// code with a secret store kept in memory. Whatever the file holds, a table
// that is refused is left byte for byte as it was and nothing reaches the
// secret store; a table that loads changes only the bytes it must: the date in
// the header, the PASSWORD fields whose older forms moved into the secret
// store (each then holds its check flag alone), and an end-of-file byte put
// after the last record when the file lacked it.
#include "core/Config.h"
#include "fuzz/FuzzSupport.h"
#include "store/ProfileStore.h"
#include "tests/support/FakeSecretStore.h"

#include <QDir>

namespace {

int le16(const QByteArray& bytes, int at) {
    return static_cast<uchar>(bytes[at]) | (static_cast<uchar>(bytes[at + 1]) << 8);
}

// Where the PASSWORD field lies in a record of a table that loaded.
struct FieldPlace {
    int offset = -1;
    int width = 0;
};

FieldPlace passwordField(const QByteArray& table) {
    FieldPlace place;
    int offset = 1;
    for (int at = 32; at + 32 <= table.size() && table[at] != 0x0D; at += 32) {
        QByteArray name = table.mid(at, 11);
        if (const auto nul = name.indexOf('\0'); nul >= 0)
            name.truncate(nul);
        const int width = static_cast<uchar>(table[at + 16]);
        if (QString::fromLatin1(name).trimmed().compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) ==
                0 &&
            place.offset < 0) {
            place.offset = offset;
            place.width = width;
        }
        offset += width;
    }
    return place;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    overrideProgramFolder(fuzz::scratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& folder = fuzz::scratchFolder();
    const QString path = QDir(folder).filePath(TableFileName);
    const QByteArray before = fuzz::bytes(data, size);
    fuzz::writeFile(path, before);

    FakeSecretStore secrets;
    QByteArray after;
    bool loaded = false;
    {
        ProfileStore store(secrets);
        loaded = store.loadProfiles();
        if (loaded != store.isOpen())
            fuzz::broken("the table's state does not match the load's result");
        if (loaded) {
            for (const QString& name : store.profileNames())
                (void)store.readProfile(name);
        }
        store.closeTable();
        after = fuzz::readFile(path);
    }
    if (QDir(folder).entryList(QDir::Files | QDir::Hidden) != QStringList{TableFileName})
        fuzz::broken("the load left another file in the folder");

    if (!loaded) {
        if (after != before)
            fuzz::broken("a refused table was written");
        if (!secrets.entries().empty())
            fuzz::broken("a refused table stored a secret");
        return 0;
    }

    if (after.size() != before.size() && !(after.size() == before.size() + 1 && after.endsWith('\x1a')))
        fuzz::broken("the load changed the table's size");
    const int headerLength = le16(before, 8);
    const int recordLength = le16(before, 10);
    const FieldPlace password = passwordField(before);
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i] == after[i] || (i >= 1 && i <= 3))
            continue;
        const qsizetype inRecord = i >= headerLength ? (i - headerLength) % recordLength : -1;
        if (inRecord < password.offset || inRecord >= password.offset + password.width)
            fuzz::broken("the load changed a byte outside the date and the PASSWORD fields",
                         QString::number(i));
        // A converted field holds its check flag alone.
        const qsizetype field = i - inRecord + password.offset;
        const QByteArray now = after.mid(field, password.width);
        if (now != QByteArray("<").leftJustified(password.width, ' ') &&
            now != QByteArray(">").leftJustified(password.width, ' '))
            fuzz::broken("a converted PASSWORD field holds more than its check flag");
    }
    return 0;
}
