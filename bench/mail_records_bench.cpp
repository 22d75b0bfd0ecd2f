// The mail kit's records against their floor, measured in the same run:
// reading a 50-row "messages" page into a MessagesPage, and grouping 400 rows
// into threads, against parsing the same bytes with nlohmann alone. Each
// benchmark reports `x_floor`; the ratios are printed again at the end.

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/models.h"

#include "bench/bench_floor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>

namespace {

using ormail_kit::Json;

// A page as the service writes it: `rows` rows in threads of up to four.
std::string page(int rows) {
    // The thread key is empty for every fifth row, so few threads are full: rows 16 to 19 all
    // share t4, but t1 holds only rows 4, 6 and 7. Minutes run from 10 to 59 and need no padding.
    Json messages = Json::array();
    for (int i = 0; i < rows; ++i) {
        messages.push_back(Json{{"uid", 90000 - i},
                                {"subject", "Re: quarterly numbers for the north office " + std::to_string(i / 4)},
                                {"snippet", "Thanks, I have added the figures of March and the notes from the call."},
                                {"threadKey", i % 5 == 0 ? std::string() : "t" + std::to_string(i / 4)},
                                {"fromName", "Ana Souza"},
                                {"fromAddr", "ana.souza@mail.test"},
                                {"toName", "Team"},
                                {"toAddr", "team@mail.test"},
                                {"toCount", 3},
                                {"date", "2026-03-03T09:" + std::to_string(10 + i % 50) + ":00Z"},
                                {"unread", i % 3 == 0},
                                {"flagged", i % 7 == 0},
                                {"hasAttachments", i % 4 == 0},
                                {"folder", "INBOX"},
                                {"category", "principal"}});
    }
    // The totals and the page size are fixed and do not follow `rows`; a page of 400 rows still
    // says 50.
    return Json{{"ok", true}, {"messages", messages}, {"total", 1200}, {"page", 1}, {"size", 50},
                {"counts", {{"principal", 12}, {"promocoes", 3}, {"social", 0}, {"atualizacoes", 5}}}}
        .dump();
}

// Takes both times in nanoseconds and shows them in microseconds: 300000 against 200000 gives an
// `x_floor` of 1.5, with 300 and 200 beside it. `floor` must not be zero. A second call with the
// same name replaces the earlier ratio.
void report(benchmark::State &state, const std::string &name, double subject, double floor) {
    const double ratio = subject / floor;
    bench_floor::ratios()[name] = ratio;
    state.counters["x_floor"] = ratio;
    state.counters["floor_us"] = floor / 1000.0;
    state.counters["records_us"] = subject / 1000.0;
}

// The subject parses the bytes too, so the ratio is one plus the cost of building the records
// relative to parsing. If parsing took 100 µs and the records 40 µs, it would be 1.4.
void BM_MessagesPage(benchmark::State &state) {
    const std::string bytes = page(50);
    for (auto _ : state) {
        const ormail_kit::MessagesPage p = ormail_kit::MessagesPage::fromJson(Json::parse(bytes));
        benchmark::DoNotOptimize(p.messages.data());
    }
    const double subject = bench_floor::nsPerCall([&] {
        const auto p = ormail_kit::MessagesPage::fromJson(Json::parse(bytes));
        benchmark::DoNotOptimize(p.messages.data());
    }, 200);
    const double floor = bench_floor::nsPerCall([&] {
        const Json j = Json::parse(bytes);
        // Passing the address keeps the otherwise unused parsed tree from being optimized away.
        benchmark::DoNotOptimize(&j);
    }, 200);
    report(state, "messages page of 50 rows", subject, floor);
}

// Times parsing, reading and grouping together, against parsing the same 400 rows alone. The ratio
// therefore includes the cost of `MessagesPage::fromJson` and is not that of grouping by itself.
void BM_GroupThreads(benchmark::State &state) {
    const std::string bytes = page(400);
    for (auto _ : state) {
        const auto p = ormail_kit::MessagesPage::fromJson(Json::parse(bytes));
        const auto threads = ormail_kit::MailThread::group(p.messages);
        benchmark::DoNotOptimize(threads.data());
    }
    const double subject = bench_floor::nsPerCall([&] {
        const auto p = ormail_kit::MessagesPage::fromJson(Json::parse(bytes));
        const auto threads = ormail_kit::MailThread::group(p.messages);
        benchmark::DoNotOptimize(threads.data());
    }, 40);
    const double floor = bench_floor::nsPerCall([&] {
        const Json j = Json::parse(bytes);
        benchmark::DoNotOptimize(&j);
    }, 40);
    report(state, "400 rows read and grouped", subject, floor);
}

} // namespace

// No iteration count is fixed here, so the library may call the function several times, repeating
// the `nsPerCall` runs as well.
BENCHMARK(BM_MessagesPage);
BENCHMARK(BM_GroupThreads);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of `argc` and `argv`.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Must follow the run, because `report` fills the ratios while the benchmarks execute.
    bench_floor::printRatios(40);
    return 0;
}
