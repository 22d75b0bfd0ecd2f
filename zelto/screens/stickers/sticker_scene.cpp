/*
 * Lays out, paints, hit-tests and exports a sticker scene, and converts pictures to and from
 * bytes. Text goes through one layout routine at a fixed reference size, and measuring, painting
 * and hit testing all scale that result, so they agree on line breaks at any canvas side. The
 * scene paints the picture first and then its layers, bottom to top; the export reuses the same
 * painting on a side of 1000 and then clears what lies outside the frame. Nothing is cached, so
 * each call reflects the current fields.
 */
#include "zelto/screens/stickers/sticker_scene.h"

#include <QBuffer>
#include <QGlyphRun>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zelto {
namespace {

// Text is laid out at this font size and scaled, so that it wraps the same
// way on any canvas side.
constexpr double kLayoutFontPx = 100;
// Line pitch in font sizes: at the reference size each line takes 115 units, whatever height the
// font itself reports.
constexpr double kLineHeight = 1.15;
constexpr double kWrapShare = 0.96;
constexpr double kHitTolerance = 0.02;

// One layer's text, laid out at the reference size; `scale` maps it to side s.
struct LaidLayerText {
    // Stays null when the layer's font size or the side is not positive; the drawing methods test
    // it before use.
    std::unique_ptr<QTextLayout> layout;
    double scale = 0;
    // The box at the reference size and where the box starts inside the wrap width.
    QSizeF box;
    double shiftX = 0;
};

// Dividing the wrap width by the scale cancels the side. A layer of size 0.1 wraps at 960 units
// both for side 1000 (scale 1) and for side 500 (480 / 0.5), so the editor and the export break
// lines alike.
LaidLayerText layOutLayerText(const StickerLayer &layer, const QFont &base, double s) {
    LaidLayerText out;
    const double f = layer.size * s;
    // Written as negated comparisons so that NaN is turned away too, along with zero and negative
    // values.
    if (!(f > 0) || !(s > 0)) return out;
    out.scale = f / kLayoutFontPx;
    QFont font = base;
    font.setPixelSize(int(kLayoutFontPx));
    font.setWeight(QFont::ExtraBold);
    font.setHintingPreference(QFont::PreferNoHinting);
    QString text = layer.text;
    // QTextLayout does not break at a plain newline; the line separator character forces the
    // break.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    out.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    out.layout->setTextOption(option);
    const double wrap = kWrapShare * s / out.scale;
    const double lineBox = kLineHeight * kLayoutFontPx;
    double y = 0;
    double widest = 0;
    out.layout->beginLayout();
    for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
        line.setLineWidth(wrap);
        // Centres the line's own height within its 115-unit box; the offset is negative for a font
        // with taller lines.
        line.setPosition(QPointF(0, y + (lineBox - line.height()) / 2));
        widest = std::max(widest, std::min(wrap, line.naturalTextWidth()));
        y += lineBox;
    }
    out.layout->endLayout();
    out.box = QSizeF(widest, y);
    // Lines are centred in the wrap width, so the box starts half the spare width in: a widest
    // line of 400 in 960 gives 280. Drawing subtracts this to put the box's left edge at zero.
    out.shiftX = (wrap - widest) / 2;
    return out;
}

// Glyph paths are relative to each glyph's own origin, so every one is moved to its position in
// the layout. The result is in reference units, before scale and shiftX are applied.
QPainterPath glyphOutlines(const QTextLayout &layout) {
    QPainterPath path;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < at.size(); ++i) {
            QPainterPath g = raw.pathForGlyph(glyphs[i]);
            g.translate(at[i]);
            path.addPath(g);
        }
    }
    return path;
}

} // namespace

// ---- layers

QSizeF StickerLayer::textSize(const QFont &base, double s) const {
    const LaidLayerText laid = layOutLayerText(*this, base, s);
    // Without a layout the scale is 0, so the size comes out as zero and not as the invalid
    // default of QSizeF.
    return laid.box * laid.scale;
}

QPainterPath StickerLayer::painter(const QFont &base, double s, bool stroke) const {
    Q_UNUSED(stroke)  // both passes draw the same letter shapes; the pass decides fill or stroke
    const LaidLayerText laid = layOutLayerText(*this, base, s);
    if (!laid.layout) return {};
    // QTransform applies the last call first: the shift is in reference units and must therefore
    // follow the scale here.
    QTransform t;
    t.scale(laid.scale, laid.scale);
    t.translate(-laid.shiftX, 0);
    return t.map(glyphOutlines(*laid.layout));
}

QRectF StickerLayer::bounds(const QFont &base, double s) const {
    const QSizeF box = textSize(base, s);
    // The margin leaves room for the outline stroke around the letters: size 0.1 on side 1000 adds
    // 10 on each side. It is added whether or not the outline is on.
    const double m = emoji ? 0 : 0.1 * size * s;
    const QPointF c = pos * s;
    return {c.x() - box.width() / 2 - m, c.y() - box.height() / 2 - m, box.width() + 2 * m, box.height() + 2 * m};
}

void StickerLayer::paint(QPainter &p, const QFont &base, double s) const {
    const LaidLayerText laid = layOutLayerText(*this, base, s);
    if (!laid.layout) return;
    p.save();
    // Read from the last call back: the box centre moves to the origin, is scaled, rotated about
    // that origin and placed at pos. Another order would make the layer turn about a corner or
    // drift as it grows.
    p.translate(pos * s);
    if (angle != 0) p.rotate(qRadiansToDegrees(angle));
    p.scale(laid.scale, laid.scale);
    p.translate(-laid.box.width() / 2, -laid.box.height() / 2);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (outline && !emoji) {
        const double f = size * s;
        // The painter is already scaled, so the wanted width is divided by the scale. A font of
        // 100 gets a stroke of 16, one of 5 the minimum of 1.5 instead of 0.8. The letters drawn
        // afterwards cover the inner half of the stroke.
        const double width = std::max(0.16 * f, 1.5) / laid.scale;
        QPainterPath shapes = glyphOutlines(*laid.layout);
        shapes.translate(-laid.shiftX, 0);
        p.strokePath(shapes, QPen(outlineColor, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    p.setPen(color);
    laid.layout->draw(&p, QPointF(-laid.shiftX, 0));
    p.restore();
}

// ---- the scene

StickerScene::StickerScene(QImage picture) : image(std::move(picture)) {}

QFont StickerScene::baseFont() const { return textStyle.value_or(QFont()); }

QRectF StickerScene::frameRect() const { return shape == StickerShape::Free ? crop : QRectF(0, 0, 1, 1); }

QRectF StickerScene::imageRect(double s) const {
    if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
    const double w = image.width();
    const double h = image.height();
    // The smaller ratio fits the whole picture into the canvas at zoom 1: 1600 x 800 on side 1000
    // becomes 1000 x 500, centred when the offset is zero.
    const double fit = std::min(s / w, s / h);
    const QPointF c(offset.x() * s + s / 2, offset.y() * s + s / 2);
    const double rw = w * fit * zoom;
    const double rh = h * fit * zoom;
    return {c.x() - rw / 2, c.y() - rh / 2, rw, rh};
}

QPainterPath StickerScene::clipPath(double s) const {
    const QRectF f = frameRect();
    const QRectF r(f.left() * s, f.top() * s, f.width() * s, f.height() * s);
    QPainterPath path;
    if (shape == StickerShape::Circle)
        path.addEllipse(r);
    else
        path.addRect(r);
    return path;
}

void StickerScene::paint(QPainter &p, double s, bool clip) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Intersecting keeps a clip the caller has already set on the painter.
    if (clip) p.setClipPath(clipPath(s), Qt::IntersectClip);
    if (!image.isNull()) p.drawImage(imageRect(s), image);
    const QFont base = baseFont();
    for (const StickerLayerPtr &layer : layers) layer->paint(p, base, s);
    p.restore();
}

// Walks from the last layer down, because the last one is painted on top. The point is in side
// fractions, while s sets the scale at which boxes are measured.
StickerLayerPtr StickerScene::layerAt(QPointF point, double s) const {
    const QFont base = baseFont();
    const double tol = kHitTolerance * s;
    for (qsizetype i = layers.size() - 1; i >= 0; --i) {
        const StickerLayerPtr &layer = layers[i];
        const QRectF box = layer->bounds(base, s);
        // The box from bounds is unrotated and centred on pos, so the point is turned back by the
        // layer's angle and compared with half the width and height.
        const QPointF d = (point - layer->pos) * s;
        // Into the layer's own axes.
        const double c = std::cos(-layer->angle);
        const double sn = std::sin(-layer->angle);
        const QPointF local(d.x() * c - d.y() * sn, d.x() * sn + d.y() * c);
        const double halfW = box.width() / 2 + tol;
        const double halfH = box.height() / 2 + tol;
        if (local.x() >= -halfW && local.x() < halfW && local.y() >= -halfH && local.y() < halfH) return layer;
    }
    return nullptr;
}

void StickerScene::zoomAround(QPointF p, double z) {
    const double next = std::clamp(z, kStickerMinZoom, kStickerMaxZoom);
    const QPointF half(0.5, 0.5);
    // The vector from p to the picture centre grows with the zoom ratio. Going from 1 to 2 around
    // (0.25, 0.5) with no offset moves the centre to (0.75, 0.5), an offset of (0.25, 0). It needs
    // the old zoom, so zoom is set afterwards, and the clamped value keeps the picture still at
    // the limits.
    offset = p + (half + offset - p) * (next / zoom) - half;
    zoom = next;
}

bool StickerScene::hasVisibleContent() const {
    // Any layer counts, wherever it lies; only a scene without layers is judged by its picture.
    if (!layers.isEmpty()) return true;
    const QRectF f = frameRect();
    const QRectF frame(f.left() * 1000, f.top() * 1000, f.width() * 1000, f.height() * 1000);
    const QRectF shown = frame.intersected(imageRect(1000));
    return shown.width() > 20 && shown.height() > 20;
}

QImage StickerScene::render() const {
    QImage out(kStickerExportSide, kStickerExportSide, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QRectF f = frameRect();
    const QRectF frame(f.left() * 1000, f.top() * 1000, f.width() * 1000, f.height() * 1000);
    const double m = std::max(frame.width(), frame.height());
    if (!(m > 0)) return out;
    QPainter p(&out);
    // Applied in reverse: the frame centre goes to the origin, the frame's longer side is scaled
    // to 471.04 and the result is centred in the image. The default crop is 840 long, giving a
    // factor of about 0.56 and a border of 20.48 pixels.
    p.translate(kStickerExportSide / 2.0, kStickerExportSide / 2.0);
    p.scale(kStickerExportContent / m, kStickerExportContent / m);
    p.translate(-frame.center());
    paint(p, 1000, false);
    // Everything outside the frame is cleared again, with anti-aliased edges.
    const QPainterPath frameOnSticker = p.transform().map(clipPath(1000));
    // The frame path was mapped with the scene transform above, so the reset may only come after
    // it; the clearing then works in sticker pixels.
    p.resetTransform();
    QPainterPath outside;
    outside.addRect(QRectF(0, 0, kStickerExportSide, kStickerExportSide));
    // Destination-out removes what is already there in proportion to the alpha of the fill, so
    // black serves only as an opaque colour.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outside.subtracted(frameOnSticker), Qt::black);
    p.end();
    return out;
}

QByteArray encodeStickerPng(const QImage &image) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return {};
    return png;
}

QByteArray StickerScene::exportPng() const {
    QByteArray png;
    {
        const QImage rendered = render();
        png = encodeStickerPng(rendered);
    }
    if (png.isEmpty()) throw std::logic_error("png");
    return png;
}

// ---- pictures in and out

namespace {

// Keeps a very thin picture from vanishing: a side of 1 scaled by 0.4 rounds to 0 and is raised to
// 1.
int scaledSideOf(int side, double scale) { return std::max(1, int(std::lround(side * scale))); }

} // namespace

QImage decodeStickerSource(const QByteArray &bytes, int maxSide) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size is known before any pixels are decoded, so a large picture can be read straight at
    // its reduced size. A format that can't report its size is refused. Orientation is applied
    // after scaling and at most swaps the sides, so the limit still holds.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1) return {};
    const int longer = std::max(size.width(), size.height());
    const double scale = longer > maxSide ? double(std::max(1, maxSide)) / longer : 1.0;
    if (scale != 1.0) reader.setScaledSize(QSize(scaledSideOf(size.width(), scale), scaledSideOf(size.height(), scale)));
    QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QByteArray imageToPng(const QImage &picture) {
    if (picture.isNull()) throw std::logic_error("png");
    const int longer = std::max(picture.width(), picture.height());
    const double scale = longer <= kStickerRemovalMaxSide ? 1.0 : double(kStickerRemovalMaxSide) / longer;
    QByteArray png;
    {
        // The picture is redrawn even when it needs no scaling; the transparent fill lets its
        // alpha carry over. For example, 1600 x 1200 becomes 1024 x 768.
        QImage target(scaledSideOf(picture.width(), scale), scaledSideOf(picture.height(), scale),
                      QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        {
            QPainter p(&target);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(target.rect()), picture);
        }
        png = encodeStickerPng(target);
    }
    if (png.isEmpty()) throw std::logic_error("png");
    return png;
}

} // namespace zelto
