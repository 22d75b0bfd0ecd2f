/*
 * Paints fonts, arcs, discs and icon glyphs for rows that are redrawn often, and keeps the costly
 * results between calls. Glyph layouts and disc images live in per-thread caches that are emptied
 * once they grow past a limit. A disc falls back to direct drawing when the painter's transform or
 * the box does not suit a stored image, and inBands splits a tall paint into clipped strips.
 */
#include "zelto/widgets/media_paint.h"

#include "zelto/widgets/icon_font.h"

#include <QHash>
#include <QPainter>
#include <QPair>
#include <QStaticText>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zelto::media_paint {

QFont font(qreal px, QFont::Weight weight) {
    QFont f;
    // QFont accepts only pixel sizes above zero, so a tiny px still gives 1.
    f.setPixelSize(std::max(1, qRound(px)));
    f.setWeight(weight);
    return f;
}

void spinner(QPainter &p, QPointF c, qreal d, const QColor &color, qreal turn, qreal width) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Starts at twelve o'clock and goes clockwise as turn grows: 0 gives 90 degrees, 0.25 gives 0,
    // which is three o'clock.
    p.drawArc(QRectF(c.x() - d / 2, c.y() - d / 2, d, d), qRound((90 - 360 * turn) * 16), 270 * 16);
    p.restore();
}

namespace {

// A glyph at a size, laid out once: the cards draw the same few glyphs on
// every row of every frame, and shaping each anew cost more than drawing it.
struct PreparedGlyph {
    QFont font;
    QStaticText text;
};

// The reference points into the cache, and a later call may clear or rehash it, so use it before
// asking for another glyph.
const PreparedGlyph &preparedGlyph(char32_t codePoint, qreal px) {
    thread_local QHash<QPair<char32_t, qint64>, PreparedGlyph> cache;
    // Sizes are keyed in 1/64 pixel steps (13 becomes 832), which avoids comparing floating-point
    // values.
    const QPair<char32_t, qint64> key(codePoint, qRound64(px * 64));
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256) cache.clear();
        PreparedGlyph g{lucideFont(px), QStaticText(lucideGlyph(codePoint))};
        g.text.setTextFormat(Qt::PlainText);
        g.text.prepare(QTransform(), g.font);
        it = cache.insert(key, std::move(g));
    }
    return *it;
}

} // namespace

namespace {

void drawDisc(QPainter &p, const QRectF &box, const QColor &fill, const QColor &penColor, qreal penWidth) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(penWidth > 0 && penColor.isValid() ? QPen(penColor, penWidth) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawEllipse(box);
    p.restore();
}

} // namespace

void disc(QPainter &p, const QRectF &box, const QColor &fill, const QColor &penColor, qreal penWidth) {
    // A small antialiased ellipse costs a rasterised path (and Qt's parallel
    // fill) on every row of every frame; a stamp is one blit.
    const QTransform t = p.deviceTransform();
    const qreal scale = t.m11();
    // A stamp fits only an upright, evenly scaled painter at full opacity and a square box up to
    // 128 wide; the rest is drawn directly.
    if (t.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, t.m22()) || box.width() > 128 ||
        !qFuzzyCompare(box.width(), box.height()) || p.opacity() < 1) {
        drawDisc(p, box, fill, penColor, penWidth);
        return;
    }
    struct Key {
        qint64 d, pen, scale;
        QRgb fill, ring;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const noexcept { return qHashMulti(0, k.d, k.pen, k.scale, k.fill, k.ring); }
    };
    thread_local std::unordered_map<Key, QImage, KeyHash> stamps;
    // The position is not in the key, because one stamp serves every place. The scale is, because
    // the stamp is made in device pixels.
    const Key key{qRound64(box.width() * 64), qRound64(penWidth * 64), qRound64(scale * 64), fill.rgba(),
                  penColor.isValid() ? penColor.rgba() : 0};
    auto it = stamps.find(key);
    if (it == stamps.end()) {
        if (stamps.size() > 64) stamps.clear();
        // Adds one spare device pixel on each side for the soft edge: a box 40 wide at scale 1.5
        // needs 60 + 2 = 62.
        const int side = int(std::ceil(box.width() * scale)) + 2;
        QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
        // Lets the disc be drawn in the caller's logical units and makes drawImage place the stamp
        // at its logical size.
        stamp.setDevicePixelRatio(scale);
        stamp.fill(Qt::transparent);
        QPainter sp(&stamp);
        const qreal logical = side / scale;
        drawDisc(sp, QRectF((logical - box.width()) / 2, (logical - box.height()) / 2, box.width(), box.height()), fill, penColor,
                 penWidth);
        // The painter must let go of the image before it moves into the map.
        sp.end();
        it = stamps.emplace(key, std::move(stamp)).first;
    }
    const qreal logical = it->second.width() / scale;
    p.drawImage(box.center() - QPointF(logical / 2, logical / 2), it->second);
}

void glyph(QPainter &p, const QRectF &box, char32_t codePoint, qreal px, const QColor &color) {
    const PreparedGlyph &g = preparedGlyph(codePoint, px);
    const QSizeF size = g.text.size();
    p.save();
    p.setFont(g.font);
    p.setPen(color);
    // Centred as drawText centres one line in a box.
    p.drawStaticText(QPointF(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2), g.text);
    p.restore();
}

void inBands(QPainter &p, const QRectF &box, const std::function<void(QPainter &)> &paint) {
    constexpr int kBandRows = 30;
    const QTransform t = p.deviceTransform();
    const QRectF device = t.mapRect(box);
    if (t.type() > QTransform::TxScale || device.height() <= kBandRows) {
        paint(p);
        return;
    }
    const QTransform back = t.inverted();
    // A box from device row 10.4 to 75.2 covers rows 10 to 76 and gives the bands 10-40, 40-70 and
    // 70-76. `paint` then runs three times, so it must draw the same thing on each call.
    const int top = int(std::floor(device.top())), bottom = int(std::ceil(device.bottom()));
    const qreal left = std::floor(device.left()) - 1, right = std::ceil(device.right()) + 1;
    for (int y = top; y < bottom; y += kBandRows) {
        p.save();
        // The clip is given in logical coordinates, hence the mapping back. The extra pixel at the
        // left and right keeps it from cutting the sides, and intersecting respects the caller's
        // own clip.
        p.setClipRect(back.mapRect(QRectF(QPointF(left, y), QPointF(right, std::min(y + kBandRows, bottom)))), Qt::IntersectClip);
        paint(p);
        p.restore();
    }
}

} // namespace zelto::media_paint
