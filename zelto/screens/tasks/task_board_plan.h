#pragma once
// The board's planning views: the kanban by person (cards dragged onto
// another person's column hand the task to that person), the month timeline
// and the list of recurring rules. The rules they follow are plain functions
// here, so tests drive them without a window; the views are rebuilt by the
// board on every change and keep no state of their own.
//
// Children for widget tests: "tasks-kanban" (the scroll area),
// "kanban-column-<user id>" (KanbanColumnView), "kanban-card-<task id>"
// (KanbanCard), "kanban-done-<task id>", "kanban-create-<user id>",
// "kanban-hint"; "tasks-timeline" (the card), "timeline-prev",
// "timeline-next", "timeline-month", "timeline-empty", "timeline-grid"
// (TimelineGrid), "timeline-left-<task id>"; "tasks-rules" (the card),
// "rule-row-<index>", "rules-empty".

#include "zelto/api/work_records.h"

#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QDrag;
class QLabel;
class QMimeData;

namespace zelto {

class RevaveTasksScreen;

// ---- kanban

// The drag's own MIME type; its data is the task id in decimal.
inline constexpr const char *kTaskDragMime = "application/x-zelto-task-id";
// The task id a drag carries; none for drags from elsewhere.
std::optional<qint64> draggedTaskId(const QMimeData *mime);
// Whether a column takes the dragged task: dragging is allowed and the
// board's task has another assignee (a task not on the board counts as another).
bool kanbanAccepts(bool dragAllowed, const TasksBoard &board, qint64 taskId, qint64 columnUserId);
// The columns with at least one entry whose task `shown` keeps, in order.
QList<KanbanColumn> kanbanShownColumns(const TasksBoard &board, const std::function<bool(qint64)> &shown);
// The description on one line (line breaks become blanks).
QString kanbanDescription(const QString &text);

// ---- timeline

struct TimelineMonth {
    QDate first;   // day 1
    int days = 0;  // 28 to 31
    QDateTime start() const;  // day 1 at 00:00
    QDateTime end() const;    // the last day at 23:59
};
inline constexpr int kTimelineDay = 26;
inline constexpr int kTimelineHead = 40;
inline constexpr int kTimelineRow = 92;
// The month of a "yyyy-MM" key; the month of `now` when the key does not read.
TimelineMonth timelineMonthOf(const QString &key, const QDate &now);
// "yyyy-MM" of the month `by` months after the one of `key`.
QString shiftMonthKey(const QString &key, int by, const QDate &now);
// A back-office time ("YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD" or with "T") as a local time; none when it does not read.
std::optional<QDateTime> timelineTime(const QString &text);
// Where a task's bar stands in the month's strip, in pixels; none when it has none.
struct TimelineBar {
    int left = 0;
    int width = 0;
    bool operator==(const TimelineBar &) const = default;
};
std::optional<TimelineBar> timelineBar(const QString &startAt, const QString &dueAt, const TimelineMonth &month);
// The board's visible tasks less the completed ones without a due date.
QList<WorkTask> timelineRows(const QList<WorkTask> &visible);

// ---- recurring rules

// "frequency · time[ · person][ · → next run]".
QString recurringSubtitle(const RecurringRule &rule);
bool recurringActive(const RecurringRule &rule);

// ---- views

// One person's column; a drop target for task drags.
class KanbanColumnView : public QFrame {
    Q_OBJECT
public:
    KanbanColumnView(RevaveTasksScreen &board, KanbanColumn column, bool dragAllowed, QWidget *parent = nullptr);
    const KanbanColumn &column() const { return column_; }
    // A drag this column would take hovers over it.
    bool highlighted() const { return highlighted_; }
    // The count badge's number.
    int shownCount() const { return shownCount_; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool accepts(const QMimeData *mime) const;
    void setHighlighted(bool on);

    RevaveTasksScreen &board_;
    KanbanColumn column_;
    bool dragAllowed_;
    bool highlighted_ = false;
    int shownCount_ = 0;
    QLabel *hint_ = nullptr;
};

// One task's card; dragged when `draggable`.
class KanbanCard : public QFrame {
    Q_OBJECT
public:
    struct Fields {
        WorkTask task;
        bool secondary = false;
        bool dragging = false;
        const TasksBoard *board = nullptr;
        std::function<void()> onTap;
        // The done button to show (owned by the card), or none.
        QWidget *doneButton = nullptr;
    };
    KanbanCard(Fields fields, bool draggable, QWidget *parent = nullptr);
    const WorkTask &task() const { return task_; }
    bool draggable() const { return draggable_; }
    bool dragging() const { return dragging_; }
    void setDragging(bool dragging);
    // The drag image: a copy of the card 240 wide, without done button and
    // secondary mark, drawn as not dragged, at 92 % opacity.
    QPixmap dragImage() const;
    static constexpr int kDragImageWidth = 240;
    // Runs a started drag to its end in place of the platform's drag loop
    // (tests: the offscreen platform ends every drag at once).
    static inline std::function<void(QDrag &drag)> runDragHook;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startDrag(QPoint at);
    void restyle();

    WorkTask task_;
    bool secondary_;
    const TasksBoard *boardData_;
    std::function<void()> onTap_;
    bool draggable_;
    bool dragging_ = false;
    QPoint pressAt_;
    bool pressed_ = false;
};

// The month strip of the timeline: day headings and one bar row per task, painted in one go.
class TimelineGrid : public QWidget {
    Q_OBJECT
public:
    TimelineGrid(TimelineMonth month, std::optional<QDate> today, QList<WorkTask> rows, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The bars as painted, by row.
    QList<std::optional<TimelineBar>> bars() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TimelineMonth month_;
    std::optional<QDate> today_;
    QList<WorkTask> rows_;
};

// The board's content views over its state.
QWidget *buildKanbanView(RevaveTasksScreen &board);
QWidget *buildTimelineView(RevaveTasksScreen &board, bool wide);
QWidget *buildRecurringCard(RevaveTasksScreen &board);

} // namespace zelto
