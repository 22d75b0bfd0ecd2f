#include "zelto/widgets/icon_font.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QStringList>

namespace zelto {

namespace {

struct IconFamilies {
    bool ok = true;
    QString lucide;
    QString material;
    QString materialRound;
};

QString addFont(const char *resource, bool &ok) {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(resource));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        ok = false;
        return {};
    }
    return families.first();
}

const IconFamilies &families() {
    static const IconFamilies loaded = [] {
        IconFamilies f;
        f.lucide = addFont(":/fonts/lucide-static/font/lucide.ttf", f.ok);
        f.material = addFont(":/fonts/material-icons/iconfont/material-icons.woff2", f.ok);
        f.materialRound = addFont(":/fonts/material-icons/iconfont/material-icons-round.woff2", f.ok);
        return f;
    }();
    return loaded;
}

QFont iconFont(const QString &family, qreal pixelSize) {
    QFont font(family);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

bool loadIconFonts() { return families().ok; }

QFont lucideFont(qreal pixelSize) { return iconFont(families().lucide, pixelSize); }

QFont materialFont(qreal pixelSize, bool rounded) {
    return iconFont(rounded ? families().materialRound : families().material, pixelSize);
}

QIcon lucideIcon(char32_t codePoint, const QColor &color, int pixelSize) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(lucideFont(pixelSize));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, lucideGlyph(codePoint));
    painter.end();
    return QIcon(pixmap);
}

} // namespace zelto
