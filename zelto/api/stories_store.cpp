/*
 * Keeps the run's single copy of the stories state and brings it up to date from the server's
 * feed. refresh() fetches the feed, takeOver() writes its settings and authors into the store,
 * attachLocal() matches them with my upload queue, and a forced notification tells the listeners.
 * Lists such as me() and viewerOrder() are computed from the authors and the queue on each call.
 * Author entries are immutable and replaced by copies, while the story items inside are shared and
 * changed in place. A generation number ties a feed reply to the session that asked for it.
 */
#include "zelto/api/stories_store.h"

#include "zelto/api/stories_api.h"
#include "zelto/api/story_media_cache.h"
#include "zelto/core/api.h"
#include "zelto/core/answer_checks.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/session.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include "framework/task.h"
#include "framework/toast_host.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zelto {

namespace {

const Json &feedField(const Json &m, std::string_view key) { return json_fields::at(m, key); }

// Newest latest story first; an author without one counts as 1 January 2000.
StoryAuthorList byLatest(StoryAuthorList list) {
    // The sort is stable, so authors with equal times, including those that fall back to this
    // date, keep the server's order among themselves.
    static const QDateTime floor(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    std::stable_sort(list.begin(), list.end(), [](const StoryAuthorPtr &a, const StoryAuthorPtr &b) {
        return a->latestAt().value_or(floor) > b->latestAt().value_or(floor);
    });
    return list;
}

bool hasStoryId(const StoryAuthor &author, qint64 id) {
    return std::any_of(author.stories.begin(), author.stories.end(), [id](const StoryItemPtr &s) { return s->id() == id; });
}

// Takes the task by value, so it lives in this coroutine's frame until the reply is in, even
// though the caller has long moved on.
QCoro::Task<void> sendIgnoringFailure(QCoro::Task<Json> call) {
    try {
        co_await call;
    } catch (...) {
        // the local change stays
    }
}

} // namespace

StoriesStore &StoriesStore::I() {
    static StoriesStore store;
    return store;
}

StoriesStore::StoriesStore() {
    // The store is looked up when the timer fires. Calling I() in the constructor itself would
    // re-enter the initialisation of its static.
    feedTimer_.setCallback([] { framework::detach(StoriesStore::I().refresh(), QStringLiteral("stories feed")); });
}

void StoriesStore::start() {
    // Unsent stories come back before the feed is asked for, because its reply brings the audience
    // they wait for.
    restoreQueue();
    if (!feedTimer_.isActive()) feedTimer_.start(kFeedInterval, true);
    framework::detach(refresh(), QStringLiteral("stories feed"));
}

QCoro::Task<void> StoriesStore::refresh() {
    if (refreshing_) co_return;
    refreshing_ = true;
    // Remembered before the wait. reset() raises the number and clears refreshing_ itself, so a
    // late reply must leave without touching the flag: it may already belong to the next user's
    // refresh.
    const int generation = generation_;
    Json reply;
    bool ok = true;
    try {
        const Json fields{{"ui_lang", utf8(AppLang::apiLang())}};
        auto call = Api::I().chat(QStringLiteral("stories_feed"), fields);
        reply = co_await std::move(call);
    } catch (...) {
        ok = false;
    }
    // The store lives for the whole run; a sign-out meanwhile makes this
    // reply someone else's.
    if (generation != generation_) co_return;
    bool on = false;
    if (ok) {
        try {
            on = takeOver(reply);
        } catch (...) {
            ok = false;
        }
    }
    // Set after a failure too. A refresh whose request failed sends no notification and leaves the
    // last feed's authors in place.
    loaded_ = true;
    if (ok) {
        enabled_.force(on);  // the one notification of this refresh
        ensurePolling();
        // The ids are collected after takeOver(), so they are those of the new feed plus the
        // queue.
        framework::detach(StoryMediaCache::prune(activeIds()), QStringLiteral("story media prune"));
        onAudienceKnown();
    }
    refreshing_ = false;
}

bool StoriesStore::takeOver(const Json &reply) {
    const Json &r = asMap(reply);
    const bool on = asBool(feedField(r, "enabled"));
    const Json &push = feedField(r, "push_enabled");
    // Null means on; only a value that is there can switch push off.
    pushEnabled = push.is_null() ? true : asBool(push);

    const Json &limits = asMap(feedField(r, "limits"));
    // The fallbacks equal the members' initial values, so a limit the reply lacks returns to its
    // default instead of keeping the last one.
    const auto limit = [&limits](std::string_view key, int fallback) {
        return int(asInt(feedField(limits, key), fallback));
    };
    maxVideoSeconds = limit("max_video_s", 15);
    maxTextLength = limit("text_max", 700);
    maxImageUploadMb = limit("max_upload_image_mb", 8);
    maxVideoUploadMb = limit("max_upload_video_mb", 40);

    // Without an audience in the reply the current mode and ids stay. With one, both are replaced,
    // and entries read as 0, 7 and -3 leave just 7.
    if (!feedField(r, "audience").is_null()) {
        audience = normAudience(asStr(feedField(r, "audience")));
        QList<qint64> ids;
        for (const Json &v : asList(feedField(r, "audience_ids"))) {
            const qint64 id = readStoryUserId(v);
            if (id >= 1) ids << id;
        }
        audienceIds = ids;
    }

    // Built aside and then moved in, so an entry that throws while being parsed leaves the old
    // author list whole.
    StoryAuthorList authors;
    for (const Json &entry : asList(feedField(r, "authors")))
        if (entry.is_object()) authors << std::make_shared<const StoryAuthor>(StoryAuthor::fromJson(entry));
    authors_ = std::move(authors);
    attachLocal();
    return on;
}

// A takeover brings new item objects, so the known path of an uploaded file has to be set on them
// again. A path whose file is gone is skipped.
void StoriesStore::attachLocal() {
    const auto mine = std::find_if(authors_.begin(), authors_.end(), [](const StoryAuthorPtr &a) { return a->mine; });
    if (mine == authors_.end()) return;
    const StoryAuthor &author = **mine;
    for (const StoryItemPtr &story : author.stories) {
        const QString path = localPaths_.value(story->id());
        if (!path.isEmpty() && QFileInfo::exists(path)) story->localPath = path;
    }
    // An uploaded item leaves the queue once the feed lists its id: with 57 in the feed, a queued
    // 57 goes. Failed items and those with an id below 1 stay.
    queue_.removeIf([&author](const StoryItemPtr &item) {
        return item->id() >= 1 && !item->failed && hasStoryId(author, item->id());
    });
}

void StoriesStore::stop() { feedTimer_.stop(); }

void StoriesStore::clear() { reset(true); }

void StoriesStore::clearKeepingUnsent() { reset(false); }

void StoriesStore::reset(bool dropUnsent) {
    stop();
    // Raised first, so a refresh still waiting finds another number when it resumes and drops its
    // reply.
    ++generation_;
    refreshing_ = false;
    authors_.clear();
    if (uploadCancel_) uploadCancel_->cancel();
    uploadCancel_.reset();
    uploading_.reset();
    pumping_ = false;
    pollTimer_.stop();
    pollArmed_ = false;
    pollStartedAt_.reset();
    for (const StoryItemPtr &item : queue_) item->draft.reset();
    queue_.clear();
    awaitingAudience_.clear();
    audienceKnown_ = false;
    localSeq_ = 0;
    // Signing out gives up what was not sent.
    if (dropUnsent && queueOwner_ >= 1) QFile::remove(queueFile(queueOwner_));
    // Cleared only now, because the removal above needs the owner to find the file.
    queueOwner_ = 0;
    localPaths_.clear();
    loaded_ = false;
    // Settings of the user who signed out are not the next user's.
    pushEnabled = true;
    maxVideoSeconds = 15;
    maxTextLength = 700;
    maxImageUploadMb = 8;
    maxVideoUploadMb = 40;
    audience = QStringLiteral("all");
    audienceIds.clear();
    // Listeners hear of the emptied store either way: switching off is a change of value, while a
    // value that is already false needs a forced notification.
    if (enabled_.value()) enabled_.set(false);
    else notify();
    framework::detach(StoryMediaCache::clearAll(), QStringLiteral("story media clear"));
}

StoryAuthorPtr StoriesStore::me() const {
    StoryAuthorPtr feedMe;
    for (const StoryAuthorPtr &a : authors_)
        if (a->mine) {
            feedMe = a;
            break;
        }
    // A queued item is pending while it has no server id or the feed does not list it. With 57 in
    // the feed, and 57 and -1 in the queue, just -1 is added, so no story shows twice.
    QList<StoryItemPtr> pending;
    for (const StoryItemPtr &item : queue_)
        if (item->id() < 1 || !feedMe || !hasStoryId(*feedMe, item->id())) pending << item;
    if (pending.isEmpty()) return feedMe;

    // The feed's own entry stays untouched. Each call with pending stories builds a new one, so
    // two results cannot be compared by pointer.
    StoryAuthor merged;
    merged.mine = true;
    const auto &user = Session::I().user();
    if (feedMe) {
        merged.userId = feedMe->userId;
        merged.name = feedMe->name;
        merged.avatarUrl = feedMe->avatarUrl;
        merged.stories = feedMe->stories;
    } else if (user) {
        merged.userId = user->id;
        merged.name = user->name;
        merged.avatarUrl = user->avatarUrl;
    }
    merged.stories << pending;
    return std::make_shared<const StoryAuthor>(std::move(merged));
}

StoryAuthorList StoriesStore::others() const {
    StoryAuthorList out;
    for (const StoryAuthorPtr &a : authors_)
        if (!a->mine) out << a;
    return out;
}

StoryAuthorList StoriesStore::recent() const {
    StoryAuthorList out;
    for (const StoryAuthorPtr &a : others())
        if (a->unseen() > 0) out << a;
    return byLatest(std::move(out));
}

StoryAuthorList StoriesStore::viewed() const {
    StoryAuthorList out;
    for (const StoryAuthorPtr &a : others())
        if (a->unseen() == 0) out << a;
    return byLatest(std::move(out));
}

StoryAuthorList StoriesStore::viewerOrder() const {
    StoryAuthorList out;
    if (StoryAuthorPtr mine = me()) out << mine;
    // Unseen authors come before seen ones; the two lists split others() by the unseen count, so
    // nobody appears twice.
    out << recent() << viewed();
    return out;
}

StoryAuthorList StoriesStore::unseenAuthors() const {
    StoryAuthorList out;
    for (const StoryAuthorPtr &a : others())
        if (!a->allSeen()) out << a;
    return out;
}

StoryAuthorPtr StoriesStore::authorOf(qint64 userId) const {
    for (const StoryAuthorPtr &a : authors_)
        if (a->userId == userId && !a->mine && !a->stories.isEmpty()) return a;
    return nullptr;
}

StoryItemPtr StoriesStore::live(const StoryItemPtr &item) const {
    if (!item) return nullptr;
    const qint64 id = item->id();
    // Without a server id there is nothing to look up by, so the item itself is the answer.
    if (id < 1) return item;
    // The feed wins when the queue holds the same id. Null at the end means that neither has the
    // story any more.
    for (const StoryAuthorPtr &a : authors_)
        for (const StoryItemPtr &s : a->stories)
            if (s->id() == id) return s;
    for (const StoryItemPtr &s : queue_)
        if (s->id() == id) return s;
    return nullptr;
}

void StoriesStore::markSeen(const StoryItemPtr &item) {
    // The flag is set before the request goes out, so a second call stops here. It stays set when
    // the request fails.
    if (!item || item->seen || item->mine() || item->id() < 1) return;
    item->seen = true;
    notify();
    framework::detach(sendIgnoringFailure(StoriesApi::view(item->id())), QStringLiteral("story view"));
}

void StoriesStore::removeMine(qint64 storyId) {
    StoryAuthorList authors;
    for (const StoryAuthorPtr &a : authors_) {
        if (!a->mine || !hasStoryId(*a, storyId)) {
            authors << a;
            continue;
        }
        // Entries are shared as const, so the story is taken out of a copy, and an entry left
        // empty is not put back.
        StoryAuthor copy = *a;
        copy.stories.removeIf([storyId](const StoryItemPtr &s) { return s->id() == storyId; });
        if (!copy.stories.isEmpty()) authors << std::make_shared<const StoryAuthor>(std::move(copy));
    }
    authors_ = std::move(authors);
    queue_.removeIf([storyId](const StoryItemPtr &s) { return s->id() == storyId; });
    notify();
}

StoryAuthorPtr StoriesStore::dropReported(const StoryAuthorPtr &entry, qint64 storyId) {
    if (!entry) return entry;
    auto copy = std::make_shared<StoryAuthor>(*entry);
    copy->stories.removeIf([storyId](const StoryItemPtr &s) { return s->id() == storyId; });
    StoryAuthorPtr shortened = std::move(copy);
    // Compares pointers, not ids: once a refresh has replaced the entry, nothing is found, the
    // feed stays as it is and the caller just gets the shortened copy.
    const qsizetype at = authors_.indexOf(entry);
    if (at >= 0) {
        if (shortened->stories.isEmpty()) authors_.removeAt(at);
        else authors_[at] = shortened;
        notify();
    }
    return shortened;
}

QCoro::Task<void> StoriesStore::setAudience(QString mode, QList<qint64> ids) {
    // An unknown mode becomes "all", and "all" drops the ids, before anything is shown or sent.
    audience = normAudience(mode);
    audienceIds = audience == u"all" ? QList<qint64>{} : ids;
    notify();
    // The choice stays here whatever the server answers, but a save that did
    // not reach it is said: the next refresh would bring the old one back.
    try {
        auto save = StoriesApi::saveAudience(audience, audienceIds);
        const Json reply = co_await std::move(save);
        // A refusal arrives here as an ordinary reply, since saveAudience() does not throw for it.
        // A blank message gives way to the fixed text.
        if (answerRefused(reply)) {
            const QString message = asStr(json_fields::at(reply, "message")).trimmed();
            framework::ToastHost::toast(!message.isEmpty() ? message
                                                           : zelto::tr("Não deu para salvar a privacidade do status.",
                                                                       "ストーリーのプライバシーを保存できませんでした。",
                                                                       "Could not save the status privacy."));
        }
    } catch (...) {
        framework::ToastHost::toast(apiErrorText(std::current_exception()));
    }
}

QString StoriesStore::normAudience(const QString &mode) {
    return mode == u"all" || mode == u"except" || mode == u"only" ? mode : QStringLiteral("all");
}

QSet<qint64> StoriesStore::activeIds() const {
    QSet<qint64> ids;
    for (const StoryAuthorPtr &a : authors_)
        for (const StoryItemPtr &s : a->stories) ids.insert(s->id());
    for (const StoryItemPtr &s : queue_) ids.insert(s->id());
    return ids;
}

// Follows refresh() from the parsed reply on, but prunes no media and does not call
// ensurePolling().
void StoriesStore::applyFeedForTesting(const Json &reply) {
    const bool on = takeOver(reply);
    loaded_ = true;
    enabled_.force(on);
    onAudienceKnown();
}

void StoriesStore::addToQueueForTesting(StoryItemPtr item) {
    queue_ << std::move(item);
    notify();
}

bool storiesEnabledFor() {
    const auto &user = Session::I().user();
    // Without a signed-in user the server's switch alone decides; a guest gets false even when it
    // is on.
    return StoriesStore::I().enabled().value() && !(user && user->isGuest);
}

} // namespace zelto
