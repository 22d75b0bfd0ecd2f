// The office camera: the fit and close-up zooms, the user's wheel, pinch and
// drag, the tween to a room or the overview, following an actor, and the room
// tour that takes over when the followed actor leaves.

#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"

#include "orvane_sales_design_tv/ai_office_v2/office_select.h"

#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane_sales_design_tv {

namespace {

// Holds the camera in the shared state s_ as a world point at the middle of the view plus a zoom.
// Wheel, mouse, touch and native gestures end in _onWheel or in _onScaleStart and _onScaleUpdate,
// and the user's move cancels tween and target. _goTarget sets up a tween; _cameraStep advances it
// by the clock or, with none running, eases after a followed actor. Once that actor has left the
// simulation, _nextTarget picks a room. A scale start must come before its updates, which work
// from the values it saved.
constexpr double kMaxZoom = 7;
constexpr double kTargetTween = 1.8;

// The rooms the tour shows in turn.
constexpr std::array<const char *, 14> kTour = {"hub",   "dept:15",   "dept:8", "cafe",    "fab",  "dining", "dept:3",
                                                "cascade", "dept:2", "saaslobby", "dept:1", "outside", "tivra", "dept:10"};

} // namespace

// The smaller of the width and height ratios wins, so the whole world fits; 60 pixels of height
// are kept out and 2% is taken off.
double AiOfficeV2View::_fitZ() const {
    const double worldW = s_.world ? s_.world->W * double(kOTile) : 1;
    return std::min(s_.viewSize.width() / worldW, (s_.viewSize.height() - 60) / (kOWorldH * double(kOTile))) * 0.98;
}

// Picks a zoom at which a world unit covers a whole number k of device pixels. A view 800 high at
// ratio 2 has 1600 device pixels, so k is floor(4.44) = 4 and the zoom is 2.
double AiOfficeV2View::_roomZ() const {
    const double dpr = s_.pixelRatio > 0 ? s_.pixelRatio : 1;
    const double k = std::max(1.0, std::floor(s_.viewSize.height() * dpr / 360));
    return k / dpr;
}

double AiOfficeV2View::limitZoom(double z) const {
    // Tested before the upper limit, so the lower bound wins if it ever exceeds kMaxZoom;
    // std::clamp must not be given such a pair.
    const double low = 0.9 * _fitZ();
    if (z < low)
        return low;
    return std::min(z, kMaxZoom);
}

void AiOfficeV2View::_input() {
    // A negative start marks that no tween runs. The target goes too, or _cameraStep would pull
    // the camera back to its actor.
    s_.tweenStart = -1;
    s_.target.reset();
}

QPointF AiOfficeV2View::toWorld(QPointF p) const {
    const double z = s_.zoom > 0 ? s_.zoom : 1;
    return {s_.camX + (p.x() - s_.viewSize.width() / 2) / z, s_.camY + (p.y() - s_.viewSize.height() / 2) / z};
}

void AiOfficeV2View::_onWheel(QPointF p, double delta) {
    _input();
    if (s_.zoom <= 0)
        return;
    // Bounds one event to a factor of exp(0.528), about 1.7. A notch forward arrives as -120 and
    // zooms in by exp(0.264), about 1.3.
    const double d = std::clamp(delta, -240.0, 240.0);
    const double z = s_.zoom;
    const double z2 = limitZoom(z * std::exp(-0.0022 * d));
    const double cx = p.x() - s_.viewSize.width() / 2, cy = p.y() - s_.viewSize.height() / 2;
    // Keeps the world point under the pointer in place. With cx = 100 and the zoom going from 1 to
    // 2, camX moves by 100 - 50 = 50. At a zoom limit z2 equals z and nothing shifts.
    s_.camX += cx / z - cx / z2;
    s_.camY += cy / z - cy / z2;
    s_.zoom = z2;
}

void AiOfficeV2View::_onScaleStart(QPointF focal) {
    _input();
    // These values are the base for the whole gesture: updates are worked out from them and not
    // from one another, so the scale passed in is the total since the start.
    s_.pinchZoom = s_.zoom > 0 ? s_.zoom : 1;
    s_.pinchX = s_.camX;
    s_.pinchY = s_.camY;
    s_.pinchFocal = focal;
}

void AiOfficeV2View::_onScaleUpdate(double scale, QPointF f) {
    const double z2 = limitZoom(s_.pinchZoom * scale);
    s_.zoom = z2;
    const double w2 = s_.viewSize.width() / 2, h2 = s_.viewSize.height() / 2;
    // Puts the world point first touched under the present focal point, so one formula both pans
    // and zooms. At scale 1 and zoom 2, a drag of 40 pixels to the right moves camX by -20.
    s_.camX = s_.pinchX + (s_.pinchFocal.x() - w2) / s_.pinchZoom - (f.x() - w2) / z2;
    s_.camY = s_.pinchY + (s_.pinchFocal.y() - h2) / s_.pinchZoom - (f.y() - h2) / z2;
}

void AiOfficeV2View::_cameraStep() {
    const double t = s_.clock->t;
    if (s_.tweenStart >= 0) {
        const double u = std::clamp((t - s_.tweenStart) / s_.tweenDur, 0.0, 1.0);
        // Cubic ease in and out; both halves give 0.5 at u = 0.5, so the motion has no jump there.
        const double e = u < 0.5 ? 4 * u * u * u : 1 - std::pow(2 - 2 * u, 3) / 2;
        s_.camX = s_.fromX + (s_.toX - s_.fromX) * e;
        s_.camY = s_.fromY + (s_.toY - s_.fromY) * e;
        // Interpolated in logarithms for an even zoom speed: halfway from 1 to 4 is 2, not 2.5.
        s_.zoom = std::exp(std::log(s_.fromZoom) + (std::log(s_.toZoom) - std::log(s_.fromZoom)) * e);
        if (u >= 1)
            s_.tweenStart = -1;
        return;
    }
    if (!s_.target || s_.target->kind != QLatin1String("actor") || !s_.target->actor || !s_.sim)
        return;
    // A reference into s_.target, which _nextTarget may replace, so the branch below returns
    // straight after that call.
    const OActorPtr &actor = s_.target->actor;
    if (std::find(s_.sim->actors.begin(), s_.sim->actors.end(), actor) == s_.sim->actors.end()) {
        _nextTarget();
        return;
    }
    if (s_.v3State.follow) {
        // Covers a share of the remaining way that grows with the frame time: 6% at dt = 0.02. The
        // cap at 1 keeps a long frame from overshooting.
        const double a = std::min(1.0, 3 * s_.clock->dt);
        s_.camX += (actor->x - s_.camX) * a;
        s_.camY += (actor->y - 20 - s_.camY) * a;
    }
}

// The tween starts from wherever the camera is, also in the middle of another tween. A target that
// is not a room heads for the middle of the world at the fit zoom.
void AiOfficeV2View::_goTarget(const Target &target) {
    if (!s_.world)
        return;
    s_.target = target;
    double x = s_.world->W * double(kOTile) / 2, y = 556, z = _fitZ();
    if (target.kind == QLatin1String("room") && target.room) {
        const ORoom &room = *target.room;
        x = (room.x + room.w / 2.0) * kOTile;
        y = (room.y + room.h / 2.0) * kOTile - 8;
        if (room.outdoor) {
            z = _roomZ();
        } else {
            // Leaves two tiles spare on each side of the room. The result is at least twice the
            // fit zoom, unless _roomZ is lower: that limit has the last word.
            const double r = std::min(s_.viewSize.width() / ((room.w + 4) * double(kOTile)),
                                      (s_.viewSize.height() - 140) / ((room.h + 4) * double(kOTile)));
            z = std::min(_roomZ(), std::max(2 * _fitZ(), r));
        }
        const double dpr = s_.pixelRatio > 0 ? s_.pixelRatio : 1;
        // Rounds down to whole device pixels per world unit, at least 1: z = 1.7 at ratio 2 gives
        // floor(3.4) = 3, so 1.5.
        z = std::max(1.0, std::floor(z * dpr)) / dpr;
    }
    s_.fromX = s_.camX;
    s_.fromY = s_.camY;
    // _cameraStep takes the logarithm of this, so an unset zoom of 0 is replaced by the goal's.
    s_.fromZoom = s_.zoom > 0 ? s_.zoom : z;
    s_.toX = x;
    s_.toY = y;
    s_.toZoom = z;
    s_.tweenDur = kTargetTween;
    s_.tweenStart = s_.clock->t;
    _uiTick();
}

void AiOfficeV2View::_nextTarget() {
    if (!s_.world || !s_.sim)
        return;
    const int n = int(kTour.size());
    // The second remainder keeps the index in range for a negative tourSeq: -1 % 14 is -1, and
    // adding 14 gives 13.
    const int start = int(((s_.tourSeq % n) + n) % n);
    for (int i = 0; i < n; ++i) {
        const QString key = QString::fromLatin1(kTour[std::size_t((start + i) % n)]);
        const ORoom *room = s_.world->roomByKey(key);
        if (!room)
            continue;
        if (key == QLatin1String("fab")) {
            const bool inFactory = std::any_of(s_.sim->actors.begin(), s_.sim->actors.end(), [](const OActorPtr &a) {
                return a->visible && a->x >= 2048 && a->y < 816;
            });
            if (!inFactory)
                continue;
        }
        // Counts the skipped rooms too, so the next search begins right after the room shown: from
        // index 2 with a hit at i = 1, the sequence grows by 2.
        s_.tourSeq += i + 1;
        _goTarget(Target{QStringLiteral("room"), room, nullptr});
        return;
    }
    _goTarget(Target{QStringLiteral("overview"), nullptr, nullptr});
}

// --- input -------------------------------------------------------------------

void AiOfficeV2View::wheelEvent(QWheelEvent *event) {
    if (!ready()) {
        QWidget::wheelEvent(event);
        return;
    }
    _v3ToFree();
    // One notch is 120; a touchpad's pixel scroll reads as the same delta.
    _onWheel(event->position(), -event->angleDelta().y());
    event->accept();
}

bool AiOfficeV2View::pastTapSlop(QPointF from, QPointF to) { return QLineF(from, to).length() > kV3TapSlop; }

void AiOfficeV2View::startPan(QPointF focal) {
    // A press that pans or pinches is no tap when it ends.
    s_.v3State.dragged = true;
    _v3ToFree();
    _onScaleStart(focal);
}

// A press is a tap, not a pan, until the pointer moves past the tap's slop:
// a click on the followed actor or during a glide keeps the camera's target,
// tween and mode, and one that pans never opens what it ends on.
void AiOfficeV2View::mousePressEvent(QMouseEvent *event) {
    if (!ready() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    mousePanning_ = false;
    pressPos_ = event->position();
    _v3Down(event->position());
    event->accept();
}

void AiOfficeV2View::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    _v3Move(event->position());
    if (!mousePanning_) {
        if (!pastTapSlop(pressPos_, event->position())) {
            event->accept();
            return;
        }
        mousePanning_ = true;
        // Starts at the press position, so the way covered inside the slop is caught up by the
        // update below and not lost.
        startPan(pressPos_);
    }
    _onScaleUpdate(1, event->position());
    event->accept();
}

void AiOfficeV2View::mouseReleaseEvent(QMouseEvent *event) {
    if (!dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    mousePanning_ = false;
    _v3Up(event->position());
    event->accept();
}

bool AiOfficeV2View::touch(QTouchEvent *event) {
    // A small scale recogniser: one finger pans once it moved past the tap's
    // slop (before that it may still be a tap), two pinch about their
    // middle at once; a change in the number of fingers starts the gesture anew.
    const auto &points = event->points();
    // Comes before the early returns, so v3Touch also sees the end and the cancel.
    v3Touch(event);
    if (event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel || points.isEmpty()) {
        touchFingers_ = 0;
        touchPanning_ = false;
        return true;
    }
    QPointF focal;
    for (const QEventPoint &pt : points)
        focal += pt.position();
    focal /= double(points.size());
    const double spread = points.size() >= 2 ? QLineF(points[0].position(), points[1].position()).length() : 0;
    if (int(points.size()) != touchFingers_) {
        touchFingers_ = int(points.size());
        touchSpread_ = spread;
        // A finger left over from a pinch finds touchPanning_ still set and pans on at once; only
        // a fresh single finger waits for the slop.
        if (touchFingers_ == 1 && !touchPanning_) {
            touchDown_ = focal;
            return true;
        }
        touchPanning_ = true;
        startPan(focal);
        return true;
    }
    if (!touchPanning_) {
        if (!pastTapSlop(touchDown_, focal))
            return true;
        touchPanning_ = true;
        startPan(touchDown_);
    }
    // One finger has a spread of 0 and so a scale of 1; fingers that went from 100 to 200 pixels
    // apart give 2.
    _onScaleUpdate(touchSpread_ > 0 && spread > 0 ? spread / touchSpread_ : 1, focal);
    return true;
}

bool AiOfficeV2View::event(QEvent *event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd ||
         type == QEvent::TouchCancel) &&
        ready()) {
        // Qt sends the later updates of a touch to the widget that accepted its begin.
        event->accept();
        return touch(static_cast<QTouchEvent *>(event));
    }
    if (event->type() == QEvent::NativeGesture && ready()) {
        auto *g = static_cast<QNativeGestureEvent *>(event);
        const QPointF focal = g->position();
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            pinching_ = true;
            pinchScale_ = 1;
            startPan(focal);
            return true;
        case Qt::ZoomNativeGesture:
            if (!pinching_) {
                pinching_ = true;
                pinchScale_ = 1;
                startPan(focal);
            }
            // The gesture's value is the change since the last event.
            pinchScale_ *= 1 + g->value();
            // The changes multiply up to the total since the start that this call expects: 0.1
            // twice gives 1.21.
            _onScaleUpdate(pinchScale_, focal);
            return true;
        case Qt::EndNativeGesture:
            pinching_ = false;
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

} // namespace orvane_sales_design_tv
