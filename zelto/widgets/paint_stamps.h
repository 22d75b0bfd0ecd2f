#pragma once
// Kept images of small painted shapes: a bubble's fill, its outline, an
// avatar's disc. The raster engine rasterises an antialiased path on every
// paint and hands every fill of more than a few dozen scan lines to its thread
// pool; a list that paints the same shapes on every row of every frame blits
// them instead. A stamp is made at the shape's own sub-pixel place on the
// device, so its edges come out as the direct paint's.

#include <QByteArray>
#include <QRectF>

#include <functional>

class QPainter;

namespace zelto::paint_stamps {

// Draws what `paint` draws within `box` (painter coordinates, grown by
// `margin` on every side) from the stamp kept under `key` for this size,
// scale and sub-pixel place, made by `paint` the first time. `key` names
// everything else `paint` depends on. Paints directly where the painter
// rotates or shears, is not opaque, does not compose over, or the box is large.
void draw(QPainter &p, const QRectF &box, qreal margin, const QByteArray &key, const std::function<void(QPainter &)> &paint);

// The same for a shape whose device rows are all alike between `top` below
// box.top() and `bottom` above box.bottom() (a rounded box with straight
// sides, its shadow and outline): its two ends are kept, each for its own
// sub-pixel place, and the rows between are one kept row repeated, only where
// it is not blank. Shapes of one width share their stamps whatever their
// height and place, and a tall shape costs the blits of its ends and sides.
void drawBanded(QPainter &p, const QRectF &box, qreal margin, qreal top, qreal bottom, const QByteArray &key,
                const std::function<void(QPainter &)> &paint);

// The stamps kept now; for tests.
int keptCount();

} // namespace zelto::paint_stamps
