/*
 * Reads a group's values from its JSON map on each call, falling back to a second source for some,
 * and turns the map into a Conversation.
 */
#include "zelto/core/chat_types.h"

#include "zelto/core/models/json_read.h"

namespace zelto {

using json_fields::at;

qint64 GroupItem::id() const {
    qint64 v = asInt(at(*raw, "conversation_id"));
    if (v == 0) v = asInt(at(*raw, "id"));
    // An id of -42 comes out as 42.
    return v < 0 ? -v : v;
}

QString GroupItem::name() const {
    const QString n = asStr(at(*raw, "name")).trimmed();
    return n.isEmpty() ? groupNameFrom(*raw) : n;
}

QString GroupItem::photoUrl() const { return groupPhotoFrom(*raw); }
QString GroupItem::preview() const { return asStr(at(*raw, "last_message_preview")); }

QString GroupItem::lastAt() const {
    const QString last = asStr(at(*raw, "last_message_at"));
    return last.isEmpty() ? asStr(at(*raw, "updated_at")) : last;
}

qint64 GroupItem::unread() const { return asInt(at(*raw, "unread_count")); }
bool GroupItem::muted() const { return asBool(at(*raw, "muted")); }

Conversation GroupItem::toConversation() const {
    // Works on a copy so that raw stays unchanged. The resolved values are written back under the
    // keys set below, so a map with only "updated_at" still reaches fromJson() with a
    // "last_message_at".
    Json m = *raw;
    m["id"] = id();
    m["type"] = "group";
    m["name"] = name().toStdString();
    m["group_photo_url"] = photoUrl().toStdString();
    m["last_message_preview"] = preview().toStdString();
    m["last_message_at"] = lastAt().toStdString();
    m["unread_count"] = unread();
    m["muted"] = muted();
    return Conversation::fromJson(std::move(m));
}

} // namespace zelto
