/*
 * Tells drawings and models apart by name or MIME type, and points an address at its preview. Both
 * work on plain text, so the rest of an address keeps its exact spelling.
 */
#include "zelto/core/cad.h"

#include <QStringList>

namespace zelto {

QString cadKind(const QString &nameOrUrl, const QString &mime) {
    QString name = nameOrUrl.toLower();
    // Without this cut "plan.dxf?v=2" would not end in ".dxf".
    if (const qsizetype q = name.indexOf(u'?'); q >= 0) name.truncate(q);
    const QString m = mime.trimmed().toLower();
    if (name.endsWith(QLatin1String(".dxf")) || m == QLatin1String("image/vnd.dxf") || m == QLatin1String("application/dxf"))
        return QStringLiteral("dxf");
    if (name.endsWith(QLatin1String(".glb")) || m == QLatin1String("model/gltf-binary")) return QStringLiteral("glb");
    return {};
}

QString cadPreviewUrl(const QString &url) {
    if (url.isEmpty()) return {};
    const qsizetype q = url.indexOf(u'?');
    if (q < 0) return url + QStringLiteral("?preview=1280");
    // Keep a fragment where it is.
    const qsizetype hash = url.indexOf(u'#', q);
    // In "a?x=1#f" q is 1 and hash is 5, so 5 - 1 - 1 = 3 characters, "x=1", are taken; a length
    // of -1 takes the rest.
    const QString query = url.mid(q + 1, hash < 0 ? -1 : hash - q - 1);
    const QString tail = hash < 0 ? QString() : url.mid(hash);
    QStringList parts = query.split(u'&');
    bool set = false;
    for (QString &part : parts) {
        if (part == QLatin1String("preview") || part.startsWith(QLatin1String("preview="))) {
            part = QStringLiteral("preview=1280");
            set = true;
            break;
        }
    }
    if (!set) {
        // Splitting an empty query gives one empty part; appending to it would produce
        // "?&preview=1280".
        if (query.isEmpty()) parts = {QStringLiteral("preview=1280")};
        else parts << QStringLiteral("preview=1280");
    }
    return url.left(q + 1) + parts.join(u'&') + tail;
}

} // namespace zelto
