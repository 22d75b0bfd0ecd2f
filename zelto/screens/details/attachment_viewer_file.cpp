/*
 * Works out an attachment's address, name, extension, MIME type and kind, and turns failures into
 * short texts. of() drives the first part and its order matters: the address is settled first, the
 * name may come from it, the extension from either, the MIME type from the name or extension, and
 * detect() judges the finished pair. lastSegment() and extOf() supply the fallbacks on that path.
 * The failure helpers stand apart from it, and nothing here keeps state between calls.
 */
#include "zelto/screens/details/attachment_viewer_file.h"

#include "zelto/core/api.h"
#include "zelto/core/attachment_download.h"
#include "zelto/core/attachment_files.h"
#include "zelto/core/pending_attachment.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/widgets/toast.h"

#include <QMimeDatabase>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace zelto {

namespace {

// The MIME type the platform's extension table gives for a file name; empty when it knows none.
QString viewerMimeByName(const QString &name) {
    // MatchExtension goes by the name alone, so the file need not exist or be read. The platform
    // answers an unknown extension with its default type, which counts as no answer here so that
    // of() can try its next source.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QString();
}

bool viewerExtIn(const QString &ext, std::initializer_list<const char *> list) {
    for (const char *e : list)
        if (ext == QLatin1String(e)) return true;
    return false;
}

} // namespace

QString AttachmentViewerFile::lastSegment(const QString &url) {
    if (AttachmentFiles::isLocal(url)) {
        QString path = url;
        if (path.startsWith(QLatin1String("file://"))) path.remove(0, 7);
        return PendingAttachment::baseName(path);
    }
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) return {};
    const QString pathParam = QUrlQuery(parsed).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    // Without a slash lastIndexOf gives -1 and mid(0) keeps the whole value; "docs/2/plan.pdf"
    // gives "plan.pdf". A value that ends in a slash gives an empty name, without a second try on
    // the address path.
    if (!pathParam.isEmpty()) return pathParam.mid(pathParam.lastIndexOf(u'/') + 1);
    const QStringList segments = parsed.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

QString AttachmentViewerFile::extOf(const QString &text) {
    const qsizetype dot = text.lastIndexOf(u'.');
    // A dot at the very start still counts, so ".png" has the extension "png".
    if (dot < 0 || dot == text.size() - 1) return {};
    const QString ext = text.mid(dot + 1).toLower();
    return ext.size() >= 7 ? QString() : ext;
}

AttachmentKind AttachmentViewerFile::detect(const QString &ext, const QString &mime) {
    // Tested before the pictures because a DXF drawing can carry a MIME type that starts with
    // "image/", which would send it to the picture body.
    if (ext == u"dxf" || ext == u"glb") return AttachmentKind::file;
    // Each test accepts either the extension or the MIME type, so the order settles a conflict:
    // "a.mp4" with "image/png" is a picture, and "a.webm" with "audio/webm" is a video.
    if (viewerExtIn(ext, {"jpg", "jpeg", "png", "webp", "gif", "bmp", "heic", "heif"}) ||
        mime.startsWith(QLatin1String("image/")))
        return AttachmentKind::image;
    if (ext == u"pdf" || mime == u"application/pdf") return AttachmentKind::pdf;
    if (viewerExtIn(ext, {"mp4", "mov", "m4v", "webm", "3gp", "mkv", "avi"}) || mime.startsWith(QLatin1String("video/")))
        return AttachmentKind::video;
    if (viewerExtIn(ext, {"mp3", "m4a", "aac", "wav", "ogg", "oga", "opus", "flac", "amr", "weba"}) ||
        mime.startsWith(QLatin1String("audio/")))
        return AttachmentKind::audio;
    return AttachmentKind::file;
}

AttachmentViewerFile AttachmentViewerFile::of(const QString &url, const QString &name, const QString &mime) {
    AttachmentViewerFile f;
    f.url = url.trimmed();
    // Must come before the name and extension are derived, since lastSegment() below reads the
    // finished address.
    if (!AttachmentFiles::isLocal(f.url)) f.url = absAttachmentUrl(f.url);
    const QString given = name.trimmed();
    f.name = AttachmentDownload::percentDecoded(given.isEmpty() ? lastSegment(f.url) : given);
    if (f.name.isEmpty()) f.name = QStringLiteral("anexo");
    f.ext = extOf(f.name);
    // A given name such as "Contract" has no extension, but its address may end in "contract.pdf";
    // the shown name stays as given and only ext is taken from there.
    if (f.ext.isEmpty()) f.ext = extOf(lastSegment(f.url));
    f.mime = mime;
    if (f.mime.isEmpty()) f.mime = viewerMimeByName(f.name);
    // Reached when the name alone told nothing; the made-up name "x.pdf" lets the same lookup work
    // from the extension found in the address.
    if (f.mime.isEmpty() && !f.ext.isEmpty()) f.mime = viewerMimeByName(QStringLiteral("x.") + f.ext);
    if (f.mime.isEmpty()) f.mime = QStringLiteral("application/octet-stream");
    f.kind = detect(f.ext, f.mime);
    return f;
}

QString AttachmentViewerFile::kindLabel(AttachmentKind kind) {
    switch (kind) {
    case AttachmentKind::image: return s(QStringLiteral("attachment_kind_image"));
    case AttachmentKind::pdf: return s(QStringLiteral("attachment_kind_pdf"));
    case AttachmentKind::video: return zelto::tr("Vídeo", "動画", "Video");
    case AttachmentKind::audio: return zelto::tr("Áudio", "音声", "Audio");
    case AttachmentKind::file: break;
    }
    return s(QStringLiteral("attachment_kind_file"));
}

QString AttachmentViewerFile::shortReason(const QString &failure) {
    QString line = failure.section(u'\n', 0, 0);
    static const QLatin1String renderer("PdfRendererException: ");
    const qsizetype at = line.indexOf(renderer);
    // The marker counts only with text after it. "PdfRendererException: bad xref, code 3" gives
    // "bad xref".
    if (at >= 0 && at + renderer.size() < line.size()) {
        line = line.mid(at + renderer.size());
        line = line.left(line.indexOf(u','));  // the whole rest when there is no comma
    } else {
        const qsizetype ex = line.indexOf(QLatin1String("Exception: "));
        if (ex >= 0) line.remove(ex, 11);
    }
    line = line.trimmed();
    return line.size() > 120 ? line.left(120) + QStringLiteral("…") : line;
}

bool AttachmentViewerFile::isTimeout(const QString &failure) {
    return failure.contains(QLatin1String("TimeoutException")) || failure.contains(QLatin1String("timed out"), Qt::CaseInsensitive);
}

// The error must not be null, since rethrowing is the way its type is found out. Anything but an
// ApiException falls through the empty catch to the general text.
QString AttachmentViewerFile::errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return apiErrorText(e);
    } catch (...) {
    }
    return AttachmentDownload::failureText(error);
}

} // namespace zelto
