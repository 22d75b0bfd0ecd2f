/*
 * Lays out and paints a calendar of several days: a header, an all-day strip with a capped height
 * and an hourly grid. The free functions turn the item list into per-day rows, an hour range and
 * side-by-side blocks; setParams() runs them and stores what they return. The header, strip and
 * grid keep no calendar data of their own: they read it back through view_ each time they paint or
 * look up what lies under the pointer. A day is passed around as its index into params().days,
 * which is also its index into columns(), so the two have to be replaced together. Column width
 * comes from dayWidth() in all three, which keeps the columns aligned.
 */
#include "doravu_virovevi/src/week_view.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace doravu_virovevi {

namespace {

// Up to `lines` lines of `text` wrapped to `width`, the last one cut with an
// ellipsis; remembered, since the grid repaints the same titles at the same
// widths again and again.
QStringList wrapped(const QFont &font, const QFontMetricsF &fm, const QString &text, qreal width, int lines) {
    constexpr qsizetype kRemembered = 4096;
    // Shared by every call and not locked, so this belongs on the thread that paints.
    static QHash<QString, QStringList> memo;
    const QString key = qcalTextKey(font, width, lines, text);
    if (const auto it = memo.constFind(key); it != memo.constEnd()) return *it;
    // A full memo is dropped whole instead of evicting single entries; that bounds the memory, and
    // the titles on screen fill it again at the next paint.
    if (memo.size() >= kRemembered) memo.clear();
    QStringList out;
    QTextLayout tl(text, font);
    tl.beginLayout();
    for (int l = 0; l < lines; ++l) {
        QTextLine line = tl.createLine();
        // The layout hands out an invalid line once the text is used up, so a short title gives
        // fewer lines than asked for.
        if (!line.isValid()) break;
        // Setting the width is what breaks the line, so it has to come before textStart() and
        // textLength() are read.
        line.setLineWidth(width);
        // The last permitted line takes the whole remaining text rather than the piece the layout
        // broke off, so the ellipsis shows when something is really cut. With `lines` at 1 this is
        // a plain elision of the full title.
        if (l == lines - 1) out << fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        else out << text.mid(line.textStart(), line.textLength());
    }
    tl.endLayout();
    return *memo.insert(key, out);
}

} // namespace

// Decides between the two areas: a timed item within one day goes to the grid, any other valid
// item to the all-day strip, timed ones over several days included.
bool qcalInGrid(const QCalItem &item) {
    return item.valid() && item.kind() == QCalKind::timed && !item.multiDay();
}

QCalHourRange qcalHours(const QList<QCalItem> &items) {
    // Starts from the default range and only widens it, so a list without grid items leaves the
    // default hours.
    QCalHourRange r;
    for (const QCalItem &i : items) {
        if (!qcalInGrid(i)) continue;
        r.first = qMin(r.first, i.start.time().hour());
        // Half an hour stands in for a missing end, as in qcalDayBlocks().
        const QDateTime e = i.end && i.end->isValid() ? *i.end : i.start.addSecs(30 * 60);
        // An end on the next midnight is the end of the start's day.
        int candidate = e.date() > i.startDay() ? 23 : e.time().hour() + (e.time().minute() > 0 ? 1 : 0);
        // An end at 10:15 gives 11 and one at 10:00 gives 10, but 23:30 rounds up to 24, which is
        // no hour of the day.
        candidate = qMin(candidate, 23);
        r.last = qMax(r.last, candidate);
    }
    return r;
}

// Changes a copy, so the item in the parameters keeps its flags. The strip stores this copy, and a
// click there passes it to onItem with the flags set here.
QCalItem qcalAsAllDay(const QCalItem &item) {
    QCalItem c = item;
    c.allDay = true;
    c.timed = true;
    c.task = false;
    return c;
}

QCalWeekRows qcalWeekRows(const QList<QDate> &days, const QList<QCalItem> &items) {
    QCalWeekRows rows;
    // first() below needs a list that is not empty.
    if (days.isEmpty()) return rows;
    QSet<QString> shown;
    // The days may come in any order and with gaps: lo and hi bound the walk over an item's days,
    // and `shown` drops the days in between that are not on view.
    QDate lo = days.first(), hi = days.first();
    for (const QDate &d : days) {
        shown.insert(qcalKey(d));
        lo = qMin(lo, d);
        hi = qMax(hi, d);
    }
    for (const QCalItem &i : items) {
        if (!i.valid()) continue;
        if (qcalInGrid(i)) {
            const QString k = qcalKey(i.startDay());
            if (shown.contains(k)) rows.grid[k].append(i);
            continue;
        }
        // Clipping first keeps a very long item from being walked day by day. With the 3rd to the
        // 9th on view, an item from the 1st to the 5th is visited on the 3rd, 4th and 5th; one
        // wholly outside gets s after e and is skipped.
        const QDate s = qMax(i.startDay(), lo), e = qMin(i.endDay(), hi);
        const QCalItem shownAs = i.multiDay() ? qcalAsAllDay(i) : i;
        // An invalid date sorts before every valid one, so `d <= e` alone would not end the loop
        // if addDays() ran out of range.
        for (QDate d = s; d.isValid() && d <= e; d = d.addDays(1)) {
            const QString k = qcalKey(d);
            if (shown.contains(k)) rows.allDay[k].append(shownAs);
        }
    }
    // Sorted once after filling; qcalDayBlocks() depends on this order for the grid lists.
    for (auto *m : {&rows.allDay, &rows.grid})
        for (auto it = m->begin(); it != m->end(); ++it) std::sort(it->begin(), it->end(), qcalLess);
    return rows;
}

// The busiest day sets the height, with 2 px above its first line and 2 px below its last. Zero
// means no day has a line and tells relayout() to hide the strip.
qreal qcalAllDayHeight(const QList<QDate> &days, const QCalWeekRows &rows) {
    qsizetype most = 0;
    for (const QDate &d : days) most = qMax(most, rows.allDay.value(qcalKey(d)).size());
    if (most == 0) return 0;
    return qMin(kAllDayMax, most * item_line::height(false) + 4);
}

// Gives each item the first column that is free at its start, and opens a new one when none is.
// 9:00–10:00, 9:30–11:00 and 10:00–10:30 get columns 0, 1 and 0, so the day has two. Only the
// latest end of a column is remembered, which is why the items must arrive sorted by start.
QCalDayBlocks qcalDayBlocks(const QList<QCalItem> &sortedGridItems, int firstHour) {
    QCalDayBlocks out;
    QList<QDateTime> columnEnds;
    for (const QCalItem &i : sortedGridItems) {
        const QDateTime s = i.start;
        // An end at or before the start counts as missing and gets the half hour too.
        const bool ends = i.end && i.end->isValid() && *i.end > s;
        QDateTime e = ends ? *i.end : s.addSecs(30 * 60);
        int col = -1;
        for (int c = 0; c < columnEnds.size(); ++c)
            if (!(columnEnds[c] > s)) {
                col = c;
                break;
            }
        if (col < 0) {
            col = int(columnEnds.size());
            columnEnds.append(e);
        } else {
            columnEnds[col] = e;
        }
        // Measured from the first hour line: 9:30 with firstHour 8 is 90 minutes, or 1.5 times
        // kHourPx. A firstHour later than the item's hour would put the block above the grid.
        const qreal top = ((s.time().hour() - firstHour) * 60 + s.time().minute()) / 60.0 * kHourPx;
        // Minutes on the clock, as the hour lines run: a day of 23 or 25 hours
        // does not shorten or stretch a block past its end time.
        const qint64 minutes = !ends ? 30
                                     : s.date().daysTo(e.date()) * 24 * 60 +
                                           (e.time().msecsSinceStartOfDay() - s.time().msecsSinceStartOfDay()) / 60000;
        // Up to the next midnight the day difference carries the count: 23:00 to 0:00 is 1440 -
        // 1380 = 60 minutes. Blocks under 22 minutes are drawn as 22 to stay readable, so a short
        // one can reach over the next block in its column.
        out.blocks.append({col, qMax<qint64>(minutes, 22) / 60.0 * kHourPx, i, top});
    }
    // The count holds for the whole day, so a block without overlap is as narrow as the others. An
    // empty day still reports one column.
    out.columns = qMax(1, int(columnEnds.size()));
    return out;
}

QRectF qcalBlockRect(const QCalBlock &block, qreal columnWidth, int columns) {
    const qreal w = columnWidth / qMax(1, columns);
    // Leaves 2 px free on each side and below. In a 120 px day with two columns, column 1 starts
    // at 62 and is 56 px wide. The lower bounds keep a very narrow day from giving negative sizes.
    return QRectF(block.col * w + 2, block.top, qMax<qreal>(0, w - 4), qMax<qreal>(0, block.h - 2));
}

std::optional<qreal> qcalNowTop(const QDateTime &now, QDate day, const QCalHourRange &hours) {
    if (!now.isValid() || now.date() != day) return std::nullopt;
    const int h = now.time().hour();
    if (h < hours.first || h > hours.last) return std::nullopt;
    // The line is 2 px thick, so starting 1 px higher centres it on the minute.
    return ((h - hours.first) * 60 + now.time().minute()) / 60.0 * kHourPx - 1;
}

// ---- QCalWeekView

QCalWeekView::QCalWeekView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qcal-week"));
    qcalWhite(this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    head_ = new QCalWeekHead(this);
    box->addWidget(head_);
    allDay_ = new QCalAllDayRow(this);
    allDayArea_ = qcalVerticalScroll(this, allDay_, true);
    box->addWidget(allDayArea_);
    grid_ = new QCalTimeGrid(this);
    scroll_ = qcalVerticalScroll(this, grid_, true);
    scroll_->setObjectName(QStringLiteral("qcal-week-scroll"));
    // The stretch gives the grid the height that the header and strip leave over.
    box->addWidget(scroll_, 1);
}

// The order matters: the blocks need both the rows and the first hour, relayout() needs rows and
// hours, and the children may repaint only once all of it is in place.
void QCalWeekView::setParams(QCalWeekParams params) {
    params_ = std::move(params);
    rows_ = qcalWeekRows(params_.days, params_.items);
    hours_ = qcalHours(params_.items);
    columns_.clear();
    // Days without items get an entry too, otherwise the indices of columns_ and days would drift
    // apart.
    for (const QDate &d : params_.days) columns_.append(qcalDayBlocks(rows_.grid.value(qcalKey(d)), hours_.first));
    relayout();
    grid_->rebuild();
    head_->update();
    allDay_->update();
}

qreal QCalWeekView::dayWidth() const {
    // Measured on the grid because that may be narrower than the header inside its scroll area.
    // The result can be 0 when the view is no wider than the gutter, so callers check it before
    // dividing.
    return qMax<qreal>(0, grid_->width() - kGutter) / qMax<qsizetype>(1, params_.days.size());
}

void QCalWeekView::relayout() {
    head_->setFixedHeight(head_->wantedHeight());
    const qreal ad = qcalAllDayHeight(params_.days, rows_);
    allDayArea_->setVisible(ad > 0);
    if (ad > 0) {
        qsizetype most = 0;
        for (const QDate &d : params_.days) most = qMax(most, rows_.allDay.value(qcalKey(d)).size());
        // The area gets the capped height while the row inside keeps room for every line; the
        // difference is what scrolls.
        allDayArea_->setFixedHeight(int(ad));
        allDay_->setMinimumHeight(int(most * item_line::height(false) + 4));
    }
    // The minimum height makes the scroll area scroll the hours instead of squeezing them.
    grid_->setMinimumHeight(int(hours_.height()));
}

void QCalWeekView::resizeEvent(QResizeEvent *) {
    // Their columns follow the grid's width rather than their own, so both are repainted whenever
    // the view changes size.
    head_->update();
    allDay_->update();
}

// ---- QCalWeekHead

QCalWeekHead::QCalWeekHead(QCalWeekView *view) : QWidget(view), view_(view) {
    setObjectName(QStringLiteral("qcal-week-head"));
}

int QCalWeekHead::wantedHeight() const {
    const QCalWeekParams &p = view_->params();
    bool anyMark = false;
    for (const QDate &d : p.days) anyMark = anyMark || qcalMark(p.marks, d);
    // Top margin, weekday line, date circle, an optional mark line and the bottom margin: 58 px
    // without marks, 74 px with. One marked day is enough to make room across the whole header.
    return 6 + 16 + 32 + (anyMark ? 16 : 0) + 4;
}

void QCalWeekHead::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QCalWeekParams &pr = view_->params();
    const qreal w = view_->dayWidth();
    for (int i = 0; i < pr.days.size(); ++i) {
        const QDate d = pr.days[i];
        const QCalDayMark *mark = qcalMark(pr.marks, d);
        const QRectF col(kGutter + i * w, 0, w, height());
        if (const auto bg = qcalDayBg(d, mark, pr.openWeekdays)) p.fillRect(col, *bg);
        const bool today = d == pr.today;
        const QColor dc = qcalDayColor(d, mark, pr.openWeekdays);
        p.setFont(qcalFont(11.5, QFont::DemiBold));
        p.setPen(today ? palette::accent : dc);
        p.drawText(QRectF(col.left(), 6, w, 16), Qt::AlignCenter, pr.labels.weekdayShort(qcalWeekday(d)));
        const QRectF circle(col.center().x() - 15, 23, 30, 30);
        if (today) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette::accent);
            p.drawEllipse(circle);
        }
        p.setFont(qcalFont(17, QFont::DemiBold));
        p.setPen(today ? QColor(Qt::white) : dc);
        p.drawText(circle, Qt::AlignCenter, QString::number(d.day()));
        if (mark) {
            const QFont f = qcalFont(10.5, QFont::DemiBold);
            p.setFont(f);
            // A mark that is not a holiday stands for a working day and gets the fixed workday
            // label in green; a holiday brings its own text and colour.
            p.setPen(mark->isHoliday ? QColor::fromRgba(mark->color) : palette::green);
            const QString t = mark->isHoliday ? mark->label : pr.labels.workday();
            const QRectF r(col.left() + 2, 55, w - 4, 16);
            p.drawText(r, Qt::AlignCenter, QFontMetricsF(f).elidedText(t, Qt::ElideRight, r.width()));
        }
    }
    p.setPen(palette::rule);
    // The half pixel puts a 1 px line on a pixel's centre, so antialiasing does not smear it over
    // two rows.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void QCalWeekHead::mouseReleaseEvent(QMouseEvent *e) {
    const QCalWeekParams &pr = view_->params();
    if (e->button() != Qt::LeftButton || !pr.onOpenDay) return;
    const qreal w = view_->dayWidth();
    const qreal x = e->position().x() - kGutter;
    // The gutter must be ruled out before the division: int() cuts towards zero, so a small
    // negative x would otherwise open day 0.
    if (x < 0 || w <= 0) return;
    const int i = int(x / w);
    if (i < pr.days.size()) {
        // Called through a copy because the callback may set new parameters, which would replace
        // the stored function while it runs.
        auto f = pr.onOpenDay;
        f(pr.days[i]);
    }
}

// ---- QCalAllDayRow

QCalAllDayRow::QCalAllDayRow(QCalWeekView *view) : QWidget(view), view_(view) {
    setObjectName(QStringLiteral("qcal-week-allday"));
    setMouseTracking(true);
}

// Used for painting as well as by lineAt(), so a change here moves the drawn line and its click
// area together.
QRectF QCalAllDayRow::lineRect(int day, int index) const {
    const qreal w = view_->dayWidth();
    return QRectF(kGutter + day * w + 2, 2 + index * item_line::height(false), w - 4, 19);
}

std::optional<std::pair<int, int>> QCalAllDayRow::lineAt(QPointF pos) const {
    const QCalWeekParams &pr = view_->params();
    for (int d = 0; d < pr.days.size(); ++d) {
        const int n = int(view_->rows().allDay.value(qcalKey(pr.days[d])).size());
        for (int i = 0; i < n; ++i)
            if (lineRect(d, i).contains(pos)) return std::make_pair(d, i);
    }
    return std::nullopt;
}

void QCalAllDayRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QCalWeekParams &pr = view_->params();
    p.setFont(qcalFont(11));
    p.setPen(palette::caption);
    p.drawText(QRectF(0, 2, kGutter - 8, 19), Qt::AlignRight | Qt::AlignVCenter, pr.labels.allDay());
    const qreal w = view_->dayWidth();
    for (int d = 0; d < pr.days.size(); ++d) {
        p.setPen(palette::rule);
        p.drawLine(QPointF(kGutter + d * w + 0.5, 0), QPointF(kGutter + d * w + 0.5, height()));
        const QList<QCalItem> list = view_->rows().allDay.value(qcalKey(pr.days[d]));
        const bool past = pr.today.isValid() && pr.days[d] < pr.today;
        for (int i = 0; i < list.size(); ++i) item_line::paint(p, lineRect(d, i), list[i], pr.labels, past, false);
    }
    p.setPen(palette::rule);
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void QCalAllDayRow::mousePressEvent(QMouseEvent *e) {
    // An accepted left press is what brings the release to this widget; other buttons go on to the
    // parent.
    if (e->button() != Qt::LeftButton) e->ignore();
}

void QCalAllDayRow::mouseReleaseEvent(QMouseEvent *e) {
    const QCalWeekParams &pr = view_->params();
    if (e->button() != Qt::LeftButton || !pr.onItem) return;
    if (const auto hit = lineAt(e->position())) {
        auto f = pr.onItem;
        // The list returned by value() lives until the call is over, so the item stays good even
        // if the callback replaces the rows.
        f(view_->rows().allDay.value(qcalKey(pr.days[hit->first]))[hit->second]);
    }
}

void QCalAllDayRow::mouseMoveEvent(QMouseEvent *e) {
    const auto hit = lineAt(e->position());
    // The empty key ends the current hover target once the pointer is between lines.
    if (!hit) return hover_.move(this, {}, {}, {}, 0);
    const QCalItem &i = view_->rows().allDay.value(qcalKey(view_->params().days[hit->first]))[hit->second];
    hover_.move(this, e->position().toPoint(), QStringLiteral("%1:%2").arg(hit->first).arg(hit->second), qcalItemTip(i),
                kItemTipMs);
}

void QCalAllDayRow::leaveEvent(QEvent *) { hover_.leave(); }

// ---- QCalTimeGrid

QCalTimeGrid::QCalTimeGrid(QCalWeekView *view) : QWidget(view), view_(view) {
    setObjectName(QStringLiteral("qcal-week-grid"));
    setMouseTracking(true);
    // The handlers look up the parameters when they run, so new parameters need no rewiring here.
    press_.onTap = [this](QPoint pos) {
        const QCalItemFn f = view_->params().onItem;
        if (const auto hit = blockAt(pos); hit && f) f(view_->columns()[hit->first].blocks[hit->second].i);
    };
    press_.onSecondary = [this](QPoint pos) {
        const QCalDateFn f = view_->params().onCreate;
        // The gutter and the space below the last hour give -1, so nothing is created there.
        if (const int d = dayAt(pos); d >= 0 && f) f(view_->params().days[d]);
    };
}

void QCalTimeGrid::rebuild() {
    // A held press does the same as the secondary button. It is set anew with each set of
    // parameters because it has to be null, not merely without effect, when there is no onCreate.
    press_.onLong = view_->params().onCreate ? press_.onSecondary : nullptr;
    update();
}

QRectF QCalTimeGrid::columnRect(int day) const {
    const qreal w = view_->dayWidth();
    // As tall as the hour range, not the widget: when the widget is taller, the space below
    // belongs to no day, which dayAt() respects too.
    return QRectF(kGutter + day * w, 0, w, view_->hours().height());
}

QRectF QCalTimeGrid::blockRect(int day, int index) const {
    const QCalDayBlocks &c = view_->columns()[day];
    // qcalBlockRect() counts from the left edge of the day, so the result is moved to where the
    // column starts.
    return qcalBlockRect(c.blocks[index], view_->dayWidth(), c.columns).translated(columnRect(day).left(), 0);
}

int QCalTimeGrid::dayAt(QPointF pos) const {
    const qreal w = view_->dayWidth();
    const qreal x = pos.x() - kGutter;
    if (x < 0 || w <= 0 || pos.y() < 0 || pos.y() > view_->hours().height()) return -1;
    const int i = int(x / w);
    return i < view_->params().days.size() ? i : -1;
}

std::optional<std::pair<int, int>> QCalTimeGrid::blockAt(QPointF pos) const {
    const int d = dayAt(pos);
    if (d < 0) return std::nullopt;
    const QCalDayBlocks &c = view_->columns()[d];
    // Searched from the last block to the first, since later blocks are painted on top and should
    // win where two overlap.
    for (int i = int(c.blocks.size()) - 1; i >= 0; --i)
        if (blockRect(d, i).contains(pos)) return std::make_pair(d, i);
    return std::nullopt;
}

void QCalTimeGrid::paintEvent(QPaintEvent *ev) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QCalWeekParams &pr = view_->params();
    const QCalHourRange &hr = view_->hours();
    p.setFont(qcalFont(10.5));
    p.setPen(palette::caption);
    // The first hour has no label: the box is centred on its line, so half of it would lie above
    // the top edge.
    for (int k = hr.first + 1; k <= hr.last; ++k) {
        const qreal y = (k - hr.first) * kHourPx;
        p.drawText(QRectF(0, y - 7, kGutter - 8, 14), Qt::AlignRight | Qt::AlignTop, pr.labels.hour(k));
    }
    const QRectF visible = ev->rect();
    const QFont timeFont = qcalFont(10.5, QFont::Bold), titleFont = qcalFont(11.5);
    QFont struckFont = titleFont;
    struckFont.setStrikeOut(true);
    const QFontMetricsF titleMetrics(titleFont), struckMetrics(struckFont);
    for (int d = 0; d < pr.days.size(); ++d) {
        const QDate day = pr.days[d];
        const QRectF col = columnRect(d);
        if (const auto bg = qcalDayBg(day, qcalMark(pr.marks, day), pr.openWeekdays)) {
            // Saved and restored so that the opacity does not carry over to the lines and blocks.
            p.save();
            p.setOpacity(0.6);
            p.fillRect(col, *bg);
            p.restore();
        }
        p.setPen(palette::rule);
        for (int k = hr.first; k <= hr.last; ++k) {
            const qreal y = (k - hr.first) * kHourPx + 0.5;
            p.drawLine(QPointF(col.left(), y), QPointF(col.right(), y));
        }
        p.drawLine(QPointF(col.left() + 0.5, 0), QPointF(col.left() + 0.5, col.bottom()));
        const QCalDayBlocks &c = view_->columns()[d];
        const bool past = pr.today.isValid() && day < pr.today;
        p.save();
        // Holds the blocks and the current-time marker inside their own day until the restore at
        // the end of the loop.
        p.setClipRect(col);
        for (int i = 0; i < c.blocks.size(); ++i) {
            const QRectF br = blockRect(d, i);
            // Blocks outside the exposed area are skipped before the costly text work, as are
            // those with no size left.
            if (!br.intersects(visible) || br.width() <= 0 || br.height() <= 0) continue;
            const QCalItem &it = c.blocks[i].i;
            const QColor color = QColor::fromRgba(it.color);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            // The rounded block in its colour, covered by its tint right of the 3 px border.
            const QColor tint = qcalOverWhite(color, past ? 0.1 : 0.16);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(br, 5, 5);
            p.setBrush(tint);
            p.drawRoundedRect(br.adjusted(3, 0, 0, 0), 5, 5);
            // The tint's rounded left corners would let the full colour show through; this strip
            // squares them, so the border has a straight inner edge.
            p.fillRect(QRectF(br.left() + 3, br.top(), qMin<qreal>(5, br.width() - 3), br.height()), tint);
            // Intersecting keeps the column's clip in force; a plain setClipRect() would replace
            // it.
            p.setClipRect(br, Qt::IntersectClip);
            const QRectF inner = br.adjusted(3 + 4, 3, -4, -3);
            const QFont &tf = timeFont;
            const QFont &nf = it.closed ? struckFont : titleFont;
            const QString time = pr.labels.time(it.start);
            // From 32 px the time gets a line of its own with the title below; lower blocks put
            // both side by side.
            if (inner.height() >= 32) {
                p.setFont(tf);
                p.setPen(color);
                p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                           qcalElided(timeFont, time, inner.width()));
                p.setFont(nf);
                p.setPen(palette::title);
                const QFontMetricsF &fm = it.closed ? struckMetrics : titleMetrics;
                // The title gets what the 15 px of the time line leave: 48 px inside with a line
                // spacing of 16 gives 33 / 16, so 2 lines. At least one is kept, and no more than
                // three.
                const int lines = qMax(1, qMin(3, int((inner.height() - 15) / fm.lineSpacing())));
                const QStringList out = wrapped(nf, fm, it.title, inner.width(), lines);
                for (int l = 0; l < out.size(); ++l)
                    p.drawText(QRectF(inner.left(), inner.top() + 15 + l * fm.lineSpacing(), inner.width(),
                                      fm.lineSpacing()),
                               Qt::AlignLeft | Qt::AlignVCenter, out[l].trimmed());
            } else {
                // The 4 px gap is taken off first and the rest is split 4 to 5: an inner width of
                // 94 px gives the time 40 px and the title 50 px, starting at 44.
                const qreal avail = qMax<qreal>(0, inner.width() - 4);
                const qreal tw = avail * 4 / 9, nw = avail * 5 / 9;
                p.setFont(tf);
                p.setPen(color);
                p.drawText(QRectF(inner.left(), inner.top(), tw, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                           qcalElided(timeFont, time, tw));
                p.setFont(nf);
                p.setPen(palette::title);
                p.drawText(QRectF(inner.left() + tw + 4, inner.top(), nw, inner.height()),
                           Qt::AlignLeft | Qt::AlignVCenter,
                           qcalElided(nf, it.title, nw));
            }
            p.restore();
        }
        // Painted after the blocks so that it lies over them. The time comes from the parameters,
        // not a clock, so the marker moves only when new ones are set.
        if (const auto top = qcalNowTop(pr.now, day, hr)) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(palette::red);
            // The 8 px dot starts 3 px above the 2 px line, which gives both the same centre.
            p.drawEllipse(QRectF(col.left(), *top - 3, 8, 8));
            p.fillRect(QRectF(col.left() + 8, *top, col.width() - 8, 2), palette::red);
        }
        p.restore();
    }
}

void QCalTimeGrid::mousePressEvent(QMouseEvent *e) {
    if (!press_.press(e->button(), e->position().toPoint())) e->ignore();
}

void QCalTimeGrid::mouseReleaseEvent(QMouseEvent *e) { press_.release(e->position().toPoint()); }

void QCalTimeGrid::mouseMoveEvent(QMouseEvent *e) {
    const auto hit = blockAt(e->position());
    if (!hit) return hover_.move(this, {}, {}, {}, 0);
    // Day and index make up the key, so two blocks with the same title still count as separate
    // targets.
    hover_.move(this, e->position().toPoint(), QStringLiteral("%1:%2").arg(hit->first).arg(hit->second),
                qcalItemTip(view_->columns()[hit->first].blocks[hit->second].i), kItemTipMs);
}

void QCalTimeGrid::leaveEvent(QEvent *) { hover_.leave(); }

} // namespace doravu_virovevi
