// SPDX-License-Identifier: MIT
// The HTTP client: a 1 MB page from a local server against a plain blocking
// socket GET of the same page, and the CPU time it burns while a server stalls.
#include "check/HttpClient.h"

#include <QBuffer>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

// Answers every connection on its own thread, so a blocking client in the
// main thread can be measured too.
class PageServer {
public:
    // The port is already listening when the constructor returns, so a client may connect at once:
    // the kernel queues the connection until the thread reaches accept.
    PageServer(QByteArray response, int stallMs) : m_response(std::move(response)), m_stallMs(stallMs) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Value-initialised, so sin_port is 0 and the kernel picks a free port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 16) != 0)
            qFatal("cannot listen on a local port");
        // Reads back the port the kernel chose, which is in network byte order.
        socklen_t size = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        // Started last, since serve() uses m_fd as soon as it runs.
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: the flag is set, shutdown wakes a thread blocked in accept, and the
    // descriptor is closed only after the join, so its number can't be reused while the thread
    // still uses it. A thread in its stall sleeps that out first.
    ~PageServer() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    // Handles one connection to its end before accepting the next.
    void serve() {
        while (!m_stop) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            QByteArray request;
            char buffer[4096];
            // The request may arrive in pieces, so it is gathered until the blank line that ends
            // its headers. Its content is otherwise ignored.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, got);
            }
            // The stall comes before the first byte of the answer, so the client has nothing to
            // read meanwhile.
            if (m_stallMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_stallMs));
            qsizetype sent = 0;
            // send may take only part of the data, so the next call goes on from the offset
            // reached. MSG_NOSIGNAL turns a vanished client into an error return instead of a
            // SIGPIPE that would end the process.
            while (sent < m_response.size()) {
                const ssize_t n = ::send(client, m_response.constData() + sent,
                                         static_cast<size_t>(m_response.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            ::close(client);
        }
    }

    QByteArray m_response;
    int m_stallMs;
    int m_fd = -1;
    quint16 m_port = 0;
    // Atomic because the destructor's thread writes it while the server thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Content-Length counts the body alone: for size 100 the whole response is 165 bytes, 65 of them
// headers.
QByteArray pageResponse(qsizetype size) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(size) +
           "\r\n\r\n" + QByteArray(size, 'x');
}

constexpr qsizetype PageSize = 1 << 20;

void BM_BlockingSocketBaseline(benchmark::State& state) {
    PageServer server(pageResponse(PageSize), 0);
    const QByteArray request = "GET /page.htm HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    QByteArray body;
    for ([[maybe_unused]] auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server.port());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            qFatal("cannot connect to the local server");
        ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
        body.clear();
        char buffer[65536];
        // The server closes the connection after its response, so recv returning 0 marks the end
        // and no header needs parsing.
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            body.append(buffer, got);
        }
        ::close(fd);
    }
    // Less-than, not unequal, because this body also holds the response headers. Only the last
    // iteration's page is tested.
    if (body.size() < PageSize)
        state.SkipWithError("short page");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PageSize);
}

void BM_BlockingGet1MB(benchmark::State& state) {
    PageServer server(pageResponse(PageSize), 0);
    HttpClient client;
    client.url = QStringLiteral("http://127.0.0.1:%1/page.htm").arg(server.port());
    QBuffer body;
    for ([[maybe_unused]] auto _ : state) {
        // QBuffer ignores setData while it is open, so it is closed first. Emptying it each round
        // keeps the final size at one page.
        body.close();
        body.setData(QByteArray());
        body.open(QIODevice::WriteOnly);
        client.bodySink = &body;
        client.blockingGet();
    }
    if (body.size() != PageSize)
        state.SkipWithError("short page");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PageSize);
}

// User plus system time of the calling thread alone, so the server thread's work isn't counted.
// For example, 1 s and 250,000 µs give 1250 ms.
double threadCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The wait must sleep in the event loop, not spin.
void BM_CpuWhileServerStalls2s(benchmark::State& state) {
    // A tiny body keeps the transfer's cost negligible beside the 2000 ms stall.
    PageServer server(pageResponse(100), 2000);
    HttpClient client;
    client.url = QStringLiteral("http://127.0.0.1:%1/slow.htm").arg(server.port());
    double cpu = 0;
    for ([[maybe_unused]] auto _ : state) {
        const double before = threadCpuMs();
        client.blockingGet();
        cpu = threadCpuMs() - before;
    }
    state.counters["cpu_ms"] = cpu;
}

} // namespace

// Measured by wall clock, since time spent waiting for the server thread would not show in this
// thread's CPU time.
BENCHMARK(BM_BlockingSocketBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockingGet1MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuWhileServerStalls2s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
