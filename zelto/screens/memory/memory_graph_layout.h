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
// memoryForceLayout on `threads` threads (1: the calling one alone); the
// same positions bit for bit for any count.
std::vector<double> forceLayout(int nodeCount, const std::vector<std::int32_t> &edges,
                                const std::vector<std::uint8_t> &hubs, int threads);

// A region quadtree over points in parallel arrays, rebuilt in place.
class QuadTree {
public:
    explicit QuadTree(int pointCount);
    void build(const std::vector<double> &x, const std::vector<double> &y);
    void apply(int i, const std::vector<double> &x, const std::vector<double> &y, std::vector<double> &vx,
               std::vector<double> &vy, double strength) const;
    // apply() for each point in [begin, end). Reads only the tree, x and y;
    // writes only vx[i] and vy[i] of its own points, so disjoint ranges may
    // run at once.
    void applyRange(int begin, int end, const std::vector<double> &x, const std::vector<double> &y,
                    std::vector<double> &vx, std::vector<double> &vy, double strength) const;

    static constexpr int kMaxDepth = 40;
    static constexpr std::int32_t kEmpty = -1;
    static constexpr std::int32_t kSplit = -2;
    static constexpr std::int32_t kBucket = -3;
    static constexpr std::int32_t kEmptyBody = -4;
    // A depth-first walk holds at most three waiting siblings per level.
    static constexpr int kStackSize = 4 * (kMaxDepth + 2);

    int cellsInUse() const { return used_; }
    int capacity() const { return capacity_; }
    std::int32_t marker(int cell) const { return marker_[static_cast<size_t>(cell)]; }
    int count(int cell) const { return count_[static_cast<size_t>(cell)]; }
    // The deepest level reached by the last build.
    int depth() const { return depth_; }

private:
    int cell(double left, double top, double side);
    void grow(int capacity);

    int capacity_ = 0;
    int used_ = 0;
    int depth_ = 0;
    std::vector<double> left_, top_, side_, sumX_, sumY_;
    std::vector<std::int32_t> count_, marker_, children_;
    struct alignas(64) Body {
        double cx, cy;  // centre of mass
        double open;    // side² / θ²: nearer than this, a split cell is opened
        double weight;  // the point count
        std::int32_t marker;
        std::int32_t children;  // how many of child[] are cells, in quadrant order
        std::int32_t child[4];
    };
    std::vector<Body> bodies_;  // what the walk reads, one cache line a cell
    std::vector<std::int32_t> order_, place_;  // for laying out bodies_
};

} // namespace memory_layout

} // namespace zelto
