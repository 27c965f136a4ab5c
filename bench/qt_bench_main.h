#pragma once

// The main() body of the benches that need a Qt application (widgets, fonts).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

inline int run_qt_benchmarks(int argc, char** argv) {
    // No display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
