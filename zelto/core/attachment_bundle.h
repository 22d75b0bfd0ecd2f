#pragma once
// Attachments as files: the reference of a message's attachment (address or
// local file, name, MIME type), the album around a message, the authorised
// address of a notification photo, and saving attachments into the user's
// downloads folder (one file directly, several as one zip archive).
//
// Saved names come from other people (the attachment's name, a
// conversation's name): they lose every folder part and "..", so nothing is
// written outside the downloads folder. The chat server's headers (with the
// bearer token) go only to the chat server over https or the loopback
// interface; any other address is fetched without them.

#include "zelto/core/models/message.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zelto {

struct NotificationPhotoAccess {
    QString thumbnailUrl;  // the address to load or open
    bool operator==(const NotificationPhotoAccess &) const = default;
};

// The access to the photo of a notification message, or none (see the
// rules in the source).
std::optional<NotificationPhotoAccess> notificationPhotoAccess(const Message &m, qint64 userId);

// A preview address with "preview=160" (replacing preview=N, or added to
// chat_media addresses); empty otherwise.
QString tinyPreviewUrl(const QString &previewUrl);

struct AttachmentRef {
    QString url;        // absolute address; empty for a local file
    QString localPath;  // a file of this machine (a message still being sent)
    QString name;
    QString mime;
    qint64 messageId = 0;
    // The address is a notification photo access: the chat headers go with it.
    bool authorised = false;
    bool operator==(const AttachmentRef &) const = default;

    // The notification photo address, else the absolute attachment address,
    // else the local path; the name with its fallbacks; the MIME type.
    static AttachmentRef fromMessage(const Message &m, qint64 userId);
    static AttachmentRef fromMessage(const Message &m);
};

class AttachmentBundle {
public:
    AttachmentBundle() = delete;
    static constexpr int kMaxFiles = 100;
    static constexpr qint64 kAlbumOfGapSeconds = 300;

    // The run of consecutive bundleable messages of m's sender, each within
    // 300 s of its neighbour, around m; empty when m is not in the list or
    // not bundleable.
    static QList<Message> albumOf(const QList<Message> &messages, const Message &m);
    // A reference for each message with a server id, not deleted, not a GIF
    // or sticker, with an attachment address or a local file.
    static QList<AttachmentRef> refsOf(const QList<Message> &messages);
    // Nothing for none; a toast and nothing more for over 100; one file is
    // saved directly, several as one zip "<base name>-<time>.zip". Failures
    // end in a toast. Returns the saved path (empty when nothing was saved).
    static QCoro::Task<QString> downloadAll(QList<AttachmentRef> refs, QString baseName);
};

class AttachmentDownload {
public:
    AttachmentDownload() = delete;
    static constexpr qint64 kMaxBytes = 512LL * 1024 * 1024;

    // The file's bytes: the local file, else the address (with the chat
    // server's headers only where they may go). Throws on failure.
    static QCoro::Task<QByteArray> fetch(AttachmentRef ref);
    // Fetches and saves into the downloads folder; returns the saved path,
    // or empty (with a toast) when fetching or writing failed.
    static QCoro::Task<QString> download(AttachmentRef ref);
    // Fetches into the temporary folder and opens it with the system's
    // opener (a program is shown in its folder, never run). False on failure.
    static QCoro::Task<bool> openExternal(AttachmentRef ref);

    // A saved name from an outside name: the last part after any "/" or
    // "\", without "..", control and reserved characters, leading dots and
    // spaces; `fallback` when nothing remains.
    static QString safeFileName(const QString &name, const QString &fallback = QStringLiteral("arquivo"));
    // A path inside `dir` for the safe form of `name` that does not exist
    // yet ("name (2).ext" when taken); empty if it would leave `dir`.
    static QString targetIn(const QString &dir, const QString &name);
    // Writes `bytes` to `path` atomically. False on failure.
    static bool save(const QString &path, const QByteArray &bytes);
    // A zip archive (stored entries) of named files.
    static QByteArray zip(const QList<std::pair<QString, QByteArray>> &files);
};

} // namespace zelto
