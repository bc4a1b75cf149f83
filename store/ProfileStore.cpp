// SPDX-License-Identifier: MIT
#include "ProfileStore.h"

#include "ProfileName.h"

#include "Config.h"

#include <QDir>

#include <vector>

namespace {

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

QString flagFor(bool checked) {
    return checked ? QStringLiteral("<") : QStringLiteral(">");
}

// The table file in the folder, matched without letter case; the fixed name when
// there is none.
QString tableFileIn(const QString& folder, bool* exists) {
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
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

} // namespace

QString DecodePassword(const QByteArray& coded) {
    QByteArray plain = coded;
    for (char& c : plain)
        c = static_cast<char>(static_cast<quint8>(static_cast<quint8>(c) - PasswordCoding::ShiftAmount));
    return QString::fromLatin1(plain);
}

QByteArray EncodePassword(const QString& plain) {
    QByteArray coded = plain.toLatin1();
    for (char& c : coded)
        c = static_cast<char>(static_cast<quint8>(static_cast<quint8>(c) + PasswordCoding::ShiftAmount));
    return coded;
}

namespace {
quint16 nextKey(quint16 key, quint8 coded) {
    return static_cast<quint16>((static_cast<quint32>(key) + coded) * PasswordCoding::KeyMultiplier +
                                PasswordCoding::KeyAddend);
}
} // namespace

QString DecodeKeyedPassword(const QByteArray& coded) {
    quint16 key = PasswordCoding::KeyStart;
    QByteArray plain;
    plain.reserve(coded.size());
    for (const char c : coded) {
        const auto byte = static_cast<quint8>(c);
        plain.append(static_cast<char>(byte ^ static_cast<quint8>(key >> 8)));
        key = nextKey(key, byte);
    }
    return QString::fromLatin1(plain);
}

QByteArray EncodeKeyedPassword(const QString& plain) {
    quint16 key = PasswordCoding::KeyStart;
    QByteArray coded;
    const QByteArray bytes = plain.toLatin1();
    coded.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<quint8>(static_cast<quint8>(c) ^ static_cast<quint8>(key >> 8));
        coded.append(static_cast<char>(byte));
        key = nextKey(key, byte);
    }
    return coded;
}

StoredPassword ParsePasswordField(const QByteArray& field) {
    StoredPassword result;
    if (field.startsWith('@')) {
        result.Kind = StoredPassword::Form::Keyed;
        result.Checked = field.size() >= 2 && field[1] == '1';
        result.Password = DecodeKeyedPassword(field.mid(2));
    } else if (field.size() > 1) {
        result.Kind = StoredPassword::Form::Shift;
        result.Checked = field[0] == '<';
        result.Password = DecodePassword(field.mid(1));
    } else {
        result.Kind = StoredPassword::Form::Protected;
        result.Checked = field == "<";
    }
    return result;
}

ProfileStore::ProfileStore(SecretStore& secrets, int& profileCount)
    : ProfileCount(profileCount), m_secrets(secrets) {}

QString ProfileStore::StoredDescription(const QString& description) {
    QByteArray bytes = DbfTable::ToCp437(description).left(ProfileNameWidth);
    auto end = bytes.size();
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0'))
        --end;
    bytes.truncate(end);
    return DbfTable::FromCp437(bytes);
}

bool ProfileStore::LoadProfiles(QString* error) {
    if (m_table.IsOpen())
        m_table.CloseTable();
    ProfileCount = 0;
    ProfileNames.clear();

    const QString folder = ProgramFolder();
    bool exists = false;
    const QString fileName = tableFileIn(folder, &exists);
    if (!exists && !DbfTable::CreateTable(QDir(folder).filePath(fileName), profileFieldList(), error))
        return false;
    if (!m_table.OpenTable(folder, fileName, error))
        return false;

    m_table.First();
    m_table.IndexOn(QDir(folder).filePath(IndexFileName), QStringLiteral("profile"),
                    QStringLiteral("profile"));
    m_table.UseIndex(IndexFileName, QStringLiteral("profile"));
    m_table.First();
    std::vector<int> older;
    while (!m_table.Eof()) {
        ++ProfileCount;
        ProfileNames << m_table.GetField(ProfileField);
        if (ParsePasswordField(m_table.GetRawField(PasswordField)).Kind != StoredPassword::Form::Protected)
            older.push_back(m_table.RecordNumber());
        m_table.Next();
    }
    // Storing a secret runs the event loop, and a handler run meanwhile may move
    // the table: each record is found again by its number before it is changed.
    for (const int recordNumber : older)
        convertToProtected(recordNumber);
    m_table.First();
    return true;
}

void ProfileStore::CloseTable() {
    m_table.CloseTable();
}

bool ProfileStore::IsOpen() const {
    return m_table.IsOpen();
}

// Moves an older coded password of a record into the secret store and leaves
// the check flag alone in the field. A record stays as it was when the password
// cannot be kept at rest: its older form still reads correctly.
void ProfileStore::convertToProtected(int recordNumber) {
    if (!m_table.GoTo(recordNumber))
        return;
    const QByteArray field = m_table.GetRawField(PasswordField);
    const QString description = m_table.GetField(ProfileField);
    const StoredPassword stored = ParsePasswordField(field);
    if (stored.Kind == StoredPassword::Form::Protected)
        return;
    const QString entry = SecretStore::ProfileEntry(description);
    const bool kept =
        stored.Password.isEmpty() ? m_secrets.Remove(entry) : m_secrets.Write(entry, stored.Password);
    if (!kept || !m_secrets.KeepsSecretsAtRest())
        return;
    if (!m_table.GoTo(recordNumber) || m_table.GetField(ProfileField) != description ||
        m_table.GetRawField(PasswordField) != field)
        return;
    m_table.Edit();
    m_table.SetField(PasswordField, flagFor(stored.Checked));
    m_table.Post();
}

bool ProfileStore::positionOn(const QString& description) {
    if (!m_table.IsOpen())
        return false;
    m_table.Find(description);
    return m_table.Found() && m_table.GetField(ProfileField) == StoredDescription(description);
}

std::optional<Profile> ProfileStore::ReadProfile(const QString& description) {
    if (!positionOn(description))
        return std::nullopt;
    Profile profile;
    profile.Name = m_table.GetField(NameField);
    profile.Server = m_table.GetField(ServerField);
    const StoredPassword stored = ParsePasswordField(m_table.GetRawField(PasswordField));
    profile.Checked = stored.Checked;
    if (stored.Kind == StoredPassword::Form::Protected)
        profile.Password =
            m_secrets.Read(SecretStore::ProfileEntry(m_table.GetField(ProfileField))).value_or(QString());
    else
        profile.Password = stored.Password;
    return profile;
}

bool ProfileStore::storeSecret(const QString& storedDescription, const QString& password, QString* error) {
    const QString entry = SecretStore::ProfileEntry(storedDescription);
    const bool ok = password.isEmpty() ? m_secrets.Remove(entry) : m_secrets.Write(entry, password);
    if (!ok && error)
        *error = QStringLiteral("Unable to store the password of profile %1 in the secret store")
                     .arg(storedDescription);
    return ok;
}

bool ProfileStore::AddProfile(const QString& description, const QString& login, const QString& password,
                              bool checked, QString* error) {
    if (!m_table.IsOpen()) {
        if (error)
            *error = QStringLiteral("The profile table is not open");
        return false;
    }
    m_table.Append();
    m_table.SetField(ProfileField, description);
    m_table.SetField(ServerField, WebMailHost());
    m_table.SetField(NameField, login);
    m_table.SetField(PasswordField, flagFor(checked));
    if (!m_table.Post(error))
        return false;
    return storeSecret(StoredDescription(description), password, error);
}

bool ProfileStore::UpdateProfile(const QString& description, const QString& login, const QString& password,
                                 bool checked, QString* error) {
    if (!positionOn(description)) {
        if (error)
            *error = QStringLiteral("There is no profile %1").arg(description);
        return false;
    }
    const QString stored = m_table.GetField(ProfileField);
    m_table.Edit();
    m_table.SetField(ServerField, WebMailHost());
    m_table.SetField(NameField, login);
    m_table.SetField(ColorField, QStringLiteral("0"));
    m_table.SetField(PasswordField, flagFor(checked));
    if (!m_table.Post(error))
        return false;
    return storeSecret(stored, password, error);
}

bool ProfileStore::DeleteProfile(const QString& description, QString* error) {
    if (!positionOn(description)) {
        if (error)
            *error = QStringLiteral("There is no profile %1").arg(description);
        return false;
    }
    const QString stored = m_table.GetField(ProfileField);
    if (!m_table.Delete(error) || !m_table.Pack(error))
        return false;
    // A second profile of the same description still uses the entry.
    if (positionOn(stored)) {
        m_table.First();
        return true;
    }
    m_table.First();
    if (!m_secrets.Remove(SecretStore::ProfileEntry(stored))) {
        if (error)
            *error = QStringLiteral("Unable to remove the password of profile %1 from the secret store")
                         .arg(stored);
        return false;
    }
    return true;
}
