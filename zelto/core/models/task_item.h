#pragma once
// A work task as the engine keeps it. Keys vary between the back office's
// endpoints, so every value is looked up under a list of aliases.

#include "zelto/core/models/json_read.h"

#include <QString>

#include <optional>

namespace zelto {

struct TaskItem {
    QString id;
    QString title;
    QString description;
    QString status = QStringLiteral("TODO");
    QString dueDate;
    QString siteUrl;
    QString priority;
    QString kind;
    QString assignedUserName;
    QString startAt;
    QString updatedAt;
    std::optional<qint64> assignedUserId;
    std::optional<qint64> createdByUserId;

    // `index` is the item's position in the server's list; it only makes up
    // an id for an item that has none.
    static TaskItem fromJson(const Json &m, qint64 index = 0);
    Json toJson() const;

    // "TODO", "DOING" or "DONE".
    static QString normalizeStatus(const QString &status);
};

} // namespace zelto
