#pragma once
// The work task board: the back office's tasks of the signed-in user in six
// scopes, narrowed by a period and filters, with four due-date KPIs, shown
// as a list (narrow) or a table (900 px and wider). It owns the query
// (TaskBoardQuery), loads the board through WorkApi::tasks (the saved copy
// first, then the fresh one; the last started load wins), shows the error
// box or, over a saved board, the saved-data warning, and reloads every 60 s
// while visible and once when shown again. Every control changes the query
// through set(), which rebuilds and reloads.
//
// A task opens in TaskDetailScreen, edits in TaskEditScreen and is created in
// TaskCreateScreen; the kanban, timeline and recurring views are in
// task_board_plan.h. Tests may replace creation and the views through the hooks below.
//
// Children for widget tests: "tasks-app-bar" (narrow), "tasks-header"
// (the header card), "tasks-tab-<key>" (TabItem), "tasks-period-<key>"
// (PeriodChip), "tasks-view-<key>" (ViewTab), "tasks-kpi-<payload key>"
// (Kpi), "tasks-total", "tasks-filters" (OutlineBtn), "tasks-create"
// (FilledBtn), "tasks-web" (IconBtn), "tasks-person" / "tasks-department"
// (LabeledDropdown), "saved-data-warning", "board-error" (BoardErrorBox),
// "tasks-spinner", "tasks-progress", "tasks-list-card" (TaskListCard),
// "tasks-rules" (the recurring rules), "tasks-picker-<value>" (picker rows),
// "tasks-filter-<group>-<value>" (filters sheet chips), "tasks-filter-search",
// "tasks-filter-clear", "tasks-filter-apply".

#include "zelto/api/work_api.h"
#include "zelto/screens/tasks/task_board_state.h"

#include "zelto/widgets/adaptive_menu.h"

#include "framework/clock.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zelto {

class QAppBar;
class RetainedRefresh;
class TaskListCard;

class RevaveTasksScreen : public QWidget {
    Q_OBJECT
public:
    // Opens task creation in `scope` ("personal" or "official"); the new task's id, none when left.
    using CreateTask = std::function<QCoro::Task<std::optional<qint64>>(QWidget *context, QString scope,
                                                                        std::optional<qint64> assignedUserId)>;
    // Builds a content view ("kanban", "cronograma", "recurring") for the board.
    using ContentView = std::function<QWidget *(RevaveTasksScreen &screen, bool wide)>;
    static inline CreateTask createTaskHook;
    static inline std::function<ContentView(const QString &view)> contentHook;

    explicit RevaveTasksScreen(QWidget *parent = nullptr);
    ~RevaveTasksScreen() override;

    // The query state and what it sends.
    const TaskBoardQuery &query() const { return q_; }
    WorkQuery params() const { return q_.params(); }
    // The board last applied, the rules of the last recurring load.
    const TasksBoard *board() const { return board_.get(); }
    const std::optional<QList<RecurringRule>> &rules() const { return rules_; }
    bool loading() const { return loading_; }
    const std::optional<QString> &error() const { return error_; }
    int loadGeneration() const { return loadGen_; }
    bool wide() const { return wide_; }
    // Tasks completed here, hidden until a fresh board arrives; completions in flight.
    QSet<qint64> &doneIds() { return doneIds_; }
    QSet<qint64> &completingIds() { return completingIds_; }
    TaskVisibility visibility() const { return {q_.status, doneIds_}; }

    // Applies `change` to the query, rebuilds, then reloads.
    void set(const std::function<void(TaskBoardQuery &)> &change);
    // Reloads the board (see the top of the file).
    QCoro::Task<void> load();
    // The board's label for `key`, else the text of the app language.
    QString l(const QString &key, const char *pt, const char *ja, const char *en) const;
    // A single-choice sheet of (value, label, hint) rows; the chosen value, none when dismissed.
    struct PickRow {
        QVariant value;
        QString label;
        QString hint;
    };
    QCoro::Task<std::optional<QVariant>> pickFrom(QList<PickRow> rows, QVariant current, QString title);
    // The filters sheet; applies its choices when closed with Apply.
    QCoro::Task<void> openFilters();
    // Opens the create screen in the tab's scope; reloads when a task was created.
    QCoro::Task<void> createTask(std::optional<qint64> assignedUserId = std::nullopt);
    // Hands the task to the column's person, says how it went and reloads;
    // the same person, or a task not on the board, sends nothing.
    QCoro::Task<void> reassign(qint64 taskId, KanbanColumn column);
    // The task whose kanban card is being dragged; the cards follow it in place.
    // While it is set the page is not rebuilt (the drag runs inside its card):
    // rebuilds wait, and its end rebuilds once.
    std::optional<qint64> dragTaskId() const { return dragTaskId_; }
    void setDragTaskId(std::optional<qint64> id);
    // A done button of `size` that completes the task.
    QWidget *doneButton(const WorkTask &task, int size);
    // Shows the timeline `months` later (earlier when negative) and reloads.
    void shiftMonth(int months);
    QCoro::Task<void> open(WorkTask task);
    // Whether the task offers its done button and complete entry.
    bool canQuickComplete(const WorkTask &task) const;
    // Confirms, hides the task, sends the status change, reports and reloads;
    // a task linked to its source only explains that it completes there.
    QCoro::Task<void> complete(WorkTask task);
    // The entries of a task's action menu, in their order.
    QList<MenuEntry> rowMenuEntries(const WorkTask &task) const;
    // Opens the task's action menu at `at` (window coordinates) beside `anchor`.
    void showRowMenu(const WorkTask &task, QWidget *anchor, QPoint at);
    static inline const QString kStatusPath = QStringLiteral("api/tasks.php");
    static constexpr std::chrono::milliseconds kCompleteGuard{800};

    // Rebuilds the page from the state.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<void> runLoad(QPointer<RevaveTasksScreen> self);
    void startLoad();
    QWidget *headerCard();
    QWidget *viewAndKpis();
    QWidget *deptPicker();
    QWidget *personPicker();
    QList<QWidget *> headerActions(bool withLabels);
    QWidget *content();
    QCoro::Task<void> edit(WorkTask task);
    void rowChoice(const WorkTask &task, const QString &value);
    void pickStatus();

    TaskBoardQuery q_;
    std::shared_ptr<const TasksBoard> board_;
    std::optional<QList<RecurringRule>> rules_;
    bool loading_ = true;
    std::optional<QString> error_;
    int loadGen_ = 0;
    QSet<qint64> doneIds_;
    QSet<qint64> completingIds_;
    // No completion starts before this time (just after a confirmation).
    framework::TimePoint completeGuardUntil_{};
    bool wide_ = false;
    std::optional<qint64> dragTaskId_;
    bool rebuildAfterDrag_ = false;

    QVBoxLayout *root_ = nullptr;
    QAppBar *appBar_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *page_ = nullptr;
    QPointer<TaskListCard> list_;
    RetainedRefresh *refresh_ = nullptr;
    framework::Subscription langSub_;
};

} // namespace zelto
