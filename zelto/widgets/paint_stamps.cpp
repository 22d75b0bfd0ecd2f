#include "zelto/widgets/paint_stamps.h"

#include <QCache>
#include <QImage>
#include <QList>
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

bool paintsDirectly(const QPainter &p, const QTransform &t, const QRectF &outer) {
    const qreal scale = t.m11();
    return t.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, t.m22()) || p.opacity() < 1 ||
           p.compositionMode() != QPainter::CompositionMode_SourceOver || outer.isEmpty();
}

// A stamp `w` by `rows` device pixels made by `paint` under `place` (painter
// coordinates to the stamp's pixels), kept under `full`.
QImage *bandStamp(const QByteArray &full, int w, int rows, const QPainter &p, const QTransform &place,
                  const std::function<void(QPainter &)> &paint) {
    if (QImage *kept = stamps().object(full)) return kept;
    auto *made = new QImage(std::max(1, w), std::max(1, rows), QImage::Format_ARGB32_Premultiplied);
    made->fill(Qt::transparent);
    {
        QPainter sp(made);
        sp.setRenderHints(p.renderHints());
        sp.setTransform(place);
        paint(sp);
    }
    made->setDevicePixelRatio(p.deviceTransform().m11());
    stamps().insert(full, made, int(made->sizeInBytes() / 1024) + 1);
    return made;
}

// The alike rows of a banded shape: one row repeated, and the column spans of
// it that are not blank.
struct Side {
    QImage rows;
    QList<QPair<int, int>> spans;  // first column, count
};
constexpr int kSideRows = 64;

QCache<QByteArray, Side> &sides() {
    thread_local QCache<QByteArray, Side> cache(kCacheKilobytes / 8);
    return cache;
}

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

void drawBanded(QPainter &p, const QRectF &box, qreal margin, qreal top, qreal bottom, const QByteArray &key,
                const std::function<void(QPainter &)> &paint) {
    const QTransform t = p.deviceTransform();
    const qreal scale = t.m11();
    const QRectF outer = box.adjusted(-margin, -margin, margin, margin);
    if (paintsDirectly(p, t, outer)) return paint(p);
    const QRectF device = t.mapRect(outer);
    // Places to 1/64 of a device pixel, as draw() keeps them: the left edge,
    // the top edge and, apart from it, the bottom edge.
    auto split = [](qreal v, qreal &whole) {
        whole = std::floor(v);
        int f = qRound((v - whole) * kPlaces);
        if (f == kPlaces) whole += 1, f = 0;
        return f;
    };
    qreal ix = 0, iy = 0, ib = 0;
    const int fx = split(device.left(), ix), fy = split(device.top(), iy), fb = split(device.bottom(), ib);
    const qreal dx = qreal(fx) / kPlaces, dy = qreal(fy) / kPlaces, db = qreal(fb) / kPlaces;
    const int w = int(std::ceil(device.width() + dx));
    // Device rows: [iy, iy + topRows) the top end; from ib + bottomFrom on the bottom end; the alike rows between.
    const int topRows = int(std::ceil(dy + (margin + top) * scale));
    const int bottomFrom = int(std::floor(db - (margin + bottom) * scale)), bottomTo = fb > 0 ? 1 : 0;
    const qreal midTop = iy + topRows, midBottom = ib + bottomFrom;
    if (midBottom - midTop < 2 || qint64(w + 2) * qint64(std::max(topRows, bottomTo - bottomFrom) + 2) > kMaxStampPixels)
        return draw(p, box, margin, key, paint);

    QByteArray base = key;
    base.reserve(key.size() + 7 * 8);
    append(base, qRound64(outer.width() * kPlaces));
    append(base, qRound64(scale * kPlaces));
    append(base, fx);
    append(base, qRound64(margin * kPlaces));
    const QTransform back = t.inverted();
    // The stamp's pixels from painter coordinates, with `edge` (a device row,
    // fractional) on the stamp's row `row`, and `at` the painter's place of it.
    auto place = [&](qreal edgeLogical, qreal row) {
        QTransform m;
        m.translate(dx, row);
        m.scale(scale, scale);
        m.translate(-outer.left(), -edgeLogical);
        return m;
    };
    auto blit = [&](qreal deviceRow, const QImage &img, const QRectF &source) {
        p.drawImage(back.map(QPointF(ix + source.left(), deviceRow)), img, source);
    };

    // The top end.
    {
        QByteArray full = base;
        full.append('T');
        append(full, fy);
        append(full, qRound64(top * kPlaces));
        const QImage *stamp = bandStamp(full, w, topRows, p, place(outer.top(), dy), paint);
        blit(iy, *stamp, QRectF(0, 0, stamp->width(), stamp->height()));
    }
    // The bottom end.
    {
        QByteArray full = base;
        full.append('B');
        append(full, fb);
        append(full, qRound64(bottom * kPlaces));
        const QImage *stamp = bandStamp(full, w, bottomTo - bottomFrom, p, place(outer.bottom(), db - bottomFrom), paint);
        blit(ib + bottomFrom, *stamp, QRectF(0, 0, stamp->width(), stamp->height()));
    }
    // The alike rows: one of them, made where it lies in this shape.
    QByteArray full = base;
    full.append('M');
    Side *side = sides().object(full);
    if (!side) {
        const QImage row = [&] {
            QImage img(std::max(1, w), 1, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter sp(&img);
            sp.setRenderHints(p.renderHints());
            sp.setTransform(place(outer.top(), dy - topRows));
            paint(sp);
            return img;
        }();
        side = new Side;
        side->rows = QImage(row.width(), kSideRows, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < kSideRows; ++y) std::copy_n(row.constScanLine(0), row.bytesPerLine(), side->rows.scanLine(y));
        side->rows.setDevicePixelRatio(scale);
        // Blank runs of more than a few columns are left out (an outline's middle).
        const auto *px = reinterpret_cast<const QRgb *>(row.constScanLine(0));
        constexpr int kGap = 8;
        int start = -1, lastInk = -1;
        for (int x = 0; x <= row.width(); ++x) {
            const bool ink = x < row.width() && qAlpha(px[x]) != 0;
            if (ink) {
                if (start < 0) start = x;
                else if (x - lastInk > kGap) side->spans.append({start, lastInk - start + 1}), start = x;
                lastInk = x;
            }
        }
        if (start >= 0) side->spans.append({start, lastInk - start + 1});
        sides().insert(full, side, int(side->rows.sizeInBytes() / 1024) + 1);
    }
    for (qreal y = midTop; y < midBottom; y += kSideRows) {
        const int rows = int(std::min<qreal>(kSideRows, midBottom - y));
        for (const auto &[x, n] : side->spans) blit(y, side->rows, QRectF(x, 0, n, rows));
    }
}

int keptCount() { return stamps().count(); }

} // namespace zelto::paint_stamps
