// The office's A* path finder and its binary heap.

#include "orvane_sales_design_tv/office/office_path.h"

#include <algorithm>
#include <cstdlib>

namespace orvane_sales_design_tv {

namespace {

struct OpStep {
    int dx, dy;
    double cost;
};

// The neighbours in the order they are tried (the search below unrolls them).
constexpr OpStep kOpSteps[] = {
    {1, 0, 1.0}, {-1, 0, 1.0}, {0, 1, 1.0}, {0, -1, 1.0},
    {1, 1, 1.414}, {1, -1, 1.414}, {-1, 1, 1.414}, {-1, -1, 1.414},
};

// Every push follows the expansion of a neighbour, and a tile is expanded
// once per search: at most eight entries per tile, and per removal, plus the
// start. Reserving that keeps every search free of heap growth.
std::size_t opHeapBound(std::size_t tiles) {
    return std::min(8 * tiles, std::size_t(8) * OPathfinder::kMaxPops) + 1;
}

} // namespace

OPathfinder::OPathfinder(const OWorld &w) : world(w) {
    const std::size_t n = static_cast<std::size_t>(std::max(0, w.W)) * kOWorldH;
    node.assign(n, Node{});
    fOf.assign(n, 0.f);
    heap.reserve(opHeapBound(n));
    reached.assign(n, 0);
}

std::optional<OPath> OPathfinder::find(int sx, int sy, int gx, int gy, const OExtraCost &extra) {
    OPath path;
    if (!findInto(sx, sy, gx, gy, path, extra))
        return std::nullopt;
    return path;
}

bool OPathfinder::findInto(int sx, int sy, int gx, int gy, OPath &out, const OExtraCost &extra) {
    if (!extra)
        return search(sx, sy, gx, gy, out, [](int, int, int) { return 0.0; });
    return search(sx, sy, gx, gy, out, [&extra](int, int x, int y) { return extra(x, y); });
}

bool OPathfinder::findInto(int sx, int sy, int gx, int gy, OPath &out, const std::vector<float> &tileCost) {
    const float *const cost = tileCost.data();
    return search(sx, sy, gx, gy, out, [cost](int tile, int, int) { return double(cost[tile]); });
}

template <typename Extra>
bool OPathfinder::search(int sx, int sy, int gx, int gy, OPath &out, Extra extra) {
    out.clear();
    reachedCount = 0;
    if (sx == gx && sy == gy)
        return true;
    if (!walkable(gx, gy))
        return false;
    if (++gen > kMaxGen) {
        // The stamps came round: old entries would look current.
        for (Node &t : node)
            t.stamp = 0;
        gen = 1;
    }
    heap.clear();
    const int W = world.W;
    const int start = world.idx(sx, sy);
    const int goal = world.idx(gx, gy);
    Node *const nd = node.data();
    float *const fk = fOf.data();
    int *const rec = reached.data();
    std::size_t recN = 0;
    nd[start].g = 0;
    fk[start] = 0;
    const std::uint32_t seen = 2 * gen, closed = 2 * gen + 1;
    nd[start].stamp = seen;
    nd[start].parent = -1;
    rec[recN++] = start;
    _push(start);

    const std::uint8_t *walk = world.walk.data();
    const int H = world.H;
    // One neighbour: relaxed unless expanded already or reached no cheaper.
    const auto relax = [&](double gc, int c, int n, int nx, int ny, double cost) {
        Node &t = nd[n];
        const std::uint32_t was = t.stamp;
        if (was == closed)
            return;
        const double g = gc + cost + extra(n, nx, ny);
        if (was == seen) {
            if (!(g < double(t.g)))
                return;
        } else {
            rec[recN++] = n;  // the first read of this tile's cost
        }
        t.stamp = seen;
        t.g = static_cast<float>(g);
        t.parent = c;
        const int ddx = std::abs(nx - gx);
        const int ddy = std::abs(ny - gy);
        fk[n] = static_cast<float>(g + (ddx + ddy) - 0.586 * std::min(ddx, ddy));
        _push(n);
    };
    for (int pops = 0; !heap.empty() && pops < kMaxPops; ++pops) {
        const int c = _pop();
        if (c == goal)
            break;
        if (nd[c].stamp == closed)
            continue;
        nd[c].stamp = closed;
        const double gc = nd[c].g;
        const int y = c / W;
        const int x = c - y * W;
        // The neighbours in the order of kOpSteps; a diagonal needs both
        // sides it passes free, so it never cuts a corner.
        const bool e = x + 1 < W && walk[c + 1] == 1;
        const bool w = x > 0 && walk[c - 1] == 1;
        const bool s = y + 1 < H && walk[c + W] == 1;
        const bool n = y > 0 && walk[c - W] == 1;
        if (e)
            relax(gc, c, c + 1, x + 1, y, kOpSteps[0].cost);
        if (w)
            relax(gc, c, c - 1, x - 1, y, kOpSteps[1].cost);
        if (s)
            relax(gc, c, c + W, x, y + 1, kOpSteps[2].cost);
        if (n)
            relax(gc, c, c - W, x, y - 1, kOpSteps[3].cost);
        if (e && s && walk[c + W + 1] == 1)
            relax(gc, c, c + W + 1, x + 1, y + 1, kOpSteps[4].cost);
        if (e && n && walk[c - W + 1] == 1)
            relax(gc, c, c - W + 1, x + 1, y - 1, kOpSteps[5].cost);
        if (w && s && walk[c + W - 1] == 1)
            relax(gc, c, c + W - 1, x - 1, y + 1, kOpSteps[6].cost);
        if (w && n && walk[c - W - 1] == 1)
            relax(gc, c, c - W - 1, x - 1, y - 1, kOpSteps[7].cost);
    }
    reachedCount = recN;

    if (nd[goal].stamp != seen && nd[goal].stamp != closed)
        return false;
    // A parent is always a tile expanded earlier, so the chain ends at the start.
    for (int t = goal; t != start && t >= 0; t = nd[t].parent)
        out.emplace_back(t % W, t / W);
    std::reverse(out.begin(), out.end());
    return true;
}

void OPathfinder::_push(int tile) {
    heap.push_back(tile);
    std::size_t i = heap.size() - 1;
    const float *const fk = fOf.data();
    const float f = fk[tile];
    while (i > 0) {
        const std::size_t up = (i - 1) / 2;
        if (!(fk[heap[up]] > f))
            break;
        heap[i] = heap[up];
        i = up;
    }
    heap[i] = tile;
}

int OPathfinder::_pop() {
    const int top = heap.front();
    const int last = heap.back();
    heap.pop_back();
    if (heap.empty())
        return top;
    const std::size_t n = heap.size();
    int *h = heap.data();
    const float *const fk = fOf.data();
    const float f = fk[last];
    std::size_t i = 0;
    for (;;) {
        // The smaller child when it is smaller than f, the left one of equals.
        // Which child is a coin toss to predict, so it is chosen by adding a
        // comparison to the index, which compilers keep free of branches.
        const std::size_t l = 2 * i + 1;
        if (l >= n)
            break;
        const float fl = fk[h[l]];
        const bool takeL = fl < f;
        bool takeR = false;  // the right child: below f, and below the left one if that is taken
        if (l + 1 < n) {
            const float fr = fk[h[l + 1]];
            takeR = (fr < f) & (!takeL | (fr < fl));
        }
        if (!(takeL | takeR))
            break;
        const std::size_t pick = l + static_cast<std::size_t>(takeR);
        h[i] = h[pick];
        i = pick;
    }
    h[i] = last;
    return top;
}

} // namespace orvane_sales_design_tv
