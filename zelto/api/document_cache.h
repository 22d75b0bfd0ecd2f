#pragma once
// Documents of the business records (files of cases, quotes and the like)
// as local files for the document viewer, built for large files on slow
// links: the download streams into "{cache file}.part" under the user's
// private cache folder "documents" (0700, files 0600), a broken download
// keeps what arrived, and the next fetch asks only for the rest (Range, with
// If-Range so that a document that changed on the server starts over instead
// of being spliced from two versions). Progress comes as a byte count, at
// most once per 128 KiB.
//
// The session's bearer token goes only to the own servers (never past a
// redirect that leaves them); the back-office cookie only to the back
// office. Two fetches of one document share one transfer.

#include "zelto/core/api_transport.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zelto {

// Bytes received so far and the total (0 or less when unknown).
struct DocProgress {
    qint64 received = 0;
    qint64 total = 0;
    // received / total within 0 to 1; -1 when the total is unknown.
    double fraction() const;
    bool operator==(const DocProgress &) const = default;
};

class DocumentCache {
public:
    DocumentCache() = delete;

    static constexpr Duration kConnectTimeout{15000};
    // The longest silence while the body streams in.
    static constexpr Duration kReceiveTimeout{60000};
    static constexpr qint64 kProgressStepBytes = 128 * 1024;
    static constexpr int kMaxRedirects = 5;
    static constexpr int kMaxNameChars = 60;
    // How often a caller's cancellation is looked at while no data comes.
    static constexpr Duration kCancelCheck{200};

    using ProgressFn = std::function<void(DocProgress)>;

    // The complete local file of the document at `address`, shown as `name`.
    // `expectedSize` (0 or less when unknown) decides whether a cached copy
    // still fits. Throws ApiException for server and transport problems,
    // and HttpFailure (kind Cancelled) once `cancel` is cancelled; a
    // cancelled or broken download keeps its partial file for the next fetch.
    static QCoro::Task<QString> fetch(QString address, QString name, qint64 expectedSize, ProgressFn progress = {},
                                      CancelHandle cancel = {});
    // The cache file's path for `address` and `name`; touches no network.
    static QString cacheFile(const QString &address, const QString &name);
    // The path beside a partial file that keeps the document's validator
    // (its ETag or Last-Modified) for If-Range.
    static QString validatorFile(const QString &cachePath);
    // The cache folder, the user's alone (made when missing).
    static QString dir();
    // Transfers under way (tests).
    static int transfersRunning();
};

} // namespace zelto
