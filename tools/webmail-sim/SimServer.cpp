// SPDX-License-Identifier: MIT
#include "tools/webmail-sim/SimServer.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>

#include <cstdio>

namespace {

// A request whose blank line has not arrived by this many bytes is no longer waited for: replyTo()
// then takes what it has as the whole request, so a connection's buffer cannot grow without end.
constexpr qsizetype MaxRequest = 65536;

// Each extra line comes without its line end, which is added here. The blank line that closes the
// headers is written together with Content-Length, so a new header has to go before that one. The
// length counts bytes, which is why the body must already be encoded, as page() leaves it.
QByteArray response(const QByteArray& status, const QByteArray& body, const QList<QByteArray>& extra = {}) {
    QByteArray out = "HTTP/1.0 " + status + "\r\n";
    out += "Server: webmail-sim\r\n";
    for (const QByteArray& line : extra)
        out += line + "\r\n";
    out += "Content-Type: text/html\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    return out + body;
}

// The parts are joined with + and not put in with arg(), so a "%1" inside a title or body stays as
// it is. Neither argument is escaped here: callers pass text from the data file through escaped()
// first.
QByteArray page(const QString& title, const QString& inner) {
    return (QStringLiteral("<html><head><title>") + title + QStringLiteral("</title></head>\r\n<body>\r\n") +
            inner + QStringLiteral("\r\n</body></html>\r\n"))
        .toUtf8();
}

// Quotes are replaced as well as angle brackets and ampersands, so the result also fits inside a
// double-quoted attribute value, as inboxPage() uses it.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Form decoding: "+" is a blank, %XX a byte, the bytes UTF-8.
QString formDecoded(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // This has to come before the percent decoding, or an encoded plus would turn into a blank
    // too: "a+b%2Bc" becomes "a b+c".
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// Splits first and decodes afterwards, so an encoded "&" or "=" stays part of its name or value.
// Order and repeated names are kept, which the delete loop in answer() needs in order to see each
// ticked message. "a=1&&b" gives (a, 1) and (b, empty).
QList<std::pair<QString, QString>> queryPairs(const QString& query) {
    QList<std::pair<QString, QString>> out;
    for (const QString& part : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "x=1=2" is the name x with the value "1=2".
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        out.append(
            {formDecoded(eq < 0 ? part : part.left(eq)), eq < 0 ? QString() : formDecoded(part.mid(eq + 1))});
    }
    return out;
}

// The first pair of that name wins. A missing name and a name without a value both give an empty
// string, so callers cannot tell the two apart.
QString queryValue(const QString& query, const QString& name) {
    for (const auto& [key, value] : queryPairs(query))
        if (key == name)
            return value;
    return QString();
}

} // namespace

// m_data is built from the member m_settings, as the parameter has been moved from by then. This
// relies on m_settings being declared before m_data in the class.
SimServer::SimServer(SimSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_data(m_settings.dataPath) {
    connect(&m_server, &QTcpServer::newConnection, this, &SimServer::accepted);
}

// The socket is opened last, so that data, log and certificate are in place before the first
// client can connect. On failure the reason is in *error, which must not be null.
bool SimServer::listen(quint16 port, QString* error) {
    if (!m_data.refresh(error))
        return false;
    // Without a path m_log stays closed, and log() then only counts.
    if (!m_settings.logPath.isEmpty()) {
        m_log.setFileName(m_settings.logPath);
        // Appending keeps the requests of earlier runs, though their numbers start again at 1 with
        // each run.
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            *error = m_log.errorString();
            return false;
        }
    }
    if (m_settings.tls()) {
        m_tls = std::make_unique<SimTlsContext>();
        if (!m_tls->load(m_settings.certificateFile, m_settings.keyFile, error))
            return false;
        // Set before listening, so that no connection takes the plain path. The connection object
        // owns the descriptor and deletes itself; the parent only matters for those still open
        // when the server goes. Its answers come from the same replyTo() as the plain ones.
        m_server.onIncoming = [this](qintptr descriptor) {
            new SimTlsConnection(
                static_cast<int>(descriptor), *m_tls,
                [this](const QByteArray& received, quint16 peerPort) { return replyTo(received, peerPort); },
                this);
        };
    }
    // Only the loopback address is bound. With port 0 the system picks a free port, which port()
    // then reports.
    if (!m_server.listen(QHostAddress::LocalHost, port)) {
        *error = m_server.errorString();
        return false;
    }
    return true;
}

void SimServer::accepted() {
    // One signal may stand for several waiting clients, so the queue is emptied. Over TLS nothing
    // is queued, as onIncoming has taken the descriptor, and the loop ends at once.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The sockets belong to m_server and would otherwise pile up until it is destroyed.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void SimServer::log(quint16 peerPort, const QByteArray& raw) {
    // Counted even when no log is written.
    ++m_requests;
    if (!m_log.isOpen())
        return;
    m_log.write("===== request " + QByteArray::number(m_requests) + " from port " +
                QByteArray::number(peerPort) + " =====\n");
    m_log.write(raw);
    m_log.write("===== end of request " + QByteArray::number(m_requests) + " =====\n");
    // replyTo() logs before it builds the answer, so with this flush a test that has received its
    // answer already finds the request in the file.
    m_log.flush();
}

// What is known about a plain connection lives in two properties of its socket: "buffer", the
// bytes of a request still incomplete, and "answered". Closing the socket thus drops its state as
// well.
void SimServer::readFrom(QTcpSocket* socket) {
    if (socket->property("answered").toBool()) {
        // Only one request is served per connection; whatever follows it is read and thrown away.
        socket->readAll();
        return;
    }
    // replyTo() looks at the request from its start each time, so it gets the earlier bytes
    // together with the new ones. On the first call the property is unset and adds nothing.
    const QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const std::optional<QByteArray> reply = replyTo(buffer, socket->peerPort());
    if (!reply) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("answered", true);
    socket->write(*reply);
    // Closes only after the pending answer has been written, so the client receives all of it.
    socket->disconnectFromHost();
}

// Shared by plain and TLS connections, and called again with a longer buffer until it returns an
// answer. Nothing is counted, logged or changed before the request is complete, so the repeated
// calls leave no trace.
std::optional<QByteArray> SimServer::replyTo(const QByteArray& buffer, quint16 peerPort) {
    qsizetype end = buffer.indexOf("\r\n\r\n");
    qsizetype endLength = 4;
    // A client that ends its lines with a bare newline is understood too; the terminator is then
    // two bytes long and not four.
    if (end < 0) {
        end = buffer.indexOf("\n\n");
        endLength = 2;
    }
    if (end < 0 && buffer.size() < MaxRequest)
        return std::nullopt;
    // The terminator is kept in the logged text. Without one the buffer has reached MaxRequest and
    // is taken whole.
    const QByteArray raw = end < 0 ? buffer : buffer.left(end + endLength);
    log(peerPort, raw);

    Request request;
    request.raw = raw;
    // Splitting at the newline leaves a carriage return on each line, which the trimmed() calls
    // below remove.
    const QList<QByteArray> lines = raw.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    QByteArray reply;
    // Exactly a method, a target and a version, with single blanks between them. Since only GET
    // passes, no body ever has to be awaited after the blank line.
    if (first.size() != 3 || first.at(0) != "GET") {
        reply =
            response("400 Bad Request", page(QStringLiteral("Bad request"), QStringLiteral("Bad request")));
    } else {
        request.target = QString::fromLatin1(first.at(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            // Header names are compared in lower case, as HTTP does not distinguish case in them.
            // Each Cookie line is kept, while a later Proxy-Authorization replaces an earlier one.
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "cookie")
                request.cookies.append(value);
            else if (name == "proxy-authorization")
                request.proxyAuthorization = value;
        }
        QString target = request.target;
        // Only used when the target begins with a scheme, since "://" may also turn up inside a
        // query.
        const qsizetype scheme = target.indexOf(QLatin1String("://"));
        if (target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            request.absolute = true;
            const qsizetype slash = target.indexOf(QLatin1Char('/'), scheme + 3);
            target = slash < 0 ? QStringLiteral("/") : target.mid(slash);
        }
        // The query is cut off before the path is decoded, so an encoded question mark stays in
        // the path. The query itself stays encoded for queryPairs().
        const qsizetype question = target.indexOf(QLatin1Char('?'));
        request.path =
            QUrl::fromPercentEncoding(target.left(question < 0 ? target.size() : question).toUtf8());
        request.query = question < 0 ? QString() : target.mid(question + 1);
        reply = answer(request);
    }
    if (!m_settings.strictTransport.isEmpty()) {
        // The header goes right behind the status line, whatever kind of answer it is: in
        // "HTTP/1.0 200 OK" the line end is found at 15, so the insertion is at 17.
        const qsizetype statusEnd = reply.indexOf("\r\n") + 2;
        reply.insert(statusEnd, "Strict-Transport-Security: " + m_settings.strictTransport.toUtf8() + "\r\n");
    }
    return reply;
}

// Looks through the SID cookies of all Cookie lines and returns the first account found, so one
// token that leads nowhere does not hide a later one. The session table holds logins and not
// pointers, so each request finds its account in the data as last refreshed. Null means not logged
// in.
const SimAccount* SimServer::session(const Request& request) const {
    for (const QByteArray& header : request.cookies) {
        for (const QByteArray& part : header.split(';')) {
            const QByteArray pair = part.trimmed();
            if (!pair.startsWith("SID="))
                continue;
            const QString login = m_sessions.value(QString::fromLatin1(pair.mid(4)));
            if (const SimAccount* account = m_data.byLogin(login))
                return account;
        }
    }
    return nullptr;
}

QByteArray SimServer::answer(const Request& request) {
    // Only an absolute target marks a request as sent to a proxy; one with a bare path is never
    // asked for these credentials. The header must match exactly, the word "Basic" and its case
    // included.
    if (request.absolute && !m_settings.proxyAuth.isEmpty() &&
        request.proxyAuthorization != "Basic " + m_settings.proxyAuth.toUtf8().toBase64()) {
        return response("407 Proxy Authentication Required",
                        page(QStringLiteral("Proxy"), QStringLiteral("Proxy authorisation required")),
                        {"Proxy-Authenticate: Basic realm=\"webmail-sim\""});
    }
    QString error;
    // Read again for each request, so the data file can change while the simulator runs. A failure
    // is reported on stderr and the request is still answered. It must come before session(),
    // whose account pointer is used from there on.
    if (!m_data.refresh(&error))
        std::fprintf(stderr, "webmail-sim: %s\n", qPrintable(error));

    if (request.path == QLatin1String("/prog/login"))
        return loginAnswer(request);

    const SimAccount* account = session(request);
    if (request.path == QLatin1String("/prog/start")) {
        if (!account)
            return response("403 Forbidden",
                            page(QStringLiteral("Forbidden"), QStringLiteral("Please log in")));
        return response("200 OK",
                        page(QStringLiteral("Web mail"),
                             QStringLiteral("<frameset cols=\"160,*\">\r\n"
                                            "<frame src=\"/prog/menu.htm\" name=\"menu\">\r\n"
                                            "<frame src=\"/main/folders/%1/default.htm\" name=\"body\">\r\n"
                                            "</frameset>")
                                 .arg(account->folder)));
    }

    // The leading slash gives an empty first part, so "/main/folders/F/inbox.htm" has five parts
    // and the folder is at 3.
    const QStringList parts = request.path.split(QLatin1Char('/'));
    // "", "main", "folders", <folder>, <page>
    if (parts.size() == 5 && parts.at(1) == QLatin1String("main") &&
        parts.at(2) == QLatin1String("folders")) {
        // A session opens its own account's folder only; another folder gets the same answer as no
        // session.
        if (!account || account->folder != parts.at(3))
            return response("403 Forbidden",
                            page(QStringLiteral("Forbidden"), QStringLiteral("Please log in")));
        // Taken from the cookie text for the form's hidden "sid" field: "UID=ann; SID=ab12; x=1"
        // gives "ab12; x=1" and then "ab12".
        const QString token = QString::fromLatin1(request.cookies.join(';'))
                                  .section(QStringLiteral("SID="), 1)
                                  .section(QLatin1Char(';'), 0, 0);
        if (parts.at(4) == QLatin1String("inbox.htm")) {
            // Deletion comes before the page is built, so inboxPage() asks for the messages
            // afterwards. "del.x=Delete&m12=checked&m15=checked" deletes 12 and 15.
            if (queryValue(request.query, QStringLiteral("del.x")) == QLatin1String("Delete")) {
                for (const auto& [name, value] : queryPairs(request.query)) {
                    if (value != QLatin1String("checked") || !name.startsWith(QLatin1Char('m')))
                        continue;
                    bool ok = false;
                    // The check keeps a name such as "mx" from being taken as message 0, which is
                    // what a failed toInt() returns.
                    const int id = name.mid(1).toInt(&ok);
                    if (ok)
                        m_data.Delete(*account, id);
                }
            }
            return response("200 OK", inboxPage(*account, token));
        }
        if (parts.at(4) == QLatin1String("read.htm")) {
            const int id = queryValue(request.query, QStringLiteral("m")).toInt();
            // An id that matches none of the account's messages falls through to the 404 at the
            // end.
            for (const SimMessage& m : m_data.messages(*account)) {
                if (m.id == id)
                    return response("200 OK",
                                    page(escaped(m.subject),
                                         QStringLiteral("<p>From: %1<br>Date: %2<br>Subject: %3</p>")
                                             .arg(escaped(m.sender), escaped(m.date), escaped(m.subject))));
            }
        }
        if (parts.at(4) == QLatin1String("default.htm"))
            return response(
                "200 OK", page(QStringLiteral("Folders"), QStringLiteral("<a href=\"inbox.htm\">Inbox</a>")));
    }
    if (request.path == QLatin1String("/"))
        return response("200 OK", page(QStringLiteral("Web mail"),
                                       QStringLiteral("<p>Welcome to the simulated web mail.</p>")));
    return response("404 Not Found", page(QStringLiteral("Not found"), QStringLiteral("Not found")));
}

// Success is a redirect that sets the cookies, failure a page with status 200, so a client has to
// tell them apart by more than an error status.
QByteArray SimServer::loginAnswer(const Request& request) {
    const QString user = queryValue(request.query, QStringLiteral("user"));
    const QString pass = queryValue(request.query, QStringLiteral("pass"));
    const SimAccount* account = m_data.byLogin(user);
    if (!account || account->password != pass) {
        // The service answers a failed login with its login page again.
        return response(
            "200 OK", page(QStringLiteral("Login"),
                           QStringLiteral("<p>Invalid login name or password.</p>\r\n"
                                          "<form action=\"/prog/login\" method=\"get\">\r\n"
                                          "<input name=\"user\"> <input name=\"pass\" type=\"password\">\r\n"
                                          "</form>")));
    }
    // A random 64-bit number in hex, at most 16 digits, so it needs no escaping in a cookie.
    const QString token = QString::number(QRandomGenerator::global()->generate64(), 16);
    // Each login adds a token and leaves the older ones valid, so an account can have several
    // sessions at once. They live in memory and end with the process.
    m_sessions.insert(token, account->login);
    QByteArray location;
    // These are different spellings for testing how a client resolves a redirect from /prog/login.
    // "../prog/start" leads to /prog/start again, while "prog/start", without the leading slash,
    // becomes /prog/prog/start under the standard rules.
    switch (m_settings.redirect) {
    case RedirectKind::Relative:
        location = "/prog/start";
        break;
    case RedirectKind::Absolute:
        // port() gives the port really bound, so this also holds when port 0 was asked for.
        location = (m_settings.tls() ? "https" : "http") + QByteArrayLiteral("://127.0.0.1:") +
                   QByteArray::number(port()) + "/prog/start";
        break;
    case RedirectKind::Parent:
        location = "../prog/start";
        break;
    case RedirectKind::Plain:
        location = "prog/start";
        break;
    }
    // Over TLS the session is kept off plain connections, as a careful service does.
    const QByteArray attributes = m_settings.tls() ? "; path=/; Secure" : "; path=/";
    // The login is percent-encoded because a semicolon in it would end the cookie's value. The
    // server itself reads only SID back.
    return response("302 Found", page(QStringLiteral("Moved"), QStringLiteral("Moved")),
                    {"Set-Cookie: SID=" + token.toLatin1() + attributes,
                     "Set-Cookie: UID=" + QUrl::toPercentEncoding(account->login) + attributes,
                     "Location: " + location});
}

// Builds the page as a list of lines joined at the end. The text fields of a message are escaped
// as they go in, and the message id ties a row together: it names the checkbox and hidden fields
// and stands in the link to read.htm.
QByteArray SimServer::inboxPage(const SimAccount& account, const QString& token) {
    const QList<SimMessage> messages = m_data.messages(account);
    qsizetype fresh = 0;
    for (const SimMessage& m : messages)
        fresh += m.New ? 1 : 0;
    const QString folder = escaped(account.folder);
    QStringList lines;
    lines << QStringLiteral("<form name=\"inbox\" action=\"/main/folders/%1/inbox.htm\" method=\"get\">")
                 .arg(folder);
    lines << QStringLiteral("<p><b>Inbox</b>: %1 messages, %2 new mail</p>").arg(messages.size()).arg(fresh);
    lines << QStringLiteral("<table border=\"0\" width=\"100%\">");
    lines << QStringLiteral("<tr><td>&nbsp;</td><td>FROM</td><td>DATE</td><td>SUBJECT</td><td>SIZE</td>");
    lines << QStringLiteral("</tr>");
    if (messages.isEmpty())
        lines << QStringLiteral("<tr><td colspan=\"5\">Folder Inbox is Empty</td></tr>");
    for (const SimMessage& m : messages) {
        // For message 7 the row has the checkbox "m7", the hidden field "id7" with the value 1007,
        // "fl7" with the folder, and a link ending in "m=7".
        const QString id = QString::number(m.id);
        lines << QStringLiteral("<tr><td><img src=\"%1\" alt=\"\"><input type=\"checkbox\" name=\"m%2\" "
                                "value=\"on\"></td>")
                     .arg(m.New ? QStringLiteral("graph/newmail.gif") : QStringLiteral("graph/read.gif"), id);
        lines
            << QStringLiteral("<input type=\"hidden\" name=\"id%1\" value=\"%2\">").arg(id).arg(1000 + m.id);
        lines << QStringLiteral("<input type=\"hidden\" name=\"fl%1\" value=\"%2\">").arg(id, folder);
        // All three values go into one arg() call, which replaces them in a single pass; with
        // chained calls a "%2" in a sender's name would be filled in as well.
        lines << QStringLiteral("<td><img src=\"graph/dot.gif\" width=\"1\" height=\"1\"><a "
                                "href=\"/main/folders/%1/read.htm?m=%2\">%3</a></td>")
                     .arg(folder, id, escaped(m.sender));
        lines << QStringLiteral("<td nowrap=\"nowrap\">%1</td>").arg(escaped(m.date));
        lines << QStringLiteral("<td class=\"subject\">%1</td>").arg(escaped(m.subject));
        lines << QStringLiteral("<td align=\"right\">%1</td></tr>").arg(escaped(m.size));
    }
    lines << QStringLiteral("<input type=\"hidden\" name=\"folder\" value=\"%1\">").arg(folder);
    lines << QStringLiteral("<input type=\"hidden\" name=\"sid\" value=\"%1\">").arg(escaped(token));
    lines << QStringLiteral("</table>");
    lines << QStringLiteral("<input type=\"submit\" name=\"del\" value=\"Delete\">");
    lines << QStringLiteral("</form>");
    return page(QStringLiteral("Inbox"), lines.join(QStringLiteral("\r\n")));
}
