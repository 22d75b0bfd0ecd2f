#pragma once
// The page that creates a back-office task. It loads the form description
// (scopes, statuses, priorities, departments, repetitions, assignable people,
// defaults and label overrides) for the scope it opened in, lets the user
// fill it, pick people, dates, a repetition and files, and sends it all as
// one multipart request, the files streamed from disk. It closes with the new
// task's id; a refusal or a reply without an id keeps the form as it was,
// with the reply's message in the banner. While it saves the page cannot be left.
//
// Children for widget tests: "task-create-save" (the app bar's),
// "task-create-close", "task-create-spinner", "task-create-load-error"
// (EmptyState) with "task-create-retry", "task-create-error" (the banner),
// "task-create-title", "task-create-estimated", "task-create-description",
// "chip-<value>" (scope, status and priority chips, inside
// "task-create-scopes", "task-create-statuses", "task-create-priorities"),
// "task-create-people", "task-create-assignee" (PickerField),
// "secondary-<id>", "task-create-add-secondary", "task-create-start",
// "task-create-due", "task-create-due-clear", "task-create-department",
// "task-create-recurrence" (QComboBox), "task-create-recurrence-time",
// "task-create-recurrence-until", "task-create-file-<index>" with its
// "task-create-file-remove-<index>", "task-create-add-file",
// "task-create-submit".

#include "zelto/screens/tasks/task_create_form.h"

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
class QScrollArea;
class QVBoxLayout;

namespace zelto {

class QAppBar;
class Spinner;

class TaskCreateScreen : public QWidget {
    Q_OBJECT
public:
    TaskCreateScreen(QString scope, std::optional<qint64> assignedUserId, QWidget *parent = nullptr);
    ~TaskCreateScreen() override;

    // Pushes the page; the new task's id, none when the user left.
    static QCoro::Task<std::optional<qint64>> open(QWidget *context, QString scope, std::optional<qint64> assignedUserId);

    const TaskCreateForm &form() const { return form_; }
    bool saving() const { return saving_; }
    const std::exception_ptr &loadError() const { return loadError_; }
    const std::optional<QString> &errorText() const { return errorText_; }

    QCoro::Task<void> load();
    QCoro::Task<void> submit();
    QCoro::Task<void> pickStart();
    QCoro::Task<void> pickDue();
    QCoro::Task<void> pickRecurrenceTime();
    QCoro::Task<void> pickRecurrenceUntil();
    QCoro::Task<void> pickResponsible();
    QCoro::Task<void> addSecondary();
    void pickFiles();
    // Leaves the page without a task (not while saving).
    void leave();

private:
    QCoro::Task<void> pickMoment(QString TaskCreateForm::*field);
    QCoro::Task<std::optional<TaskPerson>> pickPerson(QSet<qint64> exclude);
    void rebuild();
    QWidget *buildForm();
    void close(const QVariant &result);

    TaskCreateForm form_;
    std::optional<qint64> assignedUserId_;
    std::exception_ptr loadError_;
    std::optional<QString> errorText_;
    bool saving_ = false;

    QLineEdit *titleCtl_ = nullptr;
    QPlainTextEdit *descriptionCtl_ = nullptr;
    QLineEdit *estimatedCtl_ = nullptr;
    QPushButton *barSave_ = nullptr;
    Spinner *barSpinner_ = nullptr;
    QPushButton *closeBtn_ = nullptr;
    QVBoxLayout *body_ = nullptr;
    QWidget *shown_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QAppBar *bar_ = nullptr;
};

} // namespace zelto
