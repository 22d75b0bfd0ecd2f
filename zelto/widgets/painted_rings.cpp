/*
 * Keeps a surface's rings moving while they can be seen. Events and changed() lead to a delayed
 * sync(), which takes or gives back the ring clock; the clock's signals lead to repaint().
 * animating_ records whether the clock is held, so retain() and release() stay paired, in the
 * destructor too.
 */
#include "zelto/widgets/painted_rings.h"

#include "zelto/core/avatar_ring.h"
#include "zelto/widgets/ring_clock.h"
#include "zelto/widgets/ring_paint.h"

#include <QEvent>
#include <QRegion>

namespace zelto {

PaintedRings::PaintedRings(QWidget *surface, std::function<std::vector<Shown>()> shown)
    : QObject(surface), surface_(surface), shown_(std::move(shown)) {
    surface->installEventFilter(this);
    RingClock &clock = RingClock::I();
    connect(&clock, &RingClock::tick, this, [this] { repaint(false); });
    connect(&clock, &RingClock::pulse, this, [this] { repaint(true); });
    RingClock::reduceMotion().listen(this, [this](bool) { sync(); });
    changed();
}

PaintedRings::~PaintedRings() {
    if (animating_) RingClock::I().release();
}

void PaintedRings::changed() { syncSoon_.request(); }

bool PaintedRings::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::ParentChange: changed(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void PaintedRings::sync() {
    QWidget *surface = surface_;
    if (surface && surface->window() != window_) {
        if (window_) window_->removeEventFilter(this);
        window_ = surface->window();
        // Minimising is reported to the window, not to the surface inside it, so the window is
        // watched as well.
        if (window_ && window_ != surface) window_->installEventFilter(this);
    }
    const bool want = surface && surface->isVisible() && !(surface->window()->windowState() & Qt::WindowMinimized) &&
                      !RingClock::reduceMotion().value() && !shown_().empty();
    // Without a change of state nothing may be retained or released again, or the clock's count
    // would drift.
    if (want == animating_) return;
    animating_ = want;
    if (want) {
        RingClock::I().retain();
    } else {
        RingClock::I().release();
    }
    // The rings shown change between moving and standing.
    if (surface)
        for (const Shown &s : shown_()) {
            const int m = ring_paint::overflow(s.ring, s.face.width());
            surface->update(s.face.adjusted(-m, -m, m, m));
        }
}

void PaintedRings::repaint(bool pulse) {
    if (!animating_ || !surface_) return;
    for (const Shown &s : shown_()) {
        // Splits the rings between the two signals: a decoration on a face 40 wide moves on the
        // pulse, on one 48 wide on the tick.
        const bool halfRate = decorationSpec(s.ring) && s.face.width() < 48;
        if (halfRate != pulse) continue;
        const int m = ring_paint::overflow(s.ring, s.face.width());
        const QRect box = s.face.adjusted(-m, -m, m, m);
        surface_->repaint(QRegion(box).subtracted(QRegion(s.face.adjusted(2, 2, -2, -2), QRegion::Ellipse)));
    }
}

} // namespace zelto
