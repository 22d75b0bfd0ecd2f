/*
 * Turns the board's plain query values into request entries, and turns the answer into texts,
 * colours and visible rows. Nothing here keeps state between calls except the constant tables,
 * which are built on first use and handed out by reference. Fixed texts go through boardLabel, so
 * a loaded board's wording wins and the app language fills in while the board pointer is null.
 * Filter and bucket keys are compared as literal strings, so a key changed in one function or
 * table has to change in the others too.
 */
#include "zelto/screens/tasks/task_board_state.h"

#include "zelto/l10n/tr.h"

namespace zelto {

WorkQuery TaskBoardQuery::params() const {
    WorkQuery q;
    // The "recurring" tab goes out as "mine", since its rules are read separately from the board's
    // tasks. Tab, period, view, status and archive are sent on every request; the other entries
    // are left out when unset.
    q.append({QStringLiteral("tab"), tab == u"recurring" ? QStringLiteral("mine") : tab});
    q.append({QStringLiteral("period"), period});
    q.append({QStringLiteral("view"), view});
    q.append({QStringLiteral("status"), status});
    if (!priority.isEmpty()) q.append({QStringLiteral("priority"), priority});
    if (!dueBucket.isEmpty()) q.append({QStringLiteral("due_bucket"), dueBucket});
    q.append({QStringLiteral("archive"), archive});
    if (const QString text = query.trimmed(); !text.isEmpty()) q.append({QStringLiteral("q"), text});
    // A person or department still set while another tab is open is not sent, so it cannot narrow
    // that tab's tasks.
    if (tab == u"team" && assignedUserId > 0) q.append({QStringLiteral("assigned_user_id"), QString::number(assignedUserId)});
    if (tab == u"departments" && !department.isEmpty()) q.append({QStringLiteral("department"), department});
    if (!cronMonth.isEmpty()) q.append({QStringLiteral("cron_month"), cronMonth});
    return q;
}

bool TaskBoardQuery::filtersActive() const {
    // Compares with the first state: status "open", archive "hide", the rest empty. Tab, period,
    // view, person, department and month do not count, and a search of blanks counts as none, as
    // in params().
    return !priority.isEmpty() || !dueBucket.isEmpty() || archive != u"hide" || !query.trimmed().isEmpty() ||
           status != u"open";
}

bool TaskVisibility::hidesDone() const { return status != u"all" && status != u"done"; }
bool TaskVisibility::shown(qint64 taskId) const { return !(hidesDone() && doneIds.contains(taskId)); }
QList<WorkTask> TaskVisibility::visible(const QList<WorkTask> &tasks) const {
    // With nothing to drop, the list itself goes back, which Qt shares instead of copying each
    // task.
    if (!hidesDone() || doneIds.isEmpty()) return tasks;
    QList<WorkTask> out;
    out.reserve(tasks.size());
    for (const WorkTask &t : tasks)
        if (shown(t.id())) out.append(t);
    return out;
}

QString boardLabel(const TasksBoard *board, const QString &key, const char *pt, const char *ja, const char *en) {
    const QString fallback = zelto::tr(pt, ja, en);
    return board ? board->l(key, fallback) : fallback;
}

BucketStyle bucketStyle(const TasksBoard *board, const WorkTask &task) {
    static const QColor slate(0x64, 0x74, 0x8B), green(0x05, 0x96, 0x69), greenBg(0xEC, 0xFD, 0xF5);
    const QString &b = task.bucket();
    if (b == u"overdue")
        return {boardLabel(board, QStringLiteral("tasks_bucket_overdue"), "Atrasadas", "期限切れ", "Overdue"),
                QColor(0xDC, 0x26, 0x26), QColor(0xFE, 0xF2, 0xF2), QColor(0xDC, 0x26, 0x26), QColor(0xFD, 0xF2, 0xF2), true};
    if (b == u"today")
        return {boardLabel(board, QStringLiteral("tasks_bucket_today"), "Hoje", "今日", "Today"), QColor(0xEA, 0x58, 0x0C),
                QColor(0xFF, 0xED, 0xD5), QColor(0xEA, 0x58, 0x0C), QColor(0xFF, 0xF7, 0xED), false};
    if (b == u"unscheduled")
        return {boardLabel(board, QStringLiteral("tasks_bucket_unscheduled"), "Sem prazo", "期限なし", "No due date"), slate,
                QColor(0xF1, 0xF5, 0xF9), slate, std::nullopt, false};
    // A done task carries its own status text instead of a bucket label.
    if (b == u"done") return {task.statusLabel(), green, greenBg, slate, std::nullopt, false};
    // Buckets without a branch above, such as "next7" and "later", all read as on track.
    return {boardLabel(board, QStringLiteral("tasks_list_on_track"), "No prazo", "期限内", "On track"), green, greenBg, slate,
            std::nullopt, false};
}

const QList<BoardTab> &boardTabs() {
    static const QList<BoardTab> tabs = {
        {"mine", "tasks_scope_agenda", "Minhas tarefas", "マイタスク", "My tasks", 0xe1d0},
        {"personal", "tasks_scope_personal", "Pessoais", "個人", "Personal", 0xe19f},
        {"official", "tasks_scope_official", "Oficiais", "公式", "Official", 0xe529},
        {"team", "tasks_scope_team", "Equipe", "チーム", "Team", 0xe1a4},
        {"departments", "tasks_scope_departments", "Departamentos", "部署", "Departments", 0xe290},
        {"recurring", "tasks_recurrence_tab", "Recorrentes", "定期", "Recurring", 0xe146},
    };
    return tabs;
}

const QList<BoardPeriod> &boardPeriods() {
    static const QList<BoardPeriod> periods = {
        {"all", "all", "Todos", "すべて", "All"},
        {"daily", "tasks_period_daily", "Hoje", "今日", "Today"},
        {"weekly", "tasks_period_weekly", "Esta semana", "今週", "This week"},
        {"monthly", "tasks_period_monthly", "Este mês", "今月", "This month"},
    };
    return periods;
}

// The last cell has a null bucket, so test bucket for null before using it as text.
const QList<BoardKpi> &boardKpis() {
    static const QList<BoardKpi> kpis = {
        {"tasks_kpi_overdue", "Atrasadas", "期限切れ", "Overdue", "overdue", QColor(0xDC, 0x26, 0x26), "overdue", 0xe193},
        {"tasks_kpi_today", "Hoje", "今日", "Today", "today", QColor(0xEA, 0x58, 0x0C), "today", 0xe087},
        {"tasks_kpi_next7", "Próximos 7 dias", "7日以内", "Next 7 days", "next7", QColor(0x0F, 0x17, 0x2A), "next7", 0xe2b9},
        {"tasks_kpi_completed_month", "Concluídas", "完了", "Completed", "done_month", QColor(0x05, 0x96, 0x69), nullptr, 0xe07c},
    };
    return kpis;
}

QString statusFilterText(const TasksBoard *board, const QString &status) {
    if (status == u"open") return boardLabel(board, QStringLiteral("tasks_filter_open"), "Abertas", "未完了", "Open");
    if (status == u"all") return boardLabel(board, QStringLiteral("all"), "Todos", "すべて", "All");
    if (board)
        for (const CatalogEntry &e : board->statuses())
            if (e.key == status) return e.label;
    // Reached without a board or with a key its catalogue lacks.
    return status;
}

} // namespace zelto
