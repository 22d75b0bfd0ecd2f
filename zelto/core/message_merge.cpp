/*
 * Combines a window of messages from the server with the list a conversation already has, and
 * compares two such lists by what they show. mergeMessages first decides for the current messages
 * whether an incoming copy replaces them, they stay, or they go, then puts the survivors and the
 * window in one order. Until its last loop it handles pointers into `current`, `incoming` and
 * `rebuilt`, so none of these may move or lose elements meanwhile. That loop makes the copies and
 * carries local quotes and pin flags over to the incoming ones.
 */
#include "zelto/core/message_merge.h"

#include "zelto/core/conversation_list.h"
#include "zelto/core/read_positions.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

namespace zelto {

namespace {
// An empty object counts as no quote, the same as null.
bool hasReplyQuote(const Message &m) { return m.replyTo.is_object() && !m.replyTo.empty(); }
} // namespace

void keepLocalReply(Message &serverCopy, const Message &local) {
    if (serverCopy.deleted || hasReplyQuote(serverCopy) || !hasReplyQuote(local)) return;
    // If the server names message 12 as the one replied to and the local copy names 15, the local
    // quote belongs to another message and is not taken. A server id of 0 names none, so the local
    // id comes along with the quote.
    if (serverCopy.replyToMessageId > 0 && serverCopy.replyToMessageId != local.replyToMessageId) return;
    serverCopy.replyTo = local.replyTo;
    serverCopy.replyToMessageId = local.replyToMessageId;
}

QList<Message> mergeMessages(const QList<Message> &current, const QList<Message> &incoming,
                             const MergeOptions &options, MergeKept *kept) {
    // Read positions that the window shows on a newer message leave the local
    // copies; only the rebuilt ones are new objects (kept here, their addresses stable).
    const QHash<qint64, qint64> newest = newestReadPositions(incoming);
    std::deque<Message> rebuilt;

    // Incoming by id (a later one with the same id wins), their client ids and the window's floor.
    QHash<qint64, qsizetype> incomingAt;
    QSet<QString> serverClientIds;
    incomingAt.reserve(incoming.size());
    // An empty window leaves both bounds at their extremes, which is why keepBelow asks for a
    // non-empty one. With replaceWindow the local server messages then go, except those
    // publishedSince() finds.
    qint64 floor = std::numeric_limits<qint64>::max();
    qint64 top = std::numeric_limits<qint64>::min();
    for (qsizetype i = 0; i < incoming.size(); ++i) {
        const Message &m = incoming[i];
        incomingAt.insert(m.id, i);
        if (!m.clientMsgId.isEmpty()) serverClientIds.insert(m.clientMsgId);
        floor = std::min(floor, m.id);
        top = std::max(top, m.id);
    }
    const auto publishedSince = [&options, top](const Message &m) {
        // For a window of 90 to 100, a local 101 stays if it was not listed when the window was
        // asked for; if it was listed, this test does not save it.
        return options.listedWhenAsked && m.id > top && !options.listedWhenAsked->contains(m.id);
    };
    // History below the window stays only where the window meets it.
    const bool keepBelow = !incoming.isEmpty() &&
                           (!options.historyBelow || std::any_of(current.cbegin(), current.cend(), [floor](const Message &m) {
                               // With historyBelow and a window of 50 to 80, a local list of 1 to
                               // 30 does not meet it and goes. A list of 1 to 55 meets it, so 1 to
                               // 49 stay. Pending messages, whose ids are not above 0, do not
                               // count as a meeting.
                               return m.id > 0 && m.id >= floor;
                           }));

    struct Slot {
        qint64 id;
        const Message *local;  // a kept local server message, or
        qsizetype incoming;    // the index of an incoming one
    };
    std::vector<Slot> byId;
    byId.reserve(static_cast<std::size_t>(current.size() + incoming.size()));
    QHash<qint64, bool> localPinned;  // the local flag of messages the window carries
    // Local copies with a quote that incoming copies replace, by id and by client id.
    QHash<qint64, const Message *> quotedById;
    QHash<QString, const Message *> quotedByClientId;
    std::vector<const Message *> tail;  // pending messages and local call records
    for (const Message &original : current) {
        const Message *reconciled = &original;
        if (auto changed = withoutOlderPositions(original, newest)) reconciled = &rebuilt.emplace_back(std::move(*changed));
        const Message &m = *reconciled;
        if (m.id > 0) {
            if (incomingAt.contains(m.id)) {
                if (!options.pinned) localPinned.insert(m.id, m.isPinned);
                if (hasReplyQuote(m)) quotedById.insert(m.id, &m);
                continue;
            }
            // Without replaceWindow each local server message that the window lacks stays. With
            // it, for a window of 50 to 80, a local 60 missing from the window goes, while 40
            // stays if keepBelow holds.
            const bool kept = !options.replaceWindow || (keepBelow && m.id < floor) || publishedSince(m);
            if (kept) byId.push_back({m.id, &m, -1});
            continue;
        }
        if (!m.clientMsgId.isEmpty()) {
            // The server's copy takes the place of this pending message, so just its quote is
            // remembered for the last loop.
            if (m.id < 1 && serverClientIds.contains(m.clientMsgId) && hasReplyQuote(m))
                quotedByClientId.insert(m.clientMsgId, &m);
            // No incoming message has this client id, so the pending message stays, unless its
            // upload has just finished or it is neither in the outbox nor a call record.
            if (m.id < 1 && !serverClientIds.contains(m.clientMsgId) && m.clientMsgId != options.completedClientId &&
                (m.inOutbox() || m.isCallLog()))
                tail.push_back(&m);
        } else if (m.isCallLog() && !incomingAt.contains(m.id)) {
            // A call record without a client id can be matched by its id alone; one that the
            // window carries is not added twice.
            tail.push_back(&m);
        }
    }
    // Splits byId into two runs, kept local messages before this count and incoming ones after it.
    // No id occurs in both, since local messages with an incoming copy were skipped above.
    const auto keptCount = static_cast<std::ptrdiff_t>(byId.size());
    for (auto it = incomingAt.cbegin(); it != incomingAt.cend(); ++it) byId.push_back({it.key(), nullptr, it.value()});
    const auto lower = [](const Slot &a, const Slot &b) { return a.id < b.id; };
    // Local history usually comes in id order already; the window is small.
    if (!std::is_sorted(byId.begin(), byId.begin() + keptCount, lower))
        std::sort(byId.begin(), byId.begin() + keptCount, lower);
    // This run needs its sort each time, because a QHash is walked in no particular order.
    // inplace_merge requires both runs to be sorted.
    std::sort(byId.begin() + keptCount, byId.end(), lower);
    std::inplace_merge(byId.begin(), byId.begin() + keptCount, byId.end(), lower);

    std::vector<const Message *> order;
    order.reserve(byId.size() + tail.size());
    for (const Slot &s : byId) order.push_back(s.local ? s.local : &incoming[s.incoming]);
    order.insert(order.end(), tail.begin(), tail.end());
    // Stable, so messages that compareMessages() holds equal keep the order built above: by id,
    // with pending messages and local call records last.
    std::stable_sort(order.begin(), order.end(),
                     [](const Message *a, const Message *b) { return compareMessages(*a, *b) < 0; });

    if (kept) {
        // Kept messages are copied as they are: the same address is the same message.
        const Message *base = current.constData();
        // If message 4 of 10 (counted from 0) is replaced, head is 4 and tail is 5. If nothing
        // changed both are 10, so the two ends can overlap and their sum can exceed the list. A
        // message rebuilt for its read positions has another address and ends the count.
        const auto n = static_cast<qsizetype>(order.size());
        const qsizetype most = std::min(n, current.size());
        kept->head = 0;
        while (kept->head < most && order[kept->head] == base + kept->head) ++kept->head;
        kept->tail = 0;
        while (kept->tail < most && order[n - 1 - kept->tail] == base + current.size() - 1 - kept->tail) ++kept->tail;
    }

    QList<Message> out;
    out.reserve(static_cast<qsizetype>(order.size()));
    for (const Message *m : order) {
        out.push_back(*m);
        // The address tells an incoming message from a kept one. Kept messages are not touched,
        // pin flag included, so that the head and tail reported above hold true.
        if (m >= incoming.constData() && m < incoming.constData() + incoming.size()) {
            Message &copy = out.back();
            if (const Message *local = quotedById.value(copy.id))
                keepLocalReply(copy, *local);
            else if (const Message *pending = copy.clientMsgId.isEmpty() ? nullptr : quotedByClientId.value(copy.clientMsgId))
                keepLocalReply(copy, *pending);
            // A deleted message loses its pin whatever the known marks say. Otherwise known marks
            // decide, and without them the flag of the replaced local copy, or false for a message
            // new to the list.
            if (copy.deleted)
                copy.isPinned = false;
            else if (options.pinned)
                copy.isPinned = options.pinned->contains(copy.id);
            else
                copy.isPinned = localPinned.value(copy.id, false);
        }
    }
    return out;
}

namespace {

bool sameReaders(const QList<ReadReceipt> &a, const QList<ReadReceipt> &b) {
    if (a.size() != b.size()) return false;
    // Compares who has read, position by position: the same people in another order count as a
    // change, other receipt fields do not.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].userId != b[i].userId) return false;
    return true;
}

bool sameReactions(const QList<Reaction> &a, const QList<Reaction> &b) {
    // Relies on equal lengths, which sameShown() checks earlier in its chain; with 3 reactions
    // against 2 the index would run past the end of `b`.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].emoji != b[i].emoji || a[i].count != b[i].count || a[i].mine != b[i].mine) return false;
    return true;
}

// Message::key without building the text.
bool sameKey(const Message &x, const Message &y) {
    // A pending message is known by its client id, others by their id. A pending copy and its
    // server copy with id 12 therefore differ even when they share the client id, so a finished
    // send counts as a change.
    const bool local = !x.clientMsgId.isEmpty() && x.id < 1;
    if (local != (!y.clientMsgId.isEmpty() && y.id < 1)) return false;
    return local ? x.clientMsgId == y.clientMsgId : x.id == y.id;
}

bool sameShown(const Message &x, const Message &y) {
    // A field the message view starts to show has to be added here, or a change in it alone leaves
    // the lists equal. aiRuntime counts by its size, not its content.
    return x.pretranslation == y.pretranslation && sameKey(x, y) && x.body == y.body &&
           x.deleted == y.deleted && x.deleteAllUntil == y.deleteAllUntil && x.sendState == y.sendState &&
           x.readCount == y.readCount && x.readPositionCount == y.readPositionCount &&
           x.readPositions == y.readPositions && x.seenByOthers == y.seenByOthers && sameReaders(x.reads, y.reads) &&
           x.reactions.size() == y.reactions.size() && x.isPinned == y.isPinned &&
           x.attachmentUrl == y.attachmentUrl && x.attachmentThumbnailUrl == y.attachmentThumbnailUrl &&
           x.attachmentPath == y.attachmentPath && x.toolActivityRaw == y.toolActivityRaw && sameRich(x, y) &&
           x.aiRuntime.size() == y.aiRuntime.size() && sameReactions(x.reactions, y.reactions) && x.replyTo == y.replyTo;
}

} // namespace

bool sameList(const QList<Message> &a, const QList<Message> &b) {
    if (a.size() != b.size()) return false;
    // Compares by position, so the same messages in another order are a different list.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameShown(a[i], b[i])) return false;
    return true;
}

} // namespace zelto
