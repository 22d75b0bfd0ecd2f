// The office path finder: routes on hand-drawn grids, the occupied-tile cost,
// reuse of one finder, agreement with a plain breadth-first search and a
// plain Dijkstra over random grids, and the same search order as a heap of
// bare tiles that reads every f from the tile.

#include "orvane_sales_design_tv/office/office_path.h"
#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <queue>
#include <random>
#include <vector>

namespace orvane_sales_design_tv {
namespace {

using sim_test::gridWorld;

// Turns a route into text so that EXPECT_EQ prints it in full on a failure. A missing route gives
// "none" and a route without steps gives "empty", so the two can't be mistaken for each other; a
// route over (1,0) and (2,0) gives "(1,0)(2,0)".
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
    // A route lists the tiles after the start, up to and including the goal. std::nullopt expects
    // no route, while an empty OPath expects success with nothing to walk.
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

// Watches gen to tell whether a search was really started. A goal on a wall, outside the grid or
// equal to the start is answered before the counter moves from 1; the first goal that needs a
// search raises it to 2.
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
    // Rings the single floor tile (591, 70) with walls. The goal itself is walkable, so it passes
    // the check made up front and the failure has to come from the search.
    rows[69].replace(590, 3, "###");
    rows[70].replace(590, 3, "#.#");
    rows[71].replace(590, 3, "###");
    const auto w = gridWorld(rows);
    OPathfinder pf(*w);
    EXPECT_FALSE(pf.find(0, 0, 591, 70));
    // The same finder must still answer correctly after a search that gave up, so nothing left
    // from that search may leak into this one.
    EXPECT_EQ(optText(pf.find(0, 0, 3, 0)), "(1,0)(2,0)(3,0)");
}

TEST(OfficePath, ExtraCostSteersButNeverForbids) {
    // One tile wide: a cost on every tile still gives the corridor.
    {
        const auto w = gridWorld({"........"});
        OPathfinder pf(*w);
        // Every step along the corridor costs 1 + 6 = 7 instead of 1, but there is no other way,
        // so the route must stay the same.
        const OExtraCost everywhere = [](int, int) { return 6.0; };
        EXPECT_EQ(optText(pf.find(0, 0, 7, 0, everywhere)), optText(pf.find(0, 0, 7, 0)));
    }
    // A lane with a lay-by below it and actors standing in the lane: the
    // route takes the lay-by around them; without the cost it runs straight.
    const auto w = gridWorld({"..........", "###....###"});
    OSim sim(*w, std::make_unique<OSeededRandom>(1));
    // Places an actor inside tile (tx, ty), with 16 units to a tile: tile (4, 0) gives x = 72 and
    // y = 11, and dividing by 16 leads back to (4, 0).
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
    // The mover is left out of its own costs. Straight on, the lane costs 9 steps plus 2 * 6 for
    // the two standing actors, 21 in all. Through the lay-by it is 7 straight steps and 2
    // diagonals, 9.828. The diagonals are allowed because occupied tiles stay walkable and merely
    // cost more.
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
    // Shares a tile with the actor before it. The expected cost there is still 6.0 and not 12.0,
    // so occupants of one tile don't add up.
    make(3, 26, 12, true, "idle");                                    // tile (1, 0) again
    make(4, 40, 27, false, "arrived");                                // hidden on (2, 1)
    make(5, 40, 11, true, "walking");                                 // walking on (2, 0)
    // Positions outside the grid are pulled to the nearest edge tile: x = -100 becomes column 0,
    // and y = 5000 would be row 312 and becomes row 71.
    make(6, -100, 5000, true, "arrived");                             // clamped to (0, 71)
    // Column 36 of a grid four tiles wide becomes column 3; y = 20 lies in row 1.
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
    // Tile (1, 0) has two occupants, and either one alone would keep its cost at 6.0. Moving the
    // first to x = 8 and removing the second empties it, so the old function must still say 6.0
    // where a new one says 0.0.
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

// Every value comes from the one generator, so a fixed seed repeats the same grids. Adding,
// dropping or reordering a draw changes this grid and all those after it, and with them the route
// counts the test checks at its end.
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

// The grid check comes first, so walk is not indexed with a tile outside the grid.
bool walkable(const OWorld &w, int x, int y) { return w.inGrid(x, y) && w.walk[w.idx(x, y)] == 1; }

// The moves the finder may make: eight neighbours, no corner cut.
bool legalStep(const OWorld &w, QPoint from, QPoint to) {
    // The tile stepped from is not checked, which lets a route walk off a start that is on a wall,
    // as the finder does.
    const int dx = to.x() - from.x(), dy = to.y() - from.y();
    if (std::abs(dx) > 1 || std::abs(dy) > 1 || (dx == 0 && dy == 0) || !walkable(w, to.x(), to.y()))
        return false;
    // A diagonal needs both tiles beside the corner: from (0,0) to (1,1), both (1,0) and (0,1)
    // must be walkable.
    return dx == 0 || dy == 0 || (walkable(w, from.x() + dx, from.y()) && walkable(w, from.x(), from.y() + dy));
}

// Answers whether a route exists, ignoring costs. The start must be inside the grid, as it is
// indexed unchecked. Tiles are marked when queued, not when taken out, so each enters the queue at
// most once and the loop ends.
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
                // legalStep has to stay first: it rejects tiles outside the grid before seen is
                // indexed with them.
                if (legalStep(w, c, n) && !seen[w.idx(n.x(), n.y())]) {
                    seen[w.idx(n.x(), n.y())] = 1;
                    queue.push_back(n);
                }
            }
    }
    return false;
}

// Uses 1.414 rather than the exact root of two, the same figure as in TileHeapSearch, so that
// costs can be compared closely.
double stepCost(QPoint a, QPoint b) { return a.x() != b.x() && a.y() != b.y() ? 1.414 : 1.0; }

// Gives the cost of the cheapest route without extra costs, or 1e18 when the goal can't be
// reached. Improved tiles are queued again instead of being updated in place, so one tile may have
// several entries.
double dijkstra(const OWorld &w, int sx, int sy, int gx, int gy) {
    std::vector<double> dist(w.walk.size(), 1e18);
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> q;
    dist[w.idx(sx, sy)] = 0;
    q.emplace(0, w.idx(sx, sy));
    while (!q.empty()) {
        const auto [d, i] = q.top();
        q.pop();
        // An entry dearer than the best known distance was overtaken by a later improvement, and
        // its tile is handled through the cheaper entry.
        if (d > dist[i])
            continue;
        // Undoes the row by row index: with W = 10, index 23 is tile (3, 2).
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
        // Handled apart because this answer holds even when the shared tile is a wall.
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
            // Checks every step from the tile before it, beginning at the start, which the route
            // itself leaves out.
            ASSERT_TRUE(legalStep(*w, at, t)) << at.x() << "," << at.y() << " to " << t.x() << "," << t.y();
            cost += stepCost(at, t);
            at = t;
        }
        // The heap orders tiles by their current cost, which an improvement
        // lowers under entries already in it, so now and then a route is a
        // little longer than the shortest; never shorter, and rarely longer.
        const double best = dijkstra(*w, g.sx, g.sy, g.gx, g.gy);
        // The margin of 1e-3 absorbs rounding, since the two sums may add the same steps in a
        // different order.
        EXPECT_GE(cost, best - 1e-3);
        longer += cost > best + 1e-3 ? 1 : 0;
    }
    // These bounds keep the test meaningful: enough trials must end in a route and enough without
    // one. The last bound keeps longer routes under one in fifty, so with 500 routes at most 9 may
    // be longer.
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
        // The conditional yields a temporary, a copy of band or an empty function, and binding it
        // to a const reference keeps it alive to the end of this pass. Every third search uses the
        // band, so searches with and without costs alternate on the shared finder.
        const OExtraCost &extra = i % 3 == 0 ? band : OExtraCost();
        OPathfinder fresh(*w);
        const std::string expected = optText(fresh.find(sx, sy, gx, gy, extra));
        EXPECT_EQ(optText(shared.find(sx, sy, gx, gy, extra)), expected) << i;
        // The reused path still holds the route of an earlier search when it is passed in, so
        // leftovers would show in the comparison. It is read only when a route was found.
        const bool found = shared.findInto(sx, sy, gx, gy, reused, extra);
        EXPECT_EQ(found ? optText(reused) : "none", expected) << i;
    }
}

// ---------------------------------------------------------------------------
// Against a heap of bare tiles

// The search as the finder has always made it: a binary heap of tiles that
// reads each tile's f from the tile at every comparison, so an improvement
// lowers the f of entries already in the heap where they stand. The finder
// must visit and answer exactly as this does: routes and tie-breaks depend on it.
struct TileHeapSearch {
    // Held by reference, so the world must outlive the search.
    const OWorld &w;
    std::vector<float> g, f;
    // A stamp is 0 for a tile not reached yet, 1 for one waiting in the heap and 2 for one already
    // expanded. The reached list keeps tiles in the order they were first reached, each once.
    std::vector<int> parent, stamp, heap, reached;
    int improvedWithTwoEntries = 0;  // improvements of a tile already twice in the heap
    // Counts the pushes of a tile since it was first reached. The first removal of a tile closes
    // it, so while its stamp is 1 none has been taken out and the count equals its entries in the
    // heap.
    std::vector<int> entries;

    explicit TileHeapSearch(const OWorld &world)
        : w(world), g(world.walk.size()), f(world.walk.size()), parent(world.walk.size()),
          stamp(world.walk.size()), entries(world.walk.size()) {}

    // Moves parents down until one is not greater than the new tile. The comparison is strict, so
    // a tile with an equal f stays below the one that was there first. The caller must set f
    // before pushing.
    void push(int t) {
        heap.push_back(t);
        std::size_t i = heap.size() - 1;
        while (i > 0 && f[std::size_t(heap[(i - 1) / 2])] > f[std::size_t(t)]) {
            heap[i] = heap[(i - 1) / 2];
            i = (i - 1) / 2;
        }
        heap[i] = t;
    }
    // Takes the front tile and sinks the last one from the top into its place. The heap must not
    // be empty.
    int pop() {
        const int top = heap.front(), last = heap.back();
        heap.pop_back();
        if (heap.empty())
            return top;
        const std::size_t n = heap.size();
        std::size_t i = 0;
        for (;;) {
            const std::size_t l = 2 * i + 1, r = l + 1;
            if (l >= n)
                break;
            // The value n means that the last tile settles here. A child must be strictly smaller
            // to move up, and the right one must also beat a chosen left one. With last at 5 and
            // both children at 4 the left moves up; with all three at 5 nothing moves. These ties
            // decide the visiting order.
            std::size_t pick = f[std::size_t(heap[l])] < f[std::size_t(last)] ? l : n;
            if (r < n && f[std::size_t(heap[r])] < (pick == l ? f[std::size_t(heap[l])] : f[std::size_t(last)]))
                pick = r;
            if (pick == n)
                break;
            heap[i] = heap[pick];
            i = pick;
        }
        heap[i] = last;
        return top;
    }
    std::optional<OPath> find(int sx, int sy, int gx, int gy, const std::vector<float> &cost) {
        // Clearing the stamps is enough to reuse the other arrays, because their values for a tile
        // are written when it is first reached and not read before that.
        std::fill(stamp.begin(), stamp.end(), 0);
        heap.clear();
        reached.clear();
        // Comes before the wall check, so a start that is also the goal gives an empty route even
        // on a wall.
        if (sx == gx && sy == gy)
            return OPath{};
        if (!w.inGrid(gx, gy) || w.walk[w.idx(gx, gy)] != 1)
            return std::nullopt;
        const int start = w.idx(sx, sy), goal = w.idx(gx, gy);
        g[std::size_t(start)] = 0, f[std::size_t(start)] = 0, parent[std::size_t(start)] = -1;
        stamp[std::size_t(start)] = 1, entries[std::size_t(start)] = 1;
        reached.push_back(start);
        push(start);
        // The order of the neighbours decides which of several equal tiles enters the heap first,
        // so changing it can change routes and the reached list.
        static constexpr int kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
        const auto free = [&](int x, int y) { return w.inGrid(x, y) && w.walk[w.idx(x, y)] == 1; };
        // Each removal counts towards the cap, including entries of closed tiles that are skipped
        // below.
        for (int pops = 0; !heap.empty() && pops < OPathfinder::kMaxPops; ++pops) {
            const int c = pop();
            if (c == goal)
                break;
            // A leftover entry of a tile that was improved after its first push; the tile was
            // expanded when an earlier entry came out.
            if (stamp[std::size_t(c)] == 2)
                continue;
            stamp[std::size_t(c)] = 2;
            const int x = c % w.W, y = c / w.W;
            for (const auto &st : kSteps) {
                const int nx = x + st[0], ny = y + st[1];
                if (!free(nx, ny) || (st[0] != 0 && st[1] != 0 && (!free(nx, y) || !free(x, ny))))
                    continue;
                const int n = w.idx(nx, ny);
                if (stamp[std::size_t(n)] == 2)
                    continue;
                // The extra cost belongs to the tile being entered. A diagonal from g = 2 onto a
                // tile costing 6 gives 2 + 1.414 + 6 = 9.414. The sum is made in double and
                // rounded to float when stored, which matters for ties.
                const double gn = double(g[std::size_t(c)]) + (st[0] != 0 && st[1] != 0 ? 1.414 : 1.0) + double(cost[std::size_t(n)]);
                if (stamp[std::size_t(n)] == 1) {
                    // An equal cost does not count as an improvement, so the parent found first is
                    // kept.
                    if (!(gn < double(g[std::size_t(n)])))
                        continue;
                    improvedWithTwoEntries += entries[std::size_t(n)] >= 2;
                } else {
                    reached.push_back(n);
                    entries[std::size_t(n)] = 0;
                }
                stamp[std::size_t(n)] = 1;
                g[std::size_t(n)] = float(gn);
                parent[std::size_t(n)] = c;
                const int ddx = std::abs(nx - gx), ddy = std::abs(ny - gy);
                // Adds the distance to the goal on open floor, without extra costs: 3 across and 1
                // down gives 4 - 0.586 = 3.414, two straight steps and one diagonal. For a tile
                // already waiting, this write also changes the f that its older entries are
                // compared by.
                f[std::size_t(n)] = float(gn + (ddx + ddy) - 0.586 * std::min(ddx, ddy));
                ++entries[std::size_t(n)];
                push(n);
            }
        }
        // Tests whether the goal was reached at all, not whether it was taken out. If the cap ends
        // the loop while the goal still waits in the heap, the best route known so far is
        // returned.
        if (stamp[std::size_t(goal)] == 0)
            return std::nullopt;
        OPath out;
        // Follows the parents from the goal back and leaves out the start, so the list has to be
        // reversed afterwards.
        for (int t = goal; t != start && t >= 0; t = parent[std::size_t(t)])
            out.emplace_back(t % w.W, t / w.W);
        std::reverse(out.begin(), out.end());
        return out;
    }
};

TEST(OfficePath, VisitsAndAnswersAsAHeapOfBareTiles) {
    std::mt19937 gen(115);
    std::uniform_real_distribution<double> u(0, 1);
    int routes = 0, improvedTwice = 0;
    for (int trial = 0; trial < 600; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        // Open grids with costs like those of people standing and of the one
        // in the way, and a few odd ones: many ties and many improvements.
        const int W = std::uniform_int_distribution<int>(2, 48)(gen);
        const int H = std::uniform_int_distribution<int>(1, 30)(gen);
        const double walls = u(gen) * 0.3;
        std::vector<std::string> rows;
        for (int y = 0; y < H; ++y) {
            std::string row;
            for (int x = 0; x < W; ++x)
                row += u(gen) < walls ? '#' : '.';
            rows.push_back(row);
        }
        const auto w = gridWorld(rows);
        std::vector<float> cost(w->walk.size(), 0.f);
        const double taken = u(gen) * 0.3;
        for (float &c : cost) {
            const double v = u(gen);
            // One draw picks the cost by range. With taken at 0.2, values below 0.2 give 6, those
            // up to 0.22 give 46, those up to 0.24 give 40, those above 0.97 give a fraction of 3,
            // and the rest 0. As taken stays below 0.3, the ranges can't overlap.
            c = v < taken ? 6.f : v < taken + 0.02 ? 46.f : v < taken + 0.04 ? 40.f : v > 0.97 ? float(u(gen) * 3) : 0.f;
        }
        OPathfinder finder(*w);
        TileHeapSearch plain(*w);
        // Both searches are reused for four queries on one grid, so state left from an earlier
        // query would show as a difference.
        for (int k = 0; k < 4; ++k) {
            const int sx = std::uniform_int_distribution<int>(0, W - 1)(gen), sy = std::uniform_int_distribution<int>(0, H - 1)(gen);
            const int gx = std::uniform_int_distribution<int>(0, W - 1)(gen), gy = std::uniform_int_distribution<int>(0, H - 1)(gen);
            OPath route;
            const bool found = finder.findInto(sx, sy, gx, gy, route, cost);
            const std::optional<OPath> expected = plain.find(sx, sy, gx, gy, cost);
            ASSERT_EQ(found ? optText(route) : "none", optText(expected)) << sx << "," << sy << " to " << gx << "," << gy;
            const std::span<const int> reached = finder.lastReached();
            // Compares the tiles in the order they were reached, which exposes a tie broken
            // differently even when both routes come out the same.
            ASSERT_EQ(std::vector<int>(reached.begin(), reached.end()), plain.reached);
            routes += found && !route.empty();
        }
        // The counter is not reset by find, so it holds the sum over the four queries.
        improvedTwice += plain.improvedWithTwoEntries;
    }
    // Of the 2400 queries, more than 1000 must give a route with at least one step, so that
    // agreement is not merely on failures.
    EXPECT_GT(routes, 1000);
    // Tiles improved while two of their entries wait in the heap, the case
    // where the most entries must take the new f.
    EXPECT_GT(improvedTwice, 200);
}

} // namespace
} // namespace orvane_sales_design_tv
