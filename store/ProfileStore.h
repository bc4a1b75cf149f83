// SPDX-License-Identifier: MIT
#pragma once

#include "DbfTable.h"
#include "SecretStore.h"

#include <QString>
#include <QStringList>

#include <optional>

struct Profile {
    QString Name;     // login name
    QString Password; // decoded, whatever the stored form
    bool Checked = false;
    QString Server;
};

// The profile table "enotify.DBF" in the program's folder and the in-memory list
// of descriptions. The options dialog owns it and is its only writer; the check
// and the delete read profiles from it by description.
class ProfileStore {
public:
    ProfileStore(SecretStore& secrets, int& profileCount);
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // Opens (creating it when missing) the table, rebuilds the index, fills
    // ProfileNames and ProfileCount, converts older password forms. A record keeps
    // its older form when the secret store cannot keep the password beyond this
    // run. False with a message in *error when the table cannot be created or
    // opened; ProfileNames is then empty and ProfileCount 0.
    bool LoadProfiles(QString* error = nullptr);
    void CloseTable();
    bool IsOpen() const;

    // Every operation on one profile first finds it by its description; a record
    // counts as found only when its description is that one (cut and trimmed as
    // stored), not merely one that begins with it.
    // AddProfile, UpdateProfile and DeleteProfile leave ProfileNames and
    // ProfileCount to the dialog, which keeps them as the user works. A false
    // result carries a message in *error: the table could not be written, the
    // profile is not there, or (the record written) its password could not be stored.
    std::optional<Profile> ReadProfile(const QString& description);
    bool AddProfile(const QString& description, const QString& login, const QString& password, bool checked,
                    QString* error = nullptr);
    bool UpdateProfile(const QString& description, const QString& login, const QString& password,
                       bool checked, QString* error = nullptr);
    bool DeleteProfile(const QString& description, QString* error = nullptr);

    // The description as the table gives it back once stored: cut to 30, no trailing spaces.
    static QString StoredDescription(const QString& description);

    QStringList ProfileNames;
    int& ProfileCount;

    DbfTable& Table() { return m_table; }

private:
    bool positionOn(const QString& description);
    void convertToProtected(int recordNumber);
    bool storeSecret(const QString& storedDescription, const QString& password, QString* error);

    SecretStore& m_secrets;
    DbfTable m_table;
};

// Older password forms. The constants are chosen once, here in the store, and
// the tests' encoders use the same ones. Plain text maps to bytes as Latin-1.
namespace PasswordCoding {
constexpr quint8 ShiftAmount = 0x2B;
constexpr quint16 KeyStart = 0x3C6E;
constexpr quint16 KeyMultiplier = 0x4E35;
constexpr quint16 KeyAddend = 0x1B73;
} // namespace PasswordCoding

// The check flag and the password that a PASSWORD field holds, whatever its
// form. The protected form keeps its password in the secret store.
struct StoredPassword {
    enum class Form { Protected, Shift, Keyed };
    Form Kind = Form::Protected;
    bool Checked = false;
    QString Password; // decoded; empty for the protected form
};
StoredPassword ParsePasswordField(const QByteArray& field);

QString DecodePassword(const QByteArray& coded);
QByteArray EncodePassword(const QString& plain);
QString DecodeKeyedPassword(const QByteArray& coded);
QByteArray EncodeKeyedPassword(const QString& plain);
