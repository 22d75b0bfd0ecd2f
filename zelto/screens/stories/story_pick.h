#pragma once
// Choosing photos and videos for a story from disk: at most 10 at a time,
// each within the upload limits of the stories store (photos may be three
// times the photo limit, as they are reduced before their upload).

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class QWidget;

namespace zelto {

struct StoryPick {
    QString file;  // the picked file on disk
    QString name;  // its name with the extension
    QString kind;  // "video" or "image"

    bool isVideo() const { return kind == u"video"; }
};

struct StoryPickLimits {
    static constexpr int kMaxPicks = 10;
    static constexpr qint64 kMb = 1048576;
};

// "video" for the video extensions (any letter case), "image" otherwise.
QString storyPickKind(const QString &name);

// What is left of `picks` after the count limit and the size limits of the
// store: the first 10, then those within their limit (a size that cannot be
// read counts as too large); `leftOut` gets how many were too large.
QList<StoryPick> storyPicksWithinLimits(QList<StoryPick> picks, int *leftOut);

// The too-large toast for `count` files.
QString storyTooLargeText(int count, int videoLimitMb);

// Opens the file dialog for several images and videos and gives the picks
// that may go to the editor; a failure of the dialog shows its text and
// gives none.
QCoro::Task<QList<StoryPick>> pickStoryMedia(QWidget *context = nullptr);

} // namespace zelto
