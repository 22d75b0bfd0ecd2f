/*
 * Decodes a picture at a limited size and turns it into a JPEG file for upload, plus a tiny
 * thumbnail as a data URL. decodeFile() and encode() are the awaitable entries, and both leave the
 * heavy work to the worker pool. encode() sends a picture without alpha straight to encodeFlat(),
 * and one with alpha through encodeJob(), which lays it on black first. A result without a value
 * means failure, while a missing thumbnail does not count as one.
 */
#include "zelto/api/story_upload.h"

#include "framework/clock.h"
#include "framework/workers.h"
#include "platform/app_paths.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace zelto {

namespace {

constexpr int kLowestPhotoQuality = 45;   // no step below a quality of 40
constexpr int kThumbStartQuality = 45;
constexpr int kLowestThumbQuality = 15;
// The loop lowers the quality until 2600 bytes are met; what is left at quality 15 is still taken
// up to 2800.
constexpr int kThumbTargetBytes = 2600;
constexpr int kThumbMaxBytes = 2800;

QByteArray jpegBytes(const QImage &image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // Empty bytes are the sign of failure that the callers test for.
    if (!writer.write(image)) return {};
    return out;
}

std::optional<QImage> decodeJob(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return std::nullopt;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file. The sizes below are those before turning, which
    // works because decodeSize() limits the longer side, whichever it is.
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (!original.isValid() || original.isEmpty()) return std::nullopt;
    const QSize wanted = StoryImageTools::decodeSize(original);
    if (wanted != original) reader.setScaledSize(wanted);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

// Writes the JPEG beside the other story files; empty on failure.
QString writeJpeg(const QByteArray &jpeg, std::int64_t micros) {
    // The time in the name keeps pictures encoded at different microseconds from overwriting each
    // other.
    const QString path = platform::AppPaths::temporary() + QStringLiteral("/story_") + QString::number(micros) +
                         QStringLiteral(".jpg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    // A short write or a failed flush, as on a full disk, removes the partial file, so a path is
    // returned just for a complete one.
    if (file.write(jpeg) != jpeg.size() || !file.flush()) {
        file.close();
        file.remove();
        return {};
    }
    file.close();
    return path;
}

} // namespace

QSize StoryImageTools::decodeSize(QSize original) {
    const int longer = std::max(original.width(), original.height());
    if (longer <= kMaxDecodeSide) return original;
    // A thin picture must not lose a side: at four times the limit, a side of 1 scales to 0.25,
    // rounds to 0 and is lifted back to 1.
    const double scale = double(kMaxDecodeSide) / longer;
    return QSize(std::max(1, int(std::round(original.width() * scale))), std::max(1, int(std::round(original.height() * scale))));
}

StoryImageTools::EncodeOut StoryImageTools::encodeJob(const EncodeArgs &args) {
    // The product is computed as qsizetype, so it does not overflow an int. A picture of 100 by 50
    // needs 20000 bytes.
    if (args.width <= 0 || args.height <= 0 || args.rgba.size() < qsizetype(args.width) * args.height * 4) return {};
    // Wraps the bytes without copying them, so args has to outlive this image.
    const QImage source(reinterpret_cast<const uchar *>(args.rgba.constData()), args.width, args.height, args.width * 4,
                        QImage::Format_RGBA8888);
    // Transparent parts become black; an opaque picture is only converted.
    bool opaque = true;
    // Alpha is the fourth byte of each pixel, hence the start at 3. The scan ends at the first
    // value below 255.
    for (qsizetype i = 3; i < args.rgba.size() && opaque; i += 4) opaque = uchar(args.rgba[i]) == 255;
    QImage flat;
    if (opaque) {
        flat = source.convertToFormat(QImage::Format_RGB32);
    } else {
        flat = QImage(args.width, args.height, QImage::Format_RGB32);
        flat.fill(Qt::black);
        QPainter painter(&flat);
        painter.drawImage(0, 0, source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return encodeFlat(flat, args.quality, args.maxKb);
}

StoryImageTools::EncodeOut StoryImageTools::encodeFlat(const QImage &flat, int quality, int maxKb) {
    EncodeOut out;
    out.jpeg = jpegBytes(flat, quality);
    // From 80 the steps are 70, 60, 50 and 40: 50 is still above 45, and 40 ends the loop. A
    // picture still over maxKb at 40 is kept, so the limit is a goal and not a guarantee.
    while (!out.jpeg.isEmpty() && out.jpeg.size() > qsizetype(maxKb) * 1024 && quality > kLowestPhotoQuality) {
        quality -= 10;
        out.jpeg = jpegBytes(flat, quality);
    }
    if (out.jpeg.isEmpty()) return out;

    // A very long and thin picture keeps at least one row.
    const int thumbHeight = std::max(1, int(std::round(double(flat.height()) * kThumbWidth / flat.width())));
    // The height already follows the aspect ratio, so ignoring it here just yields exactly the
    // computed size.
    const QImage small = flat.scaled(kThumbWidth, thumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int thumbQuality = kThumbStartQuality;
    QByteArray thumb = jpegBytes(small, thumbQuality);
    while (thumb.size() > kThumbTargetBytes && thumbQuality > kLowestThumbQuality) {
        thumbQuality -= 10;
        thumb = jpegBytes(small, thumbQuality);
    }
    // A thumb over 2800 bytes is left out and the photo goes without one. At 2800 bytes the Base64
    // text has 3736 characters, plus the prefix.
    if (!thumb.isEmpty() && thumb.size() <= kThumbMaxBytes)
        out.thumb = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(thumb.toBase64());
    return out;
}

QCoro::Task<std::optional<QImage>> StoryImageTools::decodeFile(QString path) {
    auto decoding = QtConcurrent::run(framework::workers(), decodeJob, path);
    co_return co_await std::move(decoding);
}

QCoro::Task<std::optional<PreparedImage>> StoryImageTools::encode(QImage image, bool hd) {
    if (image.isNull()) co_return std::nullopt;
    EncodeArgs args;
    // These are the starting quality and the size to aim for; 240 KB means 245760 bytes.
    args.quality = hd ? 80 : 70;
    args.maxKb = hd ? 700 : 240;
    // Read before the job starts, so the worker does not use the clock object.
    const std::int64_t micros = framework::Clock::I().wallMicros();
    // The conversion and the copy of the pixels run in the worker as well.
    auto encoding = QtConcurrent::run(framework::workers(), [image = std::move(image), args, micros]() mutable {
        EncodeOut out;
        if (!image.hasAlphaChannel()) {
            // A picture without alpha is flattened already: no byte copy.
            out = encodeFlat(image.convertToFormat(QImage::Format_RGB32), args.quality, args.maxKb);
        } else {
            const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
            args.width = rgba.width();
            args.height = rgba.height();
            // Four bytes a pixel leave no padding at the end of a line.
            args.rgba = QByteArray(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes());
            out = encodeJob(args);
        }
        std::optional<PreparedImage> prepared;
        if (out.jpeg.isEmpty()) return prepared;
        const QString file = writeJpeg(out.jpeg, micros);
        // Without a file there is no result, whereas an empty thumb still gives one.
        if (!file.isEmpty()) prepared = PreparedImage{file, out.thumb};
        return prepared;
    });
    co_return co_await std::move(encoding);
}

} // namespace zelto
