// SPDX-License-Identifier: MIT
#include "store/ProfileStore.h"

#include "core/Config.h"
#include "core/ProfileName.h"
#include "core/TextDecoding.h"
#include "store/AtomicSave.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Keeps mail profiles in a dBase table and their passwords in a secret store. loadProfiles has to
// succeed before profiles can be read or changed: it opens or creates the table, orders it by
// profile name, fills m_names and moves passwords still coded in the table to the secret store.
// Profiles are then found by their description, cut to what the field holds. Adding, updating and
// deleting change the table first and the secret second, so false can also mean that only the
// secret failed.
const QString ProfileField = QStringLiteral("Profile");
const QString ServerField = QStringLiteral("Server");
const QString NameField = QStringLiteral("Name");
const QString PasswordField = QStringLiteral("Password");
const QString ColorField = QStringLiteral("Color");

const QStringList& profileFieldList() {
    static const QStringList list = {QStringLiteral("PROFILE;C;30;0"), QStringLiteral("SERVER;C;60;0"),
                                     QStringLiteral("NAME;C;60;0"), QStringLiteral("PASSWORD;C;20;0"),
                                     QStringLiteral("COLOR;C;2;0")};
    return list;
}

// Alone in the password field, this character marks the form whose password is in the secret
// store.
QString flagFor(bool checked) {
    return checked ? QStringLiteral("<") : QStringLiteral(">");
}

// The table file in the folder, matched without letter case; the fixed name when
// there is none. Anything of that name counts (a device, a FIFO, a dangling
// link), so that opening it is refused rather than a new table put in its place.
QString tableFileIn(const QString& folder, bool* exists) {
    const QStringList names = QDir(folder).entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QString match;
    for (const QString& name : names) {
        if (name == TableFileName) {
            match = name;
            break;
        }
        if (match.isEmpty() && name.compare(TableFileName, Qt::CaseInsensitive) == 0)
            match = name;
    }
    *exists = !match.isEmpty();
    return match.isEmpty() ? TableFileName : match;
}

// The first of the five fields that the table lacks as a character field of at
// least one byte; empty when it has them all.
QString missingProfileField(const DbfTable& table) {
    for (const QString& field : {ProfileField, ServerField, NameField, PasswordField, ColorField}) {
        const std::optional<DbfTable::FieldDef> def = table.fieldDef(field);
        if (!def || def->type != 'C' || def->width < 1)
            return field.toUpper();
    }
    return QString();
}

} // namespace

QString decodePassword(const QByteArray& coded) {
    QByteArray plain = coded;
    for (char& c : plain)
        c = static_cast<char>(static_cast<quint8>(static_cast<quint8>(c) - PasswordCoding::ShiftAmount));
    return decodeWindows1252(plain);
}

QByteArray encodePassword(const QString& plain) {
    QByteArray coded = encodeWindows1252(plain);
    for (char& c : coded)
        c = static_cast<char>(static_cast<quint8>(static_cast<quint8>(c) + PasswordCoding::ShiftAmount));
    return coded;
}

namespace {
// The key advances by the coded byte, not the plain one, so encoding and decoding run through the
// same keys. The sum is widened to 32 bits, and the result is cut to its low 16.
quint16 nextKey(quint16 key, quint8 coded) {
    return static_cast<quint16>((static_cast<quint32>(key) + coded) * PasswordCoding::KeyMultiplier +
                                PasswordCoding::KeyAddend);
}
} // namespace

QString decodeKeyedPassword(const QByteArray& coded) {
    quint16 key = PasswordCoding::KeyStart;
    QByteArray plain;
    plain.reserve(coded.size());
    for (const char c : coded) {
        const auto byte = static_cast<quint8>(c);
        plain.append(static_cast<char>(byte ^ static_cast<quint8>(key >> 8)));
        key = nextKey(key, byte);
    }
    return decodeWindows1252(plain);
}

QByteArray encodeKeyedPassword(const QString& plain) {
    quint16 key = PasswordCoding::KeyStart;
    QByteArray coded;
    const QByteArray bytes = encodeWindows1252(plain);
    coded.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<quint8>(static_cast<quint8>(c) ^ static_cast<quint8>(key >> 8));
        coded.append(static_cast<char>(byte));
        key = nextKey(key, byte);
    }
    return coded;
}

// Tells the forms apart by shape. "@1" starts a checked keyed password, coded from the third byte
// on; "<" or another flag followed by more bytes is the shifted form; one byte or none is the
// protected form. The field must come without its padding, or a lone flag would look like the
// shifted form.
StoredPassword parsePasswordField(const QByteArray& field) {
    StoredPassword result;
    if (field.startsWith('@')) {
        result.kind = StoredPassword::Form::Keyed;
        result.checked = field.size() >= 2 && field[1] == '1';
        result.password = decodeKeyedPassword(field.mid(2));
    } else if (field.size() > 1) {
        result.kind = StoredPassword::Form::Shift;
        result.checked = field[0] == '<';
        result.password = decodePassword(field.mid(1));
    } else {
        result.kind = StoredPassword::Form::Protected;
        result.checked = field == "<";
    }
    return result;
}

ProfileStore::ProfileStore(SecretStore& secrets, const Clock& clock)
    : m_secrets(secrets), m_clock(clock), m_table(clock) {}

QString ProfileStore::storedDescription(const QString& description) {
    return cutDescription(description, ProfileNameWidth);
}

// Gives the description as the table returns it after a write, so that both can be compared. With
// no table open there is no field definition, and the default width applies.
QString ProfileStore::storedName(const QString& description) const {
    const std::optional<DbfTable::FieldDef> def = m_table.fieldDef(ProfileField);
    return cutDescription(description, def ? def->width : ProfileNameWidth);
}

// Repeats what setField and getField do to a value: convert, cut, trim, convert back. With a width
// of 5, "Work mail" is cut to "Work " and trimmed to "Work".
QString ProfileStore::cutDescription(const QString& description, int width) {
    QByteArray bytes = DbfTable::toCp437(description).left(width);
    auto end = bytes.size();
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0'))
        --end;
    bytes.truncate(end);
    return DbfTable::fromCp437(bytes);
}

namespace {

// What a record is recognised by when the table is read again.
QString recordFingerprint(const QString& description, const QString& login, int occurrence) {
    return description + QChar(0x1F) + login + QChar(0x1F) + QString::number(occurrence);
}

} // namespace

bool ProfileStore::loadProfiles(QString* error) {
    // A record read again unchanged keeps its key (see recordKeyAt).
    QHash<QString, quint64> keptKeys;
    if (m_table.isOpen()) {
        QHash<QString, int> seen;
        for (int i = 0; i < m_names.size(); ++i) {
            const QString stored = storedName(m_names.at(i));
            const int occurrence = seen[stored]++;
            if (const std::optional<DbfRecord> record = listedRecord(i))
                keptKeys.insert(recordFingerprint(stored, record->value(NameField), occurrence),
                                m_keys.at(i));
        }
        m_table.closeTable();
    }
    m_names.clear();
    m_keys.clear();

    const QString folder = programFolder();
    bool exists = false;
    const QString fileName = tableFileIn(folder, &exists);
    // A save cut short by a kill leaves its temporary; the table itself is whole.
    removeStaleSaveTemporaries(folder, fileName);
    if (!exists &&
        !DbfTable::createTable(QDir(folder).filePath(fileName), profileFieldList(), error, m_clock))
        return false;
    if (!m_table.openTable(folder, fileName, error)) {
        if (exists && error)
            *error += QStringLiteral(". It is left as it is.");
        return false;
    }
    // A table of some other layout is left as it is: nothing is read from it or
    // written to it.
    if (const QString missing = missingProfileField(m_table); !missing.isEmpty()) {
        if (error)
            *error = QStringLiteral("The table %1 is not a profile table: it has no character field %2. "
                                    "It is left as it is.")
                         .arg(QDir::toNativeSeparators(m_table.filePath()), missing);
        m_table.closeTable();
        return false;
    }

    // An index file beside the table is another tool's: it is left alone, and
    // the table is ordered in memory instead.
    m_table.sortBy(ProfileField);
    std::vector<int> older;
    QHash<QString, int> uses;
    const std::vector<DbfRecord> records = m_table.records();
    for (const DbfRecord& record : records)
        ++uses[record.value(ProfileField)];
    QHash<QString, int> seen;
    for (const DbfRecord& record : records) {
        const QString description = record.value(ProfileField);
        const int occurrence = seen[description]++;
        m_names << description;
        m_keys << keptKeys.value(recordFingerprint(description, record.value(NameField), occurrence),
                                 ++m_lastKey);
        // Records sharing a description would share one secret-store entry: they
        // keep their older forms, so that each keeps its own password.
        if (uses.value(record.value(ProfileField)) == 1 &&
            parsePasswordField(record.rawValue(PasswordField)).kind != StoredPassword::Form::Protected)
            older.push_back(record.number());
    }
    // Storing a secret runs the event loop, and a handler run meanwhile may change
    // the table: each record is read again by its number before it is changed.
    for (const int number : older)
        convertToProtected(number);
    return true;
}

// Closes only the table; m_names stays as it is, and no signal is sent.
void ProfileStore::closeTable() {
    m_table.closeTable();
}

bool ProfileStore::isOpen() const {
    return m_table.isOpen();
}

// Moves an older coded password of a record into the secret store and leaves
// the check flag alone in the field. A record stays as it was when the password
// cannot be kept at rest: its older form still reads correctly.
void ProfileStore::convertToProtected(int number) {
    const std::optional<DbfRecord> before = m_table.record(number);
    if (!before)
        return;
    const QByteArray field = before->rawValue(PasswordField);
    const QString description = before->value(ProfileField);
    const StoredPassword stored = parsePasswordField(field);
    if (stored.kind == StoredPassword::Form::Protected)
        return;
    const QString entry = SecretStore::profileEntry(description);
    const bool kept = stored.password.isEmpty()
                          ? m_secrets.remove(entry)
                          : m_secrets.writeWithLogin(entry, stored.password, before->value(NameField));
    if (!kept || !m_secrets.keepsSecretsAtRest())
        return;
    std::optional<DbfRecord> now = m_table.record(number);
    if (!now || now->value(ProfileField) != description || now->rawValue(PasswordField) != field)
        return;
    now->setValue(PasswordField, flagFor(stored.checked));
    m_table.update(*now);
}

std::optional<DbfRecord> ProfileStore::findProfile(const QString& description) const {
    std::optional<DbfRecord> record = m_table.find(description);
    if (!record || record->value(ProfileField) != storedName(description))
        return std::nullopt;
    return record;
}

std::optional<Profile> ProfileStore::readProfile(const QString& description) {
    const std::optional<DbfRecord> record = findProfile(description);
    if (!record)
        return std::nullopt;
    return profileOf(*record);
}

std::optional<Profile> ProfileStore::profileAt(int index) {
    const std::optional<DbfRecord> record = listedRecord(index);
    if (!record)
        return std::nullopt;
    return profileOf(*record);
}

std::optional<DbfRecord> ProfileStore::listedRecord(int index) const {
    if (index < 0 || index >= m_names.size())
        return std::nullopt;
    const QString stored = storedName(m_names.at(index));
    // The entries before it of the same description name the records before it.
    int earlier = 0;
    for (int i = 0; i < index; ++i) {
        if (storedName(m_names.at(i)) == stored)
            ++earlier;
    }
    for (const DbfRecord& record : m_table.records()) {
        if (record.value(ProfileField) == stored && earlier-- == 0)
            return record;
    }
    return std::nullopt;
}

Profile ProfileStore::profileOf(const DbfRecord& record) {
    Profile profile;
    profile.name = record.value(NameField);
    profile.server = record.value(ServerField);
    profile.sharedDescription = liveRecordsNamed(record.value(ProfileField)) > 1;
    const StoredPassword stored = parsePasswordField(record.rawValue(PasswordField));
    profile.checked = stored.checked;
    if (stored.kind == StoredPassword::Form::Protected) {
        const SecretLookup secret = m_secrets.lookup(SecretStore::profileEntry(record.value(ProfileField)));
        profile.password = secret.secret;
        profile.passwordUnavailable = secret.result == SecretLookup::Result::Unreadable;
    } else {
        profile.password = stored.password;
    }
    return profile;
}

// An empty password is kept as no entry at all, so an existing one is removed.
bool ProfileStore::storeSecret(const QString& storedDescription, const QString& login,
                               const QString& password, QString* error) {
    const QString entry = SecretStore::profileEntry(storedDescription);
    const bool ok =
        password.isEmpty() ? m_secrets.remove(entry) : m_secrets.writeWithLogin(entry, password, login);
    if (!ok && error)
        *error = QStringLiteral("Unable to store the password of profile %1 in the secret store")
                     .arg(storedDescription);
    return ok;
}

QString ProfileStore::unstorableText(const QString& description, const QString& login) {
    const auto name = [](char32_t c) {
        return QStringLiteral("\"%1\" (U+%2)")
            .arg(QString::fromUcs4(&c, 1),
                 QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    };
    if (const auto c = DbfTable::firstOutsideCp437(description))
        return QStringLiteral("The description holds the character %1, which the profile table cannot store.")
            .arg(name(*c));
    if (const auto c = DbfTable::firstOutsideCp437(login))
        return QStringLiteral("The login name holds the character %1, which the profile table cannot store.")
            .arg(name(*c));
    return {};
}

bool ProfileStore::addProfile(const QString& description, const QString& login, const QString& password,
                              bool checked, QString* error) {
    if (!m_table.isOpen()) {
        if (error)
            *error = QStringLiteral("The profile table is not open");
        return false;
    }
    if (const QString problem = unstorableText(description, login); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    DbfRecord record = m_table.blankRecord();
    record.setValue(ProfileField, description);
    record.setValue(ServerField, webMailHost());
    record.setValue(NameField, login);
    record.setValue(PasswordField, flagFor(checked));
    if (!m_table.append(record, error)) {
        // A write that failed part-way may still have left the record behind:
        // then it is listed, or the next Save would add it a second time.
        if (findProfile(description))
            listAdded(description);
        return false;
    }
    listAdded(description);
    return storeSecret(storedName(description), login, password, error);
}

void ProfileStore::listAdded(const QString& description) {
    m_names.append(description);
    m_keys.append(++m_lastKey);
}

quint64 ProfileStore::recordKey(const QString& description) const {
    const QString stored = storedName(description);
    quint64 key = 0;
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (storedName(m_names.at(i)) != stored)
            continue;
        if (key != 0)
            return 0;
        key = m_keys.at(i);
    }
    return key;
}

int ProfileStore::liveRecordsNamed(const QString& stored) const {
    int count = 0;
    for (const DbfRecord& record : m_table.records()) {
        if (record.value(ProfileField) == stored)
            ++count;
    }
    return count;
}

int ProfileStore::listedAs(const QString& stored) const {
    return static_cast<int>(
        std::count_if(m_names.cbegin(), m_names.cend(),
                      [this, &stored](const QString& name) { return storedName(name) == stored; }));
}

void ProfileStore::listRemoved(const QString& stored, int occurrence) {
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (storedName(m_names.at(i)) == stored && occurrence-- == 0) {
            m_names.removeAt(i);
            m_keys.removeAt(i);
            return;
        }
    }
}

int ProfileStore::occurrenceOf(const DbfRecord& record) const {
    const QString stored = record.value(ProfileField);
    int earlier = 0;
    for (const DbfRecord& other : m_table.records()) {
        if (other.number() == record.number())
            return earlier;
        if (other.value(ProfileField) == stored)
            ++earlier;
    }
    return 0;
}

bool ProfileStore::updateProfile(const QString& description, const QString& login, const QString& password,
                                 bool checked, QString* error, bool keepPassword) {
    std::optional<DbfRecord> record = findProfile(description);
    if (!record) {
        if (error)
            *error = QStringLiteral("There is no profile %1").arg(description);
        return false;
    }
    if (const QString problem = unstorableText(QString(), login); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    const QString stored = record->value(ProfileField);
    record->setValue(ServerField, webMailHost());
    record->setValue(NameField, login);
    record->setValue(ColorField, QStringLiteral("0"));
    record->setValue(PasswordField, flagFor(checked));
    if (!m_table.update(*record, error))
        return false;
    if (keepPassword)
        return true;
    return storeSecret(stored, login, password, error);
}

bool ProfileStore::deleteProfile(const QString& description, QString* error) {
    const std::optional<DbfRecord> record = findProfile(description);
    if (!record) {
        if (error)
            *error = QStringLiteral("There is no profile %1").arg(description);
        return false;
    }
    return deleteRecord(*record, error);
}

bool ProfileStore::deleteProfileAt(int index, QString* error) {
    const std::optional<DbfRecord> record = listedRecord(index);
    if (!record) {
        if (error)
            *error = QStringLiteral("There is no profile %1").arg(m_names.value(index));
        return false;
    }
    return deleteRecord(*record, error);
}

bool ProfileStore::deleteRecord(const DbfRecord& record, QString* error) {
    const QString stored = record.value(ProfileField);
    // Taken before the table renumbers: the list entry of this very record goes.
    const int occurrence = occurrenceOf(record);
    if (!m_table.remove(record.number(), error) || !m_table.pack(error)) {
        // Once the record is gone from the table it goes from the list as well:
        // the check visits every listed profile.
        if (liveRecordsNamed(stored) < listedAs(stored))
            listRemoved(stored, occurrence);
        return false;
    }
    listRemoved(stored, occurrence);
    // A second profile of the same description still uses the entry.
    if (findProfile(stored))
        return true;
    if (!m_secrets.remove(SecretStore::profileEntry(stored))) {
        if (error)
            *error = QStringLiteral("Unable to remove the password of profile %1 from the secret store")
                         .arg(stored);
        return false;
    }
    return true;
}
