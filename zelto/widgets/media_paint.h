#pragma once
// Small painting helpers shared by the media and file cards: pixel-sized
// fonts, the spinner arc and one Lucide glyph centred in a box.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

namespace zelto::media_paint {

QFont font(qreal px, QFont::Weight weight = QFont::Normal);
// A 3/4 arc of `diameter` around `centre`, turned by `turn` (0..1).
void spinner(QPainter &p, QPointF centre, qreal diameter, const QColor &color, qreal turn = 0, qreal width = 2);
// A filled circle in `box` (square), with a ring of `penWidth` in `penColor`
// when given; drawn from a kept stamp where the painter only moves and scales.
void disc(QPainter &p, const QRectF &box, const QColor &fill, const QColor &penColor = {}, qreal penWidth = 0);
// One Lucide glyph of `px` centred in `box`.
void glyph(QPainter &p, const QRectF &box, char32_t codePoint, qreal px, const QColor &color);
// Calls `paint` once for each band of at most 30 device rows across `box`,
// clipped to it. A fill of more rows is handed to the raster engine's thread
// pool, which costs more than the fill; the bands lie on whole device rows,
// so every pixel comes out as from one fill.
void inBands(QPainter &p, const QRectF &box, const std::function<void(QPainter &)> &paint);

} // namespace zelto::media_paint
