// The whole office bake of the demo world with 40 characters, against a floor
// of writing the same number of pixels (background plus atlas) once through
// Px::rect, in the same run.

#include "bench/bench_floor.h"
#include "orvane_sales_design_tv/office/office_bake.h"

#include <QFile>

#include <chrono>
#include <cstdio>

namespace {

namespace sdtv = orvane_sales_design_tv;

const sdtv::Json &benchLayout() {
    static const sdtv::Json layout = [] {
        QFile f(QStringLiteral(ZELTO_OFFICE_DEMO_LAYOUT));
        if (!f.open(QIODevice::ReadOnly))
            return sdtv::Json::object();
        return sdtv::Json::parse(f.readAll().toStdString())["layout"];
    }();
    return layout;
}

const std::vector<sdtv::OCharReq> &benchRequests() {
    static const std::vector<sdtv::OCharReq> reqs = [] {
        std::vector<sdtv::OCharReq> out;
        for (int i = 0; i < 40; ++i) {
            sdtv::OCharReq r;
            r.id = QStringLiteral("c%1").arg(i);
            r.kind = i % 3 ? QStringLiteral("person") : QStringLiteral("agent");
            r.seed = r.id;
            out.push_back(std::move(r));
        }
        return out;
    }();
    return reqs;
}

// The sizes the bake writes, from one bake.
const sdtv::OBaked &benchOnce() {
    static const sdtv::OBaked once = sdtv::bakeOffice(benchLayout(), benchRequests());
    return once;
}

// A bake as a worker that baked before does it (its sprite caches warm), as
// the floor runs warm from its earlier iterations. The process's first bake
// is timed on its own in main.
void BM_Bake(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(sdtv::bakeOffice(benchLayout(), benchRequests()));
}
BENCHMARK(BM_Bake)->Unit(benchmark::kMillisecond)->MinTime(3);

// The parts of the bake, to see where its time goes.
void BM_PartBackground(benchmark::State &state) {
    for (auto _ : state) {
        const auto world = sdtv::buildWorld(benchLayout());
        benchmark::DoNotOptimize(sdtv::_bakeBackground(*world));
    }
}
BENCHMARK(BM_PartBackground)->Unit(benchmark::kMillisecond);

void BM_PartCharacters(benchmark::State &state) {
    for (auto _ : state)
        for (const sdtv::OCharReq &r : benchRequests()) {
            const sdtv::CharSpec spec = sdtv::charSpec(r);
            for (const sdtv::CharPose &p : sdtv::charPoses)
                benchmark::DoNotOptimize(sdtv::drawCharFrame(spec, QStringLiteral("left"), QLatin1String(p.pose), p.frame, p.phase));
        }
}
BENCHMARK(BM_PartCharacters)->Unit(benchmark::kMillisecond);

void BM_PartBytes(benchmark::State &state) {
    const sdtv::OBaked &b = benchOnce();
    const sdtv::Px bg(b.bgW, b.bgH), atlas(b.atlasW, b.atlasH);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sdtv::_rgba(bg));
        benchmark::DoNotOptimize(sdtv::_rgba(atlas));
    }
}
BENCHMARK(BM_PartBytes)->Unit(benchmark::kMillisecond);

void BM_FloorRects(benchmark::State &state) {
    const sdtv::OBaked &b = benchOnce();
    for (auto _ : state) {
        sdtv::Px bg(b.bgW, b.bgH), atlas(b.atlasW, b.atlasH);
        bg.rect(0, 0, b.bgW, b.bgH, 0xFF808080u);
        atlas.rect(0, 0, b.atlasW, b.atlasH, 0xFF808080u);
        benchmark::DoNotOptimize(bg.pixels().data());
        benchmark::DoNotOptimize(atlas.pixels().data());
    }
}
BENCHMARK(BM_FloorRects)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // The first bake of the process: every cache of the thread empty and every buffer fresh memory.
    benchLayout();
    benchRequests();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sdtv::bakeOffice(benchLayout(), benchRequests()));
    const double firstBake = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bench_floor::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &t = reporter.perIteration;
    if (t.count("BM_Bake") && t.count("BM_FloorRects"))
        bench_floor::ratios()["office bake (40 characters) vs rect floor"] = t["BM_Bake"] / t["BM_FloorRects"];
    if (t.count("BM_FloorRects"))
        bench_floor::ratios()["first bake of the process vs rect floor"] = firstBake / t["BM_FloorRects"];
    const sdtv::OBaked &b = benchOnce();
    std::printf("first bake of the process: %.1f ms\n", firstBake * 1000);
    std::printf("background %d x %d, atlas %d x %d, %zu sprites\n", b.bgW, b.bgH, b.atlasW, b.atlasH, b.rects.size());
    bench_floor::printRatios(44);
    return 0;
}
