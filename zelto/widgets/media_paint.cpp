#include "zelto/widgets/media_paint.h"

#include "zelto/widgets/icon_font.h"

#include <QPainter>

#include <algorithm>

namespace zelto::media_paint {

QFont font(qreal px, QFont::Weight weight) {
    QFont f;
    f.setPixelSize(std::max(1, qRound(px)));
    f.setWeight(weight);
    return f;
}

void spinner(QPainter &p, QPointF c, qreal d, const QColor &color, qreal turn, qreal width) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - d / 2, c.y() - d / 2, d, d), qRound((90 - 360 * turn) * 16), 270 * 16);
    p.restore();
}

void glyph(QPainter &p, const QRectF &box, char32_t codePoint, qreal px, const QColor &color) {
    p.save();
    p.setFont(lucideFont(px));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, lucideGlyph(codePoint));
    p.restore();
}

} // namespace zelto::media_paint
