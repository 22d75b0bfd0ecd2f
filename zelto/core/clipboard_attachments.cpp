/*
 * Turns what is on the system clipboard into attachments ready to send. read() tries copied files
 * first, stops if there is text, and only then takes an image, which saveImageBytes() identifies
 * by its leading bytes, converts to PNG if needed and writes to a temporary folder. The clipboard
 * and the folder are reached through replaceable static functions, which resetHooks() sets back to
 * the system ones. Failures are not passed to the caller as errors: the result just lacks the
 * attachment.
 */
#include "zelto/core/clipboard_attachments.h"

#include "platform/app_paths.h"

#include "framework/clock.h"
#include "framework/workers.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace zelto {
namespace {

Q_LOGGING_CATEGORY(lcPaste, "zelto-paste")

const QMimeData *clipboardData() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

QStringList systemFiles() {
    QStringList out;
    // Only URLs of local files count; a copied web link adds nothing to the list.
    if (const QMimeData *mime = clipboardData(); mime && mime->hasUrls())
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile()) out << url.toLocalFile();
    return out;
}

QByteArray systemImage() {
    const QMimeData *mime = clipboardData();
    if (!mime) return {};
    // The copied bytes as they are when a known type is offered, else the decoded image as PNG.
    for (const char *type : {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp", "image/tiff"})
        if (mime->hasFormat(QLatin1String(type)))
            if (QByteArray b = mime->data(QLatin1String(type)); !b.isEmpty()) return b;
    // Reached when none of the types above gave any bytes, so the picture has to be encoded anew.
    if (!mime->hasImage()) return {};
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

bool systemHasText() {
    const QMimeData *mime = clipboardData();
    return mime && mime->hasText() && !mime->text().isEmpty();
}

bool startsWith(const QByteArray &bytes, qsizetype offset, std::initializer_list<unsigned char> sig) {
    // The length is checked up front so that the loop cannot read past the end; short input simply
    // does not match.
    if (bytes.size() < offset + qsizetype(sig.size())) return false;
    qsizetype i = offset;
    for (unsigned char c : sig)
        if (static_cast<unsigned char>(bytes[i++]) != c) return false;
    return true;
}

} // namespace

// These are plain shared variables: replacing one changes every later read() until resetHooks() is
// called.
std::function<QStringList()> ClipboardAttachments::readFiles = systemFiles;
std::function<QByteArray()> ClipboardAttachments::readImage = systemImage;
std::function<bool()> ClipboardAttachments::hasText = systemHasText;
std::function<QString()> ClipboardAttachments::tempDir = [] { return platform::AppPaths::temporary(); };

void ClipboardAttachments::resetHooks() {
    readFiles = systemFiles;
    readImage = systemImage;
    hasText = systemHasText;
    tempDir = [] { return platform::AppPaths::temporary(); };
}

// Judges by content, not by the clipboard's declared type; an empty result means the format is not
// one of those listed.
QString ClipboardAttachments::sniffImage(const QByteArray &b) {
    if (startsWith(b, 0, {137, 80, 78, 71})) return QStringLiteral("png");
    if (startsWith(b, 0, {255, 216, 255})) return QStringLiteral("jpg");
    if (startsWith(b, 0, {'G', 'I', 'F', '8'})) return QStringLiteral("gif");
    // RIFF is a container that WAV and AVI use too, so the form type at offset 8 must also match;
    // bytes 4 to 7 hold a size and are skipped.
    if (startsWith(b, 0, {'R', 'I', 'F', 'F'}) && startsWith(b, 8, {'W', 'E', 'B', 'P'})) return QStringLiteral("webp");
    if (startsWith(b, 0, {'B', 'M'})) return QStringLiteral("bmp");
    // TIFF starts with its byte order, "II" for little-endian or "MM" for big-endian, so the
    // number 42 appears in either order.
    if (startsWith(b, 0, {'I', 'I', 42, 0}) || startsWith(b, 0, {'M', 'M', 0, 42})) return QStringLiteral("tiff");
    return {};
}

// Returns empty bytes when the input cannot be decoded or the PNG cannot be written, which
// saveImageBytes() takes as a failure.
QByteArray ClipboardAttachments::toPng(const QByteArray &bytes) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return out;
}

// For 5 March 2024, 09:07:02 and "png" this gives "print-20240305-090702.png".
QString ClipboardAttachments::pastedName(const QDateTime &local, const QString &ext) {
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("print-%1%2%3-%4%5%6.%7")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(ext);
}

QCoro::Task<std::optional<PendingAttachment>> ClipboardAttachments::saveImageBytes(QByteArray bytes) {
    QString ext = sniffImage(bytes);
    // Unrecognised bytes stop here, before any folder or file is created.
    if (ext.isEmpty()) co_return std::nullopt;
    if (ext == QLatin1String("bmp") || ext == QLatin1String("tiff")) {
        // Decoding and encoding a large picture takes time, so it runs on the worker pool while
        // the coroutine waits. The bytes are then replaced, and the extension below must change
        // with them.
        auto converting = QtConcurrent::run(framework::workers(), &ClipboardAttachments::toPng, bytes);
        bytes = co_await std::move(converting);
        if (bytes.isEmpty()) co_return std::nullopt;
        ext = QStringLiteral("png");
    }
    // Read once, so the name and the number in front of it come from the same moment.
    const QDateTime now = framework::Clock::I().wallNow();
    const QString name = pastedName(now.toLocalTime(), ext);
    // Joined by QDir: a literal "\" would be part of the file's name on Linux.
    QDir dir(QDir(tempDir()).filePath(QStringLiteral("zelto-paste")));
    // "." makes the folder itself along with any missing parents, and succeeds if it already
    // exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        qCDebug(lcPaste) << "image: cannot create" << dir.path();
        co_return std::nullopt;
    }
    // Microseconds since the epoch keep two pastes of one second apart; the
    // clock gives milliseconds, so a taken name moves on by one.
    qint64 micros = now.toMSecsSinceEpoch() * 1000;
    while (QFileInfo::exists(dir.filePath(QStringLiteral("%1-%2").arg(micros).arg(name)))) ++micros;
    const QString path = dir.filePath(QStringLiteral("%1-%2").arg(micros).arg(name));
    // QSaveFile writes to a temporary file and moves it into place on commit(), so a failed write
    // leaves no partial image at the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCDebug(lcPaste) << "image: cannot write" << path << file.errorString();
        co_return std::nullopt;
    }
    PendingAttachment out;
    out.path = path;
    // The attachment's name leaves out the number that only keeps paths on disk apart.
    out.name = name;
    out.size = bytes.size();
    out.temporary = true;
    out.mime = PendingAttachment::mimeFor(name, path);
    co_return out;
}

QCoro::Task<QList<PendingAttachment>> ClipboardAttachments::read() {
    QList<PendingAttachment> out;
    try {
        for (const QString &path : readFiles())
            if (auto file = PendingAttachment::fromPath(path)) out << *file;
    } catch (const std::exception &e) {
        qCDebug(lcPaste).noquote() << "files:" << e.what();
    }
    // Files win over everything else: a copied picture file is attached itself, not a rendering of
    // it.
    if (!out.isEmpty()) co_return out;
    bool text = false;
    try {
        text = hasText();
    } catch (...) {
        // A failed text check counts as no text, so an image can still be pasted.
        text = false;
    }
    // Text wins over an image, since programs such as spreadsheets offer copied cells as both; the
    // empty list tells the caller there is nothing to attach.
    if (text) co_return out;
    try {
        const QByteArray bytes = readImage();
        if (bytes.isEmpty()) co_return out;
        if (auto saved = co_await saveImageBytes(bytes)) out << *saved;
    } catch (const std::exception &e) {
        qCDebug(lcPaste).noquote() << "image:" << e.what();
    }
    co_return out;
}

} // namespace zelto
