#include "zelto/widgets/paint_stamps.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zelto::paint_stamps {
namespace {

// Sub-pixel places are told apart to 1/64 of a device pixel.
constexpr int kPlaces = 64;
constexpr qint64 kMaxStampPixels = 512 * 1024;
constexpr int kCacheKilobytes = 24 * 1024;

QCache<QByteArray, QImage> &stamps() {
    thread_local QCache<QByteArray, QImage> cache(kCacheKilobytes);
    return cache;
}

void append(QByteArray &key, qint64 v) { key.append(reinterpret_cast<const char *>(&v), sizeof v); }

} // namespace

void draw(QPainter &p, const QRectF &box, qreal margin, const QByteArray &key, const std::function<void(QPainter &)> &paint) {
    const QTransform t = p.deviceTransform();
    const qreal scale = t.m11();
    const QRectF outer = box.adjusted(-margin, -margin, margin, margin);
    const QRectF device = t.mapRect(outer);
    if (t.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, t.m22()) || p.opacity() < 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || outer.isEmpty() ||
        qint64(device.width() + 2) * qint64(device.height() + 2) > kMaxStampPixels) {
        paint(p);
        return;
    }
    // The stamp's first pixel lies on a whole device pixel; the shape keeps its fraction.
    qreal ix = std::floor(device.left()), iy = std::floor(device.top());
    int fx = qRound((device.left() - ix) * kPlaces), fy = qRound((device.top() - iy) * kPlaces);
    if (fx == kPlaces) ix += 1, fx = 0;
    if (fy == kPlaces) iy += 1, fy = 0;
    const qreal dx = qreal(fx) / kPlaces, dy = qreal(fy) / kPlaces;
    const int w = int(std::ceil(device.width() + dx)), h = int(std::ceil(device.height() + dy));

    QByteArray full = key;
    full.reserve(key.size() + 5 * 8);
    append(full, qRound64(outer.width() * kPlaces));
    append(full, qRound64(outer.height() * kPlaces));
    append(full, qRound64(scale * kPlaces));
    append(full, fx);
    append(full, fy);
    QImage *stamp = stamps().object(full);
    if (!stamp) {
        auto *made = new QImage(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
        made->fill(Qt::transparent);
        {
            QPainter sp(made);
            sp.setRenderHints(p.renderHints());
            sp.translate(dx, dy);
            sp.scale(scale, scale);
            sp.translate(-outer.topLeft());
            paint(sp);
        }
        made->setDevicePixelRatio(scale);
        stamp = made;
        stamps().insert(full, made, int(made->sizeInBytes() / 1024) + 1);
    }
    // Mapped back from the whole device pixel, the blit lands on it exactly.
    p.drawImage(t.inverted().map(QPointF(ix, iy)), *stamp);
}

int keptCount() { return stamps().count(); }

} // namespace zelto::paint_stamps
