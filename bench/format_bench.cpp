// The display formatters against their floor, measured in the same run:
// `relTime` and `dayHeader` over 2,000 list rows in each base language,
// against QDateTime::toString of the same times. The rows spread from seconds
// to two years back, so every step of both formatters is taken, the ICU ones
// included (their formatters are built once and reused). `relTime` of the
// server's text form is measured too, against reading the same texts with
// parseTs and QDateTime::toString. Each
// benchmark reports `x_floor`; the ratios are printed again at the end.

#include "zelto/l10n/app_lang.h"
#include "zelto/core/format.h"

#include "framework/clock.h"

#include "bench/bench_floor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using zelto::AppLang;
using zelto::Json;

namespace {

constexpr int kRows = 2000;
const QDateTime kBenchNow(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC);

using bench_floor::ratios;
// Best of five, in nanoseconds per run of all rows.
constexpr auto nsPerRun = bench_floor::nsPerCall;

struct Rows {
    std::vector<QDateTime> times;
    std::vector<Json> server;  // the server's text of each time (Japan time, no zone)
};

const Rows &rows() {
    static const Rows r = [] {
        Rows out;
        // Steps grow from 7 s to about a day, so the rows cover now, minutes,
        // hours, today, yesterday, this week, this year and earlier years.
        qint64 back = 0;
        for (int i = 0; i < kRows; ++i) {
            back += 7 + static_cast<qint64>(i) * 17;
            const QDateTime t = kBenchNow.addSecs(-back).toLocalTime();
            out.times.push_back(t);
            out.server.emplace_back(
                t.toOffsetFromUtc(9 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
        }
        return out;
    }();
    return r;
}

double floorNs() {
    const auto &times = rows().times;
    const QString format = QStringLiteral("dd/MM/yyyy HH:mm");
    return nsPerRun(
        [&] {
            for (const QDateTime &t : times) benchmark::DoNotOptimize(t.toString(format));
        },
        20);
}

// The floor of the text form: reading each server text and QDateTime::toString.
double textFloorNs() {
    const auto &server = rows().server;
    const QString format = QStringLiteral("dd/MM/yyyy HH:mm");
    return nsPerRun(
        [&] {
            for (const Json &v : server) benchmark::DoNotOptimize(zelto::parseTs(v)->toString(format));
        },
        20);
}

void measure(benchmark::State &state, const char *lang, const char *what, const std::function<void()> &run,
             bool textFloor = false) {
    framework::FakeClock clock(kBenchNow);
    framework::Clock::install(&clock);
    AppLang::code().set(QString::fromLatin1(lang));
    run();  // the formatters of this language are built here, once
    const double f = textFloor ? textFloorNs() : floorNs();
    const double subject = nsPerRun(run, 20);
    for (auto _ : state) run();
    const double ratio = subject / f;
    state.counters["x_floor"] = ratio;
    state.counters["floor_us"] = f / 1000.0;
    state.counters["rows_us"] = subject / 1000.0;
    ratios()[std::string(what) + " " + lang + (textFloor ? " / parseTs + toString" : " / QDateTime::toString")] = ratio;
    framework::Clock::install(nullptr);
}

void BM_RelTime(benchmark::State &state, const char *lang) {
    measure(state, lang, "relTime", [] {
        for (const QDateTime &t : rows().times) benchmark::DoNotOptimize(zelto::relTime(t));
    });
}

void BM_RelTimeServerText(benchmark::State &state, const char *lang) {
    measure(state, lang, "relTime(text)", [] {
        for (const Json &v : rows().server) benchmark::DoNotOptimize(zelto::relTime(v));
    }, true);
}

void BM_DayHeader(benchmark::State &state, const char *lang) {
    measure(state, lang, "dayHeader", [] {
        for (const QDateTime &t : rows().times) benchmark::DoNotOptimize(zelto::dayHeader(t));
    });
}

} // namespace

BENCHMARK_CAPTURE(BM_RelTime, pt, "pt");
BENCHMARK_CAPTURE(BM_RelTime, ja, "ja");
BENCHMARK_CAPTURE(BM_RelTime, en, "en");
BENCHMARK_CAPTURE(BM_DayHeader, pt, "pt");
BENCHMARK_CAPTURE(BM_DayHeader, ja, "ja");
BENCHMARK_CAPTURE(BM_DayHeader, en, "en");
BENCHMARK_CAPTURE(BM_RelTimeServerText, pt, "pt");
BENCHMARK_CAPTURE(BM_RelTimeServerText, ja, "ja");
BENCHMARK_CAPTURE(BM_RelTimeServerText, en, "en");

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_floor::printRatios(45);
    return 0;
}
