/*
 * Keeps unconfirmed status changes by task id and lays them over task lists. The map holds the
 * changes and order_ their sequence, so both must gain and lose the same ids. set() returns a
 * serial that settle() needs to end that change, and reconcile() ends those a server list already
 * shows.
 */
#include "zelto/core/task_status_pending.h"

#include "zelto/core/models/json_read.h"

namespace zelto {

TaskStatusSync &TaskStatusSync::I() {
    static TaskStatusSync sync;
    return sync;
}

void TaskStatusSync::clear() {
    pending.clear();
    inFlight.clear();
}

std::optional<PendingTaskStatus> PendingTaskStatuses::find(const QString &id) const {
    auto it = byId_.constFind(id);
    if (it == byId_.constEnd()) return std::nullopt;
    return *it;
}

int PendingTaskStatuses::set(const TaskItem &before, const QString &status, const QString &stamp) {
    PendingTaskStatus change{status, stamp, before, ++nextSerial_};
    // A second change of the same task keeps the back office's version of the first.
    if (auto it = byId_.constFind(before.id); it != byId_.constEnd()) change.before = it->before;
    else order_.append(before.id);
    byId_.insert(before.id, change);
    return change.serial;
}

bool PendingTaskStatuses::settle(const QString &id, int serial) {
    auto it = byId_.find(id);
    // An answer to an older change must not end a newer one: after serials 1 and 2 for a task,
    // settling 1 returns false and 2 stays pending.
    if (it == byId_.end() || it->serial != serial) return false;
    byId_.erase(it);
    order_.removeAll(id);
    return true;
}

void PendingTaskStatuses::clear() {
    // The serial counter runs on, so a late answer to a cleared change cannot match a new one.
    byId_.clear();
    order_.clear();
}

TaskItem PendingTaskStatuses::shown(const TaskItem &task) const {
    auto it = byId_.constFind(task.id);
    if (it == byId_.constEnd()) return task;
    TaskItem out = task;
    out.status = it->status;
    if (it->status == QLatin1String("DONE") && !it->stamp.isEmpty()) out.updatedAt = it->stamp;
    return out;
}

QList<TaskItem> PendingTaskStatuses::reconcile(QList<TaskItem> fromServer) {
    for (TaskItem &t : fromServer) {
        auto it = byId_.find(t.id);
        if (it == byId_.end()) continue;
        // Tasks missing from the server's list are not visited, so their changes stay pending.
        if (t.status == it->status) {
            byId_.erase(it);
            order_.removeAll(t.id);
            continue;
        }
        // Stored before the overlay; the other way round, the pending status would be kept as the
        // server's version.
        it->before = t;
        t = shown(t);
    }
    return fromServer;
}

QList<TaskItem> PendingTaskStatuses::apply(QList<TaskItem> list) const {
    for (TaskItem &t : list) t = shown(t);
    return list;
}

Json PendingTaskStatuses::toJson() const {
    Json out = Json::array();
    for (const QString &id : order_) {
        const PendingTaskStatus &p = byId_[id];
        out.push_back(Json{{"id", id.toStdString()},
                           {"status", p.status.toStdString()},
                           {"stamp", p.stamp.toStdString()},
                           {"before", p.before.toJson()}});
    }
    return out;
}

PendingTaskStatuses PendingTaskStatuses::fromJson(const Json &stored) {
    PendingTaskStatuses out;
    for (const Json &m : asList(stored)) {
        if (!m.is_object()) continue;
        const QString id = asStr(json_fields::at(m, "id"));
        const QString status = asStr(json_fields::at(m, "status"));
        if (id.isEmpty() || status.isEmpty()) continue;
        const Json &before = json_fields::at(m, "before");
        TaskItem task = before.is_object() ? TaskItem::fromJson(before) : TaskItem{};
        task.id = id;
        // Going through set() rebuilds the order and gives fresh serials, as the stored entries
        // carry none.
        out.set(task, TaskItem::normalizeStatus(status), asStr(json_fields::at(m, "stamp")));
    }
    return out;
}

} // namespace zelto
