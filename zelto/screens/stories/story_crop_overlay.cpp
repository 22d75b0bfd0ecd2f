/*
 * Lets the user drag a crop rectangle over a picture. The crop is kept in fractions of the picture
 * (0 to 1), while the mouse and the painting work in widget pixels; the picture's rectangle on the
 * widget converts between the two. A press picks the handle and remembers the crop and the point,
 * each move computes a new crop from that start and reports it, and the release ends the drag.
 */
#include "zelto/screens/stories/story_crop_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zelto::detail {

// With the picture at x = 100 and 400 wide, a crop from 0.25 to 0.75 runs from x = 200 to x = 400.
QRectF CropDrag::viewOf(const QRectF &full, const QRectF &crop) {
    return QRectF(QPointF(full.left() + crop.left() * full.width(), full.top() + crop.top() * full.height()),
                  QPointF(full.left() + crop.right() * full.width(), full.top() + crop.bottom() * full.height()));
}

int CropDrag::handleAt(const QRectF &view, QPointF at) {
    const QPointF corners[4] = {view.topLeft(), view.topRight(), view.bottomLeft(), view.bottomRight()};
    int handle = -1;
    // The loop doesn't stop at the first hit, so on a small crop the last corner within reach
    // wins, even if an earlier one is nearer. The reach also extends outside the crop.
    for (int i = 0; i < 4; ++i)
        if (std::hypot(corners[i].x() - at.x(), corners[i].y() - at.y()) < kCornerReach) handle = i;
    if (handle >= 0) return handle;
    const bool inside = at.x() >= view.left() && at.x() < view.right() && at.y() >= view.top() && at.y() < view.bottom();
    return inside ? 4 : -1;
}

QRectF CropDrag::moved(int handle, const QRectF &start, double dx, double dy) {
    double l = start.left(), t = start.top(), r = start.right(), b = start.bottom();
    // Each edge within its range; a range that has closed keeps its lower end.
    const auto within = [](double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); };
    switch (handle) {
    case 0:
        // The moving edge stops 0.08 short of the opposite one: with the right edge at 0.5, a left
        // edge dragged from 0.1 by 0.6 ends at 0.42, not 0.7.
        l = within(start.left() + dx, 0, start.right() - kMinSide);
        t = within(start.top() + dy, 0, start.bottom() - kMinSide);
        break;
    case 1:
        t = within(start.top() + dy, 0, start.bottom() - kMinSide);
        r = within(start.right() + dx, start.left() + kMinSide, 1);
        break;
    case 2:
        l = within(start.left() + dx, 0, start.right() - kMinSide);
        b = within(start.bottom() + dy, start.top() + kMinSide, 1);
        break;
    case 3:
        r = within(start.right() + dx, start.left() + kMinSide, 1);
        b = within(start.bottom() + dy, start.top() + kMinSide, 1);
        break;
    case 4: {
        const double w = start.width(), h = start.height();
        // Moving keeps the size, so the position is limited instead of the edges: a crop 0.6 wide
        // can start at 0.4 at most.
        l = within(start.left() + dx, 0, 1 - w);
        t = within(start.top() + dy, 0, 1 - h);
        r = l + w;
        b = t + h;
        break;
    }
    default: return start;
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

CropOverlay::CropOverlay(QRectF full, QRectF crop, std::function<void(QRectF)> onChange, QWidget *parent)
    : QWidget(parent), full_(full), crop_(crop), onChange_(std::move(onChange)) {
    setObjectName(QStringLiteral("story-crop"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(false);
}

// Neither calls the change callback nor ends a drag: the next move still works from the crop and
// the point saved at the press.
void CropOverlay::setGeometryOf(QRectF full, QRectF crop) {
    full_ = full;
    crop_ = crop;
    update();
}

void CropOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF view = CropDrag::viewOf(full_, crop_);
    QPainterPath outside;
    outside.addRect(full_);
    QPainterPath inside;
    inside.addRect(view);
    p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 140));
    p.setPen(QPen(QColor(255, 255, 255, 179), 1));
    for (int i = 1; i <= 2; ++i) {
        const double x = view.left() + view.width() * i / 3;
        const double y = view.top() + view.height() * i / 3;
        p.drawLine(QPointF(x, view.top()), QPointF(x, view.bottom()));
        p.drawLine(QPointF(view.left(), y), QPointF(view.right(), y));
    }
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(view);
    QPen mark(Qt::white, 4);
    mark.setCapStyle(Qt::RoundCap);
    p.setPen(mark);
    constexpr double kMark = 18;
    const struct {
        QPointF at;
        double sx, sy;
    } corners[] = {{view.topLeft(), 1, 1}, {view.topRight(), -1, 1}, {view.bottomLeft(), 1, -1}, {view.bottomRight(), -1, -1}};
    for (const auto &c : corners) {
        p.drawLine(c.at, c.at + QPointF(kMark * c.sx, 0));
        p.drawLine(c.at, c.at + QPointF(0, kMark * c.sy));
    }
}

void CropOverlay::mousePressEvent(QMouseEvent *event) {
    const QPointF at = event->position();
    handle_ = CropDrag::handleAt(CropDrag::viewOf(full_, crop_), at);
    // Moves are measured from the press rather than from the last event. A pointer that runs past
    // the limit and comes back therefore meets the edge where it left it, without drift.
    startRect_ = crop_;
    startPoint_ = at;
    event->accept();
}

void CropOverlay::mouseMoveEvent(QMouseEvent *event) {
    // Besides ignoring moves without a handle, this keeps the divisions below from a picture
    // rectangle with no width or height.
    if (handle_ < 0 || full_.width() <= 0 || full_.height() <= 0) return;
    const QPointF q = event->position();
    const double dx = (q.x() - startPoint_.x()) / full_.width();
    const double dy = (q.y() - startPoint_.y()) / full_.height();
    crop_ = CropDrag::moved(handle_, startRect_, dx, dy);
    update();
    if (onChange_) onChange_(crop_);
}

void CropOverlay::mouseReleaseEvent(QMouseEvent *event) {
    handle_ = -1;
    event->accept();
}

} // namespace zelto::detail
