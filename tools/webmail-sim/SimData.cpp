// SPDX-License-Identifier: MIT
#include "tools/webmail-sim/SimData.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// Splits at " | "-style separators: fields are trimmed; the last field takes
// the rest of the line, separators included.
QStringList fields(const QString& line, int count) {
    QStringList out;
    qsizetype from = 0;
    // Splits at most count - 1 times: with a count of 5, "new | 2k | Mon | Ann | a | b" ends in
    // the field "a | b". A line with too few bars gives fewer fields, which callers detect by the
    // size.
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'), from);
        if (bar < 0)
            break;
        out.append(line.mid(from, bar - from).trimmed());
        from = bar + 1;
    }
    out.append(line.mid(from).trimmed());
    return out;
}

} // namespace

bool SimData::refresh(QString* error) {
    const QFileInfo info(m_path);
    if (!info.exists()) {
        if (error)
            *error = QStringLiteral("no such file: ") + m_path;
        return false;
    }
    // m_size starts at -1, which no file has, so the first call always goes on to read.
    if (info.lastModified() == m_modified && info.size() == m_size)
        return true;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Filled apart from m_accounts, so a bad line further down leaves the earlier data whole.
    QList<SimAccount> accounts;
    int number = 0;
    for (const QString& raw : lines) {
        // Counted before blank and comment lines are skipped, so errors give the line's real place
        // in the file, starting at 1.
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString kind = line.section(QLatin1Char('|'), 0, 0).trimmed();
        auto bad = [&](const char* why) {
            if (error)
                *error = QStringLiteral("%1:%2: %3").arg(m_path).arg(number).arg(QLatin1String(why));
            return false;
        };
        if (kind == QLatin1String("account")) {
            const QStringList f = fields(line, 4);
            // The password may be empty; the login and folder may not.
            if (f.size() != 4 || f.at(1).isEmpty() || f.at(3).isEmpty())
                return bad("an account line is: account | login | password | folder");
            accounts.append(SimAccount{f.at(1), f.at(2), f.at(3), {}});
        } else if (kind == QLatin1String("new") || kind == QLatin1String("read")) {
            if (accounts.isEmpty())
                return bad("a message line before the first account line");
            const QStringList f = fields(line, 5);
            if (f.size() != 5)
                return bad("a message line is: new|read | size | date | sender | subject");
            SimAccount& account = accounts.last();
            SimMessage m;
            // Ids count from 1 within each account, by position in the file. Deletions are
            // remembered by login and id, so a message inserted above others shifts which ones
            // they hide.
            m.id = static_cast<int>(account.messages.size()) + 1;
            m.New = kind == QLatin1String("new");
            m.size = f.at(1);
            m.date = f.at(2);
            m.sender = f.at(3);
            m.subject = f.at(4);
            account.messages.append(m);
        } else {
            return bad("unknown line kind");
        }
    }
    // Replaces the whole list, so pointers from byLogin() or byFolder() must not be kept across a
    // refresh that reads the file.
    m_accounts = accounts;
    // These come from the info taken before the file was opened, so a later change differs from
    // them and is picked up next time.
    m_modified = info.lastModified();
    m_size = info.size();
    return true;
}

// The first match wins when a login occurs twice; null when there is none.
const SimAccount* SimData::byLogin(const QString& login) const {
    for (const SimAccount& a : m_accounts)
        if (a.login == login)
            return &a;
    return nullptr;
}

const SimAccount* SimData::byFolder(const QString& folder) const {
    for (const SimAccount& a : m_accounts)
        if (a.folder == folder)
            return &a;
    return nullptr;
}

QList<SimMessage> SimData::messages(const SimAccount& account) const {
    QList<SimMessage> out;
    // Ids are not renumbered: with 2 of 3 deleted, the result holds 1 and 3.
    for (const SimMessage& m : account.messages)
        if (!m_deleted.contains(account.login + QLatin1Char('/') + QString::number(m.id)))
            out.append(m);
    return out;
}

// Adds only a mark such as "ann/2"; the account and the data file stay as they are, and repeating
// it changes nothing.
void SimData::Delete(const SimAccount& account, int id) {
    m_deleted.insert(account.login + QLatin1Char('/') + QString::number(id));
}
