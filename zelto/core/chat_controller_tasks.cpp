// Work tasks and calendar events changed from the chat app's screens: a
// task's status with its local change first, a task or an event a screen was
// opened for, and one event on each of several dates.

#include "zelto/core/chat_controller.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/db.h"
#include "zelto/core/task_status_error.h"
#include "zelto/core/task_status_pending.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"

#include "framework/task.h"

#include <QLoggingCategory>
#include <QTimeZone>

namespace zelto {

Q_LOGGING_CATEGORY(lcTasks, "zelto-tasks")

namespace {

// Ids with these prefixes exist on the device only, so updateTaskStatus does not send a status for
// them.
bool serverKnows(const QString &id) {
    return !id.startsWith(QLatin1String("task-")) && !id.startsWith(QLatin1String("local-"));
}

QString taskStatusField(const QString &status) {
    if (status == QLatin1String("DOING")) return QStringLiteral("doing");
    if (status == QLatin1String("DONE")) return QStringLiteral("done");
    return QStringLiteral("todo");
}

// A date and a time of day as the calendar expects: "09:00" becomes "09:00:00".
QString eventTime(const QString &date, const QString &time, const char *fallback) {
    // An empty time takes the fallback: with "09:00" the result is the date, a space and
    // "09:00:00". Five characters are read as hours and minutes; a time that already has seconds
    // is left alone.
    QString t = time.isEmpty() ? QString::fromLatin1(fallback) : time;
    if (t.size() == 5) t += QLatin1String(":00");
    return date + QLatin1Char(' ') + t;
}

// A 2xx refusal as the failure the error texts read.
ApiException refusalOf(const Json &reply) {
    // The 200 matters: statusChangeRefused takes each non-zero status as an answer, so a refusal
    // built here rolls the task back instead of leaving it pending.
    return ApiException(200, asStr(json_fields::at(reply, "message")), reply);
}

// How one status request ended: its failure, none when the back office took it.
struct StatusPostOutcome {
    // A null pointer means success.
    std::exception_ptr failure;
};

// Sends one status change.
QCoro::Task<StatusPostOutcome> postTaskStatusChange(QString id, QString status) {
    // Each failure is caught and returned in the outcome, so callers can await this without a try
    // and clear their inFlight entry in either case.
    try {
        ApiPostOptions post;
        post.query = Json{{"ui_lang", utf8(AppLang::apiLang())}};
        post.form = Json{{"action", "update_status"},
                         {"id", utf8(id)},
                         {"task_id", utf8(id)},
                         {"status", utf8(taskStatusField(status))}};
        auto call = Api::I().revavePost(QStringLiteral("api/tasks.php"), std::move(post));
        const Json reply = co_await std::move(call);
        // A refusal inside a successful reply is thrown, so that it takes the same way out as a
        // failed request.
        if (answerRefused(reply)) throw refusalOf(reply);
    } catch (...) {
        qCDebug(lcTasks) << "task status failed:" << framework::describeError(std::current_exception());
        co_return StatusPostOutcome{std::current_exception()};
    }
    co_return StatusPostOutcome{};
}

// The back office answered and said no (as opposed to not answering at all).
bool statusChangeRefused(const std::exception_ptr &failure) {
    // Decides between rolling back and trying again later. An ApiException with status 200 or 500
    // counts as an answer and gives true; status 0 or another kind of exception gives false, and
    // the change stays pending.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.status != 0;
    } catch (...) {
    }
    return false;
}

} // namespace

// Changes the task in the list at once, records the change as pending and then sends it. Success
// settles the entry, a refusal settles it and puts the old task back, and no answer leaves it for
// resend. The caller must pass the task as it was before the change, since that copy is what a
// refusal restores.
QCoro::Task<void> ChatController::updateTaskStatus(TaskItem task, QString status) {
    if (task.id.isEmpty()) co_return;
    const QString stamp = nowStamp();
    QList<TaskItem> changed;
    changed.reserve(tasks.value().size());
    for (const TaskItem &t : tasks.value()) {
        if (t.id != task.id) {
            changed.push_back(t);
            continue;
        }
        Json m = t.toJson();
        m["status"] = utf8(status);
        // updated_at moves only when the task is finished; other status changes keep the earlier
        // time.
        m["updated_at"] = utf8(status == QLatin1String("DONE") ? stamp : t.updatedAt);
        changed.push_back(TaskItem::fromJson(m));
    }
    tasks.force(std::move(changed));
    // A task that exists only on this device has nobody to tell, so the changed list is the whole
    // result.
    if (!serverKnows(task.id)) co_return;

    const int run = runGeneration_;
    const QString id = task.id;
    TaskStatusSync &sync = TaskStatusSync::I();
    // Pending, and in the store, before it is sent: a quit while the request
    // runs sends it again at the next start.
    const int serial = sync.pending.set(task, status, stamp);
    // Lets resend skip this task while its request is out; otherwise the same change could be sent
    // twice.
    sync.inFlight.insert(id, serial);
    {
        auto stored = TaskStatusSync::store();
        co_await std::move(stored);
    }
    // The store was awaited, so the run may have changed: the request must not go out under
    // another session.
    if (run != runGeneration_) co_return;
    auto post = postTaskStatusChange(id, status);
    const StatusPostOutcome outcome = co_await std::move(post);
    const std::exception_ptr failure = outcome.failure;
    if (run != runGeneration_) co_return;
    // Only this request's own entry is removed. If the status was changed again meanwhile, the
    // entry carries the newer serial and must stay until that request ends.
    if (sync.inFlight.value(id, -1) == serial) sync.inFlight.remove(id);

    if (!failure) {
        sync.pending.settle(id, serial);
        say(status == QLatin1String("DONE") ? s(QStringLiteral("toast_task_done"))
                                            : tr("Tarefa atualizada", "タスクを更新しました", "Task updated"));
    } else if (statusChangeRefused(failure)) {
        // A later change of the same task is not undone by this one's refusal.
        if (sync.pending.settle(id, serial)) {
            // The list is read afresh, because other tasks may have changed while the request ran.
            // Only the refused one returns to its earlier state.
            QList<TaskItem> restored = tasks.value();
            for (TaskItem &t : restored)
                if (t.id == id) t = task;
            tasks.force(std::move(restored));
        }
        say(taskStatusErrorText(failure));
    } else {
        // No answer came: the new status stays on screen and its entry stays pending for the next
        // resend.
        say(s(QStringLiteral("toast_task_status_local")));
    }
    // Written a second time so that the stored pending entries match the outcome; a settled change
    // left in the store would be sent again at the next start.
    auto stored = TaskStatusSync::store();
    co_await std::move(stored);
}

// Sends the pending changes one after another, with the same rules as updateTaskStatus but without
// a toast on success. It writes to the store only if at least one entry was settled.
QCoro::Task<void> TaskStatusSync::resend() {
    ChatController &engine = ChatController::I();
    TaskStatusSync &sync = I();
    const int run = engine.runGeneration();
    bool changed = false;
    for (const QString &id : sync.pending.ids()) {
        if (sync.inFlight.contains(id)) continue;
        // The ids were listed before the first request, so an entry may have been settled while an
        // earlier one was awaited. Looking it up again also picks up the newest status and serial.
        const std::optional<PendingTaskStatus> change = sync.pending.find(id);
        if (!change) continue;
        sync.inFlight.insert(id, change->serial);
        auto post = postTaskStatusChange(id, change->status);
        const StatusPostOutcome outcome = co_await std::move(post);
    const std::exception_ptr failure = outcome.failure;
        if (run != engine.runGeneration()) co_return;
        if (sync.inFlight.value(id, -1) == change->serial) sync.inFlight.remove(id);
        if (!failure) {
            // settle stands on the left so that it runs each time; with changed first, the ||
            // would skip it after the first success.
            changed = sync.pending.settle(id, change->serial) || changed;
            continue;
        }
        if (!statusChangeRefused(failure)) break;  // still unreachable: the others wait too
        if (sync.pending.settle(id, change->serial)) {
            changed = true;
            QList<TaskItem> restored = engine.tasks.value();
            // The pending entry carries the task as it was before the change, so a refusal can be
            // undone even after a restart.
            for (TaskItem &t : restored)
                if (t.id == id) t = change->before;
            engine.tasks.force(std::move(restored));
            engine.say(taskStatusErrorText(failure));
        }
    }
    if (!changed) co_return;
    auto stored = store();
    co_await std::move(stored);
}

QCoro::Task<void> TaskStatusSync::store() {
    const ChatController &engine = ChatController::I();
    const int run = engine.runGeneration();
    Json list = Json::array();
    // Both texts are built without a co_await between them and written in one call, so the stored
    // list and its pending changes belong to the same moment.
    for (const TaskItem &t : engine.tasks.value()) list.push_back(t.toJson());
    QList<std::pair<QString, QByteArray>> documents{
        {QStringLiteral("tasks"), QByteArray::fromStdString(list.dump())},
        {PendingTaskStatuses::kStoreKey, QByteArray::fromStdString(I().pending.toJson().dump())}};
    if (run != engine.runGeneration()) co_return;
    try {
        auto put = LocalDb::I().putKvTexts(std::move(documents));
        co_await std::move(put);
    } catch (...) {
        qCDebug(lcTasks) << "saving tasks failed:" << framework::describeError(std::current_exception());
    }
}

// Makes sure that a task a screen wants to show is in the list, fetching it alone if needed. A
// failure is only logged, so the caller has to look in the list afterwards to learn whether it is
// there.
QCoro::Task<void> ChatController::ensureTask(QString id) {
    const auto listed = [this](const QString &taskId) {
        const QList<TaskItem> &list = tasks.value();
        return std::any_of(list.cbegin(), list.cend(), [&](const TaskItem &t) { return t.id == taskId; });
    };
    if (id.isEmpty() || listed(id)) co_return;
    const int run = runGeneration_;
    try {
        ApiGetOptions get;
        get.query = Json{{"id", utf8(id)}};
        auto call = Api::I().revaveGet(QStringLiteral("api/tasks.php"), std::move(get));
        const Json reply = co_await std::move(call);
        if (run != runGeneration_) co_return;
        const Json &map = asMap(json_fields::at(reply, "task"));
        if (map.empty()) co_return;
        const TaskItem task = TaskItem::fromJson(map, 0);
        // Looked up again under the id of the reply: a refresh may have added the task during the
        // request, and a second copy must not follow. A task without a title is not listed.
        if (task.title.isEmpty() || listed(task.id)) co_return;
        QList<TaskItem> next = tasks.value();
        next.push_back(task);
        tasks.force(std::move(next));
    } catch (...) {
        qCDebug(lcTasks) << "single task failed:" << framework::describeError(std::current_exception());
    }
}

// Adds an event that came along with other data, without a request. One that is already listed is
// left untouched, so this does not update events.
void ChatController::ensureEvent(const Json &map) {
    if (!map.is_object()) return;
    const CalendarEvent event = CalendarEvent::fromJson(map, 0);
    if (event.id.isEmpty() || event.title.isEmpty()) return;
    const QList<CalendarEvent> &list = events.value();
    if (std::any_of(list.cbegin(), list.cend(), [&](const CalendarEvent &e) { return e.id == event.id; })) return;
    QList<CalendarEvent> next = list;
    next.push_back(event);
    events.force(std::move(next));
}

// Posts one event per date, each after the last has been answered. A date that fails is logged and
// the rest still go out, so the result is the number of events created, not all or nothing.
QCoro::Task<int> ChatController::addEventSeries(std::optional<qint64> assigneeUserId, QStringList dates,
                                                QString description, QString endTime, QString startTime, QString title,
                                                QString type) {
    int scheduled = 0;
    for (const QString &date : dates) {
        Json form{{"title", utf8(title)},
                  {"description", utf8(description)},
                  {"date", utf8(date)},
                  {"start_at", utf8(eventTime(date, startTime, "09:00"))},
                  {"end_at", utf8(eventTime(date, endTime, "10:00"))},
                  {"type", utf8(type)}};
        // The field is left out entirely when no assignee was chosen.
        if (assigneeUserId) form["assigned_user_id"] = *assigneeUserId;
        try {
            ApiPostOptions post;
            post.auth = true;
            post.form = std::move(form);
            auto call = Api::I().revavePost(QStringLiteral("api/calendar.php"), std::move(post));
            const Json reply = co_await std::move(call);
            // A refusal goes to the catch below, so the date is not counted.
            if (answerRefused(reply)) throw refusalOf(reply);
            ++scheduled;
        } catch (...) {
            qCDebug(lcTasks) << "event of" << date << "failed:" << framework::describeError(std::current_exception());
        }
    }
    // The calendar reloads through calendarRefresh where one is set. It is detached, so the toast
    // and the returned count do not wait for it.
    framework::detach(calendarRefresh ? calendarRefresh() : refreshCalendar(), QStringLiteral("refreshCalendar"));

    const int total = static_cast<int>(dates.size());
    if (scheduled == total) {
        say(s(QStringLiteral("toast_event_scheduled")));
    } else if (scheduled == 0) {
        say(s(QStringLiteral("toast_event_not_scheduled")));
    } else {
        // Only a partial result gets here. With 3 of 5 dates accepted, the text reads "3 of 5
        // event(s) scheduled"; the Japanese form names the total first.
        const QString n = QString::number(scheduled), of = QString::number(total);
        say(tr(n + QStringLiteral(" de ") + of + QStringLiteral(" evento(s) agendado(s)"),
               of + QStringLiteral("件中") + n + QStringLiteral("件を登録しました"),
               n + QStringLiteral(" of ") + of + QStringLiteral(" event(s) scheduled")));
    }
    co_return scheduled;
}

} // namespace zelto
