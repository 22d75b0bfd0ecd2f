/*
 * Turns a memory graph into node positions and keeps a few recent results. layoutAsync() hashes
 * the graph into a key and answers from the cache on a hit. On a miss it flattens the graph into
 * plain arrays, runs the force layout inline or on a worker depending on the node count, and
 * stores the result. The cache has no lock, so it is read before the wait and written after it,
 * outside the worker's call.
 */
#include "zelto/screens/memory/memory_graph_layout.h"

#include "framework/workers.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <deque>
#include <memory>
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

// A hit does not move its entry, so eviction goes by age of insertion and not by last use. A null
// pointer means a miss, which is what layoutAsync() tests.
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
    // The remainder keeps h below 2^30, so h * 31 stays below 2^35 and a 32-bit index times 7919
    // below 2^44: the sum fits 64 bits without signed overflow. Nodes and edges are hashed in
    // their order, so the same graph listed differently gets another key.
    for (const auto &[a, b] : graph.edges) h = (h * 31 + std::int64_t{a} * 7919 + b) % kMod;
    return QStringLiteral("%1|%2|%3").arg(graph.nodes.size()).arg(graph.edges.size()).arg(h);
}

std::vector<double> runLayout(const MemoryLayoutJob &job) {
    return memoryForceLayout(job.nodeCount, job.edges, job.hubs);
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

} // namespace memory_layout

} // namespace zelto
