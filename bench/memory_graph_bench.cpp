// The memory graph's force layout of 2,000 nodes against a floor measured in
// the same run: the same 300 cooling iterations of the link springs and the
// integration alone, without the repulsion. And one pan frame of the graph
// layer of a 2,000-node view drawn from its bitmap, against drawing one
// cached pixmap of the view's size.

#include "zelto/screens/memory/memory_graph.h"
#include "zelto/screens/memory/memory_graph_layout.h"
#include "zelto/screens/memory/memory_graph_view.h"

#include "bench/bench_floor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Builds the same graph on each run, since links, tags and sources all come from the index. Link
// targets stay within 0 to 1959, so each names an existing title. The first link gathers on 280
// notes, seven links each, because 7 divides 1960; the second forms a tree in which notes 2 and 3
// both link to note 1. Note 0 links to itself by the second rule.
zelto::MemoryGraph vaultGraph() {
    QList<zelto::MemoryNote> notes;
    for (int i = 0; i < 1960; ++i) {
        zelto::MemoryNote n;
        n.title = QStringLiteral("Note %1").arg(i);
        n.links = {QStringLiteral("Note %1").arg((i * 7 + 3) % 1960), QStringLiteral("Note %1").arg(i / 2)};
        n.tags = {QStringLiteral("topic%1").arg(i % 40)};
        n.sourceLabel = QStringLiteral("source%1").arg(i % 5);
        notes.append(n);
    }
    return zelto::MemoryGraph::build(notes);
}

// The link pass and the integration of the layout, nothing else.
std::vector<double> linksOnly(const zelto::MemoryLayoutJob &job) {
    const auto n = static_cast<size_t>(job.nodeCount);
    // Edges lie flat, two node indices each: edge k joins edges[2k] and edges[2k + 1].
    const size_t e = job.edges.size() / 2;
    std::vector<double> x(n), y(n), vx(n, 0.0), vy(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        // Start positions on a spiral: a fixed turn per node and a radius growing with the square
        // root of the index, so the nodes spread evenly without sharing a point. Node 0 starts at
        // about (7.07, 0).
        const double a = static_cast<double>(i) * 2.39996322972865332, r = 10 * std::sqrt(static_cast<double>(i) + 0.5);
        x[i] = r * std::cos(a);
        y[i] = r * std::sin(a);
    }
    // Both ends of an edge are counted, so a node that appears in an edge has a degree of at least
    // 1 and the divisions below can't be by zero.
    std::vector<int> degree(n, 0);
    for (const auto v : job.edges) ++degree[static_cast<size_t>(v)];
    double alpha = 1;
    // Chosen so that 300 multiplications by (1 - decay) bring alpha from 1 to 0.001. Alpha shrinks
    // before its first use, so the first pass runs at about 0.977.
    const double decay = 1 - std::pow(0.001, 1.0 / 300);
    for (int it = 0; it < 300; ++it) {
        alpha += (0 - alpha) * decay;
        for (size_t k = 0; k < e; ++k) {
            const auto s = static_cast<size_t>(job.edges[2 * k]), t = static_cast<size_t>(job.edges[2 * k + 1]);
            // The end with more links moves less. With degree 9 at s and 1 at t the bias is 0.9: t
            // takes nine tenths of the correction and s one tenth. Strength is then 1 / min(9, 1)
            // = 1, while a link between nodes of degree 4 and 6 gets 1/4.
            const double bias = static_cast<double>(degree[s]) / (degree[s] + degree[t]);
            const double strength = 1.0 / std::min(degree[s], degree[t]);
            const double rest = (job.hubs[s] || job.hubs[t]) ? 34.0 : 60.0;
            // Measured where the ends would be after their present velocities, which earlier edges
            // in this pass have already changed. The result therefore depends on the order of the
            // edges.
            double dx = (x[t] + vx[t]) - (x[s] + vx[s]), dy = (y[t] + vy[t]) - (y[s] + vy[s]);
            // Ends at the same point, as with a node linked to itself, would give a length of 0
            // and a division by zero below.
            if (dx == 0 && dy == 0) dx = dy = 1e-6;
            // Positive f pulls the ends together, negative f pushes them apart. At length 100,
            // rest 60, alpha 1 and strength 1, f is 0.4, a correction of 40 in total.
            const double l = std::sqrt(dx * dx + dy * dy), f = (l - rest) / l * alpha * strength;
            dx *= f;
            dy *= f;
            vx[t] -= dx * bias;
            vy[t] -= dy * bias;
            vx[s] += dx * (1 - bias);
            vy[s] += dy * (1 - bias);
        }
        for (size_t i = 0; i < n; ++i) {
            // A pull towards the origin that fades with alpha, then damping that keeps 70% of the
            // velocity. Positions move only here, after all the springs have been applied.
            vx[i] = (vx[i] - x[i] * 0.08 * alpha) * 0.7;
            vy[i] = (vy[i] - y[i] * 0.08 * alpha) * 0.7;
            x[i] += vx[i];
            y[i] += vy[i];
        }
    }
    return x;
}

// FNV-1a over the bytes of the positions: a change in any bit shows.
std::uint64_t checksum(const std::vector<double> &v) {
    std::uint64_t h = 1469598103934665603ull;
    for (const double d : v) {
        // memcpy gives the raw bytes without breaking aliasing rules. Since bytes are hashed and
        // not values, 0.0 and -0.0 give different sums, and so does another byte order.
        unsigned char bytes[sizeof d];
        std::memcpy(bytes, &d, sizeof d);
        for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

} // namespace

int main(int argc, char **argv) {
    // Has to be set before QApplication is constructed, which picks its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const zelto::MemoryGraph graph = vaultGraph();
    // Made once outside the timers, so both sides work on the same input and neither pays for the
    // conversion.
    const zelto::MemoryLayoutJob job = zelto::memory_layout::jobOf(graph);
    volatile double sink = 0;
    const double ours = bench_floor::nsPerCall([&] { sink = zelto::memory_layout::runLayout(job)[0]; }, 1);
    const double floor = bench_floor::nsPerCall([&] { sink = linksOnly(job)[0]; }, 1);
    (void)sink;
    std::printf("memoryForceLayout positions checksum %016llx\n",
                static_cast<unsigned long long>(checksum(zelto::memory_layout::runLayout(job))));
    std::printf("memoryForceLayout, %d nodes, %zu edges: %.1f ms (floor, links only: %.1f ms)\n", job.nodeCount,
                job.edges.size() / 2, ours / 1e6, floor / 1e6);
    bench_floor::ratios()["memoryForceLayout / links only (goal 4x)"] = ours / floor;
    // The same layout on fewer threads than the machine gives it, for a
    // machine with fewer cores (or a busy one).
    for (const int threads : {1, 2}) {
        const double few = bench_floor::nsPerCall(
            [&] { sink = zelto::memory_layout::forceLayout(job.nodeCount, job.edges, job.hubs, threads)[0]; }, 1);
        std::printf("  on %d thread(s): %.1f ms (%.2fx the floor); %d by default, %u cores\n", threads, few / 1e6,
                    few / floor, zelto::memory_layout::layoutThreads(job.nodeCount),
                    std::thread::hardware_concurrency());
    }
    // A machine without AVX-512 walks the repulsion with SSE2.
    const auto narrowPositions = zelto::memory_layout::forceLayout(job.nodeCount, job.edges, job.hubs, 1,
                                                                   zelto::memory_layout::RepulsionWalk::sse2);
    // To be held against the first checksum: equal sums mean that this walk on one thread reached
    // the same positions bit for bit.
    std::printf("  with the SSE2 walk: positions checksum %016llx\n",
                static_cast<unsigned long long>(checksum(narrowPositions)));
    // Timed with the default thread count, unlike the single-threaded run that gave the checksum
    // above.
    const double narrow = bench_floor::nsPerCall(
        [&] {
            sink = zelto::memory_layout::forceLayout(job.nodeCount, job.edges, job.hubs,
                                                     zelto::memory_layout::layoutThreads(job.nodeCount),
                                                     zelto::memory_layout::RepulsionWalk::sse2)[0];
        },
        1);
    std::printf("  with the SSE2 walk: %.1f ms (%.2fx the floor); the 512-bit walk %s here\n", narrow / 1e6,
                narrow / floor, zelto::memory_layout::hasAvx512Walk() ? "runs" : "cannot run");

    // The pan frame: the view laid out and fitted, its bitmap made, then
    // panned a little inside the bitmap's area.
    zelto::MemoryGraphView view(graph, {}, nullptr);
    view.resize(1280, 800);
    view.show();
    // The positions arrive while events are processed, so the loop keeps pumping them. After 120
    // seconds it goes on without them instead of hanging.
    QElapsedTimer wait;
    wait.start();
    while (!view.hasPositions() && wait.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    view.renderCache();
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    const double pan = bench_floor::nsPerCall(
        [&] {
            // Each call is a whole gesture, start before update. A scale of 1 leaves a pure pan of
            // 3 px, first left and then right, so the moves cancel in pairs and the view doesn't
            // drift.
            view.scaleStart(QPointF(640, 400));
            view.scaleUpdate(QPointF(640 + (step++ % 2 ? 3 : -3), 400), 1);
            frame.fill(Qt::transparent);
            QPainter p(&frame);
            view.paintGraphLayer(p);
        },
        50);
    QPixmap cached(view.size());
    cached.fill(Qt::darkGray);
    const double blit = bench_floor::nsPerCall(
        [&] {
            // The floor repeats the clearing, the painter setup and the 3 px shift of the pan
            // frame, so the ratio compares just the drawing.
            frame.fill(Qt::transparent);
            QPainter p(&frame);
            p.drawPixmap(QPointF(step++ % 2 ? 3 : -3, 0), cached);
        },
        50);
    std::printf("pan frame from the bitmap, %d nodes (valid %d): %.3f ms (floor, one cached pixmap: %.3f ms)\n",
                static_cast<int>(graph.nodes.size()), view.cacheValid() ? 1 : 0, pan / 1e6, blit / 1e6);
    bench_floor::ratios()["pan frame / one pixmap (goal 2x, 16 ms)"] = pan / blit;
    bench_floor::printRatios(44);
    return 0;
}
