/*
 * Runs the life of the chat engine: starting claims the local cache, attaches the listeners and
 * sets off the first refresh, and stopping cancels the timers and empties what the screens see.
 * Each start and stop advances a run number, which work resuming after a wait compares with the
 * one it began under. Claiming the cache also opens the gate for the outbox. Timer, window and
 * network events end in detached operations, several of them reached through replaceable functions
 * so that other parts of the engine and tests can supply them.
 */
#include "zelto/core/chat_controller.h"
#include "zelto/core/task_status_pending.h"
#include "zelto/calls/call_presence.h"

#include "zelto/core/api.h"
#include "zelto/core/reply_mode_prefs.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/core/db.h"
#include "zelto/core/location.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/net.h"
#include "zelto/core/offline_snapshots.h"
#include "zelto/core/session.h"

#include "framework/task.h"
#include "platform/preferences.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcChat, "zelto-chat")

namespace {
const QString kCacheOwner = QStringLiteral("cache_owner_uid");
const QString kMentionUnread = QStringLiteral("mention_unread_ids");

platform::Preferences &prefs() { return platform::Preferences::I(); }

// A missing list gives an empty set, and entries that are not whole numbers are skipped, so one
// bad entry does not cost the others.
QSet<qint64> readMentionUnread() {
    QSet<qint64> out;
    const auto list = prefs().getStringList(kMentionUnread);
    if (!list) return out;
    for (const QString &s : *list)
        if (const auto id = parseIntText(s.trimmed())) out.insert(*id);
    return out;
}

// 0 when unset; written as decimal text so 64-bit ids survive.
qint64 storedCacheOwner() {
    // Text that is missing or does not parse falls through to an integer stored under the same
    // key.
    if (const auto text = prefs().getString(kCacheOwner))
        if (const auto id = parseIntText(text->trimmed())) return *id;
    return prefs().getInt(kCacheOwner).value_or(0);
}

// A started operation's failure is logged; it never reaches the caller.
QCoro::Task<void> quietly(QCoro::Task<void> task, const char *what) {
    try {
        co_await std::move(task);
    } catch (...) {
        qCDebug(lcChat) << what << "failed:" << framework::describeError(std::current_exception());
    }
}
} // namespace

QString ChatController::clientState = QStringLiteral("visible");
ChatController::Hook ChatController::callEventHook;
ChatController::Hook ChatController::foregroundHook;
ChatController::Hook ChatController::sessionEndHook;
std::function<void(qint64)> ChatController::newMessageHook;

ChatController &ChatController::I() {
    static ChatController *instance = new ChatController();  // never destroyed
    return *instance;
}

ChatController::ChatController()
    : tickTimer_([this] { tick(); }), workspacePersistTimer_([this] { framework::detach(persistWorkspace()); }) {
    // Every chat action carries the engine's view of the window.
    Api::I().clientState = [] { return ChatController::clientState; };
    installRealtime();
    installConversationSync();
    installActivity(), installRefreshes();
    installEngineOps();
    installSending();
}

// ---- start and stop

QCoro::Task<void> ChatController::start() {
    CallPresence::I();
    if (started_) co_return;
    // Set before the first wait, so a second call made while the cache is still loading returns at
    // once instead of attaching everything twice.
    started_ = true;
    // The window state outlives a stop, so an engine started behind another window reports
    // "hidden" from its first request.
    clientState = isForeground_ ? QStringLiteral("visible") : QStringLiteral("hidden");
    tickTimer_.start(kTickInterval, true);
    // Compared again after the wait. If this run is 1, a stop makes it 2 and a new start 3; the
    // flag started_ is then true again, and only the number shows that this call is outdated.
    const int run = ++runGeneration_;
    cacheClaimed_ = false;

    pinnedIds.force(Session::I().pinnedConversationIds());
    mutedIds.force(Session::I().mutedConversationIds());
    // Starts empty because the stored flags may be another user's; claimCache reads them once the
    // owner is settled.
    mentionUnreadIds.force({});

    // With the user unknown (a stored token whose user could not be read)
    // the store may hold another user's cache and outbox: nothing of it is
    // read or sent until the bootstrap names the user and claims the cache.
    const qint64 uid = Session::I().userId();
    if (uid > 0) {
        auto claim = claimCache(uid);
        co_await std::move(claim);
        if (run != runGeneration_) co_return;
    } else {
        qCInfo(lcChat) << "unknown user: local cache not loaded until the bootstrap";
    }

    attachNetwork();
    startRefreshWorkspace(true);
    // With the user still unknown the cache is unclaimed, and startFlushOutbox drops this request.
    startFlushOutbox(QStringLiteral("abertura"));
    watchRealtime();
    ConnectionLocation::I().start();
    framework::detach(quietly(LiveShareService::I().resume(), "live shares"));
}

QCoro::Task<void> ChatController::claimCache(qint64 userId) {
    // Repeated claims within one run end here, so a bootstrap may claim again after start already
    // did.
    if (!started_ || userId <= 0 || cacheClaimed_) co_return;
    const int run = runGeneration_;
    const qint64 owner = storedCacheOwner();
    // An owner of 0 means none was recorded; the store is then taken over as it stands.
    if (owner != 0 && owner != userId) {
        qCInfo(lcChat) << "another user: clearing the local cache of" << owner;
        auto clear = LocalDb::I().clearAll();
        co_await std::move(clear);
        prefs().remove(kMentionUnread);
        // Leaving here keeps the former owner on record although the store is already empty, so a
        // later claim by a different user simply clears it again.
        if (run != runGeneration_) co_return;
    }
    prefs().setString(kCacheOwner, QString::number(userId));
    // Opens the gate for the outbox before the lists are loaded. loadCache catches its own
    // failures, so an unreadable cache does not undo the claim.
    cacheClaimed_ = true;
    mentionUnreadIds.force(readMentionUnread());
    auto load = loadCache();
    co_await std::move(load);
}

QCoro::Task<void> ChatController::stop() {
    CallPresence::I();
    started_ = false;
    // A start or claim still waiting finds a different number when it resumes and returns without
    // touching the emptied engine.
    ++runGeneration_;
    cacheClaimed_ = false;
    refreshFlight_ = 0;
    refreshAgain_ = false;
    // A write left waiting would fire after the lists below are emptied and store them as empty
    // over the cache.
    workspacePersistTimer_.stop();
    workspaceLoading.set(false);
    workspacePayload = Json::object();
    OfflineSnapshots::clearMemory();

    persistTimers.clear();  // waiting message-list writes are dropped

    ConnectionLocation::I().stop();
    framework::detach(quietly(LiveShareService::I().stopAll(), "stopping live shares"));
    LocationStore::I().clear();  // the next user sees none of these shares

    realtime_.stop();

    retryTimer.stop();
    tickTimer_.stop();
    queuePollTimer.stop();
    clearSending();

    externalQueue.force(std::nullopt);
    canDeleteConversations = false;

    detachNetwork();

    conversations.force({});
    contacts.force({});
    personalContacts.force({});
    agents.force({});
    groups.force({});

    TranslationPrefs::I().apply(std::nullopt);
    ReplyModePrefs::I().apply(std::nullopt);
    MediaAutoDownload::I().reset();

    tasks.force({});
    TaskStatusSync::I().clear();
    events.force({});
    activities.force({});
    syncStale.set(std::nullopt);
    contextConversations.force({});
    contextLoaded.set(false);
    clearEngineOps();
    // The taskbar badge must not keep the previous user's count on the login screen.
    unreadTotal.set(0);

    // Screens hold the lists themselves: empty each before dropping the map.
    for (auto &[id, list] : messageLists_) list->force({});
    messageLists_.clear();
    messageChanges_.clear();

    pinnedMessages.clear();
    confirmedDeletions.clear();
    moreHistory.clear();
    loadingOlder_.clear();
    replyTargets.clear();
    drafts.clear();
    scrollOffsets.clear();
    loadedConversations.clear();
    if (typing_) typing_->clear();

    // Called once everything is emptied, so the hook cannot pick up data of the user who left.
    if (sessionEndHook) sessionEndHook();
    co_return;
}

// ---- foreground and background

QCoro::Task<void> ChatController::onForeground() {
    isForeground_ = true;
    // Set ahead of the calls below: the HTTP client reads this value for each chat action, so they
    // already go out as "visible".
    clientState = QStringLiteral("visible");
    realtime_.setClientState(clientState);
    realtime_.ensureConnected();
    startFlushOutbox(QStringLiteral("foreground"));
    startRefreshWorkspace(false);
    framework::detach(refreshMyPresence());
    resyncOnScreen();
    if (foregroundHook) foregroundHook();
    co_return;
}

void ChatController::onBackground() {
    isForeground_ = false;
    clientState = QStringLiteral("hidden");
    realtime_.setClientState(clientState);
    // The tick does nothing while the window is hidden, so the change has to be reported from
    // here.
    framework::detach(refreshMyPresence());
}

// ---- presence

void ChatController::tick() {
    // The busy flag makes ticks skip while an earlier one is unanswered: a reply that takes 15 s
    // costs two ticks instead of piling up requests.
    if (!isForeground_ || Session::I().token().isEmpty() || presenceBusy_) return;
    framework::detach(tickPresence());
}

QCoro::Task<void> ChatController::tickPresence() {
    presenceBusy_ = true;
    // Request failures are caught inside, so the flag is cleared after them too; left set, it
    // would silence all later ticks.
    auto refresh = refreshMyPresence();
    co_await std::move(refresh);
    presenceBusy_ = false;  // the engine is never destroyed
}

QCoro::Task<void> ChatController::refreshMyPresence() {
    if (Session::I().token().isEmpty()) co_return;
    try {
        Json params{{"client_state", clientState.toStdString()}};
        auto call = Api::I().chat(QStringLiteral("presence"), std::move(params));
        const Json reply = co_await std::move(call);
        const Json &user = asMap(json_fields::at(reply, "current_user"));
        if (user.empty()) co_return;
        const ChatUser u = ChatUser::fromJson(user);
        // An empty text tells applyUserPresence to keep the field, so passing it on would leave an
        // old manual status standing after the server had dropped it.
        const QString manual = u.manualPresence.isEmpty() ? QStringLiteral("auto") : u.manualPresence;
        const ChatUser current = me();
        // An unchanged answer stops here, which spares the user lists a patch on every tick.
        if (current.presence == u.presence && current.manualPresence == manual) co_return;
        auto apply = applyUserPresence(u.id, manual, u.presence);
        co_await std::move(apply);
    } catch (...) {
        qCDebug(lcChat) << "presence failed:" << framework::describeError(std::current_exception());
    }
}

// ---- listeners

void ChatController::onNetBack() { startFlushOutbox(QStringLiteral("rede-voltou")); }

void ChatController::onNetChange() {
    realtime_.reconnectNow();
    resyncOnScreen();
}

void ChatController::resyncOnScreen() {
    // Iterates over a copy, since a sync runs up to its first wait as soon as it is started and
    // could change the set during the loop.
    const QSet<qint64> shown = onScreen;
    for (qint64 id : shown) startSyncConversation(id, canMarkRead(id));
}

// The network coming back flushes the outbox; a change of connection kinds
// reconnects and re-syncs what is on screen.
void ChatController::attachNetwork() {
    netBackSub_ = Net::I().onBack().listen([this](const Net::Event &) { onNetBack(); });
    netChangeSub_ = Net::I().onChange().listen([this](const Net::Event &) { onNetChange(); });
}

void ChatController::detachNetwork() {
    netBackSub_.reset();
    netChangeSub_.reset();
}

void ChatController::watchRealtime() {
    // A stop leaves this subscription in place, so later starts reuse it; without the flag each of
    // them would add a listener.
    if (realtimeWatched_) return;
    realtimeWatched_ = true;
    lastRealtimeState_ = realtime_.state().value();
    realtimeSub_ = realtime_.state().listen([this](const QString &state) {
        // Presence is sent again on a return to "connected" from any state but "idle". A direct
        // step from "idle" sends nothing, nor does a repeated "connected".
        const QString previous = std::exchange(lastRealtimeState_, state);
        if (state == QLatin1String("connected") && previous != QLatin1String("connected") &&
            previous != QLatin1String("idle"))
            framework::detach(refreshMyPresence());
    });
}

// ---- seams of the later parts of the engine

QCoro::Task<void> ChatController::loadCache() {
    try {
        auto load = seams.loadCache ? seams.loadCache() : restoreCache();
        co_await std::move(load);
    } catch (...) {
        // The failure ends here so that start can go on and fetch the workspace from the server.
        qCWarning(lcChat) << "local cache unreadable:" << framework::describeError(std::current_exception());
    }
}

void ChatController::startRefreshWorkspace(bool force) { framework::detach(refreshWorkspace(force)); }

// The outbox belongs to the cache's owner: it is never sent before the cache was claimed.
void ChatController::startFlushOutbox(const QString &reason) {
    // An early request is dropped, not queued.
    if (!cacheClaimed_) return;
    if (seams.flushOutbox) framework::detach(seams.flushOutbox(reason));
}

void ChatController::startSyncConversation(qint64 id, bool markRead) {
    if (seams.syncConversation) framework::detach(seams.syncConversation(id, markRead));
}

// The awaited counterpart of startSyncConversation: the caller learns when the sync ended, and a
// failure reaches it.
QCoro::Task<void> ChatController::syncConversation(qint64 id, bool markRead) {
    if (!seams.syncConversation) co_return;
    auto sync = seams.syncConversation(id, markRead);
    co_await std::move(sync);
}

QCoro::Task<void> ChatController::applyUserPresence(qint64 userId, QString manualPresence, QString presence) {
    // Only the chosen branch is evaluated, so the texts are moved from just once.
    auto apply = seams.applyUserPresence ? seams.applyUserPresence(userId, std::move(manualPresence), std::move(presence))
                                         : patchUserPresence(userId, std::move(manualPresence), std::move(presence));
    co_await std::move(apply);
}

// With no rule installed the answer is no, and conversations are synced without marking them read.
bool ChatController::canMarkRead(qint64 id) const { return seams.canMarkRead ? seams.canMarkRead(id) : false; }

// ---- tests

void ChatController::resetForTesting() {
    started_ = false;
    ++runGeneration_;
    cacheClaimed_ = false;
    isForeground_ = true;
    presenceBusy_ = false;
    tickTimer_.stop();
    retryTimer.stop();
    queuePollTimer.stop();
    persistTimers.clear();
    workspacePersistTimer_.stop();
    persistRunning_ = false;
    persistAgain_ = false;
    refreshFlight_ = 0;
    refreshAgain_ = false;
    lastRefreshAt_.reset();
    realtime_.stop();
    installRealtime();
    ConnectionLocation::I().stop();
    detachNetwork();
    // Dropped before the state is set back to "idle" below, so the old listener does not see that
    // change. Its flag is cleared with it; otherwise the next start would not listen at all.
    realtimeSub_.reset();
    realtimeWatched_ = false;
    realtime_.state().set(QStringLiteral("idle"));
    realtime_.setClientState(QStringLiteral("visible"));
    // Comes before the install calls below, because emptying the seams afterwards would wipe
    // anything they enter there.
    seams = Seams{};
    installConversationSync();
    installActivity(), installRefreshes();
    loadingOlder_.clear(), refreshSeq_ = {};
    installSending();
    clearSending();
    retryAttempt_ = 0;
    cancelledIds_.clear();
    staleIds_.clear();
    temporaryIds_.clear();
    clientIds_.reset();
    outboxPath_.clear();
    videoOriginalLimitBytes = kVideoOriginalLimitBytes;
    syncing_.clear();
    syncAgain_.clear();
    announceAfterSync_.clear();
    clientState = QStringLiteral("visible");
    // The hooks are static, so one left by a test would still be called in the next.
    callEventHook = {};
    foregroundHook = {};
    sessionEndHook = {};
    newMessageHook = {};
    conversations.force({});
    contacts.force({});
    personalContacts.force({});
    agents.force({});
    assistantAgent.force(std::nullopt);
    groups.force({});
    tasks.force({});
    TaskStatusSync::I().clear();
    events.force({});
    activities.force({});
    workspaceLoading.set(false);
    syncStale.set(std::nullopt);
    outboxCount.set(0);
    pinnedIds.force({});
    mutedIds.force({});
    linkPreviews.force({});
    uploadStates.force({});
    uploadDetails.force({});
    uploadProgress.force({});
    mediaCatalog.force(MediaCatalogState{});
    contextConversations.force({});
    contextLoading.set(false);
    contextLoaded.set(false);
    contextError.set(std::nullopt);
    unreadTotal.set(0);
    mentionUnreadIds.force({});
    externalQueue.force(std::nullopt);
    mediaCategories.force({});
    for (auto &[id, list] : messageLists_) list->force({});
    messageLists_.clear();
    messageChanges_.clear();
    openConversationId.reset();
    onScreen.clear();
    awayFromEnd.clear();
    panelLayout = false;
    focusedPanelId.reset();
    canDeleteConversations = false;
    replyTargets.clear();
    drafts.clear();
    scrollOffsets.clear();
    pinnedMessages.clear();
    confirmedDeletions.clear();
    moreHistory.clear();
    loadedConversations.clear();
    if (typing_) typing_->clear();
    workspacePayload = Json::object();
    Api::I().clientState = [] { return ChatController::clientState; };
    clearEngineOps();
    // The timer is stopped along with the request it was to send, so no delayed catalog search
    // carries over into the next test.
    catalogDebounce_.stop();
    pendingCatalog_.reset();
    mediaCreditsUrl.clear();
    calendarRefresh = {};
}

} // namespace zelto
