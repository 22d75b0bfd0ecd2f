/*
 * Turns the files chosen in the platform's dialog into picks for the story editor. Each file gets
 * its kind from its extension, then the list is cut to the allowed count and checked against the
 * store's size limits. What is too large is left out and reported in one toast, while the rest
 * goes on.
 */
#include "zelto/screens/stories/story_pick.h"

#include "zelto/api/stories_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/toast.h"

#include "platform/file_dialog.h"

#include <QFileInfo>

#include <exception>

namespace zelto {

QString storyPickKind(const QString &name) {
    static const QStringList videos{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"), QStringLiteral("webm"),
                                    QStringLiteral("3gp"), QStringLiteral("mkv"), QStringLiteral("avi")};
    // Only the last extension counts: "clip.MP4" is a video, "clip.mp4.jpg" and a name without a
    // dot are images.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return QStringLiteral("image");
    return videos.contains(name.mid(dot + 1).toLower()) ? QStringLiteral("video") : QStringLiteral("image");
}

QList<StoryPick> storyPicksWithinLimits(QList<StoryPick> picks, int *leftOut) {
    // Cutting comes first, so picks beyond the tenth are not counted as left out and do not
    // replace a dropped one: 12 picks with two too large among the first ten give 8 kept and 2 in
    // leftOut.
    if (picks.size() > StoryPickLimits::kMaxPicks) picks = picks.mid(0, StoryPickLimits::kMaxPicks);
    const StoriesStore &store = StoriesStore::I();
    const qint64 videoLimit = qint64(store.maxVideoUploadMb) * StoryPickLimits::kMb;
    // In bytes: a photo limit of 10 MB lets through files of up to 31457280.
    const qint64 imageLimit = 3 * qint64(store.maxImageUploadMb) * StoryPickLimits::kMb;
    QList<StoryPick> kept;
    int dropped = 0;
    for (const StoryPick &pick : picks) {
        // The size as the file system has it; the file itself is not read.
        const QFileInfo info(pick.file);
        const qint64 limit = pick.isVideo() ? videoLimit : imageLimit;
        // A missing file or a folder is dropped like a large one; a size equal to the limit
        // passes.
        if (!info.isFile() || info.size() > limit) {
            ++dropped;
            continue;
        }
        kept << pick;
    }
    if (leftOut) *leftOut = dropped;
    return kept;
}

QString storyTooLargeText(int count, int videoLimitMb) {
    const QString n = QString::number(count);
    const QString mb = QString::number(videoLimitMb);
    return zelto::tr(n + QStringLiteral(" arquivo(s) grande(s) demais ficaram de fora (vídeo até ") + mb + QStringLiteral(" MB)."),
                     n + QStringLiteral("件のファイルは大きすぎるため除外しました（動画は") + mb + QStringLiteral(" MBまで）。"),
                     n + QStringLiteral(" file(s) too large were left out (video up to ") + mb + QStringLiteral(" MB)."));
}

QCoro::Task<QList<StoryPick>> pickStoryMedia(QWidget *context) {
    QList<StoryPick> picks;
    try {
        const QList<platform::PickedFile> files = platform::FileDialog::I().pickFiles(context, platform::FileKind::Media);
        for (const platform::PickedFile &f : files) {
            if (f.path.isEmpty()) continue;  // not a local file
            const QString name = f.name.isEmpty() ? QFileInfo(f.path).fileName() : f.name;
            picks << StoryPick{f.path, name, storyPickKind(name)};
        }
    } catch (const std::exception &e) {
        // Files gathered before the failure are given up too.
        toast(QString::fromUtf8(e.what()));
        co_return {};
    }
    int leftOut = 0;
    QList<StoryPick> kept = storyPicksWithinLimits(std::move(picks), &leftOut);
    if (leftOut > 0) toast(storyTooLargeText(leftOut, StoriesStore::I().maxVideoUploadMb));
    co_return kept;
}

} // namespace zelto
