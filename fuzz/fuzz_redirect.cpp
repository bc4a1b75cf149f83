// SPDX-License-Identifier: MIT
// Address splitting and redirect rules. The first line of the input is the
// requested address, every further line one "location" answer (its bytes
// kept, as the header reader passes it on); the first byte says whether a
// proxy is used.
// Every hop must keep a path that starts with "/" and a request target that
// goes on the request line without a blank, control byte or byte above 0x7E.
#include "check/HttpClient.h"
#include "check/HttpUrl.h"
#include "core/KeptBytes.h"
#include "fuzz/FuzzSupport.h"

#include <QList>

namespace {

void checkTarget(const QString& target) {
    for (const char c : encodeRequestTarget(target)) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F)
            fuzz::broken("a bare byte in the request target", target);
    }
}

void checkHop(const HttpHop& hop, bool viaProxy) {
    if (!hop.url.path.startsWith(QLatin1Char('/')))
        fuzz::broken("a path without its leading slash", hop.url.path);
    if (hop.url.portNamed && hop.url.port.isEmpty())
        fuzz::broken("a named port that is empty");
    if (hop.url.host.contains(QLatin1Char('/')))
        fuzz::broken("a host holding a slash", hop.url.host);
    // The target as the request line would carry it: the path, or the whole address.
    checkTarget(hop.url.path);
    checkTarget(hop.url.absoluteUrl());
    if (viaProxy || hop.absoluteLine)
        checkTarget(hop.wholeTarget);
    (void)folderPathOf(hop.url.path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    rememberedFolderPath() = QStringLiteral("main/folders/A1B2/");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool viaProxy = (data[0] & 1) != 0;
    const QList<QByteArray> lines = fuzz::bytes(data + 1, size - 1).split('\n');
    HttpHop hop;
    hop.url = splitUrl(QString::fromUtf8(lines.first()));
    hop.hostHeader = hop.url.host;
    checkHop(hop, viaProxy);
    // As many hops as a request may follow, and a few past that.
    for (qsizetype i = 1; i < lines.size() && i <= HttpClient::MaxRedirects + 4; ++i) {
        hop = resolveRedirect(hop, decodeKeepingBytes(lines[i]), viaProxy);
        checkHop(hop, viaProxy);
    }
    return 0;
}
