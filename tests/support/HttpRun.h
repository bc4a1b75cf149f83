// SPDX-License-Identifier: MIT
#pragma once

// One request of an HttpClient as a test sees it: the error it ended in, if
// any, and the body bytes it delivered; and the header lines every request
// carries after its request line.
#include "check/HttpClient.h"

#include <QBuffer>
#include <QByteArray>

#include <optional>

inline const QByteArray AcceptLine = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
inline const QByteArray AgentLine = "User-Agent: Mozilla/3.0 (compatible)\r\n";

struct Outcome {
    std::optional<HttpError> error;
    QByteArray body;
};

inline Outcome run(HttpClient& client) {
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    client.bodySink = &body;
    Outcome out;
    try {
        client.blockingGet();
    } catch (const HttpError& e) {
        out.error = e;
    }
    client.bodySink = nullptr;
    out.body = body.data();
    return out;
}
