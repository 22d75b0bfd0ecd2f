/*
 * Holds the icon drawings as SVG and renders them as images in one colour. An icon's name leads
 * through iconSvg to a complete SVG document, which tintedSvg draws at the wanted pixel size,
 * tints and keeps in a cache shared by all callers. The tables of drawings are built once, on
 * first use, and do not change afterwards; the image cache does change and is guarded by a mutex.
 */
#include "ormail_kit/src/core/icons.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace ormail_kit {

namespace {

// The drawings: 24 by 24, strokes of width 2 with round caps and joins.
const std::vector<std::pair<QString, QString>> &bodies() {
    // The entries are bare shapes without an svg root, which document() adds. They inherit its
    // stroke and empty fill, so a shape that should be solid, like the robot's eyes, sets its own
    // fill. The black there is replaced when the icon is tinted.
    static const std::vector<std::pair<QString, QString>> all = {
        {"menu", R"(<path d="M4 6h16M4 12h16M4 18h16"/>)"},
        {"edit", R"(<path d="M12 20h9"/><path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z"/>)"},
        {"inbox", R"(<path d="M22 12h-6l-2 3h-4l-2-3H2"/><path d="M5.5 5.1 2 12v6a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2v-6l-3.5-6.9A2 2 0 0 0 16.8 4H7.2a2 2 0 0 0-1.7 1.1z"/>)"},
        {"send", R"(<path d="M22 2 11 13"/><path d="M22 2 15 22l-4-9-9-4z"/>)"},
        {"copy", R"(<rect x="9" y="9" width="12" height="12" rx="2"/><path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1"/>)"},
        {"globe", R"(<circle cx="12" cy="12" r="10"/><path d="M2 12h20"/><path d="M12 2a15 15 0 0 1 0 20a15 15 0 0 1 0-20z"/>)"},
        {"file", R"(<path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z"/><path d="M14 2v6h6"/>)"},
        {"alert", R"(<path d="M10.3 3.9 1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0z"/><path d="M12 9v4M12 17h.01"/>)"},
        {"trash", R"(<path d="M3 6h18"/><path d="M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6"/><path d="M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2"/>)"},
        {"refresh", R"(<path d="M21 12a9 9 0 0 1-15.5 6.3L3 16"/><path d="M3 12A9 9 0 0 1 18.5 5.7L21 8"/><path d="M21 3v5h-5M3 21v-5h5"/>)"},
        {"sparkles", R"(<path d="M10 3l1.8 5.2L17 10l-5.2 1.8L10 17l-1.8-5.2L3 10l5.2-1.8z"/><path d="M19 3v4M17 5h4M19 16v4M17 18h4"/>)"},
        {"reply", R"(<path d="M9 17 4 12l5-5"/><path d="M20 18v-2a4 4 0 0 0-4-4H4"/>)"},
        {"back", R"(<path d="M19 12H5M12 19l-7-7 7-7"/>)"},
        {"settings", R"(<circle cx="12" cy="12" r="3"/><path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"/>)"},
        {"search", R"(<circle cx="11" cy="11" r="7"/><path d="m21 21-4.3-4.3"/>)"},
        {"x", R"(<path d="M18 6 6 18M6 6l12 12"/>)"},
        {"logout", R"(<path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4"/><path d="m16 17 5-5-5-5M21 12H9"/>)"},
        {"mail", R"(<rect x="2" y="4" width="20" height="16" rx="2"/><path d="m22 7-10 6L2 7"/>)"},
        {"lock", R"(<rect x="4" y="11" width="16" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>)"},
        {"tag", R"(<path d="M20.6 13.4 13.4 20.6a2 2 0 0 1-2.8 0L2 12V2h10l8.6 8.6a2 2 0 0 1 0 2.8z"/><path d="M7 7h.01"/>)"},
        {"users", R"(<path d="M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2"/><circle cx="9" cy="7" r="4"/><path d="M22 21v-2a4 4 0 0 0-3-3.9M16 3.1a4 4 0 0 1 0 7.8"/>)"},
        {"info", R"(<circle cx="12" cy="12" r="10"/><path d="M12 16v-4M12 8h.01"/>)"},
        {"paperclip", R"(<path d="m21.4 11.1-9.2 9.2a6 6 0 0 1-8.5-8.5l9.2-9.2a4 4 0 0 1 5.7 5.7l-9.2 9.2a2 2 0 0 1-2.8-2.8l8.5-8.5"/>)"},
        {"download", R"(<path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4"/><path d="m7 10 5 5 5-5M12 15V3"/>)"},
        {"check", R"(<path d="M20 6 9 17l-5-5"/>)"},
        {"filter", R"(<path d="M22 3H2l8 9.5V19l4 2v-8.5z"/>)"},
        {"clock", R"(<circle cx="12" cy="12" r="10"/><path d="M12 6v6l4 2"/>)"},
        {"calendar", R"(<rect x="3" y="4" width="18" height="18" rx="2"/><path d="M16 2v4M8 2v4M3 10h18"/>)"},
        {"bug", R"(<rect x="8" y="6" width="8" height="14" rx="4"/><path d="M12 20v-9M8 13H4M20 13h-4M9 7 7 4M15 7l2-3M8.5 17l-3 2M15.5 17l3 2M8.5 10 6 8M15.5 10 18 8"/>)"},
        {"chat", R"(<path d="M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z"/>)"},
        {"robot", R"(<rect x="4" y="8" width="16" height="12" rx="2"/><path d="M12 8V4M9 4h6M9 16h6M2 13v2M22 13v2"/><circle cx="9" cy="12" r="1" fill="#000"/><circle cx="15" cy="12" r="1" fill="#000"/>)"},
        {"archive", R"(<rect x="2" y="3" width="20" height="5" rx="1"/><path d="M4 8v11a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8M10 12h4"/>)"},
        {"chevLeft", R"(<path d="m15 18-6-6 6-6"/>)"},
        {"chevRight", R"(<path d="m9 18 6-6-6-6"/>)"},
        {"eye", R"(<path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)"},
        {"plus", R"(<path d="M12 5v14M5 12h14"/>)"},
        {"user", R"(<path d="M19 21v-2a4 4 0 0 0-4-4H9a4 4 0 0 0-4 4v2"/><circle cx="12" cy="7" r="4"/>)"},
        {"userPlus", R"(<path d="M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2"/><circle cx="9" cy="7" r="4"/><path d="M19 8v6M22 11h-6"/>)"},
        {"userCheck", R"(<path d="M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2"/><circle cx="9" cy="7" r="4"/><path d="m16 11 2 2 4-4"/>)"},
        {"chevronDown", R"(<path d="m6 9 6 6 6-6"/>)"},
        {"downloadCloud", R"(<path d="M20 16.6A5 5 0 0 0 18 7h-1.3A8 8 0 1 0 4 15.3"/><path d="m8 17 4 4 4-4M12 12v9"/>)"},
        {"more", R"(<circle cx="12" cy="5" r="1"/><circle cx="12" cy="12" r="1"/><circle cx="12" cy="19" r="1"/>)"},
        {"printer", R"(<path d="M6 9V2h12v7"/><path d="M6 18H4a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2h16a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2h-2"/><rect x="6" y="14" width="12" height="8"/>)"},
        {"external", R"(<path d="M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6"/><path d="M15 3h6v6M10 14 21 3"/>)"},
        {"forward", R"(<path d="m15 17 5-5-5-5"/><path d="M4 18v-2a4 4 0 0 1 4-4h12"/>)"},
        {"replyAll", R"(<path d="m7 17-5-5 5-5"/><path d="m12 17-5-5 5-5"/><path d="M22 18v-2a4 4 0 0 0-4-4H7"/>)"},
    };
    return all;
}

// These two drawings stand outside the table, so iconSvg() does not find them by name; they are
// reached through helpIconSvg() and businessIconSvg().
const QString kHelp = QStringLiteral(R"(<circle cx="12" cy="12" r="10"/><path d="M9.1 9a3 3 0 0 1 5.8 1c0 2-3 3-3 3M12 17h.01"/>)");
const QString kBusiness = QStringLiteral(R"(<path d="M6 22V4a2 2 0 0 1 2-2h8a2 2 0 0 1 2 2v18z"/><path d="M6 12H4a2 2 0 0 0-2 2v8h4M18 9h2a2 2 0 0 1 2 2v11h-4M10 6h4M10 10h4M10 14h4M10 18h4"/>)");

// Puts the common root around a body. The stroke must be opaque but its black does not matter,
// because tinting uses only the coverage of the drawn pixels.
QString document(const QString &body) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\" "
                          "fill=\"none\" stroke=\"#000\" stroke-width=\"2\" stroke-linecap=\"round\" "
                          "stroke-linejoin=\"round\">") +
           body + QStringLiteral("</svg>");
}

} // namespace

const std::vector<std::pair<QString, QString>> &iconSvgs() {
    // Built from the table once, in the table's order; callers may keep the reference because the
    // vector lives until the program ends.
    static const std::vector<std::pair<QString, QString>> all = [] {
        std::vector<std::pair<QString, QString>> out;
        for (const auto &[name, body] : bodies()) out.emplace_back(name, document(body));
        return out;
    }();
    return all;
}

QString iconSvg(const QString &name) {
    static const QHash<QString, QString> byName = [] {
        QHash<QString, QString> out;
        for (const auto &[n, svg] : iconSvgs()) out.insert(n, svg);
        return out;
    }();
    // An unknown name gives an empty string, which iconImage() takes as the sign to use the help
    // icon.
    return byName.value(name);
}

QString helpIconSvg() { return document(kHelp); }
QString businessIconSvg() { return document(kBusiness); }

namespace {

// Draws at px device pixels a side and then recolours the result. An SVG that cannot be parsed
// leaves the image fully transparent rather than failing.
QImage drawTinted(const QString &svg, int px, const QColor &color, qreal dpr) {
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tint step reads their alpha, so the image has
    // to be cleared first.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg.toUtf8());
    if (renderer.isValid()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // A drawing that is not square is fitted into the square without being stretched.
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&p, QRectF(0, 0, px, px));
        // Every drawn pixel takes the colour; the drawing's own never shows.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn multiplies the colour by the alpha already in the image. Untouched pixels stay
        // transparent, and a half-covered edge pixel gets an opaque colour at half strength, which
        // keeps the edges smooth.
        p.fillRect(image.rect(), color);
    }
    // Set only after painting. With a ratio of 2 set earlier, the painter would count in logical
    // units, and the px-wide rectangle would cover twice the image's width.
    image.setDevicePixelRatio(dpr);
    return image;
}

// A drawing of an icon, as painted again with every frame of a list or bar.
struct TintKey {
    // The whole SVG text is part of the key, so drawings that did not come from the icon table can
    // be cached too.
    QString svg;
    int px = 0;
    quint64 colour = 0;
    // Kept apart from the number because an invalid colour can yield the same rgba64 value as a
    // valid one.
    bool valid = false;
    // Needed beside px: size 48 at ratio 1 and size 24 at ratio 2 both give 48 pixels, but the
    // images carry different ratios and show at different sizes.
    qreal dpr = 1.0;
    bool operator==(const TintKey &) const = default;
};
// Covers the same fields as operator==, so equal keys have equal hashes, as QHash requires. It
// stands in the namespace of TintKey so that QHash finds it.
size_t qHash(const TintKey &k, size_t seed = 0) noexcept { return qHashMulti(seed, k.svg, k.px, k.colour, k.valid, k.dpr); }

} // namespace

QImage tintedSvg(const QString &svg, int size, const QColor &color, qreal dpr) {
    // Size 15 at ratio 1.5 is 22.5 and rounds to 23 pixels. The minimum of 1 avoids a null image,
    // which could not be painted on, when the size is 0.
    const int px = std::max(1, int(std::lround(size * dpr)));
    // Each drawing is made once; the images share it (a caller that paints
    // on one paints on its own copy).
    static QMutex mutex;
    static QHash<TintKey, QImage> drawn;
    TintKey key{svg, px, color.rgba64(), color.isValid(), dpr};
    {
        // The lock covers only the lookup, and the image is copied out before it is released, so a
        // clear() by another thread cannot pull the entry away.
        const QMutexLocker lock(&mutex);
        const auto it = drawn.constFind(key);
        if (it != drawn.constEnd()) return *it;
    }
    // Drawn without the lock so that other threads need not wait for the rendering. Two threads
    // may draw the same key at once; the later insert then merely replaces an equal image.
    QImage image = drawTinted(svg, px, color, dpr);
    const QMutexLocker lock(&mutex);
    // Bounds the memory by dropping the whole cache at 512 entries instead of tracking their use.
    // Images already handed out stay valid, as QImage shares its pixels by reference count.
    if (drawn.size() >= 512) drawn.clear();
    drawn.insert(std::move(key), image);
    return image;
}

// A name without a drawing shows the help icon, so a mistyped name gives a visible icon rather
// than an empty space.
QImage iconImage(const QString &name, int size, const QColor &color, qreal dpr) {
    const QString svg = iconSvg(name);
    return tintedSvg(svg.isEmpty() ? helpIconSvg() : svg, size, color, dpr);
}

} // namespace ormail_kit
