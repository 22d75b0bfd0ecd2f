#pragma once
// The translucent band of an area chart's series, filled straight into the
// raster image the painter draws on. Filling the outline with QPainter hands
// every batch of its antialiased spans (its wavy edges make thousands) to the
// raster engine's fill threads and waits for them; here the band's exact
// coverage is worked out column by column, from the same 1/64-pixel corners
// QPainter uses, and blended in one image draw. The result is QPainter's fill
// within one level of coverage on the edge pixels.

#include <QPointF>

#include <span>

class QColor;
class QPainter;

namespace zelto::rich {

// Fills the band between the polyline `line` (x strictly ascending) and the
// floor under each of its points (`floors[i]` at `line[i].x()`), straight
// sides at both ends, in `color`. Returns false, having drawn nothing, where
// the direct fill does not apply: a device other than a 32-bit premultiplied
// or RGB32 image, a transform beyond a translation, opacity, another
// composition mode, no antialiasing, or coordinates it cannot place; the
// caller then fills the outline with QPainter.
bool fillAreaDirect(QPainter &p, std::span<const QPointF> line, std::span<const qreal> floors, const QColor &color);

} // namespace zelto::rich
