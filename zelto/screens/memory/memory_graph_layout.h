#pragma once
// Where the nodes of a memory graph stand: a force-directed simulation run to
// completion (phyllotaxis start, link springs, Barnes-Hut repulsion, a pull to
// the origin, 300 cooling iterations), deterministic for one input, with a
// cache of the recent layouts. Large graphs are laid out on a worker.

#include "zelto/screens/memory/memory_graph.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace zelto {

// x of node i at 2i, y at 2i+1. Shared with the cache: read only.
using MemoryLayoutPositions = std::shared_ptr<const std::vector<double>>;

// What the worker gets: plain arrays, copied.
struct MemoryLayoutJob {
    int nodeCount = 0;
    std::vector<std::int32_t> edges;
    std::vector<std::uint8_t> hubs;
};

std::vector<double> memoryForceLayout(int nodeCount, const std::vector<std::int32_t> &edges,
                                      const std::vector<std::uint8_t> &hubs);

namespace memory_layout {

constexpr int kIterations = 300;
constexpr int kWorkerThreshold = 120;
constexpr int kCacheSize = 7;

MemoryLayoutJob jobOf(const MemoryGraph &graph);
QString layoutKey(const MemoryGraph &graph);
std::vector<double> runLayout(const MemoryLayoutJob &job);
std::vector<double> pack(const std::vector<double> &x, const std::vector<double> &y);
// The cached layout of `graph`, computed (on a worker from kWorkerThreshold
// nodes on) and stored when missing.
QCoro::Task<MemoryLayoutPositions> layoutAsync(MemoryGraph graph);

// The cache's keys, oldest first (for tests).
QStringList cachedKeys();
// How many layouts ran on a worker so far (for tests).
int workerRuns();

// How many threads lay out `nodeCount` nodes: 1 below a size where the
// threads' start and their meeting each iteration would cost more than they
// save, else up to the machine's cores.
int layoutThreads(int nodeCount);

// The two walks of the repulsion, which give the same bits: eight points at
// a time in 512-bit registers, or in pairs of 128-bit ones (plain code where
// the machine has no SSE2).
enum class RepulsionWalk { sse2, avx512 };
// Whether this build and this machine can run the 512-bit walk.
bool hasAvx512Walk();
// The walk a layout uses unless told: the 512-bit one where it can run.
RepulsionWalk fastestWalk();

// memoryForceLayout on `threads` threads (1: the calling one alone) with
// `walk` (the 512-bit one only where it can run); the same positions bit for
// bit for any count and either walk.
std::vector<double> forceLayout(int nodeCount, const std::vector<std::int32_t> &edges,
                                const std::vector<std::uint8_t> &hubs, int threads,
                                RepulsionWalk walk = fastestWalk());

// A region quadtree over points, rebuilt in place into flat arrays: a cell
// holding one point is a leaf, one holding more is split into its non-empty
// quadrants (left-top, right-top, left-bottom, right-bottom) down to
// kMaxDepth, where it stays a bucket of all its points.
class QuadTree {
public:
    // applySpan() walks with `walk` where the machine can run it, else with SSE2.
    explicit QuadTree(int pointCount, RepulsionWalk walk = fastestWalk());
    void build(const std::vector<double> &x, const std::vector<double> &y);
    // Adds the repulsion that point i feels to vx[i] and vy[i].
    void apply(int i, const std::vector<double> &x, const std::vector<double> &y, std::vector<double> &vx,
               std::vector<double> &vy, double strength) const;
    // apply() for each point in [begin, end).
    void applyRange(int begin, int end, const std::vector<double> &x, const std::vector<double> &y,
                    std::vector<double> &vx, std::vector<double> &vy, double strength) const;
    // apply() for the points at [begin, end) of the tree's own order, in
    // which neighbours follow each other. Reads only the tree, x and y;
    // writes only vx[i] and vy[i] of its own points, so disjoint ranges may
    // run at once.
    void applySpan(int begin, int end, const std::vector<double> &x, const std::vector<double> &y,
                   std::vector<double> &vx, std::vector<double> &vy, double strength) const;

    static constexpr int kMaxDepth = 40;

    int cellsInUse() const { return used_; }
    int capacity() const { return capacity_; }
    // The points inside `cell` (0 is the root).
    int count(int cell) const;
    // The deepest level reached by the last build.
    int depth() const { return depth_; }

private:
    // A cell as the walk reads it, two to a cache line. Cells are stored in
    // the order a depth-first walk meets them (a cell, then its quadrants
    // last first), so an opened cell goes on at the next one and one that is
    // not at `next`, the first cell after everything inside it.
    struct alignas(32) Cell {
        double cx, cy;  // centre of mass
        double open;    // side² / θ² for a split cell (nearer than this, it is opened), -1 else
        std::int32_t next;
        std::int32_t point;  // the point of a one-point leaf; else minus the count (-1: empty)
    };
    // The quadrants of one split cell (or the root alone, block 0) side by
    // side, in walk order, for walks that take them four at a time: the
    // centres, opening distances and weights (the points inside) of the
    // cells, and the block of a split one's quadrants (-1 for a leaf or a
    // bucket).
    struct alignas(64) Block {
        double cx[4], cy[4], open[4], weight[4];
        std::int32_t child[4];
        std::int32_t count;  // of quadrants; the places after them are zero
    };
    // A cell to be made: its square, its points (a range of order_ or of
    // spare_, as `set` says), its level, the first point of its parent (-1
    // for the root) and the block it goes into.
    struct Span {
        double left, top, side;
        std::int32_t begin, end, level, parentFirst, set, block;
    };
    struct Walker;
    struct BlockWalker;
    struct PairBlockWalker;
    int cell();
    // Makes the cell of `span` and everything inside it.
    void make(const Span &span);
    // Makes cell `c` a leaf of `point` centred at (cx, cy), in `slot` of `block`.
    void leaf(int c, std::int32_t block, int slot, std::int32_t point, double cx, double cy);

    bool wide_ = false;
    int capacity_ = 0;
    int used_ = 0;
    int depth_ = 0;
    std::int32_t blocksUsed_ = 0;
    std::vector<Cell> cells_;
    std::vector<Block> blocks_;
    // The points in tree order with their coordinates, and room to partition.
    std::vector<std::int32_t> order_, spare_;
    std::vector<double> px_, py_, spareX_, spareY_;
    std::vector<std::uint32_t> quadrant_;
};

} // namespace memory_layout

} // namespace zelto
