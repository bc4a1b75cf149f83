// SPDX-License-Identifier: MIT
#include "HttpClient.h"

#include "Config.h"
#include "HttpHeaderReader.h"
#include "HttpUrl.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(" (Error #") +
           QString::number(error) + QLatin1Char(')');
}

HttpError failure(const QString& reason) {
    return HttpError(reason, 404);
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

} // namespace

QString& RememberedFolderPath() {
    static QString path;
    return path;
}

QByteArray EncodeRequestTarget(const QString& target) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = target.toUtf8();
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

SplitHttpUrl SplitUrl(const QString& url) {
    SplitHttpUrl out;
    QString rest = url;
    const qsizetype scheme = rest.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        rest = rest.mid(scheme + 3);
    qsizetype end = rest.indexOf(QLatin1Char('/'));
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    if (query >= 0 && (end < 0 || query < end))
        end = query;
    const QString authority = end < 0 ? rest : rest.left(end);
    out.Path = end < 0 ? QStringLiteral("/") : rest.mid(end);
    if (out.Path.startsWith(QLatin1Char('?')))
        out.Path.prepend(QLatin1Char('/'));
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && colon + 1 < authority.size()) {
        out.Host = authority.left(colon);
        out.Port = authority.mid(colon + 1);
        out.PortNamed = true;
    } else {
        out.Host = colon >= 0 ? authority.left(colon) : authority;
        out.Port = QStringLiteral("80");
    }
    return out;
}

QString SplitHttpUrl::HostKey() const {
    return PortNamed ? Host + QLatin1Char(':') + Port : Host;
}

QString SplitHttpUrl::AbsoluteUrl() const {
    return QStringLiteral("http://") + HostKey() + Path;
}

QString FolderPathOf(const QString& path) {
    const qsizetype inbox = path.indexOf(QLatin1String("/inbox"));
    return inbox < 0 ? QString() : path.mid(1, inbox);
}

HttpHop ResolveRedirect(const HttpHop& from, const QString& location, bool viaProxy) {
    HttpHop next = from;
    next.WholeTarget.clear();
    next.AbsoluteLine = false;
    if (location.startsWith(QLatin1Char('/'))) {
        next.Url.Path = location;
    } else if (location.contains(QLatin1String("://"))) {
        next.Url = SplitUrl(location);
        if (viaProxy)
            next.WholeTarget = location; // the Host line keeps the earlier host
        else
            next.HostHeader = next.Url.Host;
    } else if (location.startsWith(QLatin1String("../"))) {
        next.Url.Path = location.mid(location.indexOf(QLatin1Char('/')));
    } else {
        QString value = location;
        if (from.Url.HostKey().contains(WebMailHost()) && value.contains(QLatin1String("inbox")))
            value.prepend(RememberedFolderPath());
        next.Url.Path = QLatin1Char('/') + value;
        next.WholeTarget = QStringLiteral("http://") + from.Url.HostKey() + QLatin1Char('/') + value;
        next.AbsoluteLine = true;
    }
    return next;
}

struct HttpClient::Impl {
    HttpClient* Owner = nullptr; // null once the client is gone
    bool Busy = false;
    bool Done = false; // the request under way has ended
    qint64 ContentLength = -1;
    QString ContentType;
    int Status = 0;

    // The request under way.
    QEventLoop* Loop = nullptr;
    std::exception_ptr Failure;
    HttpHop Hop;
    int Redirects = 0;
    bool ViaProxy = false;
    QString ConnectHost;
    quint16 ConnectPort = 80;
    QList<QHostAddress> Addresses;
    qsizetype NextAddress = 0;
    int LookupId = -1;
    int Fd = -1;
    quint64 Connection = 0; // counts sockets, so a handler can tell its own apart
    NotifierPtr ReadNotifier;
    NotifierPtr WriteNotifier;
    QByteArray Pending; // request bytes not yet sent
    bool Connected = false;
    HttpHeaderReader Reader;
    bool InBody = false;
    QString Location;
    bool HasLocation = false;
    QTimer IdleTimer;
    QObject Context; // receiver of look-up results; their delivery ends with it

    Impl() {
        IdleTimer.setSingleShot(true);
        QObject::connect(&IdleTimer, &QTimer::timeout, &Context, [this] {
            fail(std::make_exception_ptr(failure(QStringLiteral("request timed out"))));
        });
    }
    ~Impl() { closeConnection(); }

    void progress() {
        if (Busy)
            IdleTimer.start();
    }

    void closeConnection() {
        if (LookupId >= 0) {
            QHostInfo::abortHostLookup(LookupId);
            LookupId = -1;
        }
        if (ReadNotifier)
            ReadNotifier->setEnabled(false);
        if (WriteNotifier)
            WriteNotifier->setEnabled(false);
        ReadNotifier.reset();
        WriteNotifier.reset();
        if (Fd >= 0) {
            ::close(Fd);
            Fd = -1;
        }
        Connected = false;
        Pending.clear();
    }

    void finish() {
        Done = true;
        IdleTimer.stop();
        closeConnection();
        if (Loop)
            Loop->exit();
    }

    void fail(std::exception_ptr error) {
        if (!Failure)
            Failure = std::move(error);
        finish();
    }
    void fail(const QString& reason, int status = 404) {
        fail(std::make_exception_ptr(HttpError(reason, status)));
    }

    bool cookiesGo() const { return Hop.Url.HostKey() == WebMailHost(); }

    QByteArray requestBytes() const {
        const HttpClient& c = *Owner;
        QString target;
        if (ViaProxy || Hop.AbsoluteLine)
            target = Hop.WholeTarget.isEmpty() ? Hop.Url.AbsoluteUrl() : Hop.WholeTarget;
        else
            target = Hop.Url.Path;
        QByteArray out;
        out += "GET " + EncodeRequestTarget(target) + " HTTP/1.0\r\n";
        out += "Accept: " + c.Accept.toUtf8() + "\r\n";
        out += "User-Agent: " + c.Agent.toUtf8() + "\r\n";
        out += "Host: " + Hop.HostHeader.toUtf8() + "\r\n";
        if (ViaProxy && !c.ProxyUsername.isEmpty())
            out += "Proxy-Authorization: Basic " +
                   (c.ProxyUsername + QLatin1Char(':') + c.ProxyPassword).toUtf8().toBase64() + "\r\n";
        if (cookiesGo()) {
            for (const QString* slot :
                 {&c.Cookie, &c.Cookie2, &c.Cookie3, &c.Cookie4, &c.Cookie5, &c.Cookie6})
                if (!slot->isEmpty())
                    out += "Cookie: " + slot->toLatin1() + "\r\n";
        }
        out += "\r\n";
        return out;
    }

    void startHop() {
        closeConnection();
        Reader.Reset();
        InBody = false;
        HasLocation = false;
        Location.clear();
        ContentLength = -1;
        ContentType.clear();
        Status = 0;
        Addresses.clear();
        NextAddress = 0;
        const HttpClient& c = *Owner;
        ViaProxy = !c.Proxy.isEmpty();
        QString portText;
        if (ViaProxy) {
            const qsizetype colon = c.Proxy.indexOf(QLatin1Char(':'));
            ConnectHost = colon >= 0 ? c.Proxy.left(colon) : c.Proxy;
            portText = colon >= 0 ? c.Proxy.mid(colon + 1) : c.ProxyPort;
            if (portText.isEmpty())
                portText = QStringLiteral("80");
        } else {
            ConnectHost = Hop.Url.Host;
            portText = Hop.Url.Port;
        }
        bool ok = false;
        const uint port = portText.trimmed().toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            fail(QStringLiteral("can't connect: ") + systemError(EINVAL));
            return;
        }
        ConnectPort = static_cast<quint16>(port);
        Pending = requestBytes();
        progress();
        const int id =
            QHostInfo::lookupHost(ConnectHost, &Context, [this](const QHostInfo& info) { looked(info); });
        if (!Done && Fd < 0 && Addresses.isEmpty())
            LookupId = id;
    }

    void looked(const QHostInfo& info) {
        LookupId = -1;
        if (Done)
            return;
        progress();
        // IPv4 first: local servers listen there.
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                Addresses.append(a);
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv6Protocol)
                Addresses.append(a);
        if (info.error() != QHostInfo::NoError || Addresses.isEmpty()) {
            fail(QStringLiteral("can't resolve hostname to IP address"));
            return;
        }
        tryConnect();
    }

    void connectFailed(int error) {
        closeConnection();
        if (NextAddress < Addresses.size()) {
            tryConnect();
            return;
        }
        fail(QStringLiteral("can't connect: ") + systemError(error));
    }

    void tryConnect() {
        const QHostAddress address = Addresses.at(NextAddress++);
        sockaddr_storage storage{};
        socklen_t length = 0;
        int family = AF_INET;
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            family = AF_INET6;
            sockaddr_in6 in6{};
            in6.sin6_family = AF_INET6;
            in6.sin6_port = htons(ConnectPort);
            const Q_IPV6ADDR raw = address.toIPv6Address();
            std::memcpy(&in6.sin6_addr, &raw, sizeof raw);
            std::memcpy(&storage, &in6, sizeof in6);
            length = sizeof in6;
        } else {
            sockaddr_in in4{};
            in4.sin_family = AF_INET;
            in4.sin_port = htons(ConnectPort);
            in4.sin_addr.s_addr = htonl(address.toIPv4Address());
            std::memcpy(&storage, &in4, sizeof in4);
            length = sizeof in4;
        }
        ++Connection;
        Fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (Fd < 0) {
            fail(QStringLiteral("can't connect: ") + systemError(errno));
            return;
        }
        ReadNotifier.reset(new QSocketNotifier(Fd, QSocketNotifier::Read));
        ReadNotifier->setEnabled(false);
        WriteNotifier.reset(new QSocketNotifier(Fd, QSocketNotifier::Write));
        QObject::connect(ReadNotifier.get(), &QSocketNotifier::activated, &Context, [this] { readable(); });
        QObject::connect(WriteNotifier.get(), &QSocketNotifier::activated, &Context, [this] { writable(); });
        int rc = 0;
        do {
            rc = ::connect(Fd, reinterpret_cast<const sockaddr*>(&storage), length);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) {
            connected();
        } else if (errno != EINPROGRESS) {
            connectFailed(errno);
        }
    }

    void connected() {
        Connected = true;
        progress();
        ReadNotifier->setEnabled(true);
        writable();
    }

    void writable() {
        if (!Connected) {
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
                error = errno;
            if (error != 0) {
                connectFailed(error);
                return;
            }
            connected();
            return;
        }
        while (!Pending.isEmpty()) {
            const ssize_t sent =
                ::send(Fd, Pending.constData(), static_cast<size_t>(Pending.size()), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                fail(systemError(errno));
                return;
            }
            Pending.remove(0, sent);
            progress();
        }
        if (WriteNotifier)
            WriteNotifier->setEnabled(!Pending.isEmpty());
    }

    void readable() {
        char buffer[65536];
        // A bounded number of reads per wake-up keeps the other events flowing.
        // A redirect or an end replaces or closes the socket: stop reading then.
        const quint64 connection = Connection;
        for (int round = 0; round < 16 && Fd >= 0 && Connection == connection; ++round) {
            const ssize_t got = ::recv(Fd, buffer, sizeof buffer, 0);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return;
                fail(systemError(errno));
                return;
            }
            progress();
            if (got == 0) {
                ended();
                return;
            }
            take(buffer, got);
        }
    }

    void take(const char* data, qsizetype length) {
        while (length > 0 && !InBody && Fd >= 0) {
            qsizetype used = 0;
            const HttpHeaderReader::Event event = Reader.Feed(data, length, used);
            data += used;
            length -= used;
            switch (event) {
            case HttpHeaderReader::Event::NeedMore:
                break;
            case HttpHeaderReader::Event::Error:
                fail(Reader.ErrorText);
                return;
            case HttpHeaderReader::Event::StatusLine:
                Status = Reader.Status;
                if (Status >= 400) {
                    fail(Reader.Reason, Status);
                    return;
                }
                break;
            case HttpHeaderReader::Event::HeaderLine:
                headerLine(Reader.Name, Reader.Value);
                if (Fd < 0)
                    return;
                break;
            case HttpHeaderReader::Event::HeaderEnd:
                if (HasLocation) {
                    redirect();
                    return;
                }
                InBody = true;
                if (!Reader.BodyStart.isEmpty())
                    body(Reader.BodyStart.constData(), Reader.BodyStart.size());
                break;
            }
        }
        if (InBody && length > 0 && Fd >= 0)
            body(data, length);
    }

    void headerLine(const QString& name, const QString& value) {
        if (name == QLatin1String("location")) {
            HasLocation = true;
            Location = value;
        } else if (name == QLatin1String("set-cookie")) {
            if (Owner->OnCookie) {
                bool accept = true;
                try {
                    Owner->OnCookie(Owner, value, accept);
                } catch (...) {
                    fail(std::current_exception());
                }
            }
        } else if (name == QLatin1String("content-type")) {
            ContentType = value;
        } else if (name == QLatin1String("content-length")) {
            bool ok = false;
            const qint64 announced = value.trimmed().toLongLong(&ok);
            if (ok)
                ContentLength = announced;
        }
    }

    void body(const char* data, qsizetype length) {
        try {
            if (Owner->OnDocData)
                Owner->OnDocData(Owner, data, length);
            if (!Owner) // the handler took the client away
                return;
            if (Owner->BodySink && Owner->BodySink->write(data, length) != length)
                throw std::runtime_error("Unable to write the response body: " +
                                         Owner->BodySink->errorString().toStdString());
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void ended() {
        // A header cut short by the close still counts as the whole header.
        if (!InBody && HasLocation) {
            redirect();
            return;
        }
        finish();
    }

    void redirect() {
        closeConnection();
        if (Redirects >= MaxRedirects) {
            fail(QStringLiteral("too many redirects"));
            return;
        }
        ++Redirects;
        Hop = ResolveRedirect(Hop, Location, ViaProxy);
        startHop();
    }
};

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_d(std::make_shared<Impl>()) {
    m_d->Owner = this;
}

HttpClient::~HttpClient() {
    // A request still waiting ends as a failed request; its BlockingGet holds
    // the state and returns without touching this object.
    m_d->Owner = nullptr;
    if (m_d->Busy)
        m_d->fail(QStringLiteral("request aborted"));
    else
        m_d->closeConnection();
}

qint64 HttpClient::ContentLength() const {
    return m_d->ContentLength;
}

QString HttpClient::ContentType() const {
    return m_d->ContentType;
}

int HttpClient::StatusCode() const {
    return m_d->Status;
}

bool HttpClient::Busy() const {
    return m_d->Busy;
}

void HttpClient::Abort() {
    if (m_d->Busy)
        m_d->fail(QStringLiteral("request aborted"));
}

void HttpClient::BlockingGet() {
    const std::shared_ptr<Impl> d = m_d;
    if (d->Busy)
        throw HttpError(QStringLiteral("HTTP component is busy"), 404);

    HttpHop hop;
    hop.Url = SplitUrl(URL);
    hop.HostHeader = hop.Url.Host;
    if (hop.Url.HostKey() == WebMailHost() && hop.Url.Path.contains(QLatin1String("main/folders")))
        RememberedFolderPath() = FolderPathOf(hop.Url.Path);

    QEventLoop loop;
    d->Busy = true;
    d->Failure = nullptr;
    d->Done = false;
    d->Redirects = 0;
    d->Hop = hop;
    d->Loop = &loop;
    d->IdleTimer.setInterval(IdleTimeoutMs);
    d->startHop();
    // The hop may have ended already (a bad port); otherwise wait for its end.
    if (!d->Done)
        loop.exec();
    d->Loop = nullptr;
    d->Busy = false;
    d->IdleTimer.stop();
    d->closeConnection();
    if (d->Failure)
        std::rethrow_exception(d->Failure);
}
