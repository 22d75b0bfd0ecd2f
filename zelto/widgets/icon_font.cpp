/*
 * Turns glyphs of the bundled icon fonts into fonts, pixmaps and icons. Each family accessor
 * registers its font on the first call and keeps the family name in a local static, from which
 * iconFont builds a sized font that glyphPixmap draws with. A failed load leaves an empty name for
 * the rest of the run and is not retried.
 */
#include "zelto/widgets/icon_font.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QStringList>

namespace zelto {

namespace {

Q_LOGGING_CATEGORY(lcIconFont, "zelto-icons")

// Each font is loaded on its first use: reading one costs milliseconds, and
// the first frame usually needs one of them or none.
QString addFont(const char *resource) {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(resource));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        qCWarning(lcIconFont) << "the icon font" << resource << "could not be loaded";
        return {};
    }
    return families.first();
}

const QString &lucideFamily() {
    static const QString family = addFont(":/fonts/lucide-static/font/lucide.ttf");
    return family;
}

// Asking for the rounded font registers the plain one too, since its static is initialised first.
const QString &materialFamily(bool rounded) {
    static const QString plain = addFont(":/fonts/material-icons/iconfont/material-icons.woff2");
    if (!rounded) return plain;
    static const QString round = addFont(":/fonts/material-icons/iconfont/material-icons-round.woff2");
    return round;
}

QFont iconFont(const QString &family, qreal pixelSize) {
    QFont font(family);
    // QFont needs a pixel size above zero, so 0.4, which rounds to 0, becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

bool loadLucideFont() { return !lucideFamily().isEmpty(); }

bool loadIconFonts() {
    const bool lucide = !lucideFamily().isEmpty();
    // Evaluated before the results are combined, so a Lucide failure does not keep this font from
    // being registered.
    const bool material = !materialFamily(false).isEmpty();
    return lucide && material && !materialFamily(true).isEmpty();
}

QFont lucideFont(qreal pixelSize) { return iconFont(lucideFamily(), pixelSize); }

QFont materialFont(qreal pixelSize, bool rounded) { return iconFont(materialFamily(rounded), pixelSize); }

namespace {
QPixmap glyphPixmap(char32_t codePoint, const QColor &color, int pixelSize) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Allocated in device pixels and then given the ratio, so drawing stays in logical units: size
    // 14 at ratio 2 is a 28 by 28 pixmap painted as 14 by 14.
    QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(lucideFont(pixelSize));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, lucideGlyph(codePoint));
    painter.end();
    return pixmap;
}
} // namespace

QIcon lucideIcon(char32_t codePoint, const QColor &color, int pixelSize) { return QIcon(glyphPixmap(codePoint, color, pixelSize)); }

QIcon lucideIcon(char32_t codePoint, const QColor &color, const QColor &disabledColor, int pixelSize) {
    QIcon icon(glyphPixmap(codePoint, color, pixelSize));
    icon.addPixmap(glyphPixmap(codePoint, disabledColor, pixelSize), QIcon::Disabled);
    return icon;
}

} // namespace zelto
