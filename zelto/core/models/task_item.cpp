/*
 * Builds a task from a server map and writes it out under one fixed set of keys. fromJson takes
 * the first non-empty text among the aliases of each field, so their order is their priority. Each
 * key that toJson writes is one of those aliases, and a written task therefore reads back the
 * same.
 */
#include "zelto/core/models/task_item.h"

#include "zelto/core/models/record_fields.h"

namespace zelto {

using fields::firstInteger;
using fields::firstText;
using fields::optionalInt;

QString TaskItem::normalizeStatus(const QString &status) {
    static const QStringList done{"done",     "completed", "complete", "concluida",
                                  "concluded", "closed",    "resolved", "finished"};
    static const QStringList doing{"doing",     "in_progress", "in progress", "ongoing",
                                   "andamento", "progress",    "inprogress"};
    const QString s = status.toLower();
    if (done.contains(s)) return QStringLiteral("DONE");
    if (doing.contains(s)) return QStringLiteral("DOING");
    return QStringLiteral("TODO");
}

TaskItem TaskItem::fromJson(const Json &m, qint64 index) {
    TaskItem t;
    t.title = firstText(m, {"title", "name", "task", "subject"});
    t.id = firstText(m, {"id", "task_id"});
    // Needs the title, which is why that is read first. Item 2 titled "Call" becomes
    // "task-2-Call"; the index keeps items of equal title apart. The title is filled in last, so a
    // "%1" inside it stays as it is.
    if (t.id.isEmpty()) t.id = QStringLiteral("task-%1-%2").arg(index).arg(t.title);
    t.description = firstText(m, {"description", "details", "body", "subtitle"});
    t.status = normalizeStatus(firstText(m, {"status", "statusKey", "status_key", "state", "column"}));
    t.dueDate = firstText(m, {"due_date", "dueAt", "due_at", "deadline"});
    t.siteUrl = firstText(m, {"site_url", "view_url", "public_url", "url", "link"});
    t.priority = firstText(m, {"priorityKey", "priority_key", "priority"});
    t.kind = firstText(m, {"category", "itemKind", "kind", "calendarType"});
    t.assignedUserName = firstText(m, {"assignedUserName", "assigned_user_name", "owner_name"});
    t.startAt = firstText(m, {"startAt", "start_at"});
    t.updatedAt = firstText(m, {"updatedAt", "updated_at"});
    // Absent ids stay none rather than 0, and toJson writes them as null, which reads back as
    // none.
    t.assignedUserId = firstInteger(m, {"assignedUserId", "assigned_user_id", "owner_user_id"});
    t.createdByUserId = firstInteger(m, {"createdByUserId", "created_by_user_id", "created_by", "author_id"});
    return t;
}

Json TaskItem::toJson() const {
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["title"] = title.toStdString();
    out["description"] = description.toStdString();
    out["status"] = status.toStdString();
    out["due_date"] = dueDate.toStdString();
    out["site_url"] = siteUrl.toStdString();
    out["priority"] = priority.toStdString();
    out["kind"] = kind.toStdString();
    out["assigned_user_id"] = optionalInt(assignedUserId);
    out["assigned_user_name"] = assignedUserName.toStdString();
    out["created_by_user_id"] = optionalInt(createdByUserId);
    out["start_at"] = startAt.toStdString();
    out["updated_at"] = updatedAt.toStdString();
    return out;
}

} // namespace zelto
