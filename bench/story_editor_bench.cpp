// One drag step in the story editor: a 2048-px photo with a filter, a mosaic
// and 20 pen strokes, the newest of which gets a new point, repainted whole
// on a canvas of a desktop window, against the floor of drawing the same photo scaled
// once onto that canvas.
#include "bench/bench_floor.h"
#include "zelto/screens/stories/story_edit_model.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <cstdio>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    using namespace zelto::detail;

    QImage photo(2048, 1536, QImage::Format_RGB32);
    {
        QPainter p(&photo);
        QLinearGradient g(0, 0, 2048, 1536);
        g.setColorAt(0, QColor(40, 120, 200));
        g.setColorAt(1, QColor(230, 160, 60));
        p.fillRect(photo.rect(), g);
        p.setBrush(QColor(250, 240, 200));
        p.drawEllipse(QPoint(1400, 400), 300, 300);
    }
    auto item = std::make_shared<Item>(zelto::StoryPick{QStringLiteral("/bench.jpg"), QStringLiteral("bench.jpg"), QStringLiteral("image")});
    item->setImage(photo);
    item->filter = QStringLiteral("vivid");
    Stroke mosaic{QStringLiteral("mosaic"), 0xFF000000, 0.06, {}};
    for (int i = 0; i < 30; ++i) mosaic.points << QPointF(0.3 + 0.01 * i, 0.5 + 0.005 * i);
    item->strokes << mosaic;
    for (int s = 0; s < 20; ++s) {
        Stroke stroke{QStringLiteral("pen"), 0xFFEF4444, 0.012, {}};
        for (int i = 0; i < 40; ++i) stroke.points << QPointF(0.05 + 0.022 * i, 0.1 + 0.04 * s + 0.01 * std::sin(i * 0.5));
        item->strokes << stroke;
    }

    const QSize canvasSize(1184, 640);  // the canvas of a 1200 by 800 window
    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    // The filter is made once, at the first paint, and the layer under the
    // stroke being drawn at the first step of the drag.
    EditedPaintCache cache;
    {
        QPainter p(&canvas);
        cache.paint(p, *item, Geo::of(*item, QSizeF(canvasSize)));
    }
    // The drag: the newest stroke gets a point, and the canvas is painted whole.
    int step = 0;
    const double ours = bench_floor::nsPerCall(
        [&] {
            item->strokes.last().points << QPointF(0.5 + 0.001 * (step % 100), 0.3);
            ++step;
            canvas.fill(0xFF0B0F17);
            QPainter p(&canvas);
            cache.paint(p, *item, Geo::of(*item, QSizeF(canvasSize)));
            benchmark::DoNotOptimize(canvas.constBits());
        },
        20);
    // Without the layer: every stroke and the mosaic drawn again.
    const double whole = bench_floor::nsPerCall(
        [&] {
            canvas.fill(0xFF0B0F17);
            QPainter p(&canvas);
            paintEdited(p, *item, Geo::of(*item, QSizeF(canvasSize)));
            benchmark::DoNotOptimize(canvas.constBits());
        },
        20);
    const double floor = bench_floor::nsPerCall(
        [&] {
            canvas.fill(0xFF0B0F17);
            QPainter p(&canvas);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(Geo::contain(QSizeF(canvasSize), 2048.0 / 1536.0)), photo);
            benchmark::DoNotOptimize(canvas.constBits());
        },
        20);
    std::printf("story editor drag step (2048 px photo, vivid, 20 strokes, mosaic): %.2f ms per frame, "
                "%.2f ms repainting every stroke, floor %.2f ms\n", ours / 1e6, whole / 1e6, floor / 1e6);
    bench_floor::ratios()["story editor drag step vs one scaled draw"] = ours / floor;
    bench_floor::printRatios();
    return 0;
}
