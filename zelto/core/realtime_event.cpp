/*
 * Sorts one realtime event into an action plus the fields that action needs. readRealtimeEvent
 * settles the type and conversation id through firstText and parseDecimal, then walks an ordered
 * chain of tests. A match returns at once, save for conversation_read, which goes on to the
 * general conversation case. Exact types come first, then looser text matches, then any event with
 * a conversation id, and last the workspace refresh, so a new type has to stand before the broader
 * tests that would catch it.
 */
#include "zelto/core/realtime_event.h"

#include "zelto/core/models/json_read.h"

#include <limits>

namespace zelto {

using json_fields::at;

namespace realtime_keys {

namespace {
// The fallback is static so that the returned reference, and the pointer kept in
// RealtimeEvent::data, stays valid after the call.
const Json &dataOf(const Json &event) {
    static const Json empty = Json::object();
    const Json &d = at(event, "data");
    return d.is_object() ? d : empty;
}
} // namespace

// Key order outranks level: with keys "type", "event", the event {"event":"a","data":{"type":"b"}}
// gives "b", because "type" is tried at both levels before "event".
QString firstText(const Json &event, std::initializer_list<std::string_view> keys) {
    const Json &data = dataOf(event);
    for (const std::string_view key : keys) {
        QString text = asStr(at(event, key));
        if (text.isEmpty()) text = asStr(at(data, key));
        if (!text.isEmpty()) return text;
    }
    return {};
}

// Only null falls through to "data"; an empty string at the top level counts as a value here,
// unlike in firstText.
const Json &topThenData(const Json &event, std::string_view key) {
    const Json &top = at(event, key);
    return top.is_null() ? at(dataOf(event), key) : top;
}

std::optional<qint64> parseDecimal(const QString &text) {
    qsizetype i = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative) i = 1;
    if (i >= text.size()) return std::nullopt;
    quint64 value = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        const quint64 digit = quint64(c.unicode() - '0');
        // Tests for overflow before multiplying. For 9223372036854775808 the last step has value
        // 922337203685477580 and digit 8: the positive limit gives (limit - 8) / 10 =
        // 922337203685477579, so it is refused, while the negative limit, one higher, lets it
        // through.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // The lowest qint64 has no positive counterpart, so it is returned directly instead of being
    // negated.
    if (negative) return value == quint64(std::numeric_limits<qint64>::max()) + 1 ? std::numeric_limits<qint64>::min()
                                                                                 : -qint64(value);
    return qint64(value);
}

} // namespace realtime_keys

namespace {

using realtime_keys::firstText;
using realtime_keys::parseDecimal;
using realtime_keys::topThenData;

bool containsAny(const QString &type, std::initializer_list<const char *> words) {
    for (const char *w : words)
        if (type.contains(QLatin1String(w))) return true;
    return false;
}

// The user of a profile or presence event and its id.
void readUser(const Json &event, RealtimeEvent &out) {
    out.user = asMap(topThenData(event, "user"));
    out.userId = asInt(at(out.user, "id"));
    if (out.userId == 0) out.userId = asInt(at(event, "user_id"));
    if (out.userId == 0) out.userId = asInt(at(*out.data, "user_id"));
}

// The user's value of `key`, else the top-level one, else the one under "data".
QString userText(const Json &event, const RealtimeEvent &e, std::string_view key) {
    QString s = asStr(at(e.user, key));
    if (s.isEmpty()) s = asStr(at(event, key));
    if (s.isEmpty()) s = asStr(at(*e.data, key));
    return s;
}

// With myUserId 3, reader 7 and message_id 50, both messageId and seenUpTo become 50. If the
// reader is 3, own is true, messageId stays 50 and seenUpTo is 0.
RealtimeEvent::Read readPositions(const Json &event, const RealtimeEvent &e, qint64 myUserId) {
    RealtimeEvent::Read r;
    r.own = parseDecimal(firstText(event, {"user_id"})) == myUserId;
    r.reader = asInt(topThenData(event, "user_id"));
    const Json *candidates[] = {&at(event, "message_id"), &at(*e.data, "message_id"), &at(event, "last_read_message_id"),
                                &at(*e.data, "last_read_message_id")};
    for (const Json *v : candidates)
        if (!v->is_null()) {
            r.messageId = asInt(*v);
            break;
        }
    // Must run before messageId is cleared below, since it takes that value first and turns to
    // last_message_id only without a positive one.
    r.seenUpTo = r.messageId >= 1 ? r.messageId : asInt(topThenData(event, "last_message_id"));
    if (r.reader <= 0 || r.messageId <= 0) r.messageId = 0;
    if (r.reader <= 0 || r.reader == myUserId || r.seenUpTo <= 0) r.seenUpTo = 0;
    return r;
}

} // namespace

RealtimeEvent readRealtimeEvent(const Json &event, qint64 myUserId) {
    using A = RealtimeEvent::Action;
    RealtimeEvent e;
    // Points into `event` or at the static empty object, so the event must outlive every use of
    // the result's data.
    e.data = &realtime_keys::dataOf(event);
    e.type = firstText(event, {"type", "event", "action"});
    // Only the first non-empty text is parsed: a conversation_id of "abc" gives none even when
    // chat_id holds "5".
    e.conversationId = parseDecimal(firstText(event, {"conversation_id", "chat_id", "room_id"}));
    const qint64 conv = e.conversationId.value_or(0);
    const QString &type = e.type;

    // Tested before the type, so a deleted flag wins over whatever the event calls itself.
    // Conversation 12 with deleted_ids [0, 15] yields 12 and 15.
    if (conv > 0 && asBool(topThenData(event, "deleted"))) {
        e.action = A::RemoveConversations;
        e.removedIds << conv;
        const Json &more = topThenData(event, "deleted_ids");
        if (more.is_array())
            for (const Json &v : more)
                if (const qint64 id = asInt(v); id > 0) e.removedIds << id;
        return e;
    }

    if (type == QLatin1String("message_deleted")) {
        if (conv > 0) e.action = A::MessageDeleted;
        return e;
    }
    if (type == QLatin1String("message_media_updated")) {
        e.action = A::MediaUpdated;
        e.messageId = asInt(topThenData(event, "message_id"));
        e.attachmentMedia = asMap(topThenData(event, "attachment_media"));
        return e;
    }
    if (type == QLatin1String("message_blocks_updated")) {
        e.action = A::BlocksUpdated;
        e.messageId = asInt(topThenData(event, "message_id"));
        e.rich = asMap(topThenData(event, "rich"));
        const Json &body = json_fields::has(event, "body") ? at(event, "body") : at(*e.data, "body");
        // An unset body means that the event brought none, which differs from an empty text.
        if (!body.is_null()) e.body = asStr(body);
        return e;
    }
    if (type == QLatin1String("location_update")) {
        e.action = A::LocationUpdate;
        // Starts from "data" and lays the top-level keys over it: lat 1 beside data {lat 2, lng 3}
        // gives lat 1, lng 3. "data" itself is left out so the result stays flat.
        Json merged = *e.data;
        if (event.is_object())
            for (const auto &[key, value] : event.items())
                if (key != "data") merged[key] = value;
        e.location = std::move(merged);
        return e;
    }
    if (type == QLatin1String("translation_prefs_updated")) {
        e.action = A::TranslationPrefs;
        return e;
    }
    if (type == QLatin1String("media_autodl_prefs_updated")) {
        e.action = A::MediaAutoDownload;
        return e;
    }
    if (type == QLatin1String("reply_mode_updated")) {
        e.action = A::ReplyMode;
        return e;
    }
    if (type == QLatin1String("user_profile_updated") || type == QLatin1String("presence_updated")) {
        const bool presence = type == QLatin1String("presence_updated");
        e.action = presence ? A::Presence : A::UserProfile;
        readUser(event, e);
        if (presence && e.userId > 0) {
            e.presence = userText(event, e, "presence");
            e.manualStatus = userText(event, e, "manual_status");
        }
        return e;
    }
    if (type == QLatin1String("agent_stream")) {
        e.streamConversationId = asInt(topThenData(event, "stream_conversation_id"));
        if (e.streamConversationId > 0) e.action = A::AgentStream;
        return e;
    }
    if (type == QLatin1String("hello") || type.contains(QLatin1String("pong"))) return e;

    // No return here: the event goes on to SyncConversation below, carrying these positions along.
    if (type == QLatin1String("conversation_read") && conv > 0) e.read = readPositions(event, e, myUserId);

    // Stands before the conversation case, so typing never asks for a sync; without a parsable id
    // it stays Ignore.
    if (type.contains(QLatin1String("typing"))) {
        if (e.conversationId) e.action = A::Activity;
        return e;
    }
    if (type.startsWith(QLatin1String("call:")) || type.startsWith(QLatin1String("call_"))) {
        e.action = A::Call;
        return e;
    }
    if (conv > 0) {
        e.action = A::SyncConversation;
        if (type == QLatin1String("message_created")) {
            e.messageCreated = true;
            e.senderId = parseDecimal(firstText(event, {"sender_id", "user_id"}));
        }
        return e;
    }
    // Reached only without a positive conversation id. An untyped event refreshes too, while a
    // type holding none of these words is ignored.
    if (type.isEmpty() ||
        containsAny(type, {"presence", "state", "conversation", "group", "assign", "archive", "resolve", "transfer", "workspace"}))
        e.action = A::RefreshWorkspace;
    return e;
}

} // namespace zelto
