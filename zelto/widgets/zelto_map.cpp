/*
 * Shows a pannable, zoomable map with pins, and a full-screen page around it. The camera (centre
 * and zoom) is the shared state: input handlers, new inputs and the fit and follow steps change
 * it, and painting and tooltips read it through look(). It does not exist until the widget has a
 * size; becomeReady() builds it, and gestures are ignored before that. Moves by the user go
 * through userMovedCamera(), which sets a flag that stops automatic following until recenter()
 * clears it. Mouse input is either a drag, which may end in a fling, or a double tap, which may
 * turn into a zoom drag.
 */
#include "zelto/widgets/zelto_map.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/icon_font.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QShortcut>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace zelto {

namespace {
constexpr char32_t kGlyphMaximize = 0xe112;
constexpr char32_t kGlyphLocate = 0xe1db;
constexpr char32_t kGlyphClose = 0xe1b2;
constexpr framework::Duration kFlingFrame{16};
// Applied once per 16 ms frame. A release at 1 px/ms falls below the minimum speed after 29
// frames, about half a second.
constexpr double kFlingDecay = 0.9;     // per frame
constexpr double kFlingMinSpeed = 0.05; // pixels per millisecond
constexpr double kWheelStepsPerNotch = 0.5;
constexpr double kTapDragPixelsPerZoom = 100;  // vertical drag for one zoom level
constexpr double kTapDragSlop = 6;             // pixels a double tap may wander and stay a tap
} // namespace

ZeltoMap::ZeltoMap(Inputs inputs, QWidget *parent) : QWidget(parent), in_(std::move(inputs)), fling_([this] { flingStep(); }) {
    setObjectName(QStringLiteral("zelto-map"));
    // Tells Qt not to clear the background first, so paintEvent() must cover the whole widget;
    // setCornerRadius() withdraws this for rounded corners.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is held, which the drag handling
    // builds on.
    setMouseTracking(false);
    if (in_.height) setFixedHeight(*in_.height);
    lastFocus_ = in_.focus;
    grabGesture(Qt::PinchGesture);
    tiles_ = connect(&map::TileCache::I(), &map::TileCache::tileArrived, this, [this] { update(); });
    // Repaints only when one of the current pins uses the photo that arrived; one match is enough.
    connect(&map::PinPhotos::I(), &map::PinPhotos::photoArrived, this, [this](const QString &url) {
        for (const MapPin &pin : std::as_const(in_.pins))
            if (pin.avatarUrl == url) return update();
    });

    fullscreen_ = new QToolButton(this);
    fullscreen_->setObjectName(QStringLiteral("map-fullscreen"));
    fullscreen_->setText(zelto::tr("Tela cheia", "全画面", "Full screen"));
    fullscreen_->setIcon(lucideIcon(kGlyphMaximize, QColor(0xFF334155), 14));
    fullscreen_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fullscreen_->setCursor(Qt::PointingHandCursor);
    fullscreen_->setStyleSheet(QStringLiteral(
        "QToolButton{background:white;color:#334155;border:1px solid rgba(0,0,0,0.12);border-radius:8px;"
        "padding:4px 8px;font-size:12px;font-weight:600;}"));
    connect(fullscreen_, &QToolButton::clicked, this, &ZeltoMap::openFullscreen);

    recenter_ = new QToolButton(this);
    recenter_->setObjectName(QStringLiteral("loc-recenter"));
    recenter_->setToolTip(zelto::tr("Centralizar", "中心に戻す", "Re-center"));
    recenter_->setIcon(lucideIcon(kGlyphLocate, QColor(0xFF0A58CA), 18));
    recenter_->setFixedSize(36, 36);
    recenter_->setCursor(Qt::PointingHandCursor);
    recenter_->setStyleSheet(QStringLiteral(
        "QToolButton{background:white;border:1px solid rgba(0,0,0,0.12);border-radius:18px;}"));
    connect(recenter_, &QToolButton::clicked, this, &ZeltoMap::recenter);
    updateControls();
}

ZeltoMap::~ZeltoMap() = default;

QSize ZeltoMap::sizeHint() const { return {400, in_.height.value_or(300)}; }

// Painting and the tooltip's hit test both use this, so a pin is found where it was drawn.
map::SceneLook ZeltoMap::look() const {
    return map::SceneLook{camera_, QSizeF(size()), precise(), attributionOpen_, in_.pins};
}

void ZeltoMap::setInputs(Inputs inputs) {
    // Saved before the inputs are replaced, since the focus counts as changed only against the old
    // one.
    const std::optional<map::LatLng> previousFocus = in_.focus;
    in_ = std::move(inputs);
    if (in_.height)
        setFixedHeight(*in_.height);
    else {
        // setFixedHeight() sets both the minimum and the maximum, so both are released to let the
        // layout choose the height again.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (ready_) {
        // A first focus counts as changed; the same point given again or a cleared focus does not,
        // so repeated updates do not pull the map back.
        const bool focusChanged = in_.focus && !(previousFocus && *previousFocus == *in_.focus);
        if (focusChanged) {
            moveCamera(map::focusCamera(*in_.focus, camera_));
            // Counts as a user move, so later pin updates do not follow away from the focus and
            // the re-center button can show.
            userMoved_ = true;
        } else if (!in_.pins.isEmpty()) {
            const QString ids = map::pinIdsOf(in_.pins);
            // A different set of pins is fitted anew, even after the user has moved the map. With
            // the same ids only the points may have changed, and the gentler cases below apply.
            if (ids != pinIds_) {
                pinIds_ = ids;
                fit();
            } else if (!in_.interactive && in_.pins.size() == 1) {
                // A still map with one pin keeps its zoom and just moves its centre to the pin.
                if (map::validPoint(in_.pins.first().point)) moveCamera(map::Camera{in_.pins.first().point, camera_.zoom});
            } else if (in_.interactive && !userMoved_) {
                follow();
            }
        }
    }
    updateControls();
    update();
}

void ZeltoMap::becomeReady() {
    // Runs once, and only with a real size, because the first camera is computed for the size.
    // Paint, resize and show all call it, as any of them may be the first to have one.
    if (ready_ || width() <= 0 || height() <= 0) return;
    camera_ = map::initialCamera(in_.pins, in_.interactive, QSizeF(size()));
    camera_.zoom = std::clamp(camera_.zoom, map::kMinZoom, maxZoom());
    ready_ = true;
    // Remembers these pins, so that the next setInputs() with the same ids does not fit them
    // again.
    pinIds_ = map::pinIdsOf(in_.pins);
}

// The way for the code itself to move the camera: unlike the gestures, it leaves userMoved_ alone.
void ZeltoMap::moveCamera(const map::Camera &to) {
    if (!map::validPoint(to.center) || !std::isfinite(to.zoom)) return;  // a camera that cannot be read stays put
    camera_ = to;
    camera_.zoom = std::clamp(camera_.zoom, map::kMinZoom, maxZoom());
    update();
}

// Shows all pins if a camera can be computed for them, else leaves the camera as it is. The flag
// asks paintEvent() for one follow-up step.
void ZeltoMap::fit() {
    if (const auto cam = map::fitCamera(in_.pins, in_.interactive, QSizeF(size()))) {
        moveCamera(*cam);
        nudgeAfterPaint_ = true;
    }
}

void ZeltoMap::follow() {
    if (const auto cam = map::followCamera(in_.pins, in_.interactive, camera_, QSizeF(size()))) {
        moveCamera(*cam);
        if (in_.pins.size() > 1) nudgeAfterPaint_ = true;
    }
}

void ZeltoMap::recenter() {
    // Cleared first, so that following works again from the next setInputs() and updateControls()
    // hides the button.
    userMoved_ = false;
    fit();
    updateControls();
}

void ZeltoMap::userMovedCamera() {
    if (in_.interactive && !userMoved_) {
        userMoved_ = true;
        updateControls();
    }
    update();
}

void ZeltoMap::gesturePan(QPointF delta) {
    if (!in_.interactive || !ready_) return;
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The map follows the pointer, so the centre moves the other way: in a 400 px wide map, a drag
    // of 50 px to the right makes the point at x = 150 the new centre.
    camera_.center = map::fromScreen(camera_, QSizeF(size()), centre - delta);
    // Brings the longitude back into -180 to 180 after crossing the date line: 190 becomes -170.
    camera_.center.lng = std::remainder(camera_.center.lng, 360.0);
    userMovedCamera();
}

void ZeltoMap::gestureZoom(double steps, QPointF anchor) {
    if (!in_.interactive || !ready_ || !std::isfinite(steps)) return;
    zoomAround(camera_, camera_.zoom + steps, anchor);
}

// Zooms so that the place under `anchor` stays under it. `from` is passed in so that a zoom drag
// can measure each step from its starting camera instead of adding up steps.
void ZeltoMap::zoomAround(const map::Camera &from, double zoom, QPointF anchor) {
    const QSizeF sz(size());
    const map::LatLng under = map::fromScreen(from, sz, anchor);
    // Clamped before projecting, because the pixel coordinates below belong to this zoom; with
    // another value the anchor would slip at the limits.
    zoom = std::clamp(zoom, map::kMinZoom, maxZoom());
    // Gives the new centre in world pixels: the point minus the anchor's offset from the middle.
    // With the anchor at (300, 150) in a 400 by 300 map, the centre lies 100 px left of the point.
    const QPointF world = map::project(under, zoom) - (anchor - QPointF(sz.width() / 2, sz.height() / 2));
    camera_ = map::Camera{map::unproject(world, zoom), zoom};
    userMovedCamera();
}

void ZeltoMap::updateControls() {
    fullscreen_->setVisible(!in_.fullscreenTitle.isEmpty());
    recenter_->setVisible(in_.interactive && userMoved_ && !in_.pins.isEmpty());
    // The button is placed by its right edge, so its size must be settled before it is moved.
    fullscreen_->adjustSize();
    fullscreen_->move(width() - 12 - fullscreen_->width(), 12);
    recenter_->move(width() - 12 - recenter_->width(), height() - 28 - recenter_->height());
}

// The page gets its own copy of the pins. It goes on the root navigator when there is one, else
// through Nav::push from this widget.
void ZeltoMap::openFullscreen() {
    auto *page = new FullscreenMap(in_.fullscreenTitle, in_.pins);
    if (auto *root = framework::Navigator::root())
        framework::detach(root->push(page, QStringLiteral("map_fullscreen")), QStringLiteral("map fullscreen"));
    else
        framework::detach(Nav::push(this, page, QStringLiteral("map_fullscreen")), QStringLiteral("map fullscreen"));
}

void ZeltoMap::setCornerRadius(qreal radius) {
    cornerRadius_ = std::max<qreal>(0, radius);
    // With rounded corners the pixels outside the clip stay unpainted, so Qt must fill them and
    // the widget may no longer claim to be opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, cornerRadius_ == 0);
    update();
}

void ZeltoMap::paintEvent(QPaintEvent *) {
    // The camera must exist before look() reads it.
    becomeReady();
    QPainter p(this);
    if (cornerRadius_ > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(shape);
    }
    map::paintScene(p, look(), map::TileCache::I(), &tileBuffer_);
    if (nudgeAfterPaint_) {
        // Cleared before the step is queued, and moveCamera() does not set it, so each fit leads
        // to one step and not to an endless repaint. Queued, because the camera should not change
        // in the middle of painting.
        nudgeAfterPaint_ = false;
        QMetaObject::invokeMethod(
            this, [this] { moveCamera(map::Camera{camera_.center, camera_.zoom + 0.001}); }, Qt::QueuedConnection);
    }
}

void ZeltoMap::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    becomeReady();
    updateControls();
}

void ZeltoMap::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    becomeReady();
}

void ZeltoMap::mousePressEvent(QMouseEvent *event) {
    const QPointF pos = event->position();
    // The attribution is tested first and for still maps too, so its toggle and links work where
    // dragging is off.
    if (map::attributionToggleRect(QSizeF(size())).contains(pos)) {
        attributionOpen_ = !attributionOpen_;
        update();
        return;
    }
    if (attributionOpen_) {
        for (const auto &row : map::attributionLayout(QSizeF(size()), precise())) {
            if (!row.first.contains(pos)) continue;
            if (!row.second.link.isEmpty()) framework::detach(Nav::openExternal(row.second.link), QStringLiteral("map credit"));
            // A row without a link still takes the click, so no drag starts on it.
            return;
        }
    }
    if (!in_.interactive) return;
    // A press catches a map that is still gliding.
    fling_.stop();
    dragFrom_ = pos;
    dragged_ = false;
    velocity_ = {};
    sinceMove_.start();
}

void ZeltoMap::mouseMoveEvent(QMouseEvent *event) {
    if (tapDrag_) {
        const QPointF moved = event->position() - tapDrag_->from;
        // Below 6 px the gesture is still a tap. Once past that, `zooming` stays set, so coming
        // back near the start does not turn it into a tap again.
        if (!tapDrag_->zooming && std::hypot(moved.x(), moved.y()) < kTapDragSlop) return;
        tapDrag_->zooming = true;
        // Dragging 50 px down adds half a level to the zoom held at the double tap, and dragging
        // back up undoes it exactly.
        zoomAround(tapDrag_->camera, tapDrag_->camera.zoom + moved.y() / kTapDragPixelsPerZoom, tapDrag_->from);
        return;
    }
    if (!dragFrom_) return;
    const QPointF delta = event->position() - *dragFrom_;
    // At least 1 ms, since two moves can share a timestamp and the speed below divides by it. 8 px
    // in 16 ms gives 0.5 px/ms.
    const double ms = std::max<qint64>(1, sinceMove_.restart());
    velocity_ = delta / ms;
    dragFrom_ = event->position();
    dragged_ = true;
    gesturePan(delta);
}

void ZeltoMap::mouseReleaseEvent(QMouseEvent *) {
    if (tapDrag_) {
        // Emptied before use, so the tap drag is over whatever follows. A tap that never zoomed
        // goes one level in at its point.
        const TapDrag tap = *std::exchange(tapDrag_, std::nullopt);
        if (!tap.zooming) gestureZoom(1, tap.from);
        return;
    }
    if (!dragFrom_) return;
    dragFrom_.reset();
    // A fling needs a real drag, enough speed and a last move less than 80 ms ago, so holding the
    // pointer still before letting go leaves the map in place.
    if (dragged_ && std::hypot(velocity_.x(), velocity_.y()) > kFlingMinSpeed && sinceMove_.elapsed() < 80)
        fling_.start(kFlingFrame, true);
}

void ZeltoMap::flingStep() {
    velocity_ *= kFlingDecay;
    if (std::hypot(velocity_.x(), velocity_.y()) < kFlingMinSpeed) {
        fling_.stop();
        return;
    }
    // Speed times frame length gives the step: a release at 0.5 px/ms decays to 0.45 and moves 7.2
    // px in the first frame.
    gesturePan(velocity_ * double(kFlingFrame.count()));
}

void ZeltoMap::mouseDoubleClickEvent(QMouseEvent *event) {
    // on the attribution a second click is a click
    bool onAttribution = map::attributionToggleRect(QSizeF(size())).contains(event->position());
    if (attributionOpen_)
        for (const auto &row : map::attributionLayout(QSizeF(size()), precise())) onAttribution |= row.first.contains(event->position());
    if (onAttribution) {
        // Qt sends the second press of a quick pair as a double click instead of a press, so it is
        // handed on; otherwise every second quick click would be lost.
        mousePressEvent(event);
        return;
    }
    if (!in_.interactive || !ready_ || event->button() != Qt::LeftButton) return;
    fling_.stop();
    dragFrom_.reset();
    // Keeps the camera of this moment; the moves or the release that follow decide between a zoom
    // drag and a plain tap.
    tapDrag_ = TapDrag{event->position(), camera_};
}

void ZeltoMap::wheelEvent(QWheelEvent *event) {
    if (!in_.interactive) {
        event->ignore();  // the list under a still map scrolls
        return;
    }
    // An angle of 120 is one notch, so a notch zooms half a level at the pointer.
    gestureZoom(event->angleDelta().y() / 120.0 * kWheelStepsPerNotch, event->position());
    event->accept();
}

bool ZeltoMap::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::NativeGesture: {
        auto *g = static_cast<QNativeGestureEvent *>(event);
        if (in_.interactive && g->gestureType() == Qt::ZoomNativeGesture) {
            // The value is a change in scale, and a zoom level doubles the scale, hence log2: a
            // scale of 2 is one level. The floor of 0.01 keeps the logarithm defined.
            gestureZoom(std::log2(std::max(0.01, 1.0 + g->value())), g->position());
            return true;
        }
        break;
    }
    case QEvent::Gesture: {
        auto *ge = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(ge->gesture(Qt::PinchGesture))) {
            if (in_.interactive) {
                // The pinch reports its centre in global coordinates, while the zoom anchor must
                // be in the widget's.
                const QPointF at = mapFromGlobal(pinch->centerPoint());
                if (pinch->changeFlags() & QPinchGesture::CenterPointChanged)
                    gesturePan(pinch->centerPoint() - pinch->lastCenterPoint());
                if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                    gestureZoom(std::log2(std::max(0.01, pinch->scaleFactor())), at);
            }
            ge->accept(pinch);
            return true;
        }
        break;
    }
    case QEvent::ToolTip: {
        auto *he = static_cast<QHelpEvent *>(event);
        if (const MapPin *pin = map::placePinAt(look(), he->pos()))
            QToolTip::showText(he->globalPos(), pin->name, this);
        else
            QToolTip::hideText();
        return true;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

FullscreenMap::FullscreenMap(const QString &title, QList<MapPin> pins, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("map-fullscreen-page"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *bar = new QAppBar(title);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("map-fullscreen-close"));
    close->setToolTip(zelto::tr("Sair da tela cheia (Esc)", "全画面を終了（Esc）", "Exit full screen (Esc)"));
    close->setIcon(lucideIcon(kGlyphClose, QColor(0xFF334155), 20));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &FullscreenMap::close);
    bar->setLeadingView(close);
    bar->setStyleSheet(QStringLiteral("background:white;"));
    col->addWidget(bar);
    // Interactive, with no fixed height or focus. The empty full-screen title keeps the map's own
    // full-screen button hidden on this page.
    map_ = new ZeltoMap(ZeltoMap::Inputs{std::move(pins), true, std::nullopt, {}, std::nullopt}, this);
    col->addWidget(map_, 1);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works while the focus is on the page or any child, so Esc still closes after a click on the
    // map or the bar.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &FullscreenMap::close);
    setFocusPolicy(Qt::StrongFocus);
}

void FullscreenMap::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);  // Esc reaches the page at once
}

void FullscreenMap::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FullscreenMap::close() {
    auto *nav = framework::Navigator::of(this);
    // Pops only while this page is on top, so a second Esc or click cannot remove the page below.
    if (nav && nav->canPop() && nav->currentPage() == this) nav->pop();
}

} // namespace zelto
