#pragma once
// The task board as the back office's work endpoint sends it: the board with
// its tasks, kanban columns, people, catalogues, counts and labels, and the
// recurring rules. Every reader is forgiving: a missing key or a value of the
// wrong type gives the default, never an error. Also the two readers of the
// server's colour texts ("#1D4ED8", "rgba(29,78,216,.12)").

#include "zelto/core/models/json_read.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelto {

// "#RGB" or "#RRGGBB" (the "#" optional) as an opaque colour; anything else the fallback.
QColor hexColor(const QString &text, QColor fallback = QColor::fromRgba(0xFF64748B));
// "rgb(r,g,b)" or "rgba(r,g,b,a)" anywhere in the text; a text starting with
// "#" goes through hexColor; anything else the fallback.
QColor rgbaColor(const QString &text, QColor fallback = QColor::fromRgba(0x1464748B));

// Every entry of a label map with its value read as text.
QHash<QString, QString> labelTexts(const Json &labels);

struct WorkPerson {
    qint64 id = 0;
    QString name;
    QString photo;
    QString department;
    static WorkPerson fromJson(const Json &map);
};

// One task of the board. The object is read once, when the task is made;
// copies share what was read.
class WorkTask {
public:
    explicit WorkTask(const Json &map = Json::object());

    const Json &raw() const { return d->raw; }
    qint64 id() const { return d->id; }
    const QString &title() const { return d->title; }
    const QString &description() const { return d->description; }
    const QString &status() const { return d->status; }  // "todo" when absent
    const QString &statusLabel() const { return d->statusLabel; }
    QColor statusAccent() const { return d->statusAccent; }
    QColor statusSurface() const { return d->statusSurface; }
    const QString &priorityLabel() const { return d->priorityLabel; }
    QColor priorityAccent() const { return d->priorityAccent; }
    QColor prioritySurface() const { return d->prioritySurface; }
    const QString &bucket() const { return d->bucket; }
    const QString &dueLabel() const { return d->dueLabel; }
    const QString &dueAt() const { return d->dueAt; }
    const QString &startAt() const { return d->startAt; }
    const QString &createdLabel() const { return d->createdLabel; }
    const QString &creatorName() const { return d->creatorName; }
    const QString &creatorPhoto() const { return d->creatorPhoto; }
    qint64 assignedId() const { return d->assignedId; }
    const QString &assignedName() const { return d->assignedName; }
    const QString &assignedPhoto() const { return d->assignedPhoto; }
    const QString &webUrl() const { return d->webUrl; }
    const QString &sourceUrl() const { return d->sourceUrl; }
    const QString &sourceLabel() const { return d->sourceLabel; }
    // "complete_source_url" when not empty, else "source_url".
    const QString &completeSourceUrl() const { return d->completeSourceUrl; }
    bool completeBlocked() const { return d->completeBlocked; }
    const QString &completeBlockMessage() const { return d->completeBlockMessage; }
    bool canComplete() const { return d->canComplete; }  // true when absent
    const QString &scopeLabel() const { return d->scopeLabel; }
    bool personal() const { return d->personal; }
    const QList<WorkPerson> &participants() const { return d->participants; }
    // The same record (copies of one read); two reads of equal JSON differ.
    bool operator==(const WorkTask &other) const { return d == other.d; }

private:
    struct Data {
        Json raw;
        qint64 id = 0, assignedId = 0;
        QString title, description, status, statusLabel, priorityLabel, bucket, dueLabel, dueAt, startAt,
            createdLabel, creatorName, creatorPhoto, assignedName, assignedPhoto, webUrl, sourceUrl, sourceLabel,
            completeSourceUrl, completeBlockMessage, scopeLabel;
        QColor statusAccent, statusSurface, priorityAccent, prioritySurface;
        bool completeBlocked = false, canComplete = true, personal = false;
        QList<WorkPerson> participants;
    };
    std::shared_ptr<const Data> d;
};

struct KanbanItem {
    qint64 taskId = 0;
    bool secondary = false;  // the person is a co-owner, not the one responsible
    bool operator==(const KanbanItem &) const = default;
};

// One person's column of the kanban view; its items name tasks by id.
class KanbanColumn {
public:
    explicit KanbanColumn(Json map = Json::object()) : raw_(std::move(map)) {}
    const Json &raw() const { return raw_; }
    qint64 userId() const;
    QString name() const;
    QString photo() const;
    qint64 overdue() const;
    QColor color() const;
    QList<KanbanItem> items() const;

private:
    Json raw_;
};

struct CatalogEntry {
    QString key;    // what the filter sends back
    QString label;  // what is shown
};

struct BoardDepartment {
    QString key;
    QString label;
    qint64 count = 0;
};

// One rule of the "recurring" action; the recurring list reads its keys.
class RecurringRule {
public:
    explicit RecurringRule(Json map = Json::object()) : raw_(std::move(map)) {}
    const Json &raw() const { return raw_; }

private:
    Json raw_;
};

// The answer of the "tasks" action.
class TasksBoard {
public:
    explicit TasksBoard(Json reply = Json::object());

    const Json &raw() const { return raw_; }
    const QList<WorkTask> &tasks() const { return tasks_; }
    const QList<KanbanColumn> &kanban() const { return kanban_; }
    const QList<WorkPerson> &people() const { return people_; }
    const QHash<QString, QString> &labels() const { return labels_; }

    // The server's label for `key` when present and not empty, else `fallback`.
    QString l(const QString &key, const QString &fallback) const;
    QList<CatalogEntry> statuses() const;
    QList<CatalogEntry> priorities() const;
    QList<BoardDepartment> departments() const;
    qint64 kpi(const char *key) const;
    qint64 count(const char *key) const;
    // The first task with `id`, or none.
    std::optional<WorkTask> byId(qint64 id) const;
    const Json &caps() const;
    bool canEdit() const;
    bool canKanban() const;
    bool canCreate() const;
    QString webUrl() const;
    QString cronMonth() const;
    QString today() const;

private:
    Json raw_;
    QList<WorkTask> tasks_;
    QList<KanbanColumn> kanban_;
    QList<WorkPerson> people_;
    QHash<QString, QString> labels_;
};

} // namespace zelto
