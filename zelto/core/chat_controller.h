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
#include "zelto/core/message_list_change.h"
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
#include <QUrl>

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
    framework::Broadcast<qint64> replyTargetTaken;  // conversations whose reply target a send took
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
    // The server said these messages are gone: for everyone (their deleted
    // form) or for this user only (left out). A server window asked for
    // before that (an answer still under way, a prefetch) shows them as they
    // were; merging it never brings them back.
    void noteConfirmedDeletions(qint64 conversationId, const QSet<qint64> &messageIds, bool forEveryone);
    // `incoming` with the confirmed deletions of the conversation applied.
    QList<Message> withConfirmedDeletions(qint64 conversationId, const QList<Message> &incoming) const;
    // Re-reads one conversation's list entry; failures are ignored.
    QCoro::Task<void> refreshConversationMeta(qint64 conversationId);
    // Removes a conversation from every list (its messages stay).
    void removeConversationLocally(qint64 conversationId);
    void applyMessagePin(const Message &message, bool pinned);
    // Replaces the message with the same key in its conversation's list.
    void setMessage(const Message &message);
    // Runs `edit` on the message with `message`'s key as it stands in its list
    // now (a reaction, an edit or a deletion may have reached it since
    // `message` was taken); false from `edit` leaves it. True when one changed.
    bool editListedMessage(const Message &message, const std::function<bool(Message &)> &edit);
    void setMentionUnread(qint64 conversationId, bool unread);
    // The unread-mention flag after an opened page: cleared by a read mark,
    // set when one of the unread messages of others mentions the user.
    void trackMentions(qint64 conversationId, const QList<Message> &page, bool markedRead);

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
    // Applies an answer of "open_conversation". `listedWhenAsked`: the server
    // ids the list held when the window was asked for (see MergeOptions).
    void applyOpen(qint64 id, const Json &answer, bool markRead, const QSet<qint64> *listedWhenAsked = nullptr);
    // Merges server messages into the list; publishes and persists only a visible change.
    void mergeMessages(qint64 id, const QList<Message> &incoming, bool replaceWindow = false,
                       const QString &completedClientId = {}, const QSet<qint64> *listedWhenAsked = nullptr);
    bool syncRunning(qint64 id) const { return syncing_.contains(id); }

    // ---- activity, history, conversation and visitor operations, refreshes
    // Live activity: typing, recording and agent phases, and streamed agent
    // drafts; every entry expires on its own (see activity.h for the lifetimes).
    void applyActivity(qint64 conversationId, const Json &event, const Json &data, bool rehydrate = false);
    // A "stop", or a new message from the user: a streamed draft lingers ended, anything else goes.
    void endActivity(qint64 conversationId, qint64 userId);
    void clearActivity(qint64 conversationId, qint64 userId);
    void applyStream(qint64 streamConversationId, const Json &event, const Json &data);
    // Patches of a loaded message; messages not in memory are left to the next sync.
    void applyRichBlocks(qint64 conversationId, qint64 messageId, const Json &rich, std::optional<QString> body);
    void applyAttachmentMedia(qint64 conversationId, qint64 messageId, const Json &media);

    static constexpr int kOlderPage = 30;
    // One page of older history, one request per conversation at a time; never fails.
    QCoro::Task<void> loadOlder(qint64 conversationId);
    bool hasMoreHistory(qint64 conversationId) const;
    bool isLoadingOlder(qint64 conversationId) const { return loadingOlder_.contains(conversationId); }
    // The room's list is (not) at its newest message; coming back to it marks read.
    void setAtEnd(qint64 conversationId, bool atEnd);
    bool isAwayFromEnd(qint64 conversationId) const { return awayFromEnd.contains(conversationId); }
    // Deletes at once in the list; what the server did not delete comes back.
    // Returns how many of the given messages the server deleted.
    QCoro::Task<int> deleteMessages(qint64 conversationId, QList<Message> messages, bool forEveryone);

    // Shown at once and kept in the preferences; the server's answer is not awaited for the view.
    QCoro::Task<void> setMuted(qint64 id, bool muted);
    void togglePinnedConversation(qint64 id);  // local only
    QCoro::Task<void> archiveForMe(qint64 id);
    QCoro::Task<bool> deleteConversation(qint64 id);
    // These four let the server's refusal reach the caller.
    QCoro::Task<Json> groupMembers(qint64 id);
    // The group's conversation id (the given one when the answer names none).
    QCoro::Task<qint64> saveGroup(qint64 id, QList<qint64> memberIds, QString name, std::optional<QString> photo);
    QCoro::Task<void> deleteGroup(qint64 id);
    QCoro::Task<void> leaveGroup(qint64 id);
    // The direct conversation with a user, opened on the server when there is none; none on failure.
    QCoro::Task<std::optional<qint64>> openDirectWith(qint64 userId);

    // Website chats: "assign_conversation", "transfer_conversation",
    // "archive_conversation", "resolve_conversation", shown at once.
    QCoro::Task<void> siteAction(qint64 id, QString action, bool silent = false);
    // After a send into a website chat that someone else holds: take it over, silently.
    void claimAfterSend(qint64 id);
    // A visitor-flow request with the interface language; failures go to the caller.
    QCoro::Task<Json> siteFlow(QString action, Json fields);
    QCoro::Task<std::optional<qint64>> openExternal(ExternalQueueItem item);
    QCoro::Task<bool> leaveExternal(qint64 id);
    QCoro::Task<void> reopenSiteThread(Conversation conversation);

    static constexpr framework::Duration kQueuePollInterval{45000};
    static constexpr int kPrefetchContacts = 12;
    static constexpr int kPrefetchAgents = 3;
    static constexpr int kPrefetchConversations = 3;
    static constexpr int kPrefetchPictures = 2;
    static constexpr qint64 kPrefetchMaxBytes = 512 * 1024;  // full-size attachments above are never prefetched
    QCoro::Task<void> refreshTasks();
    QCoro::Task<void> refreshCalendar();
    QCoro::Task<void> refreshExternalQueue(bool fresh = false);
    QCoro::Task<void> refreshPersonalContacts();
    // Starts the 45 s visitor-queue poll (foreground only) once a queue exists.
    void ensureQueuePoll();
    QCoro::Task<void> prefetchAvatars();
    QCoro::Task<void> prefetchRecent();
    // One image into the shared image cache, unless it is there already.
    QCoro::Task<void> prefetchImage(QString url);
    // Only https on port 443 of the chat or back-office host gets the bearer token.
    static bool prefetchMayCarryToken(const QUrl &url);
    // ---- reactions, media catalog, profile decorations, mentions, link previews, contexts, tasks
    // Toggles the user's own reaction at once; the server's list replaces the
    // guess; a failure puts the message back as it was, silently.
    QCoro::Task<void> react(Message message, QString emoji);
    // Forwards a message to another conversation; the outcome is a toast.
    QCoro::Task<void> forward(qint64 targetConversationId, Message message);

    // Fresh searches wait this long after the last keystroke.
    static constexpr framework::Duration kCatalogDebounce{280};
    static constexpr int kCatalogQueryLimit = 50;  // UTF-16 code units
    // Shows a kind, category or search, or loads the next page of the shown
    // view (`append`); the result arrives in `mediaCatalog`.
    void loadMediaCatalog(QString kind, bool append = false, std::optional<QString> category = std::nullopt,
                          QString query = {});
    // Marks or unmarks a favourite at once; a refusal undoes it silently.
    QCoro::Task<void> toggleMediaFavorite(MediaItem item);
    // The attribution address the catalog's server gave last.
    QString mediaCreditsUrl;

    // The signed-in user's custom status, banner and decoration: shown in
    // AvatarRings at once, then sent; true when the server accepted, and on
    // a refusal the previous value is shown again.
    QCoro::Task<bool> setCustomStatus(QString emoji, QString text, QString duration, std::optional<QDateTime> until);
    QCoro::Task<bool> clearCustomStatus();
    QCoro::Task<bool> setBanner(std::optional<QString> color = std::nullopt, bool removeImage = false);
    // Changes nothing unless the server answers with a banner image.
    QCoro::Task<bool> uploadBanner(QByteArray bytes, QString fileName);
    QCoro::Task<bool> setAvatarDecoration(QString decoration);

    static constexpr int kMentionCacheLimit = 300;
    // User id -> display name for a message's bubble: the names the message
    // carries first, then every user the engine knows.
    QHash<qint64, QString> mentionNames(const Message &message);
    // Every user the engine knows (id -> trimmed name), rebuilt only when a
    // user list or the signed-in user changes.
    QHash<qint64, QString> mentionDirectory();
    qsizetype mentionCacheSize() const { return mentionNamesById_.size() + mentionNamesByClientId_.size(); }
    // Asks once per address and run; the answer arrives in `linkPreviews`.
    void requestLinkPreview(QString url);

    // The context tab's list (cached copy first); failures go to `contextError`.
    // Of overlapping loads only the newest one's answer is shown.
    QCoro::Task<void> refreshContext(QString q, QString filter, QString sector, QString scope, QString audience);
    // Records to attach a conversation to; failures reach the caller.
    QCoro::Task<QList<Json>> contextSearch(QString q, QString sector);
    // The conversation of a record, listed first; none when the server named none.
    QCoro::Task<std::optional<qint64>> contextCreate(QString contextType, qint64 contextId, QList<qint64> memberUserIds);

    // Shows the new status at once; a refusal puts the task back and says
    // why, without a connection the change stays. Never fails.
    QCoro::Task<void> updateTaskStatus(TaskItem task, QString status);
    // Loads one task into `tasks` when it is not there. Never fails.
    QCoro::Task<void> ensureTask(QString id);
    // Adds an event of a map to `events` when it is not there.
    void ensureEvent(const Json &map);
    // Schedules one event per date, one after another; the number scheduled.
    QCoro::Task<int> addEventSeries(std::optional<qint64> assigneeUserId, QStringList dates, QString description,
                                    QString endTime, QString startTime, QString title, QString type);
    // Reloads the calendar after a series (started, not awaited); empty: refreshCalendar.
    std::function<QCoro::Task<void>()> calendarRefresh;
    // ---- sending
    // Texts, catalog media and files become pending messages of my own: each
    // message's outbox row is in the store before the message shows, then the
    // outbox sends the waiting messages one at a time, in creation order.
    static constexpr qint64 kSingleUploadMaxBytes = 8388608;  // above it, the upload in parts
    static constexpr qint64 kDefaultChunkBytes = 8388608;
    static constexpr framework::Duration kUploadFinishTimeout{120000};
    // `clientMsgId`, when given, is the id under which the text was already
    // sent once (the server keeps one message per id); else a new one. The
    // conversation's reply target goes with the text (and is taken) unless
    // `reply` leaves it for the composer.
    enum class ReplyTarget { Take, Leave };
    void sendText(qint64 conversationId, const QString &text, const QList<qint64> &mentions = {},
                  const QString &clientMsgId = {}, ReplyTarget reply = ReplyTarget::Take);
    void sendMedia(qint64 conversationId, const MediaItem &item);
    // The client ids of the accepted files, in order; `accepted`, when given,
    // gets one flag per file. The reply target goes with the first accepted
    // file and stays when none is.
    QStringList sendAttachments(qint64 conversationId, const QList<OutgoingAttachment> &attachments,
                                QList<bool> *accepted = nullptr);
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

    // ---- what the last replacement of a conversation's message list changed
    // (for views that would otherwise compare the whole list); none before the first.
    const MessageListChange *messageChange(qint64 conversationId) const;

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
    // Per conversation, the ids the server deleted: true for everyone, false
    // for this user only.
    QHash<qint64, QHash<qint64, bool>> confirmedDeletions;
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
    void announceNewMessage(qint64 conversationId);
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
    // New messages announced once the sync under way, with its rerun, has ended.
    QHash<qint64, int> announceAfterSync_;
    // Sync requests sent per conversation; only ever compared with an earlier reading.
    QHash<qint64, quint64> syncRequests_;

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

    // ---- activity, history, operations and refreshes
    void installActivity();
    void installRefreshes();
    void expireActivityAt(qint64 conversationId, qint64 userId, qint64 expiresAt, qint64 checkAt);
    void applyActivePhase(qint64 conversationId, const Json &answer);
    void patchLoadedMessage(qint64 conversationId, qint64 messageId, const MessageChanges &changes);
    void restoreMessages(qint64 conversationId, const QSet<qint64> &ids, const QHash<qint64, Message> &copies);
    QCoro::Task<void> groupActionThenRefresh(QString action, qint64 id);
    // A 2xx answer holding "ok": false is a refusal: thrown as an ApiException.
    static void throwIfRefused(const Json &answer);
    static QString failureText(std::exception_ptr error);
    QSet<qint64> loadingOlder_;
    // The newest reload of each list; an older answer arriving later is dropped.
    struct RefreshSeq {
        int tasks = 0, events = 0, queue = 0, contacts = 0;
    } refreshSeq_;
    // ---- reactions, media catalog, profile decorations, mentions, link previews, contexts, tasks
    struct CatalogRequest {
        QString kind, query, category, requestCategory;
        bool append = false;
    };
    void installEngineOps();
    void clearEngineOps();
    QCoro::Task<void> runCatalogLoad(CatalogRequest request);
    framework::Timer catalogDebounce_;
    std::optional<CatalogRequest> pendingCatalog_;
    int catalogLoadSeq_ = 0;  // fresh loads started; a reply applies only to its own
    // The mention directory with the lists it was built from (held, so that
    // their identity cannot be reused by a later list).
    struct MentionSource {
        QList<ChatUser> contacts, personalContacts, agents;
        qint64 userId = -1;
        QString userName;
    };
    // The directory as it stands, rebuilt first when a source changed.
    const QHash<qint64, QString> &currentMentionDirectory();
    std::optional<MentionSource> mentionSource_;
    QHash<qint64, QString> mentionDirectory_;
    // Mention names per message, with the mentions they were made for: by
    // server id, and by client id while a message has none (its key).
    struct MentionNames {
        Json mentions;
        QHash<qint64, QString> names;
    };
    QHash<qint64, MentionNames> mentionNamesById_;
    QHash<QString, MentionNames> mentionNamesByClientId_;
    QSet<QString> previewRequested_;
    int contextLoadSeq_ = 0;
    // ---- sending
    struct PrepareGate;
    void installSending();
    void clearSending();
    QCoro::Task<void> storeThenShow(qint64 conversationId, QList<Message> messages, QString reason,
                                    std::shared_ptr<PrepareGate> stored);
    void showLocal(qint64 conversationId, const QList<Message> &messages);
    // Removes and answers the conversation's reply target (announced when there was one).
    std::optional<Message> takeReplyTarget(qint64 conversationId);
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

    // ---- what the last replacement of each message list changed
    // Publishes `next` as the conversation's list with the report of what changed.
    void publishMessages(qint64 conversationId, QList<Message> next, MessageListChange::Kind kind, qsizetype index = -1);
    QHash<qint64, MessageListChange> messageChanges_;
};

} // namespace zelto
