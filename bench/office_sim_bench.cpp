// One frame update of the widest office world with 120 actors, most of them
// walking, against a floor in the same run: the same 120 records stepped
// along their paths by a bare loop, with no neighbour scan, door wait or
// re-plan.

#include "bench/bench_floor.h"
#include "orvane_sales_design_tv/office/office_sim.h"

#include <cmath>
#include <cstdio>

namespace {

namespace sdtv = orvane_sales_design_tv;

// Eighteen stations and two upper levels of four columns make the world wide; the single room per
// level has the same key on both.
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

// Each benchmark builds its own, so the actors moved by one do not change the start of another.
// `world` must stand before `sim`, which is constructed from it.
struct Office {
    std::unique_ptr<sdtv::OWorld> world = sdtv::buildWorld(widestLayout());
    std::unique_ptr<sdtv::OSim> sim = std::make_unique<sdtv::OSim>(*world, std::make_unique<sdtv::OSeededRandom>(3));
    // Pointers into `world->spots`, limited by the constructor to desks and benches.
    std::vector<sdtv::OSpot *> seats;
    double now = 0;
    // Where the seat search goes on. It is never reset, so successive searches spread over the
    // seats instead of starting at the first one again.
    std::size_t next = 0;

    Office() {
        sdtv::Json live{{"agents", sdtv::Json::array()}, {"people", sdtv::Json::array()}};
        for (int i = 0; i < 60; ++i) {
            live["agents"].push_back(sdtv::Json{{"uid", 100 + i}, {"name", "a"}, {"base_department_id", i % 16}});
            live["people"].push_back(
                sdtv::Json{{"id", 500 + i}, {"name", "p"}, {"department_id", i % 16}, {"present", true}});
        }
        sim->applyData(live);
        for (sdtv::OSpot &s : world->spots)
            if (s.kind == QLatin1String("desk") || s.kind == QLatin1String("bench"))
                seats.push_back(&s);
        // The first walks are given out here, and 20 frames (a third of a second) then put the
        // actors on their way before timing starts.
        keepWalking();
        for (int i = 0; i < 20; ++i)
            frame();
    }
    // Sends everyone who stands to a seat on its own floor, so most walk.
    void keepWalking() {
        for (const sdtv::OActorPtr &a : sim->actors) {
            // Those already walking keep their path, and those riding or waiting for a lift are
            // left alone.
            if (a->state == QLatin1String("walking") || a->ride || a->liftWait)
                continue;
            // The floor is looked up from the first part of the tile, as it is from `tx` for a
            // seat below.
            const int floor = sim->_floorOfTile(sim->_tileOf(a->x, a->y).first);
            // At most one round over the seats, so the search ends even when none is free; the
            // actor then stays where it is. With 50 seats and `next` at 49 it tries seat 49, then
            // seat 0.
            for (std::size_t k = 0; k < seats.size(); ++k) {
                sdtv::OSpot *s = seats[(next++) % seats.size()];
                if (!s->claimedBy && sim->_floorOfTile(s->tx) == floor) {
                    sim->_goTo(*a, s, {});
                    break;
                }
            }
        }
    }
    void frame() {
        now += 1.0 / 60;
        sim->update(1.0 / 60, now, 0);
    }
    std::size_t walking() const {
        std::size_t n = 0;
        for (const sdtv::OActorPtr &a : sim->actors)
            n += a->state == QLatin1String("walking");
        return n;
    }
};

// The bare floor: each record moves toward its next waypoint, nothing else.
void bareStep(sdtv::OSim &sim, double dt) {
    for (const sdtv::OActorPtr &p : sim.actors) {
        sdtv::OActor &a = *p;
        // An actor at the end of its path is skipped, and its state is not changed here, so it
        // stands still until its index is set back.
        if (a.state != QLatin1String("walking") || a.pathIdx >= static_cast<int>(a.path.size()))
            continue;
        const QPoint t = a.path[static_cast<std::size_t>(a.pathIdx)];
        // The aim is a point inside the 16-pixel tile, 8 across and 11 down: tile (10, 4) gives
        // (168, 75).
        const double dx = 16.0 * t.x() + 8 - a.x, dy = 16.0 * t.y() + 11 - a.y;
        const double d = std::hypot(dx, dy);
        // Limited to the distance left, so a fast actor or a long `dt` does not overshoot the
        // waypoint.
        const double step = std::min(d, a.speed * dt);
        // Keeps the division below away from a distance of zero.
        if (d > 0.01) {
            a.x += dx / d * step;
            a.y += dy / d * step;
        }
        // `d` is the distance before this move. From 3 pixels away with a step of 1, the actor
        // gets to 2, and the next call moves on to the following waypoint.
        if (d < 2.5)
            ++a.pathIdx;
    }
}

void BM_Update(benchmark::State &state) {
    Office o;
    int n = 0;
    for (auto _ : state) {
        o.frame();
        // Once per simulated second the standing actors get a new goal, outside the measured time;
        // without it the crowd would come to rest and the update would have less to do.
        if (++n % 60 == 0) {
            state.PauseTiming();
            o.keepWalking();
            state.ResumeTiming();
        }
    }
    state.counters["actors"] = double(o.sim->actors.size());
    // A count taken after the last frame, not an average over the run.
    state.counters["walking"] = double(o.walking());
}
BENCHMARK(BM_Update)->Unit(benchmark::kMicrosecond);

void BM_BareFloor(benchmark::State &state) {
    Office o;
    int n = 0;
    for (auto _ : state) {
        bareStep(*o.sim, 1.0 / 60);
        if (++n % 60 == 0) {
            state.PauseTiming();
            // Just the index goes back, not the position: the actor heads straight from where it
            // is to its first waypoint, which works because `bareStep` looks at no walls.
            for (const sdtv::OActorPtr &a : o.sim->actors)
                a->pathIdx = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_BareFloor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    bench_floor::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &t = reporter.perIteration;
    if (t.count("BM_Update") && t.count("BM_BareFloor"))
        bench_floor::ratios()["update vs bare stepping"] = t["BM_Update"] / t["BM_BareFloor"];
    {
        // Two separate worlds, built alike from the same seed, so the updates do not move the
        // actors of the floor.
        Office o;
        Office bare;
        int n = 0;
        const double update = bench_floor::nsPerCall(
            [&] {
                // Unlike in `BM_Update`, giving out new goals every 60 calls is inside the
                // measured time here, as is setting back the paths in the floor below.
                o.frame();
                if (++n % 60 == 0)
                    o.keepWalking();
            },
            300);
        // The walkers go back along their paths every 60 steps, as in
        // BM_BareFloor: without that they all reach their ends in the first
        // round and the floor times a loop that skips every record.
        int m = 0;
        const double floor = bench_floor::nsPerCall(
            [&] {
                bareStep(*bare.sim, 1.0 / 60);
                if (++m % 60 == 0)
                    for (const sdtv::OActorPtr &a : bare.sim->actors)
                        a->pathIdx = 0;
            },
            300);
        std::printf("best of five: update %.1f us, bare stepping %.1f us, %zu actors, %zu walking\n", update / 1000,
                    floor / 1000, o.sim->actors.size(), o.walking());
        bench_floor::ratios()["update vs bare stepping, best of five"] = update / floor;
    }
    bench_floor::printRatios(48);
    return 0;
}
