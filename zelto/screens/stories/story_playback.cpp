/*
 * Decides which story is on screen, how far its bar has run and when it ends; the viewer draws
 * from this state whenever changed() is emitted. a_ and s_ are the position, and each move ends in
 * show(), which resets everything belonging to the previous story and then starts the bar or waits
 * for the media. Loading answers come back through finishPhoto(), videoStarted() or videoFailed(),
 * carrying the number of the showing they belong to. Only runFrom() starts the bar and
 * stopProgress() freezes it. Nothing is shown before start().
 */
#include "zelto/screens/stories/story_playback.h"

#include "zelto/api/story_media_cache.h"

#include "framework/task.h"

#include <algorithm>

namespace zelto {

namespace {

bool isText(const StoryItemPtr &s) { return s->kind() == u"text"; }
bool isPhoto(const StoryItemPtr &s) { return s->kind() == u"image"; }

} // namespace

StoryPlayback::StoryPlayback(StoryAuthorList authors, int initialIndex, QObject *parent)
    : QObject(parent), authors_(std::move(authors)) {
    // With no authors the index stays 0 and author() gives none, which the other methods have to
    // handle.
    a_ = authors_.isEmpty() ? 0 : std::clamp(initialIndex, 0, int(authors_.size()) - 1);
    s_ = firstUnseen(items());
    done_.setCallback([this] { onDone(); });
    // The value itself is not used; the notification only serves as a sign to look at the store
    // again.
    StoriesStore::I().enabled().listen(this, [this](bool) { onStore(); });
}

StoryPlayback::~StoryPlayback() = default;

void StoryPlayback::start() { show(); }

StoryAuthorPtr StoryPlayback::author() const { return a_ < authors_.size() ? authors_[a_] : nullptr; }

bool StoryPlayback::ownAuthor() const {
    const StoryAuthorPtr a = author();
    return a && a->mine;
}

// One's own stories are read from the store at each call, so this list can change under s_ while
// the viewer is open; other authors come from the list the viewer was given.
QList<StoryItemPtr> StoryPlayback::items() const {
    const StoryAuthorPtr a = author();
    if (!a) return {};
    if (a->mine)
        if (const StoryAuthorPtr me = StoriesStore::I().me()) return me->stories;
    return a->stories;
}

StoryItemPtr StoryPlayback::story() const {
    const QList<StoryItemPtr> list = items();
    if (list.isEmpty()) return nullptr;
    // Clamped because the list may have become shorter than s_.
    const StoryItemPtr item = list[std::clamp(s_, 0, int(list.size()) - 1)];
    if (ownAuthor()) return item;
    if (StoryItemPtr live = StoriesStore::I().live(item)) return live;
    return item;
}

int StoryPlayback::firstUnseen(const QList<StoryItemPtr> &items) {
    for (int i = 0; i < items.size(); ++i)
        if (!items[i]->seen) return i;
    // Also the answer when everything was seen, so such an author starts from the beginning. An
    // empty list gives 0 as well.
    return 0;
}

// Computed from the clock instead of being counted up: base_ 0.5, a display time of 4000 ms and
// 1000 ms since the start give 0.75.
double StoryPlayback::progress() const {
    if (!running_) return base_;
    const auto elapsed = std::chrono::duration<double, std::milli>(framework::Clock::I().now() - runStart_).count();
    return std::min(1.0, base_ + elapsed / double(std::max<qint64>(1, display_.count())));
}

// Starts the bar at `value` and sets the timer for the rest: from 0.25 with 8000 ms it fires after
// 6000 ms. The timer gets at least 1 ms, also when nothing is left.
void StoryPlayback::runFrom(double value) {
    base_ = value;
    running_ = true;
    runStart_ = framework::Clock::I().now();
    const auto left = framework::Duration(qint64(std::llround((1.0 - value) * double(display_.count()))));
    done_.start(std::max(left, framework::Duration(1)));
}

void StoryPlayback::stopProgress() {
    // Has to come before running_ is cleared, as progress() would otherwise return the old base_
    // and lose the time since the start.
    base_ = progress();
    running_ = false;
    done_.stop();
}

void StoryPlayback::show() {
    // A hold that is still on ends with the change of story; the pause state from before it
    // applies again.
    if (held_) {
        paused_ = pausedBeforeHold_;
        held_ = false;
    }
    const StoryItemPtr s = story();
    // Before base_ is zeroed, because stopping writes the reached progress into it.
    stopProgress();
    base_ = 0;
    limit_.stop();
    videoSource_.clear();
    mediaError_ = false;
    loading_ = false;
    imageFile_.clear();
    waitingPhoto_ = false;
    stalled_ = false;
    display_ = kShowTime;
    if (!s) {
        emit changed();
        return;
    }
    // Each showing gets its own number, also when the same story is shown again, so late answers
    // to an earlier one can be told apart.
    const int number = ++show_;
    // Kept for onStore(), which shows the story again once its status has changed to a ready one.
    shownStatus_ = s->status();
    StoriesStore::I().markSeen(s);
    if (const StoryAuthorPtr a = author()) emit authorShown(a->userId);

    if (isText(s) || !s->ready()) {
        // Running before the change is told, so the viewer keeps drawing the bars.
        if (!halted() && s->ready()) runFrom(0);
        emit changed();
        return;
    }
    if (!isPhoto(s)) {
        // The local file goes first, then the cached one, and only then the address on the
        // network.
        QString source = s->localPath;
        if (source.isEmpty()) source = StoryMediaCache::cached(s->id(), QStringLiteral("media")).value_or(QString());
        if (source.isEmpty()) source = s->mediaUrl();
        if (source.isEmpty()) {
            mediaError_ = true;  // nothing to play: stays until the user moves on
            stalled_ = true;
            emit changed();
            return;
        }
        // The bar waits at 0 until the player reports through videoStarted(); the limit turns
        // silence into a failure.
        videoSource_ = source;
        loading_ = true;
        limit_.setCallback([this, number] { videoFailed(number); });
        limit_.start(kVideoInitLimit);
        emit changed();
        return;
    }
    QString file = s->localPath;
    if (file.isEmpty()) file = StoryMediaCache::cached(s->id(), QStringLiteral("media")).value_or(QString());
    // Set before either path, since finishPhoto() ignores an answer nobody waits for, and a file
    // at hand is passed to it directly.
    waitingPhoto_ = true;
    if (!file.isEmpty()) {
        finishPhoto(number, file);
        return;
    }
    loading_ = true;
    emit changed();
    limit_.setCallback([this, number] { finishPhoto(number, std::nullopt); });
    limit_.start(kPhotoLimit);
    QPointer<StoryPlayback> self(this);
    // The lambda captures nothing and takes its values as parameters: those are kept in the
    // coroutine, while captures would be gone with the temporary lambda. The QPointer covers a
    // viewer closed during the download.
    framework::detach(
        [](QPointer<StoryPlayback> self, int number, qint64 id, QString url) -> QCoro::Task<void> {
            auto getting = StoryMediaCache::get(id, url);
            std::optional<QString> got = co_await std::move(getting);
            if (self) self->finishPhoto(number, std::move(got));
        }(self, number, s->id(), s->mediaUrl()),
        QStringLiteral("story photo"));
}

void StoryPlayback::finishPhoto(int number, std::optional<QString> file) {
    if (number != show_ || !waitingPhoto_) return;  // a later story, or the wait ran out
    waitingPhoto_ = false;
    limit_.stop();
    loading_ = false;
    imageFile_ = file.value_or(QString());
    mediaError_ = imageFile_.isEmpty();
    // A failed photo still gets a running bar, only with the error's display time.
    display_ = mediaError_ ? kErrorTime : kShowTime;
    if (!halted()) runFrom(0);
    emit changed();
    // Asked for only now, so the next story does not compete with the loading of this one.
    prefetchNext();
}

void StoryPlayback::videoStarted(int number, qint64 playerDurationMs) {
    // Checking loading_ as well drops a start that comes after the time limit has already declared
    // the video failed.
    if (number != show_ || !loading_) return;
    limit_.stop();
    const StoryItemPtr s = story();
    const qint64 limitMs = qint64(StoriesStore::I().maxVideoSeconds) * 1000;
    qint64 length = playerDurationMs;
    // The player's length wins, then the story's own, then the store's maximum. With a maximum of
    // 60 s, a player reporting 0 and a story of 12000 ms give 12000; a player reporting 90000
    // gives 60000.
    if (length < 1) length = s && s->durationMs() >= 1 ? s->durationMs() : limitMs;
    display_ = framework::Duration(std::min(length, limitMs));
    loading_ = false;
    if (!halted()) runFrom(0);
    emit changed();
    prefetchNext();
}

void StoryPlayback::videoFailed(int number) {
    if (number != show_ || !loading_) return;
    limit_.stop();
    mediaError_ = true;
    loading_ = false;
    videoSource_.clear();
    display_ = kErrorTime;
    if (!halted()) runFrom(0);
    emit changed();
    prefetchNext();
}

void StoryPlayback::prefetchNext() {
    const QList<StoryItemPtr> list = items();
    StoryItemPtr nextStory;
    if (s_ + 1 < list.size()) {
        nextStory = list[s_ + 1];
    } else if (const int i = authorWithStories(a_, 1); i >= 0) {
        const QList<StoryItemPtr> &after = authors_[i]->stories;
        nextStory = after[firstUnseen(after)];
    }
    if (!nextStory || isText(nextStory) || nextStory->hasLocal() || nextStory->mediaUrl().isEmpty()) return;
    if (StoryMediaCache::cached(nextStory->id(), QStringLiteral("media"))) return;
    const qint64 id = nextStory->id();
    const QString url = nextStory->mediaUrl();
    if (isPhoto(nextStory)) {
        framework::detach([](qint64 id, QString url) -> QCoro::Task<void> { co_await StoryMediaCache::get(id, url); }(id, url),
                          QStringLiteral("story prefetch"));
        return;
    }
    framework::detach(
        [](qint64 id, QString url) -> QCoro::Task<void> {
            auto asking = StoryMediaCache::onUnmetered();
            // Videos are fetched ahead only when the connection is reported as unmetered; photos
            // above are fetched regardless.
            if (co_await std::move(asking)) co_await StoryMediaCache::get(id, url);
        }(id, url),
        QStringLiteral("story prefetch"));
}

void StoryPlayback::onStore() {
    const StoryItemPtr s = story();
    if (!s) {
        emit changed();
        return;
    }
    // For a story that was not ready when shown and has become so: with no media set yet, it is
    // shown anew from the start. Other store changes only cause a redraw, so a running bar is not
    // reset.
    if (s->status() != shownStatus_ && s->ready() && videoSource_.isEmpty() && imageFile_.isEmpty() && !s->hasLocal() && !isText(s)) {
        show();
        return;
    }
    emit changed();
}

void StoryPlayback::pause() {
    paused_ = true;
    stopProgress();
    emit changed();
}

void StoryPlayback::resume() {
    // Closing the reply field or a sheet must not start the bar while the other one is still open.
    if (replyFocus_ || sheetOpen_) return;
    paused_ = false;
    proceed();
    emit changed();
}

void StoryPlayback::proceed() {
    const StoryItemPtr s = story();
    // Continues from the frozen base_. A finished bar, one still loading, one already running and
    // a stalled story without media are left as they are.
    if (!halted() && s && base_ < 1 && !loading_ && s->ready() && !running_ && !stalled_) runFrom(base_);
}

void StoryPlayback::setBusy(bool busy) {
    if (busy) {
        // Remembered before pause() overwrites it, so that letting go does not resume a story that
        // was paused already.
        pausedBeforeHold_ = paused_;
        held_ = true;
        pause();
    } else {
        held_ = false;
        if (!pausedBeforeHold_) resume();
    }
}

void StoryPlayback::setReplyFocus(bool focused) {
    replyFocus_ = focused;
    if (focused) pause();
    else resume();
}

void StoryPlayback::setSheetOpen(bool open) {
    sheetOpen_ = open;
    if (open) pause();
    else resume();
}

void StoryPlayback::setPageActive(bool active) {
    // Leaves paused_ alone, unlike pause() and resume(), so going away and coming back does not
    // change a pause.
    if (active == pageActive_) return;
    pageActive_ = active;
    if (active) {
        proceed();
    } else {
        stopProgress();
    }
    emit changed();
}

int StoryPlayback::authorWithStories(int from, int step) const {
    // A report can empty an author's row; moving never lands on one.
    for (int i = from + step; i >= 0 && i < int(authors_.size()); i += step)
        if (!authors_[i]->stories.isEmpty()) return i;
    return -1;
}

void StoryPlayback::next() {
    if (s_ < int(items().size()) - 1) {
        ++s_;
    } else if (const int after = authorWithStories(a_, 1); after < 0) {
        stopProgress();
        emit closeRequested();
        return;
    } else {
        a_ = after;
        s_ = firstUnseen(items());
    }
    show();
}

// Shows whatever now stands at s_: after a story is taken out, the following one has moved to its
// index, and if it was the last of three, s_ goes from 2 to 1.
void StoryPlayback::reshow() {
    s_ = std::clamp(s_, 0, std::max(0, int(items().size()) - 1));
    show();
}

void StoryPlayback::removeStory(qint64 storyId) {
    const StoryAuthorPtr a = author();
    if (!a) return;
    authors_[a_] = StoriesStore::I().dropReported(a, storyId);
    if (items().isEmpty()) {
        // With no story left, next() moves on to another author or asks to close.
        next();
        return;
    }
    reshow();
}

// Sets only the list and the position; the media and bar of the former story stay until something
// calls show().
void StoryPlayback::reset(StoryAuthorList authors, int initialIndex) {
    authors_ = std::move(authors);
    a_ = authors_.isEmpty() ? 0 : std::clamp(initialIndex, 0, int(authors_.size()) - 1);
    s_ = firstUnseen(items());
}

void StoryPlayback::prev() {
    if (s_ > 0) {
        --s_;
    } else if (const int before = authorWithStories(a_, -1); before < 0) {
        // the very first story starts over
    } else {
        a_ = before;
        // Going back enters the previous author at the first story, not at the first unseen one as
        // next() does.
        s_ = 0;
    }
    show();
}

} // namespace zelto
