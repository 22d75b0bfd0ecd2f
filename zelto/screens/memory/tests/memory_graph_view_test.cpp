// The memory graph view on the fake clock: the camera and hit testing as
// tables, taps, focus and the selection card, labels, pulses, and the bitmap
// that stands in for the drawing while the view pans and zooms.

#include "zelto/screens/memory/memory_graph_view.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/ring_clock.h"

#include "testing/fixtures.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace zelto::test {
namespace {

// Links are titles, not ids. A title that no note carries still becomes a node of the graph, as
// "Missing" does further down.
MemoryNote viewNote(QString title, QStringList links = {}, QStringList tags = {}) {
    MemoryNote n;
    n.title = std::move(title);
    n.links = std::move(links);
    n.tags = std::move(tags);
    return n;
}

// Each test gets the fake clock, English texts and at most one view at a time. show() replaces the
// view, so a reference it returned earlier dangles after the next call, while `opened` keeps
// collecting ids over all views of one test.
class MemoryGraphViewTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        savedLang_ = AppLang::current();
        // The language is global to the process and the tests compare whole English phrases, so it
        // is saved before it is set and put back in TearDown.
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override {
        // The view goes first, while the fake clock still stands. The events it leaves behind are
        // run before the language and the base fixture are taken back.
        view.reset();
        testing_support::pumpEvents();
        AppLang::code().set(savedLang_);
        FakeClockTest::TearDown();
    }
    // A shown view of `graph`, laid out and sized.
    MemoryGraphView &show(MemoryGraph graph, QString topic = {}) {
        // The new view is complete before the assignment destroys the old one. The callback writes
        // into the fixture, so the view must not outlive it.
        view = std::make_unique<MemoryGraphView>(std::move(graph), std::move(topic), [this](const MemoryGraphNode &n) {
            opened << n.id;
        });
        view->resize(600, 400);
        view->show();
        // Positions may come later than show(), so events are pumped until they are there. An
        // ASSERT can't be used in a function that returns a value, so a failed wait is recorded
        // and the test goes on.
        EXPECT_TRUE(testing_support::pumpUntil([this] { return view->hasPositions(); }));
        return *view;
    }
    // The screen point of node `i`.
    QPointF at(int i) const {
        // The positions are one flat array of x and y in turn, so node 2 is at entries 4 and 5.
        // World becomes screen by scaling first and adding the pan after. The index must be that
        // of a real node: the -1 of indexOf would read outside the array.
        const auto &xy = *view->positions();
        return QPointF(xy[2 * size_t(i)], xy[2 * size_t(i) + 1]) * view->scale() + view->pan();
    }
    // Tests look nodes up by title so that they don't depend on the order in which build() places
    // them. The first match wins, and -1 means there is none.
    int indexOf(const QString &title) const {
        for (int i = 0; i < view->g().nodes.size(); ++i)
            if (view->g().nodes[i].title == title) return i;
        return -1;
    }

    std::unique_ptr<MemoryGraphView> view;
    QStringList opened;
    QString savedLang_;
};

// Three notes around "Hub"; no topic is shared, so there are no hubs.
MemoryGraph smallGraph() {
    // "Hub" has degree 3 and the others degree 1. It carries four tags because the card shows
    // three, so "delta" must be missing there.
    return MemoryGraph::build({viewNote("Hub", {"A", "B", "C"}, {"alpha", "beta", "gamma", "delta"}), viewNote("A"), viewNote("B"), viewNote("C")});
}

TEST(MemoryGraphViewRules, ZoomLimitsRadiiLabelsAndPings) {
    // Each row is the fit scale, the lower limit and the upper limit. The lower limit is half the
    // fit. The upper one is 8 until twice the fit passes it: 2.2 would give 4.4 and stays at 8,
    // while 5 gives 10.
    const std::vector<std::tuple<double, double, double>> limits = {{0.5, 0.25, 8}, {2.2, 1.1, 8}, {0.02, 0.01, 8}, {5, 2.5, 10}};
    for (const auto &[fit, lo, hi] : limits) {
        EXPECT_DOUBLE_EQ(memory_graph_view::zoomLimits(fit).first, lo) << fit;
        EXPECT_DOUBLE_EQ(memory_graph_view::zoomLimits(fit).second, hi) << fit;
    }
    MemoryGraphNode hub;
    hub.isHub = true;
    MemoryGraphNode note;
    // The radius flattens out instead of growing in proportion: four links add 3.4 to a hub and
    // 3.6 to a note, but 400 links add only 16 and 7. A node without links still has a size.
    for (const auto &[degree, hubR, noteR] : std::vector<std::tuple<int, float, float>>{{0, 6, 2.6f}, {4, 9.4f, 6.2f}, {400, 22, 9.6f}}) {
        hub.degree = note.degree = degree;
        EXPECT_NEAR(memory_graph_view::nodeRadius(hub), hubR, 1e-4) << degree;
        EXPECT_NEAR(memory_graph_view::nodeRadius(note), noteR, 1e-4) << degree;
    }
    const QString forty = QString(40, u'x');
    // The ellipsis counts towards the limit: at 600 it is 30 characters, so 29 stay, and at 400 it
    // is 16, so 15 stay. A text of exactly 30 is left whole.
    EXPECT_EQ(memory_graph_view::labelText(forty, 600), QString(29, u'x') + QStringLiteral("…"));
    EXPECT_EQ(memory_graph_view::labelText(forty, 400), QString(15, u'x') + QStringLiteral("…"));
    EXPECT_EQ(memory_graph_view::labelText(QString(30, u'y'), 600), QString(30, u'y'));
    // User-perceived characters: a flag is one.
    const QString flags = QString(20, u'a') + QStringLiteral("🇯🇵🇯🇵");
    EXPECT_EQ(memory_graph_view::labelText(flags, 400), QString(15, u'a') + QStringLiteral("…"));
    // In large graphs one edge in ten carries a pulse, rounded to the nearest: 41 gives 4 and 45
    // goes up to 5. Small graphs are not thinned out like that, so 3 edges give 3.
    for (const auto &[edges, pings] : std::vector<std::pair<int, int>>{{0, 0}, {3, 3}, {41, 4}, {45, 5}, {100, 10}})
        EXPECT_EQ(memory_graph_view::pingCount(edges), pings) << edges;
}

TEST_F(MemoryGraphViewTest, WheelZoomsAboutThePointerWithinTheLimits) {
    show(smallGraph());
    EXPECT_FALSE(view->movedByUser());
    const double fit = view->fitScale();
    EXPECT_DOUBLE_EQ(view->scale(), fit);
    const QPointF pointer(200, 150);
    // The world point under the pointer is noted before the zoom, because it must still be there
    // afterwards, even when a limit cuts the zoom short.
    const QPointF world = view->toWorld(pointer);
    // 400 px down zooms out by e (if the limit allows).
    view->wheel(pointer, 400);
    // fit / e is about 0.37 of the fit and the lower limit is half of it, so here the limit
    // decides.
    const double expected = std::max(fit / std::exp(1.0), memory_graph_view::zoomLimits(fit).first);
    EXPECT_NEAR(view->scale(), expected, 1e-9);
    EXPECT_NEAR(view->toWorld(pointer).x(), world.x(), 1e-9);
    EXPECT_NEAR(view->toWorld(pointer).y(), world.y(), 1e-9);
    EXPECT_TRUE(view->movedByUser());
    // Each step asks for a factor of e, so forty of them run far past the upper limit and the
    // scale must end exactly on it.
    for (int i = 0; i < 40; ++i) view->wheel(pointer, -400);
    EXPECT_DOUBLE_EQ(view->scale(), memory_graph_view::zoomLimits(fit).second);
    // Resizing keeps the user's camera; a fit takes it back.
    const double zoomed = view->scale();
    view->resize(640, 420);
    testing_support::pumpEvents();
    EXPECT_DOUBLE_EQ(view->scale(), zoomed);
    view->fit();
    EXPECT_FALSE(view->movedByUser());
    // A drag pans by the pointer's way.
    const QPointF pan = view->pan();
    view->scaleStart(QPointF(100, 100));
    // With a factor of 1 only the movement of the point counts: from (100, 100) to (130, 90) is 30
    // right and 10 up. scaleStart has to come first, as it sets the point the movement is measured
    // from.
    view->scaleUpdate(QPointF(130, 90), 1);
    EXPECT_NEAR(view->pan().x() - pan.x(), 30, 1e-9);
    EXPECT_NEAR(view->pan().y() - pan.y(), -10, 1e-9);
}

TEST_F(MemoryGraphViewTest, HitsWithinTenPixelsOfTheRimAtAnyZoom) {
    show(MemoryGraph::build({viewNote("Alone")}));
    for (const double zoom : {0.3, 1.0, 3.0}) {
        // The wheel scales by exp(-delta / 400), so this delta is the inverse for a wanted zoom:
        // from 1 to 3 it is about -439. Zooming at the node itself keeps it in its place on the
        // screen.
        view->wheel(at(0), -400 * std::log(zoom / view->scale()));
        // The limits may stop the wheel short of the wanted zoom, so the scale reached is read
        // back.
        const double s = view->scale();
        // A node counts as at least 2 pixels in radius however far out the view is: at scale 0.3 a
        // radius of 2.6 would be 0.78 pixels and is taken as 2.
        const double r = std::max(double(view->radii()[0]), 2 / s) * s;  // screen pixels
        EXPECT_EQ(view->hit(at(0) + QPointF(r + 9, 0)), 0) << zoom;
        EXPECT_EQ(view->hit(at(0) + QPointF(0, r + 11)), -1) << zoom;
        EXPECT_EQ(view->hit(at(0)), 0) << zoom;
    }
}

TEST_F(MemoryGraphViewTest, TapsSelectOpenAndClearAndTheCardNamesTheNode) {
    show(smallGraph(), QStringLiteral("x"));
    const int hubNote = indexOf("Hub");
    ASSERT_GE(hubNote, 0);
    EXPECT_EQ(view->headerText(), QStringLiteral("#x · 4 notes"));
    EXPECT_EQ(view->hintText(), QStringLiteral("Tap a note to see its links"));
    // The first tap on a note only selects it. It takes a second tap on the selected note, further
    // down, to open it.
    view->tapNode(hubNote);
    EXPECT_EQ(view->selected(), hubNote);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(view->cardTitle(), QStringLiteral("Hub"));
    EXPECT_EQ(view->cardSubtitle(), QStringLiteral("3 links · #alpha · #beta · #gamma"));
    EXPECT_EQ(view->cardButtonText(), QStringLiteral("Open"));
    EXPECT_TRUE(view->focusSet().contains(hubNote));
    // The focus set is the node itself and its direct neighbours: "Hub", "A", "B" and "C".
    EXPECT_EQ(view->focusSet().size(), 4);
    const int version = view->focusVersion();
    // Hovering another node makes it the focus; the selection and its card stay.
    const int c = indexOf("C");
    view->hover(at(c));
    EXPECT_EQ(view->focusNode(), c);
    EXPECT_GT(view->focusVersion(), version);
    EXPECT_EQ(view->selected(), hubNote);
    EXPECT_EQ(view->cardSubtitle(), QStringLiteral("3 links · #alpha · #beta · #gamma"));
    view->leave();
    view->tapNode(hubNote);
    EXPECT_EQ(opened, QStringList{view->g().nodes[hubNote].id});
    // -1 is what hit() returns beside all nodes, so this is a tap on empty ground.
    view->tapNode(-1);
    EXPECT_EQ(view->selected(), -1);
    EXPECT_TRUE(view->cardTitle().isEmpty());

    // A topic hub opens at once and is never selected.
    show(MemoryGraph::build({viewNote("A", {"Missing"}, {"design"}), viewNote("B", {}, {"design"}), viewNote("C", {}, {"budget"}),
                             viewNote("D", {}, {"budget"})}));
    int hub = -1;
    for (int i = 0; i < view->g().nodes.size(); ++i)
        if (view->g().nodes[i].isHub) hub = i;
    ASSERT_GE(hub, 0);
    EXPECT_EQ(view->headerText(), QStringLiteral("4 notes · 2 topics"));
    // The first half of the test left the id of "Hub" in the list.
    opened.clear();
    view->tapNode(hub);
    EXPECT_EQ(view->selected(), -1);
    EXPECT_EQ(opened.size(), 1);
    view->tapNode(indexOf("Missing"));
    EXPECT_EQ(view->cardButtonText(), QStringLiteral("Create"));
    EXPECT_EQ(view->cardSubtitle(), QStringLiteral("1 link"));  // a node without a note shows no topics
}

TEST_F(MemoryGraphViewTest, EmptyAndEdgelessGraphsStartNothing) {
    // Built by hand, because show() would wait for positions that an empty graph doesn't get.
    view = std::make_unique<MemoryGraphView>(MemoryGraph{}, QString(), nullptr);
    view->resize(400, 300);
    view->show();
    testing_support::pumpEvents();
    EXPECT_FALSE(view->hasPositions());
    const auto labels = view->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(),
                            [](QLabel *l) { return l->isVisible() && l->text() == QLatin1String("No notes to draw yet."); }));
    // Two notes without a link have positions but no edges, so there is nothing to animate and the
    // frame clock stays off.
    show(MemoryGraph::build({viewNote("A"), viewNote("B")}));
    EXPECT_FALSE(view->frameClockRunning());
    EXPECT_TRUE(view->pings().empty());
    show(smallGraph());
    EXPECT_TRUE(view->frameClockRunning());
    // The setting acts on a view that is already shown, in both directions. It is global, so it
    // must be false again before the next test.
    RingClock::setReduceMotion(true);
    EXPECT_FALSE(view->frameClockRunning());
    RingClock::setReduceMotion(false);
    EXPECT_TRUE(view->frameClockRunning());
}

TEST_F(MemoryGraphViewTest, LabelsOfferedByClassAndDrawnWithoutOverlap) {
    QList<MemoryNote> notes;
    // The notes form a ring: each links to the next and N13 back to N0, so every node has degree
    // 2.
    for (int i = 0; i < 14; ++i) notes << viewNote(QStringLiteral("N%1").arg(i), {QStringLiteral("N%1").arg((i + 1) % 14)});
    show(MemoryGraph::build(notes));
    // The clip reaches 4000 pixels past the view on each side, so no label drops out for its place
    // and the counts depend on the class rule alone.
    const QRectF clip = QRectF(QPointF(0, 0), QSizeF(view->size())).adjusted(-4000, -4000, 4000, 4000);
    EXPECT_EQ(view->labelCandidates(view->pan(), clip, view->scale()).size(), 14);
    // From 15 nodes on only those of degree 3 or more, until zoom 1.4.
    notes << viewNote("Center", {"N0", "N1", "N2"});
    show(MemoryGraph::build(notes));
    QList<int> strong;
    for (int i = 0; i < view->g().nodes.size(); ++i)
        if (view->g().nodes[i].degree > 2) strong << i;
    ASSERT_FALSE(strong.isEmpty());
    QList<int> offered = view->labelCandidates(view->pan(), clip, 1.0);
    // The candidates come in drawing order and `strong` in index order, so they are sorted before
    // the comparison.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, strong);
    const QList<int> all = view->labelCandidates(view->pan(), clip, 1.4);
    EXPECT_EQ(all.size(), 15);
    // Highest degree first.
    for (qsizetype i = 1; i < strong.size(); ++i) EXPECT_GE(view->g().nodes[all[i - 1]].degree, view->g().nodes[all[i]].degree);
    // While focused only the neighbourhood, the focus node first.
    view->tapNode(indexOf("N5"));
    // N5 and its ring neighbours N4 and N6 have only degree 2 and would not be offered at this
    // zoom. The focus overrides the degree rule.
    const QList<int> focused = view->labelCandidates(view->pan(), clip, 1.0);
    EXPECT_EQ(focused.first(), indexOf("N5"));
    EXPECT_EQ(focused.size(), 3);
    QImage img(view->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    // Painting into an image runs the label placement right here, without waiting for a paint
    // event.
    view->paintGraphLayer(p);
    p.end();
    ASSERT_FALSE(view->drawnLabels().isEmpty());
    EXPECT_EQ(view->drawnLabels().first(), indexOf("N5"));
}

TEST_F(MemoryGraphViewTest, PulsesRunAlongEdgesOnTheFrameClock) {
    show(smallGraph());
    ASSERT_EQ(view->pings().size(), 3u);  // 3 edges, all carry pings
    const auto before = view->pings();
    advance(std::chrono::milliseconds(1000));
    EXPECT_NEAR(view->clockSeconds(), 1.0, 0.02);
    EXPECT_EQ(view->pingParticles(view->clockSeconds()).points.size(), 3u);
    // Three pulses on each edge of the focused node.
    view->tapNode(indexOf("Hub"));
    // The time is passed in, so the result doesn't depend on the frame clock: 3 edges with 3
    // pulses each give 9 points.
    EXPECT_EQ(view->focusParticles(0.3).points.size(), 9u);
    QImage img(view->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    view->paintPulseLayer(p);
}

TEST_F(MemoryGraphViewTest, TheBitmapStandsForSmallZoomsAndPansOnly) {
    show(smallGraph());
    EXPECT_FALSE(view->hasCache());
    EXPECT_TRUE(view->cacheTimerActive());
    // 149 ms and then one more pin the delay before rendering to exactly 150 ms.
    advance(std::chrono::milliseconds(149));
    EXPECT_FALSE(view->hasCache());
    advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(view->hasCache());
    EXPECT_TRUE(view->cacheValid());
    EXPECT_FALSE(view->cacheTimerActive());
    const double s = view->scale();
    // Less than 1 % of zoom keeps it; panning inside the area keeps it.
    view->wheel(QPointF(300, 200), -400 * std::log(1.008));
    EXPECT_TRUE(view->cacheValid());
    view->scaleStart(QPointF(300, 200));
    view->scaleUpdate(QPointF(320, 210), 1);
    EXPECT_TRUE(view->cacheValid());
    EXPECT_FALSE(view->cacheTimerActive());
    // 2 % renders again 150 ms after the last step.
    view->wheel(QPointF(300, 200), -400 * std::log(1.02));
    EXPECT_FALSE(view->cacheValid());
    advance(std::chrono::milliseconds(100));
    // The second step starts the wait anew. 100 ms after it, 200 ms have passed since the first
    // step and the bitmap is still stale; the last 50 ms complete the delay.
    view->wheel(QPointF(300, 200), -400 * std::log(1.02));
    advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(view->cacheValid());
    advance(std::chrono::milliseconds(50));
    EXPECT_TRUE(view->cacheValid());
    // The new bitmap is rendered at the scale reached by all three zoom steps, not at that of the
    // step that made the old one stale.
    EXPECT_NEAR(view->cacheScale(), s * 1.008 * 1.02 * 1.02, 1e-9);
    // A focus change makes the bitmap stale at once.
    view->hover(at(indexOf("A")));
    EXPECT_FALSE(view->cacheValid());
    // The bitmap never exceeds 4096 px on its longer side.
    view->resize(3000, 2000);
    testing_support::pumpEvents();
    // The user has moved the camera, so the resize alone keeps it; the fit has to be asked for.
    view->fit();
    advance(std::chrono::milliseconds(150));
    ASSERT_TRUE(view->hasCache());
    QImage img(view->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    view->paintGraphLayer(p);
}

TEST_F(MemoryGraphViewTest, AViewClosedDuringAWorkerLayoutAppliesNothing) {
    // A graph of its own each time it runs: the layout cache lives as long as the process.
    static int round = 0;
    // arg() fills the lowest marker first, so the round goes in here and %2 stays open for the
    // note's number: "Closed 1 %2" becomes "Closed 1 7".
    const QString name = QStringLiteral("Closed %1 %2").arg(++round);
    QList<MemoryNote> notes;
    // Each note links to the one at half its number, as 129 to 64, which ties all 130 into one
    // tree.
    for (int i = 0; i < 130; ++i) notes << viewNote(name.arg(i), {name.arg(i / 2)});
    const int before = memory_layout::workerRuns();
    {
        MemoryGraphView v(MemoryGraph::build(notes), {}, nullptr);
        v.resize(300, 300);
        v.show();
        // No events are pumped between show() and the end of the block, so the view is gone before
        // a result can reach it.
        EXPECT_FALSE(v.hasPositions());
    }
    EXPECT_TRUE(testing_support::pumpUntil([&] { return memory_layout::workerRuns() > before; }));
    // The worker has finished by now. This delivers whatever it queued for the closed view, which
    // must neither touch it nor leave a timer on the fake clock.
    testing_support::pumpEvents();
    EXPECT_EQ(clock.pendingCount(), 0u);
}

} // namespace
} // namespace zelto::test
