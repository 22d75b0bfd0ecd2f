/*
 * Reads the queue from loosely typed JSON and writes it back. An item holds only a pointer to its
 * map inside the received document, and its accessors look their keys up again on each call, so
 * parsing is just one walk over the list.
 */
#include "zelto/core/models/external_queue.h"

#include "zelto/core/models/conversation.h"

namespace zelto {

using fields::at;

qint64 ExternalQueueItem::threadId() const { return asInt(at(*raw, "thread_id")); }
qint64 ExternalQueueItem::conversationId() const { return asInt(at(*raw, "conversation_id")); }
QString ExternalQueueItem::kind() const { return asStr(at(*raw, "kind")); }
bool ExternalQueueItem::isParticipant() const { return asBool(at(*raw, "is_participant")); }
bool ExternalQueueItem::pending() const { return asBool(at(*raw, "pending")); }
QString ExternalQueueItem::lastMessageAt() const { return asStr(at(*raw, "last_message_at")); }
qint64 ExternalQueueItem::assignedUserId() const { return asInt(at(*raw, "assigned_user_id")); }
qint64 ExternalQueueItem::badge() const { return asInt(at(*raw, "badge")); }

QString ExternalQueueItem::siteStatus() const {
    // A missing, null or empty site_status, or the text "null", falls through to status.
    if (QString s = asStr(at(*raw, "site_status")); !s.isEmpty()) return s;
    return asStr(at(*raw, "status"));
}

QString ExternalQueueItem::flowBucket() const {
    return siteFlowBucket(siteStatus(), assignedUserId(), pending(), kind() != QLatin1String("site"));
}

std::optional<ExternalQueue> ExternalQueue::fromJson(const Json &v) {
    if (!v.is_object() || v.empty()) return std::nullopt;
    return fromJson(fields::share(v));
}

std::optional<ExternalQueue> ExternalQueue::fromJson(JsonPtr p) {
    if (!p || !p->is_object() || p->empty()) return std::nullopt;
    ExternalQueue q;
    const Json &items = asList(at(*p, "items"));
    // Each item pointer shares ownership of p while pointing at one element, so the whole document
    // lives as long as an item does. Entries that are no maps are dropped.
    for (const Json &item : items)
        if (item.is_object()) q.items.append(ExternalQueueItem{JsonPtr(p, &item)});
    q.pendingExtra = asInt(at(*p, "pending_extra"));
    return q;
}

Json ExternalQueue::toJson() const {
    Json list = Json::array();
    // The whole map is written, so keys that no accessor reads survive the round trip.
    for (const auto &item : items) list.push_back(*item.raw);
    Json out = Json::object();
    out["items"] = std::move(list);
    out["pending_extra"] = pendingExtra;
    return out;
}

} // namespace zelto
