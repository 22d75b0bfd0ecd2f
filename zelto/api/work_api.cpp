/*
 * Builds the requests for the work endpoint and turns the replies into records. The GET calls
 * share one query builder, and the board and calendar loads also wrap the caller's callback so
 * that a stored copy arrives decoded. Reassigning a task is the one POST, and it checks the reply
 * body for a refusal as well. The prewarm runs the ordinary board load and remembers the user it
 * did so for in a process-wide variable.
 */
#include "zelto/api/work_api.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/session.h"
#include "zelto/l10n/app_lang.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcWork, "zelto-work")

namespace {

// The id of the user whose board was prewarmed, 0 for nobody. It returns a reference, so callers
// assign through it.
qint64 &prewarmedUser() {
    static qint64 id = 0;
    return id;
}

// `action` first, then `entries`, then `ui_lang`.
Json actionQuery(const char *action, const WorkQuery &entries) {
    Json q = Json::object();
    q["action"] = action;
    // The order of insertion is the order on the wire. A repeated key keeps only its last value,
    // and an entry named "ui_lang" is overwritten by the line below.
    for (const auto &[key, value] : entries) q[key.toStdString()] = value.toStdString();
    q["ui_lang"] = AppLang::apiLang().toStdString();
    return q;
}

// A cached-first callback over the decoded copy; a failure inside it is ignored.
template <typename Record>
std::function<void(const Json &)> cachedAs(std::function<void(const Record &)> onCached) {
    // An empty callback stays empty. Wrapped, it would look callable and throw when called.
    if (!onCached) return {};
    return [onCached = std::move(onCached)](const Json &stored) {
        try {
            // Decoding happens inside the try as well, so a stored copy that cannot be read is
            // only logged and the fresh load goes on.
            onCached(Record(stored));
        } catch (const std::exception &e) {
            qCWarning(lcWork) << "cached copy not shown:" << e.what();
        }
    };
}

} // namespace

// The parameters are taken by value because a coroutine may outlive the caller's arguments while
// it is suspended.
QCoro::Task<TasksBoard> WorkApi::tasks(WorkQuery query, std::function<void(const TasksBoard &)> onCached) {
    Json sent = actionQuery("tasks", query);
    // Temporaries stay out of the awaited expression (the compiler mishandles them across the suspension).
    auto saved = cachedAs(std::move(onCached));
    auto get = Api::I().revaveGetCached(kPath, std::move(saved), std::move(sent));
    Json reply = co_await std::move(get);
    co_return TasksBoard(std::move(reply));
}

QCoro::Task<CalendarRange> WorkApi::calendar(QString from, QString to,
                                             std::function<void(const CalendarRange &)> onCached) {
    const WorkQuery range = {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}};
    Json query = actionQuery("calendar", range);
    auto saved = cachedAs(std::move(onCached));
    auto get = Api::I().revaveGetCached(kPath, std::move(saved), std::move(query));
    Json reply = co_await std::move(get);
    co_return CalendarRange(std::move(reply));
}

QCoro::Task<Json> WorkApi::calendarYear(int year, std::function<void(const Json &)> onCached) {
    const WorkQuery which = {{QStringLiteral("year"), QString::number(year)}};
    Json query = actionQuery("calendar_year", which);
    auto saved = cachedAs(std::move(onCached));
    // Only the whole year passes its own time limit; the other loads keep the default.
    auto get = Api::I().revaveGetCached(kPath, std::move(saved), std::move(query), kYearTimeout);
    co_return co_await std::move(get);
}

QCoro::Task<QList<RecurringRule>> WorkApi::recurring() {
    Api::GetOptions options;
    options.query = actionQuery("recurring", WorkQuery());
    auto get = Api::I().revaveGet(kPath, std::move(options));
    const Json reply = co_await std::move(get);
    QList<RecurringRule> rules;
    // An element that is no map becomes a rule over an empty map, so [{"title": "r"}, 3] still
    // gives two rules.
    for (const Json &e : asList(json_fields::at(reply, "rules"))) rules.append(RecurringRule(e.is_object() ? e : Json::object()));
    co_return rules;
}

// A reply with "ok": false fails as ApiException with its message (else its error code).
QCoro::Task<QString> WorkApi::reassign(qint64 taskId, qint64 assignedUserId) {
    Api::PostOptions options;
    Json body = Json::object();
    body["action"] = "reassign";
    body["task_id"] = taskId;
    body["assigned_user_id"] = assignedUserId;
    options.json = std::move(body);
    Json lang = Json::object();
    lang["ui_lang"] = AppLang::apiLang().toStdString();
    options.query = std::move(lang);
    auto post = Api::I().revavePost(kPath, std::move(options));
    const Json reply = co_await std::move(post);
    const QString message = asStr(json_fields::at(reply, "message"));
    // A 2xx reply holding "ok": false did not move the task.
    if (answerRefused(reply)) {
        const QString code = asStr(json_fields::at(reply, "error"));
        // The status is given as 200 because the HTTP exchange itself succeeded. The whole reply
        // goes along for the caller.
        throw ApiException(200, message.isEmpty() ? code : message, reply);
    }
    co_return message;
}

// The prewarm loads exactly this query. Stored copies are kept per query, so a board that first
// asks for anything else would not find the prewarmed one.
WorkQuery WorkApi::firstBoardQuery() {
    return {{QStringLiteral("tab"), QStringLiteral("mine")},
            {QStringLiteral("period"), QStringLiteral("all")},
            {QStringLiteral("view"), QStringLiteral("list")},
            {QStringLiteral("status"), QStringLiteral("open")},
            {QStringLiteral("archive"), QStringLiteral("hide")}};
}

QCoro::Task<void> WorkApi::prewarmTasks() {
    const qint64 userId = Session::I().userId();
    if (userId <= 0 || userId == prewarmedUser()) co_return;
    // Marked before the load is awaited, so a second call made meanwhile returns at once. A
    // failure sets it back to 0 to allow another try.
    prewarmedUser() = userId;
    try {
        auto load = tasks(firstBoardQuery());
        co_await std::move(load);
    } catch (const std::exception &e) {
        qCDebug(lcWork) << "task prefetch failed:" << e.what();
        prewarmedUser() = 0;
    }
}

void WorkApi::resetForTesting() { prewarmedUser() = 0; }

} // namespace zelto
