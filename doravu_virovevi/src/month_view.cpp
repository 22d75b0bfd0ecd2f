/*
 * Lays out and draws a month as six week rows, with items of several days as bars above the lists
 * of single-day items. Parameters go into the view, which computes the layout, sizes the grid and
 * has it place one scrolling list for each shown day that has single-day items. The grid keeps no
 * copy of the layout: painting, hit testing and placement read it from the view, so it must be
 * current before the grid is resized or rebuilt. Bars and labels are painted by the grid, while
 * the lists are child widgets with their own mouse handling.
 */
#include "doravu_virovevi/src/month_view.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace doravu_virovevi {

QList<int> qcalMonthColumns(bool workdaysOnly) {
    return workdaysOnly ? QList<int>{1, 2, 3, 4, 5} : QList<int>{0, 1, 2, 3, 4, 5, 6};
}

QList<QCalItem> qcalMonthSpans(const QList<QCalItem> &items) {
    QList<QCalItem> spans;
    for (const QCalItem &i : items)
        if (i.valid() && i.multiDay()) spans.append(i);
    // A longer item comes first among those starting on the same day, so it takes the upper lane.
    // The stable sort leaves items with equal first and last days in the order they were handed
    // in.
    std::stable_sort(spans.begin(), spans.end(), [](const QCalItem &x, const QCalItem &y) {
        if (x.startDay() != y.startDay()) return x.startDay() < y.startDay();
        return x.endDay() > y.endDay();
    });
    return spans;
}

// Cuts the spans to one week and gives each piece the first lane that is free at its first column.
// Lanes depend on the order of the spans, so they should come sorted from qcalMonthSpans. Lanes
// are worked out per week, so one item may change lanes from row to row.
QCalWeekRow qcalWeekLanes(const QList<QCalItem> &spans, QDate sunday, const QList<int> &columns) {
    QCalWeekRow row;
    if (!sunday.isValid() || columns.isEmpty()) return row;
    QList<QDate> dates;
    for (int c : columns) dates.append(sunday.addDays(c));
    // For each lane, the last column taken so far.
    QList<int> laneEnd;
    for (const QCalItem &span : spans) {
        const QDate s = span.startDay(), e = span.endDay();
        if (e < dates.first() || s > dates.last()) continue;
        int a = -1, b = -1;
        for (int i = 0; i < dates.size(); ++i)
            if (dates[i] >= s) {
                a = i;
                break;
            }
        for (int i = int(dates.size()) - 1; i >= 0; --i)
            if (dates[i] <= e) {
                b = i;
                break;
            }
        // Matters when the columns have gaps: with only Monday and Friday shown, a span of Tuesday
        // to Wednesday finds a = 1 and b = 0 and has no column to stand in.
        if (a < 0 || b < 0 || b < a) continue;
        int lane = -1;
        // The comparison is strict because two pieces may not share a column. A lane filled up to
        // column 2 takes a piece starting at column 3, but one starting at column 2 goes to
        // another lane.
        for (int l = 0; l < laneEnd.size(); ++l)
            if (laneEnd[l] < a) {
                lane = l;
                break;
            }
        if (lane < 0) {
            lane = int(laneEnd.size());
            laneEnd.append(b);
        } else {
            laneEnd[lane] = b;
        }
        // Both flags compare dates, not columns, so hidden days count: with workdays only, an item
        // from Friday to Saturday ends in column 4 and is still marked as going on.
        row.segments.append({a, dates[b] < e, b, s < dates[a], span, lane});
    }
    row.lanes = int(laneEnd.size());
    return row;
}

// Splits the valid items in two: those of one day are grouped under their day key, the others
// become bar pieces. No item lands in both.
QCalMonthLayout qcalMonthLayout(QDate anchor, const QList<QCalItem> &items, bool workdaysOnly) {
    QCalMonthLayout m;
    m.columns = qcalMonthColumns(workdaysOnly);
    m.gridStart = qcalGridStart(anchor);
    for (const QCalItem &i : items)
        if (i.valid() && !i.multiDay()) m.perDay[qcalKey(i.startDay())].append(i);
    for (auto it = m.perDay.begin(); it != m.perDay.end(); ++it) std::sort(it->begin(), it->end(), qcalLess);
    const QList<QCalItem> spans = qcalMonthSpans(items);
    // Six rows are added even for an invalid anchor, then empty ones, so the row count does not
    // depend on the input.
    for (int r = 0; r < 6; ++r)
        m.rows.append(m.gridStart.isValid() ? qcalWeekLanes(spans, m.gridStart.addDays(7 * r), m.columns)
                                            : QCalWeekRow{});
    return m;
}

// Rows share the height left under the header but never go below a minimum set by the width. At
// 1000 by 600, 572 is left, about 95 a row; the minimum of 104 wins, and 624 in total needs
// scrolling. At 1000 by 800 each row gets about 128.7 and everything fits.
QCalMonthSizing qcalMonthSizing(qreal width, qreal height) {
    QCalMonthSizing s;
    s.compact = width < 640;
    const qreal minRow = s.compact ? 86 : (width >= 1000 ? 104 : 96);
    if (height < 0) {
        s.rowHeight = minRow;
        s.scrolls = false;
        return s;
    }
    const qreal left = height - kMonthHeader;
    s.rowHeight = qMax(minRow, left / 6);
    // The extra pixel keeps rounding in the division by six from switching scrolling on.
    s.scrolls = 6 * s.rowHeight > left + 1;
    return s;
}

// A closed end stands 3 pixels in from the cell edge; an end where the item goes on reaches the
// edge. In a row 700 wide with 7 columns, columns 1 to 3 with both ends closed give left 103 and
// width 294. Lane 2 starts at 26 + 2 * 21 = 68, and the height of 19 leaves 2 pixels between
// lanes.
QRectF qcalBarRect(const QCalBarSeg &seg, qreal rowWidth, int columns) {
    const qreal w = rowWidth / qMax(1, columns);
    qreal left = seg.a * w + (seg.before ? 0 : 3);
    qreal width = (seg.b - seg.a + 1) * w - (seg.before ? 0 : 3) - (seg.after ? 0 : 3);
    return QRectF(left, kCellHead + kLaneHeight * seg.lane, qMax<qreal>(0, width), 19);
}

QPainterPath qcalArrowClip(qreal w, qreal h, bool before, bool after) {
    QPainterPath p;
    // The outline runs clockwise from the top left. It starts 7 in for an arrow or 4 in for a
    // rounded corner, the same x the left side comes back to at the bottom.
    p.moveTo(before ? 7 : 4, 0);
    if (after) {
        p.lineTo(w - 7, 0);
        p.lineTo(w, h / 2);
        p.lineTo(w - 7, h);
    } else {
        p.lineTo(w - 4, 0);
        p.quadTo(w, 0, w, 4);
        p.lineTo(w, h - 4);
        p.quadTo(w, h, w - 4, h);
    }
    if (before) {
        p.lineTo(7, h);
        // Closing the path draws the upper edge of the arrow, from the point back to the start.
        p.lineTo(0, h / 2);
    } else {
        p.lineTo(4, h);
        p.quadTo(0, h, 0, h - 4);
        p.lineTo(0, 4);
        p.quadTo(0, 0, 4, 0);
    }
    p.closeSubpath();
    return p;
}

// ---- QCalMonthView

QCalMonthView::QCalMonthView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qcal-month"));
    qcalWhite(this);
    grid_ = new QCalMonthGrid(this);
    // Not resizable, so applySize alone decides the grid's size.
    scroll_ = qcalVerticalScroll(this, grid_, false);
}

// The layout must be computed before applySize, because resizing the grid can place the cells at
// once. The rebuild is still needed: a resize to the same size sends no event, although the items
// may have changed.
void QCalMonthView::setParams(QCalMonthParams params) {
    params_ = std::move(params);
    layout_ = qcalMonthLayout(params_.anchor, params_.items, params_.workdaysOnly);
    applySize();
    grid_->rebuild();
    update();
}

void QCalMonthView::applySize() {
    const QCalMonthSizing s = qcalMonthSizing(width(), height());
    scroll_->setGeometry(0, int(kMonthHeader), width(), qMax(0, height() - int(kMonthHeader)));
    // Room for the scroll bar is taken from the grid only when the rows do not fit.
    const int bar = s.scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
    const int gridH = s.scrolls ? int(std::ceil(6 * s.rowHeight)) : qMax(0, height() - int(kMonthHeader));
    // Set before the resize, since the grid's resize handler places the cells by this flag.
    grid_->setCompact(s.compact);
    grid_->resize(qMax(0, width() - bar), gridH);
}

void QCalMonthView::resizeEvent(QResizeEvent *) {
    applySize();
    grid_->rebuild();
}

void QCalMonthView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QList<int> &cols = layout_.columns;
    // Uses the grid's width, not the view's, so the weekday names stay above their columns when a
    // scroll bar takes space.
    const qreal w = qreal(grid_->width()) / qMax<qsizetype>(1, cols.size());
    p.setFont(qcalFont(12, QFont::DemiBold));
    for (int i = 0; i < cols.size(); ++i) {
        const int wd = cols[i];
        p.setPen(wd == 0 ? palette::red : wd == 6 ? palette::accent : palette::secondary);
        p.drawText(QRectF(i * w, 0, w, kMonthHeader), Qt::AlignCenter, params_.labels.weekdayShort(wd));
    }
    p.setPen(palette::rule);
    p.drawLine(QPointF(0, kMonthHeader - 0.5), QPointF(width(), kMonthHeader - 0.5));
}

// ---- QCalMonthGrid

QCalMonthGrid::QCalMonthGrid(QCalMonthView *view) : QWidget(view), view_(view) {
    setObjectName(QStringLiteral("qcal-month-grid"));
    setMouseTracking(true);
    // Only the day label and the bars answer a tap; the rest of a cell does nothing here, and
    // single-day items handle taps in their own list widgets.
    press_.onTap = [this](QPoint pos) {
        const Hit h = hitAt(pos);
        const QCalMonthParams &pr = view_->params();
        if (h.kind == Hit::day && pr.onOpenDay) {
            // A copy is called because the callback may set new parameters, which would destroy
            // the stored function while it runs.
            auto f = pr.onOpenDay;
            f(h.date);
        } else if (h.kind == Hit::bar && pr.onItem) {
            auto f = pr.onItem;
            f(h.seg->item);
        }
    };
    // Any point inside a cell counts, bars and labels included. The date is that of the column
    // under the pointer, not the start of the item there.
    const auto create = [this](QPoint pos) {
        const Hit h = hitAt(pos);
        const QCalDateFn f = view_->params().onCreate;
        if (h.kind != Hit::none && f) f(h.date);
    };
    press_.onLong = create;
    // This stays set for good, so rebuild can restore the long press from it.
    press_.onSecondary = create;
}

void QCalMonthGrid::setCompact(bool compact) { compact_ = compact; }

qreal QCalMonthGrid::columnWidth() const {
    return qreal(width()) / qMax<qsizetype>(1, view_->layout().columns.size());
}

QRectF QCalMonthGrid::cellRect(int row, int col) const {
    return QRectF(col * columnWidth(), row * rowHeight(), columnWidth(), rowHeight());
}

QRectF QCalMonthGrid::dayLabelRect(int row, int col) const {
    const QCalMonthLayout &m = view_->layout();
    // A column holds its weekday number, which is also its distance from the row's Sunday: with
    // workdays only, column 0 is one day after the row's start.
    const QDate d = m.gridStart.addDays(7 * row + m.columns[col]);
    const QString text = d.day() == 1 ? view_->params().labels.firstOfMonth(d) : QString::number(d.day());
    const qreal tw = QFontMetricsF(qcalFont(12, QFont::DemiBold)).horizontalAdvance(text) + 12;
    const QRectF cell = cellRect(row, col);
    // At least 22 wide so short numbers keep a round shape, but at most the cell width less 8.
    return QRectF(cell.left() + 4, cell.top() + 2, qMin(qMax<qreal>(22, tw), cell.width() - 8), 22);
}

// qcalBarRect works within a single row; this moves the result down to the given row.
QRectF QCalMonthGrid::barRect(int row, const QCalBarSeg &seg) const {
    return qcalBarRect(seg, width(), int(view_->layout().columns.size())).translated(0, row * rowHeight());
}

void QCalMonthGrid::rebuild() {
    const QCalMonthParams &pr = view_->params();
    // Without a create gesture a held press is an ordinary tap.
    press_.onLong = pr.onCreate ? press_.onSecondary : nullptr;
    placeCells();
    update();
}

void QCalMonthGrid::resizeEvent(QResizeEvent *) { placeCells(); }

// Matches list widgets to days by key. A day that is still shown and still has items keeps its
// widget, and with it its scroll position; widgets left over in cells_ at the end belong to days
// no longer needed.
void QCalMonthGrid::placeCells() {
    const QCalMonthParams &pr = view_->params();
    const QCalMonthLayout &m = view_->layout();
    QHash<QString, QCalCellScroll *> keep;
    if (m.gridStart.isValid()) {
        for (int r = 0; r < 6; ++r) {
            // Height taken by the visible bars of this week. Each list in the row starts below
            // them, even on days no bar touches: two lanes give 26 + 42 = 68.
            const int band = qcalLanesShown(m.rows.value(r).lanes, compact_) * int(kLaneHeight);
            for (int c = 0; c < m.columns.size(); ++c) {
                const QDate d = m.gridStart.addDays(7 * r + m.columns[c]);
                const QString key = qcalKey(d);
                const auto it = m.perDay.constFind(key);
                if (it == m.perDay.constEnd() || it->isEmpty()) continue;
                // Taking the widget out of the old table marks it as used, so the clean-up below
                // does not reach it.
                QCalCellScroll *cs = cells_.take(key);
                if (!cs) {
                    cs = new QCalCellScroll(this);
                    cs->setObjectName(QStringLiteral("qcal-cell-") + key);
                }
                const QRectF cell = cellRect(r, c);
                const qreal top = kCellHead + band;
                cs->setGeometry(QRectF(cell.left() + 4, cell.top() + top, cell.width() - 9,
                                       qMax<qreal>(0, cell.height() - top - 2))
                                    .toRect());
                const bool past = pr.today.isValid() && d < pr.today;
                // Days of the neighbouring months are drawn at 0.55 opacity.
                cs->setLines(*it, pr.labels, past, compact_, d.month() == pr.anchor.month() && d.year() == pr.anchor.year() ? 1.0 : 0.55,
                             pr.onItem);
                if (pr.onCreate)
                    cs->setOnLongPress([this, cs](QPoint local) {
                        const QCalDateFn f = view_->params().onCreate;
                        // The list covers part of the grid and gets the mouse there, so its local
                        // point is mapped back to find the day.
                        const Hit h = hitAt(cs->mapToParent(local));
                        if (f && h.kind != Hit::none) f(h.date);
                    });
                else
                    cs->setOnLongPress(nullptr);
                cs->show();
                keep.insert(key, cs);
            }
        }
    }
    for (QCalCellScroll *old : std::as_const(cells_)) {
        // Deletion waits for the event loop, as a tap on one of these lists can lead here through
        // setParams while its handler is still running. Hiding takes the widget off the screen
        // meanwhile.
        old->hide();
        old->deleteLater();
    }
    cells_ = keep;
}

// Looks for a bar first, then the day label, and otherwise reports the plain cell. The segment
// pointer leads into the view's layout and is good only until the next setParams.
QCalMonthGrid::Hit QCalMonthGrid::hitAt(QPointF pos) const {
    const QCalMonthLayout &m = view_->layout();
    Hit h;
    if (!m.gridStart.isValid() || m.columns.isEmpty() || rowHeight() <= 0) return h;
    const int r = int(pos.y() / rowHeight());
    const int c = int(pos.x() / columnWidth());
    if (r < 0 || r >= 6 || c < 0 || c >= m.columns.size()) return h;
    h.date = m.gridStart.addDays(7 * r + m.columns[c]);
    h.kind = Hit::cell;
    // Lanes left out in compact mode must not react either, so the same limit applies as in
    // painting.
    const int shown = qcalLanesShown(m.rows[r].lanes, compact_);
    for (const QCalBarSeg &seg : m.rows[r].segments)
        if (seg.lane < shown && barRect(r, seg).contains(pos)) {
            h.kind = Hit::bar;
            h.seg = &seg;
            return h;
        }
    if (dayLabelRect(r, c).contains(pos)) h.kind = Hit::day;
    return h;
}

void QCalMonthGrid::paintCell(QPainter &p, int row, int col) {
    const QCalMonthParams &pr = view_->params();
    const QCalMonthLayout &m = view_->layout();
    const QDate d = m.gridStart.addDays(7 * row + m.columns[col]);
    const QCalDayMark *mark = qcalMark(pr.marks, d);
    const QRectF cell = cellRect(row, col);
    if (const auto bg = qcalDayBg(d, mark, pr.openWeekdays)) p.fillRect(cell, *bg);
    p.setPen(palette::rule);
    p.drawLine(QPointF(cell.right() - 0.5, cell.top()), QPointF(cell.right() - 0.5, cell.bottom()));
    p.drawLine(QPointF(cell.left(), cell.bottom() - 0.5), QPointF(cell.right(), cell.bottom() - 0.5));

    const bool today = d == pr.today;
    const bool inMonth = d.month() == pr.anchor.month() && d.year() == pr.anchor.year();
    const QRectF label = dayLabelRect(row, col);
    const QString text = d.day() == 1 ? pr.labels.firstOfMonth(d) : QString::number(d.day());
    QFont f = qcalFont(12, QFont::DemiBold);
    p.save();
    // Today stays fully opaque even when it belongs to a neighbouring month. The save and restore
    // around the label keep this opacity from reaching the marks drawn after it.
    p.setOpacity(inMonth || today ? 1 : 0.45);
    if (today) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::accent);
        p.drawRoundedRect(label, 11, 11);
        p.setPen(Qt::white);
    } else {
        p.setPen(qcalDayColor(d, mark, pr.openWeekdays));
    }
    // Shrink to fit a narrow cell.
    const qreal need = QFontMetricsF(f).horizontalAdvance(text);
    // Scales the font by the room available: 12 pixels, a text 60 wide and a label 44 wide give 12
    // * 40 / 60 = 8. It stops at 6 pixels.
    if (need > label.width() - 4 && need > 0) f.setPixelSize(qMax(6, int(f.pixelSize() * (label.width() - 4) / need)));
    p.setFont(f);
    p.drawText(label, Qt::AlignCenter, text);
    p.restore();

    qreal x = label.right() + 4;
    if (mark && !mark->isHoliday) {
        const QFont bf = qcalFont(10, QFont::Bold);
        const QString t = pr.labels.workday();
        const qreal tw = qMin(QFontMetricsF(bf).horizontalAdvance(t) + 8, cell.right() - 4 - x);
        // 8 is the padding alone, so a smaller or negative width leaves no room for text and the
        // badge is dropped.
        if (tw > 8) {
            const QRectF badge(x, cell.top() + 6, tw, 14);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE6, 0xF4, 0xEA));
            p.drawRoundedRect(badge, 4, 4);
            p.setFont(bf);
            p.setPen(palette::green);
            p.drawText(badge.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(bf).elidedText(t, Qt::ElideRight, badge.width() - 8));
        }
    } else if (mark) {
        const QColor mc = QColor::fromRgba(mark->color);
        // A compact cell has only a coloured dot for a holiday; a wide one shows its name, cut to
        // the space right of the label.
        if (compact_) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(mc);
            p.drawEllipse(QRectF(cell.right() - 11, cell.top() + 10.5, 5, 5));
        } else {
            const QFont hf = qcalFont(11, QFont::DemiBold);
            const QRectF r(x, cell.top(), cell.right() - 6 - x, kCellHead);
            p.setFont(hf);
            p.setPen(mc);
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, QFontMetricsF(hf).elidedText(mark->label, Qt::ElideRight, r.width()));
        }
    }
}

void QCalMonthGrid::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QCalMonthParams &pr = view_->params();
    const QCalMonthLayout &m = view_->layout();
    if (!m.gridStart.isValid()) return;
    // All cells are painted before any bar, because a bar crosses several cells and a later cell's
    // background would cover it.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < m.columns.size(); ++c) paintCell(p, r, c);
    p.setRenderHint(QPainter::Antialiasing);
    for (int r = 0; r < 6; ++r) {
        const int shown = qcalLanesShown(m.rows[r].lanes, compact_);
        for (const QCalBarSeg &seg : m.rows[r].segments) {
            if (seg.lane >= shown) continue;
            const QRectF br = barRect(r, seg);
            if (br.width() <= 0) continue;
            // The last day of this piece decides, not the item's end: an item that runs past today
            // is paler in the weeks already over.
            const QDate lastDate = m.gridStart.addDays(7 * r + m.columns[seg.b]);
            QColor fill = QColor::fromRgba(seg.item.color);
            fill.setAlphaF(pr.today.isValid() && lastDate < pr.today ? 0.8f : 1.0f);
            p.save();
            // The outline is built from the origin, so the painter moves to the bar's corner.
            p.translate(br.topLeft());
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPath(qcalArrowClip(br.width(), br.height(), seg.before, seg.after));
            QFont f = qcalFont(12, QFont::DemiBold);
            f.setStrikeOut(seg.item.closed);
            p.setFont(f);
            p.setPen(Qt::white);
            // An arrow point is 7 deep, so the text keeps 10 away from it and 6 from a rounded
            // end.
            const qreal l = seg.before ? 10 : 6, rr = seg.after ? 10 : 6;
            const QRectF tr(l, 0, br.width() - l - rr, br.height());
            p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter,
                       qcalElided(f, seg.item.title, qMax<qreal>(0, tr.width())));
            p.restore();
        }
    }
}

void QCalMonthGrid::mousePressEvent(QMouseEvent *e) {
    if (!press_.press(e->button(), e->position().toPoint())) e->ignore();
}

void QCalMonthGrid::mouseReleaseEvent(QMouseEvent *e) { press_.release(e->position().toPoint()); }

void QCalMonthGrid::mouseMoveEvent(QMouseEvent *e) {
    const Hit h = hitAt(e->position());
    setCursor(h.kind == Hit::day || h.kind == Hit::bar ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The key joins item and day, so moving along one bar into another day starts a new tip, while
    // moving within a day does not.
    if (h.kind == Hit::bar)
        hover_.move(this, e->position().toPoint(), h.seg->item.id + QLatin1Char('@') + qcalKey(h.date),
                    qcalItemTip(h.seg->item), kItemTipMs);
    else
        hover_.move(this, e->position().toPoint(), QString(), QString(), 0);
}

void QCalMonthGrid::leaveEvent(QEvent *) { hover_.leave(); }

} // namespace doravu_virovevi
