#include "zelto/core/clipboard_attachments.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>

#include "framework/clock.h"

namespace zelto {
namespace {

Q_LOGGING_CATEGORY(lcClipboard, "zelto-clipboard")

} // namespace

QList<PendingAttachment> ClipboardAttachments::read() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return read(clipboard ? clipboard->mimeData() : nullptr);
}

QList<PendingAttachment> ClipboardAttachments::read(const QMimeData *mime, const QString &tempDir) {
    QList<PendingAttachment> out;
    if (!mime) return out;
    if (mime->hasUrls()) {
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                if (auto file = PendingAttachment::fromPath(url.toLocalFile())) out << *file;
        if (!out.isEmpty()) return out;
    }
    if (mime->hasText() && !mime->text().isEmpty()) return out;
    if (!mime->hasImage()) return out;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) return out;
    const QString dir = tempDir.isEmpty() ? QDir::tempPath() : tempDir;
    const qint64 stamp = framework::Clock::I().wallNow().toMSecsSinceEpoch();
    const QString path = QDir(dir).filePath(QStringLiteral("zelto-paste-%1.png").arg(stamp));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        qCWarning(lcClipboard) << "clipboard picture not saved:" << path << file.errorString();
        return out;
    }
    if (auto saved = PendingAttachment::fromPath(path, QFileInfo(path).fileName(), true)) out << *saved;
    return out;
}

} // namespace zelto
