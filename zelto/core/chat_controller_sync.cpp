// Opening and closing a conversation, its sync with the server (one pass at
// a time per conversation, reruns coalesced), applying an open answer and
// merging it, read marks and read positions, and the message marks (pins).

#include "zelto/core/chat_controller.h"
#include "zelto/core/mention_refs.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/conversation_notifications.h"
#include "zelto/core/message_merge.h"
#include "zelto/core/read_positions.h"
#include "zelto/core/session.h"
#include "zelto/l10n/texts.h"

#include "framework/task.h"
#include "platform/preferences.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcSync, "zelto-sync")

void ChatController::installConversationSync() {
    // These seams route the engine's sync, read-mark and seen calls to the methods below. The bool
    // passed on as markRead is a wish: syncOnce asks canMarkRead again before it tells the server.
    seams.syncConversation = [this](qint64 id, bool markRead) { return runSync(id, markRead); };
    seams.canMarkRead = [this](qint64 id) { return mayMarkRead(id); };
    seams.advanceReadPosition = [](const QList<Message> &list, qint64 reader,
                                   qint64 messageId) -> std::optional<QList<Message>> {
        bool changed = false;
        QList<Message> next = zelto::advanceReadPosition(list, reader, messageId, &changed);
        // nullopt means that no position moved, which spares the caller from publishing an
        // identical list.
        if (!changed) return std::nullopt;
        return next;
    };
    seams.markSeenUpTo = [this](qint64 id, qint64 messageId) { seenUpTo(id, messageId); };
}

// ---- opening and closing

QCoro::Task<void> ChatController::openConversation(qint64 id) {
    // Shows the stored messages first and asks the server afterwards, so that the merge in the
    // sync works on a list that already holds the local rows.
    const int run = runGeneration_;
    openConversationId = id;
    // Without the panel layout one conversation is visible at a time, so the earlier one must
    // leave the set; otherwise mayMarkRead could still count it as seen. With panels several stay
    // on screen together.
    if (!panelLayout) onScreen.clear();
    onScreen.insert(id);
    framework::detach(cancelConversationNotification(id), QStringLiteral("notification"));
    auto load = ensureLoaded(id);
    co_await std::move(load);
    // Signed out (or started anew) while the stored messages were read: the
    // window is not asked for under another session.
    if (run != runGeneration_) co_return;
    auto sync = syncConversation(id, canMarkRead(id));
    co_await std::move(sync);
}

void ChatController::closeConversation(qint64 id) {
    // If another conversation was opened in the meantime, its id stays: closing the old one must
    // not clear the new one.
    if (openConversationId == id) openConversationId.reset();
    onScreen.remove(id);
    awayFromEnd.remove(id);
    sendTyping(id, false);
}

// Reading counts only while the app is in front, the conversation is on screen and its end is in
// view. With panels the focused one alone qualifies, so a message arriving in a neighbouring panel
// stays unread.
bool ChatController::mayMarkRead(qint64 id) const {
    return isForeground_ && onScreen.contains(id) && !awayFromEnd.contains(id) &&
           (!panelLayout || focusedPanelId == id);
}

// ---- sync

QCoro::Task<void> ChatController::runSync(qint64 id, bool markRead) {
    // An entry in syncing_ means that a pass is running, and its value says whether another was
    // asked for meanwhile. Three calls during one pass therefore lead to a single rerun. These
    // callers return at once and do not wait for that rerun.
    if (auto it = syncing_.find(id); it != syncing_.end()) {
        *it = true;
        // Kept apart from the rerun flag, so that the rerun marks as read if at least one of the
        // coalesced calls wanted it.
        if (markRead) syncAgain_.insert(id);
        co_return;
    }
    syncing_.insert(id, false);
    const int run = runGeneration_;
    try {
        auto pass = syncOnce(id, markRead);
        co_await std::move(pass);
        // The flag is lowered before the rerun starts, so a call that comes during the rerun
        // raises it again and gets a pass of its own.
        while (syncing_.value(id, false)) {
            syncing_.insert(id, false);
            const bool again = syncAgain_.remove(id);
            auto rerun = syncOnce(id, again);
            co_await std::move(rerun);
        }
    } catch (...) {
        // All three entries go before the exception leaves. A leftover syncing_ entry would make
        // each later sync of this conversation return as if a pass were still running.
        syncing_.remove(id);
        syncAgain_.remove(id);
        announceAfterSync_.remove(id);
        throw;
    }
    syncing_.remove(id);
    syncAgain_.remove(id);
    // Announcements held back during the sync are made now, after the merge, one for each that was
    // counted. They are taken out of the map even when the run has changed, but then not shown.
    const int announcements = announceAfterSync_.take(id);
    if (run == runGeneration_)
        for (int i = 0; i < announcements; ++i) announceNewMessage(id);
}

// One pass: load the stored rows, ask for the newest window, merge it and then fetch the pins.
// Failures end here as a stale mark or a toast and are not thrown on, so a failed pass does not
// keep runSync from its rerun.
QCoro::Task<void> ChatController::syncOnce(qint64 id, bool markRead) {
    const int run = runGeneration_;
    try {
        auto load = ensureLoaded(id);
        co_await std::move(load);
        if (run != runGeneration_) co_return;
        // Asked again because the user may have left the conversation or scrolled away while the
        // stored rows were read.
        const bool mark = markRead && canMarkRead(id);
        ++syncRequests_[id];
        // The server ids listed before the request goes out. A message that arrives while it runs
        // is missing from this set, which lets the merge tell it from one that was there when the
        // window was asked for. Rows still waiting to be sent have no positive id and are left
        // out.
        QSet<qint64> listed;
        for (const Message &m : messagesFor(id)->value())
            if (m.id > 0) listed.insert(m.id);
        Json params{{"conversation_id", id},
                    {"limit", kOpenWindow},
                    {"full_messages", 1},
                    {"mark_read", mark ? 1 : 0}};
        auto call = Api::I().chat(QStringLiteral("open_conversation"), std::move(params));
        const Json answer = co_await std::move(call);
        if (run != runGeneration_) co_return;
        // A refusal or an answer without its window is a failed sync, not an
        // empty conversation: what is shown stays.
        const auto ok = answer.find("ok");
        const auto messages = answer.find("messages");
        // An answer without an "ok" field passes this test; a false one fails it. Without a
        // messages array the answer fails too, whatever "ok" says.
        if ((ok != answer.end() && !asBool(*ok, true)) || messages == answer.end() || !messages->is_array())
            throw ApiException(200, QStringLiteral("open_conversation sem janela"), answer);
        applyOpen(id, answer, mark, &listed);
        // Pins come after the merge because syncMessageMarks sets them on the messages that are in
        // the list by then.
        auto marks = syncMessageMarks(id);
        co_await std::move(marks);
    } catch (const ApiException &e) {
        // A rejected sign-in or an answer for an earlier run leaves no stale mark and no toast.
        if (e.status == 401 || e.authFailure || run != runGeneration_) co_return;
        qCDebug(lcSync) << "sync of" << id << "failed:" << e.toString();
        noteSyncFailure(id, true);
    } catch (...) {
        if (run != runGeneration_) co_return;
        qCDebug(lcSync) << "sync of" << id << "failed:" << framework::describeError(std::current_exception());
        noteSyncFailure(id, false);
    }
}

// A conversation that is off screen fails quietly. On screen, the stale mark carries the time of
// the last good sync, and the toast appears only when there are no messages to show instead.
void ChatController::noteSyncFailure(qint64 id, bool toast) {
    if (!onScreen.contains(id)) return;
    syncStale.set(SyncStale{Session::I().lastSuccessfulSyncAt()});
    if (toast && messagesFor(id)->value().isEmpty()) say(s(QStringLiteral("toast_history_failed")));
}

void ChatController::applyOpen(qint64 id, const Json &answer, bool markRead, const QSet<qint64> *listedWhenAsked) {
    if (const Json &c = asMap(json_fields::at(answer, "conversation")); !c.empty())
        upsertConversation(Conversation::fromJson(c), markRead);
    QList<Message> incoming;
    if (const Json &list = asList(json_fields::at(answer, "messages")); list.is_array()) {
        incoming.reserve(static_cast<qsizetype>(list.size()));
        for (const Json &m : list)
            if (m.is_object()) incoming << Message::fromJson(m, id);
    }
    // Set before the merge, because mergeMessages asks hasMoreHistory when it fills in
    // historyBelow.
    moreHistory.insert(id, asBool(json_fields::at(answer, "has_more_history")));
    applyActivePhase(id, answer);
    mergeMessages(id, incoming, true, {}, listedWhenAsked);
    trackMentions(id, incoming, markRead);
}

// Marks the conversation when one of its unread messages mentions the user, and clears the mark
// when the sync marked it as read. With no unread messages, or with the user's id unknown, an
// existing mark stays as it is.
void ChatController::trackMentions(qint64 id, const QList<Message> &page, bool markedRead) {
    if (markedRead) {
        setMentionUnread(id, false);
        return;
    }
    const std::optional<Conversation> c = conversation(id);
    const qint64 unread = c ? c->unreadCount : 0;
    const qint64 myId = me().id;
    if (unread <= 0 || myId <= 0) return;
    QList<const Message *> others;
    for (const Message &m : page)
        if (!m.isMine && m.senderId != myId && !m.deleted) others << &m;
    // The unread messages are taken to be the last ones from other people. With 5 such messages on
    // the page and 2 unread, mid(3) keeps the last two, so an old mention that was already read
    // does not count.
    if (others.size() > unread) others = others.mid(others.size() - unread);
    for (const Message *m : others)
        if (mentionIds(parseMentionRefs(m->mentions)).contains(myId)) {
            setMentionUnread(id, true);
            return;
        }
}

// Merges a page or a single message into the list and publishes the result with the kind of change
// it made. An unchanged list is neither published nor written.
void ChatController::mergeMessages(qint64 id, const QList<Message> &incoming, bool replaceWindow,
                                   const QString &completedClientId, const QSet<qint64> *listedWhenAsked) {
    auto list = messagesFor(id);
    const auto pins = pinnedMessages.constFind(id);
    MergeOptions options;
    options.replaceWindow = replaceWindow;
    options.historyBelow = replaceWindow && hasMoreHistory(id);
    options.completedClientId = completedClientId;
    // A null pointer says that the pins of this conversation have not been fetched, which differs
    // from an empty set, where it is known to have none.
    options.pinned = pins == pinnedMessages.constEnd() ? nullptr : &*pins;
    options.listedWhenAsked = listedWhenAsked;
    MergeKept kept;
    QList<Message> next = zelto::mergeMessages(list->value(), withConfirmedDeletions(id, incoming), options, &kept);
    if (sameList(list->value(), next)) return;
    const qsizetype was = list->value().size();
    using Kind = MessageListChange::Kind;
    // With 50 messages before and 53 after, 50 kept at the head means appended and 50 kept at the
    // tail means prepended. With 50 before and after, 20 kept at the head and 29 at the tail, one
    // message was replaced, at index 20. Each other combination is reported as Other.
    if (next.size() > was && kept.head == was) publishMessages(id, std::move(next), Kind::Appended);
    else if (next.size() > was && kept.tail == was) publishMessages(id, std::move(next), Kind::Prepended);
    else if (next.size() == was && kept.head + kept.tail == was - 1) publishMessages(id, std::move(next), Kind::Replaced, kept.head);
    else publishMessages(id, std::move(next), Kind::Other);
    schedulePersist(id);
}

// ---- read positions and marks

void ChatController::seenUpTo(qint64 id, qint64 messageId) {
    // hasMessageList is asked first, so that a read receipt for a conversation without a list does
    // not go on to messagesFor.
    if (id <= 0 || messageId <= 0 || !hasMessageList(id)) return;
    auto list = messagesFor(id);
    const QList<Message> &current = list->value();
    // Only the user's own messages with a server id up to messageId change. A receipt for 120
    // marks 118 and 120 but not 121, nor a row that is still being sent.
    const auto unseen = [messageId](const Message &m) {
        return m.isMine && m.id >= 1 && m.id <= messageId && !m.seenByOthers;
    };
    // Checked before copying, so a repeated receipt costs neither a new list nor a write.
    if (std::none_of(current.begin(), current.end(), unseen)) return;
    QList<Message> next = current;
    for (Message &m : next)
        if (unseen(m)) {
            Json raw = m.toJson();
            raw["seen_by_others"] = true;
            m = Message::fromJson(raw, m.conversationId);
        }
    list->force(std::move(next));
    schedulePersist(id);
}

QCoro::Task<void> ChatController::syncMessageMarks(qint64 id) {
    // The token is compared here instead of the run: pins fetched under one sign-in must not land
    // in the lists of another.
    const QString token = Session::I().token();
    try {
        Json params{{"conversation_id", id}, {"ui_lang", AppLang::apiLang().toStdString()}};
        auto call = Api::I().chat(QStringLiteral("message_marks"), std::move(params));
        const Json answer = co_await std::move(call);
        if (Session::I().token() != token) co_return;
        const auto marks = answer.find("marks");
        // Without a marks array the earlier pins stay. An empty array is a real answer and clears
        // them.
        if (marks == answer.end() || !marks->is_array()) co_return;
        QSet<qint64> pinned;
        for (const Json &m : *marks)
            if (m.is_object() && jsonText(json_fields::at(m, "kind")) == u"pin")
                if (const qint64 messageId = asInt(json_fields::at(m, "message_id")); messageId > 0)
                    pinned.insert(messageId);
        pinnedMessages.insert(id, pinned);
        auto list = messagesFor(id);
        QList<Message> next = list->value();
        // A deleted message does not show as pinned even while the server still lists its pin.
        // Messages missing from the set lose the flag, so unpinning takes effect here as well.
        for (Message &m : next) m.isPinned = !m.deleted && pinned.contains(m.id);
        if (sameList(list->value(), next)) co_return;
        list->force(std::move(next));
        schedulePersist(id);
    } catch (...) {
        // Logged and swallowed, so that missing pins do not turn an otherwise good sync into a
        // failed one in syncOnce.
        qCDebug(lcSync) << "read marks of" << id << "failed:" << framework::describeError(std::current_exception());
    }
}

} // namespace zelto
