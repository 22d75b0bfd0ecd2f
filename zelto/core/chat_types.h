#pragma once
// Small values the conversation engine publishes: group entries of the
// bootstrap, the stale-sync marker, live activity entries and the state of
// the media catalog panel.

#include "zelto/core/models/conversation.h"
#include "zelto/core/models/message_parts.h"
#include "zelto/core/models/record_fields.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zelto {

// One map of the bootstrap's "groups" list, held unchanged.
struct GroupItem {
    JsonPtr raw = fields::emptyMap();

    explicit GroupItem(JsonPtr map = fields::emptyMap()) : raw(map ? std::move(map) : fields::emptyMap()) {}

    // "conversation_id", else "id"; a negative value made positive.
    qint64 id() const;
    // "name" trimmed, else the name derived from the map.
    QString name() const;
    QString photoUrl() const;
    QString preview() const;
    // "last_message_at", else "updated_at".
    QString lastAt() const;
    qint64 unread() const;
    bool muted() const;
    // A group conversation read from a copy of the map with the values above.
    Conversation toConversation() const;
};

// The bootstrap failed; carries the time of the last successful sync.
struct SyncStale {
    qint64 lastSuccessAt = 0;  // ms since the epoch; 0 for never
    bool operator==(const SyncStale &) const = default;
};

// Someone typing, recording or an agent at work in a conversation.
struct Activity {
    qint64 userId = 0;
    QString userName;
    QString phase;
    qint64 expiresAt = 0;  // ms since the epoch
    QString userAvatarUrl;
    QString text;          // the reply streamed so far; empty for plain activity
    bool ended = false;    // ended, its streamed text still shown
    bool isAgent = false;
    QMap<QString, QString> labels;     // language code -> the phase's label
    Json meta = Json::object();
    qint64 startedAt = 0;  // ms since the epoch
    qint64 etaAt = 0;      // ms since the epoch; 0 for none
    QMap<QString, QString> etaLabels;  // "{n}" stands for the minutes left
    QMap<QString, QString> lateLabels;
    bool operator==(const Activity &) const = default;
};

// What the media catalog panel shows.
struct MediaCatalogState {
    QString kind = QStringLiteral("emoji");  // "emoji", "gif" or "sticker"
    QString query;
    QString category;
    QList<MediaItem> items;
    std::optional<qint64> cursor;
    bool hasMore = false;
    bool loading = false;
    bool error = false;
    bool operator==(const MediaCatalogState &) const = default;
};

} // namespace zelto
