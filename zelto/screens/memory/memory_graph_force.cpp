#include "zelto/screens/memory/memory_graph_layout.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The walk with 512-bit registers, chosen at run time. Only where the
// compiler can be told not to fuse a multiply and an add, which would change
// the bits.
#if defined(__x86_64__) && defined(__clang__)
#include <immintrin.h>
#define ZELTO_WIDE_WALK 1
#endif

namespace zelto {

namespace memory_layout {

std::vector<double> pack(const std::vector<double> &x, const std::vector<double> &y) {
    std::vector<double> out(x.size() * 2);
    for (size_t i = 0; i < x.size(); ++i) {
        out[2 * i] = x[i];
        out[2 * i + 1] = y[i];
    }
    return out;
}

bool hasAvx512Walk() {
#if defined(ZELTO_WIDE_WALK)
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
#else
    return false;
#endif
}

RepulsionWalk fastestWalk() { return hasAvx512Walk() ? RepulsionWalk::avx512 : RepulsionWalk::sse2; }

QuadTree::QuadTree(int pointCount, RepulsionWalk walk) : wide_(walk == RepulsionWalk::avx512 && hasAvx512Walk()) {
    const auto n = static_cast<size_t>(std::max(pointCount, 0));
    capacity_ = std::max(4 * pointCount, 64);
    cells_.resize(static_cast<size_t>(capacity_));
    blocks_.resize(static_cast<size_t>(capacity_ / 2 + 1));
    order_.resize(n);
    spare_.resize(n);
    px_.resize(n);
    py_.resize(n);
    spareX_.resize(n);
    spareY_.resize(n);
    quadrant_.resize(n);
}

int QuadTree::count(int cell) const {
    const std::int32_t point = cells_[static_cast<size_t>(cell)].point;
    return point >= 0 ? 1 : point == -1 ? 0 : -point;
}

int QuadTree::cell() {
    // Grows only by doubling, keeping the cells in use.
    if (used_ == capacity_) {
        capacity_ *= 2;
        cells_.resize(static_cast<size_t>(capacity_));
        // Each split cell has two quadrants or more, so at most half of the
        // cells are split ones with a block; one more for the root's.
        blocks_.resize(static_cast<size_t>(capacity_ / 2 + 1));
    }
    return used_++;
}

void QuadTree::build(const std::vector<double> &x, const std::vector<double> &y) {
    used_ = 0;
    depth_ = 0;
    const auto n = static_cast<std::int32_t>(x.size());
    if (static_cast<size_t>(n) > order_.size()) {
        // More points than the tree was made for: room for them once.
        const auto m = static_cast<size_t>(n);
        order_.resize(m);
        spare_.resize(m);
        px_.resize(m);
        py_.resize(m);
        spareX_.resize(m);
        spareY_.resize(m);
        quadrant_.resize(m);
    }
    if (n == 0) {
        cells_[static_cast<size_t>(cell())] = {0, 0, -1, 1, -1};
        return;
    }
    double minX = x[0], minY = y[0], maxX = x[0], maxY = y[0];
    for (std::int32_t i = 1; i < n; ++i) {
        const auto u = static_cast<size_t>(i);
        minX = std::min(minX, x[u]);
        maxX = std::max(maxX, x[u]);
        minY = std::min(minY, y[u]);
        maxY = std::max(maxY, y[u]);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const auto u = static_cast<size_t>(i);
        order_[u] = i;
        px_[u] = x[u];
        py_[u] = y[u];
    }
    // The first point of the root is added to zero sums; a cell that keeps
    // the first point of its parent takes its coordinates as they are.
    // Block 0 holds the root alone; each split cell gets the next free one
    // for its quadrants, filled as they are made (that is, in walk order).
    blocks_[0] = Block{};
    blocksUsed_ = 1;
    make({minX, minY, std::max(maxX - minX, maxY - minY) + 0.001, 0, n, 0, -1, 0, 0});
}

// The points of a cell lie in one of two sets of arrays and its quadrants'
// in the other, the root's in the first; each leaf and bucket leaves its
// points in order_, which ends in the tree's order. Top down and depth first:
// each cell's points stay in index order, so its sums add them up in the
// order they would be inserted one by one. The walk's order is the order
// cells are made in, a cell and then its quadrants, the last first; a cell's
// `next` is the first cell made after everything inside it.
void QuadTree::make(const Span &p) {
    const int c = cell();
    const int slot = blocks_[static_cast<size_t>(p.block)].count++;
    depth_ = std::max(depth_, p.level);
    const std::int32_t *const ord = p.set == 0 ? order_.data() : spare_.data();
    const double *const px = p.set == 0 ? px_.data() : spareX_.data();
    const double *const py = p.set == 0 ? py_.data() : spareY_.data();
    const auto begin = static_cast<size_t>(p.begin), end = static_cast<size_t>(p.end);
    const std::int32_t first = ord[begin];
    const bool inherited = first == p.parentFirst;
    const std::int32_t count = p.end - p.begin;
    if (count == 1) {
        leaf(c, p.block, slot, first, inherited ? px[begin] : 0.0 + px[begin], inherited ? py[begin] : 0.0 + py[begin]);
        order_[begin] = first;
        return;
    }
    // Each point's quadrant (low two bits) and its place among that
    // quadrant's points (the rest).
    std::uint32_t *const quadrant = quadrant_.data();
    double left = p.left, top = p.top, side = p.side;
    std::int32_t level = p.level;
    // The sums, and the quadrants at this cell's own level as they go.
    double sx = inherited ? px[begin] : 0.0 + px[begin];
    double sy = inherited ? py[begin] : 0.0 + py[begin];
    double half = side / 2;
    std::uint64_t sizes = 0;  // four counts of 16 bits
    if (level < kMaxDepth && count < 0x10000) {
        const double midX = left + half, midY = top + half;
        {
            const unsigned q = (px[begin] >= midX ? 1u : 0u) + (py[begin] >= midY ? 2u : 0u);
            quadrant[begin] = q;
            sizes += std::uint64_t{1} << (16 * q);
        }
        for (size_t k = begin + 1; k < end; ++k) {
            sx += px[k];
            sy += py[k];
            const unsigned q = (px[k] >= midX ? 1u : 0u) + (py[k] >= midY ? 2u : 0u);
            quadrant[k] = q | static_cast<std::uint32_t>(((sizes >> (16 * q)) & 0xffff) << 2);
            sizes += std::uint64_t{1} << (16 * q);
        }
    } else {
        for (size_t k = begin + 1; k < end; ++k) {
            sx += px[k];
            sy += py[k];
        }
    }
    {
        Cell &out = cells_[static_cast<size_t>(c)];
        Block &home = blocks_[static_cast<size_t>(p.block)];
        out.point = -count;
        out.cx = sx / count;
        out.cy = sy / count;
        out.open = -1;  // a bucket unless split below
        out.next = c + 1;
        home.cx[slot] = out.cx;
        home.cy[slot] = out.cy;
        home.open[slot] = -1;
        home.weight[slot] = count;
        home.child[slot] = -1;
    }
    if (level >= kMaxDepth) {
        if (p.set != 0) std::copy(ord + begin, ord + end, order_.data() + begin);
        return;
    }
    // A cell whose points all lie in one quadrant has the same points,
    // sums and centre as that quadrant's cell, and a larger opening
    // distance: a walk that does not open the one would meet the same
    // body in the other, and one that opens the lower opens the upper. So
    // such a chain is one cell here, opened as its lowest member would be,
    // with that member's quadrants. (Only the sums of the chain's top can
    // differ, in the sign of a zero, when its first point lies at -0: then
    // it stays a cell of its own.)
    const bool chainable = inherited || (!(px[begin] == 0 && std::signbit(px[begin])) &&
                                         !(py[begin] == 0 && std::signbit(py[begin])));
    std::int32_t counts[4];
    if (count < 0x10000) {
        for (int q = 0; q < 4; ++q) counts[q] = static_cast<std::int32_t>((sizes >> (16 * q)) & 0xffff);
    } else {
        counts[0] = counts[1] = counts[2] = counts[3] = 0;
        const double midX = left + half, midY = top + half;
        for (size_t k = begin; k < end; ++k) {
            const int q = (px[k] >= midX ? 1 : 0) + (py[k] >= midY ? 2 : 0);
            quadrant[k] = static_cast<std::uint32_t>(q) | static_cast<std::uint32_t>(counts[q]++) << 2;
        }
    }
    for (;;) {
        int alone = -1;
        for (int q = 0; q < 4; ++q)
            if (counts[q] == count) alone = q;
        if (alone < 0 || !chainable) break;
        left += (alone % 2) * half;
        top += (alone / 2) * half;
        side = half;
        ++level;
        depth_ = std::max(depth_, level);
        if (level >= kMaxDepth) break;
        half = side / 2;
        const double midX = left + half, midY = top + half;
        counts[0] = counts[1] = counts[2] = counts[3] = 0;
        for (size_t k = begin; k < end; ++k) {
            const int q = (px[k] >= midX ? 1 : 0) + (py[k] >= midY ? 2 : 0);
            quadrant[k] = static_cast<std::uint32_t>(q) | static_cast<std::uint32_t>(counts[q]++) << 2;
        }
    }
    if (level >= kMaxDepth) {
        if (p.set != 0) std::copy(ord + begin, ord + end, order_.data() + begin);
        return;
    }
    const std::int32_t quadrants = blocksUsed_++;
    {
        Cell &out = cells_[static_cast<size_t>(c)];
        Block &home = blocks_[static_cast<size_t>(p.block)];
        out.open = side * side / 0.81;
        home.open[slot] = out.open;
        home.child[slot] = quadrants;
        blocks_[static_cast<size_t>(quadrants)] = Block{};
    }
    // Split into the quadrants, each keeping its points in index order,
    // into the other set of arrays.
    const int to = 1 - p.set;
    std::int32_t *const ordTo = to == 0 ? order_.data() : spare_.data();
    double *const xTo = to == 0 ? px_.data() : spareX_.data();
    double *const yTo = to == 0 ? py_.data() : spareY_.data();
    std::int32_t at[4];
    at[0] = p.begin;
    for (int q = 1; q < 4; ++q) at[q] = at[q - 1] + counts[q - 1];
    for (size_t k = begin; k < end; ++k) {
        const auto i = static_cast<size_t>(at[quadrant[k] & 3]) + (quadrant[k] >> 2);
        ordTo[i] = ord[k];
        xTo[i] = px[k];
        yTo[i] = py[k];
    }
    // The last quadrant is made (and walked) first; a one-point quadrant is
    // made here as a leaf.
    for (int q = 3; q >= 0; --q) {
        if (counts[q] == 0) continue;
        const auto i = static_cast<size_t>(at[q]);
        if (counts[q] == 1) {
            const std::int32_t point = ordTo[i];
            const bool keeps = point == first;
            leaf(cell(), quadrants, blocks_[static_cast<size_t>(quadrants)].count++, point,
                 keeps ? xTo[i] : 0.0 + xTo[i], keeps ? yTo[i] : 0.0 + yTo[i]);
            depth_ = std::max(depth_, level + 1);
            order_[i] = point;
            continue;
        }
        make({left + (q % 2) * half, top + (q / 2) * half, half, at[q], at[q] + counts[q], level + 1, first, to,
              quadrants});
    }
    cells_[static_cast<size_t>(c)].next = used_;
}

void QuadTree::leaf(int c, std::int32_t block, int slot, std::int32_t point, double cx, double cy) {
    // One point's centre is the point (its sum divided by one).
    Cell &out = cells_[static_cast<size_t>(c)];
    out.cx = cx;
    out.cy = cy;
    out.open = -1;
    out.next = c + 1;
    out.point = point;
    Block &home = blocks_[static_cast<size_t>(block)];
    home.cx[slot] = cx;
    home.cy[slot] = cy;
    home.open[slot] = -1;
    home.weight[slot] = 1;
    home.child[slot] = -1;
}

// The repulsion on a point is a depth-first walk, the last quadrant first,
// in which each accepted cell is added in turn to what the point already
// has. Neighbouring points (a group of kGroup, taken in the tree's order)
// walk together: the group goes through the cells in the walk's order and
// enters a cell when one of its points opens it, while each point takes part
// only in the cells of its own walk (a point that does not open a cell sits
// out everything inside it). So every point meets exactly its own cells, in
// its own order; the group notes which of its points accept each cell, and
// each point then adds up the pushes of its cells in that order.
namespace {

constexpr int kGroup = 8;
constexpr int kNoted = 256;

} // namespace

struct QuadTree::Walker {
    Walker(const Cell *cells, std::int32_t end, double strength, const double *x, const double *y, double *vx,
           double *vy)
        : cells(cells), end(end), strength(strength), x(x), y(y), vx(vx), vy(vy) {}

    const Cell *cells;
    std::int32_t end;
    double strength;
    const double *x, *y;
    double *vx, *vy;

    // The points of one group; a free place has point -1 and never takes part.
    double gx[kGroup], gy[kGroup], ax[kGroup], ay[kGroup];
    std::int32_t point[kGroup];
    double from[kGroup];  // the first cell a point takes part in again
    // The cells each point accepted so far, in its walk's order.
    std::int32_t mine[kGroup][kNoted];
    int taken[kGroup];
    int noted = 0;  // cells accepted by any point since the last add()

    void note(std::int32_t c, std::uint32_t takes) {
        if (takes == 0) return;
        for (int p = 0; p < kGroup; ++p) {
            mine[p][taken[p]] = c;
            taken[p] += static_cast<int>((takes >> p) & 1u);
        }
        if (++noted == kNoted) add();
    }

    static double weightOf(const Cell &b) { return b.point >= 0 ? 1.0 : static_cast<double>(-b.point); }

    // Adds the pushes of the cells noted for each point, in order.
    void add() {
        for (int p = 0; p < kGroup; ++p) {
            const std::int32_t *list = mine[p];
            const int n = taken[p];
            double sx = ax[p], sy = ay[p];
            const double px = gx[p], py = gy[p];
            int k = 0;
#if defined(__SSE2__)
            // Two cells a register; the sums still take them one by one.
            const __m128d ppx = _mm_set1_pd(px), ppy = _mm_set1_pd(py), s = _mm_set1_pd(strength);
            const __m128d one = _mm_set1_pd(1);
            for (; k + 1 < n; k += 2) {
                const Cell &b0 = cells[list[k]], &b1 = cells[list[k + 1]];
                const __m128d dx = _mm_sub_pd(_mm_set_pd(b1.cx, b0.cx), ppx);
                const __m128d dy = _mm_sub_pd(_mm_set_pd(b1.cy, b0.cy), ppy);
                const __m128d d2 = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
                __m128d l = d2;
                const __m128d far = _mm_cmpge_pd(d2, one);
                if (_mm_movemask_pd(far) != 3) l = _mm_or_pd(_mm_and_pd(far, d2), _mm_andnot_pd(far, _mm_sqrt_pd(d2)));
                const __m128d w = _mm_div_pd(_mm_mul_pd(_mm_set_pd(weightOf(b1), weightOf(b0)), s), l);
                double tx[2], ty[2];
                _mm_storeu_pd(tx, _mm_mul_pd(dx, w));
                _mm_storeu_pd(ty, _mm_mul_pd(dy, w));
                sx += tx[0];
                sy += ty[0];
                sx += tx[1];
                sy += ty[1];
            }
#endif
            for (; k < n; ++k) {
                const Cell &b = cells[list[k]];
                const double dx = b.cx - px;
                const double dy = b.cy - py;
                const double d2 = dx * dx + dy * dy;
                const double l = d2 >= 1 ? d2 : std::sqrt(d2);
                const double w = weightOf(b) * strength / l;
                sx += dx * w;
                sy += dy * w;
            }
            ax[p] = sx;
            ay[p] = sy;
            taken[p] = 0;
        }
        noted = 0;
    }

    // The group's walk. A point takes part from from[p] on; a cell is
    // accepted by a point that takes part, does not open it, and is neither
    // beyond 300 units from it nor at it (a point's own leaf is at d² = 0).
    void walk() {
        std::int32_t c = 0;
#if defined(__SSE2__)
        // Two points a register.
        constexpr int kPairs = kGroup / 2;
        __m128d px[kPairs], py[kPairs], start[kPairs];
        for (int q = 0; q < kPairs; ++q) {
            px[q] = _mm_loadu_pd(gx + 2 * q);
            py[q] = _mm_loadu_pd(gy + 2 * q);
            start[q] = _mm_loadu_pd(from + 2 * q);
        }
        const __m128d cutoff = _mm_set1_pd(90000), tiny = _mm_set1_pd(1e-9);
        while (c < end) {
            const Cell &b = cells[c];
            const __m128d cx = _mm_set1_pd(b.cx), cy = _mm_set1_pd(b.cy), open = _mm_set1_pd(b.open);
            const __m128d here = _mm_set1_pd(c), next = _mm_set1_pd(b.next);
            __m128d enter = _mm_setzero_pd();
            std::uint32_t takes = 0;
            for (int q = 0; q < kPairs; ++q) {
                const __m128d in = _mm_cmpge_pd(here, start[q]);
                const __m128d dx = _mm_sub_pd(cx, px[q]);
                const __m128d dy = _mm_sub_pd(cy, py[q]);
                const __m128d d2 = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
                const __m128d opened = _mm_cmpge_pd(open, d2);
                const __m128d stays = _mm_andnot_pd(opened, in);
                const __m128d near = _mm_and_pd(_mm_cmpnge_pd(d2, cutoff), _mm_cmpnle_pd(d2, tiny));
                takes |= static_cast<std::uint32_t>(_mm_movemask_pd(_mm_and_pd(stays, near))) << (2 * q);
                enter = _mm_or_pd(enter, _mm_and_pd(in, opened));
                start[q] = _mm_or_pd(_mm_and_pd(stays, next), _mm_andnot_pd(stays, start[q]));
            }
            note(c, takes);
            c = _mm_movemask_pd(enter) != 0 ? c + 1 : b.next;
        }
#else
        while (c < end) {
            const Cell &b = cells[c];
            std::uint32_t takes = 0;
            bool enter = false;
            for (int p = 0; p < kGroup; ++p) {
                const bool in = c >= from[p];
                const double dx = b.cx - gx[p];
                const double dy = b.cy - gy[p];
                const double d2 = dx * dx + dy * dy;
                // Too near for its size (θ = 0.9): its quadrants instead.
                const bool opened = b.open >= d2;
                const bool take = in & !opened & !(d2 >= 90000) & !(d2 <= 1e-9);
                takes |= static_cast<std::uint32_t>(take) << p;
                enter |= in & opened;
                from[p] = (in & !opened) ? b.next : from[p];
            }
            note(c, takes);
            c = enter ? c + 1 : b.next;
        }
#endif
        add();
    }

    template <typename PointAt>
    void group(int first, int size, PointAt pointAt) {
        for (int p = 0; p < kGroup; ++p) {
            taken[p] = 0;
            if (p < size) {
                const std::int32_t i = pointAt(first + p);
                const auto u = static_cast<size_t>(i);
                point[p] = i;
                from[p] = 0;
                gx[p] = x[u];
                gy[p] = y[u];
                ax[p] = vx[u];
                ay[p] = vy[u];
            } else {
                point[p] = -1;
                from[p] = end;  // never takes part
                gx[p] = gy[p] = ax[p] = ay[p] = 0;
            }
        }
        noted = 0;
        walk();
        for (int p = 0; p < size; ++p) {
            const auto u = static_cast<size_t>(point[p]);
            vx[u] = ax[p];
            vy[u] = ay[p];
        }
    }

    template <typename PointAt>
    void run(int count, PointAt pointAt) {
        for (int first = 0; first < count; first += kGroup) group(first, std::min(kGroup, count - first), pointAt);
    }
};

#if defined(__SSE2__)
// The block walk below with 128-bit registers, for machines without the
// 512-bit ones: the same eight points, in four pairs, the same order.
struct QuadTree::PairBlockWalker {
    static constexpr int kSize = 8;
    static constexpr int kPairs = kSize / 2;

    struct Frame {
        __m128d tx[4][kPairs], ty[4][kPairs];  // -0 where a point does not accept the quadrant
        __m128d opens[4][kPairs];              // all ones where a point opens the quadrant
        bool opened[4];                        // by any point
        std::int32_t block;
        int at, count;
    };

    static void run(const Block *blocks, double strength, const double *x, const double *y, double *vx, double *vy,
                    const std::int32_t *order, int count) {
        for (int first = 0; first < count; first += kSize) {
            const int size = std::min(kSize, count - first);
            alignas(16) double gx[kSize], gy[kSize], ax[kSize], ay[kSize];
            alignas(16) std::int64_t in[kSize];
            for (int p = 0; p < kSize; ++p) {
                if (p < size) {
                    const auto u = static_cast<size_t>(order[first + p]);
                    gx[p] = x[u];
                    gy[p] = y[u];
                    ax[p] = vx[u];
                    ay[p] = vy[u];
                    in[p] = -1;
                } else {
                    gx[p] = gy[p] = ax[p] = ay[p] = 0;
                    in[p] = 0;
                }
            }
            walk(blocks, strength, gx, gy, ax, ay, in);
            for (int p = 0; p < size; ++p) {
                const auto u = static_cast<size_t>(order[first + p]);
                vx[u] = ax[p];
                vy[u] = ay[p];
            }
        }
    }

    // The quadrants of block `at` for the points `in` (those that opened its cell).
    static inline void enter(Frame &f, const Block *blocks, std::int32_t at, const __m128d *in, const __m128d *px,
                             const __m128d *py, double strength) {
        const __m128d cutoff = _mm_set1_pd(90000), tiny = _mm_set1_pd(1e-9), one = _mm_set1_pd(1);
        const __m128d none = _mm_set1_pd(-0.0);
        const Block &b = blocks[at];
        f.block = at;
        f.at = 0;
        f.count = b.count;
        for (int k = 0; k < b.count; ++k) {
            const __m128d cx = _mm_set1_pd(b.cx[k]), cy = _mm_set1_pd(b.cy[k]), open = _mm_set1_pd(b.open[k]);
            const __m128d push = _mm_set1_pd(b.weight[k] * strength);
            __m128d any = _mm_setzero_pd();
            for (int q = 0; q < kPairs; ++q) {
                const __m128d dx = _mm_sub_pd(cx, px[q]);
                const __m128d dy = _mm_sub_pd(cy, py[q]);
                const __m128d d2 = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
                // Too near for its size (θ = 0.9): its quadrants instead;
                // beyond 300 units or at the point itself: nothing.
                const __m128d opens = _mm_and_pd(_mm_cmpge_pd(open, d2), in[q]);
                const __m128d take = _mm_and_pd(_mm_andnot_pd(opens, in[q]),
                                                _mm_and_pd(_mm_cmpnge_pd(d2, cutoff), _mm_cmpnle_pd(d2, tiny)));
                __m128d l = d2;
                const __m128d near = _mm_cmpnge_pd(d2, one);
                if (_mm_movemask_pd(_mm_and_pd(near, take)) != 0)
                    l = _mm_or_pd(_mm_and_pd(near, _mm_sqrt_pd(d2)), _mm_andnot_pd(near, d2));
                const __m128d w = _mm_div_pd(push, l);
                f.tx[k][q] = _mm_or_pd(_mm_and_pd(take, _mm_mul_pd(dx, w)), _mm_andnot_pd(take, none));
                f.ty[k][q] = _mm_or_pd(_mm_and_pd(take, _mm_mul_pd(dy, w)), _mm_andnot_pd(take, none));
                f.opens[k][q] = opens;
                any = _mm_or_pd(any, opens);
            }
            f.opened[k] = _mm_movemask_pd(any) != 0;
        }
    }

    static void walk(const Block *blocks, double strength, const double *gx, const double *gy, double *ax, double *ay,
                     const std::int64_t *points) {
        __m128d px[kPairs], py[kPairs], sx[kPairs], sy[kPairs], in[kPairs];
        for (int q = 0; q < kPairs; ++q) {
            px[q] = _mm_load_pd(gx + 2 * q);
            py[q] = _mm_load_pd(gy + 2 * q);
            sx[q] = _mm_load_pd(ax + 2 * q);
            sy[q] = _mm_load_pd(ay + 2 * q);
            in[q] = _mm_castsi128_pd(_mm_load_si128(reinterpret_cast<const __m128i *>(points + 2 * q)));
        }
        Frame stack[kMaxDepth + 3];
        int depth = 0;
        enter(stack[0], blocks, 0, in, px, py, strength);
        while (depth >= 0) {
            Frame &f = stack[depth];
            if (f.at == f.count) {
                --depth;
                continue;
            }
            const int k = f.at++;
            for (int q = 0; q < kPairs; ++q) {
                sx[q] = _mm_add_pd(sx[q], f.tx[k][q]);
                sy[q] = _mm_add_pd(sy[q], f.ty[k][q]);
            }
            if (f.opened[k]) {
                enter(stack[depth + 1], blocks, blocks[f.block].child[k], f.opens[k], px, py, strength);
                ++depth;
            }
        }
        for (int q = 0; q < kPairs; ++q) {
            _mm_store_pd(ax + 2 * q, sx[q]);
            _mm_store_pd(ay + 2 * q, sy[q]);
        }
    }
};
#endif

#if defined(ZELTO_WIDE_WALK)
// The same walk on machines with 512-bit registers, eight points to a
// register, taking the quadrants of an opened cell four at a time: their
// distances, the cells each point accepts and its pushes from them come
// first, side by side; then each quadrant in turn adds its pushes to the
// points that accept it and, where points open it, the walk goes down into
// it before the next. So each point still adds its cells' pushes in the
// order of its own walk.
struct QuadTree::BlockWalker {
    static constexpr int kSize = 8;

    // One opened cell's quadrants, as far as the walk has come through them.
    struct Frame {
        __m512d tx[4], ty[4];  // the pushes of each quadrant, -0 where a point does not accept it
        std::int32_t block;
        int at, count;
        __mmask8 opens[4];  // the points that open each quadrant
    };

    __attribute__((target("avx512f"))) static void run(const Block *blocks, double strength, const double *x,
                                                       const double *y, double *vx, double *vy,
                                                       const std::int32_t *order, int count) {
        for (int first = 0; first < count; first += kSize) {
            const int size = std::min(kSize, count - first);
            alignas(64) double gx[kSize], gy[kSize], ax[kSize], ay[kSize];
            for (int p = 0; p < kSize; ++p) {
                if (p < size) {
                    const auto u = static_cast<size_t>(order[first + p]);
                    gx[p] = x[u];
                    gy[p] = y[u];
                    ax[p] = vx[u];
                    ay[p] = vy[u];
                } else {
                    gx[p] = gy[p] = ax[p] = ay[p] = 0;
                }
            }
            walk(blocks, strength, gx, gy, ax, ay, static_cast<__mmask8>((1u << size) - 1));
            for (int p = 0; p < size; ++p) {
                const auto u = static_cast<size_t>(order[first + p]);
                vx[u] = ax[p];
                vy[u] = ay[p];
            }
        }
    }

    // The quadrants of block `at` for the points `in` (those that opened its cell).
    __attribute__((target("avx512f"), always_inline)) static inline void enter(Frame &f, const Block *blocks,
                                                                               std::int32_t at, __mmask8 in,
                                                                               __m512d px, __m512d py,
                                                                               double strength) {
#pragma clang fp contract(off)
        const __m512d cutoff = _mm512_set1_pd(90000), tiny = _mm512_set1_pd(1e-9), one = _mm512_set1_pd(1);
        const __m512d none = _mm512_set1_pd(-0.0);
        const Block &b = blocks[at];
        f.block = at;
        f.at = 0;
        f.count = b.count;
        for (int k = 0; k < 4; ++k) {
            if (k >= b.count) break;  // the places after the quadrants are never walked
            const __m512d dx = _mm512_sub_pd(_mm512_set1_pd(b.cx[k]), px);
            const __m512d dy = _mm512_sub_pd(_mm512_set1_pd(b.cy[k]), py);
            const __m512d d2 = _mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy));
            const __mmask8 opens = _mm512_mask_cmp_pd_mask(in, _mm512_set1_pd(b.open[k]), d2, _CMP_GE_OQ);
            const auto stays = static_cast<__mmask8>(in & ~opens);
            // Too near for its size (θ = 0.9): its quadrants instead;
            // beyond 300 units or at the point itself: nothing.
            const __mmask8 takes = _mm512_mask_cmp_pd_mask(stays, d2, cutoff, _CMP_NGE_UQ) &
                                   _mm512_cmp_pd_mask(d2, tiny, _CMP_NLE_UQ);
            __m512d l = d2;
            const __mmask8 near = _mm512_mask_cmp_pd_mask(takes, d2, one, _CMP_NGE_UQ);
            if (near != 0) l = _mm512_mask_sqrt_pd(l, near, d2);
            const __m512d w = _mm512_div_pd(_mm512_set1_pd(b.weight[k] * strength), l);
            f.tx[k] = _mm512_mask_mul_pd(none, takes, dx, w);
            f.ty[k] = _mm512_mask_mul_pd(none, takes, dy, w);
            f.opens[k] = opens;
        }
    }

    __attribute__((target("avx512f"))) static void walk(const Block *blocks, double strength, const double *gx,
                                                        const double *gy, double *ax, double *ay, __mmask8 points) {
#pragma clang fp contract(off)
        const __m512d px = _mm512_loadu_pd(gx), py = _mm512_loadu_pd(gy);
        __m512d sx = _mm512_loadu_pd(ax), sy = _mm512_loadu_pd(ay);
        Frame stack[kMaxDepth + 3];
        int depth = 0;
        enter(stack[0], blocks, 0, points, px, py, strength);
        while (depth >= 0) {
            Frame &f = stack[depth];
            if (f.at == f.count) {
                --depth;
                continue;
            }
            const int k = f.at++;
            sx = _mm512_add_pd(sx, f.tx[k]);
            sy = _mm512_add_pd(sy, f.ty[k]);
            if (f.opens[k] != 0) {
                enter(stack[depth + 1], blocks, blocks[f.block].child[k], f.opens[k], px, py, strength);
                ++depth;
            }
        }
        _mm512_storeu_pd(ax, sx);
        _mm512_storeu_pd(ay, sy);
    }
};
#endif

void QuadTree::apply(int i, const std::vector<double> &x, const std::vector<double> &y, std::vector<double> &vx,
                     std::vector<double> &vy, double strength) const {
    applyRange(i, i + 1, x, y, vx, vy, strength);
}

void QuadTree::applyRange(int begin, int end, const std::vector<double> &x, const std::vector<double> &y,
                          std::vector<double> &vx, std::vector<double> &vy, double strength) const {
    if (used_ == 0 || cells_[0].point == -1 || begin >= end) return;
    Walker walker(cells_.data(), used_, strength, x.data(), y.data(), vx.data(), vy.data());
    walker.run(end - begin, [begin](int k) { return static_cast<std::int32_t>(begin + k); });
}

void QuadTree::applySpan(int begin, int end, const std::vector<double> &x, const std::vector<double> &y,
                         std::vector<double> &vx, std::vector<double> &vy, double strength) const {
    if (used_ == 0 || cells_[0].point == -1 || begin >= end) return;
    const std::int32_t *order = order_.data() + begin;
#if defined(ZELTO_WIDE_WALK)
    if (wide_) {
        BlockWalker::run(blocks_.data(), strength, x.data(), y.data(), vx.data(), vy.data(), order, end - begin);
        return;
    }
#endif
#if defined(__SSE2__)
    PairBlockWalker::run(blocks_.data(), strength, x.data(), y.data(), vx.data(), vy.data(), order, end - begin);
#else
    Walker walker(cells_.data(), used_, strength, x.data(), y.data(), vx.data(), vy.data());
    walker.run(end - begin, [order](int k) { return order[k]; });
#endif
}

namespace {

// Where the threads of a layout wait for each other. Each phase of an
// iteration takes a fraction of a millisecond, so a waiting thread stays
// awake for a moment before it sleeps until the last one comes.
class Meeting {
public:
    void setParties(int parties) { parties_ = parties; }
    void arriveAndWait() {
        const unsigned phase = phase_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == parties_) {
            arrived_.store(0, std::memory_order_relaxed);
            phase_.store(phase + 1, std::memory_order_release);
            phase_.notify_all();
            return;
        }
        // A few pauses, then turns given up to whatever else is runnable
        // here (the one that is late, on a busy machine), then sleep.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        for (int spin = 1;; ++spin) {
            if (phase_.load(std::memory_order_acquire) != phase) return;
            if (spin < 64) {
#if defined(__SSE2__)
                _mm_pause();
#endif
                continue;
            }
            if (std::chrono::steady_clock::now() > until) break;
            std::this_thread::yield();
        }
        while (phase_.load(std::memory_order_acquire) == phase) phase_.wait(phase, std::memory_order_acquire);
    }

private:
    int parties_ = 1;
    std::atomic<int> arrived_{0};
    std::atomic<unsigned> phase_{0};
};

// Threads that share each iteration with the calling thread: one helper
// builds the tree while the caller applies the links (the tree reads only
// the positions, the links only move the velocities), then all of them
// apply the tree to the points in chunks taken in turn. Each point's sum is
// made by one thread alone, so the result does not depend on the count.
class LayoutCrew {
public:
    LayoutCrew(int threads, QuadTree &tree, const std::vector<double> &x, const std::vector<double> &y,
               std::vector<double> &vx, std::vector<double> &vy)
        : tree_(tree), x_(x), y_(y), vx_(vx), vy_(vy), count_(static_cast<int>(x.size())) {
        // Reserved first: only a thread that cannot start may fail below.
        helpers_.reserve(static_cast<size_t>(threads - 1));
        try {
            for (int t = 1; t < threads; ++t) helpers_.emplace_back([this, t] { help(t); });
        } catch (const std::system_error &) {
            // Fewer threads: the meetings count those that started.
        }
        const int parties = static_cast<int>(helpers_.size()) + 1;
        begin_.setParties(parties);
        built_.setParties(parties);
        charged_.setParties(parties);
        ready_.store(true, std::memory_order_release);
        ready_.notify_all();
    }
    ~LayoutCrew() {
        stop_ = true;
        begin_.arriveAndWait();
        for (std::thread &t : helpers_) t.join();
    }
    LayoutCrew(const LayoutCrew &) = delete;
    LayoutCrew &operator=(const LayoutCrew &) = delete;

    // One iteration's forces: `links` on the calling thread beside the tree's
    // build, then the repulsion of strength `strength` on all threads.
    template <typename Links> void iterate(double strength, Links &&links) {
        strength_ = strength;
        nextChunk_.store(0, std::memory_order_relaxed);
        begin_.arriveAndWait();
        links();
        if (helpers_.empty()) tree_.build(x_, y_);
        built_.arriveAndWait();
        work();
        charged_.arriveAndWait();
    }

private:
    static constexpr int kChunk = 64;

    void help(int id) {
        while (!ready_.load(std::memory_order_acquire)) ready_.wait(false, std::memory_order_acquire);
        for (;;) {
            begin_.arriveAndWait();
            if (stop_) return;
            if (id == 1) tree_.build(x_, y_);
            built_.arriveAndWait();
            work();
            charged_.arriveAndWait();
        }
    }
    void work() {
        for (;;) {
            const int begin = nextChunk_.fetch_add(1, std::memory_order_relaxed) * kChunk;
            if (begin >= count_) return;
            tree_.applySpan(begin, std::min(count_, begin + kChunk), x_, y_, vx_, vy_, strength_);
        }
    }

    QuadTree &tree_;
    const std::vector<double> &x_, &y_;
    std::vector<double> &vx_, &vy_;
    const int count_;
    // Written before a meeting, read after it.
    double strength_ = 0;
    bool stop_ = false;
    std::atomic<bool> ready_{false};
    std::atomic<int> nextChunk_{0};
    Meeting begin_, built_, charged_;
    std::vector<std::thread> helpers_;
};

// The cores this process may run on, which a container or `taskset` can
// make fewer than the machine has.
int usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}

} // namespace

int layoutThreads(int nodeCount) {
    // Below some 1,000 points a layout takes a few milliseconds and the
    // threads' start and meetings would cost about what they save. From
    // there, a helper builds each iteration's tree and shares the repulsion;
    // with more points, each thread gets some 2,500 of them.
    constexpr int kSharedFrom = 1000;
    constexpr int kPointsPerThread = 2500;
    constexpr int kMaxThreads = 8;
    const int cores = usableCores();
    if (nodeCount < kSharedFrom || cores < 2) return 1;
    return std::clamp(std::min(cores, nodeCount / kPointsPerThread), 2, kMaxThreads);
}

std::vector<double> forceLayout(int nodeCount, const std::vector<std::int32_t> &edges,
                                const std::vector<std::uint8_t> &hubs, int threads, RepulsionWalk walk) {
    const auto n = static_cast<size_t>(std::max(nodeCount, 0));
    std::vector<double> x(n), y(n);
    const double golden = std::numbers::pi * (3 - std::sqrt(5.0));
    for (size_t i = 0; i < n; ++i) {
        const double angle = static_cast<double>(i) * golden;
        const double radius = 10 * std::sqrt(static_cast<double>(i) + 0.5);
        x[i] = radius * std::cos(angle);
        y[i] = radius * std::sin(angle);
    }
    if (n < 2) return pack(x, y);

    const size_t e = edges.size() / 2;
    std::vector<double> vx(n, 0.0), vy(n, 0.0);
    std::vector<std::int32_t> degree(n, 0);
    for (size_t k = 0; k < e; ++k) {
        ++degree[static_cast<size_t>(edges[2 * k])];
        ++degree[static_cast<size_t>(edges[2 * k + 1])];
    }
    // The links in an order that keeps, for each node, the order of the
    // links at it: each link reads and moves only its two ends, so every
    // link sees the very same velocities as in the given order. Links are
    // taken in rounds, a link in the round after the latest one of the links
    // before it at either end; the links of one round share no node, so the
    // processor works on them side by side instead of waiting for each.
    std::vector<std::int32_t> round(e), roundAt(n, 0), rounds;
    for (size_t k = 0; k < e; ++k) {
        const auto s = static_cast<size_t>(edges[2 * k]), t = static_cast<size_t>(edges[2 * k + 1]);
        const std::int32_t r = std::max(roundAt[s], roundAt[t]);
        round[k] = r;
        roundAt[s] = roundAt[t] = r + 1;
        if (static_cast<size_t>(r) >= rounds.size()) rounds.resize(static_cast<size_t>(r) + 1, 0);
        ++rounds[static_cast<size_t>(r)];
    }
    std::int32_t placed = 0;
    for (std::int32_t &r : rounds) {
        const std::int32_t size = r;
        r = placed;
        placed += size;
    }
    // Each link's ends, its own number (for the nudge of coincident ends), bias, strength and rest length.
    std::vector<std::int32_t> from(e), to(e), number(e);
    std::vector<double> bias(e), strength(e), rest(e);
    for (size_t k = 0; k < e; ++k) {
        const auto at = static_cast<size_t>(rounds[static_cast<size_t>(round[k])]++);
        const auto s = static_cast<size_t>(edges[2 * k]), t = static_cast<size_t>(edges[2 * k + 1]);
        from[at] = static_cast<std::int32_t>(s);
        to[at] = static_cast<std::int32_t>(t);
        number[at] = static_cast<std::int32_t>(k);
        bias[at] = static_cast<double>(degree[s]) / (degree[s] + degree[t]);
        strength[at] = 1.0 / std::min(degree[s], degree[t]);
        rest[at] = (hubs[s] || hubs[t]) ? 34.0 : 60.0;
    }
    const double charge = n <= 400 ? -160.0 : -40.0;
    double alpha = 1;
    const double decay = 1 - std::pow(0.001, 1.0 / kIterations);
    QuadTree tree(static_cast<int>(n), walk);
    std::unique_ptr<LayoutCrew> crew;
    if (threads > 1) crew = std::make_unique<LayoutCrew>(threads, tree, x, y, vx, vy);

    for (int iteration = 0; iteration < kIterations; ++iteration) {
        alpha += (0 - alpha) * decay;
        const auto links = [&] {
            for (size_t k = 0; k < e; ++k) {
                const auto s = static_cast<size_t>(from[k]), t = static_cast<size_t>(to[k]);
                double dx = (x[t] + vx[t]) - (x[s] + vx[s]);
                double dy = (y[t] + vy[t]) - (y[s] + vy[s]);
                if (dx == 0 && dy == 0) {
                    dx = static_cast<double>(number[k] % 7 + 1) * 1e-6;
                    dy = static_cast<double>(number[k] % 5 + 1) * 1e-6;
                }
                const double l = std::sqrt(dx * dx + dy * dy);
                const double f = (l - rest[k]) / l * alpha * strength[k];
                dx *= f;
                dy *= f;
                vx[t] -= dx * bias[k];
                vy[t] -= dy * bias[k];
                vx[s] += dx * (1 - bias[k]);
                vy[s] += dy * (1 - bias[k]);
            }
        };
        const double s = charge * alpha;
        if (crew) {
            crew->iterate(s, links);
        } else {
            links();
            tree.build(x, y);
            tree.applySpan(0, static_cast<int>(n), x, y, vx, vy, s);
        }
        for (size_t i = 0; i < n; ++i) {
            vx[i] = (vx[i] - x[i] * 0.08 * alpha) * 0.7;
            vy[i] = (vy[i] - y[i] * 0.08 * alpha) * 0.7;
            x[i] += vx[i];
            y[i] += vy[i];
        }
    }
    return pack(x, y);
}

} // namespace memory_layout

std::vector<double> memoryForceLayout(int nodeCount, const std::vector<std::int32_t> &edges,
                                      const std::vector<std::uint8_t> &hubs) {
    return memory_layout::forceLayout(nodeCount, edges, hubs, memory_layout::layoutThreads(nodeCount));
}

} // namespace zelto
