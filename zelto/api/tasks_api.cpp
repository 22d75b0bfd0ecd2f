/*
 * Loads and changes one back-office task over HTTP: its comments and its edit form. Each call
 * builds a query or body, awaits the reply and turns the JSON into plain structs through the
 * fromJson readers. An edit makes a round trip: fetchEditForm yields the form, the caller hands it
 * back to saveEdit with the new values, and editBody reduces the two to their differences. Both
 * posts check the reply for a refusal before reading a result from it. Nothing is kept between
 * calls.
 */
#include "zelto/api/tasks_api.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"

#include <QRegularExpression>

namespace zelto {

using json_fields::at;

namespace {

// Element text: absent, null and "null" give the empty text.
QString text(const Json &m, const char *key) { return asStr(at(m, key)); }

Json langQuery() {
    Json q = Json::object();
    q["ui_lang"] = AppLang::apiLang().toStdString();
    return q;
}

// A 2xx reply holding "ok": false refused what was asked: its "message", else
// its "error", trimmed.
void throwIfRefused(const Json &reply) { checkRefusal(reply, {.text = RefusalReading::Text::firstNonBlank}); }

} // namespace

TaskComment TaskComment::fromJson(const Json &m) {
    TaskComment c;
    c.body = text(m, "body");
    c.author = text(m, "author");
    c.createdAt = text(m, "created_at");
    c.mine = asBool(at(m, "mine"));
    return c;
}

TaskEditForm TaskEditForm::fromJson(const Json &reply, qint64 requestedId) {
    TaskEditForm f;
    const Json &task = asMap(at(reply, "task"));
    // editBody later sends this id as task_id, so the form has to carry one even when the reply
    // leaves it out.
    f.id = json_fields::has(task, "id") ? asInt(at(task, "id"), requestedId) : requestedId;
    f.title = text(task, "title");
    f.description = text(task, "description");
    const QString priority = text(task, "priority");
    // An empty text must not overwrite the default "normal", because editBody compares the chosen
    // priority with this field.
    if (!priority.isEmpty()) f.priority = priority;
    f.dueAt = TasksApi::normalizeDue(text(task, "due_at"));
    f.assignedUserId = asInt(at(task, "assigned_user_id"));
    f.assignedUserName = text(task, "assigned_user_name");
    f.canEdit = asBool(at(reply, "can_edit"));
    f.priorities = TasksApi::strings(at(reply, "priorities"));
    // Also taken when the reply's list held nothing but blanks, since strings() drops those.
    if (f.priorities.isEmpty())
        f.priorities = {QStringLiteral("low"), QStringLiteral("normal"), QStringLiteral("high"), QStringLiteral("urgent")};
    for (const Json &e : asList(at(reply, "assignees"))) {
        const Json &m = asMap(e);
        const qint64 id = asInt(at(m, "id"));
        // editBody reads an assignee id of 0 or less as "no choice", so such an entry could be
        // picked but would not be sent.
        if (id < 1) continue;
        f.assignees.append({id, text(m, "name"), text(m, "department")});
    }
    return f;
}

TaskSaveResult TaskSaveResult::fromJson(const Json &task) {
    TaskSaveResult r;
    r.title = text(task, "title");
    r.description = text(task, "description");
    // Differs from the form's reader: an empty text that is present does replace "normal"; only an
    // absent or null key keeps it.
    if (json_fields::has(task, "priorityKey") && !at(task, "priorityKey").is_null()) r.priority = text(task, "priorityKey");
    r.dueAt = text(task, "dueAt");
    r.assignedUserName = text(task, "assignedUserName");
    r.updatedAt = text(task, "updatedAt");
    r.assignedUserId = asInt(at(task, "assignedUserId"));
    return r;
}

QStringList TasksApi::strings(const Json &value) {
    QStringList out;
    if (!value.is_array()) return out;
    for (const Json &e : value) {
        const QString s = asStr(e);
        if (!s.trimmed().isEmpty()) out << s;
    }
    return out;
}

QString TasksApi::normalizeDue(const QString &due) {
    // "2026-07-02T10:00:00" becomes "2026-07-02 10:00:00". The digit after the "T" is required, so
    // a date alone or any other wording passes through unchanged.
    static const QRegularExpression isoShape(QStringLiteral("^(\\s*\\d{4}-\\d{2}-\\d{2})T(\\d)"));
    QString out = due;
    return out.replace(isoShape, QStringLiteral("\\1 \\2"));
}

QCoro::Task<QPair<QList<TaskComment>, bool>> TasksApi::fetchComments(qint64 taskId) {
    Api::GetOptions options;
    options.query = Json::object();
    options.query["task_id"] = QString::number(taskId).toStdString();
    options.query["ui_lang"] = AppLang::apiLang().toStdString();
    auto get = Api::I().revaveGet(kCommentPath, std::move(options));
    const Json reply = co_await std::move(get);
    QList<TaskComment> comments;
    for (const Json &e : asList(at(reply, "comments")))
        if (e.is_object() && !e.empty()) comments.append(TaskComment::fromJson(e));
    co_return qMakePair(comments, asBool(at(reply, "can_write")));
}

QCoro::Task<qint64> TasksApi::postComment(qint64 taskId, QString text) {
    Api::PostOptions options;
    Json body = Json::object();
    body["task_id"] = taskId;
    body["body"] = text.toStdString();
    options.json = std::move(body);
    options.query = langQuery();
    auto post = Api::I().revavePost(kCommentPath, std::move(options));
    const Json reply = co_await std::move(post);
    // Has to come before the id is read: a refusal carrying no id would otherwise return 0, the
    // same as a post whose reply gives none.
    throwIfRefused(reply);
    co_return asInt(at(reply, "id"));
}

QCoro::Task<TaskEditForm> TasksApi::fetchEditForm(qint64 taskId) {
    Api::GetOptions options;
    options.query = Json::object();
    options.query["task_id"] = QString::number(taskId).toStdString();
    options.query["ui_lang"] = AppLang::apiLang().toStdString();
    auto get = Api::I().revaveGet(kEditPath, std::move(options));
    const Json reply = co_await std::move(get);
    co_return TaskEditForm::fromJson(reply, taskId);
}

std::optional<Json> TasksApi::editBody(const TaskEditForm &form, const QString &title, const QString &description,
                                       const QString &priority, const QString &dueAt, qint64 assigneeId) {
    Json body = Json::object();
    body["task_id"] = form.id;
    // Both sides are trimmed, so "Call " against "Call" is no change, while emptying the field is
    // one and sends "".
    if (title.trimmed() != form.title.trimmed()) body["title"] = title.trimmed().toStdString();
    if (description.trimmed() != form.description.trimmed()) body["description"] = description.trimmed().toStdString();
    if (priority != form.priority) body["priority"] = priority.toStdString();
    // Both sides take the same shape first; a picker's "2026-07-02T10:00:00" against a stored
    // "2026-07-02 10:00:00" is therefore not sent.
    const QString due = normalizeDue(dueAt.trimmed());
    if (due != normalizeDue(form.dueAt.trimmed())) body["due_at"] = due.toStdString();
    if (assigneeId > 0 && assigneeId != form.assignedUserId) body["assigned_user_id"] = assigneeId;
    // task_id is set unconditionally, so a size of one means that no field differed.
    if (body.size() == 1) return std::nullopt;
    return body;
}

QCoro::Task<std::optional<TaskSaveResult>> TasksApi::saveEdit(TaskEditForm form, QString title, QString description,
                                                              QString priority, QString dueAt, qint64 assigneeId) {
    std::optional<Json> body = editBody(form, title, description, priority, dueAt, assigneeId);
    // Returning here leaves the server untouched; the caller can tell this apart from a save,
    // which gives a result or throws.
    if (!body) co_return std::nullopt;
    Api::PostOptions options;
    options.json = std::move(*body);
    options.query = langQuery();
    auto post = Api::I().revavePost(kEditPath, std::move(options));
    const Json reply = co_await std::move(post);
    throwIfRefused(reply);
    co_return TaskSaveResult::fromJson(asMap(at(reply, "task")));
}

} // namespace zelto
