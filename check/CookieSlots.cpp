// SPDX-License-Identifier: MIT
#include "check/HttpClient.h"

// Keeps the session: each "set-cookie" value goes into one of the client's six
// cookie slots, or is dropped when none qualifies or it holds a control byte.
void acceptCookie(HttpClient* sender, const QString& data, bool& accept) {
    accept = true;
    if (!sender)
        return;
    // A stored value goes back on a "Cookie: " line of its own: a CR, LF, NUL or
    // other control byte (tab aside) in it could end that line or split the
    // request, so such a value takes no slot at all.
    for (const QChar c : data) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u == 0x7F) {
            accept = false;
            return;
        }
    }
    // The pair is the text before the first ";"; a value without any ";" is the pair whole.
    const qsizetype semicolon = data.indexOf(QLatin1Char(';'));
    const QString pair = semicolon < 0 ? data : data.left(semicolon);
    const QString stored = QStringLiteral("$Version=1; ") + pair;
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? QString() : pair.left(equals);

    // A slot that mentions the name anywhere (its "$Version=1; " included) or
    // an empty slot takes the cookie; the first three cookies land in 4..6.
    QString* const order[] = {&sender->cookie4, &sender->cookie5, &sender->cookie6,
                              &sender->cookie,  &sender->cookie2, &sender->cookie3};
    for (QString* slot : order) {
        if (slot->isEmpty() || (!name.isEmpty() && slot->contains(name))) {
            *slot = stored;
            return;
        }
    }
}
