// A pan frame and a zoom step of a full-window interactive map in precise mode
// (base map and both overlays, every tile cached), against a plain widget
// drawing the same number of cached 256-px pixmaps (the floor), same run.
#include "bench/bench_floor.h"
#include "zelto/widgets/map_engine.h"
#include "zelto/widgets/zelto_map.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>

namespace {

// Every tile of the three layers around the camera, at the zooms the run passes.
void seedTiles(const zelto::map::Camera &camera, QSizeF size) {
    // One pixmap serves every address; copies of a QPixmap share their pixels, so the many cache
    // entries cost little memory.
    QPixmap tile(256, 256);
    tile.fill(QColor(0xE8, 0xEE, 0xE4));
    {
        // The inner scope ends the painter before the pixmap is copied into the cache.
        QPainter p(&tile);
        p.setPen(QColor(0x9A, 0xA8, 0x96));
        p.drawRect(0, 0, 255, 255);
    }
    const QSizeF wide(size.width() * 3, size.height() * 3);  // room for the pans
    for (const auto &layer : {zelto::preciseBaseLayer(), zelto::parcelTileLayer(), zelto::ormapTileLayer()}) {
        // One level to each side covers the zoom steps, which move by 0.25.
        for (double z : {camera.zoom - 1, camera.zoom, camera.zoom + 1}) {
            const auto r = zelto::map::tileRange(layer, zelto::map::Camera{camera.center, z}, wide);
            // A layer without a range at this zoom has nothing to seed.
            if (!r) continue;
            for (int y = r->y0; y <= r->y1; ++y)
                for (int x = r->x0; x <= r->x1; ++x) zelto::map::TileCache::I().put(layer.url(r->z, x, y), tile);
        }
    }
}

// Draws `tiles` copies of one pixmap in a grid shifted by `offset`, with no map logic, so its time
// is that of the drawing alone.
class FloorView : public QWidget {
public:
    int tiles = 0;
    QPixmap tile;
    QPointF offset;
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xE8, 0xEC, 0xEF));
        // At 1280 pixels this gives 7 columns: five fill the width and two cover the shifted
        // edges. Rows wrap after five, so tile 35 lands on tile 0 again; larger counts overdraw,
        // as stacked layers do, instead of falling outside the window.
        const int cols = width() / 256 + 2;
        for (int i = 0; i < tiles; ++i)
            p.drawPixmap(QRectF(offset.x() + (i % cols) * 256.0 - 256, offset.y() + (i / cols % 5) * 256.0 - 128, 256, 256), tile,
                         QRectF(0, 0, 256, 256));
    }
};

} // namespace

int main(int argc, char **argv) {
    // Qt reads the platform when the application is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZELTO_REVAVE_BASE", "http://127.0.0.1:9/");
    qputenv("ZELTO_GSI_TILE_BASE", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    const QSize size(1280, 800);
    zelto::MapPin pin;
    pin.id = QStringLiteral("1");
    pin.point = {35.658, 139.7016};
    pin.accuracyM = 30;
    pin.name = QStringLiteral("Ken Sato");
    pin.active = true;
    zelto::ZeltoMap map({{pin}, true, std::nullopt, {}, std::nullopt});
    map.resize(size);
    map.show();
    app.processEvents();
    // The camera is read after the resize and the first events, so the seeded tiles surround the
    // view that is measured.
    seedTiles(map.camera(), QSizeF(size));
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    // The map and the floor paint into the same image, so the target costs both the same.
    auto render = [&](QWidget &w) {
        QPainter p(&frame);
        w.render(&p);
    };
    // An untimed frame, so that first-time work does not count towards the pan.
    render(map);
    // how many tiles a frame draws: the three layers' visible ranges
    int tiles = 0;
    for (const auto &layer : {zelto::preciseBaseLayer(), zelto::parcelTileLayer(), zelto::ormapTileLayer()})
        if (const auto r = zelto::map::tileRange(layer, map.camera(), QSizeF(size))) tiles += r->count();

    int step = 0;
    const double pan = bench_floor::nsPerCall(
        [&] {
            // The direction turns by 0.3 radians per step, so the 6-pixel pans close a circle of
            // about 20 pixels radius every 21 steps. The camera stays among the seeded tiles
            // instead of drifting away.
            const double a = ++step * 0.3;
            map.gesturePan(QPointF(6 * std::cos(a), 6 * std::sin(a)));
            render(map);
        },
        40);
    bool in = true;
    const double zoom = bench_floor::nsPerCall(
        [&] {
            // Steps in and out by turns about the window's centre, so the zoom returns to its
            // start after every second call.
            map.gestureZoom(in ? 0.25 : -0.25, QPointF(640, 400));
            in = !in;
            render(map);
        },
        40);
    FloorView floorView;
    floorView.resize(size);
    floorView.tiles = tiles;
    floorView.tile = QPixmap(256, 256);
    floorView.tile.fill(QColor(0xE8, 0xEE, 0xE4));
    floorView.show();
    app.processEvents();
    const double floor = bench_floor::nsPerCall(
        [&] {
            // Here the offset is set, not added up: it stays between 14 and 26 pixels on both
            // axes.
            const double a = ++step * 0.3;
            floorView.offset = QPointF(20 + 6 * std::cos(a), 20 + 6 * std::sin(a));
            render(floorView);
        },
        40);
    std::printf("map frame 1280x800 (%d tiles): pan %.2f ms, zoom step %.2f ms, floor %.2f ms\n", tiles, pan / 1e6, zoom / 1e6,
                floor / 1e6);
    bench_floor::ratios()["map pan frame vs cached pixmaps"] = pan / floor;
    bench_floor::ratios()["map zoom step vs cached pixmaps"] = zoom / floor;
    bench_floor::printRatios();
    return 0;
}
