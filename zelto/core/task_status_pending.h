#pragma once
// Task status changes the back office has not confirmed yet. A change is
// pending from the moment it is made until the back office accepted it,
// refused it, or sent a list that already holds it. Pending changes are
// stored beside the task list, so they outlive a restart; they show over
// every list the back office sends and are sent again once it answers.

#include "zelto/core/models/task_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelto {

struct PendingTaskStatus {
    QString status;  // "TODO", "DOING" or "DONE"
    QString stamp;   // `updated_at` shown with "DONE"
    // The task as the back office last had it: put back when it refuses.
    TaskItem before;
    // Tells a change from a later one of the same task (not stored).
    int serial = 0;
};

class PendingTaskStatuses {
public:
    // The store's key-value entry that holds the changes.
    static inline const QString kStoreKey = QStringLiteral("tasks_pending_status");

    bool isEmpty() const { return byId_.isEmpty(); }
    // Task ids in the order their changes were made.
    QStringList ids() const { return order_; }
    std::optional<PendingTaskStatus> find(const QString &id) const;

    // Keeps `status` for the task, replacing an earlier change of it; the change's serial.
    int set(const TaskItem &before, const QString &status, const QString &stamp);
    // Forgets the task's change when it is still the one with `serial`; true when it did.
    bool settle(const QString &id, int serial);
    void clear();

    // `task` as it shows with its pending change.
    TaskItem shown(const TaskItem &task) const;
    // Over a list the back office sent: forgets the changes it already holds,
    // remembers its version of the others, and shows them.
    QList<TaskItem> reconcile(QList<TaskItem> fromServer);
    // Shows the changes over a list (the stored one at start).
    QList<TaskItem> apply(QList<TaskItem> list) const;

    Json toJson() const;
    // Entries without an id or a status are skipped.
    static PendingTaskStatuses fromJson(const Json &stored);

private:
    QHash<QString, PendingTaskStatus> byId_;
    QStringList order_;
    int nextSerial_ = 0;
};

// The engine's pending changes. ChatController::updateTaskStatus makes a
// change pending and sends it; a refusal puts the task back and says why;
// without a connection it stays pending, shows over every reload and is
// sent again after the next one (refreshTasks). Cleared with the engine's lists.
class TaskStatusSync {
public:
    static TaskStatusSync &I();

    PendingTaskStatuses pending;
    // The serial of each change being sent, by task id.
    QHash<QString, int> inFlight;

    bool sending() const { return !inFlight.isEmpty(); }
    void clear();
    // Sends the pending changes that are not under way, one by one; stops at
    // the first that cannot reach the back office. Never fails.
    static QCoro::Task<void> resend();
    // Writes the engine's task list and the pending changes in one transaction; a failure is logged.
    static QCoro::Task<void> store();
};

} // namespace zelto
