#include "zelto/widgets/ring_paint.h"

#include <QConicalGradient>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <numbers>
#include <vector>

namespace zelto::ring_paint {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr qint64 kColourTurnMs = 6000;
constexpr double kColourArc = 0.62 * kPi;
constexpr double kHighlightArc = 0.28 * kPi;
constexpr double kGlowFrom = 40;
constexpr double kSparklesFrom = 28;
constexpr double kBlurReach = 2;  // the glow is drawn out to this many sigmas

double degrees(double radians) { return radians * 180 / kPi; }

// Qt's arc angles: counter-clockwise sixteenths of a degree.
int qtAngle(double clockwiseRadians) { return int(std::lround(-degrees(clockwiseRadians) * 16)); }

QColor withAlpha(QRgb rgb, double opacity) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QRectF circleBox(QPointF centre, double radius) { return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius}; }

// A clockwise sweep of `colours` over `sweep` radians from `start`, as a Qt
// conical gradient (which runs counter-clockwise from its angle): the colour
// at clockwise fraction f of the sweep sits at the gradient position
// 1 - f * sweep / 2π.
QConicalGradient clockwiseSweep(QPointF centre, double start, double sweep, const QList<QColor> &colours) {
    QConicalGradient g(centre, -degrees(start));
    const double share = sweep / (2 * kPi);
    const int n = int(colours.size());
    for (int i = n - 1; i >= 0; --i) g.setColorAt(1 - share * i / double(n - 1), colours[i]);
    if (share < 1) g.setColorAt(0, colours.first());
    return g;
}

struct DecorGeometry {
    double s, g, R;
    bool glow, sparkles;
    double half;  // half the side of the recorded picture
};

DecorGeometry decorGeometry(double size, DecorSparkle sparkle) {
    DecorGeometry d{};
    d.s = decorStroke(size);
    d.g = decorGap(size);
    d.R = size / 2 + d.g + d.s / 2;
    d.glow = size >= kGlowFrom;
    d.sparkles = sparkle != DecorSparkle::none && size >= kSparklesFrom;
    double extra = d.s / 2 + 1;
    if (d.glow) extra = std::max(extra, 0.8 * d.s + kBlurReach * 0.9 * d.s);
    if (d.sparkles) extra = std::max(extra, 1.25 * d.s + 1);
    d.half = d.R + extra;
    return d;
}

void sparkles(QPainter &p, double R, double s, DecorSparkle kind, QRgb colour) {
    static constexpr double angles[] = {-0.35, 0.95, 2.2, 3.6, 4.9};
    p.save();
    for (int i = 0; i < 5; ++i) {
        const bool even = i % 2 == 0;
        const double distance = even ? R + 0.25 * s : R - 0.1 * s;
        const double k = even ? 0.95 * s : 0.65 * s;
        const QPointF c(distance * std::cos(angles[i]), distance * std::sin(angles[i]));
        switch (kind) {
        case DecorSparkle::stars: {
            QPainterPath star(c + QPointF(0, -k));
            star.quadTo(c, c + QPointF(k, 0));
            star.quadTo(c, c + QPointF(0, k));
            star.quadTo(c, c + QPointF(-k, 0));
            star.quadTo(c, c + QPointF(0, -k));
            star.closeSubpath();
            p.fillPath(star, QColor::fromRgba(colour));
            break;
        }
        case DecorSparkle::petals: {
            p.save();
            p.translate(c);
            p.rotate(degrees(angles[i] + kPi / 4));
            const QRectF petal(-0.75 * k, -0.45 * k, 1.5 * k, 0.9 * k);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(colour));
            p.drawEllipse(petal);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(withAlpha(0xFFFFFFFF, 0.35), 0.6));
            p.drawEllipse(petal);
            p.restore();
            break;
        }
        case DecorSparkle::dots:
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(colour, 0.9));
            p.drawEllipse(c, 0.42 * k, 0.42 * k);
            break;
        case DecorSparkle::none: break;
        }
    }
    p.restore();
}

// A ring's look at one size and pixel ratio, split into what stands still
// (the glow, the same at every angle) and what turns, both centred in
// squares of `side` device pixels (an even number). What turns is also kept
// in polar form, so that a turned frame is one look-up per pixel. A moving
// ring is drawn from the last frame, which every ring of the same look and
// phase shares.
struct Layers {
    QImage still;    // null when nothing stands still
    QImage turning;  // at rest; null for colour rings, which are stroked when still
    int side = 0;
    // Colour rings: circles of radius r0, r0 + kRadialStep, ..., each
    // sampled at `angles` (a power of two) clockwise angles from three
    // o'clock. Decorations turn their picture instead, between the device
    // radii r0 and r1.
    std::vector<QRgb> polar;
    double r0 = 0, r1 = 0;
    int rows = 0;
    int angles = 0;
    // The moving highlight's circle and line width (device pixels), or none.
    double hiRadius = 0, hiWidth = 0;
    // The frame: side + 1 pixels square so that it can sit a fraction of a
    // pixel off centre (frameShift) and land on the device's pixel grid.
    QImage frame;
    qint64 frameKey = -1;
    QPointF frameShift{-1, -1};
    std::vector<quint32> spots;      // frame pixels that show the turning part
    std::vector<quint32> spotPolar;  // ... their polar index at rest, on the circle inside them
    std::vector<quint8> spotWeight;  // ... and the share of the next circle out (of 256)
    std::vector<float> spotAt;       // ... or their offsets from the centre, x and y
    struct BandSpot {
        quint32 at;
        float angle;  // clockwise from three o'clock, 0 .. 2π
        float cover;  // of the highlight's line across
    };
    std::vector<BandSpot> band;  // frame pixels on the highlight's circle
    QImage shifted;              // the still layer at frameShift
};

constexpr double kRadialStep = 0.5;
constexpr int kStripRows = 40;

QHash<QString, Layers> &cache() {
    static QHash<QString, Layers> pictures;
    return pictures;
}
int recordedCount = 0;

QImage blankImage(int side, qreal dpr) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    return image;
}

int evenSide(double half, qreal dpr) { return 2 * int(std::ceil(half * dpr)); }

// ---- pixel arithmetic (premultiplied ARGB)

inline uint interpolate256(uint x, uint a, uint y, uint b) {
    uint t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t = (t >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    return (x & 0xff00ff00) | t;
}

inline uint byteMul(uint x, uint a) {
    uint t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

inline uint over(uint src, uint dst) { return src + byteMul(dst, 255 - qAlpha(src)); }

// The bilinear sample of `image` at continuous pixel coordinates (pixel
// centres at half steps); transparent outside.
uint sampleAt(const QImage &image, double x, double y) {
    x -= 0.5;
    y -= 0.5;
    const int x0 = int(std::floor(x));
    const int y0 = int(std::floor(y));
    const uint fx = uint((x - x0) * 256);
    const uint fy = uint((y - y0) * 256);
    const int w = image.width();
    const int h = image.height();
    auto px = [&](int xx, int yy) -> uint {
        if (xx < 0 || yy < 0 || xx >= w || yy >= h) return 0;
        return reinterpret_cast<const QRgb *>(image.constScanLine(yy))[xx];
    };
    const uint top = interpolate256(px(x0, y0), 256 - fx, px(x0 + 1, y0), fx);
    const uint bottom = interpolate256(px(x0, y0 + 1), 256 - fx, px(x0 + 1, y0 + 1), fx);
    return interpolate256(top, 256 - fy, bottom, fy);
}

// Fills the polar form between the device radii `inner` and `outer` from
// `value` (radius, clockwise angle).
template <typename Value>
void fillPolar(Layers &layers, double inner, double outer, const Value &value) {
    layers.r0 = std::max(0.0, inner);
    layers.rows = int(std::ceil((outer - layers.r0) / kRadialStep)) + 1;
    layers.r1 = layers.r0 + (layers.rows - 2) * kRadialStep;
    layers.angles = 64;
    while (layers.angles < 6 * kPi * outer) layers.angles *= 2;
    layers.polar.assign(size_t(layers.rows) * size_t(layers.angles), 0);
    for (int k = 0; k < layers.rows; ++k) {
        const double r = layers.r0 + k * kRadialStep;
        for (int j = 0; j < layers.angles; ++j)
            layers.polar[size_t(k) * size_t(layers.angles) + size_t(j)] = value(r, j * 2 * kPi / layers.angles);
    }
}

// The device radii between which the turning layer has pixels, widened by
// what a bilinear sample reaches.
void measureTurning(Layers &layers) {
    const QImage &image = layers.turning;
    const double c = image.width() / 2.0;
    double inner = 1e9, outer = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            const double r = std::hypot(x + 0.5 - c, y + 0.5 - c);
            inner = std::min(inner, r);
            outer = std::max(outer, r);
        }
    }
    if (outer == 0) return;
    layers.r0 = std::max(0.0, inner - 1.5);
    layers.r1 = outer + 1.5;
}

// The static part of a decoration, centred, recorded once per ring, size and pixel ratio.
Layers &picture(const QString &ring, const DecorSpec &spec, double size, qreal dpr) {
    const QString key = DecorCache::keyFor(ring, size, dpr);
    auto &pictures = cache();
    if (const auto it = pictures.find(key); it != pictures.end()) return *it;
    if (pictures.size() >= DecorCache::kMaxPictures) pictures.clear();

    const DecorGeometry d = decorGeometry(size, spec.sparkle);
    const int side = evenSide(d.half, dpr);
    const double half = side / dpr / 2;
    Layers layers;
    layers.side = side;
    if (d.glow) {
        QImage glow = blankImage(side, dpr);
        {
            QPainter g(&glow);
            g.setRenderHint(QPainter::Antialiasing);
            g.translate(half, half);
            g.setPen(QPen(withAlpha(spec.glow, 0.45), 1.6 * d.s));
            g.drawEllipse(QPointF(0, 0), d.R, d.R);
        }
        layers.still = gaussianBlur(glow, 0.9 * d.s * dpr);
    }
    layers.turning = blankImage(side, dpr);
    {
        QPainter p(&layers.turning);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(half, half);
        p.setBrush(Qt::NoBrush);
        QList<QColor> colours;
        for (const QRgb c : spec.colors) colours << QColor::fromRgba(c);
        colours << QColor::fromRgba(spec.colors[0]);
        p.setPen(QPen(QBrush(clockwiseSweep({0, 0}, 0, 2 * kPi, colours)), d.s));
        p.drawEllipse(QPointF(0, 0), d.R, d.R);
        p.setPen(QPen(withAlpha(0xFFFFFFFF, 0.55), std::max(0.14 * d.s, 0.6)));
        p.drawEllipse(QPointF(0, 0), d.R - d.s / 2, d.R - d.s / 2);
        if (d.sparkles) sparkles(p, d.R, d.s, spec.sparkle, spec.sparkleColor);
    }
    measureTurning(layers);
    if (size >= kSparklesFrom) {
        layers.hiRadius = d.R * dpr;
        layers.hiWidth = 0.55 * d.s * dpr;
    }
    ++recordedCount;
    return *pictures.insert(key, std::move(layers));
}

// The coverage (0..1) of a stroked arc of less than half a turn between the
// unit directions u and v (clockwise), round caps included, at the offset
// (dx, dy) from the centre, where the line's coverage across is `across`.
double arcCover(double dx, double dy, double ux, double uy, double vx, double vy, double across, double radius,
                double halfWidth) {
    const double fromStart = ux * dy - uy * dx;  // how far clockwise of the start line
    const double beforeEnd = dx * vy - dy * vx;  // how far before the end line
    const bool inside = dx * (ux + vx) + dy * (uy + vy) > 0;
    const double body =
        inside ? across * std::clamp(fromStart + 0.5, 0.0, 1.0) * std::clamp(beforeEnd + 0.5, 0.0, 1.0) : 0.0;
    const double capStart = halfWidth + 0.5 - std::hypot(dx - ux * radius, dy - uy * radius);
    const double capEnd = halfWidth + 0.5 - std::hypot(dx - vx * radius, dy - vy * radius);
    return std::clamp(std::max({body, capStart, capEnd}), 0.0, 1.0);
}

// A moving colour ring at rest (the faint circle and the two bright arcs,
// the first from the top), in polar form only; per colour, size and pixel ratio.
Layers &colourLayers(double size, const QColor &colour, qreal dpr) {
    static QHash<QString, Layers> rings;
    const QString key = QString::number(colour.rgba(), 16) + QLatin1Char('|') + QString::number(size, 'f', 1) +
                        QLatin1Char('@') + QString::number(dpr, 'f', 2);
    if (const auto it = rings.find(key); it != rings.end()) return *it;
    if (rings.size() >= DecorCache::kMaxPictures) rings.clear();
    const double w = stroke(size) * dpr;
    const double R = (size / 2 + gap(size)) * dpr + w / 2;
    Layers layers;
    layers.side = 2 * int(std::ceil(R + w / 2 + 2));
    const QRgb full = qPremultiply(colour.rgba());
    const QRgb faint = byteMul(full, uint(std::lround(0.28 * 255)));
    double dirs[2][4];
    for (int i = 0; i < 2; ++i) {
        const double start = -kPi / 2 + i * kPi;
        dirs[i][0] = std::cos(start);
        dirs[i][1] = std::sin(start);
        dirs[i][2] = std::cos(start + kColourArc);
        dirs[i][3] = std::sin(start + kColourArc);
    }
    fillPolar(layers, R - w / 2 - 1.5, R + w / 2 + 1.5, [&](double r, double a) {
        const double across = std::clamp(w / 2 + 0.5 - std::abs(r - R), 0.0, 1.0);
        const double dx = r * std::cos(a), dy = r * std::sin(a);
        double arc = 0;
        for (const auto &d : dirs) arc = std::max(arc, arcCover(dx, dy, d[0], d[1], d[2], d[3], across, R, w / 2));
        return over(byteMul(full, uint(std::lround(arc * 255))), byteMul(faint, uint(std::lround(across * 255))));
    });
    return *rings.insert(key, std::move(layers));
}

// The still layer moved by `shift` device pixels, one pixel larger each way.
QImage shiftStill(const QImage &still, QPointF shift) {
    const int side = still.width() + 1;
    QImage out = blankImage(side, still.devicePixelRatio());
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < side; ++x) row[x] = sampleAt(still, x + 0.5 - shift.x(), y + 0.5 - shift.y());
    }
    return out;
}

// Lists the frame's pixels that show the turning part (and the highlight)
// for a centre moved by `shift`, and starts the frame from the still layer.
void placeFrame(Layers &layers, QPointF shift, qreal dpr) {
    const int side = layers.side + 1;
    layers.frame = blankImage(side, dpr);
    layers.shifted = layers.still.isNull() ? QImage() : shiftStill(layers.still, shift);
    layers.spots.clear();
    layers.spotPolar.clear();
    layers.spotWeight.clear();
    layers.spotAt.clear();
    layers.band.clear();
    const bool polar = !layers.polar.empty();
    const double cx = layers.side / 2.0 + shift.x();
    const double cy = layers.side / 2.0 + shift.y();
    const double inner = layers.r0;
    const double outer = layers.r1;
    const double bandIn = layers.hiRadius - layers.hiWidth / 2 - 1;
    const double bandOut = layers.hiRadius + layers.hiWidth / 2 + 1;
    const quint32 stride = quint32(layers.frame.bytesPerLine() / 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double r = std::hypot(dx, dy);
            if (r < inner || r > outer) continue;
            const quint32 at = quint32(y) * stride + quint32(x);
            layers.spots.push_back(at);
            if (polar) {
                const double row = (r - inner) / kRadialStep;
                const int k = std::clamp(int(row), 0, layers.rows - 2);
                double a = std::atan2(dy, dx) / (2 * kPi);
                a -= std::floor(a);
                const int j = int(std::lround(a * layers.angles)) & (layers.angles - 1);
                layers.spotPolar.push_back(quint32(k * layers.angles + j));
                layers.spotWeight.push_back(quint8(std::clamp(int((row - k) * 256), 0, 255)));
            } else {
                layers.spotAt.push_back(float(dx));
                layers.spotAt.push_back(float(dy));
            }
            if (layers.hiWidth > 0 && r >= bandIn && r <= bandOut) {
                double angle = std::atan2(dy, dx);
                if (angle < 0) angle += 2 * kPi;
                const double cover = std::clamp(layers.hiWidth / 2 + 0.5 - std::abs(r - layers.hiRadius), 0.0, 1.0);
                if (cover > 0) layers.band.push_back({at, float(angle), float(cover)});
            }
        }
    layers.frameShift = shift;
}

// Renders the frame: the still layer, over it the turning part turned
// clockwise by `turn` radians, and over both the highlight from the
// clockwise angle `highlight` when there is one.
void renderFrame(Layers &layers, double turn, std::optional<double> highlight) {
    QImage &frame = layers.frame;
    auto *pixels = reinterpret_cast<QRgb *>(frame.bits());
    const bool still = !layers.shifted.isNull();
    if (still) std::memcpy(pixels, layers.shifted.constBits(), size_t(layers.shifted.sizeInBytes()));
    const size_t n = layers.spots.size();
    if (!layers.polar.empty()) {
        const quint32 mask = quint32(layers.angles - 1);
        double f = turn / (2 * kPi);
        f -= std::floor(f);
        const quint32 t = quint32(std::lround(f * layers.angles)) & mask;
        const QRgb *polar = layers.polar.data();
        for (size_t i = 0; i < n; ++i) {
            const quint32 p = layers.spotPolar[i];
            const QRgb *at = polar + ((p & ~mask) | ((p - t) & mask));
            const uint w = layers.spotWeight[i];
            const QRgb v = interpolate256(at[0], 256 - w, at[layers.angles], w);
            QRgb &out = pixels[layers.spots[i]];
            out = still ? (v ? over(v, out) : out) : v;
        }
    } else {
        // Turning the picture clockwise: each pixel shows what lay the same
        // angle counter-clockwise of it at rest (a bilinear sample).
        const QImage &turning = layers.turning;
        const auto *source = reinterpret_cast<const QRgb *>(turning.constBits());
        const qsizetype stride = turning.bytesPerLine() / 4;
        const float last = float(turning.width() - 1);
        const float cs = float(std::cos(turn)), sn = float(std::sin(turn));
        const float h = float(layers.side / 2.0 - 0.5);
        const float *at = layers.spotAt.data();
        for (size_t i = 0; i < n; ++i, at += 2) {
            const float dx = at[0], dy = at[1];
            const float sx = h + dx * cs + dy * sn;
            const float sy = h - dx * sn + dy * cs;
            QRgb v = 0;
            if (sx >= 0 && sy >= 0 && sx < last && sy < last) {
                const int ix = int(sx), iy = int(sy);
                const QRgb *top = source + iy * stride + ix;
                const QRgb *bottom = top + stride;
                if ((top[0] | top[1] | bottom[0] | bottom[1]) != 0) {
                    const uint fx = uint((sx - float(ix)) * 256), fy = uint((sy - float(iy)) * 256);
                    v = interpolate256(interpolate256(top[0], 256 - fx, top[1], fx), 256 - fy,
                                       interpolate256(bottom[0], 256 - fx, bottom[1], fx), fy);
                }
            } else {
                v = sampleAt(turning, sx + 0.5, sy + 0.5);
            }
            QRgb &out = pixels[layers.spots[i]];
            out = still ? (v ? over(v, out) : out) : v;
        }
    }
    if (!highlight || layers.band.empty()) return;
    double from = *highlight / (2 * kPi);
    from = (from - std::floor(from)) * 2 * kPi;
    for (const Layers::BandSpot &b : layers.band) {
        double along = b.angle - from;
        if (along < 0) along += 2 * kPi;
        if (along > kHighlightArc) continue;
        const double g = along / kHighlightArc;
        const uint a = uint(std::lround(255 * 0.85 * (1 - std::abs(2 * g - 1)) * b.cover));
        pixels[b.at] = over(qRgba(a, a, a, a), pixels[b.at]);
    }
}

// Draws the frame of `layers` centred at `centre` when the painter maps
// straight onto device pixels; false when it does not (the caller then
// draws the slow way).
bool drawFrame(QPainter &p, QPointF centre, Layers &layers, qreal dpr, qint64 key, double turn,
               std::optional<double> highlight) {
    if (layers.polar.empty() && layers.turning.isNull()) return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || std::abs(t.m11() - dpr) > 1e-9 || std::abs(t.m22() - dpr) > 1e-9) return false;
    const QPointF device = t.map(centre);
    const double half = layers.side / 2.0;
    const QPointF corner(std::floor(device.x() - half), std::floor(device.y() - half));
    QPointF shift = device - QPointF(half, half) - corner;
    // Whole 64ths of a pixel, so that rings at the same place share frames.
    shift = QPointF(std::round(shift.x() * 64) / 64, std::round(shift.y() * 64) / 64);
    if (layers.frame.isNull() || layers.frameShift != shift) {
        placeFrame(layers, shift, dpr);
        layers.frameKey = -1;
    }
    if (layers.frameKey != key) {
        renderFrame(layers, turn, highlight);
        layers.frameKey = key;
    }
    // In strips: Qt spreads a blend of 96 spans or more over its thread
    // pool, and waking the pool for a few thousand pixels costs far more
    // than blending them here. A strip of kStripRows rows under a clip of at
    // most two pieces a row (a ring around its photo) stays below that.
    const QPointF origin = centre - (device - corner) / dpr;
    const int rows = layers.frame.height();
    for (int y = 0; y < rows; y += kStripRows)
        p.drawImage(origin + QPointF(0, y / dpr), layers.frame,
                    QRectF(0, y, layers.frame.width(), std::min(kStripRows, rows - y)));
    return true;
}

} // namespace

double stroke(double size) { return std::clamp(0.05 * size, 1.5, 3.5); }
double gap(double size) { return std::clamp(0.04 * size, 1.0, 3.0); }
double decorStroke(double size) { return std::clamp(0.085 * size, 2.2, 9.0); }
double decorGap(double size) { return std::clamp(0.03 * size, 1.0, 3.0); }

int overflow(const QString &ring, double size) {
    if (ring.isEmpty()) return 0;
    if (const auto spec = decorationSpec(ring)) return int(std::ceil(decorGeometry(size, spec->sparkle).half - size / 2));
    return int(std::ceil(gap(size) + stroke(size) + 1));
}

int mostOverflow(double size) {
    int most = int(std::ceil(gap(size) + stroke(size) + 1));
    for (const DecorSparkle sparkle : {DecorSparkle::none, DecorSparkle::stars})
        most = std::max(most, int(std::ceil(decorGeometry(size, sparkle).half - size / 2)));
    return most;
}

namespace {

// A colour ring drawn stroke by stroke.
void strokeColourRing(QPainter &p, QPointF centre, double size, const QColor &colour, std::optional<qint64> elapsedMs) {
    const double width = stroke(size);
    const double R = size / 2 + gap(size) + width / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    if (!elapsedMs) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(centre, R, R);
        p.restore();
        return;
    }
    QColor faint = colour;
    faint.setAlphaF(float(colour.alphaF() * 0.28));
    p.setPen(QPen(faint, width, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(centre, R, R);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    const double phi = double(*elapsedMs % kColourTurnMs) / kColourTurnMs * 2 * kPi - kPi / 2;
    for (const double start : {phi, phi + kPi}) p.drawArc(circleBox(centre, R), qtAngle(start), qtAngle(kColourArc));
    p.restore();
}

qreal ratioOf(const QPainter &p) { return p.device() ? p.device()->devicePixelRatioF() : 1.0; }

} // namespace

void colourRing(QPainter &p, QPointF centre, double size, const QColor &colour, std::optional<qint64> elapsedMs) {
    if (elapsedMs) {
        // At rest the bright arcs start at the top; they turn clockwise.
        const qint64 t = *elapsedMs % kColourTurnMs;
        const qreal dpr = ratioOf(p);
        if (drawFrame(p, centre, colourLayers(size, colour, dpr), dpr, t, double(t) / kColourTurnMs * 2 * kPi,
                      std::nullopt))
            return;
    }
    strokeColourRing(p, centre, size, colour, elapsedMs);
}

void decoration(QPainter &p, QPointF centre, const QString &ring, const DecorSpec &spec, double size, qint64 elapsedMs,
                bool animating) {
    const qreal dpr = ratioOf(p);
    Layers &layers = picture(ring, spec, size, dpr);
    const qint64 period = std::max(1, spec.periodMs);
    const double turn = double(elapsedMs % period) / double(period) * 2 * kPi;
    const bool highlighted = animating && size >= kSparklesFrom;
    const double beta = -double(elapsedMs % (2 * period)) / double(2 * period) * 2 * kPi;
    // Moving or still, the same frames, so that a ring looks the same
    // whether it stands or moves through a phase.
    const qint64 key = elapsedMs % (2 * period) * 2 + (highlighted ? 1 : 0);
    if (drawFrame(p, centre, layers, dpr, key, turn, highlighted ? std::optional<double>(beta) : std::nullopt)) return;

    const double half = layers.side / dpr / 2;
    const QRectF box(-half, -half, 2 * half, 2 * half);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(centre);
    // The glow is the same at every angle: only the rest turns.
    if (!layers.still.isNull()) p.drawImage(box, layers.still);
    p.rotate(degrees(turn));
    p.drawImage(box, layers.turning);
    p.restore();
    if (!highlighted) return;

    const double s = decorStroke(size);
    const double R = size / 2 + decorGap(size) + s / 2;
    const QColor clear(255, 255, 255, 0);
    QColor bright(Qt::white);
    bright.setAlphaF(0.85f);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(clockwiseSweep(centre, beta, kHighlightArc, {clear, bright, clear})), 0.55 * s, Qt::SolidLine,
                  Qt::RoundCap));
    p.drawArc(circleBox(centre, R), qtAngle(beta), qtAngle(kHighlightArc));
    p.restore();
}

void presence(QPainter &p, const QRectF &box, const QString &presence, const QColor &outline) {
    const double d = std::min(box.width(), box.height());
    const double b = std::max(0.28 * d / 2, 1.5);
    const double r = d / 2 - b;
    const QPointF c = box.center();
    QColor colour(0xFF94A3B8);
    if (presence == u"online") colour = QColor(0xFF10B981);
    else if (presence == u"away") colour = QColor(0xFFF59E0B);
    else if (presence == u"busy") colour = QColor(0xFFEF4444);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(outline);
    p.drawEllipse(c, d / 2, d / 2);
    if (r > 0) {
        p.setBrush(colour);
        if (presence == u"online") {
            p.drawEllipse(c, r, r);
        } else if (presence == u"away") {
            QPainterPath disc;
            disc.addEllipse(c, r, r);
            QPainterPath cut;
            cut.addEllipse(c + QPointF(-0.55 * r, -0.55 * r), 0.72 * r, 0.72 * r);
            p.drawPath(disc.subtracted(cut));
        } else if (presence == u"busy") {
            p.drawEllipse(c, r, r);
            const double w = 1.25 * r;
            const double h = std::max(0.42 * r, 1.2);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(c.x() - w / 2, c.y() - h / 2, w, h), h / 2, h / 2);
        } else {
            p.drawEllipse(c, r, r);
            p.setBrush(Qt::white);
            p.drawEllipse(c, 0.48 * r, 0.48 * r);
        }
    }
    p.restore();
}

void storyRing(QPainter &p, const QRectF &box, const QList<bool> &seen, double width) {
    const int n = int(seen.size());
    if (n == 0) return;
    const QPointF c = box.center();
    const double R = std::min(box.width(), box.height()) / 2 - width / 2;
    if (R <= 0) return;
    const double gapAngle = n == 1 ? 0 : (n < 13 ? 0.14 : 0.06);
    const double segment = 2 * kPi / n;
    const Qt::PenCapStyle cap = n == 1 ? Qt::FlatCap : Qt::RoundCap;
    const QConicalGradient unseen = clockwiseSweep(c, -kPi / 2, 2 * kPi,
                                                   {QColor(0xFF22D3EE), QColor(0xFF0A58CA), QColor(0xFF7C3AED), QColor(0xFF22D3EE)});
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < n; ++i) {
        if (seen[i])
            p.setPen(QPen(QColor(0xFFCBD5E1), 0.8 * width, Qt::SolidLine, cap));
        else
            p.setPen(QPen(QBrush(unseen), width, Qt::SolidLine, cap));
        if (n == 1) {
            p.drawEllipse(c, R, R);
            break;
        }
        const double start = -kPi / 2 + i * segment + gapAngle / 2;
        p.drawArc(circleBox(c, R), qtAngle(start), qtAngle(segment - gapAngle));
    }
    p.restore();
}

QImage gaussianBlur(const QImage &source, double sigma) {
    if (sigma <= 0 || source.isNull()) return source;
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(source.devicePixelRatio());
    const int radius = int(std::ceil(3 * sigma));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float total = 0;
    for (int i = -radius; i <= radius; ++i) total += kernel[size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float &k : kernel) k /= total;

    const int w = img.width();
    const int h = img.height();
    std::vector<float> buffer(size_t(w) * size_t(h) * 4);
    // Horizontal pass into the buffer, vertical pass back into the image.
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                const int xx = x + k;
                if (xx < 0 || xx >= w) continue;
                const QRgb px = row[xx];
                const float f = kernel[size_t(k + radius)];
                acc[0] += f * float(qAlpha(px));
                acc[1] += f * float(qRed(px));
                acc[2] += f * float(qGreen(px));
                acc[3] += f * float(qBlue(px));
            }
            std::copy(acc, acc + 4, buffer.begin() + (ptrdiff_t(y) * w + x) * 4);
        }
    }
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                const int yy = y + k;
                if (yy < 0 || yy >= h) continue;
                const float f = kernel[size_t(k + radius)];
                const float *px = &buffer[(size_t(yy) * size_t(w) + size_t(x)) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += f * px[c];
            }
            auto channel = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int a = channel(acc[0]);
            row[x] = qRgba(std::min(channel(acc[1]), a), std::min(channel(acc[2]), a), std::min(channel(acc[3]), a), a);
        }
    }
    return img;
}

int DecorCache::size() { return int(cache().size()); }
int DecorCache::recorded() { return recordedCount; }

QString DecorCache::keyFor(const QString &ring, double size, qreal dpr) {
    return ring + QLatin1Char('|') + QString::number(size, 'f', 1) + QLatin1Char('@') + QString::number(dpr, 'f', 2);
}

void DecorCache::resetForTesting() {
    cache().clear();
    recordedCount = 0;
}

} // namespace zelto::ring_paint
