#pragma once
// One attachment and what a user does with it: the reference of a message's
// attachment (address or the user's own pending file, display name, MIME
// type), the authorised address of a notification photo, and the actions on
// one file: save into the downloads folder, save as, share, open with the
// default application, and after a save open it or show it in its folder.
// Every action fetches through the attachment cache (AttachmentFiles) and
// ends every failure in a toast; none throws to its caller.
//
// Saved names come from other people: they lose every folder part, leading
// dots, reserved and control characters and the bidirectional controls that
// can hide a program's real extension, so nothing is written outside the
// chosen folder and no name pretends to be another type. A program, script
// or shortcut is never started: it is shown in its folder.

#include "zelto/core/attachment_files.h"
#include "zelto/core/models/message.h"

#include <QCoro/QCoroTask>
#include <QRect>
#include <QString>

#include <exception>
#include <functional>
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
    QString address;  // an absolute address, or the path of the user's own pending file
    QString name;     // shown and used for saved files
    QString mime;     // may be empty
    // The address is a file of this machine that the user is sending.
    bool ownFile = false;
    qint64 messageId = 0;
    bool operator==(const AttachmentRef &) const = default;

    // The MIME type, else the type the name's extension gives, else
    // "application/octet-stream".
    QString effectiveMime() const;
    // "image", "video", "audio" or "download".
    QString kind() const;
    LocalFile localAccess() const { return ownFile ? LocalFile::OwnPending : LocalFile::Refused; }

    // The notification photo address, else the absolute attachment address,
    // else the pending file; the name with its fallbacks; the MIME type.
    static AttachmentRef fromMessage(const Message &m, qint64 userId);
    static AttachmentRef fromMessage(const Message &m);
};

class AttachmentDownload {
public:
    AttachmentDownload() = delete;

    static constexpr framework::Duration kSavedNoticeDuration{8000};
    static constexpr int kMaxFileNameLength = 180;

    // The downloads folder, or none when the platform has none. Replaceable
    // (tests); every save into the downloads folder asks it.
    static std::function<std::optional<QString>()> downloadsDir;

    // Fetches, then saves into the downloads folder with the saved notice;
    // the saved path, or empty.
    static QCoro::Task<QString> download(AttachmentRef ref);
    // Fetches, then asks where to save it.
    static QCoro::Task<void> saveAs(AttachmentRef ref);
    // Fetches, then opens the share sheet with the file at `anchor`.
    static QCoro::Task<void> share(AttachmentRef ref, std::optional<QRect> anchor = std::nullopt);
    // Fetches, then opens the file with its default application.
    static QCoro::Task<void> openExternal(AttachmentRef ref);
    // Copies an already fetched file into the downloads folder (the save
    // dialog when there is none) with the saved notice; the saved path, or empty.
    static QCoro::Task<QString> saveFetched(QString file, AttachmentRef ref);
    // Opens the local file with its default application; a program, script
    // or shortcut is shown in its folder instead. A refusal shows a toast.
    static QCoro::Task<void> openFile(QString path, QString mime = {});
    // Shows the file in the file manager (its folder, where the system
    // cannot select it).
    static QCoro::Task<void> revealInFolder(QString path);

    // A path in `folder` for the display name that does not exist yet
    // ("name (1).ext", "name (2).ext", ...).
    static QString uniqueTarget(const QString &folder, const QString &name);
    // A name valid as a file name (see the rules in the source).
    static QString fileSystemName(const QString &name);
    // The file name an address carries (its "path" parameter's last part,
    // else its last path segment), decoded; empty when none.
    static QString nameFromUrl(const QString &address);
    // `text` percent-decoded as UTF-8; unchanged when an escape is malformed
    // or the bytes are not UTF-8.
    static QString percentDecoded(const QString &text);
    // Copies `from` to `to` through a temporary file renamed at the end.
    // False when it failed (nothing is left at `to` then).
    static bool copyFile(const QString &from, const QString &to);
    // The saved notice's text.
    static QString savedText(const QString &name, const QString &folder);
    // The text of a failure for the user: an AttachmentException's own
    // text, else the failure's description, less its first "Exception: ".
    static QString failureText(std::exception_ptr error);
};

} // namespace zelto
