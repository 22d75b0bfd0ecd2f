#pragma once
// Several attachments at once: the album around a message, and the download
// or share of the attachments of several messages. Every file comes through
// the attachment cache one after the other while a progress dialog (with
// Cancel) says which file is being prepared; a download saves one zip into
// the downloads folder, a share offers the files themselves when they are a
// few photos and videos and one zip otherwise. A single attachment goes
// straight to the one-file actions of AttachmentDownload.
//
// Zips are written off the UI thread under the temporary folder's
// "zelto-bundle", one subfolder per bundle (removed by a bundle that starts
// an hour later); media and archives are stored as they are, everything
// else compressed at the fastest level, each entry with its file's time.

#include "zelto/core/attachment_download.h"
#include "zelto/core/models/message.h"

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QDialog;

namespace zelto {

// Where a running bundle stands.
struct BundleStep {
    int index = 0;                    // the file being fetched, from 0
    int count = 1;                    // files in the bundle
    std::optional<double> fraction;   // of the current file; none when unknown
    bool packing = false;             // the zip is being written
    bool operator==(const BundleStep &) const = default;
};

// One running bundle: its step, the user's cancel, and its dialog.
class BundleProgress {
public:
    framework::Observable<BundleStep> value{BundleStep{}};
    bool cancelled = false;
    QPointer<QDialog> dialog;
    // Removes the dialog (twice is harmless).
    void close();
};

class AttachmentBundle {
public:
    AttachmentBundle() = delete;
    static constexpr int kMaxFiles = 100;
    static constexpr qint64 kMaxBytes = 524'288'000;  // shown as "500 MB"
    static constexpr int kMaxSeparateShares = 30;
    static constexpr qint64 kAlbumOfGapSeconds = 300;
    static constexpr qint64 kStaleBundleSeconds = 3600;
    static constexpr int kMaxZipTitleChars = 60;

    // Whether the attachment of `m` can be part of a bundle: a server id, not
    // deleted, not a GIF or sticker, with an attachment address or a local file.
    static bool isBundleable(const Message &m);
    // The reference of each bundleable message, in order.
    static QList<AttachmentRef> refsOf(const QList<Message> &messages);
    // The run of bundleable messages of m's sender, each within 300 s of its
    // neighbour, around m; empty when m is not in the list or not bundleable.
    static QList<Message> albumOf(const QList<Message> &messages, const Message &m);

    // Saves the attachments (one directly, several as one zip) into the
    // downloads folder. Never fails towards the caller; the saved path, or
    // empty when nothing was saved.
    static QCoro::Task<QString> downloadAll(QList<AttachmentRef> refs, QString title);
    // Shares the attachments; never fails towards the caller.
    static QCoro::Task<void> shareAll(QList<AttachmentRef> refs, QString title, std::optional<QRect> anchor = std::nullopt);
    // Whether to share as separate files: at most 30, all images or videos.
    static bool shareAsFiles(const QList<AttachmentRef> &refs);
    // "ZELTO_{title}_{yyyy-MM-dd}_{HHmm}.zip" of the title at `localTime`.
    static QString zipName(const QString &title, const QDateTime &localTime);
    // Safe names, without case-insensitive duplicates ("a (1).jpg", ...).
    static QStringList entryNames(const QStringList &displayNames);
    // Writes a zip of (source path, entry name) at `target`; throws
    // std::runtime_error when it cannot. Runs on any thread.
    static void writeZip(const QList<std::pair<QString, QString>> &entries, const QString &target);
    // Whether an entry of this name is stored as it is (media, archives).
    static bool storedAsIs(const QString &entryName);

    // The temporary folder that holds "zelto-bundle" (replaceable for tests).
    static std::function<QString()> tempDir;
    // The bundle running now, if any (tests look at its dialog and step).
    static std::shared_ptr<BundleProgress> current();
};

} // namespace zelto
