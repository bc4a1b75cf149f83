// SPDX-License-Identifier: MIT
// webmail-sim: a simulated web-mail server on 127.0.0.1 for tests and the demo.
#include "tools/webmail-sim/SimServer.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// The exit status 2 marks a wrong command line, while main() uses 1 for a server that could not
// start.
int usage() {
    std::fprintf(stderr, "usage: webmail-sim --port N --data FILE [--log FILE] "
                         "[--redirect relative|absolute|parent|plain] [--proxy-auth USER:PASS] "
                         "[--tls CERT KEY] [--hsts VALUE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    SimSettings settings;
    // Stands for "not given", as 0 is a valid request for any free port.
    int port = -1;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Every option takes a value, so a last argument standing alone is an error whatever it
        // is. A repeated option simply overrides the earlier one.
        if (i + 1 >= args.size())
            return usage();
        const QString& value = args.at(++i);
        if (arg == QLatin1String("--port")) {
            bool ok = false;
            port = value.toInt(&ok);
            if (!ok || port < 0 || port > 65535)
                return usage();
        } else if (arg == QLatin1String("--data")) {
            settings.dataPath = value;
        } else if (arg == QLatin1String("--log")) {
            settings.logPath = value;
        } else if (arg == QLatin1String("--redirect")) {
            if (value == QLatin1String("relative"))
                settings.redirect = RedirectKind::Relative;
            else if (value == QLatin1String("absolute"))
                settings.redirect = RedirectKind::Absolute;
            else if (value == QLatin1String("parent"))
                settings.redirect = RedirectKind::Parent;
            else if (value == QLatin1String("plain"))
                settings.redirect = RedirectKind::Plain;
            else
                return usage();
        } else if (arg == QLatin1String("--proxy-auth")) {
            settings.proxyAuth = value;
        } else if (arg == QLatin1String("--tls")) {
            // The only option with two values: value is already CERT, and KEY is the argument
            // after it. An empty CERT is refused because SimSettings::tls() goes by that name, and
            // the server would otherwise speak plain HTTP.
            if (i + 1 >= args.size() || value.isEmpty())
                return usage();
            settings.certificateFile = value;
            settings.keyFile = args.at(++i);
        } else if (arg == QLatin1String("--hsts")) {
            settings.strictTransport = value;
        } else {
            return usage();
        }
    }
    if (port < 0 || settings.dataPath.isEmpty())
        return usage();

    // Created after the application object, whose event loop drives its sockets and timers;
    // clients are served only once exec() runs.
    SimServer server(settings);
    QString error;
    if (!server.listen(static_cast<quint16>(port), &error)) {
        std::fprintf(stderr, "webmail-sim: %s\n", qPrintable(error));
        return 1;
    }
    // Prints the port really bound, which is how a caller that passed 0 learns it.
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
    // Output to a pipe is buffered, so without the flush a program waiting for this line would not
    // see it while the server runs.
    std::fflush(stdout);
    return app.exec();
}
