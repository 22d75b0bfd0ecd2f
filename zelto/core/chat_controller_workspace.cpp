// The engine's workspace: the bootstrap (one flight of passes, the 20 s
// spacing, the section revisions), applying a reply, the conversation list's
// insert-or-merge and unread recount, and the local copy of it all: the
// restore at start, the coalesced workspace writes and the message-list writes.

#include "zelto/core/chat_controller.h"
#include "zelto/core/task_status_pending.h"
#include "zelto/core/message_delete.h"

#include "zelto/core/api.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/reply_mode_prefs.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/core/conversation_list.h"
#include "zelto/core/db.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/models/record_fields.h"
#include "zelto/core/session.h"

#include "framework/task.h"
#include "framework/workers.h"
#include "platform/preferences.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace zelto {

Q_LOGGING_CATEGORY(lcWorkspace, "zelto-workspace")

using json_fields::at;

namespace {

const QString kWorkspacePayloadKey = QStringLiteral("workspace_payload");
// The order must match the lists array in persistWorkspace, which pairs both by index; a swap
// would store one list under another's key.
const char *const kListKeys[] = {"conversations", "contacts", "personal_contacts", "agents", "groups"};

// A failed write is logged and not thrown, because it runs detached and nobody waits for its
// outcome.
QCoro::Task<void> bestEffortWrite(QString key, Json value) {
    try {
        auto put = LocalDb::I().putKv(key, std::move(value));
        co_await std::move(put);
    } catch (...) {
        qCDebug(lcWorkspace) << "writing" << key << "failed:" << framework::describeError(std::current_exception());
    }
}

qint64 wallMs() { return framework::Clock::I().wallMicros() / 1000; }

// Moves each object out of the given array, so the array must not be read again afterwards.
// Entries that are not objects are skipped, and a missing or wrong section gives an empty list.
template <typename T, typename Read>
QList<T> readList(Json &list, Read read) {
    QList<T> out;
    if (!list.is_array()) return out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (Json &m : list)
        if (m.is_object()) out.push_back(read(std::move(m)));
    return out;
}

QList<ChatUser> readUsers(Json &list) {
    return readList<ChatUser>(list, [](Json &&m) { return ChatUser::fromJson(m); });
}

QList<Conversation> readConversations(Json &list) {
    return readList<Conversation>(list, [](Json &&m) { return Conversation::fromJson(std::move(m)); });
}

QList<GroupItem> readGroups(Json &list) {
    return readList<GroupItem>(list, [](Json &&m) { return GroupItem(fields::share(std::move(m))); });
}

// Records that take their position in the list as a fallback key.
template <typename T>
QList<T> readIndexed(const Json &list) {
    QList<T> out;
    // Only objects raise the index: in an array of object, null, object, the records get 0 and 1.
    qint64 index = 0;
    for (const Json &m : list)
        if (m.is_object()) out << T::fromJson(m, index++);
    return out;
}

// The stored map of a list entry.
template <typename T>
Json storedMap(const T &item) {
    return item.toJson();
}
template <>
Json storedMap(const GroupItem &item) {
    return *item.raw;
}

// The stored map's JSON text, appended.
template <typename T>
void appendStoredText(std::string &out, const T &item) {
    appendDump(out, storedMap(item));
}
template <>
void appendStoredText(std::string &out, const Conversation &item) {
    item.appendJson(out);
}
template <>
void appendStoredText(std::string &out, const ChatUser &item) {
    item.appendJson(out);
}

// The JSON text of entries [from, to) of `list`, comma-separated.
template <typename T>
std::string entriesText(const QList<T> &list, qsizetype from, qsizetype to) {
    std::string out;
    for (qsizetype i = from; i < to; ++i) {
        // Commas go between the entries of one chunk only; joinedListText adds those between
        // chunks.
        if (i > from) out += ',';
        appendStoredText(out, list[i]);
    }
    return out;
}

// The JSON text of a list, one array (as Json::dump writes it), made on the
// worker pool in chunks at once: for a large workspace the encoding is most
// of a write, and the UI thread does not wait for it.
constexpr qsizetype kListTextChunk = 400;

// The futures stand in list order, whichever finishes first, and joinedListText relies on that.
struct ListText {
    QList<QFuture<std::string>> chunks;

    template <typename T>
    static ListText start(const QList<T> &list) {
        ListText t;
        // A list of 900 entries gives the ranges 0 to 400, 400 to 800 and 800 to 900. An empty
        // list starts no work and later becomes "[]".
        for (qsizetype from = 0; from < list.size(); from += kListTextChunk) {
            const qsizetype to = std::min(list.size(), from + kListTextChunk);
            // The list is captured by value. A QList copy shares its data until one side changes,
            // so this is cheap, and a change on the UI thread afterwards does not reach what the
            // workers read.
            t.chunks << QtConcurrent::run(framework::workers(), [list, from, to] { return entriesText(list, from, to); });
        }
        return t;
    }
};

QCoro::Task<QByteArray> joinedListText(ListText text) {
    // All parts first, so the text is allocated once at its full size.
    std::vector<std::string> parts;
    parts.reserve(std::size_t(text.chunks.size()));
    // Two brackets plus one comma between chunks: three chunks need 2 + 2 = 4 bytes besides their
    // texts. The max keeps an empty list from counting minus one comma.
    qsizetype size = 2 + std::max<qsizetype>(0, text.chunks.size() - 1);
    for (QFuture<std::string> &chunk : text.chunks) {
        // Awaited in order, so the parts follow the list even when a later chunk is done first.
        parts.push_back(co_await chunk);
        size += qsizetype(parts.back().size());
    }
    QByteArray out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += ',';
        out.append(parts[i].data(), qsizetype(parts[i].size()));
    }
    out += ']';
    co_return out;
}

} // namespace

// ---- the bootstrap flight

// Waits for the end of one flight; removes itself when its coroutine goes first.
class ChatController::FlightWait {
public:
    // Holds the flight's id as well as the engine, so that a waiter finds its own list even if
    // another flight has begun since.
    FlightWait(ChatController *engine, int flight) : engine_(engine), flight_(flight) {}
    FlightWait(const FlightWait &) = delete;
    // Does not take over the handle, so a wait may be moved only before it is suspended.
    FlightWait(FlightWait &&o) noexcept : engine_(o.engine_), flight_(o.flight_) {}
    // A handle is still set only if the coroutine is destroyed while it waits. It must then leave
    // the list, or refreshFlight would resume a frame that no longer exists.
    ~FlightWait() {
        if (!handle_) return;
        auto it = engine_->flightWaiters_.find(flight_);
        if (it == engine_->flightWaiters_.end()) return;
        auto &list = it->second;
        list.erase(std::remove(list.begin(), list.end(), handle_), list.end());
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        handle_ = h;
        engine_->flightWaiters_[flight_].push_back(h);
    }
    // Clearing the handle tells the destructor that there is nothing left to remove.
    void await_resume() noexcept { handle_ = {}; }

private:
    ChatController *engine_;
    int flight_;
    std::coroutine_handle<> handle_;
};

// At most one flight runs at a time. A call during a flight waits for its end instead of sending
// its own request; a forced one also asks that flight for another pass, because the running one
// may have been answered before the change it is about. A seam, where set, replaces all of this.
QCoro::Task<void> ChatController::refreshWorkspace(bool force) {
    if (seams.refreshWorkspace) {
        auto seam = seams.refreshWorkspace(force);
        co_await std::move(seam);
        co_return;
    }
    if (refreshFlight_ != 0) {
        refreshAgain_ = refreshAgain_ || force;
        co_await FlightWait(this, refreshFlight_);
        co_return;
    }
    auto flight = refreshFlight(force);
    co_await std::move(flight);
}

QCoro::Task<void> ChatController::refreshFlight(bool force) {
    // Each flight has its own number, so one that ends late can tell whether refreshFlight_ still
    // refers to it.
    const int id = ++lastFlightId_;
    refreshFlight_ = id;
    const int run = runGeneration_;
    bool again = force;
    do {
        // Reset before the pass, so that a forced call during it is noticed below. Several such
        // calls lead to one further pass.
        refreshAgain_ = false;
        auto pass = refreshPass(again);
        co_await std::move(pass);
        // The value also serves as the force argument of the next pass, which would otherwise be
        // stopped by the spacing.
        again = refreshFlight_ == id && refreshAgain_;
    } while (again && runGeneration_ == run);
    // Cleared before the waiters resume: one that asks for a refresh straight away then starts a
    // new flight instead of waiting for this finished one.
    if (refreshFlight_ == id) refreshFlight_ = 0;
    std::vector<std::coroutine_handle<>> waiters;
    if (auto it = flightWaiters_.find(id); it != flightWaiters_.end()) {
        // Taken out of the map before the first resume, since resumed code may add waiters or
        // change the map while the loop runs.
        waiters = std::move(it->second);
        flightWaiters_.erase(it);
    }
    for (auto h : waiters) h.resume();
}

QCoro::Task<void> ChatController::refreshPass(bool force) {
    // Before the start nothing of a reply would be kept, and a pass still on its
    // way would hold the start's own forced pass and its loading mark.
    if (!started_ || Session::I().token().isEmpty()) co_return;
    if (workspaceLoading.value() && !force) co_return;
    const framework::TimePoint now = framework::Clock::I().now();
    // An unforced call 12 s after the last pass ends here, while a forced one goes on. The time is
    // set before the request, so a failed pass counts towards the spacing too.
    if (!force && lastRefreshAt_ && now - *lastRefreshAt_ < kRefreshSpacing) co_return;
    lastRefreshAt_ = now;
    workspaceLoading.set(true);
    const int run = runGeneration_;

    try {
        // A revision counts only when its section is cached.
        Json known = Json::object();
        const Json &revisions = at(workspacePayload, "cache_revisions");
        if (revisions.is_object())
            for (const auto &[key, value] : revisions.items())
                if (json_fields::has(workspacePayload, key)) known[key] = value;
        Json params{{"cache_protocol", 1},
                    {"cache_user_id", Session::I().userId()},
                    {"known_revisions", known.dump()}};
        auto call = Api::I().chat(QStringLiteral("bootstrap"), std::move(params));
        Json reply = co_await std::move(call);

        if (run == runGeneration_ && started_) {
            // A user the run did not know yet claims the local cache first;
            // the outbox in it then goes out as at a start with the user known.
            if (!cacheClaimed_) {
                const qint64 uid = asInt(at(asMap(at(reply, "current_user")), "id"));
                if (uid > 0) {
                    auto claim = claimCache(uid);
                    co_await std::move(claim);
                    // claimCache was awaited, so the run is checked again before anything is sent
                    // from the outbox.
                    if (run == runGeneration_) startFlushOutbox(QStringLiteral("abertura"));
                }
            }
        }
        // Tested a second time because claiming the cache may have suspended this pass, and the
        // run could have ended meanwhile.
        if (run == runGeneration_ && started_) {
            // Copies: filling the reply moves its members.
            const Json unchanged = at(reply, "cache_unchanged");
            if (unchanged.is_array())
                for (const Json &k : unchanged) {
                    const std::string key = asStdStr(k);
                    // The server names the sections that are still current instead of sending
                    // them. They are put back from the cache here; otherwise applyBootstrap would
                    // read each missing list as empty and clear it.
                    if (json_fields::has(workspacePayload, key)) reply[key] = workspacePayload[key];
                }
            // The new cache keeps the sections that have a revision, the revisions themselves and
            // assistant_agent. It is built before applyBootstrap, which moves the lists out of the
            // reply.
            Json payload = Json::object();
            const Json replyRevisions = at(reply, "cache_revisions");
            if (replyRevisions.is_object())
                for (const auto &[key, value] : replyRevisions.items())
                    if (json_fields::has(reply, key)) payload[key] = reply[key];
            if (json_fields::has(reply, "cache_revisions")) payload["cache_revisions"] = reply["cache_revisions"];
            if (json_fields::has(reply, "assistant_agent")) payload["assistant_agent"] = reply["assistant_agent"];
            workspacePayload = payload;
            framework::detach(bestEffortWrite(kWorkspacePayloadKey, std::move(payload)));

            applyBootstrap(std::move(reply));
            Session::I().setLastSuccessfulSyncAt(wallMs());
            syncStale.set(std::nullopt);
            if (seams.afterWorkspaceSync) seams.afterWorkspaceSync();
        }
    } catch (const ApiException &e) {
        // A rejected sign-in clears the stale mark. Other failures set it, with the time of the
        // last good sync, and the lists stay as they are.
        if (e.status == 401 || e.authFailure)
            syncStale.set(std::nullopt);
        else
            syncStale.set(SyncStale{Session::I().lastSuccessfulSyncAt()});
        qCDebug(lcWorkspace) << "bootstrap failed:" << e.toString();
    } catch (...) {
        syncStale.set(SyncStale{Session::I().lastSuccessfulSyncAt()});
        qCDebug(lcWorkspace) << "bootstrap failed:" << framework::describeError(std::current_exception());
    }
    // A newer run has its own loading mark, which a late pass must not switch off.
    if (run == runGeneration_) workspaceLoading.set(false);
}

// Replaces the lists in memory with those of the reply, then updates what depends on them: unread
// count, realtime connection and local copy. The reply is taken by value because the readers move
// its entries out.
void ChatController::applyBootstrap(Json reply) {
    if (!reply.is_object()) reply = Json::object();
    {
        AvatarRings::Batch batch;
        const Json &user = asMap(at(reply, "current_user"));
        if (!user.empty()) {
            Json u = ChatUser::fromJson(user).toJson();
            const auto &session = Session::I().user();
            // The session's email only fills a blank one, while a phone number in the session
            // replaces the reply's. Both would otherwise be lost from the stored user when the
            // reply leaves them out.
            if (asStr(at(u, "email")).isEmpty() && session && !session->email.isEmpty())
                u["email"] = utf8(session->email);
            if (session && !session->phone.isEmpty()) u["phone"] = utf8(session->phone);
            framework::detach(Session::I().setUser(ChatUser::fromJson(u)), QStringLiteral("bootstrap user"));
        }
        conversations.force(sortConversations(readConversations(reply["conversations"])));
        contacts.force(readUsers(reply["contacts"]));
        personalContacts.force(readUsers(reply["personal_contacts"]));
        agents.force(readUsers(reply["agents"]));
        groups.force(readGroups(reply["groups"]));
        // Sections tested with has keep their earlier value when the reply lacks them, unlike the
        // five lists above, which are replaced in each case.
        if (json_fields::has(reply, "external_queue")) externalQueue.force(ExternalQueue::fromJson(reply["external_queue"]));
        canDeleteConversations = asBool(at(asMap(at(reply, "zelto_caps")), "can_delete_conversations"));
        if (json_fields::has(reply, "translation_prefs")) TranslationPrefs::I().apply(reply["translation_prefs"]);
        if (json_fields::has(reply, "media_autodl_prefs")) MediaAutoDownload::I().apply(reply["media_autodl_prefs"]);
        if (json_fields::has(reply, "reply_mode")) ReplyModePrefs::I().apply(reply["reply_mode"]);
        seams.applyMessageRules ? seams.applyMessageRules(at(reply, "message_limits"), at(reply, "message_delete"))
                                : applyMessageRules(at(reply, "message_limits"), at(reply, "message_delete"));
        if (json_fields::has(reply, "assistant_agent")) assistantAgent.force(AssistantAgent::fromJson(reply["assistant_agent"]));
    }
    if (seams.ensureQueuePoll) seams.ensureQueuePoll();
    // Has to follow the conversations and the visitor queue, since the total is counted from both.
    recountUnread();
    realtime_.connect(RealtimeConfig::fromJson(at(reply, "realtime")));
    persistWorkspaceSoon();
}

// ---- list maintenance

void ChatController::upsertConversation(const Conversation &conversation, bool markRead) {
    // Inserts a conversation or merges it into the known one, in the main list and, if present
    // there, in the context list. With markRead the unread count is set to 0 before the merge.
    Conversation::Changes read;
    read.unreadCount = 0;
    const Conversation update = markRead ? conversation.copyWith(read) : conversation;

    QList<Conversation> list = conversations.value();
    const auto found = std::find_if(list.cbegin(), list.cend(), [&](const Conversation &c) { return c.id == update.id; });
    std::optional<Conversation> placed;
    if (found == list.cend()) {
        // A context conversation that is not listed stays out of the main list unless it is
        // external. One that is already listed is merged whatever its kind.
        if (!update.isContext() || update.isExternal()) placed = update;
    } else {
        // Taken out and inserted anew, because the update may carry newer activity and so belong
        // further up.
        placed = mergeConversationUpdate(*found, update);
        list.removeAt(found - list.cbegin());
    }
    if (placed) {
        // The rest of the list is usually in order: one insertion keeps it so.
        if (std::is_sorted(list.cbegin(), list.cend(), newerActivity)) {
            // lower_bound needs an ordered list, hence the test before it. The entry goes in front
            // of the first one that is not newer; a list out of order is sorted as a whole
            // instead.
            const auto at = std::lower_bound(list.cbegin(), list.cend(), *placed, newerActivity);
            list.insert(at - list.cbegin(), std::move(*placed));
        } else {
            list.push_back(std::move(*placed));
            list = sortConversations(std::move(list));
        }
    }
    conversations.force(std::move(list));

    const QList<Conversation> &context = contextConversations.value();
    const auto inContext = std::find_if(context.cbegin(), context.cend(), [&](const Conversation &c) { return c.id == update.id; });
    if (inContext != context.cend()) {
        QList<Conversation> next = context;
        // Merged in place: the order of the context list does not change.
        next[inContext - context.cbegin()] = mergeConversationUpdate(*inContext, update);
        contextConversations.force(std::move(next));
    }
    recountUnread();
    persistWorkspaceSoon();
}

void ChatController::recountUnread() {
    // The queue's pendingExtra is added to the total; without a queue it counts as 0.
    const qint64 extra = externalQueue.value() ? externalQueue.value()->pendingExtra : 0;
    UnreadCount count = countUnread(conversations.value(), mentionUnreadIds.value(), extra);
    // The count also returns the mention marks that still apply. They are saved and published only
    // when the set differs, so an ordinary recount writes no preferences.
    if (count.mentionIds != mentionUnreadIds.value()) {
        saveMentionUnread(count.mentionIds);
        mentionUnreadIds.force(std::move(count.mentionIds));
    }
    // The sum is 64-bit and the shown total is an int, so a larger sum stops at the greatest int
    // instead of wrapping round.
    unreadTotal.set(static_cast<int>(std::min<qint64>(count.total, std::numeric_limits<int>::max())));
}

void ChatController::saveMentionUnread(const QSet<qint64> &ids) {
    QStringList list;
    for (qint64 id : ids) list << QString::number(id);
    platform::Preferences::I().setStringList(QStringLiteral("mention_unread_ids"), list);
}

// ---- the local copy

void ChatController::persistWorkspaceSoon() {
    // A timer that is already running is left alone: a burst of changes ends in one write, and
    // steady changes cannot keep pushing it back.
    if (!workspacePersistTimer_.isActive()) workspacePersistTimer_.start(kWorkspacePersistDelay);
}

QCoro::Task<void> ChatController::persistWorkspace() {
    // One write at a time. A call during a write only leaves a note, and the loop below then
    // writes once more with the newest lists.
    if (persistRunning_) {
        persistAgain_ = true;
        co_return;
    }
    persistRunning_ = true;
    const int run = runGeneration_;
    do {
        // Lowered before the lists are read, so a change that comes during the write is noted
        // again and not lost.
        persistAgain_ = false;
        // Every list's text is under way before the first is written.
        ListText lists[] = {ListText::start(conversations.value()), ListText::start(contacts.value()),
                            ListText::start(personalContacts.value()), ListText::start(agents.value()),
                            ListText::start(groups.value())};
        try {
            // One transaction: the stored lists are always of one moment.
            QList<std::pair<QString, QByteArray>> documents;
            // Stops once the run has changed. The test after the loop then keeps the partly filled
            // documents from being written.
            for (std::size_t i = 0; i < std::size(kListKeys) && run == runGeneration_; ++i) {
                auto text = joinedListText(std::move(lists[i]));
                QByteArray json = co_await std::move(text);
                documents.append({QString::fromLatin1(kListKeys[i]), std::move(json)});
            }
            if (run == runGeneration_) {
                auto put = LocalDb::I().putKvTexts(std::move(documents));
                co_await std::move(put);
            }
        } catch (...) {
            // Memory stays authoritative until the next write.
            qCDebug(lcWorkspace) << "writing the workspace failed:"
                                 << framework::describeError(std::current_exception());
        }
    } while (persistAgain_ && run == runGeneration_);
    // Released before the next test, so that a write started by the timer is not turned away as a
    // second one.
    persistRunning_ = false;
    // An ask of a newer run that came while this write ran.
    if (persistAgain_) persistWorkspaceSoon();
}

// Fills memory from the local database at start, before the server has answered. The lists are
// published as they were stored, and after each read the run is checked, so that a sign-out
// meanwhile leaves the new run's lists alone.
QCoro::Task<void> ChatController::restoreCache() {
    const int run = runGeneration_;
    auto read = LocalDb::I().getMany({kWorkspacePayloadKey, QStringLiteral("conversations"), QStringLiteral("contacts"),
                                      QStringLiteral("personal_contacts"), QStringLiteral("agents"),
                                      QStringLiteral("groups"), QStringLiteral("tasks"), QStringLiteral("events"),
                                      PendingTaskStatuses::kStoreKey});
    QMap<QString, Json> found = co_await std::move(read);
    if (run != runGeneration_) co_return;
    // Gives null for a key that is missing or not an array, so the list it would fill keeps its
    // current value.
    const auto list = [&found](const char *key) -> Json * {
        auto it = found.find(QString::fromLatin1(key));
        return it != found.end() && it->is_array() ? &*it : nullptr;
    };
    {
        AvatarRings::Batch batch;
        if (auto it = found.find(kWorkspacePayloadKey); it != found.end() && it->is_object()) {
            // Must be back before the first bootstrap: refreshPass takes the known revisions from
            // it, and the sections that the server reports as unchanged.
            workspacePayload = *it;
            const Json &payload = workspacePayload;
            const Json &translation = at(payload, "translation_prefs");
            // The preferences are applied even without a stored value, as nullopt, while the next
            // two are applied only when present.
            TranslationPrefs::I().apply(translation.is_null() ? std::nullopt : std::optional<Json>(translation));
            if (json_fields::has(payload, "media_autodl_prefs")) MediaAutoDownload::I().apply(payload["media_autodl_prefs"]);
            if (json_fields::has(payload, "reply_mode")) ReplyModePrefs::I().apply(payload["reply_mode"]);
            assistantAgent.force(AssistantAgent::fromJson(at(payload, "assistant_agent")));
        }
        if (Json *v = list("conversations")) conversations.force(readConversations(*v));
        if (Json *v = list("contacts")) contacts.force(readUsers(*v));
        if (Json *v = list("personal_contacts")) personalContacts.force(readUsers(*v));
        if (Json *v = list("agents")) agents.force(readUsers(*v));
        if (Json *v = list("groups")) groups.force(readGroups(*v));
        // Read before the tasks, because the stored task list is published with the pending status
        // changes applied to it.
        if (auto it = found.find(PendingTaskStatuses::kStoreKey); it != found.end())
            TaskStatusSync::I().pending = PendingTaskStatuses::fromJson(*it);
        if (Json *v = list("tasks")) tasks.force(TaskStatusSync::I().pending.apply(readIndexed<TaskItem>(*v)));
        if (Json *v = list("events")) events.force(readIndexed<CalendarEvent>(*v));
    }
    recountUnread();
    // Without stored conversations an old sync time would claim data that is not there, so it goes
    // back to 0.
    if (conversations.value().isEmpty() && Session::I().lastSuccessfulSyncAt() > 0)
        Session::I().setLastSuccessfulSyncAt(0);
    auto outbox = LocalDb::I().outbox();
    const QList<Message> rows = co_await std::move(outbox);
    if (run != runGeneration_) co_return;
    outboxCount.set(static_cast<int>(rows.size()));
    // The first three conversations get their stored messages ahead of being opened. The loads are
    // detached, so the start does not wait for them.
    const QList<Conversation> first = conversations.value().mid(0, 3);
    for (const Conversation &c : first) framework::detach(ensureLoaded(c.id), QStringLiteral("stored messages"));
}

QCoro::Task<void> ChatController::ensureLoaded(qint64 conversationId) {
    // Merges the stored messages into the list once per conversation. Calls may overlap, so
    // loadedConversations is tested again after the read and the first load to finish wins.
    if (loadedConversations.contains(conversationId)) co_return;
    const int run = runGeneration_;
    try {
        auto read = LocalDb::I().messages(conversationId);
        const QList<Message> rows = co_await std::move(read);
        // Another load listed the rows while these were read: these may be
        // older than what came since.
        if (run != runGeneration_ || loadedConversations.contains(conversationId)) co_return;
        // A deletion that came while the rows were read keeps them out.
        const QList<Message> stored = withConfirmedDeletions(conversationId, rows);
        if (!stored.isEmpty()) {
            auto list = messagesFor(conversationId);
            // A pending row whose server copy is listed by now (its send
            // answered while the rows were read) would show the message twice.
            QSet<QString> sentClientIds;
            for (const Message &m : list->value())
                if (m.id > 0 && !m.clientMsgId.isEmpty()) sentClientIds.insert(m.clientMsgId);
            QList<Message> merged;
            QHash<QString, qsizetype> byKey;
            // Stored rows come first and the live list second, so for the same key the live
            // message replaces the stored one in its place. If message 40 is stored unedited and
            // listed edited, the edited one remains, once.
            for (const QList<Message> *source : {&stored, &list->value()})
                for (const Message &m : *source) {
                    if (source == &stored && m.id < 1 && sentClientIds.contains(m.clientMsgId)) continue;
                    const QString key = m.key();
                    if (auto it = byKey.find(key); it != byKey.end()) {
                        merged[*it] = m;
                    } else {
                        byKey.insert(key, merged.size());
                        merged << m;
                    }
                }
            // The list may hold messages that are older or newer than the stored ones, so the
            // merged result is put in order again. Messages that compare equal keep their
            // sequence.
            std::stable_sort(merged.begin(), merged.end(),
                             [](const Message &a, const Message &b) { return compareMessages(a, b) < 0; });
            list->force(std::move(merged));
        }
    } catch (...) {
        qCDebug(lcWorkspace) << "stored messages unreadable:" << framework::describeError(std::current_exception());
    }
    // Set after a failed read as well. Without it schedulePersist would keep going through
    // ensureThenPersist, and the messages of this conversation would not be written.
    if (run == runGeneration_) loadedConversations.insert(conversationId);
}

void ChatController::schedulePersist(qint64 conversationId) {
    // writeMessages replaces all stored rows of the conversation. Before the stored ones have been
    // merged in, that would delete those not in memory, so the load goes first.
    if (!loadedConversations.contains(conversationId)) {
        framework::detach(ensureThenPersist(conversationId), QStringLiteral("message list"));
        return;
    }
    // Each conversation has its own timer, so changes in one do not delay or swallow the write of
    // another.
    auto &timer = persistTimers[conversationId];
    if (!timer) timer = std::make_unique<framework::Timer>();
    timer->setCallback([this, conversationId] { framework::detach(writeMessages(conversationId)); });
    timer->start(kMessagesPersistDelay);
}

QCoro::Task<void> ChatController::ensureThenPersist(qint64 conversationId) {
    const int run = runGeneration_;
    auto load = ensureLoaded(conversationId);
    co_await std::move(load);
    // The loaded mark is required here so that schedulePersist takes its timer path and does not
    // come straight back.
    if (run == runGeneration_ && loadedConversations.contains(conversationId)) schedulePersist(conversationId);
}

QCoro::Task<void> ChatController::writeMessages(qint64 conversationId) {
    const int run = runGeneration_;
    try {
        // Reads the list at the moment of writing, so changes made after the timer was started are
        // included.
        auto write = LocalDb::I().replaceMessages(conversationId, messagesFor(conversationId)->value());
        co_await std::move(write);
        if (run != runGeneration_) co_return;
        // The messages just written can include rows still waiting to be sent, so the outbox count
        // is read again from the database.
        auto outbox = LocalDb::I().outbox();
        const QList<Message> rows = co_await std::move(outbox);
        if (run == runGeneration_) outboxCount.set(static_cast<int>(rows.size()));
    } catch (...) {
        qCDebug(lcWorkspace) << "writing the messages failed:" << framework::describeError(std::current_exception());
    }
}

} // namespace zelto
