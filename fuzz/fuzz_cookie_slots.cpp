// SPDX-License-Identifier: MIT
// The cookie slots: every line of the input is one "set-cookie" value as the
// header reader hands it on (bytes taken as Latin-1), given to one client in
// turn. Whatever comes, only the six slots change, a refused cookie changes
// none, and every filled slot holds a versioned pair without control characters.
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
