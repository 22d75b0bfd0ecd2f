#pragma once
// The one source of truth about stories: the feed of authors with live
// stories (mine included), what I have seen, the limits and the audience the
// server keeps for me. The feed is refreshed at start, every 120 s and when
// the application comes back to the front, one refresh at a time. Records are
// shared: a refresh publishes a new author list, and marking a story seen
// changes the one StoryItem that every view holds.

#include "zelto/api/story_records.h"
#include "zelto/api/story_upload.h"
#include "zelto/core/api_transport.h"

#include "framework/clock.h"
#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace zelto {

class StoriesStore {
public:
    static constexpr std::chrono::milliseconds kFeedInterval{120000};
    static constexpr std::chrono::milliseconds kProgressInterval{250};
    static constexpr std::chrono::milliseconds kFastPoll{1500};
    static constexpr std::chrono::milliseconds kSlowPoll{5000};
    static constexpr std::chrono::seconds kFastPollSpan{60};
    static constexpr std::chrono::seconds kPollSpan{360};

    static StoriesStore &I();
    StoriesStore(const StoriesStore &) = delete;
    StoriesStore &operator=(const StoriesStore &) = delete;

    // Whether the server enables stories; false until it says so. Every
    // change of the store notifies this value's listeners.
    framework::Observable<bool> &enabled() { return enabled_; }
    // A refresh ended, with or without success, since start-up or clear().
    bool loaded() const { return loaded_; }
    // The feed's author entries in the server's order; a new list per change.
    const StoryAuthorList &authors() const { return authors_; }

    bool pushEnabled = true;
    int maxVideoSeconds = 15;
    int maxTextLength = 700;
    int maxImageUploadMb = 8;
    int maxVideoUploadMb = 40;
    QString audience = QStringLiteral("all");
    QList<qint64> audienceIds;

    // ---- feed and lifecycle
    // Starts the 120 s refresh when it is not running, and refreshes now.
    void start();
    // Reloads the feed; returns at once while another refresh runs.
    QCoro::Task<void> refresh();
    bool refreshing() const { return refreshing_; }
    void stop();
    // Sign-out: stops, empties feed and queue, puts every setting back to its
    // initial value and deletes the media folder.
    void clear();
    // Session expiry: as clear(), but the stories not sent yet stay in the
    // user's own file, so signing in again as that user brings them back.
    void clearKeepingUnsent();

    // ---- derived lists
    // My entry with what is still being uploaded; none without either.
    StoryAuthorPtr me() const;
    StoryAuthorList others() const;
    StoryAuthorList recent() const;   // others with an unseen story, newest first
    StoryAuthorList viewed() const;   // others with every story seen, newest first
    StoryAuthorList viewerOrder() const;
    StoryAuthorList unseenAuthors() const;

    // ---- lookups and changes
    // The author (not me) with that id and at least one story.
    StoryAuthorPtr authorOf(qint64 userId) const;
    // The newest copy of `item` in the feed or the queue.
    StoryItemPtr live(const StoryItemPtr &item) const;
    // Marks a story of someone else seen and tells the server once.
    void markSeen(const StoryItemPtr &item);
    void removeMine(qint64 storyId);
    // `entry` without the reported story. While `entry` is still the feed's
    // own, the feed takes the shortened entry too (an emptied one leaves it),
    // so the story is gone from the status list until the next refresh.
    StoryAuthorPtr dropReported(const StoryAuthorPtr &entry, qint64 storyId);
    // Takes the audience over at once and saves it; a save that fails keeps
    // it here and shows the failure's text.
    QCoro::Task<void> setAudience(QString audience, QList<qint64> ids);
    static QString normAudience(const QString &audience);

    // ---- upload queue (filled by the upload of new stories)
    const QList<StoryItemPtr> &queue() const { return queue_; }
    // One pending story per draft, shown at once in my entry; uploads start.
    void enqueue(QList<StoryDraft> drafts);
    // Drops an item that was not accepted (an upload under way is aborted).
    void discard(const StoryItemPtr &item);
    // Sends a failed item again.
    void retry(const StoryItemPtr &item);
    bool pumping() const { return pumping_; }
    // Whether a status poll is scheduled or running.
    bool polling() const { return pollArmed_; }
    // My stories the server still prepares, feed first, then the queue.
    QList<StoryItemPtr> mineProcessing() const;
    void ensurePolling();
    void setLocalPath(qint64 storyId, const QString &path) { localPaths_.insert(storyId, path); }
    // Every story id of the feed and the queue.
    QSet<qint64> activeIds() const;

    // For tests and the screenshots: takes a feed reply over as a refresh would.
    void applyFeedForTesting(const Json &reply);
    // For tests: puts a queue item in place.
    void addToQueueForTesting(StoryItemPtr item);
    // For tests: forgets the queue as a quit would, leaving its file.
    void forgetQueueForTesting();

private:
    StoriesStore();
    void notify() { enabled_.force(enabled_.value()); }
    void reset(bool dropUnsent);
    // Takes the feed reply over; gives its "enabled".
    bool takeOver(const Json &reply);
    void attachLocal();

    QCoro::Task<void> pump();
    // Uploads one item; false when it failed. Throws nothing.
    QCoro::Task<bool> upload(StoryItemPtr item, int generation);
    void scheduleNextPoll();
    QCoro::Task<void> pollOnce();
    // The unsent items of the queue survive a quit in a per-user file.
    QString queueFile(qint64 userId) const;
    void saveQueue();
    void restoreQueue();
    // A feed reply has brought this user's audience: restored stories may go.
    void onAudienceKnown();
    bool mayUpload(const StoryItemPtr &item) const;

    framework::Observable<bool> enabled_{false};
    bool loaded_ = false;
    StoryAuthorList authors_;
    QList<StoryItemPtr> queue_;
    QHash<qint64, QString> localPaths_;
    framework::Timer feedTimer_;
    bool refreshing_ = false;
    int generation_ = 0;  // raised by clear(): later replies are dropped

    bool pumping_ = false;
    int localSeq_ = 0;
    CancelHandle uploadCancel_;  // of the upload under way
    StoryItemPtr uploading_;
    framework::Timer pollTimer_;
    bool pollArmed_ = false;
    std::optional<framework::TimePoint> pollStartedAt_;
    qint64 queueOwner_ = 0;  // whose file the queue was read from
    // Until the feed has said who may see my stories, the audience here is
    // only the initial "all": stories restored from the file wait for it.
    bool audienceKnown_ = false;
    QList<StoryItemPtr> awaitingAudience_;
};

// Stories are on and the signed-in user is not a guest.
bool storiesEnabledFor();

} // namespace zelto
