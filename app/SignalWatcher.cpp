// SPDX-License-Identifier: MIT
#include "app/SignalWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The handler writes the signal's number as one byte to one end of a socket pair, and the event
// loop reads the other end and emits received(). The pair and the flag belong to the process, not
// to a watcher, so bytes that come early wait in the socket. Calling catchSignals() again keeps an
// existing pair.
int gPair[2] = {-1, -1};
volatile sig_atomic_t gCaught = 0;

extern "C" void forwardSignal(int number) {
    gCaught = 1;
    const unsigned char byte = static_cast<unsigned char>(number);
    // write() can change errno, which the interrupted code may be about to read.
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(gPair[0], &byte, 1);
    errno = saved;
}

const int Watched[] = {SIGTERM, SIGINT, SIGHUP};
} // namespace

void SignalWatcher::catchSignals() {
    if (gPair[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPair) != 0)
            return;
        ::fcntl(gPair[0], F_SETFL, O_NONBLOCK);
        ::fcntl(gPair[1], F_SETFL, O_NONBLOCK);
    }
    for (int number : Watched) {
        struct sigaction action {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

bool SignalWatcher::signalCaught() {
    return gCaught != 0;
}

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("SignalWatcher"));
    catchSignals();
    if (gPair[1] < 0)
        return;
    m_notifier = new QSocketNotifier(gPair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readSignal);
}

SignalWatcher::~SignalWatcher() {
    for (int number : Watched)
        ::signal(number, SIG_DFL);
}

void SignalWatcher::readSignal() {
    unsigned char byte = 0;
    // One notification can cover several bytes, so it reads until the socket is empty.
    while (::read(gPair[1], &byte, 1) == 1)
        Q_EMIT received(byte);
}
