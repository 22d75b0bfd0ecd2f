#pragma once
// What the task board asks for and how it reads what it got: the query
// state with its defaults and the request it makes, whether the filters
// differ from theirs, which tasks a board shows while completions are under
// way, the board's labels, and the fixed tables of the header (scope tabs,
// periods, KPI cells) and of the due buckets. No widgets here.

#include "zelto/api/work_api.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zelto {

// The board's query fields, in their first state.
struct TaskBoardQuery {
    QString tab = QStringLiteral("mine");       // mine, personal, official, team, departments, recurring
    QString period = QStringLiteral("all");     // all, daily, weekly, monthly
    QString view = QStringLiteral("list");      // list, cronograma, kanban
    QString status = QStringLiteral("open");    // open, all, or a status catalogue key
    QString priority;                           // empty: all
    QString dueBucket;                          // empty, overdue, today, next7, later, unscheduled
    QString archive = QStringLiteral("hide");   // hide, only, all
    QString query;                              // search text as typed
    qint64 assignedUserId = 0;                  // the team tab's person; 0: everybody
    QString department;                         // the departments tab's department; empty: all
    QString cronMonth;                          // "yyyy-MM" of the timeline

    // The board request's entries, in their order (WorkApi adds action and ui_lang).
    WorkQuery params() const;
    // Whether the filters button shows as active.
    bool filtersActive() const;
    bool operator==(const TaskBoardQuery &) const = default;
};

// Which tasks the board shows while tasks completed here wait for a fresh board.
struct TaskVisibility {
    QString status;
    QSet<qint64> doneIds;
    // False for the "all" and "done" filters, where completed tasks stay.
    bool hidesDone() const;
    bool shown(qint64 taskId) const;
    QList<WorkTask> visible(const QList<WorkTask> &tasks) const;
};

// The board's label for `key` when a board is loaded and the label is not
// empty, else the text of the app language.
QString boardLabel(const TasksBoard *board, const QString &key, const char *pt, const char *ja, const char *en);

// How a due bucket shows: its chip, the due line's icon colour, the row tint.
struct BucketStyle {
    QString chipText;
    QColor chipFg;
    QColor chipBg;
    QColor iconColor;
    std::optional<QColor> rowTint;
    bool overdueIcon = false;
};
BucketStyle bucketStyle(const TasksBoard *board, const WorkTask &task);

// Scope tabs, periods and KPI cells of the header, in their order.
struct BoardTab {
    const char *key;
    const char *labelKey;
    const char *pt, *ja, *en;
    char32_t icon;
};
const QList<BoardTab> &boardTabs();
struct BoardPeriod {
    const char *key;
    const char *labelKey;
    const char *pt, *ja, *en;
};
const QList<BoardPeriod> &boardPeriods();
struct BoardKpi {
    const char *labelKey;
    const char *pt, *ja, *en;
    const char *payloadKey;
    QColor accent;
    const char *bucket;  // null: the cell has no tap
    char32_t icon;
};
const QList<BoardKpi> &boardKpis();

// The text of the current status filter: "open" and "all" by their labels,
// a catalogue key by its label, else the key itself.
QString statusFilterText(const TasksBoard *board, const QString &status);

// The wide layout starts at this width (logical pixels).
inline constexpr int kBoardWideFrom = 900;
inline bool boardIsWide(int width) { return width >= kBoardWideFrom; }

} // namespace zelto
