// The engine's side of the realtime connection: the connection itself (its
// event handler and token renewer) and the dispatcher that turns each event
// into an in-place patch, a re-sync of one conversation or a workspace refresh.

#include "zelto/core/chat_controller.h"

#include "zelto/core/api.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/reply_mode_prefs.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/core/conversation_notifications.h"
#include "zelto/core/location.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/realtime_event.h"
#include "zelto/core/session.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {

// Events enter through onRealtime, which shields the connection from exceptions, and dispatch acts
// on the classification made by readRealtimeEvent for the signed-in user. Work that needs the
// network is detached, so the handler returns without waiting for it. The seams are optional
// callbacks: some replace a member function, others are the sole receiver of their event. A new
// message takes the longest path, since it is synced first and announced afterwards through the
// hook and messageCreated.
Q_LOGGING_CATEGORY(lcDispatch, "zelto-realtime-events")

namespace {

// Nothing is caught here: a failed request or an unreadable answer reaches whoever asked for the
// token as an exception or an empty optional.
QCoro::Task<std::optional<RealtimeConfig>> renewRealtimeToken() {
    auto call = Api::I().chat(QStringLiteral("realtime_token"));
    const Json reply = co_await std::move(call);
    co_return RealtimeConfig::fromJson(json_fields::at(reply, "realtime"));
}

// A reload whose failure only gets logged.
QCoro::Task<void> reloadQuietly(QCoro::Task<void> task) {
    // The callers detach this coroutine, so nobody would receive an exception; it has to end here.
    try {
        co_await std::move(task);
    } catch (...) {
        qCDebug(lcDispatch) << "reload failed:" << framework::describeError(std::current_exception());
    }
}

} // namespace

void ChatController::installRealtime() {
    realtime_.setEventHandler([this](const Json &event) { onRealtime(event); });
    realtime_.setTokenProvider(renewRealtimeToken);
}

void ChatController::onRealtime(const Json &event) {
    // An event that cannot be read or applied is given up alone; the ones after it are still
    // dispatched.
    try {
        dispatch(event);
    } catch (...) {
        qCWarning(lcDispatch) << "event ignored:" << framework::describeError(std::current_exception());
    }
}

void ChatController::dispatch(const Json &event) {
    using A = RealtimeEvent::Action;
    const RealtimeEvent e = readRealtimeEvent(event, Session::I().userId());
    // An event that names no conversation gets 0 here, which the cases below pass on unchanged.
    const qint64 conv = e.conversationId.value_or(0);
    const Json &data = *e.data;
    switch (e.action) {
    case A::Ignore: return;
    case A::RemoveConversations:
        for (qint64 id : e.removedIds) {
            // An installed seam takes the place of the member function; the two are not both run.
            seams.removeConversationLocally ? seams.removeConversationLocally(id) : removeConversationLocally(id);
            framework::detach(cancelConversationNotification(id));
        }
        return;
    case A::MessageDeleted:
        seams.applyDeletedEvent ? seams.applyDeletedEvent(conv, event, data) : applyDeletedEvent(conv, event, data);
        return;
    case A::MediaUpdated:
        // There is no fallback in this case: without the seam the event has no effect.
        if (seams.applyAttachmentMedia) seams.applyAttachmentMedia(conv, e.messageId, e.attachmentMedia);
        return;
    case A::BlocksUpdated:
        if (seams.applyRichBlocks) seams.applyRichBlocks(conv, e.messageId, e.rich, e.body);
        return;
    case A::LocationUpdate: LocationStore::I().apply(e.location); return;
    case A::TranslationPrefs: framework::detach(reloadQuietly(TranslationPrefs::I().reload())); return;
    case A::MediaAutoDownload: framework::detach(reloadQuietly(MediaAutoDownload::I().reload())); return;
    case A::ReplyMode: framework::detach(reloadQuietly(ReplyModePrefs::I().reload())); return;
    case A::UserProfile: AvatarRings::I().noteJson(e.userId, e.user); return;
    case A::Presence:
        AvatarRings::I().noteJson(e.userId, e.user);
        // The avatar ring is told in either case, but a presence can only be applied to a user
        // with a positive id.
        if (e.userId > 0)
            framework::detach(reloadQuietly(
                applyUserPresence(e.userId, ChatUser::clientManualPresence(e.manualStatus), e.presence)));
        return;
    case A::AgentStream:
        if (seams.applyStream) seams.applyStream(e.streamConversationId, event, data);
        return;
    case A::Activity:
        if (seams.applyActivity) seams.applyActivity(conv, event, data);
        return;
    case A::Call:
        if (callEventHook) callEventHook();
        return;
    case A::SyncConversation: {
        // A read event patches the list at once and still goes on to the sync below. Only the
        // user's own read, perhaps made on another device, clears the conversation's notification.
        if (e.read) {
            if (e.read->own) framework::detach(cancelConversationNotification(conv));
            if (e.read->messageId > 0 && seams.advanceReadPosition) {
                auto list = messagesFor(conv);
                // An empty result means there is no new list to publish, so neither the views nor
                // the store are touched.
                if (auto next = seams.advanceReadPosition(list->value(), e.read->reader, e.read->messageId)) {
                    list->force(std::move(*next));
                    schedulePersist(conv);
                }
            }
            if (e.read->seenUpTo > 0 && seams.markSeenUpTo) seams.markSeenUpTo(conv, e.read->seenUpTo);
        }
        const bool markRead = canMarkRead(conv);
        if (e.messageCreated) {
            // The sender's activity ends before the sync starts, so it does not linger beside the
            // message that it led to.
            if (e.senderId && seams.endActivity) seams.endActivity(conv, *e.senderId);
            framework::detach(syncThenAnnounce(conv, markRead), QStringLiteral("new message"));
        } else {
            startSyncConversation(conv, markRead);
        }
        return;
    }
    case A::RefreshWorkspace: startRefreshWorkspace(false); return;
    }
}

QCoro::Task<void> ChatController::syncThenAnnounce(qint64 conversationId, bool markRead) {
    // A sync under way only queues the pass that brings the new message:
    // the announcement waits for that pass, not for this call.
    const bool queued = syncRunning(conversationId);
    // This is a count and not a flag: two new messages reported during one running sync leave 2
    // here.
    if (queued) ++announceAfterSync_[conversationId];
    auto sync = syncConversation(conversationId, markRead);
    co_await std::move(sync);
    // The flag was taken before syncConversation ran; asking syncRunning now would describe a
    // different moment.
    if (!queued) announceNewMessage(conversationId);
}

void ChatController::announceNewMessage(qint64 conversationId) {
    if (newMessageHook) newMessageHook(conversationId);
    messageCreated.add(conversationId);
}

} // namespace zelto
