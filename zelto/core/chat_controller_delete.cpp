// The engine's local side of deletions: deletion events on loaded message
// lists, conversations leaving every list, pinned marks and the
// unread-mention flag.

#include "zelto/core/chat_controller.h"

#include "zelto/core/api.h"
#include "zelto/core/message_delete.h"
#include "zelto/core/session.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {

// Applies deletions, pins and mention flags to local state. A deletion event is first recorded in
// confirmedDeletions and then applied to the loaded list, either as a deleted form or by removing
// the row. withConfirmedDeletions uses that record to correct incoming lists which still show such
// messages. Changed message lists are copied, published with force and scheduled for saving.
Q_LOGGING_CATEGORY(lcDelete, "zelto-deletions")

namespace {
// The event's own field wins and data is used only when it is null. The result refers into one of
// the arguments, so it must not outlive them.
const Json &deletionField(const Json &event, const Json &data, std::string_view key) {
    const Json &top = json_fields::at(event, key);
    return top.is_null() ? json_fields::at(data, key) : top;
}
} // namespace

void ChatController::applyDeletedEvent(qint64 conversationId, const Json &event, const Json &data) {
    if (conversationId <= 0) return;
    const QSet<qint64> ids = deletedEventIds(event, data);
    if (ids.isEmpty()) return;
    // Only the scope "me" is private; any other value, or none, is handled below as a deletion for
    // everyone.
    if (asStr(deletionField(event, data, "scope")) == QLatin1String("me")) {
        // Another user's private deletion is none of this client's business.
        const qint64 me = Session::I().userId();
        // Without the check on me, a signed-out id of 0 could match an event whose user_id reads
        // as 0.
        if (me > 0 && asInt(deletionField(event, data, "user_id")) == me) {
            noteConfirmedDeletions(conversationId, ids, false);
            removeLocally(conversationId, ids);
        }
        return;
    }
    noteConfirmedDeletions(conversationId, ids, true);
    markDeletedLocally(conversationId, ids);
    // A loaded list is synchronised with the server; without one, refreshing the conversation's
    // own entry is enough.
    if (hasMessageList(conversationId))
        startSyncConversation(conversationId, canMarkRead(conversationId));
    else
        framework::detach(refreshConversationMeta(conversationId), QStringLiteral("conversation meta"));
}

// The rows keep their places and only change to their deleted form, in contrast to removeLocally.
void ChatController::markDeletedLocally(qint64 conversationId, const QSet<qint64> &messageIds) {
    if (!hasMessageList(conversationId)) return;
    auto list = messagesFor(conversationId);
    const QList<Message> &current = list->value();
    // Messages already deleted don't count, so a repeated event neither notifies listeners nor
    // saves again.
    const auto pending = [&](const Message &m) { return !m.deleted && messageIds.contains(m.id); };
    if (std::none_of(current.cbegin(), current.cend(), pending)) return;
    QList<Message> next;
    next.reserve(current.size());
    for (const Message &m : current) next.push_back(pending(m) ? deletedForm(m, conversationId) : m);
    list->force(std::move(next));
    schedulePersist(conversationId);
}

void ChatController::removeLocally(qint64 conversationId, const QSet<qint64> &messageIds) {
    if (!hasMessageList(conversationId)) return;
    auto list = messagesFor(conversationId);
    const QList<Message> &current = list->value();
    const auto listed = [&](const Message &m) { return messageIds.contains(m.id); };
    if (std::none_of(current.cbegin(), current.cend(), listed)) return;
    QList<Message> next;
    next.reserve(current.size());
    for (const Message &m : current)
        if (!listed(m)) next.push_back(m);
    list->force(std::move(next));
    schedulePersist(conversationId);
}

// The stored flag is true for a deletion for everyone and false for one only for this user. False
// wins in either order: true followed by false gives false, and false followed by true stays
// false.
void ChatController::noteConfirmedDeletions(qint64 conversationId, const QSet<qint64> &messageIds, bool forEveryone) {
    QHash<qint64, bool> &known = confirmedDeletions[conversationId];
    for (const qint64 id : messageIds) {
        if (id <= 0) continue;
        // Gone for this user stays gone, also when it goes for everyone later.
        if (auto it = known.find(id); it != known.end()) *it = *it && forEveryone;
        else known.insert(id, forEveryone);
    }
}

// Returns the incoming list unchanged when nothing in it contradicts the record.
QList<Message> ChatController::withConfirmedDeletions(qint64 conversationId, const QList<Message> &incoming) const {
    const auto known = confirmedDeletions.constFind(conversationId);
    if (known == confirmedDeletions.constEnd()) return incoming;
    // A message gone for this user is affected even if it arrives marked deleted. One deleted for
    // everyone is affected only while it still arrives as not deleted.
    const auto affected = [&](const Message &m) {
        const auto it = known->constFind(m.id);
        return m.id > 0 && it != known->constEnd() && (!*it || !m.deleted);
    };
    if (std::none_of(incoming.cbegin(), incoming.cend(), affected)) return incoming;
    QList<Message> out;
    out.reserve(incoming.size());
    for (const Message &m : incoming) {
        // An affected message whose flag is false matches neither branch and is thereby left out.
        if (!affected(m)) out.push_back(m);
        else if (known->value(m.id)) out.push_back(deletedForm(m, conversationId));
    }
    return out;
}

QCoro::Task<void> ChatController::refreshConversationMeta(qint64 conversationId) {
    const int run = runGeneration_;
    try {
        auto call = Api::I().chat(QStringLiteral("conversation_meta"), Json{{"conversation_id", conversationId}});
        const Json reply = co_await std::move(call);
        // An answer that arrives after runGeneration_ has moved on belongs to an earlier run and
        // must not enter the current lists.
        if (run != runGeneration_) co_return;
        const Json &entry = asMap(json_fields::at(reply, "conversation"));
        if (!entry.empty()) upsertConversation(Conversation::fromJson(entry));
    } catch (...) {
        qCDebug(lcDelete) << "conversation_meta failed:" << framework::describeError(std::current_exception());
    }
}

// The id is removed from all three lists before recountUnread and persistWorkspace run, so neither
// works from lists that still hold it. The loaded messages are not touched here.
void ChatController::removeConversationLocally(qint64 conversationId) {
    if (conversationId <= 0) return;
    const auto without = [conversationId](const QList<Conversation> &list) {
        QList<Conversation> out;
        out.reserve(list.size());
        for (const Conversation &c : list)
            if (c.id != conversationId) out.push_back(c);
        return out;
    };
    conversations.force(without(conversations.value()));
    contextConversations.force(without(contextConversations.value()));
    QList<GroupItem> keptGroups;
    for (const GroupItem &g : groups.value())
        if (g.id() != conversationId) keptGroups.push_back(g);
    groups.force(std::move(keptGroups));
    recountUnread();
    framework::detach(persistWorkspace(), QStringLiteral("workspace"));
}

// The pinned set is updated even when the message is not in a loaded list; the edit below then
// simply finds nothing.
void ChatController::applyMessagePin(const Message &message, bool pinned) {
    QSet<qint64> &ids = pinnedMessages[message.conversationId];
    if (pinned)
        ids.insert(message.id);
    else
        ids.remove(message.id);
    editListedMessage(message, [pinned](Message &m) {
        // Returning false tells editListedMessage that there is nothing to publish or save.
        if (m.isPinned == pinned) return false;
        MessageChanges change;
        change.isPinned = pinned;
        m = m.copyWith(change);
        return true;
    });
}

// The callback edits a copy and must return whether it changed it. It runs only on rows with the
// same key, and the result is false when no list is loaded or no row changed.
bool ChatController::editListedMessage(const Message &message, const std::function<bool(Message &)> &edit) {
    const qint64 conversationId = message.conversationId;
    if (conversationId <= 0 || !hasMessageList(conversationId)) return false;
    auto list = messagesFor(conversationId);
    const QString key = message.key();
    QList<Message> next = list->value();
    bool changed = false;
    for (Message &m : next)
        if (m.key() == key && edit(m)) changed = true;
    if (!changed) return false;
    list->force(std::move(next));
    schedulePersist(conversationId);
    return true;
}

// Replaces matching rows but never adds one. Unlike editListedMessage, it creates the list if
// needed and publishes and saves even without a match.
void ChatController::setMessage(const Message &message) {
    const qint64 conversationId = message.conversationId;
    if (conversationId <= 0) return;
    auto list = messagesFor(conversationId);
    const QString key = message.key();
    QList<Message> next = list->value();
    for (Message &m : next)
        if (m.key() == key) m = message;
    list->force(std::move(next));
    schedulePersist(conversationId);
}

void ChatController::setMentionUnread(qint64 conversationId, bool unread) {
    if (mentionUnreadIds.value().contains(conversationId) == unread) return;
    QSet<qint64> next = mentionUnreadIds.value();
    if (unread)
        next.insert(conversationId);
    else
        next.remove(conversationId);
    // The new set is saved before it is published and moved away.
    saveMentionUnread(next);
    mentionUnreadIds.force(std::move(next));
}

} // namespace zelto
