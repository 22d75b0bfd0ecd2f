// Live activity in conversations (typing, recording, agent phases and
// streamed drafts, each expiring on its own), the "active_phase" of an opened
// conversation, and the realtime patches of rich blocks and attachment media
// on loaded messages.

#include "zelto/core/chat_controller.h"

#include "zelto/core/activity.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/realtime_event.h"
#include "zelto/core/session.h"

namespace zelto {

namespace {

// Keeps live activity entries, looked up by conversation and user, and patches messages that are
// already loaded. Realtime events arrive through the closures set in installActivity;
// applyActivity and applyStream build a fresh entry from the event, the previous entry and the
// known user, publish it in activities and schedule its expiry check. A stop goes to endActivity,
// which either removes the entry or lets a streamed draft linger. The patch methods share
// patchLoadedMessage, which publishes a changed copy of the list and schedules a save.
qint64 nowMs() { return framework::Clock::I().wallMicros() / 1000; }

// The handlers drop the event when this comes back empty, since an entry can't be stored without
// its user.
std::optional<qint64> eventUser(const Json &event, const Json &data) {
    return realtime_keys::parseDecimal(activity::text(event, data, "user_id"));
}

} // namespace

// The closures capture this, so they must not be called once the controller is gone. The activity
// closure leaves rehydrate at its default, while applyActivePhase passes true.
void ChatController::installActivity() {
    seams.applyActivity = [this](qint64 id, const Json &event, const Json &data) { applyActivity(id, event, data); };
    seams.applyStream = [this](qint64 id, const Json &event, const Json &data) { applyStream(id, event, data); };
    seams.endActivity = [this](qint64 id, qint64 userId) { endActivity(id, userId); };
    seams.applyRichBlocks = [this](qint64 id, qint64 messageId, const Json &rich, std::optional<QString> body) {
        applyRichBlocks(id, messageId, rich, std::move(body));
    };
    seams.applyAttachmentMedia = [this](qint64 id, qint64 messageId, const Json &media) {
        applyAttachmentMedia(id, messageId, media);
    };
}

// expiresAt doubles as the entry's version. If an entry expiring at 10000 is refreshed to expire
// at 12000, the first check finds 12000, leaves it alone, and the second check removes it. A
// checkAt already in the past gives a delay of zero instead of a negative one.
void ChatController::expireActivityAt(qint64 conversationId, qint64 userId, qint64 expiresAt, qint64 checkAt) {
    // Never cancelled: a refreshed entry has another expiresAt and this check does nothing.
    framework::Clock::I().schedule(framework::Duration(std::max<qint64>(0, checkAt - nowMs())),
                                   [this, conversationId, userId, expiresAt] {
                                       // The entry is looked up again when the timer fires,
                                       // because activities may have been replaced since the check
                                       // was scheduled.
                                       const Activity *a = activity::find(activities.value(), conversationId, userId);
                                       if (a && a->expiresAt == expiresAt) clearActivity(conversationId, userId);
                                   });
}

void ChatController::applyActivity(qint64 conversationId, const Json &event, const Json &data, bool rehydrate) {
    const auto user = eventUser(event, data);
    if (!user || *user == me().id) return;
    QString state = activity::text(event, data, "state").toLower();
    // A missing state counts as a start, and any state other than stop refreshes the entry.
    if (state.isEmpty()) state = QStringLiteral("start");
    const QString phase = activity::normalPhase(activity::text(event, data, "phase").toLower());
    if (state == u"stop") {
        endActivity(conversationId, *user);
        return;
    }
    const qint64 now = nowMs();
    // This pointer refers to the stored entry, so it is used only before the new value is
    // published below.
    const Activity *previous = activity::find(activities.value(), conversationId, *user);
    const std::optional<ChatUser> known = knownUser(*user);

    Activity a;
    a.userId = *user;
    a.phase = phase;
    a.startedAt = asInt(activity::value(event, data, "started_at"));
    // A refresh in the same phase keeps its first start time, so elapsed time does not jump back.
    // With a phase begun at 1000, a refresh at 4000 still says 1000; a new phase takes the event's
    // started_at, or now when that is below 1.
    if (previous && previous->phase == phase && previous->startedAt >= 1)
        a.startedAt = previous->startedAt;
    else if (a.startedAt < 1)
        a.startedAt = now;
    a.etaAt = asInt(activity::value(event, data, "eta_at"));
    // A restored phase may have begun long ago, so its lifetime counts from startedAt, but it
    // still gets at least kRestoredMinimumMs from now. Without that minimum it could be stored
    // already expired.
    if (activity::isShortPhase(phase))
        a.expiresAt = now + activity::kTypingLifetimeMs;
    else if (rehydrate)
        a.expiresAt = std::max(a.startedAt + activity::kPhaseLifetimeMs, now + activity::kRestoredMinimumMs);
    else
        a.expiresAt = now + activity::kPhaseLifetimeMs;
    // An announced end time can only lengthen the lifetime, and short phases ignore it.
    if (!activity::isShortPhase(phase) && a.etaAt > 0)
        a.expiresAt = std::max(a.expiresAt, a.etaAt + activity::kEtaGraceMs);

    // A key the event lacks stays out of style, so AvatarRings is not handed a null for something
    // that was not sent.
    Json style = Json::object();
    for (const char *key : {"user_avatar_decoration", "user_avatar_ring"})
        if (activity::has(event, data, key)) style[key] = activity::value(event, data, key);
    if (!style.empty()) AvatarRings::I().noteJson(*user, style, "user_");

    // Name and avatar fall back from the event to the previous entry and then to the known user.
    // Labels and meta come from this event alone, and neither the draft text nor the ended mark is
    // carried over.
    a.userName = activity::text(event, data, "user_name");
    if (a.userName.isEmpty() && previous) a.userName = previous->userName;
    if (a.userName.isEmpty() && known) a.userName = known->name;
    a.userAvatarUrl = activity::text(event, data, "user_avatar_url");
    if (a.userAvatarUrl.isEmpty() && previous) a.userAvatarUrl = previous->userAvatarUrl;
    if (a.userAvatarUrl.isEmpty() && known) a.userAvatarUrl = known->avatarUrl;
    a.isAgent = asBool(activity::value(event, data, "is_agent"));
    a.labels = activity::langMap(activity::value(event, data, "labels"));
    a.etaLabels = activity::langMap(activity::value(event, data, "eta_labels"));
    a.lateLabels = activity::langMap(activity::value(event, data, "late_labels"));
    a.meta = asMap(activity::value(event, data, "meta"));

    activities.force(activity::withEntry(activities.value(), conversationId, a));
    expireActivityAt(conversationId, a.userId, a.expiresAt, a.expiresAt + activity::kRemovalSlackMs);
}

// An entry without draft text goes at once. One with text is marked ended and stays for
// kEndedLingerMs, so the finished draft does not vanish abruptly.
void ChatController::endActivity(qint64 conversationId, qint64 userId) {
    const Activity *a = activity::find(activities.value(), conversationId, userId);
    if (!a || a->text.isEmpty()) {
        clearActivity(conversationId, userId);
        return;
    }
    // A repeated stop must not push the removal further away.
    if (a->ended) return;
    Activity ended = *a;
    ended.ended = true;
    ended.expiresAt = nowMs() + activity::kEndedLingerMs;
    activities.force(activity::withEntry(activities.value(), conversationId, ended));
    expireActivityAt(conversationId, userId, ended.expiresAt, ended.expiresAt + activity::kRemovalSlackMs);
}

void ChatController::clearActivity(qint64 conversationId, qint64 userId) {
    activities.force(activity::withoutUser(activities.value(), conversationId, userId));
}

// The event's text replaces the stored draft instead of being appended to it, and every accepted
// chunk renews the lifetime.
void ChatController::applyStream(qint64 streamConversationId, const Json &event, const Json &data) {
    const auto user = eventUser(event, data);
    const QString text = asStr(activity::value(event, data, "text"));
    // all_of is true for an empty string, so this covers missing text as well as text made only of
    // spaces.
    const bool blank = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
    if (!user || *user == me().id || blank) return;
    const Activity *previous = activity::find(activities.value(), streamConversationId, *user);
    if (previous && previous->ended) return;  // chunks after the end are ignored
    const qint64 now = nowMs();

    Activity a;
    a.userId = *user;
    a.phase = QStringLiteral("writing");
    a.expiresAt = now + activity::kPhaseLifetimeMs;
    a.userName = activity::text(event, data, "user_name");
    if (a.userName.isEmpty() && previous) a.userName = previous->userName;
    // Unlike applyActivity, this does not read an avatar from the event; the previous entry comes
    // first, then the known user.
    if (previous && !previous->userAvatarUrl.isEmpty())
        a.userAvatarUrl = previous->userAvatarUrl;
    else if (const auto known = knownUser(*user))
        a.userAvatarUrl = known->avatarUrl;
    // Only an earlier writing phase passes on its start. After another phase begun at 1000, a
    // first chunk at 5000 starts at 5000, and a chunk at 6000 keeps 5000.
    a.startedAt = previous && previous->phase == u"writing" && previous->startedAt >= 1 ? previous->startedAt : now;
    a.text = text;
    a.isAgent = true;

    activities.force(activity::withEntry(activities.value(), streamConversationId, a));
    expireActivityAt(streamConversationId, a.userId, a.expiresAt, a.expiresAt + activity::kRemovalSlackMs);
}

// The phase is passed as data with an empty event object, so the field lookups find their values
// in data.
void ChatController::applyActivePhase(qint64 conversationId, const Json &answer) {
    if (const auto phase = activePhaseEvent(json_fields::at(answer, "active_phase")))
        applyActivity(conversationId, Json::object(), *phase, true);
}

// ---- patches of loaded messages

void ChatController::patchLoadedMessage(qint64 conversationId, qint64 messageId, const MessageChanges &changes) {
    // hasMessageList is asked first because messagesFor would create an empty list for a
    // conversation that was never loaded.
    if (conversationId <= 0 || messageId <= 0 || !hasMessageList(conversationId)) return;
    auto list = messagesFor(conversationId);
    const QList<Message> &current = list->value();
    const auto it = std::find_if(current.cbegin(), current.cend(), [&](const Message &m) { return m.id == messageId; });
    if (it == current.cend()) return;
    // The iterator belongs to the current list, so its offset is used to reach the same row in the
    // copy: a match at the third row gives index 2.
    QList<Message> next = current;
    next[it - current.cbegin()] = it->copyWith(changes);
    list->force(std::move(next));
    schedulePersist(conversationId);
}

// An empty or non-object rich drops the whole patch, including any body that came with it.
void ChatController::applyRichBlocks(qint64 conversationId, qint64 messageId, const Json &rich, std::optional<QString> body) {
    if (!rich.is_object() || rich.empty()) return;
    MessageChanges changes;
    changes.rich = rich;
    changes.body = std::move(body);
    patchLoadedMessage(conversationId, messageId, changes);
}

void ChatController::applyAttachmentMedia(qint64 conversationId, qint64 messageId, const Json &media) {
    if (!media.is_object() || media.empty()) return;
    MessageChanges changes;
    changes.attachmentMedia = media;
    patchLoadedMessage(conversationId, messageId, changes);
}

} // namespace zelto
