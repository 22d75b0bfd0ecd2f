#pragma once
// What the benchmarks that compare against a floor share: timing a call as
// the best of five runs, the table of ratios printed at the end, and a
// reporter that keeps each Google Benchmark figure for such a table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench_floor {

// The ratios reported so far, by name.
inline std::map<std::string, double> &ratios() {
    static std::map<std::string, double> r;
    return r;
}

// Best of five runs of `n` calls, in nanoseconds per call.
inline double nsPerCall(const std::function<void()> &fn, int n) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) fn();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
        best = std::min(best, ns);
    }
    return best;
}

// Prints every ratio, one a line, names padded to `width`.
inline void printRatios(int width = 40) {
    for (const auto &[name, ratio] : ratios()) std::printf("%-*s %.2fx\n", width, name.c_str(), ratio);
}

// Keeps each figure (real time per iteration, in seconds) by benchmark name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.iterations > 0) perIteration[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;
};

} // namespace bench_floor
