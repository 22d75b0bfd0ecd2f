#include "zelto/core/in_chat_open.h"

#include "zelto/core/cad.h"

namespace zelto {

QString docPreviewKindFor(const QString &previewKind, const QString &fileName) {
    const QString kind = previewKind.trimmed().toLower();
    if (kind == QLatin1String("pdf")) {
        const qsizetype dot = fileName.lastIndexOf(u'.');
        if (dot >= 0 && fileName.mid(dot + 1).trimmed().toLower() == QLatin1String("pdf")) return {};
        return kind;
    }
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
