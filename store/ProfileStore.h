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

    // Opens (creating it when missing) the table, rebuilds the index, fills
    // ProfileNames and ProfileCount, converts older password forms. False with a
    // message in *error when the table cannot be created or opened.
    bool LoadProfiles(QString* error = nullptr);
    void CloseTable();
    bool IsOpen() const;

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
    SecretStore& m_secrets;
    DbfTable m_table;
};

// Older password forms. The constants are chosen once, here in the store, and
// the tests' encoders use the same ones.
QString DecodePassword(const QByteArray& coded);
QByteArray EncodePassword(const QString& plain);
QString DecodeKeyedPassword(const QByteArray& coded);
QByteArray EncodeKeyedPassword(const QString& plain);
