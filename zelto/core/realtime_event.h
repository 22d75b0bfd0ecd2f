#pragma once
// How the engine reads one realtime event: its type, its conversation and
// what it asks for, decided without I/O. The engine's dispatcher then carries
// the decision out. Keys may stand at the top level or under "data" (only when
// that is an object); the top level wins. Nothing here throws on odd input.

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace zelto {

using Json = nlohmann::ordered_json;

struct RealtimeEvent {
    enum class Action {
        Ignore,
        RemoveConversations,  // removedIds
        MessageDeleted,       // conversationId
        MediaUpdated,         // messageId, attachmentMedia
        BlocksUpdated,        // messageId, rich, body
        LocationUpdate,       // location
        TranslationPrefs,
        MediaAutoDownload,
        ReplyMode,
        UserProfile,          // userId, user
        Presence,             // userId, user, presence, manualStatus
        AgentStream,          // streamConversationId
        Activity,             // conversationId (may be 0)
        Call,
        SyncConversation,     // conversationId; senderId for "message_created"; read for "conversation_read"
        RefreshWorkspace,
    };

    // A "conversation_read" event's effects before its conversation is re-synced.
    struct Read {
        bool own = false;           // read by the signed-in user: withdraw the notification
        qint64 reader = 0;
        qint64 messageId = 0;       // advances the reader's position when both are above 0
        qint64 seenUpTo = 0;        // marks own messages seen when another reader read them
    };

    Action action = Action::Ignore;
    QString type;
    std::optional<qint64> conversationId;
    QList<qint64> removedIds;
    qint64 messageId = 0;
    Json attachmentMedia = Json::object();
    Json rich = Json::object();
    std::optional<QString> body;
    Json location = Json::object();
    qint64 userId = 0;
    Json user = Json::object();
    QString presence;
    QString manualStatus;
    qint64 streamConversationId = 0;
    std::optional<qint64> senderId;
    bool messageCreated = false;
    std::optional<Read> read;
    const Json *data = nullptr;  // the event's "data" object, or an empty object
};

// Reads `event` (any JSON value; non-objects read as empty). `myUserId` is the
// signed-in user's id, 0 when nobody is signed in.
RealtimeEvent readRealtimeEvent(const Json &event, qint64 myUserId);

namespace realtime_keys {
// The first non-empty text among `keys`, each tried at the top level, then under "data".
QString firstText(const Json &event, std::initializer_list<std::string_view> keys);
// The top-level value when present and not null, else the value under "data".
const Json &topThenData(const Json &event, std::string_view key);
// A decimal integer text (optional minus sign, digits only); none otherwise.
std::optional<qint64> parseDecimal(const QString &text);
} // namespace realtime_keys

} // namespace zelto
