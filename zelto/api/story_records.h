#pragma once
// The records of the stories feed. A story wraps the server's map and adds
// what only this client knows (seen, a local file, upload state). Records are
// shared, never copied: the store, the rings and the viewer hold the same
// StoryItem, so marking it seen is seen everywhere. A newer version of a
// story replaces its map whole (setStory), never a key of it.

#include "zelto/core/models/json_read.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelto {

struct StoryDraft;

// A story time stamp: year-month-day, a "T" or a space, the time and an
// optional zone; without a zone the text is local time. In local time; none
// when empty or unreadable. (Story times are not read as server times.)
std::optional<QDateTime> readStoryTime(const QString &text);

// A user id as the story maps give it: an integer as is, another number
// truncated, a text parsed as decimal; anything else 0.
qint64 readStoryUserId(const Json &v);

// One viewer among the first viewers of my story.
struct StoryViewerPreview {
    qint64 userId = 0;
    QString name;
    QString avatarUrl;
    static StoryViewerPreview fromJson(const Json &m);
};

class StoryItem {
public:
    explicit StoryItem(Json story = Json::object());
    // A story of that id and seen state (rings drawn without a feed, tests).
    static std::shared_ptr<StoryItem> make(qint64 id, bool seen);

    // The story as the server (or the upload queue) describes it.
    const Json &story() const { return story_; }
    // Replaces the map whole; the thumbnail is decoded again on next read.
    void setStory(Json story);

    bool seen = false;
    QString localPath;   // a local media file shown instead of the server copy
    QString localKey;    // "l" + a sequence number for upload-queue items
    double progress = 0;
    bool failed = false;
    QString error;
    // What the upload queue sends for this item; none once it is accepted.
    std::shared_ptr<StoryDraft> draft;

    qint64 id() const;
    QString kind() const;
    QString status() const;
    bool processing() const;
    bool ready() const;
    bool hasLocal() const { return !localPath.isEmpty(); }
    bool sending() const { return !localKey.isEmpty() && id() < 1 && !failed; }
    bool mine() const;
    QString mediaUrl() const;
    QString posterUrl() const;
    QString text() const;
    QString bg() const;
    QString font() const;
    qint64 durationMs() const;
    std::optional<QDateTime> createdAt() const;
    std::optional<QDateTime> expiresAt() const;
    qint64 views() const;
    bool viewersPublic() const;
    QString audience() const;
    qint64 audienceCount() const;
    QList<StoryViewerPreview> viewersPreview() const;
    // The thumbnail's JPEG bytes, decoded once from the "thumb" data address.
    const std::optional<QByteArray> &thumbBytes() const;
    QString textOriginal() const;
    QString textLang() const;
    bool textI18n() const;
    bool translated() const;

private:
    Json story_;
    mutable std::optional<QByteArray> thumb_;
    mutable bool thumbDecoded_ = false;
};

using StoryItemPtr = std::shared_ptr<StoryItem>;

// One author of the feed with the stories, oldest first.
struct StoryAuthor {
    qint64 userId = 0;
    QString name;
    QString avatarUrl;
    bool mine = false;
    QList<StoryItemPtr> stories;

    static StoryAuthor fromJson(const Json &m);

    int unseen() const;
    bool allSeen() const { return unseen() == 0; }
    StoryItemPtr latest() const { return stories.isEmpty() ? nullptr : stories.last(); }
    std::optional<QDateTime> latestAt() const;
};

using StoryAuthorPtr = std::shared_ptr<const StoryAuthor>;
using StoryAuthorList = QList<StoryAuthorPtr>;

} // namespace zelto
