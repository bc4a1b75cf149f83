// SPDX-License-Identifier: MIT
// The cookie slots: every line of the input is one "set-cookie" value as the
// header reader hands it on (bytes taken as Latin-1), given to one client in
// turn. Whatever comes, only the six slots change, a refused cookie changes
// none, every filled slot holds a versioned pair without control characters,
// and a Secure cookie's line is left out of a plain connection's request.
#include "check/HttpClient.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HttpClient client;
    const QString agentBefore = client.agent;
    const auto slots = [&client] { return client.cookies.texts(); };
    const QList<QByteArray> values = fuzz::bytes(data, size).split('\n');
    for (const QByteArray& value : values) {
        const QStringList before = slots();
        bool accept = true;
        acceptCookie(&client, QString::fromLatin1(value), accept);
        if (!accept && slots() != before)
            fuzz::broken("a refused cookie changed a slot");
    }
    if (client.agent != agentBefore || !client.url.isEmpty())
        fuzz::broken("the cookie handler changed more than the slots");
    // A Secure cookie never goes on a plain connection's lines; over TLS every filled slot goes.
    qsizetype filled = 0;
    qsizetype secure = 0;
    for (std::size_t index = 0; index < CookieSlots::Count; ++index) {
        if (!client.cookies.at(index).isEmpty()) {
            ++filled;
            secure += client.cookies.isSecure(index) ? 1 : 0;
        }
    }
    if (client.cookies.headerLines(true).count("\r\n") != filled ||
        client.cookies.headerLines(false).count("\r\n") != filled - secure)
        fuzz::broken("the Cookie lines do not match the slots");
    for (const QString& slot : slots()) {
        if (slot.isEmpty())
            continue;
        if (!slot.startsWith(QLatin1String("$Version=1; ")))
            fuzz::broken("a slot without its version", slot);
        // Sent on a "Cookie: " line of its own: a control byte (a bare CR
        // above all) would let the server split the request.
        for (const QChar c : slot)
            if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F)
                fuzz::broken("a slot holding a control character", slot);
    }
    return 0;
}
