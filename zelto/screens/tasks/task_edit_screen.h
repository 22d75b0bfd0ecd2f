#pragma once
// The page that changes a back-office task: title, description, due moment,
// priority and assignee. It loads the task's edit form, shows it read-only
// under a banner when the back office does not let the user edit, sends only
// the changed fields and closes with the saved task (TaskSaveResult); leaving
// gives nothing. While a save runs the page cannot be left.
//
// Children for widget tests: "task-edit-banner" (over the form),
// "task-edit-retry-banner" (over the retry button), "task-edit-loading",
// "task-edit-retry", "task-edit-title", "task-edit-description",
// "task-edit-due" (PickerField), "task-edit-due-pick", "task-edit-due-time",
// "task-edit-due-clear", "task-edit-priority" (ChoiceChips),
// "task-edit-assignee" (PickerField), "task-edit-save" (the bottom button),
// "task-edit-bar-save" (the app bar's), "task-edit-cancel", "task-edit-close".

#include "zelto/api/tasks_api.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zelto {

class Spinner;

class TaskEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit TaskEditScreen(QString taskId, QWidget *parent = nullptr);
    ~TaskEditScreen() override;

    // Pushes the page for `taskId`; the saved task, none when the user left.
    static QCoro::Task<std::optional<TaskSaveResult>> open(QWidget *context, QString taskId);

    // The user text of a failed load or save.
    static QString humanize(const std::exception_ptr &failure);

    // Loads (again) the task's edit form.
    QCoro::Task<void> loadForm();
    QCoro::Task<void> pickDueDate();
    QCoro::Task<void> pickDueTime();
    QCoro::Task<void> pickAssignee();
    QCoro::Task<void> save();

    const std::optional<TaskEditForm> &editForm() const { return editForm_; }
    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    const std::optional<QString> &error() const { return error_; }
    const QString &dueAt() const { return dueAt_; }
    const QString &priority() const { return priority_; }
    qint64 assigneeId() const { return assigneeId_; }
    // Whether the fields take input now.
    bool editable() const;
    // The name the assignee field shows; empty for none.
    QString assigneeName() const;

private:
    void rebuild();
    void buildForm();
    void close(const QVariant &result = {});

    QString taskId_;
    std::optional<TaskEditForm> editForm_;
    bool loading_ = true;
    bool saving_ = false;
    std::optional<QString> error_;
    QString priority_ = QStringLiteral("normal");
    QString dueAt_;
    qint64 assigneeId_ = 0;

    QStackedWidget *pages_ = nullptr;
    QWidget *loadingPage_ = nullptr;
    QWidget *retryPage_ = nullptr;
    QLabel *retryBanner_ = nullptr;
    QWidget *formPage_ = nullptr;
    QLabel *banner_ = nullptr;
    QLineEdit *titleCtl_ = nullptr;
    QPlainTextEdit *descriptionCtl_ = nullptr;
    QVBoxLayout *dueSlot_ = nullptr;
    QPushButton *duePick_ = nullptr;
    QPushButton *dueTime_ = nullptr;
    QPushButton *dueClear_ = nullptr;
    QVBoxLayout *prioritySlot_ = nullptr;
    QVBoxLayout *assigneeSlot_ = nullptr;
    QPushButton *saveBtn_ = nullptr;
    QPushButton *cancelBtn_ = nullptr;
    QPushButton *barSave_ = nullptr;
    Spinner *barSpinner_ = nullptr;
    QPushButton *closeBtn_ = nullptr;
};

} // namespace zelto
