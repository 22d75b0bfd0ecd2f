/*
 * Draws the small parts of a list row through a QPainter: an elided line, a filled pill, an
 * outlined tag and a two-line cell. The pill and the cell pass their text to paintGyText, while
 * the tag draws its label uncut. Pill and tag save and restore the painter, but paintGyText leaves
 * its font and pen set on it.
 */
#include "zelto/screens/ziziza/gy_paint.h"

#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QFontMetrics>
#include <QPainter>

namespace zelto {

int paintGyText(QPainter &p, const QRect &box, const QString &text, const QFont &font, const QColor &color,
                Qt::Alignment align) {
    // Callers subtract reserved widths from a box, so a zero or negative width is normal here and
    // leaves the painter untouched.
    if (text.isEmpty() || box.width() <= 0) return 0;
    const QFontMetrics fm(font);
    const QString shown = fm.elidedText(text, Qt::ElideRight, box.width());
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, int(align) | Qt::TextSingleLine, shown);
    return std::min(box.width(), fm.horizontalAdvance(shown));
}

int gyPillWidth(const QString &label, bool withIcon) {
    // Must match the insets in paintGyPill: a 40 px label without icon gives 58, and the label box
    // there is 58 - 14 = 44, so nothing is elided unless maxWidth cuts the pill.
    return 18 + (withIcon ? 15 : 0) + QFontMetrics(kitFont(11, QFont::Bold)).horizontalAdvance(label);
}

int paintGyPill(QPainter &p, QPoint at, int maxWidth, const QString &label, const QColor &color,
                std::optional<QColor> background, std::optional<char32_t> icon) {
    if (label.isEmpty() || maxWidth < 24) return 0;
    const QFont font = kitFont(11, QFont::Bold);
    const int iconW = icon ? 15 : 0;
    const int width = std::min(maxWidth, gyPillWidth(label, icon.has_value()));
    const QRect r(at.x(), at.y() - 11, width, 22);
    QColor bg = background.value_or(QColor());
    if (!background) {
        const double a = 0.12;
        // Mixes 12 % of the colour into white, giving an opaque tint: a channel of 0 becomes 0.88
        // and one of 1 stays 1.
        bg = QColor::fromRgbF(float(1 - a + a * color.redF()), float(1 - a + a * color.greenF()), float(1 - a + a * color.blueF()));
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(r), 11, 11);
    int x = r.x() + 8;
    if (icon) {
        p.setFont(lucideFont(11));
        p.setPen(color);
        p.drawText(QRect(x, r.y(), 12, r.height()), Qt::AlignCenter, lucideGlyph(*icon));
        x += iconW;
    }
    paintGyText(p, QRect(x, r.y(), r.right() - 5 - x, r.height()), label, font, color);
    p.restore();
    return width;
}

int paintGyTag(QPainter &p, QPoint at, const QString &label, const QColor &color) {
    if (label.isEmpty()) return 0;
    const QFont font = kitFont(10, QFont::Bold);
    const int width = QFontMetrics(font).horizontalAdvance(label) + 10;
    const QRect r(at.x(), at.y() - 8, width, 16);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor frame = color;
    frame.setAlphaF(0.6f);
    p.setPen(QPen(frame, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px stroke on pixel centres, inside the rectangle.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, label);
    p.restore();
    return width;
}

void paintGyCell2(QPainter &p, const QRect &box, const QString &main, const QString &secondary, std::optional<QFont> font,
                  std::optional<QColor> color) {
    const bool dash = main.isEmpty();
    const QFont mainFont = font.value_or(kitFont(12, QFont::Normal));
    const QColor mainColor = dash ? QColor(0xCB, 0xD5, 0xE1) : color.value_or(QColor(0x33, 0x41, 0x55));
    const int mainH = QFontMetrics(mainFont).height();
    // Includes the 1 px gap between the lines, so the pair is centred as one block.
    const int secH = secondary.isEmpty() ? 0 : QFontMetrics(kitFont(11)).height() + 1;
    const int top = box.y() + (box.height() - mainH - secH) / 2;
    paintGyText(p, QRect(box.x(), top, box.width(), mainH), dash ? QStringLiteral("—") : main, mainFont, mainColor);
    if (secH)
        paintGyText(p, QRect(box.x(), top + mainH + 1, box.width(), secH - 1), secondary, kitFont(11), QColor(0x64, 0x74, 0x8B));
}

} // namespace zelto
