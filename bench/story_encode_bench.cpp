// A 12-megapixel camera photo prepared for a story (decoded at most 2048 px
// when the editor opens it, then flattened, encoded to the HD cap with its
// thumbnail and written), against one JPEG save of the same picture scaled
// once (the floor). Also the time the calling thread is held before the work
// moves to the worker, and the decode on its own.
#include "bench/bench_floor.h"
#include "bench/bench_photo.h"
#include "platform/app_paths.h"
#include "zelto/api/story_upload.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    platform::AppPaths::setRoot(dir.filePath(QStringLiteral("home")));
    const QString path = dir.filePath(QStringLiteral("camera.jpg"));
    bench_photo::writeCameraPhoto(path, 92);

    // The editor decodes the photo when it opens it; the upload prepares and
    // encodes the decoded picture.
    const QImage decoded = *QCoro::waitFor(zelto::StoryImageTools::decodeFile(path));
    const double decodeNs = bench_floor::nsPerCall([&] { benchmark::DoNotOptimize(QCoro::waitFor(zelto::StoryImageTools::decodeFile(path))); }, 1);
    double blockedNs = 0;
    const double ours = bench_floor::nsPerCall(
        [&] {
            const auto t0 = std::chrono::steady_clock::now();
            auto encoding = zelto::StoryImageTools::encode(decoded, true);
            blockedNs = std::max(blockedNs, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
            benchmark::DoNotOptimize(QCoro::waitFor(std::move(encoding)));
        },
        3);
    const QImage scaled = QImage(path).scaled(2048, 1536, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double floor = bench_floor::nsPerCall(
        [&] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            scaled.save(&buffer, "JPG", 80);
            benchmark::DoNotOptimize(bytes);
        },
        3);
    std::printf("story photo 4000x3000: decode %.1f ms; encode to the HD cap %.1f ms, floor %.1f ms; calling thread held at most %.2f ms\n",
                decodeNs / 1e6, ours / 1e6, floor / 1e6, blockedNs / 1e6);
    bench_floor::ratios()["story encode vs one scaled JPEG save"] = ours / floor;
    bench_floor::printRatios();
    platform::AppPaths::setRoot(QString());
    return 0;
}
