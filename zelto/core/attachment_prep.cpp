/*
 * Sorts a file to be sent into a class, and derives its size limit, error text and MIME type from
 * that class. attachmentClassOf gives the class string, which attachmentLimitBytes, tooLargeText
 * and correctedMime compare literally, so a class renamed in one place must be renamed in the
 * others. attachmentKindOf goes by the MIME type instead and has no "apk". copyFileSafely stands
 * apart and works on the disk.
 */
#include "zelto/core/attachment_prep.h"

#include "zelto/l10n/tr.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace zelto {

namespace {

// The name must be in lower case already, as the comparison is case-sensitive. The dot is part of
// the match, so "clipmp4" is no video.
bool endsWithOneOf(const QString &lowerName, std::initializer_list<const char *> extensions) {
    for (const char *ext : extensions)
        if (lowerName.endsWith(QLatin1Char('.') + QLatin1String(ext))) return true;
    return false;
}

} // namespace

QString attachmentClassOf(const QString &name, const QString &mime) {
    const QString lower = name.toLower();
    // Video and audio extensions win over the MIME type: "clip.mp4" sent as
    // "application/octet-stream" is a video, and "a.ogg" is audio even with "video/ogg".
    if (endsWithOneOf(lower, {"mp4", "mov", "m4v", "webm", "3gp", "3g2", "mkv", "avi", "ogv", "qt"}))
        return QStringLiteral("video");
    if (endsWithOneOf(lower, {"mp3", "m4a", "aac", "wav", "ogg", "oga", "opus", "flac", "amr", "weba", "caf"}))
        return QStringLiteral("audio");
    if (mime.startsWith(QLatin1String("video/"))) return QStringLiteral("video");
    if (mime.startsWith(QLatin1String("audio/"))) return QStringLiteral("audio");
    if (lower.endsWith(QLatin1String(".apk"))) return QStringLiteral("apk");
    if (mime.startsWith(QLatin1String("image/"))) return QStringLiteral("image");
    return QStringLiteral("file");
}

qint64 attachmentLimitBytes(const QString &cls, qint64 videoLimit) {
    if (cls == QLatin1String("video")) return videoLimit;
    if (cls == QLatin1String("audio")) return 52428800;
    if (cls == QLatin1String("apk")) return 62914560;
    return 10485760;
}

QString tooLargeText(const QString &cls, qint64 limitBytes) {
    // Whole division drops any fraction: 52428800 / 1048576 gives 50, and a limit of 1.5 MB would
    // read as 1.
    const QString n = QString::number(limitBytes / 1048576);
    QString pt = QStringLiteral("Arquivos"), ja = QStringLiteral("ファイル"), en = QStringLiteral("Files");
    if (cls == QLatin1String("video")) {
        pt = QStringLiteral("Vídeos");
        ja = QStringLiteral("動画");
        en = QStringLiteral("Videos");
    } else if (cls == QLatin1String("audio")) {
        pt = QStringLiteral("Áudios");
        ja = QStringLiteral("音声");
        en = QStringLiteral("Audio files");
    }
    return tr(QStringLiteral("Arquivo grande demais. ") + pt + QStringLiteral(" podem ter até ") + n + QStringLiteral(" MB."),
              QStringLiteral("ファイルが大きすぎます。") + ja + QStringLiteral("は ") + n + QStringLiteral(" MB までです。"),
              QStringLiteral("File too large. ") + en + QStringLiteral(" can be up to ") + n + QStringLiteral(" MB."));
}

std::optional<QString> mimeForName(const QString &name) {
    if (QFileInfo(name).suffix().isEmpty()) return std::nullopt;
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // The default type, "application/octet-stream", is what Qt returns for an extension it does
    // not know, so it counts as no answer.
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    return type.name();
}

QString correctedMime(const QString &cls, const QString &name, const QString &mime) {
    if (cls == QLatin1String("video") && !mime.startsWith(QLatin1String("video/")))
        return QFileInfo(name).suffix().compare(QLatin1String("mov"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("video/quicktime")
                   : QStringLiteral("video/mp4");
    if (cls == QLatin1String("audio") && !mime.startsWith(QLatin1String("audio/"))) return QStringLiteral("audio/mp4");
    return mime;
}

QString attachmentKindOf(const QString &mime) {
    for (const char *kind : {"image", "audio", "video"})
        if (mime.startsWith(QLatin1String(kind) + QLatin1Char('/'))) return QLatin1String(kind);
    return QStringLiteral("file");
}

bool copyFileSafely(const QString &source, const QString &target) {
    const QString temporary = target + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a ".part" left by an interrupted copy would make each
    // later attempt fail.
    QFile::remove(temporary);
    if (!QFile::copy(source, temporary)) {
        QFile::remove(temporary);
        return false;
    }
    // QFile::rename does not overwrite either. The earlier target is removed only now, when the
    // full copy exists, so a failed copy leaves it in place.
    QFile::remove(target);
    if (!QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace zelto
