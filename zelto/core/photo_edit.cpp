/*
 * Reads photos upright and writes edited copies as JPEG files. editPhoto() fixes the folder and
 * the time stamp, then runs editPhotoNow() on a worker, which scales down, turns, crops, flattens
 * and saves in that order, so crop fractions refer to the turned picture. Errors come back as text
 * in an EditOutcome and are thrown again to the awaiting caller. readPictureAsync() decodes in a
 * pool of its own, apart from the edits.
 */
#include "framework/workers.h"
#include "zelto/core/photo_edit.h"
#include "zelto/core/photo_edit_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "framework/clock.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QSaveFile>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zelto {

namespace {

// Guards editDirValue(), which may be read on one thread while another sets it.
QMutex &editDirLock() {
    static QMutex lock;
    return lock;
}
QString &editDirValue() {
    static QString dir;
    return dir;
}

// The 270-degree turn and the mirrored quarter turns contain the Rotate90 bit as well, so this one
// test covers the transformations that swap width and height.
bool turnsSides(QImageIOHandler::Transformations t) { return t.testFlag(QImageIOHandler::TransformationRotate90); }

// With both members empty the picture could not be read; a filled `error` means that an exception
// was caught.
struct EditOutcome {
    std::optional<QString> path;
    QString error;
};

} // namespace

bool isEditablePhoto(const QString &mime) {
    return mime == QLatin1String("image/jpeg") || mime == QLatin1String("image/png") ||
           mime == QLatin1String("image/webp");
}

// The fractions are the left, top, right and bottom edges, not lengths: {0.25, 0, 0.75, 1} on 200
// x 100 gives left 50 and width 150 - 50 = 100, so the result is 100 x 100 at (50, 0).
std::optional<QRect> cropPixels(QSize size, const CropFractions &crop) {
    if (size.isEmpty()) return std::nullopt;
    const auto at = [](double f, int length) {
        return static_cast<int>(std::lround(std::clamp(f, 0.0, 1.0) * length));
    };
    const int left = at(crop[0], size.width());
    const int top = at(crop[1], size.height());
    // Edges that meet or are reversed still leave one pixel, so the result is not empty.
    const int width = std::max(1, at(crop[2], size.width()) - left);
    const int height = std::max(1, at(crop[3], size.height()) - top);
    // A crop that keeps the whole picture gives none, which spares the caller a copy.
    if (width >= size.width() && height >= size.height()) return std::nullopt;
    // A left edge of 1.0 on a width of 200 gives 200, just outside the picture; it is moved to the
    // last column, 199.
    return QRect(std::min(left, size.width() - 1), std::min(top, size.height() - 1), width, height)
        .intersected(QRect(QPoint(0, 0), size));
}

QSize uprightImageSize(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // size() is the stored size, before any turn: 4000 x 3000 with a quarter turn is shown as 3000
    // x 4000.
    const QSize stored = reader.size();
    if (!stored.isValid()) return {};
    return turnsSides(reader.transformation()) ? stored.transposed() : stored;
}

QImage readPicture(const QString &path, int maxWidth, int maxHeight) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && (maxWidth > 0 || maxHeight > 0)) {
        const bool turned = turnsSides(reader.transformation());
        const QSize upright = turned ? stored.transposed() : stored;
        // Starting at 1.0 means a picture is never enlarged, and a limit of 0 or less does not
        // count. Stored 4000 x 3000 with a quarter turn and maxWidth 600: upright width 3000 gives
        // 0.2, the reader scales to 800 x 600, and the turn makes it 600 x 800.
        double scale = 1.0;
        if (maxWidth > 0) scale = std::min(scale, static_cast<double>(maxWidth) / upright.width());
        if (maxHeight > 0) scale = std::min(scale, static_cast<double>(maxHeight) / upright.height());
        if (scale < 1.0) {
            // The reader scales the stored picture, before it is turned upright.
            reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(stored.width() * scale))),
                                       std::max(1, static_cast<int>(std::lround(stored.height() * scale)))));
        }
    }
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

QThreadPool *pictureDecodePool() {
    // Not the global pool: the raster paint engine splits large fills over
    // the global pool's threads and waits for them, so decodes queued there
    // would hold up the UI thread's painting until they were all done.
    static QThreadPool *const pool = [] {
        // Owned by the application object, which therefore has to exist before the first call.
        auto *p = new QThreadPool(QCoreApplication::instance());
        // Half the processors, but at least one thread: 8 give 4, and 1 gives 0, raised to 1.
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
        return p;
    }();
    return pool;
}

// Null until a watch is set; atomic, so it can be set while other threads read it.
std::atomic<PictureDecodeWatch> &pictureDecodeWatch() {
    static std::atomic<PictureDecodeWatch> watch{nullptr};
    return watch;
}

// A decoding worker yields to the UI thread when they share a processor.
void lowerPictureWorkerPriority() {
#ifdef Q_OS_LINUX
    // On Linux, PRIO_PROCESS with a thread id changes that thread alone. The thread_local makes
    // the call once per thread, and the lower priority stays for the thread's life, so call this
    // only on pool threads.
    static thread_local const bool lowered = setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 5) == 0;
    (void)lowered;
#endif
}

// The path is taken by value because the coroutine and the worker may outlive the caller's string.
QCoro::Task<QImage> readPictureAsync(QString path, int maxWidth, int maxHeight) {
    QFuture<QImage> work = QtConcurrent::run(pictureDecodePool(), [path, maxWidth, maxHeight] {
        lowerPictureWorkerPriority();
        return readPicture(path, maxWidth, maxHeight);
    });
    co_return co_await work;
}

QString photoEditDirectory() {
    QMutexLocker locker(&editDirLock());
    // The app's own temporary folder, which is the user's alone, never the
    // system's shared one.
    return editDirValue().isEmpty() ? platform::AppPaths::temporary() : editDirValue();
}

void setPhotoEditDirectory(const QString &dir) {
    QMutexLocker locker(&editDirLock());
    editDirValue() = dir;
}

// Gives none when the picture cannot be read, but throws when the result cannot be written.
std::optional<QString> editPhotoNow(const QString &path, const std::optional<CropFractions> &crop, int quarterTurns,
                                    const QString &dir, std::int64_t stamp) {
    QImage image = readPicture(path);
    if (image.isNull()) return std::nullopt;
    if (std::max(image.width(), image.height()) > kPhotoEditMaxSide)
        image = image.scaled(kPhotoEditMaxSide, kPhotoEditMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Brings any count into 0 to 3, negative ones too: -1 becomes 3, a turn of 270 degrees
    // clockwise, and 5 becomes 1.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns != 0) image = image.transformed(QTransform().rotate(90.0 * turns));
    if (crop)
        if (const auto keep = cropPixels(image.size(), *crop)) image = image.copy(*keep);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: what was transparent becomes white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, image);
        p.end();
        image = flat;
    }

    // The name carries the time in microseconds; a name already taken (two
    // edits within the same microsecond) moves on to the next free one.
    QString target;
    for (;; ++stamp) {
        target = QDir(dir).filePath(QStringLiteral("zelto-edit-%1.jpg").arg(stamp));
        if (!QFileInfo::exists(target)) break;
    }
    // The target name appears only on commit(); when writing fails, the temporary file is
    // discarded and no half-written JPEG is left.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot create " + target.toStdString());
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kPhotoEditQuality);
    if (!writer.write(image) || !out.commit())
        throw std::runtime_error("cannot write " + target.toStdString() + ": " + writer.errorString().toStdString());
    return target;
}

QCoro::Task<std::optional<QString>> editPhoto(QString path, std::optional<CropFractions> crop, int quarterTurns) {
    // Folder and time are read before the work is queued, so a later setPhotoEditDirectory() does
    // not affect this edit.
    const QString dir = photoEditDirectory();
    const std::int64_t stamp = framework::Clock::I().wallMicros();
    QFuture<EditOutcome> work = QtConcurrent::run(framework::workers(), [path, crop, quarterTurns, dir, stamp] {
        EditOutcome outcome;
        try {
            outcome.path = editPhotoNow(path, crop, quarterTurns, dir, stamp);
        } catch (const std::exception &e) {
            outcome.error = QString::fromStdString(e.what());
        }
        return outcome;
    });
    const EditOutcome outcome = co_await work;
    // Thrown here, after the await, so the caller can tell a failed write from an unreadable
    // picture, which returns none.
    if (!outcome.error.isEmpty()) throw std::runtime_error(outcome.error.toStdString());
    co_return outcome.path;
}

} // namespace zelto
