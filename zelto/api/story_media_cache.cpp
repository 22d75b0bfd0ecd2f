/*
 * Fetches story media over HTTP into a temporary folder and hands out local paths. Calls to get()
 * meet in the inflight() map: the first caller for a story starts a detached runDownload(), the
 * others wait for the finished() signal of the same StoryDownload. The folder path is remembered
 * by resolveFolder() on first use and forgotten by clearAll(), and cached() reads that memory
 * without creating anything. File names carry the story id in front, which is what prune() reads
 * back to decide what may stay.
 */
#include "zelto/api/story_media_cache.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"

#include "framework/clock.h"
#include "framework/task.h"
#include "platform/app_paths.h"
#include "platform/connectivity.h"

#include <QCoroSignal>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <memory>

namespace zelto {

namespace {

std::optional<QString> &resolvedFolder() {
    static std::optional<QString> folder;
    return folder;
}

QHash<QString, std::shared_ptr<detail::StoryDownload>> &inflight() {
    static QHash<QString, std::shared_ptr<detail::StoryDownload>> map;
    return map;
}

QString resolveFolder() {
    auto &folder = resolvedFolder();
    if (!folder) {
        const QString path = QDir(platform::AppPaths::temporary()).filePath(QStringLiteral("zelto_stories"));
        QDir().mkpath(path);
        folder = path;
    }
    return *folder;
}

// Id 42 with kind "media" gives "42_media.bin". prune() takes the id from the part before the
// first underscore, so a change of this pattern has to be made there too.
QString fileName(qint64 storyId, const QString &kind) {
    return QStringLiteral("%1_%2.bin").arg(storyId).arg(kind);
}

void removeIfThere(const QString &path) {
    if (QFileInfo::exists(path)) QFile::remove(path);
}

// The url is taken by value because the coroutine outlives the call that started it. Failures end
// in an empty result, not in an exception from the request.
QCoro::Task<std::optional<QString>> download(qint64 storyId, QString url) {
    const QString folder = resolveFolder();
    const QString target = QDir(folder).filePath(fileName(storyId, QStringLiteral("media")));
    // A size above zero is the test for a finished file; an empty one is fetched again.
    if (QFileInfo(target).size() > 0) co_return target;
    const QString part = target + QStringLiteral(".part");
    try {
        HttpRequest req;
        req.url = QUrl(AppConfig::absChat(url));
        req.headers = {{QByteArrayLiteral("User-Agent"), Api::I().userAgent().toUtf8()}};
        req.receiveTimeout = StoryMediaCache::kDownloadTimeout;
        req.maxResponseBytes = std::nullopt;
        auto send = Api::I().http().send(std::move(req));
        const HttpResponse res = co_await std::move(send);
        if (res.status == 200 && !res.body.isEmpty()) {
            QFile file(part);
            // The file counts as written when the byte count matches and flush() succeeds, since
            // QFile buffers and a full disk may show up as late as the flush.
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(res.body) == res.body.size() &&
                file.flush()) {
                file.close();
                // A file left under the final name (empty, or from a parallel
                // run) would make the rename fail.
                removeIfThere(target);
                if (QFile::rename(part, target)) co_return target;
            }
        }
    } catch (...) {
        // network, time-out: no file
    }
    // Reached after a bad status, an empty body, a failed write or rename, and an exception alike,
    // so no partial file is left behind by a failed attempt.
    removeIfThere(part);
    co_return std::nullopt;
}

QCoro::Task<void> runDownload(QString key, qint64 storyId, QString url, std::shared_ptr<detail::StoryDownload> shared) {
    std::optional<QString> file;
    try {
        file = co_await download(storyId, url);
    } catch (...) {
        file.reset();
    }
    // The entry goes before finish() wakes the waiters: a caller that asks again right after a
    // failure then starts a new download instead of being given the old result.
    if (inflight().value(key) == shared) inflight().remove(key);
    shared->finish(std::move(file));
}

} // namespace

QCoro::Task<std::optional<QString>> StoryMediaCache::get(qint64 storyId, QString mediaUrl) {
    if (storyId <= 0 || mediaUrl.isEmpty()) co_return std::nullopt;
    const QString key = QString::number(storyId) + QStringLiteral("/media");
    std::shared_ptr<detail::StoryDownload> shared = inflight().value(key);
    if (!shared) {
        shared = std::make_shared<detail::StoryDownload>();
        // The entry must be in the map before the task starts, because a download that finds its
        // file on disk can finish at once and remove it again.
        inflight().insert(key, shared);
        framework::detach(runDownload(key, storyId, mediaUrl, shared), QStringLiteral("story media download"));
    }
    // If the task finished without suspending, the signal has already been emitted and waiting for
    // it would hang. The local shared pointer keeps the object alive during the wait.
    if (!shared->done) {
        auto finished = qCoro(shared.get(), &detail::StoryDownload::finished);
        co_await std::move(finished);
    }
    // A copy: co_return moves from what it is given, and the other callers
    // still read the shared result.
    std::optional<QString> result = shared->result;
    co_return result;
}

std::optional<QString> StoryMediaCache::cached(qint64 storyId, const QString &kind) {
    const auto &folder = resolvedFolder();
    if (!folder || storyId <= 0) return std::nullopt;
    const QString path = QDir(*folder).filePath(fileName(storyId, kind));
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}

QCoro::Task<void> StoryMediaCache::prune(QSet<qint64> activeIds) {
    try {
        const QString folder = resolveFolder();
        // 90000 seconds are 25 hours: a prune at 12:00 drops files last changed before 11:00 the
        // day before.
        const QDateTime cutOff = framework::Clock::I().wallNow().addSecs(-kMaxFileAge.count());
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            bool ok = false;
            // "42_media.bin" and "42_media.bin.part" both give 42. A name without a leading number
            // becomes 0, an id that get() refuses.
            qint64 id = info.fileName().section(u'_', 0, 0).toLongLong(&ok, 10);
            if (!ok) id = 0;
            if (!activeIds.contains(id) || info.lastModified() < cutOff) QFile::remove(path);
        }
    } catch (...) {
    }
    co_return;
}

QCoro::Task<void> StoryMediaCache::clearAll() {
    const QString folder = resolveFolder();
    if (QFileInfo::exists(folder)) QDir(folder).removeRecursively();
    // Forgetting the path makes the next resolveFolder() create the folder again; a remembered
    // path would point at a deleted one.
    resolvedFolder().reset();
    co_return;
}

QCoro::Task<bool> StoryMediaCache::onUnmetered() {
    try {
        auto check = platform::Connectivity::I().check();
        const QStringList kinds = co_await std::move(check);
        co_return kinds.contains(QStringLiteral("wifi")) || kinds.contains(QStringLiteral("ethernet"));
    } catch (...) {
        // An unknown connection counts as metered.
        co_return false;
    }
}

QString StoryMediaCache::folderForTesting() { return resolveFolder(); }
int StoryMediaCache::downloadsInFlight() { return int(inflight().size()); }

} // namespace zelto
