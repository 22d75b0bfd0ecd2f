// Conversation and group operations: mute, pin (local only), archive for me,
// delete for everyone, group members, save, delete and leave a group, and
// finding or opening the direct conversation with a user.

#include "zelto/core/chat_controller.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/conversation_seen.h"
#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"

#include "framework/task.h"

#include <QLoggingCategory>

#include <algorithm>
#include <map>

namespace zelto {

// Operations that call the server do so through Api and fold the outcome into shared state such as
// conversations and mutedIds. Muting changes local state before its call, whereas archiving,
// deleting and the group actions wait for an accepted answer. Archiving, deleting and opening a
// direct conversation remember runGeneration_ before the await and drop the outcome if it has
// moved on. They report failures through say(), while the group operations let exceptions reach
// their caller.
Q_LOGGING_CATEGORY(lcOps, "zelto-conversation-ops")

using json_fields::at;

// The answer's "message", else its "error", else "Could not complete".
void ChatController::throwIfRefused(const Json &answer) {
    checkRefusal(answer, {.fallback = [] { return s(QStringLiteral("toast_could_not_complete")); }});
}

// Rethrows the stored exception to recover its type: an ApiException supplies its own text,
// anything else goes through describeError. The pointer must not be null, since
// std::rethrow_exception has no defined behaviour for that; the callers here pass
// std::current_exception() from inside a catch block.
QString ChatController::failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.toString();
    } catch (...) {
        return framework::describeError(std::current_exception());
    }
}

// ---- mute and pin

QCoro::Task<void> ChatController::setMuted(qint64 id, bool muted) {
    QSet<qint64> ids = mutedIds.value();
    if (muted)
        ids.insert(id);
    else
        ids.remove(id);
    // The session gets its copy first, because the next line moves the set away.
    Session::I().setMutedConversationIds(ids);
    mutedIds.force(std::move(ids));
    // The record has a muted flag of its own beside the set, so both are changed. An id with no
    // listed conversation changes the set alone.
    if (const auto c = conversation(id)) {
        Conversation::Changes change;
        change.muted = muted;
        upsertConversation(c->copyWith(change));
    }
    try {
        auto call = Api::I().chat(QStringLiteral("mute_conversation"), Json{{"conversation_id", id}, {"muted", muted ? 1 : 0}});
        co_await std::move(call);
    } catch (...) {
        // The failure is only logged and nothing is put back, so the local choice stands without
        // the server.
        qCDebug(lcOps) << "mute_conversation failed:" << framework::describeError(std::current_exception());
    }
}

void ChatController::togglePinnedConversation(qint64 id) {
    QSet<qint64> ids = pinnedIds.value();
    // remove() tells whether the id was there, which decides the direction. From {5, 7}, toggling
    // 7 finds it and leaves {5}; toggling 9 finds nothing, so it is inserted and gives {5, 7, 9}.
    const bool pinned = !ids.remove(id);
    if (pinned) ids.insert(id);
    Session::I().setPinnedConversationIds(ids);
    pinnedIds.force(std::move(ids));
    say(s(pinned ? QStringLiteral("toast_conversation_pinned") : QStringLiteral("toast_conversation_unpinned")));
}

// ---- archive and delete

QCoro::Task<void> ChatController::archiveForMe(qint64 id) {
    // Marks the run in which the call was made. If the number differs after the wait, the answer
    // belongs to an earlier run, and neither the list nor a message to the user may come from it.
    const int run = runGeneration_;
    try {
        auto call = Api::I().chat(QStringLiteral("archive_for_me"), Json{{"conversation_id", id}});
        const Json answer = co_await std::move(call);
        throwIfRefused(answer);
        if (run != runGeneration_) co_return;
        QList<Conversation> kept;
        for (const Conversation &c : conversations.value())
            if (c.id != id) kept.push_back(c);
        // The shortened list is published before the recount and the workspace save, so that both
        // work from it.
        conversations.force(std::move(kept));
        recountUnread();
        framework::detach(persistWorkspace(), QStringLiteral("workspace"));
    } catch (...) {
        if (run == runGeneration_) say(failureText(std::current_exception()));
    }
}

QCoro::Task<bool> ChatController::deleteConversation(qint64 id) {
    const int run = runGeneration_;
    // Shared by the accepted answer and the "gone" refusal. Ids of zero or below are skipped, and
    // the queue is refreshed once for the whole batch.
    const auto removeWithQueue = [this](const QList<qint64> &ids) {
        for (qint64 gone : ids)
            if (gone > 0) removeConversationLocally(gone);
        framework::detach(refreshExternalQueue(true), QStringLiteral("visitor queue"));
    };
    try {
        auto call = Api::I().chat(QStringLiteral("conversation_delete"),
                                  Json{{"conversation_id", id}, {"confirm", 1}, {"ui_lang", utf8(AppLang::current())}});
        const Json answer = co_await std::move(call);
        throwIfRefused(answer);
        if (run != runGeneration_) co_return false;
        // The requested id comes first, so it is removed even when the server lists nothing. For
        // id 12 and deleted_ids of 12 and 15 the list is 12, 12, 15, so the local removal can meet
        // an id twice.
        QList<qint64> ids{id};
        for (const Json &v : asList(at(answer, "deleted_ids"))) ids << asInt(v);
        removeWithQueue(ids);
        co_return true;
    } catch (const ApiException &e) {
        if (run != runGeneration_) co_return false;
        // "gone" in the error body makes the local copy go as well, though the user still gets the
        // message and the result is still false.
        if (asBool(at(e.body, "gone"))) removeWithQueue({id});
        const QString message = asStr(at(e.body, "message"));
        say(!message.isEmpty() ? message
                               : zelto::tr("Não deu para excluir agora. Tente de novo.",
                                           "今は削除できませんでした。もう一度お試しください。",
                                           "Could not delete right now. Try again."));
    } catch (...) {
        if (run == runGeneration_) say(failureText(std::current_exception()));
    }
    co_return false;
}

// ---- groups

QCoro::Task<Json> ChatController::groupMembers(qint64 id) {
    // The answer is handed on as it came, without throwIfRefused, so the caller reads any refusal
    // from the body.
    auto call = Api::I().chat(QStringLiteral("group_members"), Json{{"conversation_id", id}});
    co_return co_await std::move(call);
}

QCoro::Task<qint64> ChatController::saveGroup(qint64 id, QList<qint64> memberIds, QString name,
                                             std::optional<QString> photo) {
    Json members = Json::array();
    for (qint64 m : memberIds) members.push_back(m);
    Json params{{"conversation_id", id}, {"group_name", utf8(name)}, {"member_user_ids", std::move(members)}};
    // A missing photo leaves the field out, while an empty one is still sent, so the two are
    // different requests.
    if (photo) params["group_photo"] = utf8(*photo);
    auto call = Api::I().chat(QStringLiteral("save_group"), std::move(params));
    const Json answer = co_await std::move(call);
    throwIfRefused(answer);
    // The refresh is started but not awaited: the caller gets the id without waiting for the lists
    // to catch up.
    startRefreshWorkspace(true);
    // The id comes from the returned record if there is one, else from "conversation_id", else it
    // is the id passed in.
    if (const Json &c = asMap(at(answer, "conversation")); !c.empty()) co_return asInt(at(c, "id"));
    co_return asInt(at(answer, "conversation_id"), id);
}

QCoro::Task<void> ChatController::groupActionThenRefresh(QString action, qint64 id) {
    // A refusal throws before the refresh, so the workspace is reloaded only after an accepted
    // action. The refresh is awaited, so deleteGroup and leaveGroup finish after it.
    auto call = Api::I().chat(action, Json{{"conversation_id", id}});
    const Json answer = co_await std::move(call);
    throwIfRefused(answer);
    auto refresh = refreshWorkspace(true);
    co_await std::move(refresh);
}

QCoro::Task<void> ChatController::deleteGroup(qint64 id) {
    auto run = groupActionThenRefresh(QStringLiteral("delete_group"), id);
    co_await std::move(run);
}

QCoro::Task<void> ChatController::leaveGroup(qint64 id) {
    auto run = groupActionThenRefresh(QStringLiteral("leave_group"), id);
    co_await std::move(run);
}

// ---- the direct conversation with a user

QCoro::Task<std::optional<qint64>> ChatController::openDirectWith(qint64 userId) {
    // An already listed direct conversation is returned without a call. Group, site and context
    // conversations with the same user do not count as one.
    for (const Conversation &c : conversations.value())
        if (!c.isGroup() && c.otherUser && c.otherUser->id == userId && !c.isSite() && !c.isContext()) co_return c.id;
    const int run = runGeneration_;
    try {
        Json params{{"user_id", userId}, {"target_user_id", userId}, {"other_user_id", userId},
                    {"limit", kOpenWindow}, {"full_messages", 1}};
        // The answer names its conversation only when it lands: every
        // conversation is kept as it was, to tell whether that one changed meanwhile.
        const QList<Conversation> listedAsked = conversations.value();
        const QHash<qint64, quint64> syncsAsked = syncRequests_;
        // Qt containers share their data until one side is written to, so these snapshots cost a
        // small handle per list, not a copy of the messages.
        std::map<qint64, QList<Message>> messagesAsked;
        for (const auto &[listed, list] : messageLists_) messagesAsked.emplace(listed, list->value());
        auto call = Api::I().chat(QStringLiteral("open_conversation"), std::move(params));
        const Json answer = co_await std::move(call);
        throwIfRefused(answer);
        if (run != runGeneration_) co_return std::nullopt;
        const Json &c = asMap(at(answer, "conversation"));
        if (c.empty()) co_return std::nullopt;
        const qint64 id = asInt(at(c, "id"));
        // Reduces one conversation to its messages, its record as JSON text and its sync count.
        // One unknown both before and after gives no messages, an empty text and 0 each time; the
        // two compare equal and the window is applied.
        const auto seen = [&](const QList<Conversation> &listed, const QHash<qint64, quint64> &syncs,
                              const QList<Message> &messages) {
            const auto it = std::find_if(listed.cbegin(), listed.cend(), [id](const Conversation &x) { return x.id == id; });
            return ConversationSeen{messages, it == listed.cend() ? std::string() : it->toJson().dump(), syncs.value(id)};
        };
        const auto asked = messagesAsked.find(id);
        const ConversationSeen then = seen(listedAsked, syncsAsked, asked == messagesAsked.end() ? QList<Message>() : asked->second);
        // A sync asked for after this window, or anything that changed the
        // conversation since (a message, its record), is newer than the window:
        // it is left unapplied, and the room syncs as it opens.
        if (then.sameAs(seen(conversations.value(), syncRequests_, hasMessageList(id) ? messagesFor(id)->value() : QList<Message>())))
            applyOpen(id, answer, true);
        else
            qCDebug(lcOps) << "conversation" << id << "changed while it was opened: its window is left out";
        // The id is returned even when the window was left out, because the conversation exists
        // and can be opened.
        co_return id;
    } catch (...) {
        qCDebug(lcOps) << "open_conversation for" << userId << "failed:" << framework::describeError(std::current_exception());
        if (run == runGeneration_) say(s(QStringLiteral("toast_could_not_open_conversation")));
    }
    co_return std::nullopt;
}

} // namespace zelto
