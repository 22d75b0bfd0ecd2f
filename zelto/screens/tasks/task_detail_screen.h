#pragma once
// One work task as the conversation engine holds it: status, priority, kind
// and overdue pills, the people, the dates, the description, the button that
// moves it to its next status, its site link, the edit entry and its comment
// thread. It follows the engine's task list; an edit saved from here is laid
// over the engine's task until the screen closes. A task the engine does not
// hold is asked for once (a spinner meanwhile, then "Task not found").
//
// Children for widget tests: "task-detail-edit" (the app bar's IconBtn),
// "task-detail-title", "task-detail-pills", "task-detail-banner",
// "task-detail-advance", "task-detail-edit-button", "task-detail-site",
// "task-detail-comments", "task-detail-comments-error",
// "task-detail-comment-input", "task-detail-send", "task-detail-not-found",
// "task-detail-spinner"; comment rows "task-comment".

#include "zelto/api/tasks_api.h"
#include "zelto/core/models/task_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLayout;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace zelto {

class QAppBar;

class TaskDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit TaskDetailScreen(QString taskId, QWidget *parent = nullptr);
    ~TaskDetailScreen() override;

    // Pushes the screen for `taskId` and finishes when it is closed.
    static QCoro::Task<void> open(QWidget *context, QString taskId);

    // `task` with `saved` laid over it (title, description, priority, due,
    // assignee, update time); unchanged without either.
    static std::optional<TaskItem> merge(const std::optional<TaskItem> &task, const std::optional<TaskSaveResult> &saved);

    // The shown task: the engine's, with the saved edit laid over it.
    std::optional<TaskItem> task() const;
    std::optional<qint64> numericId() const;
    const QList<TaskComment> &comments() const { return comments_; }
    bool canWrite() const { return canWrite_; }
    bool canEdit() const { return canEdit_; }
    bool ensuring() const { return ensuring_; }
    bool sending() const { return sending_; }
    const std::optional<QString> &commentsError() const { return commentsError_; }

    // Moves the task to its next status through the engine.
    void advance();
    QCoro::Task<void> send();
    QCoro::Task<void> openEdit();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> ensure();
    void rebuild();
    QWidget *content(const TaskItem &task);
    QWidget *commentsBlock();
    QWidget *notFound();

    QString taskId_;
    QList<TaskComment> comments_;
    bool canWrite_ = false;
    bool canEdit_ = false;
    std::optional<QString> commentsError_;
    bool sending_ = false;
    bool ensuring_ = false;
    std::optional<TaskSaveResult> savedEdit_;

    QAppBar *bar_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QPointer<QWidget> body_;
    QPlainTextEdit *commentInput_ = nullptr;
    QPointer<QPushButton> sendBtn_;
    QPointer<QLayout> inputHost_;
};

} // namespace zelto
