/*
 * Describes a local file to be sent: fromPath() checks the file, settles its name and size, and
 * has mimeFor() derive the type from that name. The queue per conversation id is one map for the
 * whole process, handed out by reference and without a lock.
 */
#include "zelto/core/pending_attachment.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace zelto {

QString PendingAttachment::baseName(const QString &path) {
    // The later of the two separators wins: "a/b\c.png" has them at 1 and 3, giving "c.png".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

std::optional<PendingAttachment> PendingAttachment::fromPath(const QString &path, const QString &name, bool temporary) {
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return std::nullopt;
    PendingAttachment a;
    a.path = path;
    a.name = name.trimmed().isEmpty() ? baseName(path) : name.trimmed();
    a.size = info.size();
    a.temporary = temporary;
    a.mime = mimeFor(a.name, path);
    return a;
}

QString PendingAttachment::mimeFor(const QString &name, const QString &path) {
    const QMimeDatabase db;
    // A name without a known extension falls through to the path: "holiday" with "/tmp/x.png"
    // gives image/png.
    for (const QString &candidate : {name, path}) {
        if (candidate.isEmpty()) continue;
        // Only the extension counts: a file's content never changes its type here.
        const QMimeType type = db.mimeTypeForFile(baseName(candidate), QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault()) return type.name();
    }
    return QStringLiteral("application/octet-stream");
}

QHash<qint64, QList<PendingAttachment>> &QaAttach::pending() {
    static QHash<qint64, QList<PendingAttachment>> map;
    return map;
}

} // namespace zelto
