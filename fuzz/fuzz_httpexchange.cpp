// SPDX-License-Identifier: MIT
// The whole HTTP exchange: one real client, with the session's cookie handler,
// follows the answers the input scripts, served by two listeners in this
// process on 127.0.0.1 (the web-mail host of the run) and 127.0.0.2, directly
// or through one of them as the proxy. The listeners run from the event loop
// the client waits in, and every request they get is checked byte by byte: no
// control byte and no lone CR or LF in any line, a request target and a Host
// line of printable ASCII only, session cookies only to the web-mail host, at
// most 20 redirects followed, and the proxy credentials only on the
// Proxy-Authorization line of a request to the proxy. A secure hop reaches a
// listener as a TLS hello (or, through the proxy, a CONNECT and then a hello
// in the tunnel); it counts as a request of the chain and goes no further.
//
// The input is read line by line. The first line sets up the run: its first
// byte chooses the proxy (mod 4: none, 127.0.0.2 with the port given apart,
// "127.0.0.1:port", "127.0.0.2:" with the port given apart), bit 0 of the
// second byte ends the answers' lines with a bare LF, bit 1 leaves the proxy
// user empty. Every further line is one command, by its first byte:
//   G<k><path>   a request (at most four) for an address made as for L
//   A<status>    a new answer with the status line "HTTP/1.0 <status>"
//   L<k><rest>   a Location line (a second one starts a new answer); k mod 8:
//                http to 127.0.0.1, http to 127.0.0.2, "/" + rest, rest itself,
//                "../" + rest, http to localhost, http to the IPv6 form of
//                127.0.0.2, https to 127.0.0.1
//   K<value>     a Set-Cookie line
//   H<line>      a header line as it stands
//   B<bytes>     a line of the body
//   X<bytes>     raw answer bytes (one line; X lines in a row make one answer)
//   S            an answer that never comes: the connection stays open and silent
//                (the first S only)
//   C            an answer that is a close without a byte
// L, K, H and B without an answer before them start a "302 Found". Requests
// past the script get "200 OK" with an empty body. With ORLNTF_FUZZ_TRACE set,
// every request and every outcome is written to standard error.
#include "check/HttpClient.h"
#include "core/Config.h"
#include "fuzz/FuzzSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <memory>
#include <netdb.h>

namespace {

const QString ProxyUser = QStringLiteral("fuzz-proxy-user");
const QString ProxyPassword = QStringLiteral("Qv7-proxy-secret");
// At most this many requests per blockingGet: the first and twenty redirects.
constexpr int MaxRequests = HttpClient::MaxRedirects + 1;
constexpr int MaxGets = 4;

QString escaped(const QByteArray& bytes) {
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

struct Answer {
    enum class Kind { Normal, Raw, Silent, Close };
    Kind kind = Kind::Normal;
    QByteArray status = "302 Found";
    QList<QByteArray> lines;
    QByteArray body;
    QByteArray raw;
    bool located = false; // has its Location line
};

struct Script {
    int proxyMode = 0;
    bool bareLf = false;
    bool noProxyUser = false;
    QList<QByteArray> gets; // each a <k><path> of a G line
    std::deque<Answer> answers;
};

class Listener;

// What one input's run has seen so far.
struct Run {
    Script* script = nullptr;
    QByteArray input;
    Listener* proxy = nullptr; // the listener that plays the proxy, if any
    int requests = 0;          // requests of the blockingGet under way
    bool draining = false;     // connections now are leftovers: drop them
};

Run run;

const bool tracing = qEnvironmentVariableIsSet("ORLNTF_FUZZ_TRACE");

QByteArray basicToken() {
    return (ProxyUser + QLatin1Char(':') + ProxyPassword).toUtf8().toBase64();
}

// The host and port of an absolute-form request target ("scheme://authority/..."),
// as a proxy would read it; empty when the target is not in that form.
QByteArray targetAuthority(const QByteArray& target) {
    const qsizetype marker = target.indexOf("://");
    if (marker <= 0)
        return {};
    for (qsizetype i = 0; i < marker; ++i) {
        const char c = target.at(i);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other))
            return {};
    }
    QByteArray authority = target.mid(marker + 3);
    for (const char end : {'/', '?', '#'}) {
        const qsizetype at = authority.indexOf(end);
        if (at >= 0)
            authority.truncate(at);
    }
    const qsizetype user = authority.lastIndexOf('@');
    if (user >= 0)
        authority.remove(0, user + 1);
    // An empty port is the default one.
    if (authority.endsWith(':'))
        authority.chop(1);
    return authority;
}

class Listener {
public:
    Listener(const QHostAddress& address, bool webMail) : m_webMail(webMail) {
        if (!m_server.listen(address, 0))
            fuzz::broken("cannot listen on", address.toString());
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    QString hostPort() const { return m_server.serverAddress().toString() + QLatin1Char(':') + port(); }
    QString port() const { return QString::number(m_server.serverPort()); }

    // Ends every connection of the input that is over, and drops the ones
    // still waiting to be taken.
    void reset() {
        for (const QPointer<QTcpSocket>& socket : m_sockets) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
        }
        m_sockets.clear();
        run.draining = true;
        while (m_server.waitForNewConnection(0))
            ;
        run.draining = false;
    }

private:
    // What one connection has brought so far.
    struct Connection {
        QByteArray received;
        bool answered = false;
        bool tunnel = false; // a CONNECT: what follows its answer is the tunnel's
        bool tls = false;    // a TLS hello, which a plain listener cannot take
    };

    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            if (run.draining) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            m_sockets.append(socket);
            const auto state = std::make_shared<Connection>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, state] {
                const QByteArray bytes = socket->readAll();
                if (state->tunnel || state->tls) {
                    socket->abort();
                    return;
                }
                if (state->answered)
                    fuzz::broken("bytes after the request's end", escaped(state->received + bytes));
                state->received += bytes;
                // A TLS handshake record: the hop is a secure one, counted as
                // a request of the chain and ended here.
                if (state->received.startsWith('\x16')) {
                    state->tls = true;
                    count(state->received);
                    socket->abort();
                    return;
                }
                if (state->received.contains("\r\n\r\n")) {
                    state->answered = true;
                    state->tunnel = check(state->received);
                    answer(socket);
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, state] {
                if (!state->answered && !state->tls && !state->received.isEmpty())
                    fuzz::broken("a request without its blank line", escaped(state->received));
                socket->deleteLater();
            });
        }
    }

    static void count(const QByteArray& request) {
        if (++run.requests > MaxRequests)
            fuzz::broken("more requests than twenty redirects allow", escaped(request));
    }

    // Checks one request's bytes; true when it asks for a tunnel (CONNECT).
    bool check(const QByteArray& request) const {
        if (tracing)
            std::fprintf(stderr, "%s <- %s\n", qPrintable(hostPort()), qPrintable(escaped(request)));
        count(request);
        const bool viaProxy = run.proxy != nullptr;
        if (viaProxy && run.proxy != this)
            fuzz::broken("a request past the proxy", escaped(request));

        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end + 4 != request.size())
            fuzz::broken("bytes after the request's end", escaped(request));
        for (qsizetype i = 0; i < request.size(); ++i) {
            const char c = request.at(i);
            if ((c == '\r' && (i + 1 == request.size() || request.at(i + 1) != '\n')) ||
                (c == '\n' && (i == 0 || request.at(i - 1) != '\r')))
                fuzz::broken("a lone CR or LF in the request", escaped(request));
        }
        const QList<QByteArray> lines = request.left(end).split('\n');
        QList<QByteArray> header;
        for (const QByteArray& withCr : lines) {
            const QByteArray line = withCr.endsWith('\r') ? withCr.chopped(1) : withCr;
            for (const char c : line) {
                const auto b = static_cast<unsigned char>(c);
                if ((b < 0x20 && b != '\t') || b == 0x7F)
                    fuzz::broken("a control byte in a request line", escaped(request));
            }
            header.append(line);
        }

        // "GET <target> HTTP/1.0", or "CONNECT <host>:<port> HTTP/1.0" to the proxy.
        const QByteArray& requestLine = header.first();
        const bool tunnel = requestLine.startsWith("CONNECT ");
        const qsizetype method = tunnel ? 8 : 4;
        if ((!tunnel && !requestLine.startsWith("GET ")) || !requestLine.endsWith(" HTTP/1.0"))
            fuzz::broken("a malformed request line", escaped(request));
        if (tunnel && !viaProxy)
            fuzz::broken("a CONNECT without a proxy", escaped(request));
        const QByteArray target = requestLine.mid(method, requestLine.size() - method - 9);
        if (target.isEmpty())
            fuzz::broken("an empty request target", escaped(request));
        for (const char c : target) {
            const auto b = static_cast<unsigned char>(c);
            if (b <= 0x20 || b >= 0x7F)
                fuzz::broken("a bare byte in the request target", escaped(request));
        }

        QByteArray host;
        int hostLines = 0;
        bool cookies = false;
        int proxyLines = 0;
        for (qsizetype i = 1; i < header.size(); ++i) {
            const QByteArray& line = header.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                fuzz::broken("a header line without a name", escaped(request));
            const QByteArray name = line.left(colon).toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "host") {
                ++hostLines;
                host = value;
                if (value.isEmpty() || line.mid(colon + 1) != ' ' + value)
                    fuzz::broken("a malformed Host line", escaped(request));
                for (const char c : value) {
                    const auto b = static_cast<unsigned char>(c);
                    if (b < 0x21 || b > 0x7E)
                        fuzz::broken("a byte outside printable ASCII on the Host line", escaped(request));
                }
            } else if (name == "cookie") {
                cookies = true;
            } else if (name == "proxy-authorization") {
                ++proxyLines;
                if (!viaProxy || value != "Basic " + basicToken())
                    fuzz::broken("proxy credentials where they do not belong", escaped(request));
            } else if (name == "authorization") {
                fuzz::broken("an Authorization line", escaped(request));
            }
        }
        if (hostLines != 1)
            fuzz::broken("not one Host line", escaped(request));
        const bool userSet = viaProxy && !run.script->noProxyUser;
        if (proxyLines != (userSet ? 1 : 0))
            fuzz::broken("the proxy credentials missing or repeated", escaped(request));
        // The credentials anywhere else, unless the input itself brought them.
        const QByteArray token = basicToken();
        const QByteArray password = ProxyPassword.toUtf8();
        if (!run.input.contains(token) && !run.input.contains(password)) {
            QByteArray rest = request;
            if (userSet)
                rest.replace("Proxy-Authorization: Basic " + token + "\r\n", "");
            if (rest.contains(token) || rest.contains(password))
                fuzz::broken("the proxy credentials outside their line", escaped(request));
        }

        if (cookies && tunnel)
            fuzz::broken("a Cookie line on a CONNECT", escaped(request));
        if (cookies) {
            // The session's cookies go to the web-mail host alone: through the
            // proxy the target names it; directly the request must have come
            // here by its name, and an absolute target must name it too.
            const QByteArray webMail = webMailHost().toUtf8().toLower();
            const QByteArray authority = targetAuthority(target).toLower();
            const bool absolute = !authority.isEmpty();
            bool toWebMail = false;
            if (viaProxy)
                toWebMail = absolute && authority == webMail;
            else
                toWebMail = m_webMail && host.toLower() == webMail.left(webMail.indexOf(':')) &&
                            (!absolute || authority == webMail);
            if (!toWebMail)
                fuzz::broken("a Cookie line to a host other than the web-mail host", escaped(request));
        }
        return tunnel;
    }

    static void answer(QTcpSocket* socket) {
        std::deque<Answer>& answers = run.script->answers;
        Answer next;
        next.status = "200 OK";
        if (!answers.empty()) {
            next = std::move(answers.front());
            answers.pop_front();
        }
        const QByteArray eol = run.script->bareLf ? "\n" : "\r\n";
        switch (next.kind) {
        case Answer::Kind::Silent:
            return;
        case Answer::Kind::Close:
            break;
        case Answer::Kind::Raw:
            socket->write(next.raw);
            break;
        case Answer::Kind::Normal: {
            QByteArray bytes = "HTTP/1.0 " + next.status + eol;
            for (const QByteArray& line : next.lines)
                bytes += line + eol;
            bytes += eol + next.body;
            socket->write(bytes);
            break;
        }
        }
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    bool m_webMail;
    QList<QPointer<QTcpSocket>> m_sockets;
};

Listener* webMailListener = nullptr; // 127.0.0.1
Listener* otherListener = nullptr;   // 127.0.0.2

// The address a G or L line names: its kind byte, then the rest as it stands.
QString address(const QByteArray& given, bool relativeToo) {
    const int kind = given.isEmpty() ? 0 : static_cast<unsigned char>(given.at(0)) % 8;
    QString rest = QString::fromLatin1(given.mid(1));
    switch (kind) {
    case 1:
        return QStringLiteral("http://") + otherListener->hostPort() + rest;
    case 2:
        if (relativeToo)
            return QLatin1Char('/') + rest;
        break;
    case 3:
        if (relativeToo)
            return rest;
        break;
    case 4:
        if (relativeToo)
            return QStringLiteral("../") + rest;
        break;
    case 5:
        return QStringLiteral("http://localhost:") + webMailListener->port() + rest;
    case 6:
        return QStringLiteral("http://[::ffff:127.0.0.2]:") + otherListener->port() + rest;
    case 7:
        return QStringLiteral("https://") + webMailListener->hostPort() + rest;
    default:
        break;
    }
    return QStringLiteral("http://") + webMailListener->hostPort() + rest;
}

Script parse(const QByteArray& input) {
    Script script;
    QList<QByteArray> lines = input.split('\n');
    const QByteArray setup = lines.takeFirst();
    if (!setup.isEmpty())
        script.proxyMode = static_cast<unsigned char>(setup.at(0)) % 4;
    if (setup.size() > 1) {
        script.bareLf = (setup.at(1) & 1) != 0;
        script.noProxyUser = (setup.at(1) & 2) != 0;
    }
    Answer* current = nullptr;
    bool silent = false;
    const auto begin = [&script, &current](Answer::Kind kind) {
        script.answers.emplace_back();
        current = &script.answers.back();
        current->kind = kind;
    };
    const auto normal = [&current, &begin] {
        if (!current || current->kind != Answer::Kind::Normal)
            begin(Answer::Kind::Normal);
    };
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const QByteArray rest = line.mid(1);
        switch (line.at(0)) {
        case 'G':
            if (script.gets.size() < MaxGets)
                script.gets.append(rest);
            break;
        case 'A':
            begin(Answer::Kind::Normal);
            current->status = rest;
            break;
        case 'L':
            // One Location per answer: a second one starts the next answer.
            if (current && current->located)
                begin(Answer::Kind::Normal);
            normal();
            current->located = true;
            // The header reader hands values on as text; the address's bytes go out as Latin-1.
            current->lines.append("Location: " + address(rest, true).toLatin1());
            break;
        case 'K':
            normal();
            current->lines.append("Set-Cookie: " + rest);
            break;
        case 'H':
            normal();
            current->lines.append(rest);
            break;
        case 'B':
            normal();
            current->body += rest + '\n';
            break;
        case 'X':
            if (!current || current->kind != Answer::Kind::Raw)
                begin(Answer::Kind::Raw);
            current->raw += rest + '\n';
            break;
        case 'S':
            // One silent answer per input, so that an input waits out one idle bound at most.
            if (!silent)
                begin(Answer::Kind::Silent);
            silent = true;
            break;
        case 'C':
            begin(Answer::Kind::Close);
            break;
        default:
            break;
        }
    }
    if (script.gets.isEmpty())
        script.gets.append(QByteArray());
    return script;
}

// Takes everything the run left behind: the listeners' connections, the
// client's retired socket watchers, queued results.
void settle() {
    webMailListener->reset();
    otherListener->reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Name look-ups stay on this machine: the inputs make up host names by the
// thousand, and none may go out to a name server. "localhost" is 127.0.0.1;
// any other name is taken as a numeric address only, so a name fails at once
// as an unknown one.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (!system)
        fuzz::broken("no system getaddrinfo");
    addrinfo numeric = hints ? *hints : addrinfo{};
    numeric.ai_flags |= AI_NUMERICHOST;
    if (node && std::strcmp(node, "localhost") == 0)
        node = "127.0.0.1";
    return system(node, service, &numeric, result);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    static Listener webMail(QHostAddress(QStringLiteral("127.0.0.1")), true);
    static Listener other(QHostAddress(QStringLiteral("127.0.0.2")), false);
    webMailListener = &webMail;
    otherListener = &other;
    qputenv("ORLNTF_WEBMAIL_HOST", webMail.hostPort().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    run.input = fuzz::bytes(data, size);
    Script script = parse(run.input);
    run.script = &script;
    rememberedFolderPath() = QStringLiteral("main/folders/F00/");

    HttpClient client;
    client.onCookie = acceptCookie;
    // Short bounds, so that a silent listener costs a fifth of a second.
    client.bounds.idleMs = 200;
    client.bounds.exchangeMs = 400;
    client.bounds.bodyBytes = 4096;
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    client.bodySink = &body;
    client.proxyUsername = script.noProxyUser ? QString() : ProxyUser;
    client.proxyPassword = ProxyPassword;
    run.proxy = nullptr;
    switch (script.proxyMode) {
    case 1:
        client.proxy = QStringLiteral("127.0.0.2");
        client.proxyPort = otherListener->port();
        run.proxy = otherListener;
        break;
    case 2:
        client.proxy = webMailListener->hostPort();
        run.proxy = webMailListener;
        break;
    case 3:
        client.proxy = QStringLiteral("127.0.0.2:");
        client.proxyPort = otherListener->port();
        run.proxy = otherListener;
        break;
    default:
        break;
    }

    for (const QByteArray& get : script.gets) {
        run.requests = 0;
        client.url = address(get, false);
        QElapsedTimer timer;
        timer.start();
        try {
            client.blockingGet();
            if (tracing)
                std::fprintf(stderr, "get %s: status %d, %lld ms\n", qPrintable(client.url),
                             client.statusCode(), timer.elapsed());
        } catch (const HttpError& error) {
            // A failed request is a fine outcome; the requests it made were checked.
            if (tracing)
                std::fprintf(stderr, "get %s: %s, %lld ms\n", qPrintable(client.url), error.what(),
                             timer.elapsed());
        }
        if (client.busy())
            fuzz::broken("the client still busy after its request returned");
        settle();
    }
    run.script = nullptr;
    return 0;
}
