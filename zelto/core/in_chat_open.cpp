#include "zelto/core/in_chat_open.h"

#include "zelto/core/cad.h"

namespace zelto {

QString extOf(const QString &text) {
    QString name = text.toLower();
    if (const qsizetype q = name.indexOf(u'?'); q >= 0) name.truncate(q);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1);
}

QString docPreviewKindFor(const QString &previewKind, const QString &fileName) {
    const QString kind = previewKind.trimmed().toLower();
    if (kind == QLatin1String("pdf")) return extOf(fileName) == QLatin1String("pdf") ? QString() : kind;
    if (kind == QLatin1String("zip") || kind == QLatin1String("text") || kind == QLatin1String("email")) return kind;
    return {};
}

QString inChatOpenRoute(const Message &message) {
    const QString cad = cadKind(message.attachmentName, message.attachmentMime);
    if (cad == QLatin1String("glb")) return cad;
    if (cad == QLatin1String("dxf") && !message.attachmentThumbnailUrl.trimmed().isEmpty()) return cad;
    return docPreviewKindFor(message.attachmentPreview, message.attachmentName);
}

} // namespace zelto
