// One camera change of a 500,000-triangle model into a 1280 x 800 image:
// the renderer's build and our rasterisation, against QPainter drawing the
// same projected triangles as flat-colour polygons (the floor, same run).

#include "bench/bench_floor.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_renderer.h"

#include <QApplication>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

using namespace orvane_sales_design_tv;

namespace {

// A torus of 500 x 500 quads: 500,000 triangles.
std::shared_ptr<const Sdtv3dModel> benchModel() {
    // A function-local static, so the model is built on the first call and both benchmarks share
    // it.
    static const auto model = [] {
        auto m = std::make_shared<Sdtv3dModel>();
        const int rings = 500, sides = 500;
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < sides; ++j) {
                // u runs round the ring and v round the tube; r is the distance from the y axis,
                // from 1.35 at v = 0 down to 0.65 at v = pi.
                const double u = 2 * pi * i / rings, v = 2 * pi * j / sides, r = 1 + 0.35 * std::cos(v);
                m->positions.insert(m->positions.end(), {float(r * std::cos(u)), float(0.35 * std::sin(v)), float(r * std::sin(u))});
                // The direction from the tube's centre line to the vertex. It already has length
                // 1, so it needs no normalising.
                m->normals.insert(m->normals.end(), {float(std::cos(v) * std::cos(u)), float(std::sin(v)), float(std::cos(v) * std::sin(u))});
                m->colors.insert(m->colors.end(), {0.9f, 0.45f, 0.07f});
            }
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < sides; ++j) {
                // Vertex (i, j) sits at i * 500 + j. The modulo joins the last ring and side to
                // the first without repeated vertices: for i = 499, j = 0 the corners are a =
                // 249500, b = 0, c = 1 and d = 249501.
                const auto a = std::uint32_t(i * sides + j), b = std::uint32_t(((i + 1) % rings) * sides + j);
                const auto c = std::uint32_t(((i + 1) % rings) * sides + (j + 1) % sides), d = std::uint32_t(i * sides + (j + 1) % sides);
                // Both triangles share the diagonal a-c and wind the same way, with the face
                // pointing outwards like the normals.
                m->indices.insert(m->indices.end(), {a, d, c, a, c, b});
            }
        // One flag per triangle, not per index: 1,500,000 / 3 = 500,000 zeros.
        m->doubleSided.assign(m->indices.size() / 3, 0);
        // Written by hand from the radii above: 1 + 0.35 across and 0.35 up. They must change
        // together with those.
        m->boundsMin = {-1.35, -0.35, -1.35};
        m->boundsMax = {1.35, 0.35, 1.35};
        return m;
    }();
    return model;
}

const QSize kCanvas(1280, 800);

void BM_RendererFrame(benchmark::State &state) {
    Sdtv3dRenderer renderer(benchModel());
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    // The angle grows by one before each camera is made, so the first frame uses -34 and
    // consecutive frames never share a view.
    double theta = -35;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        paintModel(p, QSizeF(kCanvas), renderer, Sdtv3dCamera(theta += 1, 62, 1));
    }
}
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMillisecond);

void BM_FloorQPainterPolygons(benchmark::State &state) {
    Sdtv3dRenderer renderer(benchModel());
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    double theta = -35;
    for (auto _ : state) {
        // The build stays inside the timed loop, so the floor pays for projecting the triangles
        // too and differs in how they are filled.
        const Sdtv3dTriangleList list = renderer.build(QSizeF(kCanvas), Sdtv3dCamera(theta += 1, 62, 1));
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        QPolygonF poly(3);
        for (std::size_t t = 0; t < list.triangles; ++t) {
            // Six floats per triangle, an x and a y for each corner: corner 1 of triangle 2 is at
            // 14 and 15. Colours have one entry per corner, and the first one fills the whole
            // triangle.
            for (int j = 0; j < 3; ++j) poly[j] = QPointF(list.positions[6 * t + 2 * j], list.positions[6 * t + 2 * j + 1]);
            p.setBrush(QColor::fromRgba(static_cast<QRgb>(list.colors[3 * t])));
            p.drawPolygon(poly);
        }
    }
}
BENCHMARK(BM_FloorQPainterPolygons)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench_floor::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &t = reporter.perIteration;
    // A benchmark filter can leave either one out. Without the check, operator[] would add a zero
    // entry and the ratio would mean nothing. The names must match the functions above.
    if (t.count("BM_RendererFrame") && t.count("BM_FloorQPainterPolygons")) {
        bench_floor::ratios()["camera change, renderer / QPainter polygons"] = t["BM_RendererFrame"] / t["BM_FloorQPainterPolygons"];
        std::printf("renderer frame: %.1f ms\n", t["BM_RendererFrame"] * 1000);
    }
    bench_floor::printRatios();
    return 0;
}
