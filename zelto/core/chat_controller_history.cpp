// Older history a page at a time, the end-of-list state that decides read
// marks, and deleting messages for everyone or for me: the list changes at
// once and what the server did not delete comes back in place.

#include "zelto/core/chat_controller.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/core/conversation_list.h"
#include "zelto/core/message_delete.h"
#include "zelto/l10n/tr.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {

// Pages back through history, tracks whether the reader is at the end of a list, and carries out
// deletions. deleteMessages changes the list before asking the server, keeps copies of the
// originals, and then either confirms the result or puts messages back through restoreMessages.
// Both network methods remember runGeneration_ before waiting and leave the lists alone if it has
// changed.
Q_LOGGING_CATEGORY(lcHistory, "zelto-history")

using json_fields::at;

// ---- older history

bool ChatController::hasMoreHistory(qint64 conversationId) const { return moreHistory.value(conversationId, false); }

QCoro::Task<void> ChatController::loadOlder(qint64 conversationId) {
    // Only one page per conversation loads at a time; a second call during the wait returns at
    // once.
    if (loadingOlder_.contains(conversationId) || !hasMoreHistory(conversationId)) co_return;
    const QList<Message> &current = messagesFor(conversationId)->value();
    // The first message with a positive id serves as the cursor, which relies on the list running
    // from oldest to newest. The iterator is read only before the wait, since the list may be
    // replaced during it.
    const auto oldest = std::find_if(current.cbegin(), current.cend(), [](const Message &m) { return m.id > 0; });
    if (oldest == current.cend()) co_return;
    loadingOlder_.insert(conversationId);
    const int run = runGeneration_;
    try {
        Json params{{"conversation_id", conversationId},
                    {"before_message_id", oldest->id},
                    {"before_ts", utf8(oldest->createdAt)},
                    {"limit", kOlderPage},
                    {"full_messages", 1}};
        auto call = Api::I().chat(QStringLiteral("load_older_messages"), std::move(params));
        const Json answer = co_await std::move(call);
        if (run == runGeneration_) {
            QList<Message> page;
            for (const Json &m : asList(at(answer, "messages")))
                if (m.is_object()) page << Message::fromJson(m, conversationId);
            // The flag is stored even for an empty page, so the server can end the paging without
            // sending messages.
            moreHistory.insert(conversationId, asBool(at(answer, "has_more_history")));
            if (!page.isEmpty()) mergeMessages(conversationId, page);
        }
    } catch (...) {
        qCDebug(lcHistory) << "history of" << conversationId
                           << "failed:" << framework::describeError(std::current_exception());
    }
    // This runs after success and failure alike, so a failed page can be asked for again. A load
    // from an earlier run leaves the mark alone, as it may belong to a newer load.
    if (run == runGeneration_) loadingOlder_.remove(conversationId);
}

// ---- end of the list

void ChatController::setAtEnd(qint64 conversationId, bool atEnd) {
    if (!atEnd) {
        awayFromEnd.insert(conversationId);
        return;
    }
    // remove tells whether the reader had been away, so only a real return to the end can start a
    // sync; repeated calls with true do nothing.
    if (!awayFromEnd.remove(conversationId) || !canMarkRead(conversationId)) return;
    const auto c = conversation(conversationId);
    if (c && c->unreadCount > 0) startSyncConversation(conversationId, true);
}

// ---- deletion

QCoro::Task<int> ChatController::deleteMessages(qint64 conversationId, QList<Message> messages, bool forEveryone) {
    QHash<qint64, Message> restoreCopies;
    QSet<qint64> ids;
    for (const Message &m : messages)
        if (MessageDeletePolicy::canDelete(m)) {
            // Messages the policy forbids are left out silently, and a full copy of each remaining
            // one is kept for a later restore.
            ids.insert(m.id);
            restoreCopies.insert(m.id, m);
        }
    if (ids.isEmpty()) co_return 0;
    if (forEveryone)
        markDeletedLocally(conversationId, ids);
    else
        removeLocally(conversationId, ids);

    const int run = runGeneration_;
    try {
        Json idList = Json::array();
        // The set has no order, so the ids are taken from messages in the caller's order without
        // repeats: 5, 5, 7 is sent as 5, 7.
        for (const Message &m : messages)
            if (ids.contains(m.id) && std::find(idList.begin(), idList.end(), Json(m.id)) == idList.end())
                idList.push_back(m.id);
        Json params{{"conversation_id", conversationId},
                    {"message_ids", std::move(idList)},
                    {"scope", forEveryone ? "all" : "me"},
                    {"client", utf8(QStringLiteral("zelto-qt/") + appVersion + QStringLiteral(" Windows"))}};
        auto call = Api::I().chat(QStringLiteral("delete_messages"), std::move(params));
        const Json answer = co_await std::move(call);
        if (run != runGeneration_) co_return 0;
        MessageDeletePolicy::apply(at(answer, "message_delete"));

        QSet<qint64> deleted;
        for (const Json &v : asList(at(answer, "deleted"))) deleted.insert(asInt(v));
        // What the server deleted stays so, whatever answer under way still shows it.
        noteConfirmedDeletions(conversationId, ids & deleted, forEveryone);
        // The change is applied again because a sync or merge during the wait may have brought the
        // messages back.
        if (forEveryone)
            markDeletedLocally(conversationId, ids & deleted);
        else
            removeLocally(conversationId, ids & deleted);
        // With 1, 2, 3 requested and 2, 3, 9 reported deleted, 2 and 3 are confirmed, 1 is
        // restored and 9 is ignored.
        const QSet<qint64> kept = ids - deleted;
        if (!kept.isEmpty()) {
            restoreMessages(conversationId, kept, restoreCopies);
            QString reason;
            const Json &failed = asList(at(answer, "failed"));
            // The user sees one reason: the message of the first failed entry that is an object,
            // then the answer's own message, then a fixed text.
            if (const auto first = std::find_if(failed.begin(), failed.end(), [](const Json &f) { return f.is_object(); });
                first != failed.end())
                reason = asStr(at(*first, "message"));
            if (reason.isEmpty()) reason = asStr(at(answer, "message"));
            if (reason.isEmpty()) reason = zelto::tr("Não foi possível apagar.", "削除できませんでした。", "Could not delete.");
            say(reason);
        }

        // The server's copies replace rows with the same id and add none. This comes after the
        // restore, so they win over the restored originals.
        QHash<qint64, Message> updated;
        for (const Json &m : asList(at(answer, "messages")))
            if (m.is_object())
                if (Message copy = Message::fromJson(m, conversationId); copy.id > 0) updated.insert(copy.id, copy);
        if (!updated.isEmpty()) {
            auto list = messagesFor(conversationId);
            QList<Message> next = list->value();
            for (Message &m : next)
                if (const auto it = updated.constFind(m.id); it != updated.constEnd()) m = *it;
            list->force(std::move(next));
            schedulePersist(conversationId);
        }
        for (const Json &c : asList(at(answer, "conversations")))
            if (c.is_object()) upsertConversation(Conversation::fromJson(c));
        co_return static_cast<int>((ids & deleted).size());
    } catch (const ApiException &e) {
        if (run != runGeneration_) co_return 0;
        // With no usable answer, every requested message comes back, not just some of them.
        restoreMessages(conversationId, ids, restoreCopies);
        // Status 0 is treated as having no connection and gets its own advice to try again.
        say(e.status == 0 ? zelto::tr("Sem conexão: nada foi apagado. Tente de novo.",
                                      "接続がないため削除されていません。もう一度お試しください。",
                                      "No connection: nothing was deleted. Try again.")
                          : zelto::tr("Não foi possível apagar.", "削除できませんでした。", "Could not delete."));
    } catch (...) {
        if (run != runGeneration_) co_return 0;
        restoreMessages(conversationId, ids, restoreCopies);
        say(zelto::tr("Não foi possível apagar.", "削除できませんでした。", "Could not delete."));
    }
    co_return 0;
}

// Puts the saved copies back whichever way the messages were hidden, creating the list if there is
// none.
void ChatController::restoreMessages(qint64 conversationId, const QSet<qint64> &ids,
                                     const QHash<qint64, Message> &copies) {
    auto list = messagesFor(conversationId);
    QList<Message> next;
    next.reserve(list->value().size() + ids.size());
    QSet<qint64> present;
    for (const Message &m : list->value()) {
        const auto copy = copies.constFind(m.id);
        // Messages deleted for everyone are still listed in their deleted form, so the copy takes
        // over that row.
        if (ids.contains(m.id) && copy != copies.constEnd()) {
            next.push_back(*copy);
            present.insert(m.id);
        } else {
            next.push_back(m);
        }
    }
    // Messages removed for this user have no row left and are appended in the set's arbitrary
    // order. The sort then puts them in place: with 4 and 6 listed, a restored 5 is added last and
    // ends up between them, if compareMessages orders them so.
    for (qint64 id : ids)
        if (!present.contains(id))
            if (const auto copy = copies.constFind(id); copy != copies.constEnd()) next.push_back(*copy);
    std::stable_sort(next.begin(), next.end(), [](const Message &a, const Message &b) { return compareMessages(a, b) < 0; });
    list->force(std::move(next));
    schedulePersist(conversationId);
}

} // namespace zelto
