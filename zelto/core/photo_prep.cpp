#include "zelto/core/photo_prep.h"

#include "framework/workers.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zelto {

namespace {

// Reads, reduces and writes in the worker; false when the target must not stay.
bool reduceFileInto(const QString &source, const QString &target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = in.readAll();
    in.close();
    const std::optional<QByteArray> reduced = reducePortableJpeg(bytes);
    if (!reduced) return false;
    QSaveFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(*reduced) == reduced->size() && out.commit();
}

// A whole JPEG stream: its end-of-image marker follows the start of scan. The
// decoder fills a file cut short with grey and calls it a success; such a
// file is sent as it is rather than turned into a broken photo. (Inside the
// scan data 0xFF is always followed by 0x00 or a restart marker, so FF D9
// there is the real end; data appended after it is allowed.)
bool wholeJpeg(const QByteArray &jpeg) {
    const qsizetype scan = jpeg.indexOf(QByteArrayLiteral("\xFF\xDA"));
    return scan >= 0 && jpeg.indexOf(QByteArrayLiteral("\xFF\xD9"), scan + 2) >= 0;
}

} // namespace

bool shouldReducePhoto(const QString &mime, qint64 sizeBytes) {
    if (mime == QLatin1String("image/jpeg")) return sizeBytes > kPhotoReduceAbove;
    return mime == QLatin1String("image/heic") || mime == QLatin1String("image/heif");
}

std::optional<QByteArray> reducePortableJpeg(const QByteArray &jpeg) {
    if (!wholeJpeg(jpeg)) return std::nullopt;
    QBuffer source;
    source.setData(jpeg);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source, "jpeg");
    reader.setAutoTransform(true);
    const auto reducedSide = [](int length, int longest) {
        return std::max(1, static_cast<int>(std::lround(static_cast<double>(length) * kPhotoMaxSide / longest)));
    };
    // A photo too large to be held whole within the reader's memory limit
    // (a camera of a hundred megapixels) is decoded straight at its reduced
    // size, which the decoder does by averaging blocks of pixels.
    const QSize stored = reader.size();
    const int storedLongest = std::max(stored.width(), stored.height());
    const qint64 wholeBytes = qint64(stored.width()) * stored.height() * 4;
    if (stored.isValid() && storedLongest > kPhotoMaxSide && reader.allocationLimit() > 0 &&
        wholeBytes > qint64(reader.allocationLimit()) * 1024 * 1024)
        reader.setScaledSize(QSize(reducedSide(stored.width(), storedLongest), reducedSide(stored.height(), storedLongest)));
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    const int longest = std::max(image.width(), image.height());
    if (longest > kPhotoMaxSide) {
        const auto side = [longest, &reducedSide](int length) { return reducedSide(length, longest); };
        // Qt's smooth downscaling averages the source pixels each target pixel covers.
        image = image.scaled(side(image.width()), side(image.height()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
    for (const int quality : kPhotoQualities) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        if (!writer.write(image)) continue;
        if (!out.isEmpty() && out.size() < jpeg.size() && out.size() <= kPhotoReducedMaxBytes) return out;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> preparePhotoUpload(QString source, QString target, QString mime) {
    const QFileInfo src(source);
    if (!src.exists()) throw std::runtime_error("photo to send is gone: " + source.toStdString());
    if (!shouldReducePhoto(mime, src.size())) co_return std::nullopt;
    const QFileInfo dst(target);
    if (dst.absoluteFilePath() == src.absoluteFilePath() || dst.exists()) co_return std::nullopt;
    if (mime != QLatin1String("image/jpeg")) co_return std::nullopt;  // HEIC and HEIF are sent as they are
    bool written = false;
    try {
        QFuture<bool> work = QtConcurrent::run(framework::workers(), reduceFileInto, source, target);
        written = co_await work;
    } catch (...) {
        written = false;
    }
    if (written) co_return target;
    QFile::remove(target);
    co_return std::nullopt;
}

} // namespace zelto
