#pragma once
// The back office's work endpoint, "api/mobile/zelto_work.php": the task
// board, the calendar of a range or a whole year, the recurring rules, and
// handing a task to another person. Every request names its `action` first
// and the server language `ui_lang` last. The board and the calendar go
// through the offline snapshots: a stored copy of the same query reaches
// `onCached` (at most once) before the fresh answer. Failures reach the
// caller as ApiException (a 401 or 403 also drops the stored copy), or as
// StateError("session_changed") when the session changed meanwhile.

#include "zelto/api/work_calendar.h"
#include "zelto/api/work_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>

namespace zelto {

// Query entries in the order they are sent.
using WorkQuery = QList<QPair<QString, QString>>;

class WorkApi {
public:
    WorkApi() = delete;

    static inline const QString kPath = QStringLiteral("api/mobile/zelto_work.php");
    static constexpr std::chrono::milliseconds kYearTimeout{40000};

    // The board for `query` (the board screen's filters, in their order).
    static QCoro::Task<TasksBoard> tasks(WorkQuery query, std::function<void(const TasksBoard &)> onCached = {});
    // The calendar items from day `from` to day `to` ("YYYY-MM-DD").
    static QCoro::Task<CalendarRange> calendar(QString from, QString to,
                                               std::function<void(const CalendarRange &)> onCached = {});
    // A whole year of the calendar, as the server sent it.
    static QCoro::Task<Json> calendarYear(int year, std::function<void(const Json &)> onCached = {});
    // The recurring-task rules.
    static QCoro::Task<QList<RecurringRule>> recurring();
    // Gives the task to the user; the server's message, empty when it sent none.
    static QCoro::Task<QString> reassign(qint64 taskId, qint64 assignedUserId);

    // The query the board asks first, in its order.
    static WorkQuery firstBoardQuery();
    // Loads the user's open tasks as the board first asks for them, once per
    // signed-in user; a failure lets a later call try again. Never fails.
    static QCoro::Task<void> prewarmTasks();

    static void resetForTesting();
};

} // namespace zelto
