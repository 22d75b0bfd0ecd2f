#pragma once
// The conversation engine: the one process-wide store of what the chat
// screens show (conversations, contacts, groups, the visitor queue, tasks,
// events, unread totals, upload progress, message lists) and the operations
// that change it. Screens read its published values and call its operations.
// This file holds the engine object, its start and stop, foreground and
// background, the 7 s presence tick, the toast and new-message streams, the
// hooks other areas plug in, and the small lookups many screens use.

#include "zelto/core/api_transport.h"
#include "zelto/core/attachment_prep.h"
#include "zelto/core/chat_types.h"
#include "zelto/core/client_ids.h"
#include "zelto/core/models/assistant_agent.h"
#include "zelto/core/models/calendar_event.h"
#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/models/external_queue.h"
#include "zelto/core/models/message.h"
#include "zelto/core/models/task_item.h"
#include "zelto/core/realtime.h"
#include "zelto/core/typing.h"

#include "framework/broadcast.h"
#include "framework/clock.h"
#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zelto {

class ChatController {
public:
    template <typename T>
    using Value = framework::Observable<T>;
    using MessageList = framework::Observable<QList<Message>>;

    static constexpr framework::Duration kTickInterval{7000};

    static ChatController &I();
    ChatController(const ChatController &) = delete;
    ChatController &operator=(const ChatController &) = delete;

    // ---- published values (collections are always replaced, never changed in place)
    Value<QList<Conversation>> conversations;  // newest activity first
    Value<QList<ChatUser>> contacts;
    Value<QList<ChatUser>> personalContacts;
    Value<QList<ChatUser>> agents;
    Value<std::optional<AssistantAgent>> assistantAgent;
    Value<QList<GroupItem>> groups;
    Value<QList<TaskItem>> tasks;
    Value<QList<CalendarEvent>> events;
    Value<QMap<qint64, QList<Activity>>> activities;
    Value<bool> workspaceLoading{false};
    Value<std::optional<SyncStale>> syncStale;
    Value<int> outboxCount{0};
    Value<QSet<qint64>> pinnedIds;
    Value<QSet<qint64>> mutedIds;
    Value<QMap<QString, LinkPreview>> linkPreviews;
    Value<QMap<QString, QString>> uploadStates;
    Value<QMap<QString, QString>> uploadDetails;
    Value<QMap<QString, double>> uploadProgress;
    Value<MediaCatalogState> mediaCatalog;
    Value<QList<Conversation>> contextConversations;
    Value<bool> contextLoading{false};
    Value<bool> contextLoaded{false};
    Value<std::optional<QString>> contextError;
    Value<int> unreadTotal{0};
    Value<QSet<qint64>> mentionUnreadIds;
    Value<std::optional<ExternalQueue>> externalQueue;
    Value<QList<MediaCategory>> mediaCategories;

    // ---- streams
    framework::Broadcast<QString> toasts;     // texts for a toast
    framework::Broadcast<qint64> messageCreated;  // conversations that received a new message
    void say(const QString &text) { toasts.add(text); }

    // ---- lifecycle
    // Starts the engine for the signed-in user; completes once the cache is
    // restored and the listeners are attached. A second call while started does nothing.
    QCoro::Task<void> start();
    // Returns the engine to its empty state (sign-out, account deletion, expiry).
    QCoro::Task<void> stop();
    // The window became active while the engine counted itself in the background.
    QCoro::Task<void> onForeground();
    // Any change that leaves the window not active.
    void onBackground();
    // Tells the server whether the window is visible and applies the user's presence it returns.
    QCoro::Task<void> refreshMyPresence();
    // The user's id is known (start, or the bootstrap naming the user): the
    // owner check of the local store, then the cache and the outbox of this
    // user. Nothing is read from the store before it has run in this run.
    QCoro::Task<void> claimCache(qint64 userId);

    // ---- the workspace
    static constexpr framework::Duration kRefreshSpacing{20000};
    static constexpr framework::Duration kMessagesPersistDelay{400};
    // Upserts come in bursts (a realtime event each): the five workspace lists
    // are written once per this delay, as they stand when it ends.
    static constexpr framework::Duration kWorkspacePersistDelay{400};
    // One flight of bootstrap passes shared by concurrent callers; a forced
    // call during a flight makes exactly one more forced pass. Failures end in
    // `syncStale`, never at the caller.
    QCoro::Task<void> refreshWorkspace(bool force = false);
    // Applies a bootstrap reply to the engine (also the bench's entry).
    void applyBootstrap(Json reply);
    // Inserts or merges one conversation, re-sorts, recounts, persists.
    void upsertConversation(const Conversation &conversation, bool markRead = false);
    void recountUnread();
    // Asks for a write of the workspace lists (coalesced).
    void persistWorkspaceSoon();
    // Writes the five workspace lists now, as they stand.
    QCoro::Task<void> persistWorkspace();
    // Asks for a write of one conversation's message list, 400 ms after the last ask.
    void schedulePersist(qint64 conversationId);
    // Merges the stored messages of a conversation into its list, once per run.
    QCoro::Task<void> ensureLoaded(qint64 conversationId);
    // The one entry point of realtime events; never throws.
    void onRealtime(const Json &event);
    std::optional<framework::TimePoint> lastRefreshAt() const { return lastRefreshAt_; }
    bool refreshFlightRunning() const { return refreshFlight_ != 0; }

    bool started() const { return started_; }
    int runGeneration() const { return runGeneration_; }
    bool isForeground() const { return isForeground_; }
    bool cacheClaimed() const { return cacheClaimed_; }
    bool tickRunning() const { return tickTimer_.isActive(); }

    // ---- lookups
    // The session's user, or a placeholder with id 0; never none.
    ChatUser me() const;
    std::optional<Conversation> conversation(qint64 id) const;
    std::optional<ChatUser> knownUser(qint64 id) const;
    bool isMuted(qint64 id) const;
    bool isOnScreen(qint64 id) const { return onScreen.contains(id); }
    // The home shell's focused desktop panel; none when no panel has the focus.
    void setFocusedPanel(std::optional<qint64> id);
    // The observable message list of a conversation, created empty on first
    // use and kept for the run; a screen keeps the pointer, so after stop it
    // holds an emptied list that the engine no longer feeds.
    std::shared_ptr<MessageList> messagesFor(qint64 conversationId);
    bool hasMessageList(qint64 conversationId) const { return messageLists_.count(conversationId) > 0; }

    // ---- deletions
    // A "message_deleted" event of a conversation: marks or removes the
    // messages by the event's scope, then re-reads what the list shows.
    void applyDeletedEvent(qint64 conversationId, const Json &event, const Json &data);
    // Turns the listed messages of a loaded list into their deleted form.
    void markDeletedLocally(qint64 conversationId, const QSet<qint64> &messageIds);
    // Drops the listed messages of a loaded list.
    void removeLocally(qint64 conversationId, const QSet<qint64> &messageIds);
    // Re-reads one conversation's list entry; failures are ignored.
    QCoro::Task<void> refreshConversationMeta(qint64 conversationId);
    // Removes a conversation from every list (its messages stay).
    void removeConversationLocally(qint64 conversationId);
    void applyMessagePin(const Message &message, bool pinned);
    // Replaces the message with the same key in its conversation's list.
    void setMessage(const Message &message);
    void setMentionUnread(qint64 conversationId, bool unread);

    // ---- presence and typing
    // Patches a user's presence everywhere users are shown; an empty text keeps that field.
    QCoro::Task<void> applyUserPresence(qint64 userId, QString manualPresence, QString presence);
    // The user's own manual status: shown at once, then sent; a failure keeps it and says so.
    QCoro::Task<void> updatePresence(QString manualPresence);
    // The user is typing (or recording) in a conversation, or stopped.
    void sendTyping(qint64 conversationId, bool active, bool recording = false);
    bool typingStarted(qint64 conversationId) const { return typing_ && typing_->started(conversationId); }

    // ---- opening and syncing a conversation
    static constexpr int kOpenWindow = 40;
    // A chat room shows the conversation: stored messages at once, then a sync.
    QCoro::Task<void> openConversation(qint64 id);
    void closeConversation(qint64 id);
    // Applies an answer of "open_conversation".
    void applyOpen(qint64 id, const Json &answer, bool markRead);
    // Merges server messages into the list; publishes and persists only a visible change.
    void mergeMessages(qint64 id, const QList<Message> &incoming, bool replaceWindow = false,
                       const QString &completedClientId = {});
    bool syncRunning(qint64 id) const { return syncing_.contains(id); }

    // ---- sending
    // Texts, catalog media and files become pending messages of my own: each
    // message's outbox row is in the store before the message shows, then the
    // outbox sends the waiting messages one at a time, in creation order.
    static constexpr qint64 kSingleUploadMaxBytes = 8388608;  // above it, the upload in parts
    static constexpr qint64 kDefaultChunkBytes = 8388608;
    static constexpr framework::Duration kUploadFinishTimeout{120000};
    void sendText(qint64 conversationId, const QString &text, const QList<qint64> &mentions = {});
    void sendMedia(qint64 conversationId, const MediaItem &item);
    // The client ids of the accepted files, in order.
    QStringList sendAttachments(qint64 conversationId, const QList<OutgoingAttachment> &attachments);
    // One file (a voice note); completes after its preparation ran.
    QCoro::Task<std::optional<QString>> sendAttachment(qint64 conversationId, QString path, QString name,
                                                       QList<int> waveform = {}, qint64 durationMs = 0);
    // One run of the outbox; a call during a run asks for exactly one re-run.
    QCoro::Task<void> flushOutbox(QString reason, bool force = false);
    QCoro::Task<void> retryNow();
    QCoro::Task<void> discardPending(Message message);
    void cancelUpload(const QString &clientId);
    Message pendingBase(qint64 conversationId, const QString &body, const std::optional<Message> &reply = std::nullopt);
    QString newClientId() { return clientIds_.next(); }
    QString nowStamp() const;
    qint64 videoOriginalLimitBytes = kVideoOriginalLimitBytes;
    bool outboxFlushing() const { return flushing_; }
    int retryAttempt() const { return retryAttempt_; }
    bool isStaleOutbox(const QString &clientId) const { return staleIds_.contains(clientId); }
    bool isPreparing(const QString &clientId) const { return preparingIds_.contains(clientId); }
    // Sends whose rows are still being written (they show once written).
    int sendsBeingStored() const { return sendsBeingStored_; }
    // No run, no row write and no preparation under way.
    bool sendingIdle() const { return !flushing_ && sendsBeingStored_ == 0 && preparingIds_.isEmpty(); }
    // The folder prepared files wait in ("outbox" in the application-support directory).
    QString outboxDir();

    // ---- what the network subscriptions run on each event
    void onNetBack();
    void onNetChange();

    // ---- state the screens keep here
    std::optional<qint64> openConversationId;
    QSet<qint64> onScreen;
    QSet<qint64> awayFromEnd;
    bool panelLayout = false;
    std::optional<qint64> focusedPanelId;
    bool canDeleteConversations = false;
    QHash<qint64, Message> replyTargets;
    QHash<qint64, QString> drafts;
    QHash<qint64, double> scrollOffsets;
    QHash<qint64, QSet<qint64>> pinnedMessages;
    QHash<qint64, bool> moreHistory;  // the server's last "has_more_history"
    QSet<qint64> loadedConversations;
    Json workspacePayload = Json::object();
    // Timers the later parts of the engine run; stop cancels them.
    std::map<qint64, std::unique_ptr<framework::Timer>> persistTimers;  // pending message-list writes
    framework::Timer queuePollTimer;                                    // the visitor-queue poll
    framework::Timer retryTimer;                                        // the next outbox retry

    Realtime &realtime() { return realtime_; }

    // ---- process-wide state, not reset by stop
    // "visible" or "hidden"; the HTTP client sends it with every chat action.
    static QString clientState;
    using Hook = std::function<void()>;
    static Hook callEventHook;   // call events of the realtime connection
    static Hook foregroundHook;  // last step of onForeground
    static Hook sessionEndHook;  // last step of stop
    static std::function<void(qint64 conversationId)> newMessageHook;

    // Operations of the rest of the engine, entered here at their place in
    // the lifecycle. An empty one is not built yet and does nothing; tests
    // observe the calls through them.
    struct Seams {
        std::function<QCoro::Task<void>()> loadCache;                  // restores the cached workspace and messages
        std::function<QCoro::Task<void>(bool force)> refreshWorkspace;  // the bootstrap
        std::function<QCoro::Task<void>(QString reason)> flushOutbox;    // sends what waits in the outbox
        std::function<QCoro::Task<void>(qint64 id, bool markRead)> syncConversation;
        std::function<QCoro::Task<void>(qint64 userId, QString manualPresence, QString presence)> applyUserPresence;
        // Whether a read mark may be sent for a shown conversation.
        std::function<bool(qint64 id)> canMarkRead;
        // What a bootstrap hands to the message rules, the queue poll and the work lists.
        std::function<void(const Json &limits, const Json &deletePolicy)> applyMessageRules;
        std::function<void()> ensureQueuePoll;
        std::function<void()> afterWorkspaceSync;  // prefetches, tasks and calendar
        // What realtime events hand on.
        std::function<void(qint64 id)> removeConversationLocally;
        std::function<void(qint64 id, const Json &event, const Json &data)> applyDeletedEvent;
        std::function<void(qint64 id, qint64 messageId, const Json &media)> applyAttachmentMedia;
        std::function<void(qint64 id, qint64 messageId, const Json &rich, std::optional<QString> body)> applyRichBlocks;
        std::function<void(qint64 streamConversationId, const Json &event, const Json &data)> applyStream;
        std::function<void(qint64 id, const Json &event, const Json &data)> applyActivity;
        std::function<void(qint64 id, qint64 senderId)> endActivity;
        // The list with the reader's position advanced; none when nothing changes.
        std::function<std::optional<QList<Message>>(const QList<Message> &, qint64 reader, qint64 messageId)>
            advanceReadPosition;
        std::function<void(qint64 id, qint64 messageId)> markSeenUpTo;
        // Claims a website conversation assigned to someone else after my send into it.
        std::function<QCoro::Task<void>(qint64 id)> claimAfterSend;
    };
    Seams seams;

    // Tests: stops everything and returns every value to its first state.
    void resetForTesting();

private:
    ChatController();

    QCoro::Task<void> loadCache();
    QCoro::Task<void> restoreCache();
    QCoro::Task<void> refreshFlight(bool force);
    QCoro::Task<void> refreshPass(bool force);
    QCoro::Task<void> writeMessages(qint64 conversationId);
    QCoro::Task<void> ensureThenPersist(qint64 conversationId);
    QCoro::Task<void> syncThenAnnounce(qint64 conversationId, bool markRead);
    QCoro::Task<void> syncConversation(qint64 id, bool markRead);
    void dispatch(const Json &event);
    void saveMentionUnread(const QSet<qint64> &ids);
    void installRealtime();
    void startRefreshWorkspace(bool force);
    void startFlushOutbox(const QString &reason);
    void startSyncConversation(qint64 id, bool markRead);
    QCoro::Task<void> patchUserPresence(qint64 userId, QString manualPresence, QString presence);
    bool canMarkRead(qint64 id) const;
    void resyncOnScreen();
    void attachNetwork();
    void detachNetwork();
    void watchRealtime();
    void tick();
    QCoro::Task<void> tickPresence();
    void clearWorkspace();
    void installConversationSync();
    QCoro::Task<void> runSync(qint64 id, bool markRead);
    QCoro::Task<void> syncOnce(qint64 id, bool markRead);
    QCoro::Task<void> syncMessageMarks(qint64 id);
    void noteSyncFailure(qint64 id, bool toast);
    bool mayMarkRead(qint64 id) const;
    void seenUpTo(qint64 id, qint64 messageId);

    bool started_ = false;
    int runGeneration_ = 0;
    bool isForeground_ = true;
    bool presenceBusy_ = false;
    bool realtimeWatched_ = false;
    bool cacheClaimed_ = false;
    QString lastRealtimeState_;
    framework::Timer tickTimer_;
    framework::Subscription realtimeSub_;
    framework::Subscription netBackSub_;
    framework::Subscription netChangeSub_;
    Realtime realtime_;
    std::map<qint64, std::shared_ptr<MessageList>> messageLists_;
    std::unique_ptr<TypingSignals> typing_;  // created on first use
    // Syncs under way: true when a rerun was asked for meanwhile; the reruns that must mark read.
    QHash<qint64, bool> syncing_;
    QSet<qint64> syncAgain_;

    // The bootstrap flight: its id (0: none), whether a forced pass must
    // follow, and the callers that wait for it to end.
    class FlightWait;
    int refreshFlight_ = 0;
    int lastFlightId_ = 0;
    bool refreshAgain_ = false;
    std::map<int, std::vector<std::coroutine_handle<>>> flightWaiters_;
    std::optional<framework::TimePoint> lastRefreshAt_;
    framework::Timer workspacePersistTimer_;
    bool persistRunning_ = false;
    bool persistAgain_ = false;

    // ---- sending
    struct PrepareGate;
    void installSending();
    void clearSending();
    QCoro::Task<void> storeThenShow(qint64 conversationId, QList<Message> messages, QString reason,
                                    std::shared_ptr<PrepareGate> stored);
    void showLocal(qint64 conversationId, const QList<Message> &messages);
    QCoro::Task<void> prepareInChain(std::shared_ptr<PrepareGate> previous, std::shared_ptr<PrepareGate> stored,
                                     std::shared_ptr<PrepareGate> done, QString clientId, qint64 conversationId);
    QCoro::Task<void> walkOutbox(QString reason, bool force, int run);
    void scheduleRetry();
    QCoro::Task<bool> upload(Message message, bool resendConfirmed);
    QCoro::Task<Json> uploadInParts(Message message, QString file, qint64 size, CancelHandle token);
    QCoro::Task<std::optional<Message>> ensurePrepared(QString clientId, qint64 conversationId,
                                                       std::optional<Message> fallback);
    std::optional<Message> findLocal(qint64 conversationId, const QString &clientId) const;
    void replaceLocal(qint64 conversationId, const QString &clientId, const std::function<Message(Message)> &change);
    void markFailed(qint64 conversationId, const QString &clientId, qint64 attempts, const QString &error);
    void setUploadProgress(const QString &clientId, std::optional<double> fraction);
    void finishUpload(const QString &clientId);

    ClientIds clientIds_;
    bool flushing_ = false;
    bool flushAgain_ = false;
    int retryAttempt_ = 0;
    int sendsBeingStored_ = 0;
    QSet<QString> cancelledIds_;
    QSet<QString> staleIds_;
    QSet<QString> preparingIds_;
    QSet<QString> storingIds_;  // rows being written; shown once written
    QSet<QString> temporaryIds_;
    QHash<QString, CancelHandle> uploadTokens_;
    std::shared_ptr<PrepareGate> prepareTail_;
    QString outboxPath_;
};

} // namespace zelto
