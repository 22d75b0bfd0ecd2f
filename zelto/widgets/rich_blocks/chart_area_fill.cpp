#include "zelto/widgets/rich_blocks/chart_area_fill.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QRgba64>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zelto::rich {
namespace {

// QPainter puts an outline's corners on a grid of 1/64 pixel before it scans it.
double onGrid(double v) { return std::round(v * 64) / 64; }

// The integral of clamp(t, 0, 1) for t from 0 to u.
double rampIntegral(double u) { return u <= 0 ? 0 : u >= 1 ? u - 0.5 : u * u / 2; }

// Each 8-bit channel of `x` times a/255, rounded as the raster engine rounds it.
quint32 scaled(quint32 x, quint32 a) {
    quint32 rb = (x & 0xff00ffu) * a;
    rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    quint32 ag = ((x >> 8) & 0xff00ffu) * a;
    ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return ag | rb;
}

// Kept between fills so that a page of charts does not allocate a band image for each series.
struct Scratch {
    std::vector<double> x, top, floor;
    std::vector<quint32> pixels;
    std::vector<double> steps, parts;
};

// The coverage of one pixel column [a, b) by the region over a straight piece
// of an edge, from y0 (at a) to y1 (at b), added with `sign` into the column:
// the rows the edge crosses get their share in `parts`, and every row below
// the edge's top loses the full width through `steps` (summed down the column).
struct Column {
    std::vector<double> &steps, &parts;
    int r0, h;   // the first row of the band image and its height
    int lo, hi;  // the rows touched so far, relative to r0

    void add(double w, double y0, double y1, double sign) {
        const double top = std::min(y0, y1), bottom = std::max(y0, y1);
        const int first = static_cast<int>(std::floor(top)), last = std::max(first + 1, static_cast<int>(std::ceil(bottom)));
        const int step = std::max(0, first - r0);
        if (step >= h) {  // all of it under the image: what the other edges start runs to the image's end
            hi = h;
            return;
        }
        steps[step] -= sign * w;
        lo = std::min(lo, step);
        hi = std::max({hi, step + 1, std::min(h, last - r0)});
        const double dy = y1 - y0;
        for (int r = std::max(first, r0); r < std::min(last, r0 + h); ++r) {
            // the mean of clamp(y - r, 0, 1) along the piece
            const double mean = std::abs(dy) < 1e-9 ? std::clamp(y0 - r, 0.0, 1.0)
                                                    : (rampIntegral(y1 - r) - rampIntegral(y0 - r)) / dy;
            parts[r - r0] += sign * w * mean;
        }
    }
};

} // namespace

bool fillAreaDirect(QPainter &p, std::span<const QPointF> line, std::span<const qreal> floors, const QColor &color) {
    const size_t n = line.size();
    if (n < 2 || floors.size() != n) return false;
    QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return false;
    const auto *image = static_cast<const QImage *>(engine->paintDevice());
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) return false;
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxTranslate || p.opacity() != 1.0 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || !p.testRenderHint(QPainter::Antialiasing))
        return false;

    static thread_local Scratch s;
    s.x.resize(n);
    s.top.resize(n);
    s.floor.resize(n);
    const double dx = device.dx(), dy = device.dy();
    double high = 1e300, low = -1e300;
    for (size_t i = 0; i < n; ++i) {
        s.x[i] = onGrid(line[i].x() + dx);
        s.top[i] = onGrid(line[i].y() + dy);
        s.floor[i] = onGrid(floors[i] + dy);
        for (const double v : {s.x[i], s.top[i], s.floor[i]})
            if (!(std::abs(v) < 1e6)) return false;  // not a number, or far beyond any device
        if (i > 0 && !(s.x[i] > s.x[i - 1])) return false;
        high = std::min({high, s.top[i], s.floor[i]});
        low = std::max({low, s.top[i], s.floor[i]});
    }
    QRect clip(0, 0, image->width(), image->height());
    if (p.hasClipping()) clip &= device.mapRect(p.clipBoundingRect()).toAlignedRect();
    const int c0 = std::max(clip.left(), static_cast<int>(std::floor(s.x.front())));
    const int c1 = std::min(clip.left() + clip.width(), static_cast<int>(std::ceil(s.x.back())));
    const int r0 = std::max(clip.top(), static_cast<int>(std::floor(high)));
    const int r1 = std::min(clip.top() + clip.height(), static_cast<int>(std::ceil(low)));
    if (c0 >= c1 || r0 >= r1) return true;  // nothing of it inside the clip
    const int w = c1 - c0, h = r1 - r0;
    s.pixels.assign(static_cast<size_t>(w) * h, 0);
    s.steps.assign(h, 0.0);
    s.parts.assign(h, 0.0);
    const quint32 argb = color.rgba64().premultiplied().toArgb32();

    size_t piece = 0;
    for (int cx = c0; cx < c1; ++cx) {
        const double a = std::max<double>(cx, s.x.front()), b = std::min<double>(cx + 1, s.x.back());
        if (!(b > a)) continue;
        while (piece + 2 < n && s.x[piece + 1] <= a) ++piece;
        Column col{s.steps, s.parts, r0, h, h, 0};
        for (size_t k = piece; k + 1 < n && s.x[k] < b; ++k) {
            const double u0 = std::max(a, s.x[k]), u1 = std::min(b, s.x[k + 1]);
            if (!(u1 > u0)) continue;
            const double len = s.x[k + 1] - s.x[k];
            const auto at = [&](const std::vector<double> &y, double u) { return y[k] + (y[k + 1] - y[k]) * ((u - s.x[k]) / len); };
            // the band is what lies under the line and over the floor
            col.add(u1 - u0, at(s.floor, u0), at(s.floor, u1), 1);
            col.add(u1 - u0, at(s.top, u0), at(s.top, u1), -1);
        }
        double cover = 0;
        quint32 *out = s.pixels.data() + (cx - c0);
        for (int r = col.lo; r < col.hi; ++r) {
            cover += s.steps[r];
            // QPainter's scan rounds a band drawn this way round up to whole 1/256 steps
            const double q = (cover + s.parts[r]) * 256;
            const int level = std::min(255, q >= 0 ? static_cast<int>(std::ceil(q - 1e-9)) : static_cast<int>(std::floor(-q + 1e-9)));
            if (level > 0) out[static_cast<size_t>(r) * w] = level == 255 ? argb : scaled(argb, level);
            s.steps[r] = 0;
            s.parts[r] = 0;
        }
    }
    const QImage band(reinterpret_cast<const uchar *>(s.pixels.data()), w, h, w * 4, QImage::Format_ARGB32_Premultiplied);
    p.drawImage(QPointF(c0 - dx, r0 - dy), band);
    return true;
}

} // namespace zelto::rich
