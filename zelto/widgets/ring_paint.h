#pragma once
// Painting of the decorations around avatars: plain colour rings, animated
// decorations, presence dots and segmented story rings. Everything here
// draws with a given painter around a given centre, so views and list
// delegates share one look. Angles are clockwise from three o'clock, in
// radians, as the designs give them; Qt's own arcs and conical gradients run
// counter-clockwise in degrees and are converted here.

#include "zelto/core/avatar_ring.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace zelto::ring_paint {

// Ring geometry from the avatar's diameter (logical pixels).
double stroke(double size);       // colour ring line width
double gap(double size);          // avatar edge to colour ring
double decorStroke(double size);  // decoration line width
double decorGap(double size);     // avatar edge to decoration

// How far the ring named `ring` paints beyond the avatar's edge, glow and
// sparkles included, rounded up to whole pixels; 0 for no ring.
int overflow(const QString &ring, double size);
// The most that any ring paints beyond an avatar of diameter `size`: the room
// a column of avatars with and without rings keeps on each side.
int mostOverflow(double size);

// A colour ring around the avatar of diameter `size` centred at `centre`.
// With `elapsedMs` (animating): a faint full circle and two bright arcs
// turning once every 6 s; without: one full circle.
void colourRing(QPainter &p, QPointF centre, double size, const QColor &colour, std::optional<qint64> elapsedMs);

// A decoration around the avatar of diameter `size` centred at `centre`,
// turned by the phase of `elapsedMs`. With `animating` (from size 28) the
// moving highlight is drawn too. The costly part comes from the picture cache.
void decoration(QPainter &p, QPointF centre, const QString &ring, const DecorSpec &spec, double size, qint64 elapsedMs,
                bool animating);

// A presence dot filling `box` ("online", "away", "busy"; anything else offline).
void presence(QPainter &p, const QRectF &box, const QString &presence, const QColor &outline);

// The story ring inside `box`: one arc per story from the top, unseen ones
// in the story gradient, seen ones grey and thinner; nothing for no story.
void storyRing(QPainter &p, const QRectF &box, const QList<bool> &seen, double width);

// A separable Gaussian blur of a premultiplied image (sigma in device pixels).
QImage gaussianBlur(const QImage &image, double sigma);

// The process-wide picture cache of the static part of decorations, keyed by
// ring id, size and device pixel ratio. It holds at most kMaxPictures; a new
// picture when it is fuller than that empties it first.
struct DecorCache {
    static constexpr int kMaxPictures = 49;
    static int size();
    // Pictures recorded since start (or the last resetForTesting).
    static int recorded();
    static QString keyFor(const QString &ring, double size, qreal dpr);
    static void resetForTesting();
};

} // namespace zelto::ring_paint
