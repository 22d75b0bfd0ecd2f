// A 4000x3000 photo decoded for a 44 px avatar through the network image's
// decode path, against a bare scaled QImageReader decode (the floor).
#include "bench/bench_floor.h"
#include "bench/bench_photo.h"
#include "zelto/widgets/net_image.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    bench_photo::writeCameraPhoto(path, 90);
    const int width = 44;  // physical pixels at a device pixel ratio of 1
    const double ours = bench_floor::nsPerCall(
        [&] { benchmark::DoNotOptimize(zelto::NetImage::decodeFile(path, zelto::NetImage::decodeWidth(std::nullopt, width, 1.0))); },
        5);
    const double floor = bench_floor::nsPerCall(
        [&] {
            QImageReader reader(path);
            const QSize s = reader.size();
            reader.setScaledSize(QSize(width, s.height() * width / s.width()));
            benchmark::DoNotOptimize(reader.read());
        },
        5);
    std::printf("decode 4000x3000 for 44 px: %.2f ms, floor %.2f ms\n", ours / 1e6, floor / 1e6);
    bench_floor::ratios()["avatar decode vs bare scaled reader"] = ours / floor;
    bench_floor::printRatios();
    return 0;
}
