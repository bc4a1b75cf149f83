// SPDX-License-Identifier: MIT
// What a hostile web-mail server costs the program: for each kind of answer, a
// whole check with the real request bounds against a server in a process of
// its own, then the new-mail window opened over what the check found. Prints
// the check's time, the process's peak resident memory (from the start of the
// check to the window's first paint) and the time the window took to open.
//
//   measure_hostile            every case, each in a fresh process
//   measure_hostile --slow     also the drip of one byte a second (about 4 minutes)
//   measure_hostile CASE       one case
#include "check/AccountFetch.h"
#include "check/CheckCycle.h"
#include "check/HttpClient.h"
#include "mailwin/NewMailWindow.h"
#include "store/ProfileStore.h"
#include "store/SecretStore.h"
#include "tests/support/CheckFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/TestFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 MemoryLimitMB = 200;

const QByteArray LoginPage = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                             "<frame src=/main/folders/F1/default.htm target=body>\r\n";

// An inbox page of `count` new-message rows whose seven lines are each padded
// to `lineBytes`, and `blankLines` empty lines after the table.
QByteArray inboxPage(int count, int lineBytes, int blankLines = 0) {
    QByteArray page = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                      "<table>\n<tr><td>FROM</td><td>SIZE</td>\n</tr>\n";
    page.reserve(page.size() + qsizetype(count) * 7 * (lineBytes + 1) + blankLines + 200);
    const auto padded = [lineBytes](QByteArray head, const QByteArray& tail) {
        const qsizetype room = lineBytes - head.size() - tail.size();
        if (room > 0)
            head += QByteArray(room, 'x');
        return head + tail + '\n';
    };
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        page += padded("graph/newmail.gif name=\"m" + n + "\" value=\"on\">", "");
        page += padded("name=\"i" + n + "\" value=\"" + n + "\">", "");
        page += padded("name=\"f" + n + "\" value=\"F\">", "");
        page += padded("href=\"/r?m=" + n + "\">A", "</a>");
        page += padded("\">d", "</td>");
        page += padded("\">s", "</td>");
        page += padded("\">1", "K</td>");
    }
    page += "<input type=\"hidden\" name=\"folder\" value=\"F1\">\n"
            "<input type=\"hidden\" name=\"sid\" value=\"S9\">\n</table>\n";
    page += QByteArray(blankLines, '\n');
    return page;
}

// The most rows the line bound lets through, their lines as long as the byte
// bound then allows.
QByteArray largestPage() {
    const int rows = int((MaxPageLines - 6) / 7);
    const int lineBytes = int((16 * 1024 * 1024 - 400) / (qsizetype(rows) * 7)) - 1;
    return inboxPage(rows, lineBytes);
}

struct Case {
    const char* name;
    int accounts;
    bool slow;
    // How the server answers an inbox request (the login gets LoginPage).
    std::function<void(int fd)> answer;
};

bool sendAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}
bool sendAll(int fd, const QByteArray& bytes) {
    return sendAll(fd, bytes.constData(), bytes.size());
}

// The bytes are made in the server process, on first use, and kept there.
std::function<void(int)> fixed(QByteArray (*make)()) {
    return [make](int fd) {
        static const QByteArray bytes = make();
        sendAll(fd, bytes);
    };
}

// Sends head, then piece again and again until the client goes.
std::function<void(int)> endless(const QByteArray& head, const QByteArray& piece) {
    return [head, piece](int fd) {
        if (!sendAll(fd, head))
            return;
        while (sendAll(fd, piece)) {
        }
    };
}

const QList<Case>& cases() {
    static const QList<Case> all = {
        {"header that never ends", 1, false,
         endless("HTTP/1.0 200 OK\r\n", "X-Filler: " + QByteArray(1000, 'f') + "\r\n")},
        {"header line that never ends", 1, false,
         endless("HTTP/1.0 200 OK\r\nX-Filler: ", QByteArray(65536, 'f'))},
        {"10,000 header lines", 1, false,
         [](int fd) {
             QByteArray head = "HTTP/1.0 200 OK\r\n";
             for (int i = 0; i < 10000; ++i)
                 head += "X-Line-" + QByteArray::number(i) + ": v\r\n";
             sendAll(fd, head + "\r\n");
         }},
        {"body of 210 MB", 1, false, endless("HTTP/1.0 200 OK\r\n\r\n", QByteArray(65536, 'b'))},
        {"page of 100,000 new messages", 1, false, fixed([] { return inboxPage(100000, 0); })},
        {"16 MB in one line", 1, false,
         fixed([] { return "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(16 * 1024 * 1024 - 32, 'a'); })},
        {"16 MB of line ends", 1, false,
         fixed([] { return "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(16 * 1024 * 1024 - 32, '\n'); })},
        {"largest page let through", 1, false, fixed(largestPage)},
        {"largest page let through, 21 accounts", 21, false, fixed(largestPage)},
        {"one byte a second", 1, true,
         [](int fd) {
             const QByteArray bytes = LoginPage + QByteArray(1000, ' ');
             for (const char c : bytes) {
                 if (!sendAll(fd, &c, 1))
                     return;
                 ::sleep(1);
             }
         }},
    };
    return all;
}

// The server process: answers every connection in turn, the login with
// LoginPage and every other request as the case says.
[[noreturn]] void serve(int listener, const Case& c) {
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            ::_exit(0);
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
        }
        if (request.startsWith("GET /prog/login"))
            sendAll(fd, LoginPage);
        else
            c.answer(fd);
        ::close(fd);
    }
}

qint64 statusMB(const char* key) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

int runCase(const Case& c, int argc, char** argv) {
    // The server forks before anything of Qt runs.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0)
        qFatal("cannot listen on a local port");
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const pid_t server = ::fork();
    if (server == 0)
        serve(listener, c);
    ::close(listener);
    qputenv("ORLNTF_WEBMAIL_HOST", "127.0.0.1:" + QByteArray::number(ntohs(address.sin_port)));
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    CheckFixture rig;
    ProfileStore& profiles = rig.profiles;
    profiles.loadProfiles();
    for (int i = 1; i <= c.accounts; ++i)
        profiles.addProfile(QStringLiteral("p%1").arg(i), QStringLiteral("user%1").arg(i),
                            QStringLiteral("pw"), true);
    profiles.loadProfiles();
    MailList& list = rig.mailList;
    FakeShell shell;
    CheckCycle cycle(rig.deps(systemClock()));
    NewMailWindow window(rig.outcome, rig.activity, rig.sessions, rig.options, list, profiles, rig.tray,
                         rig.schedule, shell, rig.messages, rig.cursor);

    ::malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 before = statusMB("VmRSS:");
    const auto cpuMs = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
               qint64(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    const qint64 cpuBefore = cpuMs();
    QElapsedTimer clock;
    clock.start();
    cycle.run();
    const qint64 checkMs = clock.elapsed();
    const qint64 checkCpuMs = cpuMs() - cpuBefore;
    const qint64 afterCheck = statusMB("VmHWM:");

    window.setHeading(QStringLiteral("You have %1 new E-mail !!").arg(rig.outcome.totalNewCount()));
    clock.restart();
    window.show();
    QApplication::processEvents();
    window.repaint();
    QApplication::processEvents();
    const qint64 openMs = clock.elapsed();
    const qint64 peak = statusMB("VmHWM:");

    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    std::printf("%-40s %2d account(s) %-6s %6d rows  check %6lld ms (cpu %5lld ms)  window %4lld ms  "
                "rss before %3lld MB  peak %4lld MB (check %4lld MB)%s %s\n",
                c.name, c.accounts, rig.outcome.failed() ? "failed" : "ok", list.size(),
                static_cast<long long>(checkMs), static_cast<long long>(checkCpuMs),
                static_cast<long long>(openMs), static_cast<long long>(before), static_cast<long long>(peak),
                static_cast<long long>(afterCheck), reset ? "" : " (peak not reset)",
                peak < MemoryLimitMB && openMs < 1000 ? "within bounds" : "OVER BOUND");
    return peak < MemoryLimitMB && openMs < 1000 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray wanted = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (!wanted.isEmpty() && wanted != "--slow") {
        for (const Case& c : cases()) {
            if (wanted == c.name)
                return runCase(c, argc, argv);
        }
        std::fprintf(stderr, "no such case: %s\n", argv[1]);
        return 2;
    }
    // Each case in a fresh process, so that one's memory is not counted in the next.
    QCoreApplication driver(argc, argv);
    int failures = 0;
    for (const Case& c : cases()) {
        if (c.slow && wanted != "--slow")
            continue;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), {QString::fromUtf8(c.name)});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
