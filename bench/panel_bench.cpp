// A divider drag across a grid of six panels, 1,000 pointer moves: the
// panels' rectangles and the fitness test at every move (and, as a second
// figure, the whole move with the divider shift), against equal column
// rectangles for the same sizes in the same run. Goal: within 3x of the floor
// and under 20 us a move.

#include "bench/bench_floor.h"
#include "zelto/desktop/panel_arrangement.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <cstdio>
#include <vector>

namespace {

using zelto::PanelArrangement;

constexpr int kMoves = 1000;
const QSizeF kGrid(2200, 1300);

// The pointer's offset from the drag's start at move `i`: out and back.
double offsetAt(int i) { return (i < kMoves / 2 ? i : kMoves - i) * 0.6; }

// The arrangement after each move: the outer divider on even moves, the
// first inner one on odd.
const std::vector<PanelArrangement> &drag() {
    static const std::vector<PanelArrangement> moves = [] {
        const PanelArrangement start = PanelArrangement::even({3, 3});
        std::vector<PanelArrangement> out;
        for (int i = 0; i < kMoves; ++i)
            out.push_back(i % 2 ? start.resizeInner(0, 0, kGrid, offsetAt(i)) : start.resizeOuter(0, kGrid, offsetAt(i)));
        return out;
    }();
    return moves;
}

void BM_RectsAndFitsSixPanels(benchmark::State &state) {
    const auto &moves = drag();
    for (auto _ : state) {
        for (const PanelArrangement &moved : moves) {
            const QList<QRectF> rects = moved.rects(kGrid);
            benchmark::DoNotOptimize(rects.data());
            benchmark::DoNotOptimize(moved.fits(kGrid));
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_RectsAndFitsSixPanels)->Unit(benchmark::kMicrosecond);

// The whole move: the divider shifted, then the rectangles and the test.
void BM_DividerMoveSixPanels(benchmark::State &state) {
    const PanelArrangement start = PanelArrangement::even({3, 3});
    for (auto _ : state) {
        for (int i = 0; i < kMoves; ++i) {
            const PanelArrangement moved = i % 2 ? start.resizeInner(0, 0, kGrid, offsetAt(i))
                                                 : start.resizeOuter(0, kGrid, offsetAt(i));
            const QList<QRectF> rects = moved.rects(kGrid);
            benchmark::DoNotOptimize(rects.data());
            benchmark::DoNotOptimize(moved.fits(kGrid));
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_DividerMoveSixPanels)->Unit(benchmark::kMicrosecond);

void BM_FloorEqualColumns(benchmark::State &state) {
    for (auto _ : state) {
        for (int i = 0; i < kMoves; ++i) {
            const double width = kGrid.width() - offsetAt(i) * 0.001;
            QList<QRectF> rects;
            rects.reserve(6);
            const double w = (width - 5) / 6;
            for (int j = 0; j < 6; ++j) rects << QRectF(j * (w + 1), 0, w, kGrid.height());
            benchmark::DoNotOptimize(rects.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_FloorEqualColumns)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench_floor::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &t = reporter.perIteration;
    const auto floor = t.find("BM_FloorEqualColumns");
    for (const char *name : {"BM_RectsAndFitsSixPanels", "BM_DividerMoveSixPanels"}) {
        const auto ours = t.find(name);
        if (ours == t.end() || floor == t.end() || floor->second <= 0) continue;
        std::printf("%-26s %8.3f us a move (goal under 20)   floor %8.3f us   ratio %.2f (goal within 3)\n", name,
                    ours->second / kMoves * 1e6, floor->second / kMoves * 1e6, ours->second / floor->second);
    }
    benchmark::Shutdown();
    return 0;
}
