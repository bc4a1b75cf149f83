// SPDX-License-Identifier: MIT
#include "check/HttpClient.h"

#include "check/HttpHeaderReader.h"
#include "check/HttpUrl.h"
#include "check/SecureHosts.h"
#include "check/TlsSession.h"
#include "core/AccountResult.h"
#include "core/Config.h"
#include "core/KeptBytes.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Takes the errno value as an argument, so the caller must read errno before any other call can
// overwrite it; port errors pass EINVAL by hand.
QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(" (Error #") +
           QString::number(error) + QLatin1Char(')');
}

// Failures raised on this side also carry status 404, so the number alone can't tell them from a
// server's own 404; the kind can.
HttpError clientFailure(const QString& reason, HttpError::Kind kind = HttpError::Kind::Other) {
    return HttpError(reason, 404, kind);
}

// Socket notifiers may be the sender of the call that retires them: let the
// event loop delete them.
struct LaterDeleter {
    void operator()(QObject* object) const {
        if (object)
            object->deleteLater();
    }
};
using NotifierPtr = std::unique_ptr<QSocketNotifier, LaterDeleter>;

// A host name fit to be looked up and written on a request line: printable
// ASCII without blanks. A NUL, CR, LF or other control byte would cut the name
// short at the look-up or start a header line of its own.
bool isSafeHostName(const QString& host) {
    for (const QChar c : host) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// Splits "host:port" (or "[v6]:port") at the port's colon; -1 when there is none.
qsizetype portColon(const QString& hostPort) {
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype end = hostPort.indexOf(QLatin1Char(']'));
        if (end >= 0)
            return hostPort.indexOf(QLatin1Char(':'), end);
    }
    return hostPort.indexOf(QLatin1Char(':'));
}

} // namespace

QString& rememberedFolderPath() {
    static QString path;
    return path;
}

QByteArray encodeRequestTarget(const QString& target) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = encodeKeepingBytes(target);
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        } else {
            out.append(c);
        }
    }
    return out;
}

SplitHttpUrl splitUrl(const QString& url) {
    SplitHttpUrl out;
    QString rest = url;
    const qsizetype scheme = rest.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        out.secure = rest.left(scheme).trimmed().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        rest = rest.mid(scheme + 3);
    }
    const QString defaultPort = out.secure ? QStringLiteral("443") : QStringLiteral("80");
    qsizetype end = rest.indexOf(QLatin1Char('/'));
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    if (query >= 0 && (end < 0 || query < end))
        end = query;
    const QString authority = end < 0 ? rest : rest.left(end);
    out.path = end < 0 ? QStringLiteral("/") : rest.mid(end);
    if (out.path.startsWith(QLatin1Char('?')))
        out.path.prepend(QLatin1Char('/'));
    // A bracketed IPv6 literal keeps its brackets in the host; its colons
    // are not the port's.
    const qsizetype literalEnd =
        authority.startsWith(QLatin1Char('[')) ? authority.indexOf(QLatin1Char(']')) : -1;
    qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon < literalEnd)
        colon = -1;
    if (colon >= 0 && colon + 1 < authority.size()) {
        out.host = authority.left(colon);
        out.port = authority.mid(colon + 1);
        out.portNamed = true;
    } else {
        out.host = colon >= 0 ? authority.left(colon) : authority;
        out.port = defaultPort;
    }
    return out;
}

// The port appears only when the address named one, so "h" and "h:80" are different keys although
// both lead to port 80. Comparisons with webMailHost() depend on this.
QString SplitHttpUrl::hostKey() const {
    return portNamed ? host + QLatin1Char(':') + port : host;
}

QString SplitHttpUrl::absoluteUrl() const {
    return (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + hostKey() + path;
}

// Starting at 1 drops the leading slash, and taking as many characters as the index of "/inbox"
// keeps the slash before "inbox". For "/main/folders/7/inbox" the index is 15 and the result
// "main/folders/7/", ready to be put before a relative "inbox" address.
QString folderPathOf(const QString& path) {
    const qsizetype inbox = path.indexOf(QLatin1String("/inbox"));
    return inbox < 0 ? QString() : path.mid(1, inbox);
}

HttpHop resolveRedirect(const HttpHop& from, const QString& location, bool viaProxy) {
    HttpHop next = from;
    next.wholeTarget.clear();
    next.absoluteLine = false;
    if (location.startsWith(QLatin1Char('/'))) {
        next.url.path = location;
    } else if (location.contains(QLatin1String("://"))) {
        next.url = splitUrl(location);
        if (viaProxy)
            next.wholeTarget = location; // the Host line keeps the earlier host
        else
            next.hostHeader = next.url.host;
    } else if (location.startsWith(QLatin1String("../"))) {
        next.url.path = location.mid(location.indexOf(QLatin1Char('/')));
    } else {
        QString value = location;
        if (from.url.hostKey().contains(webMailHost()) && value.contains(QLatin1String("inbox")))
            value.prepend(rememberedFolderPath());
        next.url.path = QLatin1Char('/') + value;
        next.wholeTarget = (from.url.secure ? QStringLiteral("https://") : QStringLiteral("http://")) +
                           from.url.hostKey() + QLatin1Char('/') + value;
        next.absoluteLine = true;
    }
    return next;
}

struct HttpClient::Impl {
    HttpClient* owner = nullptr; // null once the client is gone
    // Stays true until blockingGet() has left its loop, which is later than done: a request can be
    // over while its caller is still unwinding.
    bool busy = false;
    bool done = false; // the request under way has ended
    qint64 contentLength = -1;
    QString contentType;
    int status = 0;

    // The request under way.
    QEventLoop* loop = nullptr;
    std::exception_ptr failure;
    HttpHop hop;
    int redirects = 0;
    bool viaProxy = false;
    QString connectHost;
    quint16 connectPort = 80;
    QList<QHostAddress> addresses;
    qsizetype nextAddress = 0;
    int lookupId = -1;
    int fd = -1;
    quint64 connection = 0; // counts sockets, so a handler can tell its own apart
    NotifierPtr readNotifier;
    NotifierPtr writeNotifier;
    QByteArray pending; // bytes not yet sent on the socket itself: the request, or the CONNECT
    bool isConnected = false;
    // This hop goes over TLS: the address is https://, or its host speaks TLS only.
    bool secure = false;
    quint16 originPort = 80; // the port of the hop's own host, where TLS ends
    bool tunnelling = false; // the CONNECT is out and the proxy's answer is awaited
    std::unique_ptr<TlsSession> tls;
    QByteArray securePending; // request bytes not yet sent inside TLS
    HttpHeaderReader reader;
    bool inBody = false;
    QString location;
    bool hasLocation = false;
    qint64 hopBytes = 0;  // bytes received in this hop
    qint64 bodyBytes = 0; // body bytes of this hop so far
    qint64 bodyLimit = 0; // copied from the client's bounds at the start
    int exchangeMs = 0;   // the same
    QDeadlineTimer deadline;
    QTimer idleTimer;
    QTimer exchangeTimer; // one hop's whole time
    QObject context;      // receiver of look-up results; their delivery ends with it

    // Both timers end the request the same way. progress() restarts the idle timer again and
    // again, while the exchange timer is started once per hop and so also stops an answer that
    // trickles in slowly.
    Impl() {
        idleTimer.setSingleShot(true);
        exchangeTimer.setSingleShot(true);
        // A coarse timer may fire a few percent early; the bound is never cut short.
        exchangeTimer.setTimerType(Qt::PreciseTimer);
        const auto timedOut = [this] {
            fail(std::make_exception_ptr(
                clientFailure(QStringLiteral("request timed out"), HttpError::Kind::TimedOut)));
        };
        QObject::connect(&idleTimer, &QTimer::timeout, &context, timedOut);
        QObject::connect(&exchangeTimer, &QTimer::timeout, &context, timedOut);
    }
    ~Impl() { closeConnection(); }

    void progress() {
        if (busy)
            idleTimer.start();
    }

    void closeConnection() {
        if (lookupId >= 0) {
            QHostInfo::abortHostLookup(lookupId);
            lookupId = -1;
        }
        if (readNotifier)
            readNotifier->setEnabled(false);
        if (writeNotifier)
            writeNotifier->setEnabled(false);
        readNotifier.reset();
        writeNotifier.reset();
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        isConnected = false;
        tunnelling = false;
        tls.reset();
        pending.clear();
        securePending.clear();
    }

    // The loop may not be running yet when a hop fails inside startHop(), and exit() has no effect
    // on a later exec(). That is why done is set as well and blockingGet() tests it.
    void finish() {
        done = true;
        idleTimer.stop();
        exchangeTimer.stop();
        closeConnection();
        if (loop)
            loop->exit();
    }

    void fail(std::exception_ptr error) {
        if (!failure)
            failure = std::move(error);
        finish();
    }
    void fail(const QString& reason, HttpError::Kind kind = HttpError::Kind::Other, int statusNumber = 404) {
        fail(std::make_exception_ptr(HttpError(reason, statusNumber, kind)));
    }
    // The header reader gave up on the answer's header.
    void failUnreadable() {
        fail(reader.errorText,
             reader.headerTooLarge ? HttpError::Kind::HeaderTooLarge : HttpError::Kind::Other);
    }

    // Asked anew for each hop with an exact match of the host key, so a redirect to another host
    // takes no cookies along.
    bool cookiesGo() const { return hop.url.hostKey() == webMailHost(); }

    // The proxy's credentials, as every request through it carries them.
    QByteArray proxyAuthorizationLine() const {
        const HttpClient& c = *owner;
        if (c.proxyUsername.isEmpty())
            return {};
        return "Proxy-Authorization: Basic " +
               encodeKeepingBytes(c.proxyUsername + QLatin1Char(':') + c.proxyPassword).toBase64() + "\r\n";
    }

    // Asks the proxy for a tunnel to the hop's host, in which TLS then runs.
    QByteArray connectBytes() const {
        const QByteArray authority = hop.url.host.toUtf8() + ':' + QByteArray::number(originPort);
        QByteArray out;
        out += "CONNECT " + authority + " HTTP/1.0\r\n";
        out += "Host: " + authority + "\r\n";
        out += proxyAuthorizationLine();
        out += "\r\n";
        return out;
    }

    QByteArray requestBytes() const {
        const HttpClient& c = *owner;
        // Inside a tunnel the request is the one a direct connection carries.
        const bool throughProxy = viaProxy && !secure;
        QString target;
        if (throughProxy || hop.absoluteLine)
            target = hop.wholeTarget.isEmpty() ? hop.url.absoluteUrl() : hop.wholeTarget;
        else
            target = hop.url.path;
        QByteArray out;
        out += "GET " + encodeRequestTarget(target) + " HTTP/1.0\r\n";
        out += "Accept: " + c.accept.toUtf8() + "\r\n";
        out += "User-Agent: " + c.agent.toUtf8() + "\r\n";
        out += "Host: " + hop.hostHeader.toUtf8() + "\r\n";
        if (throughProxy)
            out += proxyAuthorizationLine();
        if (cookiesGo())
            out += c.cookies.headerLines(secure);
        out += "\r\n";
        return out;
    }

    void startHop() {
        closeConnection();
        reader.reset();
        inBody = false;
        hopBytes = 0;
        bodyBytes = 0;
        hasLocation = false;
        location.clear();
        contentLength = -1;
        contentType.clear();
        status = 0;
        addresses.clear();
        nextAddress = 0;
        const HttpClient& c = *owner;
        viaProxy = !c.proxy.isEmpty();
        // A host that speaks TLS only gets it from the first byte: to port 443
        // unless the address named a port other than plain HTTP's.
        if (!hop.url.secure && c.secureHosts && isSafeHostName(hop.url.host) &&
            c.secureHosts->secureOnly(hop.url.host.toLower())) {
            hop.url.secure = true;
            if (!hop.url.portNamed || hop.url.port.trimmed() == QLatin1String("80")) {
                hop.url.port = QStringLiteral("443");
                hop.url.portNamed = false;
            }
        }
        secure = hop.url.secure;
        QString portText;
        if (viaProxy) {
            const qsizetype colon = portColon(c.proxy);
            connectHost = colon >= 0 ? c.proxy.left(colon) : c.proxy;
            // "host:" with nothing after the colon names no port either.
            portText = colon >= 0 ? c.proxy.mid(colon + 1) : QString();
            if (portText.isEmpty())
                portText = c.proxyPort;
            if (portText.isEmpty())
                portText = QStringLiteral("80");
        } else {
            connectHost = hop.url.host;
            portText = hop.url.port;
        }
        // Every host this hop names, refused before any look-up if it holds a
        // byte that no host name may hold.
        if (!isSafeHostName(connectHost) || !isSafeHostName(hop.url.host) ||
            !isSafeHostName(hop.hostHeader)) {
            fail(QStringLiteral("invalid host name"));
            return;
        }
        bool ok = false;
        const uint port = portText.trimmed().toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            fail(QStringLiteral("can't connect: ") + systemError(EINVAL), HttpError::Kind::Connection);
            return;
        }
        connectPort = static_cast<quint16>(port);
        originPort = connectPort;
        if (viaProxy && secure) {
            const uint origin = hop.url.port.trimmed().toUInt(&ok);
            if (!ok || origin == 0 || origin > 65535) {
                fail(QStringLiteral("can't connect: ") + systemError(EINVAL), HttpError::Kind::Connection);
                return;
            }
            originPort = static_cast<quint16>(origin);
        }
        QString lookupName = connectHost;
        if (connectHost.startsWith(QLatin1Char('['))) {
            // An IPv6 literal is the address itself: no look-up by name.
            QHostAddress literal;
            if (!connectHost.endsWith(QLatin1Char(']')) ||
                !literal.setAddress(connectHost.mid(1, connectHost.size() - 2)) ||
                literal.protocol() != QAbstractSocket::IPv6Protocol) {
                fail(QStringLiteral("can't resolve hostname to IP address"), HttpError::Kind::NameLookup);
                return;
            }
            lookupName = literal.toString();
        }
        // A hop gets what is left of the caller's deadline when that is less
        // than its own bound; none left fails it before anything goes out.
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            fail(QStringLiteral("request timed out"), HttpError::Kind::TimedOut);
            return;
        }
        if (secure) {
            securePending = requestBytes();
            if (viaProxy)
                pending = connectBytes();
        } else {
            pending = requestBytes();
        }
        progress();
        if (busy)
            exchangeTimer.start(left < 0 ? exchangeMs : static_cast<int>(std::min<qint64>(left, exchangeMs)));
        // A numeric address is used as it stands: QHostInfo would look its
        // name up in reverse, a query to the name server on every request.
        QHostAddress numeric;
        if (numeric.setAddress(lookupName)) {
            QHostInfo info;
            info.setAddresses({numeric});
            looked(info);
            return;
        }
        const int id =
            QHostInfo::lookupHost(lookupName, &context, [this](const QHostInfo& info) { looked(info); });
        if (!done && fd < 0 && addresses.isEmpty())
            lookupId = id;
    }

    void looked(const QHostInfo& info) {
        lookupId = -1;
        if (done)
            return;
        progress();
        // IPv4 first: local servers listen there.
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                addresses.append(a);
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv6Protocol)
                addresses.append(a);
        // A look-up that succeeds but yields neither IPv4 nor IPv6 addresses counts as a failed
        // one, so tryConnect() can rely on having an entry.
        if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
            fail(QStringLiteral("can't resolve hostname to IP address"), HttpError::Kind::NameLookup);
            return;
        }
        tryConnect();
    }

    void connectFailed(int error) {
        closeConnection();
        if (nextAddress < addresses.size()) {
            tryConnect();
            return;
        }
        // With several addresses, the error reported is that of the last one tried.
        fail(QStringLiteral("can't connect: ") + systemError(error),
             error == ECONNREFUSED ? HttpError::Kind::ConnectionRefused : HttpError::Kind::Connection);
    }

    // The caller must make sure that nextAddress is still inside the list. It moves on before the
    // attempt, so a failure inside this call already finds it at the following address.
    void tryConnect() {
        const QHostAddress address = addresses.at(nextAddress++);
        sockaddr_storage storage{};
        socklen_t length = 0;
        int family = AF_INET;
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            family = AF_INET6;
            sockaddr_in6 in6{};
            in6.sin6_family = AF_INET6;
            in6.sin6_port = htons(connectPort);
            // Qt gives the IPv6 address as bytes in network order, which are copied as they are;
            // the IPv4 address comes as a number in host order and needs htonl().
            const Q_IPV6ADDR raw = address.toIPv6Address();
            std::memcpy(&in6.sin6_addr, &raw, sizeof raw);
            std::memcpy(&storage, &in6, sizeof in6);
            length = sizeof in6;
        } else {
            sockaddr_in in4{};
            in4.sin_family = AF_INET;
            in4.sin_port = htons(connectPort);
            in4.sin_addr.s_addr = htonl(address.toIPv4Address());
            std::memcpy(&storage, &in4, sizeof in4);
            length = sizeof in4;
        }
        // Counted separately because the system may reuse a closed descriptor's number: readable()
        // can't recognise a new socket by fd alone.
        ++connection;
        fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            fail(QStringLiteral("can't connect: ") + systemError(errno), HttpError::Kind::Connection);
            return;
        }
        // A new notifier is enabled from the start. Reading is switched off until the connection
        // stands; writing stays on, because a socket becoming writable is how the end of a
        // connection attempt shows.
        readNotifier.reset(new QSocketNotifier(fd, QSocketNotifier::Read));
        readNotifier->setEnabled(false);
        writeNotifier.reset(new QSocketNotifier(fd, QSocketNotifier::Write));
        QObject::connect(readNotifier.get(), &QSocketNotifier::activated, &context, [this] { readable(); });
        QObject::connect(writeNotifier.get(), &QSocketNotifier::activated, &context, [this] { writable(); });
        int rc = 0;
        do {
            rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&storage), length);
        } while (rc < 0 && errno == EINTR);
        // On a non-blocking socket, EINPROGRESS is the normal answer and the write notifier
        // reports the outcome later. Zero means the connection stands at once.
        if (rc == 0) {
            connected();
        } else if (errno != EINPROGRESS) {
            connectFailed(errno);
        }
    }

    void connected() {
        isConnected = true;
        progress();
        readNotifier->setEnabled(true);
        if (secure && viaProxy) {
            tunnelling = true;
        } else if (secure) {
            startTls();
            return;
        }
        writable();
    }

    void startTls() {
        tls = std::make_unique<TlsSession>(fd, hop.url.host);
        pumpTls();
    }

    void failTls() {
        const TlsSession::Failure& why = tls->failure();
        using TlsKind = TlsSession::Failure::Kind;
        switch (why.kind) {
        case TlsKind::Untrusted:
            fail(failureReasonText(FailureReason::CertificateUntrusted),
                 HttpError::Kind::CertificateUntrusted);
            return;
        case TlsKind::Expired:
            fail(failureReasonText(FailureReason::CertificateExpired), HttpError::Kind::CertificateExpired);
            return;
        case TlsKind::OtherHost:
            fail(failureReasonText(FailureReason::CertificateOtherHost),
                 HttpError::Kind::CertificateOtherHost);
            return;
        case TlsKind::Connection:
            // Once secure, a broken socket reads as it does without TLS.
            if (why.systemError != 0) {
                fail(systemError(why.systemError), HttpError::Kind::Connection);
                return;
            }
            break;
        case TlsKind::Handshake:
        case TlsKind::None:
            break;
        }
        fail(secureConnectionFailedText(why.detail), HttpError::Kind::SecureConnection);
    }

    // Moves the handshake, the request and the answer on as far as the socket
    // lets them; called whenever the socket is readable or writable.
    void pumpTls() {
        const quint64 current = connection;
        bool wantWrite = false;
        const auto stillHere = [this, current] { return fd >= 0 && current == connection && !done; };
        if (!tls->secured()) {
            const TlsSession::Step step = tls->handshake();
            if (step == TlsSession::Step::Failed || step == TlsSession::Step::Closed) {
                failTls();
                return;
            }
            if (step != TlsSession::Step::Done) {
                writeNotifier->setEnabled(step == TlsSession::Step::WantWrite);
                return;
            }
            progress();
        }
        while (!securePending.isEmpty()) {
            qsizetype written = 0;
            const TlsSession::Step step =
                tls->write(securePending.constData(), securePending.size(), written);
            if (step == TlsSession::Step::Done) {
                securePending.remove(0, written);
                progress();
                continue;
            }
            if (step == TlsSession::Step::Failed || step == TlsSession::Step::Closed) {
                failTls();
                return;
            }
            wantWrite = step == TlsSession::Step::WantWrite;
            break;
        }
        char buffer[16384];
        // A bounded number of reads per wake-up keeps the other events flowing.
        int round = 0;
        for (; round < 16 && stillHere(); ++round) {
            qsizetype got = 0;
            const TlsSession::Step step = tls->read(buffer, sizeof buffer, got);
            if (step == TlsSession::Step::Done) {
                progress();
                hopBytes += got;
                take(buffer, got);
                continue;
            }
            if (step == TlsSession::Step::Closed) {
                progress();
                ended();
                return;
            }
            if (step == TlsSession::Step::Failed) {
                failTls();
                return;
            }
            wantWrite = wantWrite || step == TlsSession::Step::WantWrite;
            break;
        }
        if (!stillHere())
            return;
        writeNotifier->setEnabled(wantWrite);
        // Bytes TLS already holds raise no notifier: come back for them.
        if (round == 16 || tls->hasBuffered())
            QTimer::singleShot(0, &context, [this, current] {
                if (fd >= 0 && current == connection && !done && tls)
                    pumpTls();
            });
    }

    void writable() {
        if (!isConnected) {
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
                error = errno;
            if (error != 0) {
                connectFailed(error);
                return;
            }
            connected();
            return;
        }
        if (tls) {
            pumpTls();
            return;
        }
        while (!pending.isEmpty()) {
            const ssize_t sent =
                ::send(fd, pending.constData(), static_cast<size_t>(pending.size()), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                fail(systemError(errno), HttpError::Kind::Connection);
                return;
            }
            pending.remove(0, sent);
            progress();
        }
        if (writeNotifier)
            writeNotifier->setEnabled(!pending.isEmpty());
    }

    void readable() {
        if (tls) {
            progress();
            pumpTls();
            return;
        }
        char buffer[65536];
        // A bounded number of reads per wake-up keeps the other events flowing.
        // A redirect or an end replaces or closes the socket, and the proxy's
        // answer to a CONNECT hands it on to TLS: stop reading then.
        const quint64 reading = connection;
        for (int round = 0; round < 16 && fd >= 0 && reading == connection && !tls; ++round) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return;
                fail(systemError(errno), HttpError::Kind::Connection);
                return;
            }
            progress();
            if (got == 0) {
                ended();
                return;
            }
            hopBytes += got;
            if (tunnelling)
                takeProxyAnswer(buffer, got);
            else
                take(buffer, got);
        }
    }

    // The proxy's answer to the CONNECT: a 2xx starts TLS in the tunnel; any
    // other status fails the request as a plain request's answer would.
    void takeProxyAnswer(const char* data, qsizetype length) {
        while (length > 0 && tunnelling && fd >= 0) {
            qsizetype used = 0;
            const HttpHeaderReader::Event event = reader.feed(data, length, used);
            data += used;
            length -= used;
            switch (event) {
            case HttpHeaderReader::Event::NeedMore:
            case HttpHeaderReader::Event::HeaderLine:
                break;
            case HttpHeaderReader::Event::Error:
                failUnreadable();
                return;
            case HttpHeaderReader::Event::StatusLine:
                if (reader.status < 200 || reader.status > 299) {
                    fail(reader.reason, HttpError::Kind::ServerStatus, reader.status);
                    return;
                }
                break;
            case HttpHeaderReader::Event::HeaderEnd:
                // The origin speaks only after the client's hello: nothing
                // else of the proxy's may follow.
                tunnelling = false;
                reader.reset();
                hopBytes = 0;
                startTls();
                return;
            }
        }
    }

    void take(const char* data, qsizetype length) {
        while (length > 0 && !inBody && fd >= 0) {
            qsizetype used = 0;
            const HttpHeaderReader::Event event = reader.feed(data, length, used);
            data += used;
            length -= used;
            switch (event) {
            case HttpHeaderReader::Event::NeedMore:
                break;
            case HttpHeaderReader::Event::Error:
                failUnreadable();
                return;
            case HttpHeaderReader::Event::StatusLine:
                status = reader.status;
                if (status >= 400) {
                    fail(reader.reason, HttpError::Kind::ServerStatus, status);
                    return;
                }
                break;
            case HttpHeaderReader::Event::HeaderLine:
                headerLine(reader.name, reader.value);
                if (fd < 0)
                    return;
                break;
            case HttpHeaderReader::Event::HeaderEnd:
                if (hasLocation) {
                    redirect();
                    return;
                }
                inBody = true;
                if (!reader.bodyStart.isEmpty())
                    body(reader.bodyStart.constData(), reader.bodyStart.size());
                break;
            }
        }
        if (inBody && length > 0 && fd >= 0)
            body(data, length);
    }

    void headerLine(const QString& name, const QString& value) {
        if (name == QLatin1String("strict-transport-security")) {
            // Only a verified answer may ask for TLS from now on.
            if (tls && tls->secured() && owner->secureHosts) {
                try {
                    owner->secureHosts->noteStrictTransport(hop.url.host.toLower(), value);
                } catch (...) {
                    fail(std::current_exception());
                }
            }
        } else if (name == QLatin1String("location")) {
            hasLocation = true;
            location = value;
        } else if (name == QLatin1String("set-cookie")) {
            if (owner->onCookie) {
                bool taken = true;
                try {
                    owner->onCookie(owner, value, taken);
                } catch (...) {
                    fail(std::current_exception());
                }
            }
        } else if (name == QLatin1String("content-type")) {
            contentType = value;
        } else if (name == QLatin1String("content-length")) {
            bool ok = false;
            const qint64 announced = value.trimmed().toLongLong(&ok);
            if (ok)
                contentLength = announced;
        }
    }

    void body(const char* data, qsizetype length) {
        // Nothing of a piece that would pass the bound is delivered.
        if (length > bodyLimit - bodyBytes) {
            fail(failureReasonText(FailureReason::PageTooLarge), HttpError::Kind::PageTooLarge);
            return;
        }
        bodyBytes += length;
        try {
            if (owner->onDocData)
                owner->onDocData(owner, data, length);
            if (!owner) // the handler took the client away
                return;
            if (owner->bodySink && owner->bodySink->write(data, length) != length)
                throw std::runtime_error("Unable to write the response body: " +
                                         owner->bodySink->errorString().toStdString());
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void ended() {
        if (tunnelling) {
            fail(QStringLiteral("the proxy closed the connection"), HttpError::Kind::Connection);
            return;
        }
        // Bytes that never made a status line are no HTTP answer.
        if (!inBody && status == 0 && hopBytes > 0) {
            fail(QStringLiteral("invalid status line"));
            return;
        }
        // A header cut short by the close still counts as the whole header.
        if (!inBody && hasLocation) {
            redirect();
            return;
        }
        finish();
    }

    void redirect() {
        closeConnection();
        if (redirects >= MaxRedirects) {
            fail(QStringLiteral("too many redirects"));
            return;
        }
        ++redirects;
        // A hop to a secure address goes through the proxy's tunnel, and so
        // names its own host as a direct request does.
        bool nextSecure = hop.url.secure;
        if (location.contains(QLatin1String("://"))) {
            const SplitHttpUrl next = splitUrl(location);
            nextSecure = next.secure || (owner->secureHosts && isSafeHostName(next.host) &&
                                         owner->secureHosts->secureOnly(next.host.toLower()));
        }
        hop = resolveRedirect(hop, location, viaProxy && !nextSecure);
        startHop();
    }
};

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_d(std::make_shared<Impl>()) {
    m_d->owner = this;
}

HttpClient::~HttpClient() {
    // A request still waiting ends as a failed request; its blockingGet holds
    // the state and returns without touching this object.
    m_d->owner = nullptr;
    if (m_d->busy)
        m_d->fail(RequestAbortedText);
    else
        m_d->closeConnection();
}

qint64 HttpClient::contentLength() const {
    return m_d->contentLength;
}

QString HttpClient::contentType() const {
    return m_d->contentType;
}

// Is 0 until the current hop has received a status line. After a failed look-up it reads 0,
// although the thrown HttpError carries 404.
int HttpClient::statusCode() const {
    return m_d->status;
}

bool HttpClient::busy() const {
    return m_d->busy;
}

void HttpClient::abort() {
    if (m_d->busy)
        m_d->fail(RequestAbortedText);
}

void HttpClient::blockingGet() {
    const std::shared_ptr<Impl> d = m_d;
    if (d->busy)
        throw HttpError(QStringLiteral("HTTP component is busy"), 404);

    HttpHop hop;
    hop.url = splitUrl(url);
    hop.hostHeader = hop.url.host;
    if (hop.url.hostKey() == webMailHost() && hop.url.path.contains(QLatin1String("main/folders")))
        rememberedFolderPath() = folderPathOf(hop.url.path);

    QEventLoop loop;
    d->busy = true;
    d->failure = nullptr;
    d->done = false;
    d->redirects = 0;
    d->hop = hop;
    d->loop = &loop;
    d->idleTimer.setInterval(bounds.idleMs);
    d->exchangeMs = bounds.exchangeMs;
    d->deadline = deadline;
    d->bodyLimit = bounds.bodyBytes;
    d->startHop();
    // The hop may have ended already (a bad port); otherwise wait for its end.
    if (!d->done)
        loop.exec();
    d->loop = nullptr;
    d->busy = false;
    d->idleTimer.stop();
    d->exchangeTimer.stop();
    d->closeConnection();
    // The address may carry a password: nothing of the request outlives it.
    d->hop = HttpHop();
    if (d->failure)
        std::rethrow_exception(d->failure);
}
