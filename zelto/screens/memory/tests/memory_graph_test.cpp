// The memory graph: note topics and colours, the nodes and edges built from a
// vault, and the force layout with its cache and worker path.

#include "zelto/screens/memory/memory_graph.h"
#include "zelto/screens/memory/memory_graph_layout.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace zelto::test {
namespace {

// Sets just the fields these tests vary; a note without a vault argument is personal, which
// decides its fallback colour.
MemoryNote graphNote(QString title, QStringList links = {}, QStringList tags = {}, QString source = {},
                MemoryVault vault = MemoryVault::personal) {
    MemoryNote n;
    n.title = std::move(title);
    n.links = std::move(links);
    n.tags = std::move(tags);
    n.sourceLabel = std::move(source);
    n.vault = vault;
    return n;
}

// Keeps the node order, so comparing with a list checks the order as well as the content.
QStringList nodeIds(const MemoryGraph &g) {
    QStringList out;
    for (const auto &n : g.nodes) out.append(n.id);
    return out;
}

// Source and tags are trimmed, and repeats are dropped without regard to case with the first
// spelling kept: " Alpha " and "alpha" give one "Alpha".
TEST(MemoryGraphTopics, SourceThenFirstSixTagsWithoutNoise) {
    struct Case {
        MemoryNote note;
        QStringList topics;
    };
    // In the second row "real" is the seventh tag, and the result is empty: the cut to six comes
    // before noise is removed. The third row shows that the noise filter spares a source, since
    // "docs" stays as the source there but is dropped as a tag above.
    const std::vector<Case> cases = {
        {graphNote("a", {}, {" Alpha ", "alpha", "beta"}, " Src "), {"Src", "Alpha", "beta"}},
        {graphNote("a", {}, {"docs", "x", "lang_pt", "readme.md", "FAQ", "note", "real"}), {}},
        {graphNote("a", {}, {"ok"}, "docs"), {"docs", "ok"}},
        {graphNote("a", {}, {"src"}, "Src"), {"Src"}},
        {graphNote("a", {}, {"", "  ", "fine"}), {"fine"}},
    };
    // The joined tags are printed on failure to tell which row of the table broke.
    for (const auto &c : cases) EXPECT_EQ(memoryGraphTopics(c.note), c.topics) << c.note.tags.join(',').toStdString();
}

// Near misses matter as much as hits: "lang_en" is noise but "language" is not, and "notes.TXT" is
// noise for its ending in either case while a bare "md" is kept.
TEST(MemoryGraphTopics, NoiseWordsAndShapes) {
    const std::vector<std::pair<const char *, bool>> cases = {
        {"jp", true},       {"Orvane_System", true}, {"lang_en", true}, {"notes.TXT", true}, {"a.json", true},
        {"x.php", true},    {"q", true},             {"", true},        {"qa_promoted", true}, {"revave", true},
        {"ops", false},     {"language", false},     {"md", false},     {"tutorials", false},
    };
    for (const auto &[text, noise] : cases) EXPECT_EQ(isMemoryGraphNoise(text), noise) << text;
}

// Topic matching ignores case but compares the source with its spaces, so "src " matches the
// source "Src " and "src" does not. An empty topic matches the note too.
TEST(MemoryGraphTopics, TopicMatchAndColours) {
    const auto n = graphNote("a", {}, {"Ops"}, "Src ");
    EXPECT_TRUE(memoryNoteHasTopic(n, ""));
    EXPECT_TRUE(memoryNoteHasTopic(n, "OPS"));
    EXPECT_TRUE(memoryNoteHasTopic(n, "src "));
    EXPECT_FALSE(memoryNoteHasTopic(n, "src"));
    EXPECT_EQ(memoryNoteColor(graphNote("p")), 0xFF64748Bu);
    EXPECT_EQ(memoryNoteColor(graphNote("c", {}, {}, {}, MemoryVault::company)), 0xFF059669u);
    // A tag's colour comes before the vault's, and the next check shows a source's colour coming
    // before the tag's.
    EXPECT_EQ(memoryNoteColor(graphNote("t", {}, {"ops"})), memoryColorFor("ops"));
    EXPECT_EQ(memoryNoteColor(graphNote("s", {}, {"ops"}, "Wiki")), memoryColorFor("Wiki"));

    // By count, then by code units; the palette wraps after eight.
    QList<MemoryNote> notes = {graphNote("1", {}, {}, "b"), graphNote("2", {}, {}, " B"), graphNote("3", {}, {}, "a"),
                               graphNote("4", {}, {}, "c")};
    // Adds z0 to z5 with one note each. " B" counts with "b", which makes two and puts it first;
    // the order is then b, a, c, z0 to z5.
    for (int i = 0; i < 6; ++i) notes.append(graphNote(QString::number(10 + i), {}, {}, QStringLiteral("z%1").arg(i)));
    const auto colors = memoryGraphSourceColors(notes);
    EXPECT_EQ(colors.value("b"), 0xFFDC2626u);
    EXPECT_EQ(colors.value("a"), 0xFF0891B2u);
    EXPECT_EQ(colors.value("c"), 0xFFB45309u);
    // z4 has index 7, the last of the eight colours; z5 has index 8, which wraps to 0 and so
    // shares the colour of "b".
    EXPECT_EQ(colors.value("z4"), 0xFF4D7C0Fu);
    EXPECT_EQ(colors.value("z5"), 0xFFDC2626u);
    EXPECT_FALSE(colors.contains(""));
}

// Of the links "b", "A" and "B", the one to itself goes and the two spellings of B count once. B's
// link back to A is the same pair, so one edge remains and the degree is 1.
TEST(MemoryGraphBuild, LinksAreDeduplicatedAndNeverSelf) {
    const auto g = MemoryGraph::build({graphNote("A", {"b", "A", "B"}), graphNote("B", {"a"})});
    EXPECT_EQ(nodeIds(g), (QStringList{"a", "b"}));
    ASSERT_EQ(g.edges.size(), 1);
    EXPECT_EQ(g.edges[0], std::make_pair(0, 1));
    EXPECT_EQ(g.nodes[0].degree, 1);
    EXPECT_EQ(g.hubCount(), 0);
}

TEST(MemoryGraphBuild, UnresolvedLinksWithAndWithoutTopic) {
    const QList<MemoryNote> notes = {graphNote("A", {"Missing Page", "Elsewhere"}, {"ops"}), graphNote("B", {"A"}, {"ops"})};
    // Stands in for a lookup outside the given notes: "Elsewhere" is found in the company vault,
    // and other titles are not found.
    const MemoryTitleResolver resolver = [](const QString &link) -> std::optional<MemoryNote> {
        if (memoryKey(link) == "elsewhere") return graphNote("Elsewhere", {}, {}, {}, MemoryVault::company);
        return std::nullopt;
    };
    const auto all = MemoryGraph::build(notes, resolver);
    EXPECT_EQ(nodeIds(all), (QStringList{"a", "b", "missing page", "elsewhere", "hub:ops"}));
    EXPECT_EQ(all.nodes[2].title, "Missing Page");
    // A link that resolves to nothing still gets a node, with the title as written, no note and a
    // grey colour of its own.
    EXPECT_FALSE(all.nodes[2].note);
    EXPECT_EQ(all.nodes[2].color, 0xFFCBD5E1u);
    EXPECT_EQ(all.nodes[3].color, 0xFF059669u);
    // Link edges first, then the topic edges.
    EXPECT_EQ(all.edges, (QList<std::pair<int, int>>{{0, 2}, {0, 3}, {0, 1}, {0, 4}, {1, 4}}));

    // With a topic a link to nowhere yields nothing; a resolved one stays.
    const auto topic = MemoryGraph::build(notes, resolver, "OPS");
    // The "ops" hub is gone as well, since it is the topic being shown.
    EXPECT_EQ(nodeIds(topic), (QStringList{"a", "b", "elsewhere"}));
}

// Both directions count for the one step: Seed links to Friend, and Fan links to Seed. Far is two
// steps away and Other has no link, so both stay out.
TEST(MemoryGraphBuild, TopicWidensOneStepOnly) {
    const QList<MemoryNote> notes = {graphNote("Seed", {"Friend"}, {"ops"}), graphNote("Friend", {"Far"}),
                                     graphNote("Far"), graphNote("Fan", {"Seed"}), graphNote("Other")};
    const auto g = MemoryGraph::build(notes, {}, "ops");
    EXPECT_EQ(nodeIds(g), (QStringList{"seed", "friend", "fan"}));
    EXPECT_EQ(g.edges, (QList<std::pair<int, int>>{{0, 1}, {0, 2}}));
}

TEST(MemoryGraphBuild, HubThresholdOrderAndCap) {
    // The third note spells the tag "Alpha" and still counts for "alpha", which gives that hub a
    // degree of 3.
    QList<MemoryNote> notes = {graphNote("1", {}, {"beta", "alpha", "solo"}), graphNote("2", {}, {"alpha", "beta"}),
                               graphNote("3", {}, {"Alpha"})};
    auto g = MemoryGraph::build(notes);
    // alpha on three, beta on two, solo on one: no hub for solo.
    EXPECT_EQ(nodeIds(g), (QStringList{"1", "2", "3", "hub:alpha", "hub:beta"}));
    EXPECT_EQ(g.nodes[3].title, "alpha");
    EXPECT_EQ(g.nodes[3].degree, 3);
    // The active topic never becomes a hub.
    g = MemoryGraph::build(notes, {}, "alpha");
    EXPECT_EQ(nodeIds(g), (QStringList{"1", "2", "3", "hub:beta"}));

    notes.clear();
    // i / 2 puts each tag on two notes, so 120 notes give 60 possible hubs, t000 to t059. All have
    // the same count, and the three-digit padding makes order by name the same as order by number.
    for (int i = 0; i < 120; ++i) {
        const auto tag = QStringLiteral("t%1").arg(i / 2, 3, 10, QChar('0'));
        notes.append(graphNote(QString::number(i), {}, {tag}));
    }
    g = MemoryGraph::build(notes);
    EXPECT_EQ(g.hubCount(), MemoryGraph::kMaxHubs);
    // The notes take places 0 to 119, so the first hub is at 120. Ending at t047 means 48 hubs are
    // kept and t048 to t059 are cut.
    EXPECT_EQ(g.nodes[120].id, "hub:t000");
    EXPECT_EQ(g.nodes.last().id, "hub:t047");
}

TEST(MemoryGraphBuild, EmptyVault) {
    const auto g = MemoryGraph::build({});
    EXPECT_TRUE(g.nodes.isEmpty());
    EXPECT_TRUE(g.edges.isEmpty());
}

// ---- layout

MemoryGraph chainGraph(int n, const QString &prefix = "n") {
    // Node i hangs on node (i - 1) / 3, so each node has up to three children: with n = 5 the
    // edges are 0-1, 0-2, 0-3 and 1-4. Nodes are appended directly, so their degree stays 0
    // whatever the edges.
    MemoryGraph g;
    for (int i = 0; i < n; ++i) g.nodes.append({QStringLiteral("%1%2").arg(prefix).arg(i), {}, {}, false, 0, 0});
    for (int i = 1; i < n; ++i) g.edges.append({(i - 1) / 3, i});
    return g;
}

// The key opens with the node count and the edge count, and its last part differs between these
// two graphs. Both keys are fixed here, so a change in how they are formed shows up.
TEST(MemoryGraphLayout, KeysAndTrivialGraphs) {
    MemoryGraph one;
    one.nodes.append({"a", "A", {}, false, 0, 0});
    EXPECT_EQ(memory_layout::layoutKey(one), "1|0|624");
    MemoryGraph two = one;
    two.nodes.append({"b", "B", {}, false, 0, 0});
    two.edges.append({0, 1});
    EXPECT_EQ(memory_layout::layoutKey(two), "2|1|602703");

    EXPECT_TRUE(memoryForceLayout(0, {}, {}).empty());
    const auto single = memoryForceLayout(1, {}, {0});
    ASSERT_EQ(single.size(), 2u);
    // A lone node stays at its starting place on the spiral, radius 10 * sqrt(0.5) at angle 0; the
    // pull to the centre would otherwise have moved it.
    EXPECT_DOUBLE_EQ(single[0], 10 * std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(single[1], 0);
}

TEST(MemoryGraphLayout, RepeatableAndSpread) {
    const auto job = memory_layout::jobOf(chainGraph(60));
    const auto a = memory_layout::runLayout(job);
    const auto b = memory_layout::runLayout(job);
    EXPECT_EQ(a, b);
    // Linked neighbours settle near their rest length, not on top of each other.
    const double d = std::hypot(a[0] - a[2], a[1] - a[3]);
    EXPECT_GT(d, 10);
    EXPECT_LT(d, 200);

    // No edges: charge spreads, centring holds the drawing together.
    const auto loose = memoryForceLayout(30, {}, std::vector<std::uint8_t>(30, 0));
    double far = 0;
    // Distance is measured from the origin, the point towards which centring pulls.
    for (size_t i = 0; i < loose.size(); i += 2) far = std::max(far, std::hypot(loose[i], loose[i + 1]));
    EXPECT_GT(far, 50);
    EXPECT_LT(far, 2000);
}

// No amount of splitting separates equal points, so without the depth limit building would not
// end. Each level adds a single occupied quadrant, which is why the cell count stays low for 500
// points.
TEST(MemoryGraphLayout, CoincidentPointsEndInABucket) {
    const std::vector<double> x(500, 3.0), y(500, -2.0);
    memory_layout::QuadTree tree(500);
    tree.build(x, y);
    EXPECT_EQ(tree.count(0), 500);
    EXPECT_EQ(tree.depth(), memory_layout::QuadTree::kMaxDepth);
    EXPECT_LT(tree.cellsInUse(), 100);
    std::vector<double> vx(500, 0.0), vy(500, 0.0);
    tree.apply(0, x, y, vx, vy, -160);
    EXPECT_EQ(vx[0], 0.0);  // same point: no force
    EXPECT_EQ(vy[0], 0.0);
    // Edges whose ends coincide do not divide by zero.
    const auto pos = memoryForceLayout(3, {0, 1, 0, 1, 1, 2}, {0, 0, 0});
    for (double v : pos) EXPECT_TRUE(std::isfinite(v));
}

// The repulsion walk written plainly from its rules, as a recursive region
// tree: the fast walk must give the very same bits, in the same summing order.
struct PlainCell {
    // Corner and side of a square region, then the sums of its points' coordinates; a sum divided
    // by `count` is the centre the force is aimed at.
    double left, top, side, sx = 0, sy = 0;
    // The marker holds the state: -1 empty, 0 or more the index of the single point, -2 split into
    // children, -3 a bucket of several points at the deepest level.
    int count = 0, marker = -1;
    std::unique_ptr<PlainCell> child[4];
};

// Adds point j to the sums of each cell on its way down. Sums depend on the order of insertion in
// their last bits, so callers insert points by rising index.
void plainInsert(PlainCell &c, int j, const std::vector<double> &x, const std::vector<double> &y, int level) {
    const int before = c.count++;
    c.sx += x[j];
    c.sy += y[j];
    if (before == 0) {
        c.marker = j;
        return;
    }
    // A bucket only counts and sums; it is not split further.
    if (c.marker == -3) return;
    const double half = c.side / 2;
    // Quadrants are 0 to 3, with 1 added for the right half and 2 for the lower. A point on the
    // middle line goes right or down: in a cell from 0 with side 8, x = 4 is in the right half.
    auto quadrant = [&](int p) { return (x[p] >= c.left + half ? 1 : 0) + (y[p] >= c.top + half ? 2 : 0); };
    auto make = [&](int q) {
        auto cell = std::make_unique<PlainCell>();
        cell->left = c.left + (q % 2) * half;
        cell->top = c.top + (q / 2) * half;
        cell->side = half;
        return cell;
    };
    if (c.marker >= 0) {
        // A second point at the deepest level turns the leaf into a bucket, which ends the
        // recursion for coincident points.
        if (level >= memory_layout::QuadTree::kMaxDepth) {
            c.marker = -3;
            return;
        }
        // The point already here moves down one level before the new one follows. If both fall in
        // the same quadrant, the recursive call splits that child in turn.
        const int g = c.marker;
        c.marker = -2;
        const int q = quadrant(g);
        c.child[q] = make(q);
        c.child[q]->count = 1;
        // Copied instead of added to the initial 0, because 0 + -0.0 gives +0 and would lose the
        // sign of a negative zero.
        c.child[q]->sx = x[g];
        c.child[q]->sy = y[g];
        c.child[q]->marker = g;
    }
    const int q = quadrant(j);
    if (!c.child[q]) c.child[q] = make(q);
    plainInsert(*c.child[q], j, x, y, level + 1);
}

// Adds the push of all other points on point i to vx and vy. Children are pushed 0 to 3 and so
// visited from 3 down; that order fixes the rounding, and the fast walk has to follow it.
void plainApply(const PlainCell &root, int i, const std::vector<double> &x, const std::vector<double> &y, double &vx, double &vy,
                double s) {
    std::vector<const PlainCell *> stack{&root};
    while (!stack.empty()) {
        const PlainCell &c = *stack.back();
        stack.pop_back();
        // Skips the leaf that holds point i itself. A bucket holding it is not skipped here, but
        // at distance 0 it falls under the lower limit below.
        if (c.count == 0 || c.marker == i) continue;
        const double dx = c.sx / c.count - x[i], dy = c.sy / c.count - y[i], d2 = dx * dx + dy * dy;
        // A split cell is opened while its side is at least 0.9 of its distance: side 90 gives
        // 8100 / 0.81 = 10000, so it is opened up to distance 100 and taken as one mass beyond.
        // Leaves and buckets are taken whole.
        if (c.marker == -2 && c.side * c.side / 0.81 >= d2) {
            for (const auto &ch : c.child)
                if (ch) stack.push_back(ch.get());
            continue;
        }
        // 90000 is 300 squared, so cells 300 or more away add nothing; the lower limit keeps
        // nearly coincident points from dividing by almost zero.
        if (d2 >= 90000 || d2 <= 1e-9) continue;
        // Below distance 1 the divisor is the distance instead of its square, which softens the
        // push: at 0.5 it is 0.5 and not 0.25.
        const double l = d2 >= 1 ? d2 : std::sqrt(d2);
        const double w = c.count * s / l;
        // s is negative, so the push points away from the cell. With 2 points at dx = 10 and s =
        // -160, w is -320 / 100 = -3.2 and vx changes by -32.
        vx += dx * w;
        vy += dy * w;
    }
}

// The bit-for-bit checks run with each walk of the repulsion: a machine with
// AVX-512 lays out with the 512-bit one and one without it with SSE2, so both
// must keep the plain rules' bits. The 512-bit one is skipped where it cannot run.
class MemoryGraphLayoutWalk : public ::testing::TestWithParam<memory_layout::RepulsionWalk> {
protected:
    // Skipping in SetUp() keeps the test body from running, so the unsupported instructions are
    // not reached.
    void SetUp() override {
        if (GetParam() == memory_layout::RepulsionWalk::avx512 && !memory_layout::hasAvx512Walk())
            GTEST_SKIP() << "this machine or this build cannot run the 512-bit walk";
    }
};

TEST_P(MemoryGraphLayoutWalk, TheRepulsionWalkMatchesThePlainRulesBitForBit) {
    // Spread points, a dense knot and coincident ones (a bucket at the deepest level).
    std::vector<double> x, y;
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps at 2^32, and dividing by 2^32 gives a value from 0 up to but not
    // including 1. The fixed seed makes the same points on each run.
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
    for (int i = 0; i < 700; ++i) {
        x.push_back((next() - 0.5) * 900);
        y.push_back((next() - 0.5) * 700);
    }
    for (int i = 0; i < 150; ++i) {
        x.push_back(40 + next() * 3);
        y.push_back(-20 + next() * 3);
    }
    for (int i = 0; i < 30; ++i) {
        x.push_back(7.25);
        y.push_back(-1.5);
    }
    // Two points a hair apart (a long run of one-quadrant cells that still
    // ends in two leaves), and coincident points at -0 (whose sums start
    // from the sign of that zero).
    x.insert(x.end(), {-120.0, -120.0 + 1e-11});
    y.insert(y.end(), {55.5, 55.5});
    for (int i = 0; i < 3; ++i) {
        x.push_back(-0.0);
        y.push_back(-0.0);
    }
    // 700 + 150 + 30 + 2 + 3 = 885 points.
    const auto n = static_cast<int>(x.size());
    PlainCell root;
    root.left = *std::min_element(x.begin(), x.end());
    root.top = *std::min_element(y.begin(), y.end());
    // The root is a square over the larger extent. The extra 0.001 puts the rightmost or lowest
    // point inside the edge and gives a side above 0 even when all points coincide.
    root.side = std::max(*std::max_element(x.begin(), x.end()) - root.left, *std::max_element(y.begin(), y.end()) - root.top) + 0.001;
    for (int j = 0; j < n; ++j) plainInsert(root, j, x, y, 0);
    memory_layout::QuadTree tree(n, GetParam());
    tree.build(x, y);
    // Starting from values other than 0 shows that the walk adds to the velocities it finds
    // instead of overwriting them.
    std::vector<double> vx(static_cast<size_t>(n), 0.25), vy(static_cast<size_t>(n), -0.5);
    for (int i = 0; i < n; ++i) {
        double ex = 0.25, ey = -0.5;
        plainApply(root, i, x, y, ex, ey, -40 * 0.9);
        tree.apply(i, x, y, vx, vy, -40 * 0.9);
        // Compares bytes because == would take 0 and -0 as equal.
        ASSERT_EQ(std::memcmp(&ex, &vx[static_cast<size_t>(i)], sizeof ex), 0) << "point " << i;
        ASSERT_EQ(std::memcmp(&ey, &vy[static_cast<size_t>(i)], sizeof ey), 0) << "point " << i;
    }
    // The layout's pass: one range, the walk's stack reused from point to point.
    std::vector<double> rx(static_cast<size_t>(n), 0.25), ry(static_cast<size_t>(n), -0.5);
    tree.applyRange(0, n, x, y, rx, ry, -40 * 0.9);
    // vx and vy were checked point by point above, so they serve as the expected values for the
    // range and span calls.
    EXPECT_EQ(std::memcmp(rx.data(), vx.data(), vx.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(ry.data(), vy.data(), vy.size() * sizeof(double)), 0);
    // The tree's own order, neighbours walking together, and a part of it.
    std::vector<double> sx(static_cast<size_t>(n), 0.25), sy(static_cast<size_t>(n), -0.5);
    // Two spans that meet at 13 cover all points once. Results land at each point's own index, as
    // the comparison with vx shows, though the points are visited in tree order.
    tree.applySpan(0, 13, x, y, sx, sy, -40 * 0.9);
    tree.applySpan(13, n, x, y, sx, sy, -40 * 0.9);
    EXPECT_EQ(std::memcmp(sx.data(), vx.data(), vx.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(sy.data(), vy.data(), vy.size() * sizeof(double)), 0);
}

// The whole layout written plainly from its rules (the tree rebuilt by
// inserting the points one by one, the walk with a stack): the positions must
// be the very same bits.
std::vector<double> plainLayout(int n, const std::vector<std::int32_t> &edges, const std::vector<std::uint8_t> &hubs) {
    // Runs 300 steps of links, repulsion, then centring and movement. The order of steps and the
    // form of each expression decide the rounding, so rewriting one into an algebraic equal can
    // break the match.
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n)), vx(x.size(), 0.0), vy(x.size(), 0.0);
    for (int i = 0; i < n; ++i) {
        // The golden angle, about 2.4 radians, spreads the starting points over a spiral without
        // overlap; the + 0.5 keeps point 0 off the centre, at radius 7.07.
        const double golden = std::numbers::pi * (3 - std::sqrt(5.0));
        const double angle = i * golden, radius = 10 * std::sqrt(i + 0.5);
        x[static_cast<size_t>(i)] = radius * std::cos(angle);
        y[static_cast<size_t>(i)] = radius * std::sin(angle);
    }
    const size_t e = edges.size() / 2;
    std::vector<int> degree(x.size(), 0);
    // Both ends are counted, so a node linked to itself gains 2 from that link.
    for (const auto v : edges) ++degree[static_cast<size_t>(v)];
    const double charge = n <= 400 ? -160.0 : -40.0;
    double alpha = 1;
    for (int it = 0; it < 300; ++it) {
        // Each step multiplies alpha by 0.001^(1/300), about 0.977, so it falls from 1 to about
        // 0.001 over the 300 steps and the motion dies down.
        alpha += (0 - alpha) * (1 - std::pow(0.001, 1.0 / 300));
        // Each link sees the velocities changed by the links before it, so the order of the edge
        // list affects the result.
        for (size_t k = 0; k < e; ++k) {
            const auto s = static_cast<size_t>(edges[2 * k]), t = static_cast<size_t>(edges[2 * k + 1]);
            // The end with fewer links moves more: with degrees 3 for s and 1 for t the bias is
            // 0.75, so t takes three quarters of the shift and s one quarter. The strength is then
            // 1 / min(3, 1) = 1.
            const double bias = static_cast<double>(degree[s]) / (degree[s] + degree[t]);
            const double strength = 1.0 / std::min(degree[s], degree[t]);
            const double rest = (hubs[s] || hubs[t]) ? 34.0 : 60.0;
            double dx = (x[t] + vx[t]) - (x[s] + vx[s]), dy = (y[t] + vy[t]) - (y[s] + vy[s]);
            // Coincident ends have no direction and would make l zero, so the link number supplies
            // a tiny one: k = 9 gives 3e-6 and 5e-6. Being fixed by k, it is the same on each run.
            if (dx == 0 && dy == 0) {
                dx = static_cast<double>(k % 7 + 1) * 1e-6;
                dy = static_cast<double>(k % 5 + 1) * 1e-6;
            }
            const double l = std::sqrt(dx * dx + dy * dy);
            // Positive when the link is too long, which pulls the ends together: length 80 against
            // rest 60 gives 20 / 80 = 0.25 before alpha and strength. A short link turns it
            // negative and pushes them apart.
            const double f = (l - rest) / l * alpha * strength;
            dx *= f;
            dy *= f;
            vx[t] -= dx * bias;
            vy[t] -= dy * bias;
            vx[s] += dx * (1 - bias);
            vy[s] += dy * (1 - bias);
        }
        // Rebuilt in each step because the points have moved since the last one.
        PlainCell root;
        root.left = *std::min_element(x.begin(), x.end());
        root.top = *std::min_element(y.begin(), y.end());
        root.side = std::max(*std::max_element(x.begin(), x.end()) - root.left,
                             *std::max_element(y.begin(), y.end()) - root.top) + 0.001;
        for (int j = 0; j < n; ++j) plainInsert(root, j, x, y, 0);
        // Reads only positions and changes only point i's velocity, so the order in which points
        // are handled has no effect on the result.
        for (int i = 0; i < n; ++i) plainApply(root, i, x, y, vx[static_cast<size_t>(i)], vy[static_cast<size_t>(i)], charge * alpha);
        for (size_t i = 0; i < x.size(); ++i) {
            // Pulls towards the origin, then damps: velocity 10 at x = 100 with alpha 1 becomes
            // (10 - 8) * 0.7 = 1.4. The position must be moved after this, as the pull uses the
            // old one.
            vx[i] = (vx[i] - x[i] * 0.08 * alpha) * 0.7;
            vy[i] = (vy[i] - y[i] * 0.08 * alpha) * 0.7;
            x[i] += vx[i];
            y[i] += vy[i];
        }
    }
    std::vector<double> out;
    for (size_t i = 0; i < x.size(); ++i) out.insert(out.end(), {x[i], y[i]});
    return out;
}

TEST_P(MemoryGraphLayoutWalk, TheLayoutMatchesThePlainRulesBitForBit) {
    // A tree of links with two hubs, a node pair linked twice, a node linked
    // to itself (ends that coincide, nudged by the link's number), a few
    // loose nodes; below and above the 400-node change of charge.
    for (const int n : {150, 401}) {
        // The tree covers n - 5 nodes; raising nodeCount to n then leaves five nodes without
        // links, and resize() marks them as no hubs.
        auto job = memory_layout::jobOf(chainGraph(n - 5));
        job.nodeCount = n;
        job.hubs.resize(static_cast<size_t>(n), 0);
        job.hubs[0] = job.hubs[7] = 1;
        // Flat pairs again: 3-4, 9-9, 3-4. Nodes 3 and 4 hang on different parents in the tree, so
        // their link is there only through these entries.
        job.edges.insert(job.edges.end(), {3, 4, 9, 9, 3, 4});
        const auto expected = plainLayout(n, job.edges, job.hubs);
        const auto got = memory_layout::forceLayout(job.nodeCount, job.edges, job.hubs,
                                                    memory_layout::layoutThreads(n), GetParam());
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(double)), 0) << n << " nodes";
        // The public call lays out with the machine's fastest walk.
        if (GetParam() == memory_layout::fastestWalk()) EXPECT_EQ(memoryForceLayout(job.nodeCount, job.edges, job.hubs), got);
    }
}

TEST_P(MemoryGraphLayoutWalk, AnyThreadCountGivesTheSamePositionsBitForBit) {
    // Several chunks of points per thread, taken in whatever order the threads come.
    const auto job = memory_layout::jobOf(chainGraph(200));
    // One thread gives the reference that the shared runs must match, so a sum depending on which
    // thread finishes first would show up.
    const auto alone = memory_layout::forceLayout(job.nodeCount, job.edges, job.hubs, 1, GetParam());
    for (const int threads : {2, 5}) {
        const auto shared = memory_layout::forceLayout(job.nodeCount, job.edges, job.hubs, threads, GetParam());
        ASSERT_EQ(shared.size(), alone.size());
        EXPECT_EQ(std::memcmp(shared.data(), alone.data(), alone.size() * sizeof(double)), 0) << threads << " threads";
    }
    // A graph right at the threshold still uses one thread; for larger graphs the count depends on
    // the machine, so only a lower bound is checked.
    EXPECT_EQ(memory_layout::layoutThreads(memory_layout::kWorkerThreshold), 1);
    EXPECT_GE(memory_layout::layoutThreads(5000), 1);
}

#if defined(__linux__)
TEST(MemoryGraphLayout, ALayoutTakesNoMoreThreadsThanTheCoresItMayRunOn) {
    // Two threads on one core wait for each other every phase: a process
    // held to one core lays out on one thread, whatever the machine has.
    cpu_set_t saved;
    // Process id 0 means the calling thread; its allowed cores are kept so that they can be put
    // back.
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    const int usable = CPU_COUNT(&saved);
    // Core 0 may not be among the allowed ones, so the first allowed core is looked up.
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // The answers are stored and the cores restored before anything is compared, so a failed
    // comparison does not leave later tests held to one core.
    const int onOne = memory_layout::layoutThreads(2000), bigOnOne = memory_layout::layoutThreads(50000);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(onOne, 1);
    EXPECT_EQ(bigOnOne, 1);
    // Two or more threads can be expected only where the test itself was given at least two cores.
    if (usable >= 2) {
        EXPECT_EQ(memory_layout::layoutThreads(2000), 2);
        EXPECT_LE(memory_layout::layoutThreads(50000), usable);
    }
}
#endif

TEST(MemoryGraphLayout, WorkerAndInlineAgreeAndTheCacheEvictsInInsertionOrder) {
    const auto big = chainGraph(130, "w");
    // The counter may already have been raised by earlier layouts, so the test checks the
    // difference and not the total.
    const int before = memory_layout::workerRuns();
    const auto viaWorker = testing_support::await(memory_layout::layoutAsync(big));
    EXPECT_EQ(memory_layout::workerRuns(), before + 1);
    EXPECT_EQ(*viaWorker, memory_layout::runLayout(memory_layout::jobOf(big)));
    // A hit comes from the cache, the same array.
    EXPECT_EQ(testing_support::await(memory_layout::layoutAsync(big)).get(), viaWorker.get());
    EXPECT_EQ(memory_layout::workerRuns(), before + 1);

    // 119 nodes are laid out without the worker, as the unchanged counter shows, while 130 needed
    // it.
    const auto small = chainGraph(119, "s");
    testing_support::await(memory_layout::layoutAsync(small));
    EXPECT_EQ(memory_layout::workerRuns(), before + 1);

    QStringList keys;
    for (int i = 0; i < 8; ++i) {
        // The prefix and size differ in each round, so the eight graphs get keys of their own.
        const auto g = chainGraph(3 + i, QStringLiteral("c%1_").arg(i));
        keys.append(memory_layout::layoutKey(g));
        testing_support::await(memory_layout::layoutAsync(g));
        if (i == 2) testing_support::await(memory_layout::layoutAsync(chainGraph(3, "c0_")));  // a hit does not refresh the age
    }
    // Seven of the eight keys remain, and the graphs from the start of the test are gone too. c0
    // is dropped although it was asked for again in round 2; if a hit renewed its age, c1 would
    // have gone instead.
    EXPECT_EQ(memory_layout::cachedKeys(), keys.mid(1));
}

// Runs each TEST_P of the fixture once per walk; the names returned below become the ending of the
// test names, where only letters, digits and underscores may stand.
INSTANTIATE_TEST_SUITE_P(MemoryGraph, MemoryGraphLayoutWalk,
                         ::testing::Values(memory_layout::RepulsionWalk::sse2, memory_layout::RepulsionWalk::avx512),
                         [](const ::testing::TestParamInfo<memory_layout::RepulsionWalk> &info) {
                             return info.param == memory_layout::RepulsionWalk::avx512 ? "avx512" : "sse2";
                         });

} // namespace
} // namespace zelto::test
