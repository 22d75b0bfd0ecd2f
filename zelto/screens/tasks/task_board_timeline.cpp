// The board's month timeline and its list of recurring rules.

#include "zelto/screens/tasks/task_board_plan.h"

#include "zelto/core/format.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/tasks/revave_tasks_screen.h"
#include "zelto/screens/tasks/task_board_list.h"
#include "zelto/screens/tasks/task_board_views.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/clamped_label.h"
#include "framework/clock.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

using namespace detail;
using namespace detail::board_colors;

namespace {

// Smallest bar width in pixels, so that a one-day task still has room for its priority and title;
// timelineBar gives way on it only at the right edge of the month.
constexpr int kTimelineMinBar = 160;
constexpr char32_t kTimelineChevronLeft = 0xe06e;
constexpr char32_t kTimelineChevronRight = 0xe06f;

// Goes through the framework's clock instead of QDate::currentDate(), so the timeline follows
// whatever time that clock reports, converted to the local day.
QDate timelineToday() { return framework::Clock::I().wallNow().toLocalTime().date(); }

// Qt counts Monday as 1 and Sunday as 7, so 6 and 7 are the weekend.
bool timelineWeekend(const QDate &d) { return d.dayOfWeek() >= 6; }

// Scales the alpha the colour already has: an alpha of 0.5 times 0.35 gives 0.175, while an opaque
// colour simply gets the factor.
QColor timelineAlpha(QColor c, double alpha) {
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// One legend entry: a 12 px square and its label.
QWidget *legendBox(const QColor &color, const QString &label, bool solid, bool thin) {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *square = new QLabel;
    square->setFixedSize(12, 12);
    // A hollow entry keeps a full-strength border around an 8 % tint of the same colour, so it can
    // be told from a solid one.
    const QColor fill = solid ? color : timelineAlpha(color, 0.08);
    square->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); border: %5px solid %6; border-radius: 3px;")
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                              .arg(fill.alpha())
                              .arg(thin ? 1 : 1.2)
                              .arg(color.name()));
    auto *text = new QLabel(label);
    text->setFont(kitFont(11, QFont::DemiBold));
    text->setStyleSheet(QStringLiteral("color: #475569;"));
    row->addWidget(square);
    row->addWidget(text);
    return box;
}

// The fixed cell of one row: scope badge and done button, title, assignee and status.
class TimelineLeftCell final : public QWidget {
public:
    // Keeps its own copy of the task, so the cell still paints after the board's data has been
    // replaced. The fixed height is the grid's row height; changing one without the other would
    // part the cells from their bars.
    TimelineLeftCell(RevaveTasksScreen &board, WorkTask task, bool wide) : task_(std::move(task)), wide_(wide) {
        setObjectName(QStringLiteral("timeline-left-%1").arg(task_.id()));
        setFixedHeight(kTimelineRow);
        setCursor(Qt::PointingHandCursor);
        // The tap handler can outlive the screen, so it holds a guarded pointer and does nothing
        // once the screen is gone. The task is captured by value for the same reason.
        QPointer<RevaveTasksScreen> screen(&board);
        onTap_ = [screen, t = task_] {
            if (screen) framework::detach(screen->open(t), QStringLiteral("open task"));
        };
        // The row is 92 high: badge line, two title lines and the chip line
        // fit only with tight gaps.
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kInset, kEdge, kInset, kEdge);
        column->setSpacing(2);
        auto *top = new QHBoxLayout;
        top->addWidget(new ScopeBadge(task_));
        top->addStretch(1);
        // The button exists only for tasks the screen lets the user complete from the list;
        // otherwise the badge line holds the badge alone.
        if (board.canQuickComplete(task_)) {
            QWidget *done = board.doneButton(task_, 24);
            done->setObjectName(QStringLiteral("timeline-done-%1").arg(task_.id()));
            top->addWidget(done);
        }
        column->addLayout(top);
        auto *title = new framework::ClampedLabel(task_.title(), 2);
        title->setObjectName(QStringLiteral("timeline-title"));
        title->setFont(kitFont(12, QFont::Bold));
        title->setStyleSheet(QStringLiteral("color: #0F172A;"));
        // Lets clicks on the title fall through to the cell, whose mouseReleaseEvent opens the
        // task.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(title);
        column->addStretch(1);
        // Reserves the bottom line that paintEvent fills by hand. The layout knows nothing of the
        // pill and chip drawn there, so without this the title could run into them.
        column->addSpacing(kChipLine);  // painted
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, height() - 1, width(), 1), kLine);
        // The same strip the constructor reserved, measured from the bottom edge. In a row 92 high
        // it starts at 92 - 6 - 18 = 68.
        const QRect line(kInset, height() - kEdge - kChipLine, width() - 2 * kInset, kChipLine);
        int used = 0;
        if (wide_) {
            const QSize pill = paint::outlinePillSize(task_.statusLabel().toUpper());
            // The pill is set flush right: QRect::right() is the last pixel inside, hence the + 1.
            // It is centred on the line's height, and its drawing is limited to half the line so
            // that the assignee keeps some room.
            paintTaskStatusPill(p, QPoint(line.right() - pill.width() + 1, line.top() + (line.height() - pill.height()) / 2),
                                task_, line.width() / 2);
            // Width taken from the assignee's side, with an 8 px gap. In the narrow layout it
            // stays 0 and the chip gets the whole line.
            used = pill.width() + 8;
        }
        paintTaskPersonChip(p, line.adjusted(0, 0, -used, 0), task_.assignedName(), 18, 11);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The tap counts on release and only inside the cell, so pressing and then dragging off
        // cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    static constexpr int kInset = 10;
    static constexpr int kEdge = 6;
    static constexpr int kChipLine = 18;  // the avatar's height

    WorkTask task_;
    bool wide_;
    std::function<void()> onTap_;
};

} // namespace

// ---- rules

QDateTime TimelineMonth::start() const { return QDateTime(first, QTime(0, 0)); }
// Both ends belong to the month. The first day is already counted, so 30 days from 1 April end on
// 1 April + 29, the 30th, at 23:59.
QDateTime TimelineMonth::end() const { return QDateTime(first.addDays(days - 1), QTime(23, 59)); }

// Expects "yyyy-MM" and completes it to the first of the month: "2024-02" gives 1 February 2024
// with 29 days. An empty or malformed key fails to parse and falls back to the month of `now`, so
// callers always get a usable month.
TimelineMonth timelineMonthOf(const QString &key, const QDate &now) {
    QDate first = QDate::fromString(key + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    if (!first.isValid()) first = QDate(now.year(), now.month(), 1);
    return {first, first.daysInMonth()};
}

// Steps from the first of the month, so no day gets clamped on the way: "2024-12" moved by 1 gives
// "2025-01". A key that cannot be read is stepped from the month of `now`.
QString shiftMonthKey(const QString &key, int by, const QDate &now) {
    return timelineMonthOf(key, now).first.addMonths(by).toString(QStringLiteral("yyyy-MM"));
}

// Reads a date with or without a time, separated by "T" or a blank. Empty or unreadable text gives
// nullopt, which timelineBar treats as a missing date.
std::optional<QDateTime> timelineTime(const QString &text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Qt's ISO format wants a "T", so "2024-05-03 14:30" becomes "2024-05-03T14:30" first. Only
    // the first blank is replaced.
    if (const qsizetype blank = t.indexOf(QLatin1Char(' ')); blank >= 0) t[blank] = QLatin1Char('T');
    QDateTime at = QDateTime::fromString(t, Qt::ISODate);
    if (!at.isValid()) {
        const QDate day = QDate::fromString(t, Qt::ISODate);
        if (!day.isValid()) return std::nullopt;
        at = QDateTime(day, QTime(0, 0));
    }
    // The wall-clock time as written, as a local time.
    return QDateTime(at.date(), at.time());
}

// Places a task in the month's day columns. With D for kTimelineDay, a task from the 3rd to the
// 5th starts at 2D + 2 and spans 3D - 4, before the minimum width applies. Returns nullopt when
// both dates are missing or the task lies wholly outside the month.
std::optional<TimelineBar> timelineBar(const QString &startAt, const QString &dueAt, const TimelineMonth &month) {
    const std::optional<QDateTime> start = timelineTime(startAt), due = timelineTime(dueAt);
    if (!start && !due) return std::nullopt;
    // With only one date known, it serves as both ends, which makes a one-day bar.
    const QDateTime s = start ? *start : *due;
    const QDateTime e = due ? *due : *start;
    const QDateTime monthStart = month.start(), monthEnd = month.end();
    if (e < monthStart || s > monthEnd) return std::nullopt;
    // Cuts the span to the month, so a task from 28 April to 3 May covers days 1 to 3 in May.
    // After this both dates lie in the same month, which is why their day numbers can be
    // subtracted below.
    const QDate from = (s < monthStart ? monthStart : s).date();
    const QDate to = (e > monthEnd ? monthEnd : e).date();
    const int grid = month.days * kTimelineDay;
    TimelineBar bar;
    bar.left = (from.day() - 1) * kTimelineDay + 2;
    // The 2 px offset on the left and the 4 px taken from the width leave a gap of 2 px at each
    // end. A due date before the start gives a negative span, which the lower bound of 22 catches.
    bar.width = std::clamp((to.day() - from.day() + 1) * kTimelineDay - 4, 22, grid);
    // Widens a short bar to the right, but not past the grid: on the last day only D - 2 pixels
    // remain, however short that is. A widened bar therefore covers days the task does not last.
    if (bar.width < kTimelineMinBar) bar.width = std::min(kTimelineMinBar, grid - bar.left);
    return bar;
}

// Leaves out done tasks that have no due date. Other tasks stay even if they have no dates or fall
// outside the month; such a row shows in the left column with no bar beside it.
QList<WorkTask> timelineRows(const QList<WorkTask> &visible) {
    QList<WorkTask> out;
    for (const WorkTask &t : visible)
        if (!(t.status() == u"done" && asStr(json_fields::at(t.raw(), "due_at")).isEmpty())) out.append(t);
    return out;
}

QString recurringSubtitle(const RecurringRule &rule) {
    const Json &m = rule.raw();
    const auto text = [&](const char *key) { return asStr(json_fields::at(m, key)); };
    QStringList parts{text("frequency_label"), text("run_time")};
    if (const QString who = text("assigned_name"); !who.isEmpty()) parts << who;
    // Sixteen characters keep the date and the minutes: "2024-05-03 08:00:00" becomes "2024-05-03
    // 08:00".
    if (const QString next = text("next_run_at"); !next.isEmpty()) parts << QStringLiteral("→ ") + next.left(16);
    return parts.join(QStringLiteral(" · "));
}

bool recurringActive(const RecurringRule &rule) { return asBool(json_fields::at(rule.raw(), "active")); }

// ---- grid

TimelineGrid::TimelineGrid(TimelineMonth month, std::optional<QDate> today, QList<WorkTask> rows, QWidget *parent)
    : QWidget(parent), month_(month), today_(today), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("timeline-grid"));
    // The size is taken once, from the month and rows set in the initialiser list. Neither is
    // expected to change later: another month or task list needs a new grid.
    setFixedSize(sizeHint());
}

QSize TimelineGrid::sizeHint() const {
    return {month_.days * kTimelineDay, kTimelineHead + int(rows_.size()) * kTimelineRow};
}

// Gives one entry per row, with nullopt where there is no bar, so that an index here matches the
// same index in rows_. paintEvent depends on that.
QList<std::optional<TimelineBar>> TimelineGrid::bars() const {
    QList<std::optional<TimelineBar>> out;
    for (const WorkTask &t : rows_) out.append(timelineBar(t.startAt(), t.dueAt(), month_));
    return out;
}

// Paints in layers: day columns with their headings and cells, then the line under the heading,
// then the bars. The bars cross column borders, so they must come after all the cells.
void TimelineGrid::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString locale = AppLang::intlLocale();
    const QRect dirty = event->rect();
    const QColor muted(0x94, 0xA3, 0xB8), cellLine(0xEE, 0xF2, 0xF6);
    for (int d = 1; d <= month_.days; ++d) {
        const QDate day = month_.first.addDays(d - 1);
        const QRect head((d - 1) * kTimelineDay, 0, kTimelineDay, kTimelineHead);
        // Skips day columns outside the repainted area, which saves most of the cell work when the
        // strip scrolls sideways by a few pixels.
        if (head.right() < dirty.left() || head.left() > dirty.right()) continue;
        // Without a known today no column is marked. Where today falls on a weekend, its colours
        // win over the weekend's.
        const bool isToday = today_ && *today_ == day;
        const bool weekend = timelineWeekend(day);
        p.fillRect(head, isToday ? kAccent : weekend ? kPage : QColor(Qt::white));
        const QColor mark = isToday ? QColor(Qt::white) : muted;
        const QColor number = isToday ? QColor(Qt::white) : weekend ? muted : kText;
        p.setPen(mark);
        const QFont small = kitFont(8, QFont::DemiBold);
        p.setFont(small);
        // Only the date matters for the weekday name. Noon exists on every day, whereas midnight
        // can be missing where the clocks change at that hour.
        const QString weekday = formatPattern(QDateTime(day, QTime(12, 0)), locale, QStringLiteral("E")).toUpper();
        p.drawText(QRect(head.left(), 5, kTimelineDay, 14), Qt::AlignCenter | Qt::TextSingleLine,
                   weekday);
        p.setFont(kitFont(11, QFont::Black));
        p.setPen(number);
        p.drawText(QRect(head.left(), 19, kTimelineDay, 18), Qt::AlignCenter, QString::number(d));
        // The cells of every row below the heading.
        for (int r = 0; r < rows_.size(); ++r) {
            const QRect cell(head.left(), kTimelineHead + r * kTimelineRow, kTimelineDay, kTimelineRow);
            p.fillRect(cell, isToday ? QColor(0xEF, 0xF6, 0xFF) : weekend ? QColor(0xF8, 0xFA, 0xFC) : QColor(Qt::white));
            p.setPen(cellLine);
            p.drawRect(QRectF(cell).adjusted(0, 0, -0.5, -0.5));
        }
    }
    // Has to follow the columns, whose heading fill would cover it.
    p.fillRect(QRect(0, kTimelineHead - 1, width(), 1), kLine);
    const QList<std::optional<TimelineBar>> all = bars();
    for (int r = 0; r < rows_.size(); ++r) {
        if (!all[r]) continue;
        const WorkTask &t = rows_[r];
        // The bar is centred in its row: 33 above, 26 for the bar and 33 below make 92.
        const QRectF box(all[r]->left, kTimelineHead + r * kTimelineRow + 33, all[r]->width, 26);
        QPainterPath path;
        path.addRoundedRect(box, 7, 7);
        p.fillPath(path, timelineAlpha(t.prioritySurface(), 0.35));
        p.setPen(QPen(timelineAlpha(t.priorityAccent(), 0.45), 1));
        p.drawPath(path);
        const QFont label = kitFont(10, QFont::Black);
        const QFont title = kitFont(12, QFont::Bold);
        const QRectF inner = box.adjusted(8, 0, -8, 0);
        // The two trailing blanks are the gap before the title and are measured along with the
        // label.
        const QString prefix = asStr(json_fields::at(t.raw(), "priority_label")).toUpper() + QStringLiteral("  ");
        p.setPen(t.priorityAccent());
        p.setFont(label);
        // The priority takes what it needs, up to the whole inner width, and the title gets the
        // remainder. In a bar of 160 the inner width is 144, so a prefix of 60 leaves 84.
        const int prefixWidth = std::min<int>(QFontMetrics(label).horizontalAdvance(prefix), int(inner.width()));
        p.drawText(QRectF(inner.left(), inner.top(), prefixWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(label).elidedText(prefix, Qt::ElideRight, prefixWidth));
        p.setFont(title);
        const int rest = std::max(0, int(inner.width()) - prefixWidth);
        p.drawText(QRectF(inner.left() + prefixWidth, inner.top(), rest, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(title).elidedText(t.title(), Qt::ElideRight, rest));
    }
}

// ---- views

QWidget *buildTimelineView(RevaveTasksScreen &board, bool wide) {
    // The board must be loaded before this is called, as the pointer is dereferenced unchecked.
    // The widget comes back without a parent, so the caller has to place it in a layout or delete
    // it.
    const TasksBoard &data = *board.board();
    // A month the user stepped to wins over the one the board answered with. If neither can be
    // read, timelineMonthOf falls back to the current month.
    const QString key = board.query().cronMonth.isEmpty() ? data.cronMonth() : board.query().cronMonth;
    const TimelineMonth month = timelineMonthOf(key, timelineToday());
    std::optional<QDate> today;
    // The marked day comes from the board's own date, not the device clock, so it agrees with the
    // day the board's data is based on. If it cannot be read, nothing is marked.
    if (const std::optional<QDateTime> t = timelineTime(data.today())) today = t->date();
    // First drops tasks just completed here, then done tasks without a due date. The left cells
    // and the grid both use this one list, so their row numbers agree.
    const QList<WorkTask> rows = timelineRows(board.visibility().visible(data.tasks()));

    auto *inside = new QWidget;
    auto *column = new QVBoxLayout(inside);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(board.l(QStringLiteral("tasks_view_cronograma"), "Cronograma", "スケジュール", "Timeline"));
    title->setFont(kitFont(16, QFont::ExtraBold));
    title->setStyleSheet(QStringLiteral("color: #0F172A;"));
    auto *desc = new QLabel(board.l(QStringLiteral("tasks_cronograma_desc"),
                                    "Linha do tempo das tarefas baseada em data de início e prazo do mês selecionado.",
                                    "開始日と期限にもとづく月間タイムライン。",
                                    "Task timeline by start date and due date for the selected month."));
    desc->setWordWrap(true);
    desc->setFont(kitFont(12));
    desc->setStyleSheet(QStringLiteral("color: #64748B;"));
    texts->addWidget(title);
    texts->addWidget(desc);
    titleRow->addLayout(texts, 1);
    // The arrows reach the screen through a guarded pointer and do nothing once it is gone.
    QPointer<RevaveTasksScreen> screen(&board);
    auto *prev = new IconBtn(kTimelineChevronLeft, [screen] { if (screen) screen->shiftMonth(-1); },
                             board.l(QStringLiteral("previous"), "Anterior", "前へ", "Previous"), 32, 16);
    prev->setObjectName(QStringLiteral("timeline-prev"));
    auto *shown = new QLabel(month.first.toString(QStringLiteral("yyyy / MM")));
    shown->setObjectName(QStringLiteral("timeline-month"));
    shown->setFont(kitFont(13, QFont::Bold));
    shown->setStyleSheet(QStringLiteral("color: #0F172A;"));
    auto *next = new IconBtn(kTimelineChevronRight, [screen] { if (screen) screen->shiftMonth(1); },
                             board.l(QStringLiteral("next"), "Próximo", "次へ", "Next"), 32, 16);
    next->setObjectName(QStringLiteral("timeline-next"));
    titleRow->addWidget(prev, 0, Qt::AlignTop);
    titleRow->addWidget(shown, 0, Qt::AlignTop | Qt::AlignVCenter);
    titleRow->addWidget(next, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    auto *legend = new QHBoxLayout;
    legend->setSpacing(14);
    legend->addWidget(legendBox(kAccent, board.l(QStringLiteral("today"), "Hoje", "今日", "Today"), true, false));
    legend->addWidget(legendBox(QColor(0x94, 0xA3, 0xB8), board.l(QStringLiteral("tasks_role_main"), "Responsável", "担当", "Owner"),
                                false, false));
    legend->addWidget(legendBox(QColor(0x7C, 0x3A, 0xED),
                                board.l(QStringLiteral("tasks_role_secondary"), "Sub-responsável", "副担当", "Co-owner"), false, true));
    legend->addStretch(1);
    column->addLayout(legend);

    if (rows.isEmpty()) {
        auto *empty = new QLabel(board.l(QStringLiteral("tasks_schedule_empty"), "Nenhuma tarefa com data neste mês.",
                                         "この月に日付のあるタスクはありません。", "No dated tasks this month."));
        empty->setObjectName(QStringLiteral("timeline-empty"));
        empty->setStyleSheet(QStringLiteral("color: #64748B;"));
        column->addWidget(empty);
    } else {
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("timeline-frame"));
        frame->setStyleSheet(QStringLiteral("#timeline-frame { border: 1px solid #E2E8F0; border-radius: 10px; background: white; }"));
        auto *grid = new QHBoxLayout(frame);
        grid->setContentsMargins(1, 1, 1, 1);
        grid->setSpacing(0);
        auto *left = new QWidget;
        left->setFixedWidth(wide ? 290 : 170);
        auto *leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(0, 0, 0, 0);
        leftColumn->setSpacing(0);
        auto *head = new QLabel(board.l(QStringLiteral("tasks_task_column"), "Tarefa", "タスク", "Task").toUpper());
        // Matches the height of the grid's day heading, so that the first task cell starts where
        // the first grid row does.
        head->setFixedHeight(kTimelineHead);
        head->setFont(kitFont(11, QFont::Bold, 0.6));
        head->setStyleSheet(QStringLiteral("color: #64748B; background: white; padding-left: 10px; border-bottom: 1px solid #E2E8F0;"));
        leftColumn->addWidget(head);
        for (const WorkTask &t : rows) leftColumn->addWidget(new TimelineLeftCell(board, t, wide));
        grid->addWidget(left);
        auto *divider = new QFrame;
        divider->setFixedWidth(1);
        divider->setStyleSheet(QStringLiteral("background: #E2E8F0; border: none;"));
        grid->addWidget(divider);
        auto *strip = new QScrollArea;
        strip->setObjectName(QStringLiteral("timeline-scroll"));
        auto *painted = new TimelineGrid(month, today, rows);
        // The scroll area takes ownership of the grid here.
        strip->setWidget(painted);
        strip->setFrameShape(QFrame::NoFrame);
        // Only the days scroll inside the strip. It is made tall enough for all the rows below, so
        // vertical scrolling is left to whatever holds the card.
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The extra 12 px make room for the horizontal scroll bar, which would otherwise cover
        // part of the last row.
        strip->setFixedHeight(painted->height() + 12);
        left->setFixedHeight(painted->height() + 12);
        grid->addWidget(strip, 1);
        column->addWidget(frame);
    }
    auto *card = new Card(inside);
    card->setObjectName(QStringLiteral("tasks-timeline"));
    return card;
}

QWidget *buildRecurringCard(RevaveTasksScreen &board) {
    auto *inside = new QWidget;
    auto *column = new QVBoxLayout(inside);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    // Rules that have not been loaded count as an empty list, so the notice below shows in that
    // case too.
    const QList<RecurringRule> rules = board.rules().value_or(QList<RecurringRule>{});
    if (rules.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("rules-empty"));
        auto *stack = new QVBoxLayout(empty);
        stack->setContentsMargins(16, 28, 16, 28);
        stack->setSpacing(6);
        auto *icon = new QLabel(lucideGlyph(glyph::kRepeat));
        icon->setFont(lucideFont(30));
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("color: #CBD5E1;"));
        auto *text = new QLabel(board.l(QStringLiteral("tasks_recurrence_empty"), "Nenhuma tarefa recorrente", "定期タスクはありません",
                                        "No recurring tasks"));
        text->setObjectName(QStringLiteral("rules-empty-text"));
        text->setAlignment(Qt::AlignCenter);
        text->setFont(kitFont(14, QFont::Bold));
        text->setStyleSheet(QStringLiteral("color: #334155;"));
        auto *help = new QLabel(board.l(QStringLiteral("tasks_recurrence_empty_help"), "Crie uma tarefa e escolha uma repetição.",
                                        "タスク作成時に繰り返しを選んでください。", "Create a task and choose a repetition."));
        help->setAlignment(Qt::AlignCenter);
        help->setFont(kitFont(12));
        help->setStyleSheet(QStringLiteral("color: #94A3B8;"));
        stack->addWidget(icon);
        stack->addWidget(text);
        stack->addWidget(help);
        column->addWidget(empty);
    }
    int index = 0;
    for (const RecurringRule &rule : rules) {
        // One flag drives both the icon's colour and the pill, so a paused rule looks grey in both
        // places.
        const bool active = recurringActive(rule);
        auto *lead = new QLabel(lucideGlyph(glyph::kRepeat));
        lead->setFont(lucideFont(18));
        lead->setStyleSheet(QStringLiteral("color: %1;").arg(active ? QStringLiteral("#0A58CA") : QStringLiteral("#94A3B8")));
        lead->setObjectName(QStringLiteral("rule-icon"));
        auto *subtitle = new ElidedLabel(recurringSubtitle(rule));
        subtitle->setObjectName(QStringLiteral("rule-subtitle"));
        subtitle->setFont(kitFont(11));
        subtitle->setStyleSheet(QStringLiteral("color: #64748B;"));
        auto *pill = active ? new OutlinePill(zelto::tr("Ativa", "有効", "Active"), QColor(0x05, 0x96, 0x69), QColor(0xEC, 0xFD, 0xF5), true)
                            : new OutlinePill(zelto::tr("Pausada", "停止中", "Paused"), kSlate, kPage, true);
        pill->setObjectName(QStringLiteral("rule-pill"));
        SlimRow::Fields f;
        f.leading = lead;
        f.name = asStr(json_fields::at(rule.raw(), "title"));
        f.subtitle = subtitle;
        f.trailing = pill;
        auto *row = new SlimRow(std::move(f));
        // The running index gives each row its own object name: rule-row-0, rule-row-1 and so on.
        row->setObjectName(QStringLiteral("rule-row-%1").arg(index++));
        column->addWidget(row);
    }
    auto *card = new Card(inside);
    card->setObjectName(QStringLiteral("tasks-rules"));
    return card;
}

} // namespace zelto
