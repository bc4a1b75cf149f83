// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

struct SimMessage {
    int id = 0;
    bool New = false;
    QString size;
    QString date;
    QString sender;
    QString subject;
};

struct SimAccount {
    QString login;
    QString password;
    QString folder;
    QList<SimMessage> messages;
};

// The accounts and messages of the data file, read again whenever the file's
// modification time or size changes. Deleted messages stay deleted across reloads.
class SimData {
public:
    explicit SimData(QString path) : m_path(std::move(path)) {}

    // Reads the file if it changed. False (with the reason) when it cannot be
    // read or parsed; the data read last stays in use then.
    bool refresh(QString* error = nullptr);

    const SimAccount* byLogin(const QString& login) const;
    const SimAccount* byFolder(const QString& folder) const;
    // The messages of the account that have not been deleted.
    QList<SimMessage> messages(const SimAccount& account) const;
    void Delete(const SimAccount& account, int id);

private:
    QString m_path;
    QDateTime m_modified;
    qint64 m_size = -1;
    QList<SimAccount> m_accounts;
    QSet<QString> m_deleted; // login + "/" + id
};
