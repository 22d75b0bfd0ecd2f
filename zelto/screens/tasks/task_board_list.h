#pragma once
// The task board's list view: one card with its header line (title and the
// status selector), in the wide form the table header, and the tasks as card
// rows (narrow) or table rows (wide) in a virtualised list: a model of the
// shown tasks and a delegate that paints each row, so a board of hundreds of
// tasks costs only the rows on screen. Rows that a completion hides are left
// out by the board before they reach the model.
//
// Children for widget tests: "tasks-list-card", "tasks-status-select"
// (SelectBox), "tasks-table-header", "tasks-rows" (the QListView),
// "tasks-empty" (the empty text).

#include "zelto/api/work_records.h"

#include "framework/keyed_list_model.h"

#include <QAbstractButton>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QVBoxLayout;

namespace zelto {

namespace detail {
class SelectBox;
}

struct TaskTitleLines;

// The done button's tooltip: "Complete task", or "Complete at the source" for a blocked task.
QString taskDoneTooltip(const WorkTask &task);
// The row pieces the other board views paint too: the done button (with its
// word when `labeled`), the assignee chip (returns its width; "--" and
// "Unassigned" without a name) and the status pill.
void paintTaskDoneButton(QPainter &p, const QRect &r, const WorkTask &task, bool labeled);
int paintTaskPersonChip(QPainter &p, const QRect &box, const QString &name, int size, int fontSize);
void paintTaskStatusPill(QPainter &p, QPoint at, const WorkTask &task, int maxWidth);

// The done button as a widget, `size` square, for the views made of widgets.
class TaskDoneButton : public QAbstractButton {
    Q_OBJECT
public:
    TaskDoneButton(WorkTask task, int size, std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WorkTask task_;
    int size_;
};

// The six table columns at a row width: task, owner, priority, due, status, actions.
struct TaskTableColumns {
    static constexpr int kActionsWidth = 136;
    static constexpr int kPadding = 14;
    QRect task, owner, priority, due, status, actions;
    static TaskTableColumns at(const QRect &row);
};

class TaskRowModel : public framework::KeyedListModel<WorkTask, qint64> {
public:
    explicit TaskRowModel(QObject *parent = nullptr);
};

// Paints one task row; `board` gives the labels.
class TaskRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kTableRowHeight = 86;
    static constexpr int kMenuButton = 30;
    static constexpr int kCardDoneButton = 34;
    static constexpr int kTableDoneButton = 30;

    explicit TaskRowDelegate(QObject *parent = nullptr);
    ~TaskRowDelegate() override;
    void setWide(bool wide) { wide_ = wide; }
    bool wide() const { return wide_; }
    void setBoard(const TasksBoard *board) { board_ = board; }
    // Whether a task offers quick completion (its done button); none: no task does.
    void setQuickComplete(std::function<bool(const WorkTask &)> rule) { quickComplete_ = std::move(rule); }
    bool quickComplete(const WorkTask &task) const { return quickComplete_ && quickComplete_(task); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where the action menu button of a row drawn in `row` stands.
    QRect menuButtonRect(const QRect &row) const;
    // Where the done button of `task` in a row drawn in `row` stands; empty when it has none.
    QRect doneButtonRect(const QRect &row, const WorkTask &task) const;
    // The height of a card row for `task` at `width`.
    int cardRowHeight(const WorkTask &task, int width) const;

    // Drops the kept title lines of tasks other than `kept`.
    void forgetOthers(const QSet<qint64> &kept);

private:
    struct TitleCache;
    const TaskTitleLines &titleLines(const WorkTask &task, int width, int maxLines) const;
    void paintCardRow(QPainter &p, const QRect &r, const WorkTask &t) const;
    void paintTableRow(QPainter &p, const QRect &r, const WorkTask &t) const;
    bool wide_ = false;
    const TasksBoard *board_ = nullptr;
    std::function<bool(const WorkTask &)> quickComplete_;
    std::unique_ptr<TitleCache> titles_;
};

class TaskListCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> pickStatus;
        std::function<void(const WorkTask &)> open;
        std::function<void(const WorkTask &, QWidget *anchor, QPoint at)> menu;
        std::function<void(const WorkTask &)> complete;
        // Whether a task shows its done button.
        std::function<bool(const WorkTask &)> quickComplete;
    };
    explicit TaskListCard(Actions actions, QWidget *parent = nullptr);

    // Shows `tasks` of `board` in the form of `wide`.
    void setTasks(std::shared_ptr<const TasksBoard> board, QList<WorkTask> tasks, const QString &statusText, bool wide);
    QListView *rows() const { return rows_; }
    TaskRowModel *model() const { return model_; }
    bool wide() const { return delegate_->wide(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitHeight();
    QWidget *buildHeaderLine();

    Actions actions_;
    std::shared_ptr<const TasksBoard> board_;
    TaskRowModel *model_ = nullptr;
    TaskRowDelegate *delegate_ = nullptr;
    QListView *rows_ = nullptr;
    QWidget *tableHeader_ = nullptr;
    QLabel *empty_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *sortCaption_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    detail::SelectBox *select_ = nullptr;
    QWidget *headerLine_ = nullptr;
    QString statusText_;
    int laidOutWidth_ = -1;
    bool settingTasks_ = false;
};

} // namespace zelto
