/*
 * Turns the type of an entry into a colour, a glyph and a painted pill. The chip looks up colour
 * and glyph at each paint, so a changed palette shows at the next repaint, while its word is fixed
 * when it is built. sizeHint and paintEvent work from the same measures and must change together.
 * Icon fonts are registered once per style, on first use, and then shared.
 */
#include "orvane_whats_new/whats_new_visuals.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace orvane_whats_new {

namespace {

// Each style's static runs the loader once and keeps its result for the life of the process. The
// fallback name serves when the resource is absent or yields no family; it is kept too, so a
// resource added later goes unnoticed.
QString glyphFamily(GlyphStyle style) {
    static const auto load = [](const char *resource, const char *fallback) {
        const int id = QFile::exists(QString::fromLatin1(resource)) ? QFontDatabase::addApplicationFont(QString::fromLatin1(resource)) : -1;
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QString::fromLatin1(fallback) : families.first();
    };
    switch (style) {
    case GlyphStyle::Rounded: {
        static const QString f = load(":/fonts/material-icons/iconfont/material-icons-round.woff2", "Material Icons Round");
        return f;
    }
    case GlyphStyle::Outlined: {
        static const QString f = load(":/fonts/material-icons/iconfont/material-icons-outlined.woff2", "Material Icons Outlined");
        return f;
    }
    case GlyphStyle::Filled:
        break;
    }
    static const QString f = load(":/fonts/material-icons/iconfont/material-icons.woff2", "Material Icons");
    return f;
}

bool isDark(const QPalette &palette) { return palette.color(QPalette::Window).lightness() < 128; }

// In pixels: a chip is 8 + 15 + 4 + 8 = 35 wide plus its word, and 3 * 2 + 18 = 24 high.
constexpr qreal kChipIcon = 15, kChipText = 12.5, kChipPadX = 8, kChipPadY = 3, kChipGap = 4;

} // namespace

QFont whatsNewGlyphFont(GlyphStyle style, qreal pixelSize) {
    QFont font(glyphFamily(style));
    // Qt refuses a pixel size of zero or less, so 0.4, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    // Keeps Qt from taking missing glyphs from other fonts.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QColor whatsNewTypeColor(const QPalette &palette, WhatsNewType type) {
    const bool dark = isDark(palette);
    switch (type) {
    case WhatsNewType::Added:
        return QColor::fromRgba(dark ? 0xFF6DD58C : 0xFF1E7E34);
    case WhatsNewType::Fixed:
        return QColor::fromRgba(dark ? 0xFFFFB86B : 0xFFB35C00);
    case WhatsNewType::Improved:
        break;
    }
    return palette.color(QPalette::Highlight);
}

QPair<QString, GlyphStyle> whatsNewTypeIcon(WhatsNewType type) {
    switch (type) {
    case WhatsNewType::Added:
        return {QStringLiteral("auto_awesome"), GlyphStyle::Filled};
    case WhatsNewType::Fixed:
        return {QStringLiteral("build_circle"), GlyphStyle::Outlined};
    case WhatsNewType::Improved:
        break;
    }
    return {QStringLiteral("trending_up"), GlyphStyle::Rounded};
}

WhatsNewTypeChip::WhatsNewTypeChip(WhatsNewType type, const WhatsNewStrings &strings, QWidget *parent)
    : QLabel(parent), type_(type), word_(strings.type(type)) {
    setObjectName(QStringLiteral("whats-new-chip"));
    setText(word_);  // read by tests and accessibility; painted below
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WhatsNewTypeChip::sizeHint() const {
    // Must match the font paintEvent uses for the word, or the measured width no longer fits; 12.5
    // rounds to 13.
    QFont bold = font();
    bold.setPixelSize(qRound(kChipText));
    bold.setBold(true);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(word_);
    return QSize(int(kChipPadX * 2 + kChipIcon + kChipGap) + textWidth, int(kChipPadY * 2 + std::max<qreal>(kChipIcon, 18)));
}

void WhatsNewTypeChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = whatsNewTypeColor(palette(), type_);
    QColor tint = color;
    tint.setAlphaF(0.12);
    // Half a pixel in on each side, so the smoothed edge is not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(color);
    const auto [glyph, style] = whatsNewTypeIcon(type_);
    p.setFont(whatsNewGlyphFont(style, kChipIcon));
    const QRectF iconBox(kChipPadX, (height() - kChipIcon) / 2, kChipIcon, kChipIcon);
    p.drawText(iconBox, Qt::AlignCenter, glyph);
    QFont bold = font();
    bold.setPixelSize(qRound(kChipText));
    bold.setBold(true);
    p.setFont(bold);
    // At the hinted size the icon ends at 23 and the word starts at 27, leaving its own width plus
    // the right padding of 8.
    p.drawText(QRectF(iconBox.right() + kChipGap, 0, width() - iconBox.right() - kChipGap, height()),
               Qt::AlignVCenter | Qt::AlignLeft, word_);
}

} // namespace orvane_whats_new
