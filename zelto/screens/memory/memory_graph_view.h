#pragma once
// The interactive drawing of a memory graph on a dark ground: laid out by
// forces (on a worker for large graphs), zoomed with the wheel or a pinch,
// panned by dragging, hovered and tapped. The hovered node, else the selected
// one, is the focus: its links and neighbours are highlighted. A header counts
// notes and topics, a button fits the whole drawing, and a card names the
// selected node with a button that opens (or creates) it.
//
// Two layers paint the view. The graph layer (edges, nodes, labels) draws
// from a bitmap of the area around the view, made 150 ms after the last zoom,
// pan or focus change, and from vectors while that bitmap is stale; it keeps
// its last picture so that the pulse layer above it, which moves every frame,
// costs one blit of it. Hover, zoom and pan only repaint.
//
// Element keys: "memory-graph" (the gesture area), "memory-graph-count",
// "memory-graph-fit", "memory-graph-open", "memory-graph-clear".

#include "zelto/screens/memory/memory_graph.h"
#include "zelto/screens/memory/memory_graph_layout.h"

#include "framework/clock.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <random>
#include <vector>

class QLabel;

namespace zelto {

class IconBtn;

namespace memory_graph_view {

// Node radius in world units from its degree.
float nodeRadius(const MemoryGraphNode &node);
// The scale stays within [0.5 x fit, max(2 x fit, 8)].
std::pair<double, double> zoomLimits(double fitScale);
// The label text of `title` for a view `viewWidth` wide: 30 or 16
// user-perceived characters, longer ones cut with "…".
QString labelText(const QString &title, double viewWidth);
// How many edges carry a ping: min(E, max(4, round(E / 10))).
int pingCount(int edges);

// A travelling particle's drawing, in screen units.
struct PulseSet {
    std::vector<QPointF> points;
    std::vector<QLineF> segments;
};

} // namespace memory_graph_view

class MemoryGraphView : public QWidget {
    Q_OBJECT
public:
    using OpenFn = std::function<void(const MemoryGraphNode &)>;
    MemoryGraphView(MemoryGraph graph, QString topic, OpenFn onOpen, QWidget *parent = nullptr);
    ~MemoryGraphView() override;

    // A new graph lays the drawing out again; a topic or handler only shows.
    void setGraph(MemoryGraph graph);
    void setTopic(const QString &topic);
    void setOnOpen(OpenFn onOpen) { onOpen_ = std::move(onOpen); }

    const MemoryGraph &g() const { return graph_; }
    bool hasPositions() const { return positions_ != nullptr; }
    const std::vector<double> *positions() const { return positions_.get(); }
    const std::vector<float> &radii() const { return rad_; }
    int layoutGeneration() const { return generation_; }

    // Camera.
    double scale() const { return scale_; }
    double fitScale() const { return fitScale_; }
    QPointF pan() const { return pan_; }
    bool movedByUser() const { return moved_; }
    QPointF toWorld(QPointF screen) const { return (screen - pan_) / scale_; }
    QRectF worldBounds() const;
    QRectF visibleWorld() const;
    void fit();
    // The wheel turned by `dy` (positive: down, zooms out) with the pointer at `pos`.
    void wheel(QPointF pos, double dy);
    void scaleStart(QPointF focal);
    void scaleUpdate(QPointF focal, double factor);
    // The node under a screen point, or -1.
    int hit(QPointF screen) const;

    // Pointer and taps.
    void hover(QPointF screen);
    void leave();
    void tapNode(int index);
    int selected() const { return selected_; }
    int hovered() const { return hovered_; }
    int focusNode() const { return hovered_ >= 0 ? hovered_ : selected_; }
    const QSet<int> &focusSet() const { return focusSet_; }
    const std::vector<int> &focusEdges() const { return focusEdges_; }
    int focusVersion() const { return focusVersion_; }
    QString headerText() const;
    QString hintText() const;
    // The selection card's texts (empty when none is shown).
    QString cardTitle() const;
    QString cardSubtitle() const;
    QString cardButtonText() const;

    // Drawing.
    // Paints the graph layer for the view's size into `p` (screen units).
    void paintGraphLayer(QPainter &p);
    void paintPulseLayer(QPainter &p);
    // The labels one paint would offer, in order (node indexes), before overlap.
    QList<int> labelCandidates(QPointF origin, const QRectF &clip, double s) const;
    // The labels drawn by the last paint of labels, in order.
    const QList<int> &drawnLabels() const { return drawnLabels_; }
    memory_graph_view::PulseSet pingParticles(double t) const;
    memory_graph_view::PulseSet focusParticles(double t) const;
    const std::vector<int> &pings() const { return pings_; }
    void shuffle();
    bool cacheValid() const;
    bool hasCache() const { return !cache_.isNull(); }
    double cacheScale() const { return cacheScale_; }
    QRectF cacheArea() const { return cacheArea_; }
    bool cacheTimerActive() const { return cacheTimer_.isActive(); }
    bool frameClockRunning() const { return ticker_.isActive(); }
    double clockSeconds() const { return clock_; }
    // Renders the bitmap now (what the cache timer runs).
    void renderCache();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class MemoryGraphLayer;
    friend class MemoryPulseLayer;
    friend class MemoryGraphArea;

    QCoro::Task<void> startLayout();
    void applyLayout(const MemoryLayoutPositions &positions);
    void applyFocus();
    void changed();
    void scheduleCache();
    void syncFrameClock();
    void rebuildOverlays();
    void placeOverlays();
    void dropCache();
    void paintGraph(QPainter &p, const QRectF &visible, double s) const;
    void paintLabels(QPainter &p, QPointF origin, const QRectF &clip, double s);
    struct Label {
        QPainterPath path;
        QSizeF size;
        QColor fill;
    };
    const Label &label(int i);
    QPointF nodeAt(int i) const;

    MemoryGraph graph_;
    QString topic_;
    OpenFn onOpen_;

    int generation_ = 0;
    std::shared_ptr<const std::vector<double>> positions_;
    std::vector<float> rad_;
    std::vector<float> segments_;
    std::vector<std::vector<int>> incident_;
    double scale_ = 1;
    double fitScale_ = 1;
    QPointF pan_;
    QSize viewSize_;
    bool moved_ = false;
    double gestureScale_ = 1;
    QPointF gesturePoint_;
    int selected_ = -1;
    int hovered_ = -1;
    QSet<int> focusSet_;
    std::vector<int> focusEdges_;
    int focusVersion_ = 0;
    double clock_ = 0;
    framework::Timer ticker_;
    framework::TimePoint tickerStart_{};
    framework::Timer pingTimer_;
    std::vector<int> pings_;
    std::vector<float> pingSpeeds_, pingPhases_;
    std::mt19937 random_{7};
    framework::Timer cacheTimer_;
    QImage cache_;
    QRectF cacheArea_;
    double cacheScale_ = 0;
    double cachePixelsPerUnit_ = 0;
    int cacheFocus_ = -1;
    bool renderBusy_ = false;
    QHash<int, Label> labels_;
    QList<int> drawnLabels_;

    QWidget *area_ = nullptr;
    QWidget *graphLayer_ = nullptr;
    QWidget *pulseLayer_ = nullptr;
    QWidget *progress_ = nullptr;
    QLabel *progressText_ = nullptr;
    QWidget *header_ = nullptr;
    QLabel *headerLine_ = nullptr;
    QLabel *hintLine_ = nullptr;
    IconBtn *fitButton_ = nullptr;
    QPointer<QWidget> card_;
    QLabel *empty_ = nullptr;
    bool fitPending_ = false;
};

} // namespace zelto
