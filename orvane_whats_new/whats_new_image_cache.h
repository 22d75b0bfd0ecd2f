#pragma once
// The pictures of the release notes, for the whole process: held in memory,
// kept as files in "orvane_whats_new_img" of the application-support folder
// (120 MiB at most, the least recently used go first), one download per
// address at a time.

#include "framework/clock.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace orvane_whats_new {

// One load in progress; every caller of the same address waits on it.
class WhatsNewImageLoad : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    std::optional<QByteArray> bytes;
signals:
    void done();
};

class WhatsNewImageCache {
public:
    struct Limits {
        framework::Duration connect{15000};  // opening the request with the answer's head
        framework::Duration body{30000};     // the whole body
    };

    static WhatsNewImageCache &instance();

    // The picture at `address`, from memory, disk or the network; none when it cannot be had.
    QCoro::Task<std::optional<QByteArray>> get(QString address);
    // From memory or disk only.
    QCoro::Task<std::optional<QByteArray>> peek(QString address);
    // Starts loading each "https://" address not held in memory yet.
    void prefetch(const QStringList &addresses);
    // The file name of an address: two 32-bit hashes and the picture's extension.
    static QString keyOf(const QString &address);
    // Removes the oldest files of `folder` (".part" files aside) until it holds at most `maxBytes`.
    static void trim(const QString &folder, qint64 maxBytes);

    qint64 maxBytes = 125829120;
    Limits limits;

    // Tests: forgets memory, pending loads and the folder.
    void resetForTesting();
    int downloadsStarted() const { return downloads_; }

private:
    WhatsNewImageCache() = default;
    QCoro::Task<std::optional<QByteArray>> load(QString address);
    QCoro::Task<std::optional<QByteArray>> download(QString address);
    std::optional<QString> directory();

    QHash<QString, QByteArray> memory_;
    QHash<QString, std::shared_ptr<WhatsNewImageLoad>> pending_;
    std::optional<QString> dir_;
    bool dirTried_ = false;
    int downloads_ = 0;
};

} // namespace orvane_whats_new
