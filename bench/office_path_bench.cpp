// The office path finder on the widest world (18 factory stations, two upper
// floors of four columns): a corner-to-corner route through the doors,
// against a plain breadth-first flood of the same grid (same eight moves,
// same corner rule) in the same run. Heap allocations are counted per search.

#include "bench/bench_floor.h"
#include "orvane_sales_design_tv/office/office_path.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Counts calls of the replaced `operator new` below in the whole program, so a benchmark takes the
// difference between two readings. Memory taken straight from `malloc` does not show up here.
std::size_t allocations = 0;

} // namespace

// Replaces the global operator for the whole program. `malloc(0)` may return null, which would
// look like a failure, so a request for zero bytes asks for one.
void *operator new(std::size_t n) {
    ++allocations;
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Forwards to the single form, so an array counts as one allocation.
void *operator new[](std::size_t n) { return operator new(n); }
// Memory from the operators above comes from `malloc`, so each delete form has to end in `free`;
// the sized ones have no use for the size.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

namespace sdtv = orvane_sales_design_tv;

// Eighteen stations `p0` to `p17` and the upper levels 3 and 4, each four columns wide with the
// same single room.
sdtv::Json widestLayout() {
    sdtv::Json procs = sdtv::Json::array();
    for (int i = 0; i < 18; ++i)
        procs.push_back(sdtv::Json{{"key", QStringLiteral("p%1").arg(i).toStdString()}});
    const sdtv::Json room{{"kind", "game"}, {"key", "g1"}};
    return sdtv::Json{{"v3", true},
                      {"factory", {{"available", true}, {"processes", procs}}},
                      {"upper",
                       {{{"level", 3}, {"cols", 4}, {"rooms", {room}}}, {{"level", 4}, {"cols", 4}, {"rooms", {room}}}}}};
}

// The world with the two ends of the measured route: `sx`, `sy` is the start, `gx`, `gy` the goal,
// and `reachable` the size of the area that holds both.
struct Grid {
    std::unique_ptr<sdtv::OWorld> world = sdtv::buildWorld(widestLayout());
    int sx = 0, sy = 0, gx = 0, gy = 0;
    std::size_t reachable = 0;
};

// The bounds test must come first: `flood` asks about neighbours of edge tiles, such as x = -1,
// and those must not reach the array.
bool walkable(const sdtv::OWorld &w, int x, int y) { return w.inGrid(x, y) && w.walk[w.idx(x, y)] == 1; }

// A plain breadth-first flood from (sx, sy) over the moves the finder makes;
// `queue` and `seen` are the caller's, sized to the grid. Returns the tiles reached.
std::size_t flood(const sdtv::OWorld &w, int sx, int sy, std::vector<int> &queue, std::vector<std::uint32_t> &seen,
                  std::uint32_t stamp) {
    // `queue` is never shrunk: `head` reads while `tail` writes, and afterwards the first `tail`
    // entries list all the tiles reached, which `grid` goes through again.
    std::size_t head = 0, tail = 0;
    queue[tail++] = w.idx(sx, sy);
    seen[w.idx(sx, sy)] = stamp;
    while (head < tail) {
        const int c = queue[head++];
        // Splits the index back into its tile: with a width of 100, index 205 is (5, 2).
        const int x = c % w.W, y = c / w.W;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx == 0 && dy == 0) || !walkable(w, x + dx, y + dy))
                    continue;
                // A diagonal step needs both tiles beside it free: from (5, 5) to (6, 6), both (6,
                // 5) and (5, 6) must be walkable.
                if (dx != 0 && dy != 0 && !(walkable(w, x + dx, y) && walkable(w, x, y + dy)))
                    continue;
                const int n = w.idx(x + dx, y + dy);
                if (seen[n] == stamp)
                    continue;
                // Marked when queued, not when taken out. Otherwise several neighbours could queue
                // the same tile, and a queue the size of the grid would overflow.
                seen[n] = stamp;
                queue[tail++] = n;
            }
    }
    return tail;
}

// The largest walkable area, from its tile nearest the top-left corner to
// its tile nearest the bottom-right one.
const Grid &grid() {
    static const Grid g = [] {
        Grid out;
        const sdtv::OWorld &w = *out.world;
        std::vector<int> queue(w.walk.size());
        // `seen` belongs to the flood, while `area` records which tiles an earlier flood has
        // covered. Both start at 0, so the stamps start at 1.
        std::vector<std::uint32_t> seen(w.walk.size(), 0), area(w.walk.size(), 0);
        std::uint32_t stamp = 0;
        for (int i = 0; i < static_cast<int>(w.walk.size()); ++i) {
            // A tile with an area number was reached from an earlier tile, so each area is flooded
            // once.
            if (w.walk[i] != 1 || area[i])
                continue;
            const std::size_t n = flood(w, i % w.W, i / w.W, queue, seen, ++stamp);
            for (std::size_t k = 0; k < n; ++k)
                area[queue[k]] = stamp;
            // Of two areas of equal size the first one found stays.
            if (n <= out.reachable)
                continue;
            out.reachable = n;
            // x + y measures the distance from the top-left corner: (3, 4) with 7 is nearer than
            // (10, 2) with 12. Both marks start anew for each larger area, so the two ends always
            // lie in the same one and a route exists.
            int best = 1 << 30, worst = -1;
            for (std::size_t k = 0; k < n; ++k) {
                const int x = queue[k] % w.W, y = queue[k] / w.W;
                if (x + y < best) {
                    best = x + y;
                    out.sx = x;
                    out.sy = y;
                }
                if (x + y > worst) {
                    worst = x + y;
                    out.gx = x;
                    out.gy = y;
                }
            }
        }
        return out;
    }();
    return g;
}

// The finder and the path live outside the loop and are reused, so the count shows what a repeated
// search still allocates.
void BM_Route(benchmark::State &state) {
    const Grid &g = grid();
    sdtv::OPathfinder pf(*g.world);
    sdtv::OPath path;
    pf.findInto(g.sx, g.sy, g.gx, g.gy, path);  // the path's own room, once
    // Read after the finder is built and the first search is done, so their allocations stay out
    // of the average.
    const std::size_t before = allocations;
    std::size_t searches = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pf.findInto(g.sx, g.sy, g.gx, g.gy, path));
        ++searches;
    }
    state.counters["allocs/search"] = double(allocations - before) / double(searches ? searches : 1);
    state.counters["steps"] = double(path.size());
}
BENCHMARK(BM_Route)->Unit(benchmark::kMicrosecond);

// The same route returned as a new path: one allocation for the path.
void BM_RouteNewPath(benchmark::State &state) {
    const Grid &g = grid();
    sdtv::OPathfinder pf(*g.world);
    // No search runs before this reading, so whatever the first one allocates is in the average as
    // well.
    const std::size_t before = allocations;
    std::size_t searches = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pf.find(g.sx, g.sy, g.gx, g.gy));
        ++searches;
    }
    state.counters["allocs/search"] = double(allocations - before) / double(searches ? searches : 1);
}
BENCHMARK(BM_RouteNewPath)->Unit(benchmark::kMicrosecond);

// Floods from the start of the route, so each iteration visits the whole area of `reachable`
// tiles. The buffers are made before the loop.
void BM_FloorFlood(benchmark::State &state) {
    const Grid &g = grid();
    std::vector<int> queue(g.world->walk.size());
    std::vector<std::uint32_t> seen(g.world->walk.size(), 0);
    // A new stamp for each flood makes the old marks in `seen` invalid, which saves clearing the
    // array inside the timed loop.
    std::uint32_t stamp = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(flood(*g.world, g.sx, g.sy, queue, seen, ++stamp));
    state.counters["tiles"] = double(g.reachable);
}
BENCHMARK(BM_FloorFlood)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    bench_floor::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &t = reporter.perIteration;
    // Both entries must exist: a filter on the command line can leave either benchmark out.
    if (t.count("BM_Route") && t.count("BM_FloorFlood"))
        bench_floor::ratios()["corner-to-corner route vs breadth-first flood"] = t["BM_Route"] / t["BM_FloorFlood"];
    // Best of five on a loaded machine, the same two searches.
    const Grid &g = grid();
    {
        // This second measurement has its own finder and buffers and runs whatever filter was
        // given. Both calls write into memory that is kept between them.
        sdtv::OPathfinder pf(*g.world);
        sdtv::OPath path;
        std::vector<int> queue(g.world->walk.size());
        std::vector<std::uint32_t> seen(g.world->walk.size(), 0);
        std::uint32_t stamp = 0;
        const double route = bench_floor::nsPerCall([&] { pf.findInto(g.sx, g.sy, g.gx, g.gy, path); }, 200);
        const double floor = bench_floor::nsPerCall([&] { flood(*g.world, g.sx, g.sy, queue, seen, ++stamp); }, 200);
        std::printf("best of five: route %.1f us, flood %.1f us\n", route / 1000, floor / 1000);
        bench_floor::ratios()["route vs flood, best of five"] = route / floor;
    }
    // Shows which route was measured, since its ends are searched for in the world and not fixed
    // in the code.
    std::printf("world %d x %d, route (%d, %d) to (%d, %d), %zu walkable tiles reached\n", g.world->W, g.world->H,
                g.sx, g.sy, g.gx, g.gy, g.reachable);
    bench_floor::printRatios(48);
    return 0;
}
