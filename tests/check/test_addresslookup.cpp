// SPDX-License-Identifier: MIT
// A numeric address, the host's or the proxy's, is connected to as it stands:
// no look-up of it, forward or in reverse, goes to the name service.
#include "check/HttpClient.h"
#include "tests/support/ScriptedServer.h"

#include <QTest>

#include <atomic>
#include <dlfcn.h>
#include <netdb.h>

namespace {

std::atomic<int> lookups{0};

template <typename Function> Function systemFunction(const char* name) {
    const auto function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (!function)
        qFatal("no system %s", name);
    return function;
}

} // namespace

// Every look-up the process makes is counted here on its way to the system's,
// whichever thread makes it.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto system = systemFunction<Lookup>("getaddrinfo");
    ++lookups;
    return system(node, service, hints, result);
}

extern "C" int getnameinfo(const sockaddr* address, socklen_t addressLength, char* host, socklen_t hostLength,
                           char* service, socklen_t serviceLength, int flags) {
    using Lookup = int (*)(const sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t, int);
    static const auto system = systemFunction<Lookup>("getnameinfo");
    ++lookups;
    return system(address, addressLength, host, hostLength, service, serviceLength, flags);
}

class TestAddressLookup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numericAddressesAreNotLookedUp_data() {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("url");   // PORT is the server's port
        QTest::addColumn<QString>("proxy"); // likewise
        QTest::addColumn<bool>("lookedUp");
        // Each row its own address: the results of earlier look-ups are kept.
        QTest::newRow("IPv4 address") << "127.0.0.1"
                                      << "http://127.0.0.1:PORT/a"
                                      << "" << false;
        QTest::newRow("bracketed IPv6 address") << "::1"
                                                << "http://[::1]:PORT/a"
                                                << "" << false;
        QTest::newRow("proxy by its address") << "127.0.0.3"
                                              << "http://mail.example/a"
                                              << "127.0.0.3:PORT" << false;
        // The counting itself: a name is looked up.
        QTest::newRow("a name") << "127.0.0.1"
                                << "http://localhost:PORT/a"
                                << "" << true;
    }
    void numericAddressesAreNotLookedUp() {
        QFETCH(QString, listen);
        QFETCH(QString, url);
        QFETCH(QString, proxy);
        QFETCH(bool, lookedUp);
        ScriptedServer server{QHostAddress(listen)};
        if (!server.listening())
            QSKIP("no such loopback address here");
        server.add("HTTP/1.0 200 OK\r\n\r\nfine");
        const QString port = QString::number(server.port());
        HttpClient client;
        client.url = url.replace(QLatin1String("PORT"), port);
        client.proxy = proxy.replace(QLatin1String("PORT"), port);
        lookups = 0;
        client.blockingGet();
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(lookups > 0, lookedUp);
    }
};

QTEST_GUILESS_MAIN(TestAddressLookup)
#include "test_addresslookup.moc"
