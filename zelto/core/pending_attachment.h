#pragma once
// A local file about to be sent, and the files waiting for a room that is not
// open yet.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace zelto {

struct PendingAttachment {
    QString path;
    QString name;
    qint64 size = 0;
    bool temporary = false;  // a file of the application's own, deleted once sent or discarded
    QString mime;            // mimeFor(name, path)

    // An existing regular file (folders and vanished files give none). The
    // name is `name` trimmed, or when that is blank what follows the path's
    // last "/" or "\".
    static std::optional<PendingAttachment> fromPath(const QString &path, const QString &name = {}, bool temporary = false);
    // What follows the last "/" or "\" of a path.
    static QString baseName(const QString &path);
    // The MIME type by the extension of `name`, else of `path`, else
    // "application/octet-stream".
    static QString mimeFor(const QString &name, const QString &path);

    // A picture the preview shows as one: an image type other than SVG.
    bool isImage() const { return mime.startsWith(QLatin1String("image/")) && !mime.contains(QLatin1String("svg")); }
    bool isPicture() const { return mime.startsWith(QLatin1String("image/")); }
    bool isVideo() const { return mime.startsWith(QLatin1String("video/")); }
    bool operator==(const PendingAttachment &) const = default;
};

// Files queued per conversation id until that conversation's room exists; the
// room takes its entry out when it starts.
class QaAttach {
public:
    static QHash<qint64, QList<PendingAttachment>> &pending();
};

} // namespace zelto
