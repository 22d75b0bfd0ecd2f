#pragma once
// The month grid: six week rows under a weekday header, day cells with their
// marks and single-day items, and multi-day items as bars across each row,
// stacked in lanes. The geometry is computed by the free functions below.

#include "doravu_virovevi/src/tokens.h"

#include <QHash>
#include <QPainterPath>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace doravu_virovevi {

using QCalItemFn = std::function<void(const QCalItem &)>;
using QCalDateFn = std::function<void(QDate)>;

// One bar piece in one week row.
struct QCalBarSeg {
    int a = 0;           // first shown column
    bool after = false;  // the item goes on after column b
    int b = 0;           // last shown column
    bool before = false; // the item began before column a
    QCalItem item;
    int lane = 0;
};

struct QCalWeekRow {
    QList<QCalBarSeg> segments;
    int lanes = 0;
};

struct QCalMonthLayout {
    QList<int> columns; // weekday numbers of the shown columns
    QDate gridStart;
    QHash<QString, QList<QCalItem>> perDay; // single-day items by day key, sorted
    QList<QCalWeekRow> rows;                // six
};

QList<int> qcalMonthColumns(bool workdaysOnly);
// Multi-day items in lane order: earlier start first, then longer first.
QList<QCalItem> qcalMonthSpans(const QList<QCalItem> &items);
QCalWeekRow qcalWeekLanes(const QList<QCalItem> &spans, QDate sunday, const QList<int> &columns);
QCalMonthLayout qcalMonthLayout(QDate anchor, const QList<QCalItem> &items, bool workdaysOnly);

struct QCalMonthSizing {
    bool compact = false;
    qreal rowHeight = 96;
    bool scrolls = false;
};
// `height` < 0: unbounded.
QCalMonthSizing qcalMonthSizing(qreal width, qreal height);
inline int qcalLanesShown(int lanes, bool compact) { return compact ? qMin(lanes, 2) : lanes; }
// The bar of a segment in its row, for a row `rowWidth` wide with `columns` columns.
QRectF qcalBarRect(const QCalBarSeg &seg, qreal rowWidth, int columns);
// The outline of a bar: rounded ends, or an arrow point where the item goes on.
QPainterPath qcalArrowClip(qreal w, qreal h, bool before, bool after);

inline constexpr qreal kMonthHeader = 28;
inline constexpr qreal kCellHead = 26;
inline constexpr qreal kLaneHeight = 21;

struct QCalMonthParams {
    QDate anchor;
    QDate today;
    QList<QCalItem> items;
    QCalLabels labels;
    QCalMarks marks;
    QCalWeekdays openWeekdays;
    bool workdaysOnly = false;
    QCalItemFn onItem;
    QCalDateFn onOpenDay;
    QCalDateFn onCreate; // empty: no create gesture
};

class QCalMonthGrid;

class QCalMonthView : public QWidget {
    Q_OBJECT
public:
    explicit QCalMonthView(QWidget *parent = nullptr);
    void setParams(QCalMonthParams params);
    const QCalMonthParams &params() const { return params_; }
    const QCalMonthLayout &layout() const { return layout_; }
    QCalMonthGrid *grid() const { return grid_; }
    QScrollArea *scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void applySize();

    QCalMonthParams params_;
    QCalMonthLayout layout_;
    QScrollArea *scroll_;
    QCalMonthGrid *grid_;
};

// The six rows below the header (inside the view's scroll area).
class QCalMonthGrid : public QWidget {
    Q_OBJECT
public:
    explicit QCalMonthGrid(QCalMonthView *view);
    void rebuild();
    void setCompact(bool compact);
    bool compact() const { return compact_; }
    qreal rowHeight() const { return height() / 6.0; }
    qreal columnWidth() const;
    QRectF cellRect(int row, int col) const;
    // The day label's rectangle in a cell (the tap target of onOpenDay).
    QRectF dayLabelRect(int row, int col) const;
    QRectF barRect(int row, const QCalBarSeg &seg) const;
    QCalCellScroll *cellScroll(QDate date) const { return cells_.value(qcalKey(date)); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;

private:
    struct Hit {
        enum Kind { none, day, bar, cell } kind = none;
        QDate date;
        const QCalBarSeg *seg = nullptr;
    };
    Hit hitAt(QPointF pos) const;
    void placeCells();
    void paintCell(QPainter &p, int row, int col);

    QCalMonthView *view_;
    bool compact_ = false;
    QHash<QString, QCalCellScroll *> cells_;
    QCalHover hover_;
    QCalPress press_;
};

} // namespace doravu_virovevi
