/*
 * Paints small flags from plain painter shapes and wraps one in a fixed-size widget. paintFlag
 * draws on a grid of 30 by 20 units stretched to the caller's box, while paintFramedFlag lays down
 * the outline, clips to rounded corners and then calls it. The widget's paint event goes through
 * paintFramedFlag, and other widgets can call it with their own painter, since the painter's state
 * is saved and restored around the drawing.
 */
#include "orvane_lang_picker/flags.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orvane_lang_picker {

namespace {

constexpr double kFlagRadius = 3;

// Ten points, 36 degrees apart, alternate between the outer radius r and the inner 0.4 r. The
// angle starts at -90 degrees, which is straight up because y grows downwards: k = 0 gives (x, y -
// r).
QPolygonF star(double x, double y, double r) {
    QPolygonF points;
    for (int k = 0; k < 10; ++k) {
        const double angle = (k * 36.0 - 90.0) * M_PI / 180.0;
        const double d = k % 2 == 0 ? r : 0.4 * r;
        points << QPointF(x + d * std::cos(angle), y + d * std::sin(angle));
    }
    return points;
}

// Sets just the brush, so the caller must have switched the pen off or the disc gets an outline;
// polygon relies on the same.
void disc(QPainter &p, double x, double y, double r, const QColor &c) {
    p.setBrush(c);
    p.drawEllipse(QPointF(x, y), r, r);
}

// Takes the four edges, not a width and height. fillRect uses neither the pen nor the painter's
// brush.
void field(QPainter &p, double l, double t, double r, double b, const QColor &c) {
    p.fillRect(QRectF(QPointF(l, t), QPointF(r, b)), c);
}

void polygon(QPainter &p, const QPolygonF &points, const QColor &c) {
    p.setBrush(c);
    p.drawPolygon(points);
}

} // namespace

void paintFlag(QPainter &p, const QRectF &box, const QString &rawCode) {
    const QString code = rawCode.toLower();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // The two axes scale separately. A 26 by 19 box gives factors of about 0.87 and 0.95, so discs
    // come out slightly taller than wide.
    p.scale(box.width() / 30.0, box.height() / 20.0);
    p.setPen(Qt::NoPen);
    if (code == u"jp") {
        field(p, 0, 0, 30, 20, Qt::white);
        disc(p, 15, 10, 6, QColor(0xBC002D));
    } else if (code == u"br") {
        field(p, 0, 0, 30, 20, QColor(0x009B3A));
        polygon(p, QPolygonF{{15, 2}, {28, 10}, {15, 18}, {2, 10}}, QColor(0xFFDF00));
        disc(p, 15, 10, 4.2, QColor(0x002776));
    } else if (code == u"us") {
        field(p, 0, 0, 30, 20, Qt::white);
        // Seven red stripes over white leave six white ones between them. The last runs from
        // 18.462 to 20.002 and so reaches the lower edge.
        for (int i = 0; i < 7; ++i) field(p, 0, 3.077 * i, 30, 3.077 * i + 1.54, QColor(0xB22234));
        field(p, 0, 0, 12, 10.77, QColor(0x3C3B6E));
        for (const QPointF &dot : {QPointF(2.4, 2.2), QPointF(6.0, 2.2), QPointF(9.6, 2.2), QPointF(4.2, 5.4),
                                   QPointF(7.8, 5.4), QPointF(2.4, 8.6), QPointF(6.0, 8.6), QPointF(9.6, 8.6)})
            disc(p, dot.x(), dot.y(), 0.55, Qt::white);
    } else if (code == u"gb") {
        field(p, 0, 0, 30, 20, QColor(0x012169));
        // The pen width is in grid units and scales with the flag. The diagonals come before the
        // upright crosses, which must cover them, and the pen is switched off again for the shapes
        // that follow.
        p.setPen(QPen(Qt::white, 4));
        p.drawLine(QPointF(0, 0), QPointF(30, 20));
        p.drawLine(QPointF(30, 0), QPointF(0, 20));
        p.setPen(Qt::NoPen);
        field(p, 12.5, 0, 17.5, 20, Qt::white);
        field(p, 0, 7.5, 30, 12.5, Qt::white);
        field(p, 13.5, 0, 16.5, 20, QColor(0xC8102E));
        field(p, 0, 8.5, 30, 11.5, QColor(0xC8102E));
    } else if (code == u"ph") {
        field(p, 0, 0, 30, 10, QColor(0x0038A8));
        field(p, 0, 10, 30, 20, QColor(0xCE1126));
        polygon(p, QPolygonF{{0, 0}, {0, 20}, {14, 10}}, Qt::white);
        disc(p, 4.6, 10, 2.1, QColor(0xFCD116));
    } else if (code == u"cn") {
        field(p, 0, 0, 30, 20, QColor(0xDE2910));
        polygon(p, star(5, 5.2, 3.2), QColor(0xFFDE00));
        for (const QPointF &dot : {QPointF(10, 2), QPointF(12, 4), QPointF(12, 7), QPointF(10, 9)})
            disc(p, dot.x(), dot.y(), 0.7, QColor(0xFFDE00));
    } else if (code == u"vn") {
        field(p, 0, 0, 30, 20, QColor(0xDA251D));
        polygon(p, star(15, 10.4, 6), QColor(0xFFFF00));
    } else if (code == u"es") {
        field(p, 0, 0, 30, 20, QColor(0xAA151B));
        field(p, 0, 5, 30, 15, QColor(0xF1BF00));
    } else if (code == u"mm") {
        field(p, 0, 0, 30, 6.67, QColor(0xFECB00));
        field(p, 0, 6.67, 30, 13.34, QColor(0x34B233));
        // Starts at 13.33 where the band above ends at 13.34; the small overlap leaves no gap
        // between them.
        field(p, 0, 13.33, 30, 20, QColor(0xEA2839));
        polygon(p, star(15, 11, 7.5), Qt::white);
    } else if (code == u"bd") {
        field(p, 0, 0, 30, 20, QColor(0x006A4E));
        disc(p, 13.5, 10, 6, QColor(0xF42A41));
    } else {
        // Also reached with the empty flag code that orvaneLanguage gives for a language outside
        // its table. The globe is all lines, so it needs a pen and no brush.
        field(p, 0, 0, 30, 20, QColor(0xE5E7EB));
        p.setPen(QPen(QColor(0x64748B), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(15, 10), 6, 6);
        p.drawLine(QPointF(9, 10), QPointF(21, 10));
        p.drawEllipse(QPointF(15, 10), 6, 2.5);
    }
    p.restore();
}

OrvaneFlag::OrvaneFlag(const QString &code, double width, QWidget *parent)
    : QWidget(parent), code_(code), width_(width) {
    setAccessibleName(QString());
    const QSize box = flagSize();
    // One pixel more on each side for the outline: a width of 26 gives a flag of 26 by 19 in a
    // widget of 28 by 21.
    setFixedSize(box.width() + 2, box.height() + 2);
}

void OrvaneFlag::setCode(const QString &code) {
    // A change of case alone draws the same flag, so the new spelling is stored for code() without
    // a repaint.
    if (code.toLower() == code_.toLower()) {
        code_ = code;
        return;
    }
    code_ = code;
    update();
}

int OrvaneFlag::heightFor(double width) { return static_cast<int>(std::round(width * 0.72)); }

QSize OrvaneFlag::flagSize() const { return {static_cast<int>(std::round(width_)), heightFor(width_)}; }

// The three points are fractions of the box. In a 20 by 20 box they are (4, 10.4), (8.4, 14.4) and
// (16, 6).
void paintTick(QPainter &p, const QRectF &box, const QColor &color, double stroke) {
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.20, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
    tick.lineTo(box.left() + box.width() * 0.80, box.top() + box.height() * 0.30);
    p.save();
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    p.restore();
}

void paintFramedFlag(QPainter &p, QPointF topLeft, double width, const QString &code) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Rounded just as in flagSize(), so the painted flag and the widget's size agree.
    const QRectF box(topLeft, QSizeF(std::round(width), OrvaneFlag::heightFor(width)));
    // The outline: a one-pixel spread of slate at about 22 %.
    QPainterPath outline;
    outline.addRoundedRect(box.adjusted(-1, -1, 1, 1), kFlagRadius + 1, kFlagRadius + 1);
    // Filled as a whole shape, not stroked; the flag painted on top leaves just the outer pixel of
    // it showing.
    p.fillPath(outline, QColor(0x0F, 0x17, 0x2A, 0x38));
    QPainterPath clip;
    clip.addRoundedRect(box, kFlagRadius, kFlagRadius);
    // Intersecting narrows a clip the caller has already set, where replacing it would let the
    // flag paint outside.
    p.setClipPath(clip, Qt::IntersectClip);
    paintFlag(p, box, code);
    p.restore();
}

void OrvaneFlag::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintFramedFlag(p, QPointF(1, 1), width_, code_);
}

} // namespace orvane_lang_picker
