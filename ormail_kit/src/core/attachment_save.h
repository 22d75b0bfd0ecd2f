#pragma once
// Downloaded attachments on this machine: the kit's private folder for the
// copies, the path of each copy, opening a copy with the system, and saving
// a copy where the user picks.
//
// Each attachment of each mailbox, folder and message gets a folder of its
// own under the kit's private temporary folder (0700), so two attachments
// whose names reduce to the same safe name never share a path. The copy
// keeps a readable name inside it. Downloads are written whole or not at all
// (the REST client's download replaces the file only when it is complete).
// The copies go when the mail identity changes (sign-out, wipe, switch of
// mailbox, new sign-in).
//
// A runnable file (a program, a script, an installer) is never handed to the
// system's opener: its folder is shown instead.

#include "ormail_kit/src/core/models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace ormail_kit {

enum class AttachmentSaveKind { savedFile, savedElsewhere, cancelled };

struct AttachmentSaveResult {
    AttachmentSaveKind kind = AttachmentSaveKind::cancelled;
    std::optional<QString> uri;  // the saved location; none when cancelled

    static const AttachmentSaveResult &cancelled();
};

class AttachmentFiles {
public:
    // The kit's private folder of downloaded copies (created, 0700).
    static QString dir();
    // The path of the copy of `attachment` of message `uid` in `folder` of
    // the signed-in mailbox, named `prefix` + uid + "_" + `name` inside a
    // folder of that attachment alone (created). `name` must already be a
    // plain file name.
    static QString copyPath(qint64 uid, const QString &folder, const MailAttachment &attachment, const QString &name,
                            const QString &prefix = {});
    // The part of a path after its last "/" or "\".
    static QString baseName(const QString &path);
    // Removes every copy and forgets the verdicts of the identity that ended,
    // when the mail identity changed since the last look. Also runs by
    // itself on every change of the state.
    static void followIdentity();
    // Runs `fn` whenever the mail identity moves on (registered once per caller).
    static void onIdentityChange(std::function<void()> fn);
};

// Opens the local file `path` with the system's default application; a
// runnable file is shown in its folder instead. True when the system took it;
// the launcher's failures pass on.
QCoro::Task<bool> openLocalFile(QString path);

class AttachmentSave {
public:
    // The save function: the file's bytes, the dialog title, the proposed
    // name; the chosen location as a URI, or none when the user cancelled.
    using SaveFn = std::function<QCoro::Task<std::optional<QString>>(QByteArray, QString, QString)>;

    // A name every desktop file system accepts (the name proposed in the dialog).
    static QString fileSystemName(const QString &name);
    // Offers the copy at `downloadedPath` in the save dialog under
    // fileSystemName(`proposedName`) and saves it where the user chose.
    static QCoro::Task<AttachmentSaveResult> saveAs(QString dialogTitle, QString proposedName, QString downloadedPath);
    // Opens what was saved: a saved local file itself (failures ignored),
    // else the downloaded copy.
    static QCoro::Task<void> openSaved(AttachmentSaveResult result, QString downloadedPath);

    // The save function in force; `_platformSave` unless replaced.
    static SaveFn saveFile;
    // The platform's save dialog (platform::FileDialog), which writes the
    // bytes to the chosen path; a "file" URI, none when dismissed.
    static QCoro::Task<std::optional<QString>> _platformSave(QByteArray bytes, QString title, QString name);
};

} // namespace ormail_kit
