// SPDX-License-Identifier: MIT
// The main function of every benchmark program: Google Benchmark's run inside
// a Qt application, since the code measured uses Qt's event loop and timers.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
