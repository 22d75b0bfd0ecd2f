// The lists the engine refreshes with requests of their own (work tasks,
// work-calendar events, the visitor queue polled in the foreground, personal
// contacts) and the warming of the image cache after each bootstrap: the
// avatars of the first contacts and agents and the newest pictures of the
// first conversations. None of these fails: a failure keeps what is shown.
// When two reloads of one list overlap, only the newest one's answer is applied.

#include "zelto/core/chat_controller.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/core/conversation_seen.h"
#include "zelto/core/db.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/session.h"
#include "zelto/core/task_status_pending.h"

#include "framework/image_cache.h"
#include "framework/task.h"

#include <QLoggingCategory>
#include <QUrl>

namespace zelto {

// The list reloads share one pattern: remember runGeneration_, raise the list's own counter in
// refreshSeq_, await the request, and publish only if both numbers still match. installRefreshes
// ties them to the seams, so a finished workspace sync starts the tasks, the calendar and both
// prefetches side by side. The prefetches download one image after another into the image cache;
// prefetchRecent also applies a fresh message window to the conversations it visits.
Q_LOGGING_CATEGORY(lcRefresh, "zelto-refresh")

using json_fields::at;

namespace {

// Key and value are taken by value because the coroutine is detached and outlives the caller's
// locals.
QCoro::Task<void> writeQuietly(QString key, Json value) {
    try {
        auto put = LocalDb::I().putKv(key, std::move(value));
        co_await std::move(put);
    } catch (...) {
        qCDebug(lcRefresh) << "writing" << key << "failed:" << framework::describeError(std::current_exception());
    }
}

template <typename T>
Json writeRecords(const QList<T> &list) {
    Json out = Json::array();
    for (const T &item : list) out.push_back(item.toJson());
    return out;
}

// Records read with their position among the map elements as index; those without a title are dropped.
template <typename T>
QList<T> readTitled(const std::vector<const Json *> &elements) {
    QList<T> out;
    qint64 index = 0;
    for (const Json *m : elements) {
        // The index advances for dropped records too: with the second of three untitled, the
        // others keep 0 and 2. A record's index therefore does not depend on whether its
        // neighbours have titles.
        T item = T::fromJson(*m, index++);
        if (!item.title.isEmpty()) out.push_back(std::move(item));
    }
    return out;
}

// The collected pointers refer into `list`, so the reply that holds it must stay alive and
// unchanged until they have been read.
void collectMaps(const Json &list, std::vector<const Json *> &out) {
    for (const Json &m : list)
        if (m.is_object()) out.push_back(&m);
}

// Both arguments are copies, so the suspended download does not depend on the caller's variables.
QCoro::Task<QByteArray> downloadImage(QUrl url, HeaderList headers) {
    HttpRequest req;
    req.url = url;
    req.headers = std::move(headers);
    auto send = Api::I().http().send(std::move(req));
    const HttpResponse response = co_await std::move(send);
    // An error status becomes an exception, so the body of an error page is not handed on as image
    // bytes.
    if (response.status < 200 || response.status > 299)
        throw ApiException(response.status, QStringLiteral("imagem: HTTP %1").arg(response.status));
    co_return response.body;
}

} // namespace

void ChatController::installRefreshes() {
    seams.ensureQueuePoll = [this] { ensureQueuePoll(); };
    // The four jobs are detached and overlap in time; none may rely on another having finished.
    seams.afterWorkspaceSync = [this] {
        framework::detach(prefetchRecent(), QStringLiteral("prefetch recent"));
        framework::detach(prefetchAvatars(), QStringLiteral("prefetch avatars"));
        framework::detach(refreshTasks(), QStringLiteral("tasks"));
        framework::detach(refreshCalendar(), QStringLiteral("calendar"));
    };
    // A send into a website chat that someone else holds takes it over, silently.
    seams.claimAfterSend = [this](qint64 id) { return siteAction(id, QStringLiteral("assign_conversation"), true); };
}

// ---- tasks and calendar

QCoro::Task<void> ChatController::refreshTasks() {
    const int run = runGeneration_;
    // If a first reload takes 5 and a second takes 6, the first one's answer finds 6 here and is
    // dropped. That holds even when the second reload failed, in which case the shown list stays.
    const int seq = ++refreshSeq_.tasks;
    try {
        auto get = Api::I().revaveGet(QStringLiteral("api/tasks.php"), ApiGetOptions{Json{{"limit", 600}}, {}, {}});
        const Json reply = co_await std::move(get);
        throwIfRefused(reply);
        if (run != runGeneration_ || seq != refreshSeq_.tasks) co_return;
        const Json &listed = at(reply, "tasks"), &data = at(reply, "data"), &items = at(reply, "items");
        const Json *chosen = nullptr;
        // The first non-empty list of `tasks` and `data` wins, then `items` even if empty. An
        // empty `tasks` beside a `data` of three entries therefore yields those three.
        if (listed.is_array() && !listed.empty())
            chosen = &listed;
        else if (data.is_array() && !data.empty())
            chosen = &data;
        else if (items.is_array())
            chosen = &items;
        else if (listed.is_array() || data.is_array())
            chosen = &asList(Json());  // an empty list: the server has no tasks
        if (!chosen) co_return;  // no list at all: not an answer about tasks
        // These point into `reply`, which lives to the end of the try block.
        std::vector<const Json *> maps;
        collectMaps(*chosen, maps);
        // Changes the back office does not have yet show over its list.
        QList<TaskItem> next = TaskStatusSync::I().pending.reconcile(readTitled<TaskItem>(maps));
        // Tasks whose id starts with "local-" and which the answer does not contain are carried
        // over at the end of the list; replacing the list outright would make them vanish from
        // view.
        QSet<QString> fetched;
        for (const TaskItem &t : next) fetched.insert(t.id);
        for (const TaskItem &t : tasks.value())
            if (t.id.startsWith(QLatin1String("local-")) && !fetched.contains(t.id)) next.push_back(t);
        tasks.force(next);
        framework::detach(TaskStatusSync::store(), QStringLiteral("store tasks"));
        // The back office answers again: what it missed goes out now.
        if (!TaskStatusSync::I().pending.isEmpty()) framework::detach(TaskStatusSync::resend(), QStringLiteral("resend task statuses"));
    } catch (...) {
        qCDebug(lcRefresh) << "tasks failed:" << framework::describeError(std::current_exception());
    }
}

QCoro::Task<void> ChatController::refreshCalendar() {
    const int run = runGeneration_;
    const int seq = ++refreshSeq_.events;
    try {
        auto get = Api::I().revaveGet(QStringLiteral("api/calendar.php"));
        const Json reply = co_await std::move(get);
        throwIfRefused(reply);
        if (run != runGeneration_ || seq != refreshSeq_.events) co_return;
        std::vector<const Json *> maps;
        // Tells an empty calendar from an answer without one: an empty list clears the shown
        // events, no list at all leaves them. Unlike the tasks, the lists under these four keys
        // are joined, in this order.
        bool anyList = false;
        for (const char *key : {"events", "calendar", "items", "data"})
            if (const Json &list = at(reply, key); list.is_array()) {
                anyList = true;
                collectMaps(list, maps);
            }
        if (!anyList) co_return;
        QList<CalendarEvent> next = readTitled<CalendarEvent>(maps);
        events.force(next);
        // The stored copy is written from the list just shown; a failed write is logged and does
        // not undo what is shown.
        framework::detach(writeQuietly(QStringLiteral("events"), writeRecords(next)));
    } catch (...) {
        qCDebug(lcRefresh) << "calendar failed:" << framework::describeError(std::current_exception());
    }
}

// ---- visitor queue and personal contacts

QCoro::Task<void> ChatController::refreshExternalQueue(bool fresh) {
    // Without a token there is nobody whose queue could be asked for, and the counter is left
    // alone.
    if (Session::I().token().isEmpty()) co_return;
    const int run = runGeneration_;
    const int seq = ++refreshSeq_.queue;
    try {
        Json params = Json::object();
        // The parameter is left out for an ordinary reload; the timer below uses that form.
        if (fresh) params["fresh"] = 1;
        auto call = Api::I().chat(QStringLiteral("external_queue"), std::move(params));
        const Json reply = co_await std::move(call);
        throwIfRefused(reply);
        if (run != runGeneration_ || seq != refreshSeq_.queue) co_return;
        externalQueue.force(ExternalQueue::fromJson(reply));
        recountUnread();
    } catch (...) {
        qCDebug(lcRefresh) << "visitor queue failed:" << framework::describeError(std::current_exception());
    }
}

void ChatController::ensureQueuePoll() {
    // Polling begins only once a queue has been loaded. A timer already running keeps its rhythm,
    // so repeated calls do not postpone the next poll.
    if (!externalQueue.value() || queuePollTimer.isActive()) return;
    queuePollTimer.setCallback([this] {
        // The timer goes on ticking in the background; it merely sends no request until the app is
        // in front again.
        if (isForeground_) framework::detach(refreshExternalQueue(false), QStringLiteral("visitor queue"));
    });
    queuePollTimer.start(kQueuePollInterval, true);
}

QCoro::Task<void> ChatController::refreshPersonalContacts() {
    const int run = runGeneration_;
    const int seq = ++refreshSeq_.contacts;
    try {
        auto call = Api::I().chat(QStringLiteral("contacts_list"));
        const Json reply = co_await std::move(call);
        throwIfRefused(reply);
        if (run != runGeneration_ || seq != refreshSeq_.contacts) co_return;
        const Json &list = at(reply, "personal_contacts");
        // An empty array passes and clears the contacts, whereas a missing or malformed one keeps
        // them. Entries that are not objects are skipped.
        if (!list.is_array()) co_return;
        QList<ChatUser> next;
        for (const Json &m : list)
            if (m.is_object()) next.push_back(ChatUser::fromJson(m));
        personalContacts.force(std::move(next));
        framework::detach(persistWorkspace(), QStringLiteral("workspace"));
    } catch (...) {
        qCDebug(lcRefresh) << "contacts failed:" << framework::describeError(std::current_exception());
    }
}

// ---- image prefetch

bool ChatController::prefetchMayCarryToken(const QUrl &url) {
    // Session headers may go along only over https on port 443. port(443) yields 443 when the
    // address names no port, so https with no port passes and https with port 8443 does not.
    if (url.scheme() != u"https" || url.port(443) != 443 || url.host().isEmpty()) return false;
    const QString host = url.host();
    // The whole host name has to match, apart from letter case; a subdomain of either host gets no
    // session headers.
    return host.compare(QUrl(AppConfig::chatBase()).host(), Qt::CaseInsensitive) == 0 ||
           host.compare(AppConfig::revaveHost(), Qt::CaseInsensitive) == 0;
}

QCoro::Task<void> ChatController::prefetchImage(QString url) {
    const QString absolute = AppConfig::absChat(url);
    if (absolute.isEmpty()) co_return;
    const QUrl target(absolute);
    HeaderList headers;
    // Other hosts are still asked for the picture, but with an empty header list.
    if (prefetchMayCarryToken(target)) headers = Api::I().headers();
    // The download is handed over as a function holding its own copies, so it is for the cache to
    // run it.
    auto obtain = framework::ImageCache::I().obtain(stableImageCacheKey(absolute),
                                                    [target, headers] { return downloadImage(target, headers); });
    co_await std::move(obtain);
}

QCoro::Task<void> ChatController::prefetchAvatars() {
    const int run = runGeneration_;
    // Working on copies lets the published lists change between the downloads without disturbing
    // the loop.
    QList<ChatUser> users = contacts.value().mid(0, kPrefetchContacts);
    users += agents.value().mid(0, kPrefetchAgents);
    for (const ChatUser &u : users) {
        // Tested before each picture, so after a change of run at most the download under way is
        // completed.
        if (run != runGeneration_) co_return;
        if (u.avatarUrl.isEmpty()) continue;
        // The try sits inside the loop so that one broken avatar costs only itself.
        try {
            auto fetch = prefetchImage(u.avatarUrl);
            co_await std::move(fetch);
        } catch (...) {
            qCDebug(lcRefresh) << "avatar failed:" << framework::describeError(std::current_exception());
        }
    }
}

QCoro::Task<void> ChatController::prefetchRecent() {
    const int run = runGeneration_;
    // The ids are collected up front because the conversation list may be replaced during the
    // awaits below.
    QList<qint64> ids;
    for (const Conversation &c : conversations.value()) {
        if (ids.size() == kPrefetchConversations) break;
        // Skipped conversations do not use up the quota; the loop looks further down until enough
        // ordinary ones are found or the list ends.
        if (!c.isSite() && !c.isContext()) ids << c.id;
    }
    // The window is older than a sync asked for after it and than whatever
    // changed the conversation while it was under way (a message received or
    // sent, a read mark, a new unread count): it is then left unapplied.
    const auto seen = [this](qint64 id) {
        const std::optional<Conversation> c = conversation(id);
        return ConversationSeen{messagesFor(id)->value(), c ? c->toJson().dump() : std::string(), syncRequests_.value(id)};
    };
    for (const qint64 id : ids) {
        // The stored messages have to be in the list before the snapshot; loading them later would
        // look like a change made during the request.
        auto load = ensureLoaded(id);
        co_await std::move(load);
        if (run != runGeneration_) co_return;
        try {
            // Warming up is not reading: mark_read 0 keeps the messages unread on the server.
            Json params{{"conversation_id", id}, {"limit", kOpenWindow}, {"full_messages", 1}, {"mark_read", 0}};
            // Nothing is awaited between this snapshot and the start of the request, so a change
            // made after this point shows up in the comparison.
            const ConversationSeen asked = seen(id);
            auto call = Api::I().chat(QStringLiteral("open_conversation"), std::move(params));
            const Json answer = co_await std::move(call);
            if (run != runGeneration_) co_return;
            throwIfRefused(answer);
            if (asked.sameAs(seen(id)))
                applyOpen(id, answer, false);
            else
                qCDebug(lcRefresh) << "conversation" << id << "changed while warming up: its window is left out";
        } catch (...) {
            qCDebug(lcRefresh) << "conversation" << id << "not warmed up:" << framework::describeError(std::current_exception());
            // Leaves out the pictures of this conversation as well. A window left unapplied does
            // not come here: its pictures are still taken from the list as it stands.
            continue;
        }
        QStringList addresses;
        // Read after applyOpen, so the newest messages of a fresh window are among the candidates.
        const QList<Message> list = messagesFor(id)->value();
        int taken = 0;
        // Walks from the newest message back. A candidate uses its slot even if no address
        // results, as with an image that has no thumbnail and is too large.
        for (auto it = list.crbegin(); it != list.crend() && taken < kPrefetchPictures; ++it) {
            const auto media = AttachmentMedia::fromJson(it->attachmentMediaRaw);
            const QString poster = media ? media->posterUrl : QString();
            if (!(it->isImage() || !poster.isEmpty()) || !MediaAutoDownload::I().allows(*it)) continue;
            ++taken;
            // The smallest useful picture is preferred: poster, then thumbnail, then the
            // attachment itself. The last needs a known size within kPrefetchMaxBytes, so a size
            // of 0 is not downloaded.
            if (!poster.isEmpty())
                addresses << poster;
            else if (!it->attachmentThumbnailUrl.isEmpty())
                addresses << it->attachmentThumbnailUrl;
            else if (it->attachmentSize >= 1 && it->attachmentSize <= kPrefetchMaxBytes)
                addresses << it->attachmentUrl;
        }
        for (const QString &address : addresses) {
            if (run != runGeneration_) co_return;
            if (address.isEmpty()) continue;
            try {
                auto fetch = prefetchImage(address);
                co_await std::move(fetch);
            } catch (...) {
                qCDebug(lcRefresh) << "image failed:" << framework::describeError(std::current_exception());
            }
        }
    }
}

} // namespace zelto
