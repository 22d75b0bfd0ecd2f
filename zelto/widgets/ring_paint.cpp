#include "zelto/widgets/ring_paint.h"

#include <QConicalGradient>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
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

QHash<QString, QPixmap> &cache() {
    static QHash<QString, QPixmap> pictures;
    return pictures;
}
int recordedCount = 0;

QImage blankImage(int side, qreal dpr) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    return image;
}

// The static part of a decoration, centred, recorded once per ring, size and pixel ratio.
const QPixmap &picture(const QString &ring, const DecorSpec &spec, double size, qreal dpr) {
    const QString key = DecorCache::keyFor(ring, size, dpr);
    auto &pictures = cache();
    if (const auto it = pictures.constFind(key); it != pictures.constEnd()) return *it;
    if (pictures.size() >= DecorCache::kMaxPictures) pictures.clear();

    const DecorGeometry d = decorGeometry(size, spec.sparkle);
    const int side = int(std::ceil(2 * d.half * dpr));
    const double half = side / dpr / 2;
    QImage image = blankImage(side, dpr);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(half, half);
        p.setBrush(Qt::NoBrush);
        if (d.glow) {
            QImage glow = blankImage(side, dpr);
            {
                QPainter g(&glow);
                g.setRenderHint(QPainter::Antialiasing);
                g.translate(half, half);
                g.setPen(QPen(withAlpha(spec.glow, 0.45), 1.6 * d.s));
                g.drawEllipse(QPointF(0, 0), d.R, d.R);
            }
            p.drawImage(QPointF(-half, -half), gaussianBlur(glow, 0.9 * d.s * dpr));
        }
        QList<QColor> colours;
        for (const QRgb c : spec.colors) colours << QColor::fromRgba(c);
        colours << QColor::fromRgba(spec.colors[0]);
        p.setPen(QPen(QBrush(clockwiseSweep({0, 0}, 0, 2 * kPi, colours)), d.s));
        p.drawEllipse(QPointF(0, 0), d.R, d.R);
        p.setPen(QPen(withAlpha(0xFFFFFFFF, 0.55), std::max(0.14 * d.s, 0.6)));
        p.drawEllipse(QPointF(0, 0), d.R - d.s / 2, d.R - d.s / 2);
        if (d.sparkles) sparkles(p, d.R, d.s, spec.sparkle, spec.sparkleColor);
    }
    ++recordedCount;
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    return *pictures.insert(key, pixmap);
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

void colourRing(QPainter &p, QPointF centre, double size, const QColor &colour, std::optional<qint64> elapsedMs) {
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

void decoration(QPainter &p, QPointF centre, const QString &ring, const DecorSpec &spec, double size, qint64 elapsedMs,
                bool animating) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap &pix = picture(ring, spec, size, dpr);
    const double half = pix.width() / pix.devicePixelRatio() / 2;
    const qint64 period = std::max(1, spec.periodMs);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(centre);
    p.rotate(double(elapsedMs % period) / double(period) * 360);
    p.drawPixmap(QRectF(-half, -half, 2 * half, 2 * half), pix, QRectF(pix.rect()));
    p.restore();
    if (!animating || size < kSparklesFrom) return;

    const double s = decorStroke(size);
    const double R = size / 2 + decorGap(size) + s / 2;
    const double beta = -double(elapsedMs % (2 * period)) / double(2 * period) * 2 * kPi;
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
