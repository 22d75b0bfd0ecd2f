#pragma once
// The main() of a benchmark of widgets: an offscreen QApplication, the
// registered benchmarks, then the table of ratios against their floors.
//
//     int main(int argc, char **argv) { return bench_main::offscreen(argc, argv); }

#include "bench/bench_floor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>

namespace bench_main {

inline int offscreen(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_floor::printRatios();
    return 0;
}

} // namespace bench_main
