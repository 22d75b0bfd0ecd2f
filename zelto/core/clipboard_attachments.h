#pragma once
// Files and pictures on the clipboard, as files to attach: the copied files
// that exist, else (when the clipboard holds no text) a copied picture saved
// as a temporary PNG in the temporary directory. Nothing usable gives an
// empty list; the reader's own failures are logged and give an empty list.

#include "zelto/core/pending_attachment.h"

#include <QList>

class QMimeData;

namespace zelto {

class ClipboardAttachments {
public:
    ClipboardAttachments() = delete;

    // What the system clipboard holds.
    static QList<PendingAttachment> read();
    // What `mime` holds; a picture is written under `tempDir`
    // (the platform's temporary directory when empty).
    static QList<PendingAttachment> read(const QMimeData *mime, const QString &tempDir = {});
};

} // namespace zelto
