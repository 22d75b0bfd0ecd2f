/*
 * Turns mouse, wheel and trackpad input into edits of the shared StickerEditState and paints the
 * result. Positions become pixels from the square's top-left; a press that hardly moves ends in
 * onTapUp, a longer one runs onScaleStart, onScaleUpdate and onScaleEnd, and a native pinch runs
 * the same three with two pointers. onScaleStart picks what the gesture moves and stores the
 * starting values, and updates are computed from those, not from the step before. Edits end in
 * changed_(), and painting reuses two cached pixmaps until what they were drawn for differs.
 */
#include "zelto/screens/stickers/sticker_canvas.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace zelto {
namespace {

const QColor kCheckerBase(0x33, 0x41, 0x55);
const QColor kCheckerCell(0x47, 0x55, 0x69);
constexpr int kCheckerCellPx = 14;
const QColor kOutsideFrame(0, 0, 0, 0xA6);
const QColor kHandleRing(0x0D, 0x6E, 0xFD);
constexpr double kHandleRadiusPx = 8;
constexpr double kHandleHitPx = 28;
constexpr double kHandleHitShare = 0.05;
// A press that moves further than this becomes a drag.
constexpr double kCanvasDragSlopPx = 4;
constexpr double kWheelOut = 0.92;
constexpr double kWheelIn = 1.08;

// Shared by pinch and wheel, so a layer keeps the same size limits whichever way it is scaled.
double clampSize(double size) { return std::clamp(size, kStickerLayerMinSize, kStickerLayerMaxSize); }

} // namespace

QPointF stickerCropCorner(const QRectF &crop, int corner) {
    switch (corner) {
    case 0: return crop.topLeft();
    case 1: return crop.topRight();
    case 2: return crop.bottomRight();
    default: return crop.bottomLeft();
    }
}

// The state is held by reference: its owner must keep it alive for as long as the canvas takes
// input or paints.
StickerCanvas::StickerCanvas(StickerEditState &state, std::function<void()> changed,
                             std::function<void(StickerLayerPtr)> editText, QWidget *parent)
    : QWidget(parent), state_(state), changed_(std::move(changed)), editText_(std::move(editText)) {
    setObjectName(QStringLiteral("sticker-canvas"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(120, 120);
    setMouseTracking(true);
}

// The side is at least 1 even in an empty widget, because the handlers divide by it.
QRect StickerCanvas::square() const {
    const int side = std::max(1, std::min(width(), height()));
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

QPointF StickerCanvas::toSquare(QPointF widgetPos) const { return widgetPos - QPointF(square().topLeft()); }

// The handlers turn pixels into fractions with state_.side, so it has to follow the square on each
// resize.
void StickerCanvas::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    state_.side = square().width();
}

int StickerCanvas::handleAt(QPointF p) const {
    if (state_.scene.shape != StickerShape::Free) return -1;
    // Whichever is larger, 28 px or 5 % of the side. At a side of 400 the radius is 28 / 400 =
    // 0.07; at 800 the 28 px would be 0.035, so 0.05 (40 px) applies. Where two corners are in
    // reach, the lower index wins.
    const double radius = std::max(kHandleHitPx / state_.side, kHandleHitShare);
    for (int corner = 0; corner < 4; ++corner) {
        const QPointF d = p - stickerCropCorner(state_.scene.crop, corner);
        if (std::hypot(d.x(), d.y()) <= radius) return corner;
    }
    return -1;
}

// ---- the handlers

void StickerCanvas::onScaleStart(QPointF focal, int pointers) {
    StickerEditState &s = state_;
    const QPointF p = focal / s.side;
    s.startFocal = p;
    // Two pointers never take a corner, so a pinch that starts on one still scales the picture or
    // a layer.
    s.handle = pointers < 2 ? handleAt(p) : -1;
    if (s.handle >= 0) {
        s.drag = StickerDrag::Handle;
        s.startCrop = s.scene.crop;
        return;
    }
    StickerLayerPtr layer = s.scene.layerAt(p, s.side);
    // A pinch beside a small layer still acts on the selected one; a one-finger drag there moves
    // the picture.
    if (!layer && pointers >= 2) layer = s.selected;
    if (!layer) {
        s.drag = StickerDrag::Image;
        s.startOffset = s.scene.offset;
        s.startZoom = s.scene.zoom;
    } else {
        s.drag = StickerDrag::Layer;
        s.selected = layer;
        s.startPos = layer->pos;
        s.startSize = layer->size;
        s.startAngle = layer->angle;
    }
    changed_();
}

void StickerCanvas::onScaleUpdate(QPointF focal, double scale, double rotation) {
    StickerEditState &s = state_;
    const QPointF p = focal / s.side;
    const QPointF d = p - s.startFocal;
    switch (s.drag) {
    case StickerDrag::None:
        return;
    case StickerDrag::Image: {
        const double z = std::clamp(s.startZoom * scale, kStickerMinZoom, kStickerMaxZoom);
        const QPointF half(0.5, 0.5);
        // The point under the fingers at the start stays under them. The formula takes 0.5 +
        // offset as the picture's centre and scales its distance from the focal point by the zoom
        // ratio. With zoom 1, offset 0 and focal x 0.25, a still pinch to scale 2 gives 0.25 +
        // 0.25 * 2 - 0.5 = 0.25. The ratio uses the clamped zoom, so the picture does not drift
        // once the limit is reached.
        s.scene.offset = p + (half + s.startOffset - s.startFocal) * (z / s.startZoom) - half;
        s.scene.zoom = z;
        break;
    }
    case StickerDrag::Layer: {
        // The selection can be cleared while the gesture still runs, by a delete or a save.
        if (!s.selected) return;
        const QPointF pos = s.startPos + d;
        // Only the centre is kept inside the square; the layer itself may reach over the edge.
        s.selected->pos = QPointF(std::clamp(pos.x(), 0.0, 1.0), std::clamp(pos.y(), 0.0, 1.0));
        s.selected->size = clampSize(s.startSize * scale);
        s.selected->angle = s.startAngle + rotation;
        break;
    }
    case StickerDrag::Handle: {
        // Each corner moves two edges, and the opposite two stay put. An edge stops
        // kStickerMinCrop short of its counterpart: with right at 0.9, a left edge dragged from
        // 0.1 by 0.8 stops at 0.75, so the rectangle can't turn inside out.
        const QRectF c = s.startCrop;
        double left = c.left(), top = c.top(), right = c.right(), bottom = c.bottom();
        if (s.handle == 0 || s.handle == 3) left = std::clamp(c.left() + d.x(), 0.0, right - kStickerMinCrop);
        if (s.handle == 1 || s.handle == 2) right = std::clamp(c.right() + d.x(), left + kStickerMinCrop, 1.0);
        if (s.handle == 0 || s.handle == 1) top = std::clamp(c.top() + d.y(), 0.0, bottom - kStickerMinCrop);
        if (s.handle == 2 || s.handle == 3) bottom = std::clamp(c.bottom() + d.y(), top + kStickerMinCrop, 1.0);
        s.scene.crop = QRectF(QPointF(left, top), QPointF(right, bottom));
        break;
    }
    }
    changed_();
}

void StickerCanvas::onScaleEnd() { state_.drag = StickerDrag::None; }

void StickerCanvas::onTapUp(QPointF point) {
    StickerEditState &s = state_;
    StickerLayerPtr layer = s.scene.layerAt(point / s.side, s.side);
    // The first tap selects a text layer and the next one opens its text. Emoji layers have no
    // text dialog, and a tap that hits no layer clears the selection.
    if (layer && layer == s.selected && !layer->emoji) {
        if (editText_) editText_(layer);
        return;
    }
    s.selected = layer;
    changed_();
}

void StickerCanvas::onWheel(QPointF point, double scrollDy) {
    StickerEditState &s = state_;
    // One fixed step per event, whatever the distance scrolled. One step out and one in give 0.92
    // * 1.08 = 0.9936, not exactly the old size.
    const double factor = scrollDy > 0 ? kWheelOut : kWheelIn;
    if (!s.selected)
        s.scene.zoomAround(point / s.side, s.scene.zoom * factor);
    else
        s.selected->size = clampSize(s.selected->size * factor);
    changed_();
}

// ---- input

void StickerCanvas::mousePressEvent(QMouseEvent *event) {
    // A press outside the square leaves pressed_ false, so the moves and the release that follow
    // are ignored too.
    if (event->button() != Qt::LeftButton || !square().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    dragging_ = false;
    pressAt_ = toSquare(event->position());
    event->accept();
}

void StickerCanvas::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_) return;
    const QPointF at = toSquare(event->position());
    if (!dragging_) {
        // The gesture starts from the press point, not from here, so the slop is not lost: a first
        // move of 5 px shifts the target by all 5.
        if (std::hypot(at.x() - pressAt_.x(), at.y() - pressAt_.y()) <= kCanvasDragSlopPx) return;
        dragging_ = true;
        onScaleStart(pressAt_, 1);
    }
    onScaleUpdate(at);
}

void StickerCanvas::mouseReleaseEvent(QMouseEvent *event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        onScaleEnd();
    } else {
        onTapUp(toSquare(event->position()));
    }
}

void StickerCanvas::wheelEvent(QWheelEvent *event) {
    // The pixel delta is only used when there is no angle delta; onWheel looks at the sign alone.
    const QPoint delta = event->angleDelta().isNull() ? event->pixelDelta() : event->angleDelta();
    if (delta.isNull()) return;
    // Qt counts scrolling up as positive.
    onWheel(toSquare(event->position()), -delta.y());
    event->accept();
}

bool StickerCanvas::event(QEvent *event) {
    if (event->type() != QEvent::NativeGesture) return QWidget::event(event);
    auto *g = static_cast<QNativeGestureEvent *>(event);
    const QPointF at = toSquare(g->position());
    // Run by zoom and rotate as well, so a gesture whose begin event never came still gets its
    // starting values, and only once.
    const auto begin = [&] {
        if (pinching_) return;
        pinching_ = true;
        pinchScale_ = 1;
        pinchRotation_ = 0;
        pinchAt_ = at;
        onScaleStart(at, 2);
    };
    switch (g->gestureType()) {
    case Qt::BeginNativeGesture:
        begin();
        break;
    case Qt::ZoomNativeGesture:
        begin();
        // The trackpad reports increments while onScaleUpdate wants the total since the start: two
        // steps of 0.1 make 1.1 * 1.1 = 1.21.
        pinchScale_ *= 1 + g->value();
        onScaleUpdate(at, pinchScale_, pinchRotation_);
        break;
    case Qt::RotateNativeGesture:
        begin();
        // The trackpad reports counter-clockwise turns as positive.
        pinchRotation_ -= qDegreesToRadians(g->value());
        onScaleUpdate(at, pinchScale_, pinchRotation_);
        break;
    case Qt::EndNativeGesture:
        if (pinching_) onScaleEnd();
        pinching_ = false;
        break;
    default:
        break;
    }
    event->accept();
    return true;
}

// ---- painting

void StickerCanvas::paintChecker(QPainter &p, int side) {
    p.fillRect(QRect(0, 0, side, side), kCheckerBase);
    // The last row and column may run past the side and are cut off by the pixmap: at 100 px the
    // eighth cell starts at 98.
    for (int row = 0; row * kCheckerCellPx < side; ++row)
        for (int col = 0; col * kCheckerCellPx < side; ++col)
            if ((row + col) % 2 == 0) p.fillRect(col * kCheckerCellPx, row * kCheckerCellPx, kCheckerCellPx, kCheckerCellPx, kCheckerCell);
}

void StickerCanvas::paintFrame(QPainter &p, double side) const {
    const StickerScene &scene = state_.scene;
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath frame = scene.clipPath(side);
    QPainterPath outside;
    // The full square minus the frame leaves just the part that will be cut away, which is
    // darkened.
    outside.addRect(QRectF(0, 0, side, side));
    p.fillPath(outside.subtracted(frame), kOutsideFrame);
    p.setPen(QPen(QColor(255, 255, 255, 178), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
    if (scene.shape == StickerShape::Free) {
        for (int corner = 0; corner < 4; ++corner) {
            const QPointF c = stickerCropCorner(scene.crop, corner) * side;
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(c, kHandleRadiusPx, kHandleRadiusPx);
            p.setPen(QPen(kHandleRing, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, kHandleRadiusPx, kHandleRadiusPx);
        }
    }
    if (const StickerLayerPtr &layer = state_.selected) {
        p.save();
        p.translate(layer->pos * side);
        // Layer angles are in radians and QPainter turns by degrees. The origin is already at the
        // layer's centre, so the box turns about its own middle.
        p.rotate(qRadiansToDegrees(layer->angle));
        QRectF box = layer->bounds(scene.baseFont(), side);
        box.moveCenter(QPointF(0, 0));
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-4, -4, 4, 4), 6, 6);
        p.restore();
    }
}

void StickerCanvas::paintEvent(QPaintEvent *) {
    const QRect sq = square();
    const qreal dpr = devicePixelRatioF();
    // The pixmaps hold physical pixels and carry the ratio, so drawing goes on in logical ones and
    // stays sharp on dense screens.
    const QSize physical = sq.size() * dpr;
    if (checker_.size() != physical) {
        checker_ = QPixmap(physical);
        checker_.setDevicePixelRatio(dpr);
        QPainter cp(&checker_);
        paintChecker(cp, sq.width());
    }
    // The scene and the overlay are drawn again only when the change counter,
    // the selection or the side moved.
    if (paintedRev_ != state_.rev || paintedSelection_ != state_.selected.get() || paintedSide_ != sq.width() ||
        paintedDpr_ != dpr) {
        layers_ = QPixmap(physical);
        layers_.setDevicePixelRatio(dpr);
        layers_.fill(Qt::transparent);
        QPainter lp(&layers_);
        state_.scene.paint(lp, sq.width(), false);
        paintFrame(lp, sq.width());
        // These values are the cache key: an edit that does not raise state_.rev stays invisible
        // until another part of the key changes. The layer pointer is only compared, never
        // followed.
        paintedRev_ = state_.rev;
        paintedSelection_ = state_.selected.get();
        paintedSide_ = sq.width();
        paintedDpr_ = dpr;
    }
    QPainter p(this);
    p.setClipRect(sq);
    p.drawPixmap(sq.topLeft(), checker_);
    p.drawPixmap(sq.topLeft(), layers_);
}

} // namespace zelto
