#pragma once
// What the user pastes into the composer, as files to send: the copied files
// that exist, else nothing when the clipboard holds text (the composer pastes
// the text), else a copied image written to "zelto-paste" in the temporary
// folder. BMP and TIFF images are converted to PNG in a worker; PNG, JPEG,
// GIF and WebP bytes are written as they are. Nothing here fails towards the
// caller: a failure is logged ("zelto-paste: ...") and gives nothing.
//
// The clipboard is read through replaceable hooks, so tests script it.

#include "zelto/core/pending_attachment.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelto {

class ClipboardAttachments {
public:
    ClipboardAttachments() = delete;

    // The hooks; the defaults ask the platform's clipboard and temporary folder.
    static std::function<QStringList()> readFiles;  // local paths of copied files
    static std::function<QByteArray()> readImage;   // the copied image's bytes, empty for none
    static std::function<bool()> hasText;           // non-empty "text/plain" is there
    static std::function<QString()> tempDir;
    // Puts every hook back to its default.
    static void resetHooks();

    // The files to attach; an empty list stands for "nothing to attach".
    static QCoro::Task<QList<PendingAttachment>> read();
    // `bytes` written as a pasted image (temporary), or none when they are no
    // image this reads or cannot be written.
    static QCoro::Task<std::optional<PendingAttachment>> saveImageBytes(QByteArray bytes);
    // "png", "jpg", "gif", "webp", "bmp" or "tiff" by the leading bytes; "" for anything else.
    static QString sniffImage(const QByteArray &bytes);
    // `bytes` decoded by any image reader and encoded as PNG; empty when no reader takes them.
    static QByteArray toPng(const QByteArray &bytes);
    // The display name of an image pasted at `local` time: "print-{yyyyMMdd}-{HHmmss}.{ext}".
    static QString pastedName(const QDateTime &local, const QString &ext);
};

} // namespace zelto
