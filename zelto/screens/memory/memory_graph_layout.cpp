#include "zelto/screens/memory/memory_graph_layout.h"

#include "framework/workers.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>
#include <system_error>
#include <thread>
#include <utility>

namespace zelto {

namespace memory_layout {

namespace {

struct CacheEntry {
    QString key;
    MemoryLayoutPositions positions;
};

// UI loop only.
std::deque<CacheEntry> &cache() {
    static std::deque<CacheEntry> entries;
    return entries;
}

std::atomic<int> g_workerRuns{0};

MemoryLayoutPositions cached(const QString &key) {
    for (const auto &e : cache())
        if (e.key == key) return e.positions;
    return {};
}

void store(const QString &key, MemoryLayoutPositions positions) {
    auto &entries = cache();
    // A second miss of the same key replaces the value in its old place.
    for (auto &e : entries) {
        if (e.key == key) {
            e.positions = std::move(positions);
            return;
        }
    }
    while (entries.size() >= static_cast<size_t>(kCacheSize)) entries.pop_front();
    entries.push_back({key, std::move(positions)});
}

} // namespace

MemoryLayoutJob jobOf(const MemoryGraph &graph) {
    MemoryLayoutJob job;
    job.nodeCount = static_cast<int>(graph.nodes.size());
    job.edges.reserve(static_cast<size_t>(graph.edges.size()) * 2);
    for (const auto &[a, b] : graph.edges) {
        job.edges.push_back(a);
        job.edges.push_back(b);
    }
    job.hubs.reserve(static_cast<size_t>(job.nodeCount));
    for (const auto &node : graph.nodes) job.hubs.push_back(node.isHub ? 1 : 0);
    return job;
}

QString layoutKey(const MemoryGraph &graph) {
    constexpr std::int64_t kMod = std::int64_t{1} << 30;
    std::int64_t h = 17;
    for (const auto &node : graph.nodes)
        for (const QChar c : node.id) h = (h * 31 + c.unicode()) % kMod;
    for (const auto &[a, b] : graph.edges) h = (h * 31 + std::int64_t{a} * 7919 + b) % kMod;
    return QStringLiteral("%1|%2|%3").arg(graph.nodes.size()).arg(graph.edges.size()).arg(h);
}

std::vector<double> runLayout(const MemoryLayoutJob &job) {
    return memoryForceLayout(job.nodeCount, job.edges, job.hubs);
}

std::vector<double> pack(const std::vector<double> &x, const std::vector<double> &y) {
    std::vector<double> out(x.size() * 2);
    for (size_t i = 0; i < x.size(); ++i) {
        out[2 * i] = x[i];
        out[2 * i + 1] = y[i];
    }
    return out;
}

QCoro::Task<MemoryLayoutPositions> layoutAsync(MemoryGraph graph) {
    const QString key = layoutKey(graph);
    if (auto hit = cached(key)) co_return hit;
    MemoryLayoutJob job = jobOf(graph);
    std::vector<double> positions;
    if (job.nodeCount >= kWorkerThreshold) {
        g_workerRuns.fetch_add(1);
        // The job is copied into the worker's call; nothing is shared with it.
        auto running = QtConcurrent::run(framework::workers(), runLayout, std::move(job));
        positions = co_await std::move(running);
    } else {
        positions = runLayout(job);
    }
    auto shared = std::make_shared<const std::vector<double>>(std::move(positions));
    store(key, shared);
    co_return shared;
}

QStringList cachedKeys() {
    QStringList keys;
    for (const auto &e : cache()) keys.append(e.key);
    return keys;
}

int workerRuns() { return g_workerRuns.load(); }

// ---- quadtree

QuadTree::QuadTree(int pointCount) {
    grow(std::max(4 * pointCount, 64));
}

void QuadTree::grow(int capacity) {
    const auto n = static_cast<size_t>(capacity);
    left_.resize(n);
    top_.resize(n);
    side_.resize(n);
    sumX_.resize(n);
    sumY_.resize(n);
    count_.resize(n);
    marker_.resize(n);
    children_.resize(n * 4);
    capacity_ = capacity;
}

int QuadTree::cell(double left, double top, double side) {
    if (used_ == capacity_) grow(capacity_ * 2);
    const int c = used_++;
    const auto u = static_cast<size_t>(c);
    left_[u] = left;
    top_[u] = top;
    side_[u] = side;
    sumX_[u] = 0;
    sumY_[u] = 0;
    count_[u] = 0;
    marker_[u] = kEmpty;
    std::fill_n(children_.begin() + static_cast<std::ptrdiff_t>(u * 4), 4, 0);
    return c;
}

void QuadTree::build(const std::vector<double> &x, const std::vector<double> &y) {
    used_ = 0;
    depth_ = 0;
    const size_t n = x.size();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (n > 0) {
        minX = maxX = x[0];
        minY = maxY = y[0];
        for (size_t i = 1; i < n; ++i) {
            minX = std::min(minX, x[i]);
            maxX = std::max(maxX, x[i]);
            minY = std::min(minY, y[i]);
            maxY = std::max(maxY, y[i]);
        }
    }
    cell(minX, minY, std::max(maxX - minX, maxY - minY) + 0.001);
    for (size_t j = 0; j < n; ++j) {
        int c = 0;
        int level = 0;
        for (;;) {
            const auto u = static_cast<size_t>(c);
            const int before = count_[u];
            ++count_[u];
            sumX_[u] += x[j];
            sumY_[u] += y[j];
            depth_ = std::max(depth_, level);
            if (before == 0) {
                marker_[u] = static_cast<std::int32_t>(j);
                break;
            }
            if (marker_[u] == kBucket) break;
            const double half = side_[u] / 2;
            const auto quadrant = [&](size_t p) {
                int q = 0;
                if (x[p] >= left_[u] + half) q += 1;
                if (y[p] >= top_[u] + half) q += 2;
                return q;
            };
            if (marker_[u] >= 0) {
                if (level >= kMaxDepth) {
                    marker_[u] = kBucket;
                    break;
                }
                const auto g = static_cast<size_t>(marker_[u]);
                marker_[u] = kSplit;
                const int q = quadrant(g);
                const double l = left_[u] + (q % 2) * half, t = top_[u] + (q / 2) * half;
                const int child = cell(l, t, half);
                const auto cu = static_cast<size_t>(child);
                count_[cu] = 1;
                sumX_[cu] = x[g];
                sumY_[cu] = y[g];
                marker_[cu] = static_cast<std::int32_t>(g);
                children_[u * 4 + static_cast<size_t>(q)] = child;
            }
            const int q = quadrant(j);
            int child = children_[u * 4 + static_cast<size_t>(q)];
            if (child == 0) {
                // Read before cell() may grow (and move) the arrays.
                const double l = left_[u] + (q % 2) * half, t = top_[u] + (q / 2) * half;
                child = cell(l, t, half);
                children_[u * 4 + static_cast<size_t>(q)] = child;
            }
            c = child;
            ++level;
        }
    }
    // The cells in the order a walk meets them (depth first, last quadrant
    // first), so that a walk mostly reads ahead in memory.
    bodies_.resize(static_cast<size_t>(used_));
    order_.resize(static_cast<size_t>(used_));
    place_.resize(static_cast<size_t>(used_));
    int placed = 0;
    int pending = 0;
    order_[static_cast<size_t>(pending++)] = 0;
    while (pending > 0) {
        const auto u = static_cast<size_t>(order_[static_cast<size_t>(--pending)]);
        place_[u] = placed++;
        for (size_t q = 0; q < 4; ++q)
            if (const std::int32_t child = children_[u * 4 + q]; child != 0) order_[static_cast<size_t>(pending++)] = child;
    }
    for (int c = 0; c < used_; ++c) {
        const auto u = static_cast<size_t>(c);
        Body &b = bodies_[static_cast<size_t>(place_[u])];
        const int count = count_[u];
        b.cx = count > 0 ? sumX_[u] / count : 0;
        b.cy = count > 0 ? sumY_[u] / count : 0;
        b.open = side_[u] * side_[u] / 0.81;
        b.weight = count;
        b.marker = count > 0 ? marker_[u] : kEmptyBody;
        b.children = 0;
        for (size_t q = 0; q < 4; ++q) {
            const std::int32_t child = children_[u * 4 + q];
            b.child[q] = 0;
            if (child != 0) b.child[b.children++] = place_[static_cast<size_t>(child)];
        }
    }
}

void QuadTree::apply(int i, const std::vector<double> &x, const std::vector<double> &y, std::vector<double> &vx,
                     std::vector<double> &vy, double strength) const {
    applyRange(i, i + 1, x, y, vx, vy, strength);
}

void QuadTree::applyRange(int begin, int end, const std::vector<double> &x, const std::vector<double> &y,
                          std::vector<double> &vx, std::vector<double> &vy, double strength) const {
    if (begin >= end || used_ == 0 || bodies_[0].marker == kEmptyBody) return;
    const Body *bodies = bodies_.data();
    // Pushing copies all four child slots, so the stack has room for them.
    std::int32_t stack[kStackSize + 4];
    for (int i = begin; i < end; ++i) {
        // A depth-first walk, children pushed in quadrant order (and so taken
        // last quadrant first), each accepted cell added in turn to what the
        // point already has.
        const auto ui = static_cast<size_t>(i);
        const double xi = x[ui], yi = y[ui];
        double ax = vx[ui], ay = vy[ui];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Body &b = bodies[stack[--top]];
            const double dx = b.cx - xi;
            const double dy = b.cy - yi;
            const double d2 = dx * dx + dy * dy;
            const bool opened = (b.marker == kSplit) & (b.open >= d2);
            std::memcpy(&stack[top], b.child, sizeof b.child);
            // A mask, not a choice: the compiler would make a choice a branch.
            top += b.children & -static_cast<int>(opened);
            const bool skipped = (b.marker == i) | (d2 >= 90000) | (d2 <= 1e-9);
            const bool added = !(opened | skipped);
            // The push above has no branch; this one is taken for most
            // cells and spares the division of the rest.
            if (added) {
                const double l = d2 >= 1 ? d2 : std::sqrt(d2);
                const double w = b.weight * strength / l;
                ax += dx * w;
                ay += dy * w;
            }
        }
        vx[ui] = ax;
        vy[ui] = ay;
    }
}

namespace {

// Threads that apply the tree to all points once per iteration, in chunks
// taken in turn, with the calling thread as one of them. Each point's sum is
// made by one thread alone, so the result does not depend on the count.
class ChargeCrew {
public:
    ChargeCrew(int threads, const QuadTree &tree, const std::vector<double> &x, const std::vector<double> &y,
               std::vector<double> &vx, std::vector<double> &vy)
        : tree_(tree), x_(x), y_(y), vx_(vx), vy_(vy), count_(static_cast<int>(x.size())), start_(threads),
          done_(threads) {
        // Reserved first: only a thread that cannot start may fail below.
        helpers_.reserve(static_cast<size_t>(threads - 1));
        try {
            for (int t = 1; t < threads; ++t) helpers_.emplace_back([this] { help(); });
        } catch (const std::system_error &) {
            // Fewer threads: the ones missing no longer count at the meetings.
            for (auto t = static_cast<int>(helpers_.size()) + 1; t < threads; ++t) {
                start_.arrive_and_drop();
                done_.arrive_and_drop();
            }
        }
    }
    ~ChargeCrew() {
        stop_ = true;
        start_.arrive_and_wait();
        for (std::thread &t : helpers_) t.join();
    }
    ChargeCrew(const ChargeCrew &) = delete;
    ChargeCrew &operator=(const ChargeCrew &) = delete;

    void apply(double strength) {
        strength_ = strength;
        nextChunk_.store(0, std::memory_order_relaxed);
        start_.arrive_and_wait();
        work();
        done_.arrive_and_wait();
    }

private:
    static constexpr int kChunk = 64;

    void help() {
        for (;;) {
            start_.arrive_and_wait();
            if (stop_) return;
            work();
            done_.arrive_and_wait();
        }
    }
    void work() {
        for (;;) {
            const int begin = nextChunk_.fetch_add(1, std::memory_order_relaxed) * kChunk;
            if (begin >= count_) return;
            tree_.applyRange(begin, std::min(count_, begin + kChunk), x_, y_, vx_, vy_, strength_);
        }
    }

    const QuadTree &tree_;
    const std::vector<double> &x_, &y_;
    std::vector<double> &vx_, &vy_;
    const int count_;
    // Written before a meeting, read after it.
    double strength_ = 0;
    bool stop_ = false;
    std::atomic<int> nextChunk_{0};
    std::barrier<> start_, done_;
    std::vector<std::thread> helpers_;
};

} // namespace

int layoutThreads(int nodeCount) {
    constexpr int kMinNodes = 500;
    constexpr int kMaxThreads = 8;
    if (nodeCount < kMinNodes) return 1;
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(std::min(cores, nodeCount / 250), 1, kMaxThreads);
}

std::vector<double> forceLayout(int nodeCount, const std::vector<std::int32_t> &edges,
                                const std::vector<std::uint8_t> &hubs, int threads) {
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
    std::vector<double> bias(e), strength(e), rest(e);
    for (size_t k = 0; k < e; ++k) {
        const auto s = static_cast<size_t>(edges[2 * k]), t = static_cast<size_t>(edges[2 * k + 1]);
        bias[k] = static_cast<double>(degree[s]) / (degree[s] + degree[t]);
        strength[k] = 1.0 / std::min(degree[s], degree[t]);
        rest[k] = (hubs[s] || hubs[t]) ? 34.0 : 60.0;
    }
    const double charge = n <= 400 ? -160.0 : -40.0;
    double alpha = 1;
    const double decay = 1 - std::pow(0.001, 1.0 / kIterations);
    QuadTree tree(static_cast<int>(n));
    std::unique_ptr<ChargeCrew> crew;
    if (threads > 1) crew = std::make_unique<ChargeCrew>(threads, tree, x, y, vx, vy);

    for (int iteration = 0; iteration < kIterations; ++iteration) {
        alpha += (0 - alpha) * decay;
        for (size_t k = 0; k < e; ++k) {
            const auto s = static_cast<size_t>(edges[2 * k]), t = static_cast<size_t>(edges[2 * k + 1]);
            double dx = (x[t] + vx[t]) - (x[s] + vx[s]);
            double dy = (y[t] + vy[t]) - (y[s] + vy[s]);
            if (dx == 0 && dy == 0) {
                dx = static_cast<double>(k % 7 + 1) * 1e-6;
                dy = static_cast<double>(k % 5 + 1) * 1e-6;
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
        tree.build(x, y);
        const double s = charge * alpha;
        if (crew)
            crew->apply(s);
        else
            tree.applyRange(0, static_cast<int>(n), x, y, vx, vy, s);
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
