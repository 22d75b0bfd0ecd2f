#pragma once
// The zoom and pan of a picture shown fitted in a view: the picture fits the
// view (never larger than its own size), is zoomed between 1 and a maximum
// around a point that stays in place, and pans only as far as its edges.
// The album viewer and the attachment viewer draw with it.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>

namespace zelto {

struct ZoomPan {
    qreal scale = 1;
    QPointF pan;  // of the picture's centre from the view's centre

    // Where a picture of `natural` size stands at scale 1 in a view of `view` size.
    static QRectF fitted(QSizeF natural, QSizeF view) {
        if (natural.isEmpty()) return {};
        QSizeF s = natural.scaled(view, Qt::KeepAspectRatio);
        if (natural.width() <= view.width() && natural.height() <= view.height()) s = natural;
        return QRectF(QPointF((view.width() - s.width()) / 2, (view.height() - s.height()) / 2), s);
    }
    // Keeps the zoomed picture over the view: no pan beyond its edges.
    void clamp(const QRectF &fit, QSizeF view) {
        const qreal maxX = std::max<qreal>(0, (fit.width() * scale - view.width()) / 2);
        const qreal maxY = std::max<qreal>(0, (fit.height() * scale - view.height()) / 2);
        pan.setX(std::clamp(pan.x(), -maxX, maxX));
        pan.setY(std::clamp(pan.y(), -maxY, maxY));
    }
    // Zooms to `next` (clamped to 1..maxScale) keeping the point under `anchor` in place.
    void zoomTo(qreal next, qreal maxScale, QPointF anchor, const QRectF &fit, QSizeF view) {
        next = std::clamp<qreal>(next, 1, maxScale);
        const QPointF centre(view.width() / 2, view.height() / 2);
        const QPointF rel = anchor - centre - pan;
        pan = anchor - centre - rel * (next / scale);
        scale = next;
        if (scale <= 1.0001) pan = {};
        clamp(fit, view);
    }
    bool zoomed() const { return scale > 1.0001; }
    // Where the picture is drawn now.
    QRectF shown(const QRectF &fit) const {
        const QPointF c = fit.center() + pan;
        const QSizeF s = fit.size() * scale;
        return QRectF(c - QPointF(s.width() / 2, s.height() / 2), s);
    }
};

} // namespace zelto
