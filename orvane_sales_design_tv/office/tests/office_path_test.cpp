// The office path finder: routes on hand-drawn grids, the occupied-tile cost,
// reuse of one finder, and agreement with a plain breadth-first search and a
// plain Dijkstra over random grids.

#include "orvane_sales_design_tv/office/office_path.h"
#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <queue>
#include <random>

namespace orvane_sales_design_tv {
namespace {

using sim_test::gridWorld;

std::string optText(const std::optional<OPath> &p) {
    if (!p)
        return "none";
    std::string s;
    for (const QPoint &t : *p)
        s += "(" + std::to_string(t.x()) + "," + std::to_string(t.y()) + ")";
    return s.empty() ? "empty" : s;
}

OPath pts(std::initializer_list<std::pair<int, int>> list) {
    OPath p;
    for (const auto &[x, y] : list)
        p.emplace_back(x, y);
    return p;
}

TEST(OfficePath, RoutesOnHandDrawnGrids) {
    struct Case {
        const char *name;
        std::vector<std::string> rows;
        int sx, sy, gx, gy;
        std::optional<OPath> route;
    };
    const std::vector<std::string> open = {"......", "......", "......", "......"};
    const Case cases[] = {
        {"start is the goal, even on a wall", {"#."}, 0, 0, 0, 0, OPath{}},
        {"goal on a wall", {"..#"}, 0, 0, 2, 0, std::nullopt},
        {"goal left of the grid", {"..."}, 0, 0, -1, 0, std::nullopt},
        {"goal below the grid", {"..."}, 0, 0, 0, 72, std::nullopt},
        {"a wall beside the corner forbids the diagonal", {".#", ".."}, 0, 0, 1, 1, pts({{0, 1}, {1, 1}})},
        {"walls on both sides of the corner", {".#", "#."}, 0, 0, 1, 1, std::nullopt},
        {"open floor, east then diagonal", open, 0, 0, 3, 1, pts({{1, 0}, {2, 0}, {3, 1}})},
        {"open floor, diagonals back to the corner", open, 2, 2, 0, 0, pts({{1, 1}, {0, 0}})},
        {"start on a wall walks off it", {"#.."}, 0, 0, 2, 0, pts({{1, 0}, {2, 0}})},
        {"through the one door of a wall",
         {"...#...", "...#...", ".......", "...#..."},
         0, 0, 6, 0,
         pts({{1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 1}, {6, 0}})},
        {"enclosed goal", {".....", "..###", "..#.#", "..###"}, 0, 0, 3, 2, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = gridWorld(c.rows);
        OPathfinder pf(*w);
        EXPECT_EQ(optText(pf.find(c.sx, c.sy, c.gx, c.gy)), optText(c.route));
        // The same inputs always give the same route.
        EXPECT_EQ(optText(pf.find(c.sx, c.sy, c.gx, c.gy)), optText(c.route));
    }
}

TEST(OfficePath, GoalsRefusedUpFrontLeaveTheGenerationAlone) {
    const auto w = gridWorld({"..#"});
    OPathfinder pf(*w);
    EXPECT_EQ(pf.gen, 1u);
    EXPECT_FALSE(pf.find(0, 0, 2, 0));
    EXPECT_FALSE(pf.find(0, 0, 0, 72));
    EXPECT_FALSE(pf.find(0, 0, 3, 0));
    EXPECT_TRUE(pf.find(1, 0, 1, 0));
    EXPECT_EQ(pf.gen, 1u);
    EXPECT_TRUE(pf.find(0, 0, 1, 0));
    EXPECT_EQ(pf.gen, 2u);
}

TEST(OfficePath, SearchStopsOnAWideOpenGridWithAnEnclosedGoal) {
    // 600 x 72 open tiles: more than the removal cap before the heap runs dry.
    std::vector<std::string> rows(72, std::string(600, '.'));
    rows[69].replace(590, 3, "###");
    rows[70].replace(590, 3, "#.#");
    rows[71].replace(590, 3, "###");
    const auto w = gridWorld(rows);
    OPathfinder pf(*w);
    EXPECT_FALSE(pf.find(0, 0, 591, 70));
    EXPECT_EQ(optText(pf.find(0, 0, 3, 0)), "(1,0)(2,0)(3,0)");
}

TEST(OfficePath, ExtraCostSteersButNeverForbids) {
    // One tile wide: a cost on every tile still gives the corridor.
    {
        const auto w = gridWorld({"........"});
        OPathfinder pf(*w);
        const OExtraCost everywhere = [](int, int) { return 6.0; };
        EXPECT_EQ(optText(pf.find(0, 0, 7, 0, everywhere)), optText(pf.find(0, 0, 7, 0)));
    }
    // A lane with a lay-by below it and actors standing in the lane: the
    // route takes the lay-by around them; without the cost it runs straight.
    const auto w = gridWorld({"..........", "###....###"});
    OSim sim(*w, std::make_unique<OSeededRandom>(1));
    const auto standAt = [&](qint64 id, int tx, int ty, const char *state) {
        OActorPtr a = sim._makeActor(QStringLiteral("person"), id, Json::object());
        a->x = tx * 16 + 8;
        a->y = ty * 16 + 11;
        a->visible = true;
        a->state = QString::fromLatin1(state);
        return a;
    };
    const OActorPtr mover = standAt(1, 0, 0, "arrived");
    standAt(2, 4, 0, "arrived");
    standAt(3, 5, 0, "idle");
    standAt(4, 7, 0, "walking");  // walkers are not in the way
    OPathfinder &pf = sim.pathfinder;
    EXPECT_EQ(optText(pf.find(0, 0, 9, 0)), "(1,0)(2,0)(3,0)(4,0)(5,0)(6,0)(7,0)(8,0)(9,0)");
    const OExtraCost cost = sim._occupiedCost(mover.get());
    EXPECT_EQ(optText(pf.find(0, 0, 9, 0, cost)), "(1,0)(2,0)(3,0)(4,1)(5,1)(6,0)(7,0)(8,0)(9,0)");
}

TEST(OfficePath, OccupiedCostMarksStandingVisibleActorsOnly) {
    const auto w = gridWorld({"....", "...."});
    OSim sim(*w, std::make_unique<OSeededRandom>(1));
    const auto make = [&](qint64 id, double x, double y, bool visible, const char *state) {
        OActorPtr a = sim._makeActor(QStringLiteral("agent"), id, Json::object());
        a->x = x;
        a->y = y;
        a->visible = visible;
        a->state = QString::fromLatin1(state);
        return a;
    };
    const OActorPtr self = make(1, 8, 11, true, "arrived");           // tile (0, 0), left out
    const OActorPtr seated = make(2, 24, 11, true, "arrived");        // tile (1, 0)
    make(3, 26, 12, true, "idle");                                    // tile (1, 0) again
    make(4, 40, 27, false, "arrived");                                // hidden on (2, 1)
    make(5, 40, 11, true, "walking");                                 // walking on (2, 0)
    make(6, -100, 5000, true, "arrived");                             // clamped to (0, 71)
    make(7, 36 * 16.0, 20, true, "arrived");                          // clamped to (3, 1)
    const OExtraCost cost = sim._occupiedCost(self.get());
    struct Case {
        int x, y;
        double cost;
    };
    const Case cases[] = {{0, 0, 0.0}, {1, 0, 6.0}, {2, 1, 0.0}, {3, 1, 6.0}, {0, 71, 6.0}, {2, 0, 0.0}};
    for (const Case &c : cases)
        EXPECT_EQ(cost(c.x, c.y), c.cost) << c.x << "," << c.y;
    // Without an actor left out, the first one counts too.
    EXPECT_EQ(sim._occupiedCost(nullptr)(0, 0), 6.0);
    // The costs are those of the moment the function was made.
    seated->x = 8;
    sim._removeActor(sim.agents.at(3));
    EXPECT_EQ(cost(1, 0), 6.0);
    EXPECT_EQ(sim._occupiedCost(self.get())(1, 0), 0.0);
}

// ---------------------------------------------------------------------------
// Against plain searches

struct RandomGrid {
    std::vector<std::string> rows;
    int sx, sy, gx, gy;
};

RandomGrid randomGrid(std::mt19937 &gen) {
    RandomGrid g;
    const int W = std::uniform_int_distribution<int>(2, 24)(gen);
    const int H = std::uniform_int_distribution<int>(1, 14)(gen);
    const double walls = std::uniform_real_distribution<double>(0.1, 0.45)(gen);
    std::uniform_real_distribution<double> u(0, 1);
    for (int y = 0; y < H; ++y) {
        std::string row;
        for (int x = 0; x < W; ++x)
            row += u(gen) < walls ? '#' : '.';
        g.rows.push_back(row);
    }
    g.sx = std::uniform_int_distribution<int>(0, W - 1)(gen);
    g.sy = std::uniform_int_distribution<int>(0, H - 1)(gen);
    g.gx = std::uniform_int_distribution<int>(0, W - 1)(gen);
    g.gy = std::uniform_int_distribution<int>(0, H - 1)(gen);
    return g;
}

bool walkable(const OWorld &w, int x, int y) { return w.inGrid(x, y) && w.walk[w.idx(x, y)] == 1; }

// The moves the finder may make: eight neighbours, no corner cut.
bool legalStep(const OWorld &w, QPoint from, QPoint to) {
    const int dx = to.x() - from.x(), dy = to.y() - from.y();
    if (std::abs(dx) > 1 || std::abs(dy) > 1 || (dx == 0 && dy == 0) || !walkable(w, to.x(), to.y()))
        return false;
    return dx == 0 || dy == 0 || (walkable(w, from.x() + dx, from.y()) && walkable(w, from.x(), from.y() + dy));
}

bool bfsReaches(const OWorld &w, int sx, int sy, int gx, int gy) {
    std::vector<char> seen(w.walk.size(), 0);
    std::deque<QPoint> queue{QPoint(sx, sy)};
    seen[w.idx(sx, sy)] = 1;
    while (!queue.empty()) {
        const QPoint c = queue.front();
        queue.pop_front();
        if (c == QPoint(gx, gy))
            return true;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint n(c.x() + dx, c.y() + dy);
                if (legalStep(w, c, n) && !seen[w.idx(n.x(), n.y())]) {
                    seen[w.idx(n.x(), n.y())] = 1;
                    queue.push_back(n);
                }
            }
    }
    return false;
}

double stepCost(QPoint a, QPoint b) { return a.x() != b.x() && a.y() != b.y() ? 1.414 : 1.0; }

double dijkstra(const OWorld &w, int sx, int sy, int gx, int gy) {
    std::vector<double> dist(w.walk.size(), 1e18);
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> q;
    dist[w.idx(sx, sy)] = 0;
    q.emplace(0, w.idx(sx, sy));
    while (!q.empty()) {
        const auto [d, i] = q.top();
        q.pop();
        if (d > dist[i])
            continue;
        const QPoint c(i % w.W, i / w.W);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint n(c.x() + dx, c.y() + dy);
                if (!legalStep(w, c, n))
                    continue;
                const double nd = d + stepCost(c, n);
                if (nd < dist[w.idx(n.x(), n.y())]) {
                    dist[w.idx(n.x(), n.y())] = nd;
                    q.emplace(nd, w.idx(n.x(), n.y()));
                }
            }
    }
    return dist[w.idx(gx, gy)];
}

TEST(OfficePath, RandomGridsAgreeWithPlainSearches) {
    std::mt19937 gen(20261216);
    int routes = 0, none = 0, longer = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        const RandomGrid g = randomGrid(gen);
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const auto w = gridWorld(g.rows);
        OPathfinder pf(*w);
        const std::optional<OPath> route = pf.find(g.sx, g.sy, g.gx, g.gy);
        if (g.sx == g.gx && g.sy == g.gy) {
            ASSERT_TRUE(route && route->empty());
            continue;
        }
        const bool reachable = walkable(*w, g.gx, g.gy) && bfsReaches(*w, g.sx, g.sy, g.gx, g.gy);
        ASSERT_EQ(route.has_value(), reachable);
        if (!route) {
            ++none;
            continue;
        }
        ++routes;
        ASSERT_FALSE(route->empty());
        EXPECT_EQ(route->back(), QPoint(g.gx, g.gy));
        QPoint at(g.sx, g.sy);
        double cost = 0;
        for (const QPoint &t : *route) {
            ASSERT_TRUE(legalStep(*w, at, t)) << at.x() << "," << at.y() << " to " << t.x() << "," << t.y();
            cost += stepCost(at, t);
            at = t;
        }
        // The heap orders tiles by their current cost, which an improvement
        // lowers under entries already in it, so now and then a route is a
        // little longer than the shortest; never shorter, and rarely longer.
        const double best = dijkstra(*w, g.sx, g.sy, g.gx, g.gy);
        EXPECT_GE(cost, best - 1e-3);
        longer += cost > best + 1e-3 ? 1 : 0;
    }
    EXPECT_GT(routes, 300);
    EXPECT_GT(none, 100);
    EXPECT_LT(longer * 50, routes);
}

TEST(OfficePath, OneFinderReusedGivesTheRoutesOfFreshOnes) {
    std::vector<std::string> rows;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int y = 0; y < 30; ++y) {
        std::string row;
        for (int x = 0; x < 40; ++x)
            row += u(gen) < 0.3 ? '#' : '.';
        rows.push_back(row);
    }
    const auto w = gridWorld(rows);
    OPathfinder shared(*w);
    std::uniform_int_distribution<int> col(0, 39), row(0, 29);
    // Some searches steer around a band of costly tiles.
    const OExtraCost band = [](int x, int) { return x >= 15 && x < 20 ? 3.0 : 0.0; };
    OPath reused;
    for (int i = 0; i < 300; ++i) {
        const int sx = col(gen), sy = row(gen), gx = col(gen), gy = row(gen);
        const OExtraCost &extra = i % 3 == 0 ? band : OExtraCost();
        OPathfinder fresh(*w);
        const std::string expected = optText(fresh.find(sx, sy, gx, gy, extra));
        EXPECT_EQ(optText(shared.find(sx, sy, gx, gy, extra)), expected) << i;
        const bool found = shared.findInto(sx, sy, gx, gy, reused, extra);
        EXPECT_EQ(found ? optText(reused) : "none", expected) << i;
    }
}

} // namespace
} // namespace orvane_sales_design_tv
