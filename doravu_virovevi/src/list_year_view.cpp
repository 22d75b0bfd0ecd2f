/*
 * Paints three calendar widgets by hand with QPainter: a month agenda, a twelve-month year
 * overview and a small month grid. Each takes its whole state through setParams, keeps it in
 * params_, and reports clicks through the callbacks stored there, so the host answers a click by
 * passing new parameters. The agenda goes from qcalAgenda into a list model that a delegate
 * measures and paints; the year view lets a canvas lay out its blocks before painting. Painting
 * and hit testing share the same geometry helpers, so a change to a size must go through those
 * helpers or clicks drift away from the drawing.
 */
#include "doravu_virovevi/src/list_year_view.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <limits>

namespace doravu_virovevi {

// ---- Agenda

QList<QCalAgendaDay> qcalAgenda(QDate anchor, const QList<QCalItem> &items, bool workdaysOnly) {
    if (!anchor.isValid()) return {};
    const QDate first(anchor.year(), anchor.month(), 1);
    const QDate last(anchor.year(), anchor.month(), anchor.daysInMonth());
    // One bucket per date of the month, indexed by day minus one: in a 30-day month daysTo gives
    // 29, so 30 buckets.
    QList<QList<QCalItem>> perDay(first.daysTo(last) + 1);
    for (const QCalItem &i : items) {
        if (!i.valid()) continue;
        // Only the dates inside the month are visited, however long the item.
        const QDate s = qMax(i.startDay(), first), e = qMin(i.endDay(), last);
        // The clamped range selects the buckets. An item from 28 March to 3 April, seen in April,
        // runs from 1 to 3 April and lands in buckets 0 to 2. An item wholly outside the month
        // gets a start after its end, so the loop never runs.
        for (QDate d = s; d <= e; d = d.addDays(1)) perDay[first.daysTo(d)].append(i);
    }
    QList<QCalAgendaDay> out;
    for (qsizetype k = 0; k < perDay.size(); ++k) {
        const QDate d = first.addDays(k);
        const int wd = qcalWeekday(d);
        // Weekday 0 is Sunday and 6 is Saturday. Hidden weekend days are dropped with their items,
        // so a month with weekend items only gives an empty agenda in workdays-only mode.
        if (perDay[k].isEmpty() || (workdaysOnly && (wd == 0 || wd == 6))) continue;
        out.append({d, std::move(perDay[k])});
    }
    return out;
}

void QCalAgendaModel::reset(QList<QCalAgendaDay> days) {
    // days_ and sorted_ must keep the same length, since items() indexes both with one row. Both
    // are replaced between the begin and end calls, so an attached view never queries a
    // half-updated model.
    beginResetModel();
    days_ = std::move(days);
    sorted_ = QList<bool>(days_.size(), false);
    endResetModel();
}

int QCalAgendaModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(days_.size()); }

QVariant QCalAgendaModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= days_.size()) return {};
    if (role == Qt::DisplayRole) return qcalKey(days_[index.row()].date);
    return {};
}

const QList<QCalItem> &QCalAgendaModel::items(int row) const {
    static const QList<QCalItem> none;
    if (row < 0 || row >= days_.size()) return none;
    // Sorting is put off until a row is painted or clicked, and sorted_ makes it happen once per
    // reset. The sort works in place on the mutable list, which is why a const method can do it.
    // The returned reference points into days_ and must not be kept across reset().
    if (!sorted_[row]) {
        std::sort(days_[row].items.begin(), days_[row].items.end(), qcalLess);
        sorted_[row] = true;
    }
    return days_[row].items;
}

const QList<QCalItem> &QCalAgendaModel::rawItems(int row) const {
    static const QList<QCalItem> none;
    return row < 0 || row >= days_.size() ? none : days_[row].items;
}

// Counts the rows that items() has sorted since the last reset; rows that were only measured
// through rawItems() do not count.
int QCalAgendaModel::builtRows() const { return int(std::count(sorted_.begin(), sorted_.end(), true)); }

namespace agenda_row {
constexpr qreal kPad = 10;
qreal dateWidth(bool narrow) { return narrow ? 72 : 132; }
// The title line takes 24 px. A subtitle is painted from 20 to 36 px below the line's top, so 40
// px holds both.
qreal lineHeight(const QCalItem &item) { return item.subtitle.isEmpty() ? 24 : 40; }
qreal height(const QList<QCalItem> &items, bool narrow) {
    qreal lines = 0;
    for (const QCalItem &i : items) lines += lineHeight(i);
    // The date column sets a minimum height: the 28 px circle, 18 px for the weekday with its gap,
    // and 16 px for the mark's label, which only wide rows show. A wide row with one plain item is
    // therefore max(62, 24) + 20 + 1 = 83 px high; three items with subtitles give 120 + 21 = 141.
    const qreal left = 28 + 18 + (narrow ? 0 : 16);
    return qMax(left, lines) + 2 * kPad + 1;
}
} // namespace agenda_row

// Measures and paints one agenda day as a single row, however many items it holds. It reads
// parameters, model and width from the owning view at each call, so it holds no state that could
// go stale after setParams.
class QCalAgendaDelegate : public QStyledItemDelegate {
public:
    explicit QCalAgendaDelegate(QCalListView *view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem &opt, const QModelIndex &index) const override {
        // The height needs no sorting: it only adds the lines up.
        const QList<QCalItem> &raw = view_->model()->rawItems(index.row());
        return QSize(view_->list()->viewport()->width(), int(std::ceil(agenda_row::height(raw, view_->narrow()))));
    }

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override {
        const QCalListParams &pr = view_->params();
        const bool narrow = view_->narrow();
        const QDate d = view_->model()->date(index.row());
        // This call sorts the row on its first paint, which puts the lines in the same order that
        // the click handler walks later.
        const QList<QCalItem> &items = view_->model()->items(index.row());
        const QRectF r = opt.rect;
        const QCalDayMark *mark = qcalMark(pr.marks, d);
        const QColor dc = qcalDayColor(d, mark, pr.openWeekdays);
        const bool today = d == pr.today;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, Qt::white);
        const qreal dw = agenda_row::dateWidth(narrow);
        const QRectF circle(r.left() + 12, r.top() + agenda_row::kPad, 28, 28);
        if (today) {
            p->setPen(Qt::NoPen);
            p->setBrush(palette::accent);
            p->drawEllipse(circle);
        }
        p->setFont(qcalFont(today ? 15 : 20, QFont::DemiBold));
        p->setPen(today ? QColor(Qt::white) : dc);
        p->drawText(circle, Qt::AlignCenter, QString::number(d.day()));
        p->setFont(qcalFont(12));
        // The weekday name turns grey on ordinary days but keeps the day's own colour wherever
        // that differs from the plain text colour.
        p->setPen(dc == palette::text ? palette::secondary : dc);
        p->drawText(QRectF(r.left() + 12, circle.bottom() + 2, dw - 16, 16), Qt::AlignLeft | Qt::AlignVCenter,
                    pr.labels.weekdayShort(qcalWeekday(d)));
        // Narrow rows leave the mark out because agenda_row::height() reserves no space for it
        // there; the two conditions must change together.
        if (!narrow && mark) {
            const QFont f = qcalFont(10.5, QFont::DemiBold);
            p->setFont(f);
            p->setPen(mark->isHoliday ? QColor::fromRgba(mark->color) : palette::green);
            const QString t = mark->isHoliday ? mark->label : pr.labels.workday();
            p->drawText(QRectF(r.left() + 12, circle.bottom() + 18, dw - 16, 16), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(f).elidedText(t, Qt::ElideRight, dw - 16));
        }
        const qreal tw = narrow ? 74 : 116;
        // A busy day is far taller than the list: only its lines on screen are drawn.
        QRectF visible = QRectF(view_->list()->viewport()->rect());
        if (p->hasClipping()) visible = visible.intersected(p->clipBoundingRect());
        qreal y = r.top() + agenda_row::kPad;
        for (const QCalItem &i : items) {
            const qreal lh = agenda_row::lineHeight(i);
            if (y > visible.bottom()) break;
            // Lines above the visible area are not drawn but still move y on, otherwise the lines
            // after them would be painted too high. Lines below it end the loop, as y only grows.
            if (y + lh < visible.top()) {
                y += lh;
                continue;
            }
            const qreal x = r.left() + dw;
            p->setPen(Qt::NoPen);
            p->setBrush(QColor::fromRgba(i.color));
            p->drawEllipse(QRectF(x, y + 8, 8, 8));
            // A timed item that spans several days also gets the all-day label, because its start
            // time would be wrong on every date after the first.
            const bool wholeDay = i.kind() == QCalKind::allDay || !i.timed || i.multiDay();
            const QString time = wholeDay ? pr.labels.allDay() : pr.labels.time(i.start);
            QFont tf = qcalFont(12.5);
            const qreal need = QFontMetricsF(tf).horizontalAdvance(time);
            // Scales the font down in proportion until the time fits its column, but not below 7
            // px. In a narrow row the room is 74 - 18 = 56 px, so a 12 px text that needs 70 px
            // becomes int(12 * 56 / 70) = 9 px.
            if (need > tw - 18) tf.setPixelSize(qMax(7, int(tf.pixelSize() * (tw - 18) / need)));
            p->setFont(tf);
            p->setPen(palette::secondary);
            p->drawText(QRectF(x + 14, y, tw - 18, 24), Qt::AlignLeft | Qt::AlignVCenter, time);
            const qreal titleX = x + 14 + tw;
            // The clamp keeps the width from going negative when the window is narrower than the
            // date and time columns together.
            const qreal titleW = qMax<qreal>(0, r.right() - 12 - titleX);
            QFont nf = qcalFont(13);
            nf.setStrikeOut(i.closed);
            p->setFont(nf);
            p->setPen(palette::title);
            p->drawText(QRectF(titleX, y, titleW, 24), Qt::AlignLeft | Qt::AlignVCenter,
                        qcalElided(nf, i.title, titleW));
            if (!i.subtitle.isEmpty()) {
                const QFont sf = qcalFont(11.5);
                p->setFont(sf);
                p->setPen(QColor(0x80, 0x86, 0x8B));
                p->drawText(QRectF(titleX, y + 20, titleW, 16), Qt::AlignLeft | Qt::AlignVCenter,
                            qcalElided(sf, i.subtitle, titleW));
            }
            y += lh;
        }
        p->setPen(palette::rule);
        p->drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
        p->restore();
    }

private:
    QCalListView *view_;
};

// The list that scrolls the agenda and turns clicks into callbacks. Row heights differ from day to
// day, so uniform item sizes must stay off, and scrolling goes by pixels because one busy day can
// be taller than the viewport.
class QCalAgendaList : public QListView {
public:
    explicit QCalAgendaList(QCalListView *view) : QListView(view), view_(view) {
        setObjectName(QStringLiteral("qcal-list"));
        setFrameShape(QFrame::NoFrame);
        setUniformItemSizes(false);
        setLayoutMode(QListView::Batched);
        setBatchSize(50);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setSelectionMode(QAbstractItemView::NoSelection);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setMouseTracking(true);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        QListView::mouseReleaseEvent(e);
        if (e->button() != Qt::LeftButton) return;
        const QModelIndex idx = indexAt(e->position().toPoint());
        if (!idx.isValid()) return;
        const QCalListParams &pr = view_->params();
        const QRect r = visualRect(idx);
        const QPointF pos = e->position();
        // The date column opens the day and everything to its right belongs to the items. The
        // limit is the same dateWidth() that the delegate uses to place the item lines.
        if (pos.x() - r.left() < agenda_row::dateWidth(view_->narrow())) {
            if (pr.onOpenDay) {
                // The callback is copied before the call because pr refers to the view's live
                // parameters: a handler that calls setParams would otherwise replace the function
                // object while it is running.
                auto f = pr.onOpenDay;
                f(view_->model()->date(idx.row()));
            }
            return;
        }
        // Walks the lines with the same padding and heights as the delegate's paint. The lower
        // edge is exclusive, so a click on a boundary hits one line only, and a click in the space
        // under the last line does nothing.
        qreal y = r.top() + agenda_row::kPad;
        for (const QCalItem &i : view_->model()->items(idx.row())) {
            const qreal lh = agenda_row::lineHeight(i);
            if (pos.y() >= y && pos.y() < y + lh) {
                if (pr.onItem) {
                    auto f = pr.onItem;
                    f(i);
                }
                return;
            }
            y += lh;
        }
    }

private:
    QCalListView *view_;
};

QCalListView::QCalListView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qcal-list-view"));
    auto *stack = new QStackedLayout(this);
    model_ = new QCalAgendaModel(this);
    list_ = new QCalAgendaList(this);
    list_->setModel(model_);
    list_->setItemDelegate(new QCalAgendaDelegate(this));
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("qcal-list-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(qcalFont(13));
    empty_->setStyleSheet(QStringLiteral("color:#70757A;background:white;"));
    // setParams casts layout() to QStackedLayout, so this widget must keep that layout type. The
    // two pages share the same area and one of them shows at a time.
    stack->addWidget(list_);
    stack->addWidget(empty_);
}

QListView *QCalListView::list() const { return list_; }

void QCalListView::setParams(QCalListParams params) {
    params_ = std::move(params);
    // The parameters are stored first, since the agenda is built from params_ and repaints read
    // the labels and marks from there.
    model_->reset(qcalAgenda(params_.anchor, params_.items, params_.workdaysOnly));
    empty_->setText(params_.labels.emptyMonth());
    // The choice depends on the agenda rows and not on the item list: items outside the month, or
    // on hidden weekend days, still lead to the empty page.
    static_cast<QStackedLayout *>(layout())->setCurrentWidget(model_->rowCount() ? static_cast<QWidget *>(list_) : empty_);
}

// ---- Year

QCalYearGrid qcalYearGrid(qreal width) {
    QCalYearGrid g;
    g.compact = width < 640;
    g.gap = g.compact ? 10 : 26;
    g.vgap = g.compact ? 14 : 18;
    g.cell = g.compact ? 21 : 28;
    const qreal minimum = g.compact ? 156 : 232;
    // n blocks need n * minimum + (n - 1) * gap within the width less two 16 px margins; solving
    // for n gives this formula. At 1100 px it is (1068 + 26) / 258 = 4.24, so 4 per line, and each
    // block then grows to (1068 - 78) / 4 = 247.5 px. The lower bound of 1 keeps the division
    // below valid on very small widths.
    g.perLine = qMax(1, int(std::floor((width - 32 + g.gap) / (minimum + g.gap))));
    g.blockWidth = qMax<qreal>(0, (width - 32 - (g.perLine - 1) * g.gap) / g.perLine);
    return g;
}

int qcalHeatLevel(int count) {
    if (count <= 0) return 0;
    if (count == 1) return 1;
    if (count <= 3) return 2;
    return 3;
}

std::optional<QColor> qcalHeatColor(int count) {
    switch (qcalHeatLevel(count)) {
    case 1: return QColor(0xE8, 0xF0, 0xFE);
    case 2: return QColor(0xC6, 0xDA, 0xFC);
    case 3: return QColor(0x8A, 0xB4, 0xF8);
    default: return std::nullopt;
    }
}

int qcalYearWeekRows(int year, int month) {
    const QDate first(year, month, 1);
    if (!first.isValid()) return 0;
    const QDate last(year, month, first.daysInMonth());
    // Counts calendar weeks touched, not days divided by seven. If a 31-day month starts on a
    // Saturday, the grid begins six days earlier, the last day is 36 days from that start, and 36
    // / 7 + 1 gives 6 rows.
    return int(qcalSunday(first).daysTo(last) / 7) + 1;
}

int qcalMonthTotal(int year, int month, const QCalCounts &counts) {
    const QDate first(year, month, 1);
    if (!first.isValid()) return 0;
    // The sum is kept in 64 bits and capped on return, because 31 large int counts could overflow
    // an int. A negative count adds 0 and so cannot cancel out other days.
    qint64 total = 0;
    for (int d = 1; d <= first.daysInMonth(); ++d) total += qMax(0, counts.value(qcalKey(QDate(year, month, d))));
    return int(qMin<qint64>(total, std::numeric_limits<int>::max()));
}

QString qcalYearDayTip(const QCalDayMark *mark, int count, const QCalLabels &labels) {
    QStringList parts;
    // A holiday without a label adds no line, while a workday mark falls back to the general
    // workday text. With no lines at all the result is empty, which the canvas takes as having no
    // tooltip to show.
    if (mark && mark->isHoliday && !mark->label.isEmpty()) parts << mark->label;
    if (mark && !mark->isHoliday)
        parts << (mark->label.isEmpty() ? labels.workday() : mark->label + QStringLiteral(" · ") + labels.workday());
    if (count > 0) parts << labels.items(count);
    return parts.join(QLatin1Char('\n'));
}

QCalYearView::QCalYearView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qcal-year"));
    canvas_ = new QCalYearCanvas(this);
    scroll_ = qcalVerticalScroll(this, canvas_, false);
}

void QCalYearView::setParams(QCalYearParams params) {
    params_ = std::move(params);
    canvas_->relayout(canvasWidth());
    // An explicit repaint is needed because new counts or marks can leave the canvas at the same
    // size, in which case the resize in relayout() triggers none.
    canvas_->update();
}

// Lays the canvas out at full width to learn its height, and takes off the scrollbar only if that
// height exceeds the view. Although const, it leaves the canvas in the trial layout, so callers
// must follow it with relayout() using the returned width.
qreal QCalYearView::canvasWidth() const {
    // The canvas leaves room for the vertical scrollbar when it will scroll.
    canvas_->relayout(width());
    return canvas_->height() > height() ? width() - scroll_->verticalScrollBar()->sizeHint().width() : width();
}

void QCalYearView::resizeEvent(QResizeEvent *) {
    scroll_->setGeometry(rect());
    canvas_->relayout(canvasWidth());
}

QCalYearCanvas::QCalYearCanvas(QCalYearView *view) : QWidget(view), view_(view) {
    setObjectName(QStringLiteral("qcal-year-canvas"));
    // Without tracking, Qt sends move events only while a button is held, and the day tooltips
    // would not appear on plain hovering.
    setMouseTracking(true);
}

QList<int> QCalYearCanvas::columns() const { return qcalMonthColumns(view_->params().workdaysOnly); }

qreal QCalYearCanvas::blockHeight(int month) const {
    // From top to bottom: title, weekday names, week rows with 2 px between circles, a 4 px gap
    // and the total line. Five weeks of 28 px cells give 26 + 18 + 150 + 4 + 16 = 214. dayRect()
    // and paintEvent() repeat the offsets 26 and 18, so they must change together.
    return 26 + 18 + qcalYearWeekRows(view_->params().year, month) * (grid_.cell + 2) + 4 + 16;
}

void QCalYearCanvas::relayout(qreal width) {
    grid_ = qcalYearGrid(width);
    blocks_.clear();
    qreal y = 14, lineH = 0;
    for (int m = 1; m <= 12; ++m) {
        const int i = (m - 1) % grid_.perLine;
        // The first month of a line moves y down by the tallest block of the line before, as
        // months differ in week rows. With 4 per line, May (m = 5) gives i = 0 and starts the
        // second line.
        if (i == 0 && m > 1) {
            y += lineH + grid_.vgap;
            lineH = 0;
        }
        const qreal h = blockHeight(m);
        blocks_.append(QRectF(16 + i * (grid_.blockWidth + grid_.gap), y, grid_.blockWidth, h));
        lineH = qMax(lineH, h);
    }
    legendTop_ = y + lineH + 16;
    resize(int(width), int(legendTop_ + 24 + 16));
}

QRectF QCalYearCanvas::titleRect(int month) const {
    const QRectF b = blockRect(month);
    return QRectF(b.left(), b.top(), b.width(), 24);
}

QRectF QCalYearCanvas::dayRect(QDate date) const {
    const QCalYearParams &pr = view_->params();
    if (!date.isValid() || date.year() != pr.year) return {};
    const QList<int> cols = columns();
    const int c = int(cols.indexOf(qcalWeekday(date)));
    // A weekday missing from the shown columns has no position, and the null rectangle returned
    // here is how painting skips such dates and hit testing misses them.
    if (c < 0) return {};
    const QDate start = qcalSunday(QDate(pr.year, date.month(), 1));
    const int r = int(start.daysTo(date) / 7);
    const QRectF b = blockRect(date.month());
    const qreal cw = b.width() / cols.size();
    const qreal s = grid_.cell;
    // Centres the circle in its column and steps down by the cell size plus 2 px per week. With 28
    // px cells the third week (r = 2) starts 26 + 18 + 60 + 1 = 105 px below the block's top.
    return QRectF(b.left() + c * cw + (cw - s) / 2, b.top() + 26 + 18 + r * (s + 2) + 1, s, s);
}

QDate QCalYearCanvas::dateAt(QPointF pos) const {
    const QCalYearParams &pr = view_->params();
    for (int m = 1; m <= 12; ++m) {
        if (!blockRect(m).contains(pos)) continue;
        const QDate first(pr.year, m, 1);
        for (int d = 1; d <= first.daysInMonth(); ++d) {
            const QDate date(pr.year, m, d);
            // Testing against dayRect() keeps the hit area tied to what is painted. The gaps
            // between the day squares belong to no date.
            if (dayRect(date).contains(pos)) return date;
        }
    }
    return {};
}

void QCalYearCanvas::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    const QCalYearParams &pr = view_->params();
    const QList<int> cols = columns();
    for (int m = 1; m <= 12; ++m) {
        const QDate first(pr.year, m, 1);
        if (!first.isValid()) continue;
        const QRectF b = blockRect(m);
        const bool current = pr.today.year() == pr.year && pr.today.month() == m;
        p.setFont(qcalFont(15, QFont::DemiBold));
        p.setPen(current ? palette::accent : palette::title);
        p.drawText(titleRect(m), Qt::AlignLeft | Qt::AlignVCenter, pr.labels.monthName(m));
        const qreal cw = b.width() / cols.size();
        QFont hf = qcalFont(10.5, QFont::DemiBold);
        for (int c = 0; c < cols.size(); ++c) {
            const int wd = cols[c];
            const QString t = pr.labels.weekdayShort(wd);
            QFont f = hf;
            const qreal need = QFontMetricsF(f).horizontalAdvance(t);
            if (need > cw - 2 && need > 0) f.setPixelSize(qMax(6, int(f.pixelSize() * (cw - 2) / need)));
            p.setFont(f);
            p.setPen(wd == 0 ? palette::red : wd == 6 ? palette::accent : palette::secondary);
            p.drawText(QRectF(b.left() + c * cw, b.top() + 26, cw, 18), Qt::AlignCenter, t);
        }
        for (int d = 1; d <= first.daysInMonth(); ++d) {
            const QDate date(pr.year, m, d);
            const QRectF cr = dayRect(date);
            if (cr.isNull()) continue;
            const QCalDayMark *mark = qcalMark(pr.marks, date);
            const int count = pr.counts.value(qcalKey(date));
            const bool today = date == pr.today;
            p.setPen(Qt::NoPen);
            // Today's accent fill takes the place of the heat tint, so a busy today is told apart
            // only by the bold number that other days get from 4 items on.
            if (today) {
                p.setBrush(palette::accent);
                p.drawEllipse(cr);
            } else if (const auto heat = qcalHeatColor(count)) {
                p.setBrush(*heat);
                p.drawEllipse(cr);
            }
            p.setFont(qcalFont(grid_.compact ? 10.5 : 11.5, today || count >= 4 ? QFont::Bold : QFont::Medium));
            p.setPen(today ? QColor(Qt::white) : qcalDayColor(date, mark, pr.openWeekdays));
            p.drawText(cr, Qt::AlignCenter, QString::number(d));
            if (mark && !mark->isHoliday) p.fillRect(QRectF(cr.center().x() - 5, cr.bottom() + 0.5, 10, 2), palette::green);
        }
        p.setFont(qcalFont(11.5));
        p.setPen(palette::caption);
        // The total covers all dates of the month, including weekends that the columns may hide,
        // so it can be higher than the visible tints suggest.
        p.drawText(QRectF(b.left(), b.bottom() - 16, b.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                   pr.labels.items(qcalMonthTotal(pr.year, m, pr.counts)));
    }
    // The legend, wrapping with 10 px gaps.
    qreal x = 16, y = legendTop_;
    // Hands out the next legend slot and moves the cursor, so the order of calls is the order on
    // screen. At a width of 300, a 60 px slot at x = 250 would pass 284 and goes to the next line.
    // The x > 16 test lets an oversized slot stay at the start of a line instead of leaving an
    // empty line above it.
    const auto place = [&](qreal w) {
        if (x > 16 && x + w > width() - 16) {
            x = 16;
            y += 28;
        }
        const QRectF r(x, y, w, 22);
        x += w + 10;
        return r;
    };
    const QFont lf = qcalFont(12);
    const QString caption = pr.labels.itemsLegend() + QLatin1Char(':');
    p.setFont(lf);
    p.setPen(palette::secondary);
    p.drawText(place(QFontMetricsF(lf).horizontalAdvance(caption) + 2), Qt::AlignLeft | Qt::AlignVCenter, caption);
    const QFont pf = qcalFont(11.5);
    // Each pill pairs its text with one sample count from its range, so its colour comes from the
    // same function as the days. The samples must stay above 0, as qcalHeatColor() returns no
    // value otherwise and is dereferenced below.
    const std::pair<QString, int> pills[] = {{QStringLiteral("1"), 1}, {QStringLiteral("2–3"), 2}, {QStringLiteral("4+"), 4}};
    for (const auto &[t, n] : pills) {
        const QRectF r = place(QFontMetricsF(pf).horizontalAdvance(t) + 20);
        p.setPen(Qt::NoPen);
        p.setBrush(*qcalHeatColor(n));
        p.drawRoundedRect(r, 11, 11);
        p.setFont(pf);
        p.setPen(palette::text);
        p.drawText(r, Qt::AlignCenter, t);
    }
    const QRectF div = place(1);
    p.fillRect(QRectF(div.left(), div.top() + 3, 1, 16), palette::rule);
    const QFont sf = qcalFont(12, QFont::DemiBold);
    p.setFont(sf);
    const std::pair<QString, QColor> legend[] = {{pr.labels.weekdayShort(0), palette::red},
                                                 {pr.labels.weekdayShort(6), palette::accent},
                                                 {pr.labels.holidayLegend(), palette::red}};
    for (const auto &[t, c] : legend) {
        p.setPen(c);
        p.drawText(place(QFontMetricsF(sf).horizontalAdvance(t) + 2), Qt::AlignLeft | Qt::AlignVCenter, t);
    }
}

void QCalYearCanvas::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    const QCalYearParams &pr = view_->params();
    // Month titles are checked before dates. A click on a title ends here even if no month
    // callback is set, so it never falls through to a day.
    for (int m = 1; m <= 12; ++m)
        if (titleRect(m).contains(e->position())) {
            if (pr.onOpenMonth) {
                auto f = pr.onOpenMonth;
                f(QDate(pr.year, m, 1));
            }
            return;
        }
    if (const QDate d = dateAt(e->position()); d.isValid() && pr.onOpenDay) {
        auto f = pr.onOpenDay;
        f(d);
    }
}

void QCalYearCanvas::mouseMoveEvent(QMouseEvent *e) {
    const QCalYearParams &pr = view_->params();
    const QDate d = dateAt(e->position());
    const QString tip = d.isValid() ? qcalYearDayTip(qcalMark(pr.marks, d), pr.counts.value(qcalKey(d)), pr.labels)
                                    : QString();
    // The key is the date only when there is a tip; days with nothing to tell pass an empty key
    // and text, just like the space between days.
    hover_.move(this, e->position().toPoint(), tip.isEmpty() ? QString() : qcalKey(d), tip, kDayTipMs);
}

void QCalYearCanvas::leaveEvent(QEvent *) { hover_.leave(); }

// ---- Mini month

QCalMiniMonth::QCalMiniMonth(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("qcal-mini-month")); }

void QCalMiniMonth::setParams(QCalMiniParams params) {
    params_ = std::move(params);
    // The size hint depends on the labels' language through headerHeight(), so the parent layout
    // has to be told that it may have changed.
    updateGeometry();
    update();
}

// The Japanese header is 12 px taller to fit the second, English month line, which is painted from
// 28 to 42 px.
qreal QCalMiniMonth::headerHeight() const { return params_.labels.ja() ? 46 : 34; }

// Room for six weeks is reserved in every month, so the panel keeps its height while the user
// pages through. With the 34 px header that is 34 + 20 + 162 + 4 = 220 px.
QSize QCalMiniMonth::sizeHint() const { return QSize(7 * 32, int(headerHeight() + 20 + 6 * 27 + 4)); }

QRectF QCalMiniMonth::prevRect() const { return QRectF(0, 3, 28, 28); }
QRectF QCalMiniMonth::nextRect() const { return QRectF(width() - 28, 3, 28, 28); }

QRectF QCalMiniMonth::yearRect() const {
    const QFont f = qcalFont(11, QFont::DemiBold);
    const qreal w = QFontMetricsF(f).horizontalAdvance(params_.labels.year()) + 16;
    // Placed from the right edge leftwards, with the width following the label. In a 224 px panel
    // a 24 px label gives a 40 px button from 152 to 192, and titleRect() takes the 116 px that
    // remain between it and the left arrow.
    return QRectF(nextRect().left() - 4 - w, 7, w, 20);
}

QString QCalMiniMonth::title() const {
    const QDate month = params_.month;
    if (!month.isValid()) return {};
    return params_.labels.ja() ? QStringLiteral("%1 %2月").arg(month.year()).arg(month.month())
                               : params_.labels.monthName(month.month()) + QLatin1Char(' ') + QString::number(month.year());
}

QRectF QCalMiniMonth::titleRect() const {
    return QRectF(prevRect().right() + 4, 3, yearRect().left() - prevRect().right() - 8, 28);
}

QFont QCalMiniMonth::titleFont() const {
    const QString text = title();
    const qreal room = titleRect().width();
    QFont f = qcalFont(14, QFont::Bold);
    // Tries 14 px first and then 13 down to 10, stopping at the first size that fits. If even 10
    // px is too wide that size is returned, and paintEvent() shortens the text with an ellipsis.
    for (int px = 13; px >= 10 && QFontMetricsF(f).horizontalAdvance(text) > room; --px) f = qcalFont(px, QFont::Bold);
    return f;
}

QRectF QCalMiniMonth::cellRect(int row, int col) const {
    const qreal cw = width() / 7.0;
    return QRectF(col * cw, headerHeight() + 20 + row * 27, cw, 27);
}

void QCalMiniMonth::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QCalMiniParams &pr = params_;
    if (!pr.month.isValid()) return;
    p.setFont(qcalIconFont(16));
    p.setPen(palette::secondary);
    p.drawText(prevRect(), Qt::AlignCenter, qcalGlyph(kChevronLeftGlyph));
    p.drawText(nextRect(), Qt::AlignCenter, qcalGlyph(kChevronRightGlyph));
    const QRectF yr = yearRect();
    const QRectF tr = titleRect();
    const QFont titleF = titleFont();
    p.setFont(titleF);
    p.setPen(palette::title);
    p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(titleF).elidedText(title(), Qt::ElideRight, tr.width()));
    if (pr.labels.ja()) {
        p.setFont(qcalFont(10.5));
        p.setPen(palette::caption);
        p.drawText(QRectF(tr.left(), 28, tr.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QCalLabelsEn().month(pr.month));
    }
    p.setPen(QPen(palette::rule, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(yr.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setFont(qcalFont(11, QFont::DemiBold));
    p.setPen(palette::secondary);
    p.drawText(yr, Qt::AlignCenter, pr.labels.year());

    const qreal cw = width() / 7.0;
    p.setFont(qcalFont(10.5, QFont::DemiBold));
    for (int c = 0; c < 7; ++c) {
        p.setPen(c == 0 ? palette::red : c == 6 ? palette::accent : palette::secondary);
        p.drawText(QRectF(c * cw, headerHeight(), cw, 20), Qt::AlignCenter, pr.labels.weekdayShort(c));
    }
    const QDate start = qcalGridStart(pr.month);
    for (int r = 0; r < 6; ++r) {
        const QDate rowStart = start.addDays(7 * r);
        // The band appears only when weekStart equals the first date of a row; a date in the
        // middle of a week highlights nothing.
        if (pr.weekStart && *pr.weekStart == rowStart) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE8, 0xF0, 0xFE));
            p.drawRoundedRect(QRectF(0, cellRect(r, 0).top(), width(), 27), 13, 13);
        }
        for (int c = 0; c < 7; ++c) {
            const QDate d = rowStart.addDays(c);
            const QRectF cell = cellRect(r, c);
            const QRectF circle(cell.center().x() - 13, cell.top() + 0.5, 26, 26);
            const bool today = d == pr.today;
            p.setPen(Qt::NoPen);
            if (today) {
                p.setBrush(palette::accent);
                p.drawEllipse(circle);
            } else if (pr.selected && *pr.selected == d) {
                p.setBrush(QColor(0xC6, 0xDA, 0xFC));
                p.drawEllipse(circle);
            }
            p.setFont(qcalFont(11, QFont::DemiBold));
            if (today) p.setPen(Qt::white);
            else if (d.month() != pr.month.month() || d.year() != pr.month.year()) p.setPen(QColor(0xBD, 0xC1, 0xC6));
            else p.setPen(qcalDayColor(d, qcalMark(pr.marks, d), pr.openWeekdays));
            p.drawText(circle, Qt::AlignCenter, QString::number(d.day()));
        }
    }
}

void QCalMiniMonth::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !params_.month.isValid()) return;
    const QPointF pos = e->position();
    // Paging starts from the 1st because addMonths() shortens days that do not exist: 31 March
    // minus one month would give the end of February, while this gives 1 February. The widget does
    // not change its own month; the host does so by calling setParams.
    const QDate first(params_.month.year(), params_.month.month(), 1);
    if (prevRect().contains(pos)) {
        if (auto f = params_.onMonth) f(first.addMonths(-1));
        return;
    }
    if (nextRect().contains(pos)) {
        if (auto f = params_.onMonth) f(first.addMonths(1));
        return;
    }
    if (yearRect().contains(pos)) {
        if (auto f = params_.onYear) f();
        return;
    }
    const QDate start = qcalGridStart(params_.month);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            if (cellRect(r, c).contains(pos)) {
                // The offset counts days from the grid's start, so row 2, column 3 is 17 days
                // after it. Grey days of neighbouring months are reported like any other.
                if (auto f = params_.onDay) f(start.addDays(7 * r + c));
                return;
            }
}

} // namespace doravu_virovevi
