#pragma once
// The queue of outside conversations waiting for staff: website visitor chats
// (kind "site") and customer portal threads (any other kind).

#include "zelto/core/models/record_fields.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelto {

struct ExternalQueueItem {
    // The item's map as received; never null.
    JsonPtr raw = fields::emptyMap();

    qint64 threadId() const;
    qint64 conversationId() const;
    QString kind() const;
    bool isParticipant() const;
    bool pending() const;
    QString lastMessageAt() const;
    qint64 assignedUserId() const;
    QString siteStatus() const;
    qint64 badge() const;
    QString flowBucket() const;

    Json toJson() const { return *raw; }
};

struct ExternalQueue {
    QList<ExternalQueueItem> items;
    qint64 pendingExtra = 0;

    // None for a missing queue, a value that is no map, or an empty map.
    static std::optional<ExternalQueue> fromJson(const Json &v);
    static std::optional<ExternalQueue> fromJson(JsonPtr v);
    Json toJson() const;
};

} // namespace zelto
