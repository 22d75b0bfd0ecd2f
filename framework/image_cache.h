#pragma once
// The shared image file cache: one file per cache key, in one folder that
// only the user may enter. A file is written under a temporary name and
// renamed into place, so a reader never sees half an image; a key that has
// its file is never fetched again, and concurrent fetches of one key share a
// single download.
//
// Keys are the callers' (the app uses the stable key of an image address);
// the file name is the SHA-256 of the key in hexadecimal.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace framework {

class ImageCache {
public:
    using Fetch = std::function<QCoro::Task<QByteArray>()>;

    static ImageCache &I();
    ImageCache(const ImageCache &) = delete;
    ImageCache &operator=(const ImageCache &) = delete;

    // The folder; the user's cache location ("images") until one is set.
    QString directory() const;
    // Tests and start-up: another folder (created 0700 on first write).
    void setDirectory(const QString &dir);

    QString fileName(const QString &key) const;
    QString pathFor(const QString &key) const;
    bool contains(const QString &key) const;
    // The cached bytes, or none.
    std::optional<QByteArray> read(const QString &key) const;
    // Writes the bytes under a temporary name and renames the file into
    // place (0600). False when the folder or the file cannot be written.
    bool store(const QString &key, const QByteArray &bytes);

    // The file of `key`: at once when it exists, else after `fetch` gave the
    // bytes and they were stored. A fetch already under way for the key is
    // joined. Throws what the fetch threw, or std::runtime_error when the
    // bytes could not be stored or were empty.
    QCoro::Task<QString> obtain(QString key, Fetch fetch);

    // Downloads started (not joined) since the last reset; for tests.
    int fetchCount() const { return fetches_; }
    void resetForTesting(const QString &dir = {});

private:
    ImageCache() = default;
    struct Flight {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    class Join;

    QString dir_;
    QHash<QString, std::shared_ptr<Flight>> flights_;
    int fetches_ = 0;
};

} // namespace framework
