/*
 * Draws single characters of an icon font as text, either onto a pixmap for an icon or in a label,
 * both through the same glyphFont() and glyphText().
 */
#include "framework/glyph_icons.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace framework {

QFont glyphFont(int px) {
    QFont font(QStringLiteral("lucide"));
    font.setPixelSize(px);
    // Without merging, a code point the font lacks is not borrowed from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QString glyphText(char32_t glyph) { return QString::fromUcs4(&glyph, 1); }

QIcon glyphIcon(char32_t glyph, const QColor &color, int px) {
    // For px 18 the pixmap is 36 by 36 device pixels, yet the ratio of 2 lets the painter work in
    // an 18 by 18 square.
    QPixmap pixmap(px * 2, px * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(glyphFont(px));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, px, px), Qt::AlignCenter, glyphText(glyph));
    painter.end();
    return QIcon(pixmap);
}

QLabel *glyphLabel(char32_t glyph, int px, QWidget *parent) {
    auto *label = new QLabel(glyphText(glyph), parent);
    label->setFont(glyphFont(px));
    label->setFixedSize(px + 4, px + 4);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void useGlyphArrows(QCalendarWidget *calendar) {
    // Read once here, so a later palette change does not recolour the arrows.
    const QColor ink = calendar->palette().color(QPalette::HighlightedText);
    const std::pair<const char *, char32_t> arrows[] = {{"qt_calendar_prevmonth", 0xe06e}, {"qt_calendar_nextmonth", 0xe06f}};
    for (const auto &[name, glyph] : arrows)
        if (auto *button = calendar->findChild<QToolButton *>(QLatin1String(name))) {
            button->setIcon(glyphIcon(glyph, ink, 18));
            button->setIconSize(QSize(18, 18));
        }
}

} // namespace framework
