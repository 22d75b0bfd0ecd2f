#pragma once
// Story photos and videos on disk, so that the viewer shows a story again, or
// one it fetched ahead, without a second download. One folder in the
// temporary directory, one file per story ("42_media.bin"); a download goes
// to a ".part" file that gets the final name only when it is complete. No
// operation reports an error: lookups answer none, cleaning stops quietly.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace zelto {

class StoryMediaCache {
public:
    StoryMediaCache() = delete;

    static constexpr std::chrono::milliseconds kDownloadTimeout{60000};
    // Files older than this are stale even for a live story.
    static constexpr std::chrono::seconds kMaxFileAge{90000};

    // The local file of the story's media, downloading it when needed; none
    // for an id below 1, an empty address or a failed download. Callers
    // asking while the story's download runs share it.
    static QCoro::Task<std::optional<QString>> get(qint64 storyId, QString mediaUrl);
    // The story's file of `kind` when the folder is already in use in this
    // run and the file exists; never downloads.
    static std::optional<QString> cached(qint64 storyId, const QString &kind);
    // Deletes files of stories not in `activeIds`, files older than
    // kMaxFileAge and files not named after a story.
    static QCoro::Task<void> prune(QSet<qint64> activeIds);
    // Deletes the folder with everything in it.
    static QCoro::Task<void> clearAll();
    // Whether the connection now includes Wi-Fi or Ethernet.
    static QCoro::Task<bool> onUnmetered();

    // The folder path (created on first use), for tests.
    static QString folderForTesting();
    static int downloadsInFlight();
};

namespace detail {
// A download that several callers wait for.
class StoryDownload : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::optional<QString> result;
    void finish(std::optional<QString> file) {
        result = std::move(file);
        done = true;
        emit finished();
    }
signals:
    void finished();
};
} // namespace detail

} // namespace zelto
