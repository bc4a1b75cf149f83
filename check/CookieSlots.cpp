// SPDX-License-Identifier: MIT
#include "check/CookieSlots.h"

#include "check/HttpClient.h"

#include <algorithm>

namespace {

// Whether the attributes after the pair (the text from the first ";") name
// Secure, in any letter case, with or without a value.
bool hasSecureAttribute(const QString& attributes) {
    const QStringList parts = attributes.split(QLatin1Char(';'));
    return std::any_of(parts.begin(), parts.end(), [](const QString& attribute) {
        return attribute.section(QLatin1Char('='), 0, 0)
                   .trimmed()
                   .compare(QLatin1String("secure"), Qt::CaseInsensitive) == 0;
    });
}

} // namespace

QStringList CookieSlots::texts() const {
    return QStringList(m_slots.begin(), m_slots.end());
}

bool CookieSlots::take(const QString& setCookie) {
    // A stored value goes back on a "Cookie: " line of its own: a CR, LF, NUL or
    // other control byte (tab aside) in it could end that line or split the
    // request, so such a value takes no slot at all.
    for (const QChar c : setCookie) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u == 0x7F)
            return false;
    }
    // The pair is the text before the first ";"; a value without any ";" is the pair whole.
    const qsizetype semicolon = setCookie.indexOf(QLatin1Char(';'));
    const QString pair = semicolon < 0 ? setCookie : setCookie.left(semicolon);
    const bool secure = semicolon >= 0 && hasSecureAttribute(setCookie.mid(semicolon + 1));
    const QString stored = QStringLiteral("$Version=1; ") + pair;
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? QString() : pair.left(equals);

    // A slot that mentions the name anywhere (its "$Version=1; " included) or
    // an empty slot takes the cookie; the first three cookies land in 4..6.
    constexpr std::size_t order[] = {3, 4, 5, 0, 1, 2};
    for (const std::size_t index : order) {
        QString& slot = m_slots.at(index);
        if (slot.isEmpty() || (!name.isEmpty() && slot.contains(name))) {
            slot = stored;
            m_secure.at(index) = secure;
            return true;
        }
    }
    return true;
}

QByteArray CookieSlots::headerLines(bool overTls) const {
    QByteArray lines;
    for (std::size_t index = 0; index < Count; ++index) {
        const QString& slot = m_slots.at(index);
        if (!slot.isEmpty() && (overTls || !m_secure.at(index)))
            lines += "Cookie: " + slot.toLatin1() + "\r\n";
    }
    return lines;
}

// Keeps the session: each "set-cookie" value goes into one of the client's six
// cookie slots, or is dropped when none qualifies or it holds a control byte.
void acceptCookie(HttpClient* sender, const QString& data, bool& accept) {
    accept = true;
    if (sender)
        accept = sender->cookies.take(data);
}
