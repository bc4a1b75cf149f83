// SPDX-License-Identifier: MIT
#include "check/StrictTransportHosts.h"

#include "core/Clock.h"
#include "store/AtomicSave.h"
#include "store/FileRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <utility>

Q_LOGGING_CATEGORY(lcStrictTransport, "orlntf.check.stricttransport", QtCriticalMsg)

namespace {

// Far enough for any real max-age, near enough that an expiry stays well
// inside the range of a date.
constexpr qint64 MaxAgeCapSeconds = qint64{10'000'000'000};
// The file holds a line of a few dozen bytes for each of at most MaxHosts hosts.
constexpr qint64 MaxFileBytes = qint64{1024} * 1024;
const QString IncludeSubDomainsMark = QStringLiteral("includeSubDomains");

bool isTokenChar(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    return u < 0x80 && std::char_traits<char>::find("!#$%&'*+-.^_`|~", 15, static_cast<char>(u)) != nullptr;
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The directive value's digits as seconds, at most the cap; none when it is not all digits.
std::optional<qint64> deltaSeconds(const QString& digits) {
    if (digits.isEmpty())
        return std::nullopt;
    qint64 seconds = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        seconds = std::min(MaxAgeCapSeconds, seconds * 10 + (c.unicode() - u'0'));
    }
    return seconds;
}

// The host as it is kept: lower case, without a final dot; empty when it
// holds a byte that no host name holds (a blank would split its line).
QString hostKey(const QString& host) {
    QString key = host.toLower();
    if (key.endsWith(QLatin1Char('.')))
        key.chop(1);
    for (const QChar c : key) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return {};
    }
    return key;
}

bool isAddressLiteral(const QString& key) {
    return key.startsWith(QLatin1Char('[')) || !QHostAddress(key).isNull();
}

// Makes the folder and any missing parent readable by the user only, as the
// desktop's state folder is meant to be.
bool makeFolder(const QString& folder) {
    if (QDir(folder).exists())
        return true;
    const QString parent = QFileInfo(folder).path();
    if (parent != folder && !makeFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

std::optional<StrictTransportPolicy> parseStrictTransport(const QString& value) {
    StrictTransportPolicy policy;
    bool hasMaxAge = false;
    QSet<QString> seen;
    const qsizetype size = value.size();
    qsizetype at = 0;
    const auto skipBlanks = [&] {
        while (at < size && isBlank(value.at(at)))
            ++at;
    };
    while (true) {
        skipBlanks();
        if (at >= size)
            break;
        if (value.at(at) == QLatin1Char(';')) { // an empty directive
            ++at;
            continue;
        }
        const qsizetype nameStart = at;
        while (at < size && isTokenChar(value.at(at)))
            ++at;
        if (at == nameStart)
            return std::nullopt;
        const QString name = value.mid(nameStart, at - nameStart).toLower();
        skipBlanks();
        std::optional<QString> directiveValue;
        if (at < size && value.at(at) == QLatin1Char('=')) {
            ++at;
            skipBlanks();
            QString text;
            if (at < size && value.at(at) == QLatin1Char('"')) {
                ++at;
                bool closed = false;
                while (at < size) {
                    const QChar c = value.at(at++);
                    if (c == QLatin1Char('"')) {
                        closed = true;
                        break;
                    }
                    if (c == QLatin1Char('\\')) {
                        if (at >= size)
                            break;
                        text += value.at(at++);
                    } else {
                        text += c;
                    }
                }
                if (!closed)
                    return std::nullopt;
            } else {
                const qsizetype valueStart = at;
                while (at < size && isTokenChar(value.at(at)))
                    ++at;
                if (at == valueStart)
                    return std::nullopt;
                text = value.mid(valueStart, at - valueStart);
            }
            directiveValue = text;
            skipBlanks();
        }
        if (at < size) {
            if (value.at(at) != QLatin1Char(';'))
                return std::nullopt;
            ++at;
        }
        if (seen.contains(name))
            return std::nullopt;
        seen.insert(name);
        if (name == QLatin1String("max-age")) {
            const std::optional<qint64> seconds =
                directiveValue ? deltaSeconds(*directiveValue) : std::nullopt;
            if (!seconds)
                return std::nullopt;
            policy.maxAgeSeconds = *seconds;
            hasMaxAge = true;
        } else if (name == QLatin1String("includesubdomains")) {
            if (directiveValue)
                return std::nullopt;
            policy.includeSubDomains = true;
        }
    }
    if (!hasMaxAge)
        return std::nullopt;
    return policy;
}

QString StrictTransportHosts::userFilePath() {
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (stateHome.isEmpty() || !QDir::isAbsolutePath(stateHome))
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(stateHome) + QStringLiteral("/orlntf/strict-transport");
}

StrictTransportHosts::StrictTransportHosts(QString filePath, const Clock& clock)
    : m_filePath(std::move(filePath)), m_clock(clock) {
    load();
}

qint64 StrictTransportHosts::nowSeconds() const {
    return m_clock.now().toSecsSinceEpoch();
}

bool StrictTransportHosts::secureOnly(const QString& host) const {
    const QString key = hostKey(host);
    if (key.isEmpty())
        return false;
    const qint64 now = nowSeconds();
    if (const auto it = m_hosts.find(key); it != m_hosts.end() && it->second.expiresAt > now)
        return true;
    if (isAddressLiteral(key))
        return false;
    // A host that asked for its subdomains too covers every name below it.
    for (qsizetype dot = key.indexOf(QLatin1Char('.')); dot >= 0;
         dot = key.indexOf(QLatin1Char('.'), dot + 1)) {
        const auto it = m_hosts.find(key.mid(dot + 1));
        if (it != m_hosts.end() && it->second.includeSubDomains && it->second.expiresAt > now)
            return true;
    }
    return false;
}

void StrictTransportHosts::noteStrictTransport(const QString& host, const QString& value) {
    const std::optional<StrictTransportPolicy> policy = parseStrictTransport(value);
    const QString key = hostKey(host);
    if (!policy || key.isEmpty())
        return;
    const qint64 now = nowSeconds();
    std::erase_if(m_hosts, [now](const auto& entry) { return entry.second.expiresAt <= now; });
    if (policy->maxAgeSeconds == 0) {
        // max-age=0 is the host's way of saying it no longer wants this.
        if (m_hosts.erase(key) > 0)
            save();
        return;
    }
    const auto known = m_hosts.find(key);
    if (known == m_hosts.end() && m_hosts.size() >= MaxHosts) {
        const auto nearest =
            std::min_element(m_hosts.begin(), m_hosts.end(), [](const auto& a, const auto& b) {
                return a.second.expiresAt < b.second.expiresAt;
            });
        m_hosts.erase(nearest);
    }
    const Entry next{.expiresAt = now + policy->maxAgeSeconds,
                     .includeSubDomains = policy->includeSubDomains,
                     .savedExpiresAt = now + policy->maxAgeSeconds};
    // A host repeats its policy on every answer, each time pushing its end a
    // little further out. The file is written again only when that end has
    // moved by more than a tenth of the max-age (or moved nearer), not at
    // every request; what is kept in memory is always exact.
    const bool worthSaving = known == m_hosts.end() ||
                             known->second.includeSubDomains != next.includeSubDomains ||
                             next.expiresAt < known->second.savedExpiresAt ||
                             next.expiresAt - known->second.savedExpiresAt > policy->maxAgeSeconds / 10;
    if (worthSaving) {
        m_hosts[key] = next;
        save();
    } else {
        known->second.expiresAt = next.expiresAt;
    }
}

void StrictTransportHosts::load() {
    m_hosts.clear();
    // A save cut short by a kill leaves its temporary beside the file.
    const QFileInfo file(m_filePath);
    if (file.dir().exists())
        removeStaleSaveTemporaries(file.path(), file.fileName());
    FileReadFailure failure;
    const std::optional<QByteArray> content = readRegularFile(m_filePath, MaxFileBytes, &failure);
    if (!content) {
        if (!failure.missing)
            qCWarning(lcStrictTransport) << "not reading" << m_filePath << failure.reason;
        return;
    }
    const qint64 now = nowSeconds();
    // "<host> <expiry in seconds since the epoch>[ includeSubDomains]"; a line
    // of any other shape is passed over.
    for (const QByteArray& line : content->split('\n')) {
        if (m_hosts.size() >= MaxHosts)
            break;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields.size() > 3)
            continue;
        const QString key = hostKey(QString::fromLatin1(fields.at(0)));
        bool ok = false;
        const qint64 expiresAt = fields.at(1).toLongLong(&ok);
        const bool subDomains = fields.size() == 3 && fields.at(2) == IncludeSubDomainsMark.toLatin1();
        if (key.isEmpty() || key.startsWith(QLatin1Char('#')) || !ok || (fields.size() == 3 && !subDomains))
            continue;
        if (expiresAt > now)
            m_hosts[key] =
                Entry{.expiresAt = expiresAt, .includeSubDomains = subDomains, .savedExpiresAt = expiresAt};
    }
}

void StrictTransportHosts::save() {
    QByteArray content;
    for (auto& [host, entry] : m_hosts) {
        entry.savedExpiresAt = entry.expiresAt;
        content += host.toLatin1() + ' ' + QByteArray::number(entry.expiresAt);
        if (entry.includeSubDomains)
            content += ' ' + IncludeSubDomainsMark.toLatin1();
        content += '\n';
    }
    QString reason;
    if (!makeFolder(QFileInfo(m_filePath).path())) {
        qCWarning(lcStrictTransport) << "cannot make the folder of" << m_filePath;
        return;
    }
    if (!saveAtomically(m_filePath, content, &reason))
        qCWarning(lcStrictTransport) << "cannot write" << m_filePath << reason;
}
