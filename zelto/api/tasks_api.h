#pragma once
// The back office's two endpoints about one task: its comments
// ("api/mobile/task_comment.php": read, add one) and its edit form
// ("api/mobile/task_edit.php": read, save the changed fields). Every request
// carries the server language `ui_lang`. Failures reach the caller as
// ApiException; a 2xx reply holding "ok": false to a save or a comment post
// is a refusal and fails the same way (status 200, the reply as its body).

#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelto {

struct TaskComment {
    QString body;
    QString author;
    QString createdAt;  // the server's time text
    bool mine = false;
    static TaskComment fromJson(const Json &m);
};

struct TaskAssignee {
    qint64 id = 0;
    QString name;
    QString department;
};

struct TaskEditForm {
    qint64 id = 0;
    QString title;
    QString description;
    QString priority = QStringLiteral("normal");
    // The server's due text; a "T" between date and time reads as a blank,
    // so it is always "YYYY-MM-DD HH:MM:SS" (or a date alone, or empty).
    QString dueAt;
    qint64 assignedUserId = 0;
    QString assignedUserName;
    bool canEdit = false;
    QStringList priorities;
    QList<TaskAssignee> assignees;
    // `requestedId` stands in for a missing task id.
    static TaskEditForm fromJson(const Json &reply, qint64 requestedId);
};

struct TaskSaveResult {
    QString title;
    QString description;
    QString priority = QStringLiteral("normal");
    QString dueAt;
    QString assignedUserName;
    QString updatedAt;
    qint64 assignedUserId = 0;
    static TaskSaveResult fromJson(const Json &task);
};

class TasksApi {
public:
    TasksApi() = delete;

    static inline const QString kCommentPath = QStringLiteral("api/mobile/task_comment.php");
    static inline const QString kEditPath = QStringLiteral("api/mobile/task_edit.php");

    // The task's comments in the server's order, and whether the user may write one.
    static QCoro::Task<QPair<QList<TaskComment>, bool>> fetchComments(qint64 taskId);
    // Posts `text` as it is; the new comment's id, 0 when the reply gives none.
    static QCoro::Task<qint64> postComment(qint64 taskId, QString text);
    static QCoro::Task<TaskEditForm> fetchEditForm(qint64 taskId);
    // Sends only what differs from `form`; none (and no request) when nothing does.
    // An assignee id of 0 never clears the assignee.
    static QCoro::Task<std::optional<TaskSaveResult>> saveEdit(TaskEditForm form, QString title, QString description,
                                                               QString priority, QString dueAt, qint64 assigneeId);

    // The body saveEdit would send; none when nothing changed.
    static std::optional<Json> editBody(const TaskEditForm &form, const QString &title, const QString &description,
                                        const QString &priority, const QString &dueAt, qint64 assigneeId);
    // A list of texts, blank elements dropped, the others kept as they are.
    static QStringList strings(const Json &value);
    // The due text with a "T" between date and time read as a blank.
    static QString normalizeDue(const QString &due);
};

} // namespace zelto

Q_DECLARE_METATYPE(zelto::TaskSaveResult)
