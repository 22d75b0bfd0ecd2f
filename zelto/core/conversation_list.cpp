/*
 * Merges updates into known conversations, sorts conversations by latest activity, counts unread
 * messages and defines the order of messages. The functions share no state and work on their
 * arguments alone. Merging goes through the JSON form of both records: the update is laid over the
 * known one, then known values that it would blank or shorten are put back.
 */
#include "zelto/core/conversation_list.h"

#include "zelto/core/models/json_read.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace zelto {

using json_fields::at;

// True for a strictly shorter leading part, such as "Sales" for "Sales Team"; an empty or equal
// name gives false.
bool isShorterName(const QString &candidate, const QString &known) {
    return !candidate.isEmpty() && candidate.size() < known.size() && known.startsWith(candidate);
}

Conversation mergeConversationUpdate(const Conversation &known, const Conversation &update) {
    // The known partner stays when the update has none, or has one with a blank name where the
    // known name is not blank.
    const bool keepOther =
        (known.otherUser && !update.otherUser) ||
        (update.otherUser && update.otherUser->name.trimmed().isEmpty() && known.otherUser &&
         !known.otherUser->name.trimmed().isEmpty());

    Json m = known.toJson();
    Json over = update.toJson();
    for (auto &[key, value] : over.items()) m[key] = std::move(value);

    if (update.lastMessagePreview.isEmpty()) m["last_message_preview"] = utf8(known.lastMessagePreview);
    if (update.source.isEmpty()) m["source"] = utf8(known.source);
    if (keepOther) {
        // Starts from the raw object, so that keys the typed form does not write survive; the
        // typed values then go on top.
        Json other = asMap(at(*known.raw, "other_user"));
        Json knownOther = known.otherUser->toJson();
        for (auto &[key, value] : knownOther.items()) other[key] = std::move(value);
        m["other_user"] = std::move(other);
    }
    if (isShorterName(update.name, known.name) ||
        (update.name.trimmed().isEmpty() && !known.name.trimmed().isEmpty()))
        m["name"] = utf8(known.name);
    if (update.groupPhotoUrl.isEmpty() && !known.groupPhotoUrl.isEmpty())
        m["group_photo_url"] = utf8(known.groupPhotoUrl);
    // Without a group name in the update, the known group object replaces the update's as a whole.
    if (groupNameFrom(*update.raw).isEmpty()) {
        const Json &group = at(*known.raw, "group");
        if (group.is_object()) m["group"] = group;
    }
    // Here the update's partner is kept and only its shortened name is replaced.
    if (!keepOther && known.otherUser && update.otherUser &&
        isShorterName(update.otherUser->name, known.otherUser->name)) {
        Json other = update.otherUser->toJson();
        other["name"] = utf8(known.otherUser->name);
        m["other_user"] = std::move(other);
    }
    return Conversation::fromJson(std::move(m));
}

bool newerActivity(const Conversation &a, const Conversation &b) { return a.lastMessageAt > b.lastMessageAt; }

QList<Conversation> sortConversations(QList<Conversation> list) {
    if (std::is_sorted(list.cbegin(), list.cend(), newerActivity)) return list;
    // The positions are sorted, so each record moves once rather than at
    // every step of the merge; the order is the stable sort's.
    const QList<Conversation> &view = list;
    // After the sort, order[i] is the old index of the record that belongs at i.
    std::vector<qsizetype> order(std::size_t(view.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&view](qsizetype a, qsizetype b) { return newerActivity(view[a], view[b]); });
    // The records move into their places within the list itself, one cycle of
    // the permutation after the other: no second list of the same size.
    Conversation *const data = list.data();
    std::vector<bool> placed(order.size(), false);
    for (qsizetype start = 0; start < qsizetype(order.size()); ++start) {
        if (placed[std::size_t(start)]) continue;
        placed[std::size_t(start)] = true;
        if (order[std::size_t(start)] == start) continue;
        Conversation first = std::move(data[start]);
        qsizetype at = start;
        // With A, B, C and order {2, 0, 1}: A is set aside, C moves to 0, B to 2, and A fills the
        // gap at 1, giving C, A, B.
        for (qsizetype from = order[std::size_t(at)]; from != start; from = order[std::size_t(at)]) {
            data[at] = std::move(data[from]);
            placed[std::size_t(from)] = true;
            at = from;
        }
        data[at] = std::move(first);
    }
    return list;
}

namespace {
bool positiveMarker(const Json &v) {
    // Unsigned values are read as such, since one above the signed range would turn negative.
    if (v.is_number_integer()) return v.is_number_unsigned() ? v.get<std::uint64_t>() > 0 : v.get<std::int64_t>() > 0;
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 0.5 truncates to 0 and does not count; neither do NaN and infinity.
        return std::isfinite(d) && std::trunc(d) > 0;
    }
    const auto parsed = parseIntText(asStr(v));
    return parsed && *parsed > 0;
}
} // namespace

bool hasUnreadMention(const Json &raw) {
    const Json &marker = json_fields::firstPresent(raw, {"unread_mention_count", "mention_unread_count", "unread_mentions"});
    // A marker of zero does not settle it: the flag below is still asked.
    if (!marker.is_null() && positiveMarker(marker)) return true;
    return asBool(at(raw, "has_unread_mention"));
}

UnreadCount countUnread(const QList<Conversation> &list, QSet<qint64> mentionIds, qint64 pendingExtra) {
    UnreadCount out;
    out.mentionIds = std::move(mentionIds);
    for (const Conversation &c : list) {
        if (c.unreadCount > 0) {
            out.total += c.unreadCount;
            // An unread conversation without a marker keeps a mention the caller already knew; a
            // read one loses it below.
            if (hasUnreadMention(*c.raw)) out.mentionIds.insert(c.id);
        } else {
            out.mentionIds.remove(c.id);
        }
    }
    out.total += pendingExtra;
    return out;
}

int compareMessages(const Message &a, const Message &b) {
    const bool aLocal = a.id < 1;
    const bool bLocal = b.id < 1;
    const bool aWaiting = aLocal && a.inOutbox();
    const bool bWaiting = bLocal && b.inOutbox();
    // Unsent outbox messages go last, whatever their time.
    if (aWaiting != bWaiting) return aWaiting ? 1 : -1;
    if (const int c = a.createdAt.compare(b.createdAt)) return c < 0 ? -1 : 1;
    // Messages without a server id at the same time are ordered by client id, so the result does
    // not depend on argument order.
    if (aLocal && bLocal) {
        const int c = a.clientMsgId.compare(b.clientMsgId);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // At equal times the server's message comes before the local one.
    if (aLocal != bLocal) return aLocal ? 1 : -1;
    return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

} // namespace zelto
