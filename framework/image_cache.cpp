/*
 * Keeps pictures as files named by a hash of their key and lets concurrent requests for one key
 * share a download. obtain answers from the disk, joins the flight registered in flights_, or
 * starts one: fetch, commit on a single writer thread, then resume the joined coroutines. An error
 * is kept in the flight, so starter and joiners throw the same one. flights_ and the flights carry
 * no lock, so obtain belongs on one thread.
 */
#include "framework/image_cache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <stdexcept>

namespace framework {

namespace {

// Writes the file under a temporary name, syncs it and renames it into place (0600).
bool writeCacheFile(const QString &dir, const QString &path, const QByteArray &bytes) {
    if (!QDir().mkpath(dir)) return false;
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile file(path);
    // With the fallback on, QSaveFile would write straight into the target when the folder refuses
    // a temporary file, and a reader could see half a picture.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Set before the first byte goes in, so the temporary file is already closed to other users.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// The worker that writes downloaded pictures. Committing a file waits until
// the disk has it, which on a busy disk takes longer than a frame.
QThreadPool *cacheWriter() {
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

// The job runs later on another thread, so it owns copies of its arguments. The promise is shared
// because QPromise can only be moved, while the pool's std::function must be copyable.
QFuture<bool> writeCacheFileElsewhere(QString dir, QString path, QByteArray bytes) {
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> written = promise->future();
    promise->start();
    cacheWriter()->start([promise, dir, path, bytes] {
        promise->addResult(writeCacheFile(dir, path, bytes));
        promise->finish();
    });
    return written;
}

} // namespace

// Waits for a flight to end; leaves the waiters when its coroutine is destroyed first.
class ImageCache::Join {
public:
    explicit Join(std::shared_ptr<Flight> flight) : flight_(std::move(flight)) {}
    Join(const Join &) = delete;
    Join(Join &&o) noexcept : flight_(std::move(o.flight_)) {}
    // handle_ is set just between suspension and resumption, so a coroutine that was resumed, or
    // never had to wait, has nothing to take out.
    ~Join() {
        if (!handle_ || !flight_) return;
        auto &w = flight_->waiters;
        w.erase(std::remove(w.begin(), w.end(), handle_), w.end());
    }
    bool await_ready() const noexcept { return flight_->done; }
    void await_suspend(std::coroutine_handle<> h) {
        handle_ = h;
        flight_->waiters.push_back(h);
    }
    void await_resume() {
        handle_ = {};
        if (flight_->error) std::rethrow_exception(flight_->error);
    }

private:
    std::shared_ptr<Flight> flight_;
    std::coroutine_handle<> handle_;
};

ImageCache &ImageCache::I() {
    static ImageCache *instance = new ImageCache();  // never destroyed
    return *instance;
}

QString ImageCache::directory() const {
    if (!dir_.isEmpty()) return dir_;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

void ImageCache::setDirectory(const QString &dir) { dir_ = dir; }

QString ImageCache::fileName(const QString &key) const {
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString ImageCache::pathFor(const QString &key) const { return directory() + u'/' + fileName(key); }

bool ImageCache::contains(const QString &key) const { return QFile::exists(pathFor(key)); }

// An empty file gives an empty array, not nullopt.
std::optional<QByteArray> ImageCache::read(const QString &key) const {
    QFile file(pathFor(key));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// Blocks the calling thread until the file is committed, unlike the write in obtain.
bool ImageCache::store(const QString &key, const QByteArray &bytes) { return writeCacheFile(directory(), pathFor(key), bytes); }

QCoro::Task<QString> ImageCache::obtain(QString key, Fetch fetch) {
    const QString path = pathFor(key);
    if (QFile::exists(path)) co_return path;
    if (const auto it = flights_.constFind(key); it != flights_.constEnd()) {
        co_await Join(*it);
        co_return path;
    }
    // Registered before fetch runs, so a second request for the key made during the download finds
    // the flight and joins it.
    auto flight = std::make_shared<Flight>();
    flights_.insert(key, flight);
    ++fetches_;
    try {
        auto download = fetch();
        const QByteArray bytes = co_await std::move(download);
        if (bytes.isEmpty()) throw std::runtime_error("empty image");
        QFuture<bool> write = writeCacheFileElsewhere(directory(), path, bytes);
        const bool written = co_await write;
        if (!written) throw std::runtime_error("image cache not writable");
    } catch (...) {
        flight->error = std::current_exception();
    }
    flight->done = true;
    // resetForTesting may have emptied the table during the download and a newer flight may hold
    // the key; that one must stay.
    if (flights_.value(key) == flight) flights_.remove(key);
    const auto waiters = std::move(flight->waiters);
    flight->waiters.clear();
    // Each waiter runs on inside this loop, before the starter's own caller gets its answer. The
    // flight is out of the table by now, so a waiter that asks again after an error starts a new
    // fetch.
    for (auto h : waiters) h.resume();
    if (flight->error) std::rethrow_exception(flight->error);
    co_return path;
}

void ImageCache::resetForTesting(const QString &dir) {
    dir_ = dir;
    flights_.clear();
    fetches_ = 0;
}

} // namespace framework
