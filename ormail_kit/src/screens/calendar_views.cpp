/*
 * Draws the month, list and year calendar views and turns presses on them into ViewActions
 * callbacks. A view is fed through its setter, which works out rows, blocks or boxes, fixes the
 * widget's height and asks for a repaint. Painting and hit testing then read that same stored
 * geometry, so the two have to change together. Events are held as a pointer to the caller's
 * vector and named by index, so that vector must outlive the view's use of it and keep its order
 * until the next input. Month grid, agenda and list share PressTracker to tell taps from long
 * presses, while the year view handles clicks and tooltips itself.
 */
#include "ormail_kit/src/screens/calendar_views.h"

#include "ormail_kit/src/core/calendar_holidays.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/widgets/common.h"

#include <QFrame>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ormail_kit::cal {

namespace {

constexpr int kDowHeader = 28;
constexpr int kMoreWidth = 44;

// Measures with the painter's current font, so callers must set the font before calling; otherwise
// the text is cut at the wrong width.
void drawElided(QPainter &p, const QRectF &r, const QString &text, int flags = Qt::AlignLeft | Qt::AlignVCenter) {
    p.drawText(r, flags, p.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width())));
}

// The holiday test comes first, so a holiday that falls on a Saturday takes the Sunday colour.
// Weekdays count from 0 for Sunday to 6 for Saturday.
QColor dayTextColor(const CalColors &c, const QColor &ink, int weekday, bool holiday) {
    if (holiday || weekday == 0) return c.sundayText;
    if (weekday == 6) return c.saturdayText;
    return ink;
}

// A colour laid over another at `alpha`.
QColor over(const QColor &top, const QColor &base, double alpha) {
    return QColor::fromRgbF(float(top.redF() * alpha + base.redF() * (1 - alpha)), float(top.greenF() * alpha + base.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + base.blueF() * (1 - alpha)));
}

// A square end is made by laying a rectangle over the rounded corners, at most two radii wide: 6
// px for radius 3. The width is capped at the bar's own, so a very short bar does not grow.
// simplified() then merges the overlapping pieces into one outline.
QPainterPath roundedBar(const QRectF &r, double radius, bool squareLeft, bool squareRight) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);  // the square ends overlap the rounded body: fill both, never cut
    path.addRoundedRect(r, radius, radius);
    if (squareLeft) path.addRect(QRectF(r.left(), r.top(), std::min(r.width(), radius * 2), r.height()));
    if (squareRight) path.addRect(QRectF(r.right() - std::min(r.width(), radius * 2), r.top(), std::min(r.width(), radius * 2), r.height()));
    return path.simplified();
}

// Icons are drawn from their SVG: keep each size and colour once.
QImage cachedIcon(const QString &name, int size, const QColor &colour, qreal dpr) {
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(size).arg(colour.rgba()).arg(dpr);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, iconImage(name, size, colour, dpr));
    return *it;
}

} // namespace

CalColors CalColors::of(bool dark) {
    CalColors c;
    c.sundayText = QColor(dark ? 0xF28B82 : 0xD93025);
    c.saturdayText = QColor(dark ? 0x8AB4F8 : 0x1A73E8);
    c.sundayBg = QColor(dark ? 0x2B2223 : 0xFDF5F5);
    c.saturdayBg = QColor(dark ? 0x20242D : 0xF4F7FE);
    // Left invalid on purpose: level 0 means no heat circle, and the year view reads this table
    // only for levels above 0.
    c.heat[0] = QColor();
    c.heat[1] = QColor(dark ? 0x253248 : 0xE8F0FE);
    c.heat[2] = QColor(dark ? 0x2F4A75 : 0xC6DAFC);
    c.heat[3] = QColor(dark ? 0x4F7CC4 : 0x8AB4F8);
    return c;
}

// An event whose colour string does not parse takes the caller's fallback, which is the calendar
// blue in the grid and list and the theme accent in the agenda.
QColor eventColor(const Ev &e, const QColor &fallback) { return hexColor(e.event.color).value_or(fallback); }

// ---- gestures

PressTracker::PressTracker(std::function<void(QPoint)> onLong)
    : onLong_(std::move(onLong)), timer_(std::make_unique<framework::Timer>()) {
    timer_->setCallback([this] {
        // Set before the callback runs, so a release handled while the callback is still busy, for
        // example inside a menu's event loop, is already refused as a tap.
        fired_ = true;
        onLong_(at_);
    });
}

void PressTracker::press(QPoint at, bool right) {
    at_ = at;
    fired_ = false;
    // A right click counts as a long press at once. Stopping the timer keeps an earlier left press
    // from firing a second time.
    if (right) {
        timer_->stop();
        fired_ = true;
        onLong_(at);
        return;
    }
    timer_->start(kLongPress);
}

// Returns true only for a tap: the long press has not fired and the pointer ended less than 12 px
// away, adding horizontal and vertical distance. A move of (5, 6) gives 11 and passes; (6, 6)
// gives 12 and does not.
bool PressTracker::release(QPoint at) {
    // Stopped before anything else, so the long press cannot fire once the button is up, even when
    // the release is rejected as a drag.
    timer_->stop();
    if (fired_) return false;
    return (at - at_).manhattanLength() < 12;
}

// ---- month grid

MonthGridWidget::MonthGridWidget(ViewActions actions, QWidget *parent)
    : QWidget(parent), actions_(std::move(actions)), press_([this](QPoint p) { longPress(p); }) {
    setObjectName(QStringLiteral("ormail-cal-grid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Keeps only the pointer to the events, while the grid's cells and segments hold indexes into that
// vector. Grid and vector must therefore come from the same input. The height is fixed here
// because it depends on the rows just stored.
void MonthGridWidget::setGrid(MonthGrid grid, const std::vector<Ev> *events, const QDate &day) {
    grid_ = std::move(grid);
    events_ = events;
    day_ = day;
    setFixedHeight(gridHeight());
    update();
}

int MonthGridWidget::gridHeight() const {
    int h = kDowHeader;
    for (const WeekRow &r : grid_.rows) h += r.height;
    return h;
}

// Adds up the heights above because rows may differ in height. Passing the row count gives the
// bottom of the grid.
int MonthGridWidget::rowTop(int row) const {
    int y = kDowHeader;
    for (int r = 0; r < row; ++r) y += grid_.rows[size_t(r)].height;
    return y;
}

QRect MonthGridWidget::cellRect(int row, int column) const {
    // At least one column, so an empty grid does not divide by zero.
    const int columns = std::max<int>(1, int(grid_.weekdays.size()));
    const double w = double(width()) / columns;
    // Both edges are rounded from the exact position instead of rounding one width, so neighbours
    // share an edge with no gap. At 100 px and 7 columns the first cell runs from 0 to 14 and the
    // second from 14 to 29.
    const int left = int(std::round(column * w));
    const int right = int(std::round((column + 1) * w));
    return QRect(left, rowTop(row), right - left, grid_.rows[size_t(row)].height);
}

// An end that carries on into another row touches the column edge; a real start or end is inset by
// 2 px. With 50 px columns, a bar at column 1 spanning 3 with both ends real starts at 52 and is
// 146 wide, stopping at 198.
QRectF MonthGridWidget::barRect(int row, const BarSegment &s) const {
    const int columns = std::max<int>(1, int(grid_.weekdays.size()));
    const double w = double(width()) / columns;
    const double left = s.col * w + (s.contL ? 0 : 2);
    const double bw = s.span * w - (s.contL ? 0 : 2) - (s.contR ? 0 : 2);
    return QRectF(left, rowTop(row) + kLabelBand + kLaneHeight * s.lane, bw, 15);
}

void MonthGridWidget::paintEvent(QPaintEvent *event) {
    if (grid_.rows.empty() || !events_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QTokens &t = QTokens::of(this);
    const L l = L::of(this);
    const CalColors c = CalColors::of(t.dark);
    const QColor blue = QColor::fromRgba(kCalBlue);
    const int columns = int(grid_.weekdays.size());
    const double w = double(width()) / columns;

    // Weekday header.
    p.fillRect(QRect(0, 0, width(), kDowHeader), t.surface);
    p.setFont(kitFont(font(), 11, 600));
    for (int col = 0; col < columns; ++col) {
        const int wd = grid_.weekdays[size_t(col)];
        p.setPen(wd == 0 ? c.sundayText : wd == 6 ? c.saturdayText : t.muted);
        p.drawText(QRectF(col * w, 0, w, kDowHeader), Qt::AlignCenter, _kDow(l, wd));
    }
    p.setPen(QPen(t.line, 1));
    p.drawLine(QPointF(0, kDowHeader - 0.5), QPointF(width(), kDowHeader - 0.5));

    const QFont labelFont = kitFont(font(), 11, 700);
    const QFont chipFont = kitFont(font(), 10, 400);
    const QFont chipBold = kitFont(font(), 10, 600);
    for (int r = 0; r < int(grid_.rows.size()); ++r) {
        const WeekRow &row = grid_.rows[size_t(r)];
        const QRect rowRect(0, rowTop(r), width(), row.height);
        // Rows outside the exposed area are skipped, so scrolling repaints only what came into
        // view.
        if (!rowRect.intersects(event->rect())) continue;
        for (int col = 0; col < int(row.cells.size()); ++col) {
            const DayCell &cell = row.cells[size_t(col)];
            const QRect cr = cellRect(r, col);
            // Clip, opacity, pen and font changes made for this cell are undone by the restore
            // below. Without that, a faded cell from another month would fade the next one too.
            p.save();
            p.setClipRect(cr);
            if (cell.otherMonth) p.setOpacity(0.5);
            const bool holiday = !cell.holiday.isEmpty();
            p.fillRect(cr, holiday || cell.weekday == 0 ? c.sundayBg : cell.weekday == 6 ? c.saturdayBg : t.surface);
            if (!cell.lastColumn) {
                p.setPen(QPen(t.line, 1));
                p.drawLine(QPointF(cr.right() + 0.5, cr.top()), QPointF(cr.right() + 0.5, cr.bottom() + 1));
            }
            QString label = QString::number(cell.day.day());
            // The first of a month also names the month, which marks where one month ends and the
            // next begins within a row. Dots are removed because some languages abbreviate month
            // names with one.
            if (cell.day.day() == 1)
                label = l.code() == QLatin1String("ja") ? QString::number(cell.day.month()) + QString::fromUtf8("月1日")
                                                        : _fmt(l, cell.day, QStringLiteral("d MMM")).remove(QLatin1Char('.'));
            p.setFont(labelFont);
            const int textW = p.fontMetrics().horizontalAdvance(label);
            // At least 19 px, the height of the box, so short numbers sit in a near circle. Text 7
            // px wide keeps 19, while text 30 px wide gets 40.
            const double boxW = std::max(19, textW + 10);
            // A holiday moves the box 4 px left, half of the 8 px taken by the dot and its gap, so
            // number and dot are centred as a pair.
            const QRectF labelBox(cr.left() + (cr.width() - boxW - (holiday ? 8 : 0)) / 2.0, cr.top() + 1.5, boxW, 19);
            if (cell.today) {
                p.setPen(Qt::NoPen);
                p.setBrush(blue);
                p.drawRoundedRect(labelBox, 10, 10);
                p.setPen(Qt::white);
            } else {
                p.setPen(dayTextColor(c, t.ink, cell.weekday, holiday));
            }
            p.drawText(labelBox, Qt::AlignCenter, label);
            if (holiday) {
                p.setPen(Qt::NoPen);
                p.setBrush(c.sundayText);
                p.drawEllipse(QRectF(labelBox.right() + 3, labelBox.center().y() - 2.5, 5, 5));
            }
            // Chips under the bars' band.
            for (int k = 0; k < cell.chips; ++k) {
                const Ev &e = (*events_)[size_t(cell.events[size_t(k)])];
                const QColor colour = eventColor(e, blue);
                // The offset uses the lane count of the whole row, not of this cell, so chips line
                // up across the week and stay below every bar lane.
                const QRectF chip(cr.left() + 1, cr.top() + kLabelBand + kLaneHeight * row.lanes + kChipStep * k, cr.width() - 2, 15);
                // setOpacity replaces the earlier value instead of multiplying it, so the fade for
                // another month has to be included again. A chip at 0.6 in such a cell is drawn at
                // 0.3.
                p.setOpacity((cell.otherMonth ? 0.5 : 1.0) * cell.opacity[size_t(k)]);
                // All-day events and events without a start time get a full colour chip with white
                // text; timed ones get a pale tint with normal ink.
                const bool solid = e.event.allDay || e.event.start.isEmpty();
                p.setPen(Qt::NoPen);
                p.setBrush(solid ? colour : over(colour, t.surface, 0.16));
                p.drawRoundedRect(chip, 3, 3);
                p.setPen(solid ? QColor(Qt::white) : t.ink);
                p.setFont(solid ? chipBold : chipFont);
                drawElided(p, chip.adjusted(4, 0, -2, 0), e.event.title);
            }
            p.restore();
            // Drawn after the restore, so the frame is neither faded nor clipped. The inset of
            // 0.75 is half the pen width, which keeps the stroke inside the cell. Today already
            // has its filled label and gets no frame.
            if (cell.selected && !cell.today) {
                p.setPen(QPen(blue, 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(cr).adjusted(0.75, 0.75, -0.75, -0.75));
            }
        }
        // Bars over the cells, cut by the row's bottom.
        p.save();
        p.setClipRect(rowRect);
        p.setFont(kitFont(font(), 10, 600));
        for (const BarSegment &s : row.segments) {
            const Ev &e = (*events_)[size_t(s.ev)];
            const QRectF bar = barRect(r, s);
            p.setPen(Qt::NoPen);
            p.setBrush(eventColor(e, blue));
            // Ends that continue in another row are squared off, matching the missing inset in
            // barRect and the arrows added to the title.
            p.drawPath(roundedBar(bar, 3, s.contL, s.contR));
            p.setPen(Qt::white);
            const QString text = QString(s.contL ? QStringLiteral("‹ ") : QString()) + e.event.title + (s.contR ? QStringLiteral(" ›") : QString());
            drawElided(p, bar.adjusted(4, 0, -3, 0), text);
        }
        p.restore();
        p.setPen(QPen(t.line, 1));
        p.drawLine(QPointF(0, rowRect.bottom() + 0.5), QPointF(width(), rowRect.bottom() + 0.5));
    }
}

// Finds the row first, then the bar and the cell within it. Only bars set `ev`: a press on a chip
// resolves to its day, as on any empty part of the cell. A bar and its column can both be set, so
// callers test `ev` first.
MonthGridWidget::Hit MonthGridWidget::hitAt(QPoint pt) const {
    Hit hit;
    for (int r = 0; r < int(grid_.rows.size()); ++r) {
        const WeekRow &row = grid_.rows[size_t(r)];
        const int top = rowTop(r);
        if (pt.y() < top || pt.y() >= top + row.height) continue;
        hit.row = r;
        // A bar that reaches past the bottom of its row is drawn cut off and does not take
        // presses; they fall through to the day beneath.
        for (const BarSegment &s : row.segments)
            if (barRect(r, s).contains(pt) && barRect(r, s).bottom() <= top + row.height) hit.ev = s.ev;
        for (int col = 0; col < int(row.cells.size()); ++col)
            if (cellRect(r, col).contains(pt)) hit.column = col;
        break;
    }
    return hit;
}

void MonthGridWidget::mousePressEvent(QMouseEvent *e) { press_.press(e->pos(), e->button() == Qt::RightButton); }

// Runs only for taps, as release() turns down drags and presses already handled as long ones. A
// bar opens its event, any other spot selects the day.
void MonthGridWidget::mouseReleaseEvent(QMouseEvent *e) {
    if (!press_.release(e->pos())) return;
    const Hit hit = hitAt(e->pos());
    if (hit.ev >= 0) {
        if (actions_.open) actions_.open(hit.ev);
    } else if (hit.row >= 0 && hit.column >= 0) {
        if (actions_.selectDay) actions_.selectDay(grid_.rows[size_t(hit.row)].cells[size_t(hit.column)].day);
    }
}

// Called by the tracker for held presses and right clicks, with the position of the press. It uses
// the same hit test as a tap, but a bar gives the menu and a day starts a new event.
void MonthGridWidget::longPress(QPoint pt) {
    const Hit hit = hitAt(pt);
    if (hit.ev >= 0) {
        if (actions_.menu) actions_.menu(hit.ev);
    } else if (hit.row >= 0 && hit.column >= 0) {
        if (actions_.newEvent) actions_.newEvent(grid_.rows[size_t(hit.row)].cells[size_t(hit.column)].day);
    }
}

// ---- agenda

AgendaWidget::AgendaWidget(ViewActions actions, QWidget *parent)
    : QWidget(parent), actions_(std::move(actions)), press_([this](QPoint p) {
          const int k = rowAt(p);
          if (k >= 0 && actions_.menu) actions_.menu(agenda_.events[size_t(k)]);
      }) {
    setObjectName(QStringLiteral("ormail-cal-agenda"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AgendaWidget::setAgenda(DayAgenda agenda, const std::vector<Ev> *events) {
    agenda_ = std::move(agenda);
    events_ = events;
    const int rows = int(agenda_.events.size());
    // A negative `nowAt` means there is no current time line, and then no height is set aside for
    // it.
    setFixedHeight(rows * kRowHeight + (agenda_.nowAt >= 0 ? kNowHeight : 0));
    update();
}

// The time strip sits above row `nowAt`, so that row and those after it move down by its height.
// With `nowAt` 2, rows 0 and 1 stay in place and row 2 is the first to shift.
int AgendaWidget::rowTop(int k) const { return k * kRowHeight + (agenda_.nowAt >= 0 && agenda_.nowAt <= k ? kNowHeight : 0); }

// A press on the time strip belongs to no row and gives -1, as does one below the last row.
int AgendaWidget::rowAt(QPoint p) const {
    for (int k = 0; k < int(agenda_.events.size()); ++k) {
        const int top = rowTop(k);
        if (p.y() >= top && p.y() < top + kRowHeight) return k;
    }
    return -1;
}

void AgendaWidget::paintEvent(QPaintEvent *event) {
    if (!events_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QTokens &t = QTokens::of(this);
    const L l = L::of(this);
    const QColor red = QColor::fromRgba(kCalNow);
    const int n = int(agenda_.events.size());
    // Only the rows in the exposed band: a day may hold thousands.
    const int first = std::max(0, event->rect().top() / kRowHeight - 1);
    const int last = std::min(n - 1, event->rect().bottom() / kRowHeight + 1);
    for (int k = first; k <= last; ++k) {
        const Ev &e = (*events_)[size_t(agenda_.events[size_t(k)])];
        const QRectF row(16, rowTop(k), width() - 24, kRowHeight);
        const QColor colour = eventColor(e, t.accent);
        // An event over several days counts as timeless even with a start time, because one clock
        // time would mislead on its middle days. Its date range goes into the second line instead.
        const bool timeless = e.event.allDay || e.event.start.isEmpty() || e.multi();
        if (timeless) {
            p.setFont(kitFont(font(), 11.5, 600));
            p.setPen(t.muted);
            drawElided(p, QRectF(row.left(), row.top() + 8, 64, 18), l.t("cal_allday"));
        } else {
            p.setFont(kitFont(font(), 13, 600));
            p.setPen(colour);
            drawElided(p, QRectF(row.left(), row.top() + 8, 64, 18), _kTime(l.code(), e.event.start));
            if (!e.event.end.isEmpty()) {
                p.setFont(kitFont(font(), 12, 400));
                p.setPen(t.muted);
                drawElided(p, QRectF(row.left(), row.top() + 27, 64, 18), _kTime(l.code(), e.event.end));
            }
        }
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(row.left() + 64, row.top() + 11, 4, 34), 2, 2);
        const double textLeft = row.left() + 80;
        // Text stops before the menu button and, for read-only events, before another 22 px kept
        // for the lock.
        const double right = row.right() - kMoreWidth - (e.readonly() ? 22 : 0);
        p.setFont(kitFont(font(), 14, 600));
        p.setPen(t.ink);
        drawElided(p, QRectF(textLeft, row.top() + 7, right - textLeft, 20), e.event.title);
        QStringList sub;
        if (e.multi()) sub << e.event.date + QStringLiteral(" – ") + e.last();
        if (!e.event.location.isEmpty()) sub << e.event.location;
        double x = textLeft;
        QString badge;
        if (e.isRevave()) badge = e.calendarName().isEmpty() ? l.t("cal_revave") : e.calendarName();
        else if (e.event.source == QLatin1String("google")) badge = l.t("cal_google");
        if (!badge.isEmpty()) {
            p.setFont(kitFont(font(), 10.5, 600));
            // The badge takes at most half of the text width, so a long calendar name still leaves
            // room for the dates and place after it. `x` then moves past the badge; without one
            // the second line starts at the title's left edge.
            const double bw = std::min<double>(p.fontMetrics().horizontalAdvance(badge) + 14, (right - textLeft) / 2);
            const QRectF pill(x, row.top() + 31, bw, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(t.accentWeak);
            p.drawRoundedRect(pill, 9, 9);
            p.setPen(t.accentInk);
            drawElided(p, pill.adjusted(7, 0, -5, 0), badge);
            x += bw + 8;
        }
        if (!sub.isEmpty()) {
            p.setFont(kitFont(font(), 12, 400));
            p.setPen(t.muted);
            drawElided(p, QRectF(x, row.top() + 31, right - x, 18), sub.join(QStringLiteral(" · ")));
        }
        if (e.readonly())
            p.drawImage(QPointF(right + 2, row.top() + 19), cachedIcon(QStringLiteral("lock"), 16, t.muted, devicePixelRatioF()));
        p.drawImage(QPointF(row.right() - kMoreWidth + 12, row.top() + 16), cachedIcon(QStringLiteral("more"), 20, t.muted, devicePixelRatioF()));
        p.setPen(QPen(t.line, 1));
        p.drawLine(QPointF(textLeft, row.bottom() - 0.5), QPointF(row.right(), row.bottom() - 0.5));
    }
    if (agenda_.nowAt >= 0) {
        // The strip starts where row `nowAt` would have been without the shift made in rowTop, and
        // the line runs through its middle.
        const double y = agenda_.nowAt * kRowHeight + kNowHeight / 2.0;
        p.setFont(kitFont(font(), 12, 700));
        p.setPen(red);
        p.drawText(QRectF(16, y - 9, 48, 18), Qt::AlignLeft | Qt::AlignVCenter, _fmtMin(agenda_.nowMinutes));
        const QString now = l.t("app_cal_now");
        // Measured so that the red line can end 8 px short of the word at the right edge, whatever
        // its length in the current language.
        const int nowW = p.fontMetrics().horizontalAdvance(now);
        p.drawText(QRectF(width() - 8 - nowW, y - 9, nowW, 18), Qt::AlignRight | Qt::AlignVCenter, now);
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawEllipse(QRectF(64, y - 4, 8, 8));
        p.fillRect(QRectF(72, y - 0.75, width() - 8 - nowW - 8 - 72, 1.5), red);
    }
}

void AgendaWidget::mousePressEvent(QMouseEvent *e) { press_.press(e->pos(), e->button() == Qt::RightButton); }

void AgendaWidget::mouseReleaseEvent(QMouseEvent *e) {
    if (!press_.release(e->pos())) return;
    const int k = rowAt(e->pos());
    if (k < 0) return;
    const int ev = agenda_.events[size_t(k)];
    // The same edge the paint code uses: rows end 8 px from the right and the button takes the
    // last 44 px. In a 400 px widget, x from 348 on opens the menu and anything left of it opens
    // the event.
    if (e->pos().x() >= width() - 8 - kMoreWidth) {
        if (actions_.menu) actions_.menu(ev);
    } else if (actions_.open) {
        actions_.open(ev);
    }
}

// ---- month view

MonthView::MonthView(ViewActions actions, QWidget *parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("ormail-cal-month"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, kBottomRoom);
    column->setSpacing(0);
    grid_ = new MonthGridWidget(actions_);
    column->addWidget(grid_);
    auto *rule = new QFrame;
    rule->setProperty("ormailRole", QStringLiteral("divider"));
    column->addWidget(rule);
    headingSlot_ = new QVBoxLayout;
    headingSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(headingSlot_);
    agenda_ = new AgendaWidget(actions_);
    column->addWidget(agenda_);
    empty_ = new QWidget;
    empty_->setObjectName(QStringLiteral("ormail-cal-agenda-empty"));
    auto *emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(16, 4, 16, 8);
    emptyColumn->setSpacing(10);
    emptyText_ = new QLabel;
    emptyText_->setObjectName(QStringLiteral("ormail-cal-agenda-empty-text"));
    emptyColumn->addWidget(emptyText_);
    emptyNew_ = new QPushButton;
    emptyNew_->setObjectName(QStringLiteral("ormail-cal-agenda-new"));
    emptyNew_->setProperty("ormailRole", QStringLiteral("outlined"));
    emptyNew_->setCursor(Qt::PointingHandCursor);
    // Reads `in_.day` at the time of the click, so the new event lands on the day last passed to
    // setInput.
    connect(emptyNew_, &QPushButton::clicked, this, [this] {
        if (actions_.newEvent) actions_.newEvent(in_.day);
    });
    emptyColumn->addWidget(emptyNew_, 0, Qt::AlignLeft);
    column->addWidget(empty_);
    column->addStretch(1);
}

void MonthView::setInput(const ViewInput &in) {
    in_ = in;
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    const QDate now = today();
    grid_->setGrid(monthGrid(*in.events, in.day, now, in.workdaysOnly, l.code()), in.events, in.day);
    DayAgenda agenda = dayAgenda(l, *in.events, *in.index, in.day, framework::Clock::I().wallNow().toLocalTime(), in.loading);
    // takeAt hands over the layout item but does not delete the widget in it. Both have to go, the
    // widget first because it is reached through the item; otherwise old headings would pile up
    // with each input.
    while (QLayoutItem *item = headingSlot_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *heading = new QSectionTitle(agenda.heading);
    heading->setObjectName(QStringLiteral("ormail-cal-agenda-title"));
    headingSlot_->addWidget(heading);
    // The agenda and the empty panel take turns. These reads must come before the move into
    // setAgenda at the end, which leaves `agenda` without usable contents.
    empty_->setVisible(agenda.empty);
    agenda_->setVisible(!agenda.empty);
    emptyText_->setText(l.t("app_cal_no_events"));
    // Set again on each input because the colour is written into the style text and would
    // otherwise stay that of the earlier theme.
    emptyText_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(t.muted)));
    emptyNew_->setText(l.t("cal_new_event"));
    agenda_->setAgenda(std::move(agenda), in.events);
}

// ---- list view

ListViewWidget::ListViewWidget(ViewActions actions, QWidget *parent)
    : QWidget(parent), actions_(std::move(actions)), press_([this](QPoint p) {
          const Hit hit = hitAt(p);
          if (hit.ev >= 0 && actions_.menu) actions_.menu(hit.ev);
      }) {
    setObjectName(QStringLiteral("ormail-cal-list"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Turns the input into day blocks and records the top of each in `tops_`, which runs parallel to
// `blocks_`. Painting and hit testing rely on both having the same length.
void ListViewWidget::setInput(const ViewInput &in) {
    in_ = in;
    const L l = L::of(this);
    blocks_ = listBlocks(*in.events, *in.index, in.day, in.workdaysOnly, today(), l.code());
    tops_.clear();
    int y = 0;
    for (const ListBlock &b : blocks_) {
        tops_.push_back(y);
        // A block is as tall as its events plus 12 px of padding, but no less than its day column
        // needs: 56, or 72 with a holiday name, which is drawn from 40 to 70. The last pixel is
        // for the divider. A first block with no events and no holiday puts the second at 57.
        y += std::max(int(b.events.size()) * kRowHeight + 12, b.holiday.isEmpty() ? 56 : 72) + 1;
    }
    // An empty list still gets 200 px, so that the message has an area to be centred in.
    total_ = blocks_.empty() ? 200 : y;
    setFixedHeight(total_ + kBottomRoom);
    update();
}

void ListViewWidget::paintEvent(QPaintEvent *event) {
    if (!in_.events) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QTokens &t = QTokens::of(this);
    const L l = L::of(this);
    const CalColors c = CalColors::of(t.dark);
    const QColor blue = QColor::fromRgba(kCalBlue);
    if (blocks_.empty()) {
        p.setFont(kitFont(font(), 14, 400));
        p.setPen(t.muted);
        p.drawText(QRect(0, 0, width(), total_), Qt::AlignCenter, l.t("cal_list_empty_month"));
        return;
    }
    const QRect exposed = event->rect();
    for (size_t b = 0; b < blocks_.size(); ++b) {
        const ListBlock &block = blocks_[b];
        const int top = tops_[b];
        // The last block has no next top to end at, so it ends at the total height.
        const int bottom = b + 1 < tops_.size() ? tops_[b + 1] : total_;
        if (bottom < exposed.top() || top > exposed.bottom()) continue;
        const int wd = weekday0(block.day);
        const bool holiday = !block.holiday.isEmpty();
        const QColor dayColour = dayTextColor(c, t.ink, wd, holiday);
        const QRectF circle(12, top + 8, 30, 30);
        if (block.today) {
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            p.drawEllipse(circle);
        }
        p.setFont(kitFont(font(), 19, 600));
        p.setPen(block.today ? QColor(Qt::white) : dayColour);
        p.drawText(circle, Qt::AlignCenter, QString::number(block.day.day()));
        p.setFont(kitFont(font(), 11, 400));
        p.setPen(holiday || wd == 0 ? c.sundayText : wd == 6 ? c.saturdayText : t.muted);
        p.drawText(QRectF(44, top + 8, 30, 30), Qt::AlignLeft | Qt::AlignVCenter, _kDow(l, wd));
        if (holiday) {
            p.setFont(kitFont(font(), 10, 600));
            p.setPen(c.sundayText);
            p.drawText(QRectF(6, top + 40, 70, 30), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, block.holiday);
        }
        for (size_t k = 0; k < block.events.size(); ++k) {
            // The 6 px is the upper half of the block's padding. hitAt uses the same offset, so a
            // change here has to be made there as well.
            const int rowTop = top + 6 + int(k) * kRowHeight;
            if (rowTop > exposed.bottom() || rowTop + kRowHeight < exposed.top()) continue;
            const Ev &e = (*in_.events)[size_t(block.events[k])];
            p.setOpacity(block.past ? 0.72 : 1.0);
            // The day column ends at 12 + 62 = 74, which is also the limit hitAt uses for presses
            // on the day; events start 8 px further on.
            const double x0 = 12 + 62 + 8;
            p.setFont(kitFont(font(), 12, 400));
            p.setPen(t.muted);
            drawElided(p, QRectF(x0, rowTop, 84, kRowHeight), listTimeText(l, e));
            p.setPen(Qt::NoPen);
            p.setBrush(eventColor(e, blue));
            p.drawEllipse(QRectF(x0 + 90, rowTop + kRowHeight / 2.0 - 4, 8, 8));
            const double titleLeft = x0 + 106;
            const double titleRight = width() - 16 - (e.readonly() ? 20 : 0);
            p.setFont(kitFont(font(), 14, 400));
            p.setPen(t.ink);
            drawElided(p, QRectF(titleLeft, rowTop, titleRight - titleLeft, kRowHeight), e.event.title);
            if (e.readonly())
                p.drawImage(QPointF(titleRight + 4, rowTop + kRowHeight / 2.0 - 7), cachedIcon(QStringLiteral("lock"), 14, t.muted, devicePixelRatioF()));
            // Set back after each row, so the divider and the following days are not faded along
            // with a past day.
            p.setOpacity(1.0);
        }
        p.setPen(QPen(t.line, 1));
        p.drawLine(QPointF(0, bottom - 0.5), QPointF(width(), bottom - 0.5));
    }
}

// Left of 74 px only the block is reported, which stands for a press on the day itself. Further
// right the event is added when the press is on one of its rows.
ListViewWidget::Hit ListViewWidget::hitAt(QPoint pt) const {
    Hit hit;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        const int top = tops_[b];
        const int bottom = b + 1 < tops_.size() ? tops_[b + 1] : total_;
        if (pt.y() < top || pt.y() >= bottom) continue;
        hit.block = int(b);
        if (pt.x() < 12 + 62) return hit;
        const int k = (pt.y() - top - 6) / kRowHeight;
        // The check against `top + 6` is needed because integer division rounds toward zero: a
        // press 3 px above the first row would otherwise give index 0 and hit that row.
        if (pt.y() >= top + 6 && k >= 0 && k < int(blocks_[b].events.size())) hit.ev = blocks_[b].events[size_t(k)];
        return hit;
    }
    return hit;
}

void ListViewWidget::mousePressEvent(QMouseEvent *e) { press_.press(e->pos(), e->button() == Qt::RightButton); }

void ListViewWidget::mouseReleaseEvent(QMouseEvent *e) {
    if (!press_.release(e->pos())) return;
    const Hit hit = hitAt(e->pos());
    if (hit.block < 0) return;
    // The day column leads to that day in the month view, the rest of the row opens the event, and
    // padding does nothing.
    if (e->pos().x() < 12 + 62) {
        if (actions_.openDayInMonth) actions_.openDayInMonth(blocks_[size_t(hit.block)].day);
    } else if (hit.ev >= 0 && actions_.open) {
        actions_.open(hit.ev);
    }
}

// ---- year view

namespace {
// Shared by heightForWidth, relayout and the painting. The first two repeat the same sum, so a new
// gap or line has to be added to both.
constexpr double kYearMargin = 8;
constexpr double kMonthTitle = 26;
constexpr double kDowLine = 18;
constexpr double kTotalLine = 20;
constexpr double kLegend = 40;
} // namespace

YearViewWidget::YearViewWidget(ViewActions actions, QWidget *parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("ormail-cal-year"));
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Lets the layout ask for a height that fits the width, as the number of months per line
    // depends on it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Counts cover only the year of the given day. The relayout is needed even at an unchanged width,
// because hiding weekends changes the columns.
void YearViewWidget::setInput(const ViewInput &in) {
    in_ = in;
    counts_ = yearCounts(*in.events, in.day.year());
    relayout();
    update();
}

// Reads `geo_`, so it is only right after the geometry has been set. Six day rows are reserved for
// each month: one of 31 days that starts on a Saturday ends at position 36, which is in the sixth
// row.
double YearViewWidget::monthHeight() const { return kMonthTitle + kDowLine + 6 * (geo_.circle + 4) + kTotalLine; }

// Works out its own geometry and leaves `geo_` alone, since the layout may ask about widths the
// widget never gets.
int YearViewWidget::heightForWidth(int width) const {
    const YearGeometry g = yearGeometry(width, in_.workdaysOnly);
    // Rounds up: 3 months per line give 14 / 3 = 4 lines, and 5 per line give 16 / 5 = 3.
    const int lines = (12 + g.perLine - 1) / g.perLine;
    const double month = kMonthTitle + kDowLine + 6 * (g.circle + 4) + kTotalLine;
    return int(std::ceil(kYearMargin + lines * month + (lines - 1) * 14 + 8 + kLegend + kBottomRoom));
}

void YearViewWidget::relayout() {
    geo_ = yearGeometry(width(), in_.workdaysOnly);
    months_.clear();
    const double mh = monthHeight();
    for (int m = 0; m < 12; ++m) {
        const int line = m / geo_.perLine;
        const int pos = m % geo_.perLine;
        MonthBox box;
        box.box = QRectF(kYearMargin + pos * (geo_.monthWidth + 12), kYearMargin + line * (mh + 14), geo_.monthWidth, mh);
        box.title = QRectF(box.box.left(), box.box.top(), box.box.width(), kMonthTitle);
        box.daysTop = box.box.top() + kMonthTitle + kDowLine;
        months_.push_back(box);
    }
    const int lines = (12 + geo_.perLine - 1) / geo_.perLine;
    legendTop_ = kYearMargin + lines * mh + (lines - 1) * 14 + 8;
    const int h = heightForWidth(width());
    // Changing the height causes a resize, which calls relayout again. The comparison ends that
    // loop once the height fits.
    if (height() != h) setFixedHeight(h);
}

void YearViewWidget::resizeEvent(QResizeEvent *) { relayout(); }

QRectF YearViewWidget::monthTitleRect(int month) const {
    return month >= 1 && month <= int(months_.size()) ? months_[size_t(month - 1)].title : QRectF();
}

// The one place that maps a date to its circle; painting, clicks and tooltips all go through it.
// It returns an empty rectangle for another year, before the first layout, and for weekends when
// only workdays are shown.
QRectF YearViewWidget::dayRect(const QDate &d) const {
    if (d.year() != counts_.year || months_.empty()) return {};
    const int w = weekday0(d);
    if (in_.workdaysOnly && (w == 0 || w == 6)) return {};
    const MonthBox &box = months_[size_t(d.month() - 1)];
    const QDate first(d.year(), d.month(), 1);
    // Counts from the Sunday on or before the first. If the 1st is a Wednesday (3), the 15th has
    // position 17, so row 2, column 3. With weekends hidden the row stays the same and the column
    // becomes 2.
    const int position = weekday0(first) + d.day() - 1;
    const int row = position / 7;
    const int col = in_.workdaysOnly ? w - 1 : w;
    const double cx = box.box.left() + (col + 0.5) * geo_.columnWidth;
    const double cy = box.daysTop + row * (geo_.circle + 4) + (geo_.circle + 4) / 2.0;
    return QRectF(cx - geo_.circle / 2, cy - geo_.circle / 2, geo_.circle, geo_.circle);
}

// Finds the month box first, then tries its days. The square around each circle counts as a hit;
// gaps, titles and the weekday line give an invalid date.
QDate YearViewWidget::dayAt(QPointF p) const {
    for (int m = 1; m <= 12 && !months_.empty(); ++m) {
        if (!months_[size_t(m - 1)].box.contains(p)) continue;
        for (QDate d(counts_.year, m, 1); d.month() == m; d = d.addDays(1))
            if (dayRect(d).contains(p)) return d;
    }
    return {};
}

void YearViewWidget::paintEvent(QPaintEvent *) {
    if (!in_.events) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QTokens &t = QTokens::of(this);
    const L l = L::of(this);
    const CalColors c = CalColors::of(t.dark);
    const QColor blue = QColor::fromRgba(kCalBlue);
    const QDate now = today();
    const bool ja = l.code() == QLatin1String("ja");
    // The numbers follow the circle size within limits: a circle of 24 gives 10.8, while very
    // small or large ones stop at 9 and 12.5.
    const QFont numberFont = kitFont(font(), std::clamp(geo_.circle * 0.45, 9.0, 12.5), 500);
    const QFont boldFont = kitFont(font(), std::clamp(geo_.circle * 0.45, 9.0, 12.5), 800);
    // Visible weekdays in column order from Sunday. It has to agree with the column choice in
    // dayRect, or the headings would stand over the wrong days.
    std::vector<int> shown;
    for (int w = 0; w < 7; ++w)
        if (!in_.workdaysOnly || (w != 0 && w != 6)) shown.push_back(w);
    for (int m = 1; m <= 12; ++m) {
        const MonthBox &box = months_[size_t(m - 1)];
        const QDate first(counts_.year, m, 1);
        p.setFont(kitFont(font(), 14, 600));
        p.setPen(counts_.year == now.year() && m == now.month() ? blue : t.ink);
        drawElided(p, box.title.adjusted(4, 0, 0, 0), ja ? QString::number(m) + QString::fromUtf8("月") : _cap(_fmt(l, first, QStringLiteral("MMMM"))));
        p.setFont(kitFont(font(), 10, 500));
        for (size_t k = 0; k < shown.size(); ++k) {
            const int w = shown[k];
            p.setPen(w == 0 ? c.sundayText : w == 6 ? c.saturdayText : t.muted);
            p.drawText(QRectF(box.box.left() + k * geo_.columnWidth, box.title.bottom(), geo_.columnWidth, kDowLine), Qt::AlignCenter, _kDow(l, w));
        }
        for (QDate d = first; d.month() == m; d = d.addDays(1)) {
            const QRectF r = dayRect(d);
            // Hidden weekend days have no rectangle and are passed over.
            if (r.isNull()) continue;
            const int count = counts_.count(d);
            const QString holiday = _holName(_ymd(d), l.code());
            const bool isToday = d == now;
            const int level = heatLevel(count);
            // Today's blue replaces the heat colour, so its event count shows only in the tooltip
            // and the month total.
            if (isToday || level > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(isToday ? blue : c.heat[level]);
                p.drawEllipse(r);
            }
            p.setFont(isToday || !holiday.isEmpty() || count >= 4 ? boldFont : numberFont);
            p.setPen(isToday ? QColor(Qt::white) : dayTextColor(c, t.ink, weekday0(d), !holiday.isEmpty()));
            p.drawText(r, Qt::AlignCenter, QString::number(d.day()));
        }
        const int total = monthTotal(counts_, m, in_.workdaysOnly);
        if (total > 0) {
            p.setFont(kitFont(font(), 11, 400));
            p.setPen(t.muted);
            drawElided(p, QRectF(box.box.left() + 4, box.box.bottom() - kTotalLine, box.box.width() - 4, kTotalLine), eventsCount(l, total));
        }
    }
    // Legend.
    double x = kYearMargin + 4;
    const double y = legendTop_ + 8;
    p.setFont(kitFont(font(), 11.5, 400));
    p.setPen(t.muted);
    const QString caption = l.t("cal_year_legend") + QStringLiteral(": ");
    p.drawText(QRectF(x, y, 400, 22), Qt::AlignLeft | Qt::AlignVCenter, caption);
    x += p.fontMetrics().horizontalAdvance(caption) + 4;
    // Draws one legend entry at `x` and moves `x` past it, so the order of the calls is the order
    // on screen. Width comes from the font set above. An invalid fill gives an outlined pill, used
    // for entries that explain a text colour.
    auto pill = [&](const QString &text, const QColor &fill, const QColor &ink) {
        const double w = p.fontMetrics().horizontalAdvance(text) + 16;
        const QRectF r(x, y, w, 22);
        p.setPen(fill.isValid() ? Qt::NoPen : QPen(t.line, 1));
        p.setBrush(fill.isValid() ? fill : Qt::transparent);
        p.drawRoundedRect(r, 11, 11);
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, text);
        x += w + 6;
    };
    // These ranges are fixed text and must be kept in step with the limits in heatLevel.
    pill(QStringLiteral("1"), c.heat[1], t.ink);
    pill(QStringLiteral("2–3"), c.heat[2], t.ink);
    pill(QStringLiteral("4+"), c.heat[3], t.ink);
    x += 8;
    pill(_kDow(l, 0), QColor(), c.sundayText);
    pill(_kDow(l, 6), QColor(), c.saturdayText);
    pill(l.t("cal_holiday"), QColor(), c.sundayText);
}

// Tooltips are made on request from the day under the pointer, so no child widget per day is
// needed. Over a gap any open tooltip is hidden and the event ignored; either way it is reported
// as handled.
bool YearViewWidget::event(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const QDate d = dayAt(help->pos());
        if (d.isValid()) {
            const L l = L::of(this);
            QToolTip::showText(help->globalPos(), yearDayTooltip(l, d, _holName(_ymd(d), l.code()), counts_.count(d)), this);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}

void YearViewWidget::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !actions_.openDayInMonth) return;
    // Titles are tested before days: a title opens the first of its month, a day opens itself.
    // Without an openDayInMonth action, clicks do nothing.
    for (int m = 1; m <= int(months_.size()); ++m)
        if (months_[size_t(m - 1)].title.contains(e->position())) {
            actions_.openDayInMonth(QDate(counts_.year, m, 1));
            return;
        }
    const QDate d = dayAt(e->position());
    if (d.isValid()) actions_.openDayInMonth(d);
}

} // namespace ormail_kit::cal
