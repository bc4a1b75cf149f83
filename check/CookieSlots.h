// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

// The six cookies a session keeps and sends back, each on a "Cookie: " line
// of its own, in slot order.
class CookieSlots {
public:
    static constexpr std::size_t Count = 6;

    const QString& at(std::size_t slot) const { return m_slots.at(slot); }
    // Whether the slot's cookie came with the Secure attribute.
    bool isSecure(std::size_t slot) const { return m_secure.at(slot); }
    // Sets the slot's text, as a cookie without the Secure attribute.
    void set(std::size_t slot, const QString& value) {
        m_slots.at(slot) = value;
        m_secure.at(slot) = false;
    }
    // The slots' texts in slot order, empty ones included.
    QStringList texts() const;

    // Keeps a "set-cookie" value as "$Version=1; " and its name=value pair in
    // the first slot that mentions the name anywhere or is empty, trying slots
    // 4, 5, 6, 1, 2, 3; dropped when none does. A value holding a control byte
    // (tab aside) is refused and changes nothing: false. The slot also keeps
    // whether the value carried the Secure attribute.
    bool take(const QString& setCookie);

    // The "Cookie: " lines of the slots that hold a cookie, in slot order;
    // on a plain connection (overTls false) those of Secure cookies are left out.
    QByteArray headerLines(bool overTls) const;

private:
    std::array<QString, Count> m_slots;
    std::array<bool, Count> m_secure{};
};
