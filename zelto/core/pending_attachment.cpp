#include "zelto/core/pending_attachment.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace zelto {

QString PendingAttachment::baseName(const QString &path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

std::optional<PendingAttachment> PendingAttachment::fromPath(const QString &path, const QString &name, bool temporary) {
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return std::nullopt;
    PendingAttachment a;
    a.path = path;
    a.name = name.isEmpty() ? baseName(path) : name;
    a.size = info.size();
    a.temporary = temporary;
    a.mime = QMimeDatabase().mimeTypeForFile(a.name, QMimeDatabase::MatchExtension).name();
    return a;
}

QHash<qint64, QList<PendingAttachment>> &QaAttach::pending() {
    static QHash<qint64, QList<PendingAttachment>> map;
    return map;
}

} // namespace zelto
