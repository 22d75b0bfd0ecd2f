/*
 * Shows a memory graph that can be panned, zoomed and tapped, with pulses running along its links.
 * A graph goes through startLayout() to applyLayout(), which derives radii, segments and incident
 * edges from the positions; until then positions_ is null and most methods return early. Input on
 * the gesture area changes scale_, pan_ or the focus, and changed() then repaints both layers and
 * schedules a new bitmap. The graph layer draws directly until renderCache() has made a bitmap for
 * the present focus, and from then on moves or stretches that one. The pulse layer is computed
 * anew from clock_ on each paint.
 */
#include "zelto/screens/memory/memory_graph_view.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/ring_clock.h"

#include "framework/task.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

constexpr char32_t kGraphFitGlyph = 0xe112;    // maximize
constexpr char32_t kGraphCloseGlyph = 0xe1b2;  // x
constexpr QRgb kGraphGround = 0xFF111318;
constexpr int kCacheDelayMs = 150;
constexpr int kPingEveryMs = 2500;
constexpr int kFrameMs = 16;
constexpr int kMaxLabels = 160;
// Limit for the longer side of the cached bitmap, in device pixels. At four bytes a pixel it holds
// the bitmap to about 64 MiB; renderCache() lowers the resolution of larger areas instead of
// cutting them.
constexpr double kMaxBitmapSide = 4096;

QColor argb(quint32 v) { return QColor::fromRgba(v); }
// Replaces the alpha of `v` and does not multiply it, so a translucent colour passed with opacity
// 1 comes out opaque.
QColor withOpacity(quint32 v, double opacity) {
    QColor c = argb(v);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// Inside `r` with its left and top edges, without its right and bottom ones.
bool insideHalfOpen(const QRectF &r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// A soft disc of one colour, made once: the glow of a node stretched over the
// node's glow circle and its blur.
const QImage &glowSprite(quint32 color) {
    // Keyed by the full ARGB value and kept for the life of the program. The returned reference
    // points into this hash, and a later call with a new colour may move the entries, so draw with
    // it before asking for another.
    static QHash<quint32, QImage> sprites;
    auto it = sprites.find(color);
    if (it != sprites.end()) return *it;
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(32, 32), 32);
    const auto at = [&](double alpha) { return withOpacity(color, 0.75 * alpha); };
    // A disc of half the sprite's radius blurred by a quarter of it.
    g.setColorAt(0, at(1));
    g.setColorAt(0.35, at(0.92));
    g.setColorAt(0.5, at(0.5));
    g.setColorAt(0.7, at(0.12));
    g.setColorAt(1, at(0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(0, 0, 64, 64));
    p.end();
    return *sprites.insert(color, img);
}

QString plural(qsizetype n, const QString &one, const QString &many) {
    return QString::number(n) + u' ' + (n == 1 ? one : many);
}

} // namespace

namespace memory_graph_view {

float nodeRadius(const MemoryGraphNode &node) {
    const double root = std::sqrt(static_cast<double>(std::max(node.degree, 0)));
    if (node.isHub) return static_cast<float>(std::min(root * 1.7, 16.0) + 6);
    return static_cast<float>(2.6 + std::min(root * 1.8, 7.0));
}

// Lowest and highest scale, relative to the fitted one: a fit of 0.3 allows 0.15 to 8. Since fit()
// stops at 2.2, the fixed 8 is the larger upper bound for any scale it sets.
std::pair<double, double> zoomLimits(double fitScale) { return {0.5 * fitScale, std::max(2 * fitScale, 8.0)}; }

// Counts graphemes and not UTF-16 units, so a cut cannot split an emoji or a combined letter. In a
// narrow view the limit is 16: a title of 16 passes whole, while at the 17th the text is cut after
// the 15th, remembered in `cut`, and the ellipsis brings it back to 16.
QString labelText(const QString &title, double viewWidth) {
    const int limit = viewWidth >= 500 ? 30 : 16;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() >= 0) {
        ++count;
        if (count == limit - 1) cut = finder.position();
        if (count > limit) return title.left(cut) + QStringLiteral("…");
    }
    return title;
}

// A tenth of the edges, but at least 4 and no more than there are: 3 edges give 3, 20 give 4, 100
// give 10. shuffle() relies on the result not exceeding `edges`, because it draws that many
// different ones.
int pingCount(int edges) {
    if (edges <= 0) return 0;
    const int tenth = static_cast<int>(std::lround(edges * 0.1));
    return std::min(edges, std::max(4, tenth));
}

} // namespace memory_graph_view

// The graph layer: keeps its last picture, so that a repaint for the pulses
// above costs one blit.
class MemoryGraphLayer : public QWidget {
public:
    explicit MemoryGraphLayer(MemoryGraphView *view, QWidget *parent) : QWidget(parent), view_(view) {
        // Lets the mouse through to the gesture area, which is the parent of both layers;
        // otherwise they would cover it and take its events.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void markDirty() {
        dirty_ = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const qreal dpr = devicePixelRatioF();
        const QSize px = (QSizeF(size()) * dpr).toSize();
        if (dirty_ || picture_.size() != px) {
            if (picture_.size() != px) picture_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
            // With the ratio set, paintGraphLayer() draws in logical coordinates while the image
            // holds device pixels. That method also reads the ratio back from the image to decide
            // whether the cached bitmap can be copied unscaled.
            picture_.setDevicePixelRatio(dpr);
            picture_.fill(Qt::transparent);
            QPainter lp(&picture_);
            view_->paintGraphLayer(lp);
            dirty_ = false;
        }
        QPainter p(this);
        p.drawImage(QPointF(0, 0), picture_);
    }

private:
    MemoryGraphView *view_;
    QImage picture_;
    bool dirty_ = true;
};

// Kept apart from the graph layer so that a tick of the frame clock recomputes the pulses without
// drawing nodes, edges and labels again.
class MemoryPulseLayer : public QWidget {
public:
    explicit MemoryPulseLayer(MemoryGraphView *view, QWidget *parent) : QWidget(parent), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        view_->paintPulseLayer(p);
    }

private:
    MemoryGraphView *view_;
};

// The gesture area: hover, wheel, drag and pinch, taps on release.
class MemoryGraphArea : public QWidget {
public:
    explicit MemoryGraphArea(MemoryGraphView *view, QWidget *parent) : QWidget(parent), view_(view) {
        setObjectName(QStringLiteral("memory-graph"));
        setMouseTracking(true);
        setAttribute(Qt::WA_AcceptTouchEvents);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return;
        press_ = e->position();
        dragging_ = false;
        // Records the grabbed world point now, although it is not yet known whether this becomes a
        // drag. A later drag is measured from here, so the point under the cursor at the press
        // stays under it.
        view_->scaleStart(e->position());
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (e->buttons() & Qt::LeftButton) {
            // Less than 4 pixels of |dx| + |dy| still counts as a tap: 2 right and 1 down make 3
            // and are ignored. Once the drag has begun the flag keeps it going, even when the
            // pointer returns to where it was pressed.
            if (!dragging_ && (e->position() - press_).manhattanLength() < 4) return;
            dragging_ = true;
            view_->scaleUpdate(e->position(), 1);
            return;
        }
        view_->hover(e->position());
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return;
        // Without a drag this is a tap. A hit of -1 is passed on as well, since tapNode() takes it
        // as a tap on empty ground and clears the selection.
        if (!dragging_) view_->tapNode(view_->hit(e->position()));
        dragging_ = false;
    }
    void wheelEvent(QWheelEvent *e) override {
        // Touchpads report pixels, which are used as they are; a plain wheel reports eighths of a
        // degree. One notch of 120 gives 120 / 8 * 400 / 120 * 0.3 = 15, negated to -15, and
        // wheel() turns that into a zoom by exp(15 / 400), about 1.038. Turning up therefore zooms
        // in.
        const double dy = e->pixelDelta().isNull() ? -e->angleDelta().y() / 8.0 * 400 / 120.0 * 0.3
                                                   : -static_cast<double>(e->pixelDelta().y());
        view_->wheel(e->position(), dy);
        e->accept();
    }
    void leaveEvent(QEvent *) override { view_->leave(); }
    bool event(QEvent *e) override {
        if (e->type() == QEvent::NativeGesture) {
            auto *g = static_cast<QNativeGestureEvent *>(e);
            if (g->gestureType() == Qt::BeginNativeGesture) {
                pinch_ = 1;
                view_->scaleStart(g->position());
            } else if (g->gestureType() == Qt::ZoomNativeGesture) {
                // The platform reports each step as a relative increment, whereas scaleUpdate()
                // wants the factor since scaleStart(), so the steps are multiplied up: two of 0.1
                // give 1.21. The begin event has to reset the product to 1.
                pinch_ *= 1 + g->value();
                view_->scaleUpdate(g->position(), pinch_);
            }
            return true;
        }
        return QWidget::event(e);
    }

private:
    MemoryGraphView *view_;
    QPointF press_;
    bool dragging_ = false;
    double pinch_ = 1;
};

MemoryGraphView::MemoryGraphView(MemoryGraph graph, QString topic, OpenFn onOpen, QWidget *parent)
    : QWidget(parent), graph_(std::move(graph)), topic_(std::move(topic)), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("memory-graph-view"));
    setMinimumSize(120, 120);
    area_ = new MemoryGraphArea(this, this);
    graphLayer_ = new MemoryGraphLayer(this, area_);
    pulseLayer_ = new MemoryPulseLayer(this, area_);

    empty_ = new QLabel(zelto::tr("Ainda não há notas para desenhar.", "表示するノートはまだありません。", "No notes to draw yet."), this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: #94A3B8; font-size: 13px;"));

    progress_ = new QWidget(this);
    progress_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *pcol = new QVBoxLayout(progress_);
    pcol->setAlignment(Qt::AlignCenter);
    pcol->addWidget(new Spinner(22, QColor(0xA5, 0xF3, 0xFC)), 0, Qt::AlignHCenter);
    progressText_ = new QLabel(progress_);
    progressText_->setStyleSheet(QStringLiteral("color: #CBD5E1; font-size: 12px;"));
    pcol->addWidget(progressText_, 0, Qt::AlignHCenter);

    header_ = new QWidget(this);
    header_->setAttribute(Qt::WA_TransparentForMouseEvents);
    header_->setObjectName(QStringLiteral("memory-graph-header"));
    header_->setStyleSheet(QStringLiteral("#memory-graph-header { background: rgba(15,16,22,0.72); border-radius: 10px; }"));
    header_->setAttribute(Qt::WA_StyledBackground);
    auto *hcol = new QVBoxLayout(header_);
    hcol->setContentsMargins(10, 6, 10, 6);
    hcol->setSpacing(1);
    headerLine_ = new QLabel(header_);
    headerLine_->setObjectName(QStringLiteral("memory-graph-count"));
    headerLine_->setStyleSheet(QStringLiteral("color: #F1F5F9; font-size: 13px; font-weight: 600;"));
    hintLine_ = new QLabel(header_);
    hintLine_->setStyleSheet(QStringLiteral("color: #94A3B8; font-size: 11px;"));
    hcol->addWidget(headerLine_);
    hcol->addWidget(hintLine_);

    fitButton_ = new IconBtn(kGraphFitGlyph, [this] { fit(); }, zelto::tr("Ver tudo", "全体を表示", "Fit all"), 34, 16,
                             false, QColor(0xE2, 0xE8, 0xF0), this);
    fitButton_->setObjectName(QStringLiteral("memory-graph-fit"));
    fitButton_->setStyleSheet(QStringLiteral("background: rgba(15,16,22,0.72); border-radius: 17px;"));

    // Time comes from the steady clock and is not counted in ticks, so late or dropped ticks make
    // the pulses coarser but not slower. clock_ is in seconds since tickerStart_.
    ticker_.setCallback([this] {
        clock_ = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(framework::Clock::I().steadyNow() -
                                                                                          tickerStart_)
                                         .count()) /
                 1'000'000.0;
        pulseLayer_->update();
    });
    pingTimer_.setCallback([this] { shuffle(); });
    pingTimer_.start(framework::Duration{kPingEveryMs}, true);
    cacheTimer_.setCallback([this] { renderCache(); });
    // Switching reduced motion stops or restarts the frame clock at once. With the clock stopped
    // the pulses are still painted, standing where clock_ last put them.
    RingClock::reduceMotion().listen(this, [this](bool) { syncFrameClock(); });

    // The child widgets have to exist by now, because rebuildOverlays() and placeOverlays() use
    // them unchecked; card_ alone may be null.
    rebuildOverlays();
    framework::detach(startLayout(), QStringLiteral("memory graph layout"));
}

// The callbacks of the timers capture `this`, so they are stopped before the members they use go
// away.
MemoryGraphView::~MemoryGraphView() {
    ticker_.stop();
    pingTimer_.stop();
    cacheTimer_.stop();
}

void MemoryGraphView::setGraph(MemoryGraph graph) {
    graph_ = std::move(graph);
    rebuildOverlays();
    framework::detach(startLayout(), QStringLiteral("memory graph layout"));
}

void MemoryGraphView::setTopic(const QString &topic) {
    if (topic == topic_) return;
    topic_ = topic;
    rebuildOverlays();
}

// Starts a layout of graph_ and makes earlier runs obsolete. Resetting positions_ switches the
// view to its waiting state: hit() finds nothing, both layers paint nothing, and rebuildOverlays()
// shows the progress instead of the gesture area.
QCoro::Task<void> MemoryGraphView::startLayout() {
    const int generation = ++generation_;
    positions_.reset();
    ticker_.stop();
    rebuildOverlays();
    // An empty graph ends here with positions_ null. The generation has already been raised, so a
    // run still under way for an earlier graph cannot apply its result to this one.
    if (graph_.nodes.isEmpty()) co_return;
    // The view may be destroyed while the layout runs. After the wait, `self` has to be tested
    // before any member is read.
    QPointer<MemoryGraphView> self(this);
    auto task = memory_layout::layoutAsync(graph_);
    const MemoryLayoutPositions positions = co_await task;
    // The newest request wins, whichever finishes first. If a second call raises generation_ from
    // 1 to 2 during the wait, the first run resumes holding 1, sees 2 and drops its positions,
    // which belong to the former graph.
    if (!self || self->generation_ != generation || !positions) co_return;
    self->applyLayout(positions);
}

// Expects the positions of the present graph_: two numbers per node, and edge indices within the
// nodes. It rebuilds what is derived from them, then clears selection and hover, because old node
// indices mean nothing in a new graph.
void MemoryGraphView::applyLayout(const MemoryLayoutPositions &positions) {
    const auto n = static_cast<size_t>(graph_.nodes.size());
    rad_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) rad_[i] = memory_graph_view::nodeRadius(graph_.nodes[static_cast<qsizetype>(i)]);
    segments_.clear();
    segments_.reserve(static_cast<size_t>(graph_.edges.size()) * 4);
    incident_.assign(n, {});
    const std::vector<double> &xy = *positions;
    for (qsizetype e = 0; e < graph_.edges.size(); ++e) {
        const auto [a, b] = graph_.edges[e];
        // Four floats per edge, in the order of graph_.edges, so edge e starts at 4 * e.
        // paintGraph() relies on this to look up focused edges by their index.
        segments_.push_back(static_cast<float>(xy[2 * static_cast<size_t>(a)]));
        segments_.push_back(static_cast<float>(xy[2 * static_cast<size_t>(a) + 1]));
        segments_.push_back(static_cast<float>(xy[2 * static_cast<size_t>(b)]));
        segments_.push_back(static_cast<float>(xy[2 * static_cast<size_t>(b) + 1]));
        incident_[static_cast<size_t>(a)].push_back(static_cast<int>(e));
        // An edge from a node to itself is listed once; otherwise the card would count it as two
        // links and applyFocus() would queue it twice.
        if (b != a) incident_[static_cast<size_t>(b)].push_back(static_cast<int>(e));
    }
    labels_.clear();
    dropCache();
    positions_ = positions;
    selected_ = -1;
    hovered_ = -1;
    moved_ = false;
    rebuildOverlays();
    applyFocus();
    // Before the first resize there is no size to fit into. resizeEvent() then does the fitting,
    // as it sees that the size was empty.
    if (!viewSize_.isEmpty()) fit();
    shuffle();
    syncFrameClock();
}

void MemoryGraphView::dropCache() {
    cache_ = QImage();
    cacheArea_ = QRectF();
    cacheScale_ = 0;
    cacheFocus_ = -1;
}

QPointF MemoryGraphView::nodeAt(int i) const {
    const std::vector<double> &xy = *positions_;
    return {xy[2 * static_cast<size_t>(i)], xy[2 * static_cast<size_t>(i) + 1]};
}

// Box around the discs and not just the centres, in world units, so that fit() does not cut nodes
// at the rim. It is empty without a layout.
QRectF MemoryGraphView::worldBounds() const {
    if (!positions_ || graph_.nodes.isEmpty()) return {};
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    for (int i = 0; i < graph_.nodes.size(); ++i) {
        const QPointF c = nodeAt(i);
        const double rad = rad_[static_cast<size_t>(i)];
        l = std::min(l, c.x() - rad);
        t = std::min(t, c.y() - rad);
        r = std::max(r, c.x() + rad);
        b = std::max(b, c.y() + rad);
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

QRectF MemoryGraphView::visibleWorld() const {
    return QRectF(toWorld(QPointF(0, 0)), toWorld(QPointF(viewSize_.width(), viewSize_.height())));
}

// Scales and centres the graph so that it fills the view with a margin, and clears moved_, so
// later resizes fit again until the user moves or zooms.
void MemoryGraphView::fit() {
    const double w = viewSize_.width(), h = viewSize_.height();
    if (!positions_ || w <= 0 || h <= 0) return;
    const QRectF b = worldBounds();
    // The margin is 17% of the width, held between 40 and 90. For a view of 1000 x 800 and a graph
    // of 500 x 400 it is 90, so sx = 892 / 500 = 1.784 and sy = 652 / 400 = 1.63, and the smaller
    // one is taken. The 40 taken off the height leaves room at the top, where the header lies.
    const double m = std::max(std::min(0.17 * w, 90.0), 40.0);
    const double sx = (w - 1.2 * m) / std::max(b.width(), 1.0);
    const double sy = (h - 1.2 * m - 40) / std::max(b.height(), 1.0);
    // The upper bound keeps a graph of one or two nodes from being blown up to fill the view. The
    // lower one keeps the scale positive, which the divisions by it need.
    const double s = std::clamp(std::min(sx, sy), 0.02, 2.2);
    scale_ = fitScale_ = s;
    // Screen is world * scale_ + pan_, so this puts the centre of the graph in the middle of the
    // view, 10 pixels lower because of the header.
    pan_ = QPointF(w / 2, h / 2 + 10) - b.center() * s;
    moved_ = false;
    changed();
}

void MemoryGraphView::wheel(QPointF pos, double dy) {
    if (!positions_) return;
    const QPointF w = toWorld(pos);
    const auto [lo, hi] = memory_graph_view::zoomLimits(fitScale_);
    scale_ = std::clamp(scale_ * std::exp(-dy / 400), lo, hi);
    // Keeps the world point under the pointer in place. From scale 1 and pan 0, zooming to 2 at x
    // = 100 gives a pan of 100 - 100 * 2 = -100, and world 100 lands on 100 again. The point has
    // to be taken before scale_ changes.
    pan_ = pos - w * scale_;
    moved_ = true;
    changed();
}

void MemoryGraphView::scaleStart(QPointF focal) {
    gestureScale_ = scale_;
    gesturePoint_ = toWorld(focal);
}

// `factor` is the whole change since scaleStart(), not a step; a drag passes 1 and only pans.
// Working from the stored scale means that a pinch pushed beyond the limit and back returns to the
// same zoom.
void MemoryGraphView::scaleUpdate(QPointF focal, double factor) {
    if (!positions_) return;
    const auto [lo, hi] = memory_graph_view::zoomLimits(fitScale_);
    scale_ = std::clamp(gestureScale_ * factor, lo, hi);
    pan_ = focal - gesturePoint_ * scale_;
    moved_ = true;
    changed();
}

// Index of the node at a screen point, or -1. The distance is measured to the rim in world units
// and is negative inside a disc. Dividing by the scale turns pixels into world units, so the 10
// pixel reach and the 2 pixel minimum radius feel the same at any zoom.
int MemoryGraphView::hit(QPointF screen) const {
    if (!positions_) return -1;
    const QPointF q = toWorld(screen);
    const double s = scale_;
    int best = -1;
    double bestScore = 0;
    for (int i = 0; i < graph_.nodes.size(); ++i) {
        const double r = std::max(static_cast<double>(rad_[static_cast<size_t>(i)]), 2 / s);
        const QPointF c = nodeAt(i);
        const double d = std::hypot(q.x() - c.x(), q.y() - c.y()) - r;
        if (d > 10 / s) continue;
        // Hubs get a lead of 2 pixels. At scale 1, a note 3 away scores 3 and a hub 4 away scores
        // 2, so the hub is taken. The lead does not extend the reach, which was tested on the
        // plain distance; on equal scores the lower index stays.
        const double score = graph_.nodes[i].isHub ? d - 2 / s : d;
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void MemoryGraphView::hover(QPointF screen) {
    const int h = hit(screen);
    // Moving about within one node must stop here: applyFocus() raises the focus version, which
    // makes the cached bitmap stale and forces direct drawing.
    if (h == hovered_) return;
    hovered_ = h;
    applyFocus();
}

void MemoryGraphView::leave() {
    if (hovered_ < 0) return;
    hovered_ = -1;
    applyFocus();
}

// A first tap on a note selects it and shows its card; a second one opens it. Hubs open at the
// first tap and are not selected. A negative index clears the selection, and is also what the
// card's close button sends.
void MemoryGraphView::tapNode(int index) {
    if (index < 0) {
        if (selected_ < 0) return;
        selected_ = -1;
        rebuildOverlays();
        applyFocus();
        return;
    }
    if (index >= graph_.nodes.size()) return;
    if (graph_.nodes[index].isHub || index == selected_) {
        if (onOpen_) onOpen_(graph_.nodes[index]);
        return;
    }
    selected_ = index;
    rebuildOverlays();
    applyFocus();
}

// Collects the edges of the focused node and the nodes at their ends. With edges 0-1, 1-2 and 0-2
// and the focus on node 0, this gives edges 0 and 2 and the nodes 0, 1 and 2. Without a focus both
// sets stay empty.
void MemoryGraphView::applyFocus() {
    const int f = focusNode();
    focusEdges_.clear();
    focusSet_.clear();
    if (f >= 0 && positions_ && f < graph_.nodes.size()) {
        focusSet_.insert(f);
        for (const int e : incident_[static_cast<size_t>(f)]) {
            focusEdges_.push_back(e);
            focusSet_.insert(graph_.edges[e].first);
            focusSet_.insert(graph_.edges[e].second);
        }
    }
    // Dimming and glow are baked into the bitmap, so a new version number makes paintGraphLayer()
    // and cacheValid() reject the one made for the old focus.
    ++focusVersion_;
    changed();
}

// Common end of the changes to scale, pan and focus. The pulses need a repaint too, because they
// are placed in screen coordinates.
void MemoryGraphView::changed() {
    static_cast<MemoryGraphLayer *>(graphLayer_)->markDirty();
    pulseLayer_->update();
    scheduleCache();
}

void MemoryGraphView::syncFrameClock() {
    const bool animate = positions_ && !graph_.edges.isEmpty() && !RingClock::reduceMotion().value();
    if (!animate) {
        ticker_.stop();
        return;
    }
    // A running clock keeps its start time; setting it again would make the pulses jump back to
    // their places at time 0.
    if (ticker_.isActive()) return;
    tickerStart_ = framework::Clock::I().steadyNow();
    ticker_.start(framework::Duration{kFrameMs}, true);
}

// ---- overlays

QString MemoryGraphView::headerText() const {
    QStringList parts;
    if (!topic_.isEmpty()) parts << u'#' + topic_;
    const auto notes = std::count_if(graph_.nodes.cbegin(), graph_.nodes.cend(),
                                     [](const MemoryGraphNode &n) { return n.note.has_value(); });
    parts << plural(notes, zelto::tr("nota", "ノート", "note"), zelto::tr("notas", "ノート", "notes"));
    if (const int hubs = graph_.hubCount(); hubs > 0)
        parts << plural(hubs, zelto::tr("assunto", "テーマ", "topic"), zelto::tr("assuntos", "テーマ", "topics"));
    return parts.join(QStringLiteral(" · "));
}

QString MemoryGraphView::hintText() const {
    return graph_.hubCount() >= 1 ? zelto::tr("Toque num assunto para filtrar · numa nota para ver as ligações",
                                              "テーマをタップで絞り込み・ノートをタップでつながりを表示",
                                              "Tap a topic to filter · a note to see its links")
                                  : zelto::tr("Toque numa nota para ver as ligações", "ノートをタップでつながりを表示",
                                              "Tap a note to see its links");
}

QString MemoryGraphView::cardTitle() const {
    if (selected_ < 0 || selected_ >= graph_.nodes.size()) return {};
    return graph_.nodes[selected_].title;
}

QString MemoryGraphView::cardSubtitle() const {
    // The link count is read from incident_, which applyLayout() fills, hence the test for
    // positions_ besides the one for the index.
    if (selected_ < 0 || selected_ >= graph_.nodes.size() || !positions_) return {};
    const MemoryGraphNode &n = graph_.nodes[selected_];
    QStringList parts;
    parts << plural(static_cast<qsizetype>(incident_[static_cast<size_t>(selected_)].size()),
                    zelto::tr("ligação", "件のつながり", "link"), zelto::tr("ligações", "件のつながり", "links"));
    if (n.note) {
        const QStringList topics = memoryGraphTopics(*n.note);
        for (qsizetype i = 0; i < std::min<qsizetype>(3, topics.size()); ++i) parts << u'#' + topics[i];
    }
    return parts.join(QStringLiteral(" · "));
}

QString MemoryGraphView::cardButtonText() const {
    if (selected_ < 0 || selected_ >= graph_.nodes.size()) return {};
    const MemoryGraphNode &n = graph_.nodes[selected_];
    // A node that is neither a note nor a hub stands for a note that does not exist yet, so it is
    // offered for creation. paintGraph() draws the same kind in grey with a ring.
    return !n.note && !n.isHub ? zelto::tr("Criar", "作成", "Create") : zelto::tr("Abrir", "開く", "Open");
}

namespace {

class GlowDot : public QWidget {
public:
    GlowDot(QColor color, QWidget *parent) : QWidget(parent), color_(color) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(QRectF(0, 0, 22, 22), glowSprite(color_.rgba()));
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(QPointF(11, 11), 5, 5);
    }

private:
    QColor color_;
};

} // namespace

// Brings the widgets above the graph in line with the state. No nodes shows the empty text, nodes
// without positions show the progress, and nodes with positions show the gesture area. The card is
// made anew each time rather than updated.
void MemoryGraphView::rebuildOverlays() {
    const bool none = graph_.nodes.isEmpty();
    empty_->setVisible(none);
    area_->setVisible(!none && positions_);
    progress_->setVisible(!none && !positions_);
    progressText_->setText(zelto::tr("Ligando os itens…", "つないでいます…", "Connecting items…") + QStringLiteral(" (") +
                           QString::number(graph_.nodes.size()) + u')');
    header_->setVisible(!none);
    fitButton_->setVisible(!none);
    headerLine_->setText(headerText());
    hintLine_->setText(hintText());

    if (card_) {
        card_->hide();
        // This can run inside a click of the card's own close button, by way of tapNode(-1).
        // Deleting the card directly would destroy the button while it is still handling the
        // click, so the card is hidden now and deleted from the event loop.
        card_->deleteLater();
        card_ = nullptr;
    }
    if (!none && positions_ && selected_ >= 0 && selected_ < graph_.nodes.size()) {
        const MemoryGraphNode &n = graph_.nodes[selected_];
        auto *card = new QWidget(this);
        card->setObjectName(QStringLiteral("memory-graph-card"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("#memory-graph-card { background: #1C1F27; border: 1px solid #2A2F3A;"
                                           " border-radius: 12px; }"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 8, 8);
        row->setSpacing(10);
        row->addWidget(new GlowDot(argb(n.color), card));
        auto *col = new QVBoxLayout;
        col->setSpacing(1);
        auto *title = new ElidedLabel(cardTitle(), card);
        title->setStyleSheet(QStringLiteral("color: #F8FAFC; font-size: 14px; font-weight: 600;"));
        auto *sub = new ElidedLabel(cardSubtitle(), card);
        sub->setStyleSheet(QStringLiteral("color: #94A3B8; font-size: 12px;"));
        col->addWidget(title);
        col->addWidget(sub);
        row->addLayout(col, 1);
        auto *open = new QPushButton(cardButtonText(), card);
        open->setObjectName(QStringLiteral("memory-graph-open"));
        open->setCursor(Qt::PointingHandCursor);
        open->setStyleSheet(QStringLiteral("QPushButton { color: #7DD3FC; background: transparent; border: none;"
                                           " font-size: 13px; font-weight: 600; padding: 4px 8px; }"
                                           "QPushButton:hover { color: #BAE6FD; }"));
        // The index is copied for the button, so it opens the node the card was made for and does
        // not look at selected_ at the time of the click.
        const int index = selected_;
        connect(open, &QPushButton::clicked, this, [this, index] {
            if (index < graph_.nodes.size() && onOpen_) onOpen_(graph_.nodes[index]);
        });
        row->addWidget(open);
        auto *close = new IconBtn(kGraphCloseGlyph, [this] { tapNode(-1); }, zelto::tr("Fechar", "閉じる", "Close"), 30,
                                  16, false, QColor(0x94, 0xA3, 0xB8), card);
        close->setObjectName(QStringLiteral("memory-graph-clear"));
        row->addWidget(close);
        card_ = card;
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        card->show();
    }
    placeOverlays();
}

void MemoryGraphView::placeOverlays() {
    const QRect r = rect();
    area_->setGeometry(r);
    // The layers are children of the gesture area, so they take its rectangle in its own
    // coordinates.
    graphLayer_->setGeometry(area_->rect());
    pulseLayer_->setGeometry(area_->rect());
    pulseLayer_->raise();
    empty_->setGeometry(r);
    progress_->setGeometry(r);
    fitButton_->move(r.width() - fitButton_->width() - 10, 10);
    // Leaves 10 pixels to the left of the header, between it and the fit button, and to the right
    // of the button. With a view of 300 and a button of 34, the header gets at most 236; below
    // zero it is held at 0.
    const int headerW = std::max(0, std::min(header_->sizeHint().width(), r.width() - fitButton_->width() - 30));
    header_->setGeometry(10, 10, headerW, header_->sizeHint().height());
    header_->raise();
    fitButton_->raise();
    if (card_) {
        const int h = card_->sizeHint().height();
        card_->setGeometry(10, r.height() - h - 10, r.width() - 20, h);
        card_->raise();
    }
}

void MemoryGraphView::resizeEvent(QResizeEvent *) {
    placeOverlays();
    if (size() == viewSize_) return;
    const bool wasEmpty = viewSize_.isEmpty();
    viewSize_ = size();
    // labelText() shortens titles by the width of the view, so the stored label paths may no
    // longer fit the new size.
    labels_.clear();
    // Fits at the first real size and as long as the user has not moved the graph. After that, a
    // resize keeps pan and scale.
    if (positions_ && (wasEmpty || !moved_)) {
        fit();
    } else {
        changed();
    }
}

void MemoryGraphView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), argb(kGraphGround));
}

// ---- the graph layer

void MemoryGraphView::paintGraphLayer(QPainter &p) {
    if (!positions_ || viewSize_.isEmpty()) return;
    p.save();
    p.setClipRect(QRectF(QPointF(0, 0), QSizeF(viewSize_)));
    const double s = scale_;
    if (cache_.isNull() || cacheFocus_ != focusVersion_) {
        p.setRenderHint(QPainter::Antialiasing);
        p.save();
        p.translate(pan_);
        p.scale(s, s);
        paintGraph(p, visibleWorld(), s);
        p.restore();
        // The graph is painted in world units, but the labels in screen pixels, after the
        // transform has been undone. Text therefore keeps its size at any zoom.
        paintLabels(p, pan_, QRectF(QPointF(0, 0), QSizeF(viewSize_)).adjusted(-40, -40, 40, 40), s);
    } else {
        const QRectF target(cacheArea_.topLeft() * s + pan_, cacheArea_.size() * s);
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
        // Compares the bitmap's pixels per world unit with what the screen needs now. Made at
        // scale 1.5 on a screen of ratio 2 it has 3, and 3 / (1.5 * 2) = 1 allows the plain copy;
        // at scale 1.6 the quotient is 0.9375 and the bitmap is stretched. One that hit
        // kMaxBitmapSide is stretched even at its own scale.
        if (std::abs(cachePixelsPerUnit_ / (s * dpr) - 1) < 1e-9) {
            // At the bitmap's own zoom: a plain copy at the nearest device pixel.
            p.drawImage(QRectF(std::round(target.left() * dpr) / dpr, std::round(target.top() * dpr) / dpr,
                               cache_.width() / dpr, cache_.height() / dpr),
                        cache_);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, cache_);
        }
    }
    p.restore();
}

// Paints in world units into the view or into the bitmap. `s` is the scale on screen, and pen
// widths are divided by it so that lines keep their width in pixels: 0.6 / s comes out as 0.6.
// Edges go first so that the nodes cover their ends.
void MemoryGraphView::paintGraph(QPainter &p, const QRectF &visible, double s) const {
    const bool focused = focusNode() >= 0 && !focusSet_.isEmpty();
    const size_t edges = segments_.size() / 4;
    // Edges are not tested against the visible area, since one may cross it with both ends
    // outside. They go to the painter in a single call.
    std::vector<QLineF> lines(edges);
    for (size_t e = 0; e < edges; ++e)
        lines[e] = QLineF(segments_[4 * e], segments_[4 * e + 1], segments_[4 * e + 2], segments_[4 * e + 3]);
    QPen edgePen(argb(focused ? 0x0F94A3B8 : 0x2E94A3B8), 0.6 / s);
    p.setPen(edgePen);
    p.setBrush(Qt::NoBrush);
    if (!lines.empty()) p.drawLines(lines.data(), static_cast<int>(lines.size()));
    if (!focusEdges_.empty()) {
        std::vector<QLineF> focus;
        focus.reserve(focusEdges_.size());
        for (const int e : focusEdges_) focus.push_back(lines[static_cast<size_t>(e)]);
        p.setPen(QPen(argb(0xD97DD3FC), 1.8 / s));
        p.drawLines(focus.data(), static_cast<int>(focus.size()));
    }

    // Nodes are tested by their centre, so the area is widened by 40 world units for discs and
    // glows that reach in from outside.
    const QRectF area = visible.adjusted(-40, -40, 40, 40);
    const int f = focusNode();
    const auto drawNode = [&](int i) {
        const MemoryGraphNode &n = graph_.nodes[i];
        const QPointF c = nodeAt(i);
        if (!insideHalfOpen(area, c)) return;
        const double r = std::max(static_cast<double>(rad_[static_cast<size_t>(i)]), 1.1 / s);
        const bool inFocus = focusSet_.contains(i);
        const bool dim = focused && !inFocus;
        const bool glow = !dim && (n.isHub || inFocus);
        if (glow) {
            // The glow grows with the node and adds 12 screen pixels, so it remains visible when
            // zoomed out. A hub of radius 10 at scale 2 gets 1.5 * 10 + 6 = 21.
            const double gr = (n.isHub ? 1.5 : 1.7) * r + 12 / s;
            p.drawImage(QRectF(c.x() - gr, c.y() - gr, 2 * gr, 2 * gr), glowSprite(n.color));
        }
        const bool missing = !n.note && !n.isHub;
        double opacity = dim ? 0.18 : 1;
        // Plain notes are drawn at 0.72, and at 0.18 * 0.72, about 0.13, when another node has the
        // focus. Hubs have 1 or 0.18, and notes in focus have 1.
        if (!n.isHub && !glow) opacity *= 0.72;
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(missing ? 0xFF64748B : n.color, opacity));
        p.drawEllipse(c, r, r);
        p.setBrush(Qt::NoBrush);
        if (missing && !dim) {
            p.setPen(QPen(argb(0xFF94A3B8), 1 / s));
            p.drawEllipse(c, r, r);
        }
        if (n.isHub) {
            p.setPen(QPen(withOpacity(0xFFFFFFFF, dim ? 0.1 : 0.55), 1.2 / s));
            p.drawEllipse(c, r, r);
        }
        if (i == f) {
            p.setPen(QPen(argb(0xFFF8FAFC), 2.4 / s));
            p.drawEllipse(c, r, r);
        }
    };
    const int n = static_cast<int>(graph_.nodes.size());
    // Three passes set what covers what: plain notes at the bottom, hubs over them, and the
    // focused node with its neighbours on top. The tests on the focus set keep a node from being
    // drawn twice.
    for (int i = 0; i < n; ++i)
        if (!graph_.nodes[i].isHub && !focusSet_.contains(i)) drawNode(i);
    for (int i = 0; i < n; ++i)
        if (graph_.nodes[i].isHub && !focusSet_.contains(i)) drawNode(i);
    if (focused)
        for (int i = 0; i < n; ++i)
            if (focusSet_.contains(i)) drawNode(i);
}

// Nodes whose label may be drawn, most important first, because paintLabels() gives space to
// whoever comes first. While a node has the focus, just that node and its neighbours are
// considered. `origin` and `clip` are in screen pixels, or in the bitmap's equivalent of them.
QList<int> MemoryGraphView::labelCandidates(QPointF origin, const QRectF &clip, double s) const {
    QList<int> first, priority, detail;
    if (!positions_) return first;
    const int n = static_cast<int>(graph_.nodes.size());
    const int f = focusNode();
    const bool focused = f >= 0 && !focusSet_.isEmpty();
    for (int i = 0; i < n; ++i) {
        const QPointF p = nodeAt(i) * s + origin;
        if (!insideHalfOpen(clip, p)) continue;
        const bool inFocus = focusSet_.contains(i);
        if (focused && !inFocus) continue;
        const MemoryGraphNode &node = graph_.nodes[i];
        if (i == f) {
            // In a graph of 200 nodes at scale 1 without a focus, just the hubs qualify; from 1.4
            // on the notes follow. Below 120 nodes a degree above 2 is enough, and below 15 each
            // node qualifies.
            first << i;
        } else if (node.isHub || inFocus || n < 15 || (node.degree > 2 && n < 120)) {
            priority << i;
        } else if (s >= 1.4) {
            detail << i;
        }
    }
    const auto byDegree = [this](int a, int b) { return graph_.nodes[a].degree > graph_.nodes[b].degree; };
    // The stable sort keeps nodes of equal degree in index order. Labels would otherwise be free
    // to swap places between two paints of the same view.
    std::stable_sort(priority.begin(), priority.end(), byDegree);
    std::stable_sort(detail.begin(), detail.end(), byDegree);
    first << priority << detail;
    if (first.size() > kMaxLabels) first.resize(kMaxLabels);
    return first;
}

// Text is turned into a path once per node and kept until a new layout or a resize. Use the
// reference before asking for another label, as that may insert into the same container.
const MemoryGraphView::Label &MemoryGraphView::label(int i) {
    auto it = labels_.find(i);
    if (it != labels_.end()) return *it;
    const MemoryGraphNode &n = graph_.nodes[i];
    QFont font = QWidget::font();
    font.setPixelSize(n.isHub ? 13 : 11);
    font.setWeight(n.isHub ? QFont::Bold : QFont::Medium);
    const QString text = memory_graph_view::labelText(n.title, viewSize_.width());
    const QFontMetricsF fm(font);
    Label l;
    // The path starts at the baseline, while the box is a tenth taller than the font. Half of that
    // extra goes above: with a height of 20 and an ascent of 16, the baseline is at 17 in a box of
    // 22.
    l.path.addText(QPointF(0, fm.ascent() + (fm.height() * 0.1) / 2), font, text);
    l.size = QSizeF(fm.horizontalAdvance(text), fm.height() * 1.1);
    l.fill = argb(!n.note && !n.isHub ? 0xFF94A3B8 : 0xFFDBE4F0);
    return *labels_.insert(i, l);
}

void MemoryGraphView::paintLabels(QPainter &p, QPointF origin, const QRectF &clip, double s) {
    drawnLabels_.clear();
    const QList<int> candidates = labelCandidates(origin, clip, s);
    const int f = focusNode();
    QList<QRectF> boxes;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen outline(argb(0xEB0E1016), 3);
    outline.setJoinStyle(Qt::RoundJoin);
    for (const int i : candidates) {
        const Label &l = label(i);
        const QPointF c = nodeAt(i) * s + origin;
        // Radius of the disc in screen pixels, with the same minimum as in paintGraph(), so the
        // text starts 2 pixels below what is really drawn.
        const double e = std::max(rad_[static_cast<size_t>(i)] * s, 1.1);
        const QPointF corner(c.x() - l.size.width() / 2, c.y() + e + 2);
        const QRectF box = QRectF(corner, l.size).adjusted(-2, -2, 2, 2);
        // A label that overlaps one already placed is left out; boxes that merely touch are
        // accepted. The focused node is exempt and, being first in the list, takes its space
        // before the others.
        if (i != f && std::any_of(boxes.cbegin(), boxes.cend(), [&](const QRectF &b) {
                return box.left() < b.right() && b.left() < box.right() && box.top() < b.bottom() && b.top() < box.bottom();
            }))
            continue;
        boxes << box;
        drawnLabels_ << i;
        p.save();
        p.translate(corner);
        // The outline is stroked first and the fill laid over its inner half, which leaves a dark
        // rim of 1.5 pixels that sets the text off from lines and discs.
        p.strokePath(l.path, outline);
        p.fillPath(l.path, l.fill);
        p.restore();
    }
    p.restore();
}

// ---- the bitmap

bool MemoryGraphView::cacheValid() const {
    if (cache_.isNull() || cacheFocus_ != focusVersion_ || viewSize_.isEmpty()) return false;
    // A zoom within 1% still counts as the same, so tiny changes do not cause a new bitmap. Beyond
    // the zoom, both corners of the visible part have to lie in the bitmap's area.
    if (std::abs(cacheScale_ / scale_ - 1) > 0.01) return false;
    const QRectF v = visibleWorld();
    return insideHalfOpen(cacheArea_, v.topLeft()) && insideHalfOpen(cacheArea_, v.bottomRight());
}

void MemoryGraphView::scheduleCache() {
    if (!positions_) return;
    // Each change restarts the delay, so during a drag or zoom no bitmap is made until 150 ms pass
    // without one. If the present bitmap is still good, the timer stays off.
    cacheTimer_.stop();
    if (!cacheValid()) cacheTimer_.start(framework::Duration{kCacheDelayMs});
}

void MemoryGraphView::renderCache() {
    if (renderBusy_ || !positions_ || viewSize_.isEmpty() || cacheValid()) return;
    renderBusy_ = true;
    const int focus = focusVersion_;
    const double s = scale_;
    const double dpr = devicePixelRatioF() > 0 ? devicePixelRatioF() : 2;
    const QRectF v = visibleWorld();
    // The bitmap reaches beyond the view by 30% of its longer side in each direction, so short
    // drags need no new one. A visible part of 1000 x 800 gives an area of 1600 x 1400.
    const double grow = 0.3 * std::max(v.width(), v.height());
    const QRectF a = v.adjusted(-grow, -grow, grow, grow);
    double k = dpr * s;
    // At scale 1 and a ratio of 2, an area 1600 wide takes 3200 pixels and keeps k = 2. With a
    // ratio of 3 it would take 4800, so k drops to 4096 / 1600 = 2.56 and the whole area is kept
    // at a lower resolution.
    if (std::max(a.width(), a.height()) * k > kMaxBitmapSide) k = kMaxBitmapSide / std::max(a.width(), a.height());
    const QSize px(static_cast<int>(std::ceil(a.width() * k)), static_cast<int>(std::ceil(a.height() * k)));
    QImage img;
    if (px.width() > 0 && px.height() > 0) {
        img = QImage(px, QImage::Format_ARGB32_Premultiplied);
        if (!img.isNull()) {
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(k, k);
            p.translate(-a.topLeft());
            // Gets the scale on screen and not k, so that line widths and minimum radii match
            // direct drawing. The painter's own transform takes care of the bitmap's resolution.
            paintGraph(p, a, s);
            p.resetTransform();
            // Labels are laid out in screen pixels, so one unit here is one pixel at scale s, or k
            // / s bitmap pixels. Unless k was lowered, that is the device pixel ratio.
            p.scale(k / s, k / s);
            paintLabels(p, -a.topLeft() * s, QRectF(QPointF(-40, -20), QPointF(a.width() * s + 40, a.height() * s + 20)), s);
        }
    }
    renderBusy_ = false;
    // If no image could be made, the previous one and its data stay as they are. The fields below
    // describe cache_ and have to be replaced together with it.
    if (img.isNull()) return;
    cache_ = std::move(img);
    cacheArea_ = a;
    cacheScale_ = s;
    cachePixelsPerUnit_ = k;
    cacheFocus_ = focus;
    static_cast<MemoryGraphLayer *>(graphLayer_)->markDirty();
    if (!cacheValid()) scheduleCache();
}

// ---- pulses

void MemoryGraphView::shuffle() {
    const int e = static_cast<int>(graph_.edges.size());
    if (!positions_ || e == 0) return;
    const int k = memory_graph_view::pingCount(e);
    std::uniform_int_distribution<int> pick(0, e - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<int> next;
    QSet<int> seen;
    // Repeats are drawn again until k different edges are found. This ends because pingCount()
    // returns no more than the number of edges.
    while (static_cast<int>(next.size()) < k) {
        const int i = pick(random_);
        if (seen.contains(i)) continue;
        seen.insert(i);
        next.push_back(i);
    }
    std::vector<float> speeds, phases;
    for (size_t i = 0; i < next.size(); ++i) {
        const float u = unit(random_);
        const float u2 = unit(random_);
        // Speed in edge lengths per second, from 0.24 to 0.6, so a pulse takes about 1.7 to 4.2
        // seconds from end to end, whatever the length of the edge.
        speeds.push_back((u * 0.006f + 0.004f) * 60);
        phases.push_back(u2);
    }
    // The three lists are read by the same index in pingParticles() and must stay equally long.
    pings_ = std::move(next);
    pingSpeeds_ = std::move(speeds);
    pingPhases_ = std::move(phases);
}

namespace {
// Adds a pulse at fraction `u` of the way from a to b, with a tail behind it, in screen pixels.
// Heads more than 10 pixels outside the view are skipped.
void addParticle(memory_graph_view::PulseSet &set, QPointF a, QPointF b, double u, double tailLimit, QSizeF view) {
    const QPointF d = b - a;
    const QPointF h = a + d * u;
    if (h.x() < -10 || h.y() < -10 || h.x() > view.width() + 10 || h.y() > view.height() + 10) return;
    const double len = std::hypot(d.x(), d.y());
    // Also catches an edge whose ends coincide, where the division by the length below would fail.
    if (len < 2) return;
    // The tail may not reach back beyond the start of the edge. On an edge of 100 pixels with a
    // limit of 12 it is 5 long at u = 0.05 and 12 from u = 0.12 on.
    const double tail = std::min(tailLimit, u * len);
    set.points.push_back(h);
    set.segments.emplace_back(h - d / len * tail, h);
}
} // namespace

memory_graph_view::PulseSet MemoryGraphView::pingParticles(double t) const {
    memory_graph_view::PulseSet set;
    if (!positions_ || graph_.edges.isEmpty()) return set;
    for (size_t i = 0; i < pings_.size(); ++i) {
        // The place depends on the time alone, so nothing has to be advanced between frames. Phase
        // 0.25 and speed 0.4 at 3 seconds give 1.45, which wraps to 0.45. fmod keeps the sign of
        // its argument, so a negative result is moved up by 1.
        double u = std::fmod(pingPhases_[i] + pingSpeeds_[i] * t, 1.0);
        if (u < 0) u += 1;
        const auto [a, b] = graph_.edges[pings_[i]];
        addParticle(set, nodeAt(a) * scale_ + pan_, nodeAt(b) * scale_ + pan_, u, 12, viewSize_);
    }
    return set;
}

memory_graph_view::PulseSet MemoryGraphView::focusParticles(double t) const {
    memory_graph_view::PulseSet set;
    if (!positions_ || graph_.edges.isEmpty() || focusNode() < 0) return set;
    for (const int e : focusEdges_) {
        const auto [a, b] = graph_.edges[e];
        for (int j = 0; j < 3; ++j) {
            // Three pulses a third of an edge apart, each taking about 2.2 seconds for the way.
            // The term with e % 7 shifts neighbouring edges by up to 0.3, so they do not beat in
            // step. Edge 8, j = 1 at 1 second gives 0.333 + 0.45 + 0.05 = 0.833.
            const double u = std::fmod(j / 3.0 + t * 0.45 + (e % 7) * 0.05, 1.0);
            addParticle(set, nodeAt(a) * scale_ + pan_, nodeAt(b) * scale_ + pan_, u, 16, viewSize_);
        }
    }
    return set;
}

void MemoryGraphView::paintPulseLayer(QPainter &p) {
    if (!positions_ || graph_.edges.isEmpty()) return;
    p.save();
    p.setClipRect(QRectF(QPointF(0, 0), QSizeF(viewSize_)));
    p.setRenderHint(QPainter::Antialiasing);
    // Draws tails, then halos, then cores, so that no tail covers a head. A point drawn with a
    // round cap is a disc as wide as the pen: with w = 2.2 the core is 2.2 and the halo 6.6 pixels
    // across.
    const auto draw = [&p](const memory_graph_view::PulseSet &set, double w) {
        if (set.points.empty()) return;
        QPen tail(withOpacity(0xFFA5F3FC, 0.35), 0.7 * w);
        tail.setCapStyle(Qt::RoundCap);
        p.setPen(tail);
        p.drawLines(set.segments.data(), static_cast<int>(set.segments.size()));
        QPen halo(withOpacity(0xFFA5F3FC, 0.18), 3 * w);
        halo.setCapStyle(Qt::RoundCap);
        p.setPen(halo);
        p.drawPoints(set.points.data(), static_cast<int>(set.points.size()));
        QPen core(argb(0xFFA5F3FC), w);
        core.setCapStyle(Qt::RoundCap);
        p.setPen(core);
        p.drawPoints(set.points.data(), static_cast<int>(set.points.size()));
    };
    draw(pingParticles(clock_), 2.2);
    draw(focusParticles(clock_), 3.2);
    p.restore();
}

} // namespace zelto
