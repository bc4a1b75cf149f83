// SPDX-License-Identifier: MIT
#pragma once

#include "store/DbfTable.h"
#include "store/SecretStore.h"

#include <QString>
#include <QStringList>

#include <optional>

struct Profile {
    QString name;     // login name
    QString password; // decoded, whatever the stored form
    // The password lives in the secret store, which could not give it (a locked
    // collection, a refused prompt): password is empty and must not be used.
    bool passwordUnavailable = false;
    bool checked = false;
    QString server;
    // Another record of the table has the same description (an older table may
    // hold such): lookups by description reach only the first of them.
    bool sharedDescription = false;
};

// The profile table "enotify.DBF" in the program's folder and the in-memory list
// of its descriptions, kept in step with the table by every operation here. The
// start's load converts older password forms; after it the options dialog is
// its only writer. The check and the delete read profiles from it by description.
class ProfileStore {
public:
    explicit ProfileStore(SecretStore& secrets, const Clock& clock = systemClock());
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // Opens (creating it when missing) the table, sorts it by description, fills the
    // list of descriptions, converts older password forms. A record keeps its
    // older form when the secret store cannot keep the password beyond this run.
    // False with a message in *error when the table cannot be created or opened;
    // the list is then empty.
    bool loadProfiles(QString* error = nullptr);
    void closeTable();
    bool isOpen() const;

    // Every operation on one profile first finds it by its description; a record
    // counts as found only when its description is that one (cut and trimmed as
    // stored), not merely one that begins with it.
    // A false result carries a message in *error: the table could not be written,
    // the profile is not there, or (the record written or removed) its password
    // could not be stored or removed. Whatever the result, the list says what the
    // table holds: a record that reached the table is listed, one that left it is not.
    std::optional<Profile> readProfile(const QString& description);
    // The profile listed at that position of profileNames() (0-based): where a
    // description is listed more than once, each entry is its own record, with
    // its own login name and password.
    std::optional<Profile> profileAt(int index);
    bool addProfile(const QString& description, const QString& login, const QString& password, bool checked,
                    QString* error = nullptr);
    // keepPassword leaves the secret store's entry as it is (password unused).
    bool updateProfile(const QString& description, const QString& login, const QString& password,
                       bool checked, QString* error = nullptr, bool keepPassword = false);
    bool deleteProfile(const QString& description, QString* error = nullptr);
    // Deletes the record listed at that position, as profileAt() finds it.
    bool deleteProfileAt(int index, QString* error = nullptr);

    // Why the table cannot store this description or login name as typed (a
    // character its code page lacks, named in the text); empty when it can.
    // Adding or updating a profile refuses such text, so nothing is ever
    // stored or sent with "?" in its place.
    static QString unstorableText(const QString& description, const QString& login);

    // The description as the table gives it back once stored: cut to 30, no trailing spaces.
    static QString storedDescription(const QString& description);
    // The same for the open table, whose PROFILE field may be narrower.
    QString storedName(const QString& description) const;

    // The descriptions in table order; a profile added later comes last, as typed.
    const QStringList& profileNames() const { return m_names; }
    // Each listed record's key: never 0, never given to another record while the
    // program runs. A record keeps its key while it is updated and when the table
    // is read again with its description and login name unchanged; a record
    // deleted and added again, or renamed, gets a new one.
    quint64 recordKeyAt(int index) const {
        return index >= 0 && index < m_keys.size() ? m_keys.at(index) : 0;
    }
    // The key of the one record listed under that description; 0 when there is
    // none or the description is listed more than once.
    quint64 recordKey(const QString& description) const;
    int profileCount() const { return static_cast<int>(m_names.size()); }

    SecretStore& secrets() { return m_secrets; }

private:
    // The live record of that description, cut and trimmed as stored.
    std::optional<DbfRecord> findProfile(const QString& description) const;
    Profile profileOf(const DbfRecord& record);
    std::optional<DbfRecord> listedRecord(int index) const;
    bool deleteRecord(const DbfRecord& record, QString* error);
    static QString cutDescription(const QString& description, int width);
    void convertToProtected(int number);
    bool storeSecret(const QString& storedDescription, const QString& login, const QString& password,
                     QString* error);
    void listAdded(const QString& description);
    // Takes the n-th (0-based) listed entry of that stored description off.
    void listRemoved(const QString& stored, int occurrence);
    // Which of the table's records of its description this one is (0-based, table order).
    int occurrenceOf(const DbfRecord& record) const;
    int liveRecordsNamed(const QString& stored) const;
    int listedAs(const QString& stored) const;

    SecretStore& m_secrets;
    const Clock& m_clock;
    DbfTable m_table;
    QStringList m_names;
    QList<quint64> m_keys; // beside m_names, entry for entry
    quint64 m_lastKey = 0;
};

// Older password forms. The constants are chosen once, here in the store, and
// the tests' encoders use the same ones. Plain text maps to bytes as
// Windows-1252 (core/TextDecoding.h).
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
    Form kind = Form::Protected;
    bool checked = false;
    QString password; // decoded; empty for the protected form
};
StoredPassword parsePasswordField(const QByteArray& field);

QString decodePassword(const QByteArray& coded);
QByteArray encodePassword(const QString& plain);
QString decodeKeyedPassword(const QByteArray& coded);
QByteArray encodeKeyedPassword(const QString& plain);
