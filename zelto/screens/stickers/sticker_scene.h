#pragma once
// One personal sticker while it is composed: a picture placed on a square
// canvas, text and emoji layers above it, and the frame shape that decides
// what becomes the sticker. Every position and length is a fraction of the
// canvas side, so the same scene paints the editor's canvas (side in logical
// pixels) and the export (side 1000, drawn into a 512 x 512 transparent PNG).
//
// The scene knows no server, store or screen. It references the picture it
// shows; the editor owns the source picture and the cut-out.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace zelto {

inline constexpr int kStickerSourceMaxSide = 1600;
inline constexpr int kStickerCutoutMaxSide = 2048;
inline constexpr int kStickerRemovalMaxSide = 1024;
inline constexpr int kStickerExportSide = 512;
// The frame's longer side in the export: 92 % of 512.
inline constexpr double kStickerExportContent = 471.04;
inline constexpr double kStickerMinZoom = 0.2;
inline constexpr double kStickerMaxZoom = 8.0;

enum class StickerShape { Free, Square, Circle };

// A text or emoji layer; a plain record the editor changes in place.
struct StickerLayer {
    QString text;
    bool emoji = false;
    QColor color = Qt::white;
    QColor outlineColor = Qt::black;
    // Never drawn on emoji layers.
    bool outline = false;
    // The layer's centre, in side fractions.
    QPointF pos{0.5, 0.5};
    // Font size as a fraction of the side.
    double size = 0.1;
    // Clockwise on screen, in radians, about `pos`.
    double angle = 0;

    // The letters laid out for side `s` (centred, wrapped at 96 % of the
    // side), their box's top-left at (0, 0): the outline pass with `stroke`
    // (the letters' shapes), else the glyph shapes of the fill pass.
    QPainterPath painter(const QFont &base, double s, bool stroke = false) const;
    // Draws the layer (outline first, then the letters) on a canvas of side `s`.
    void paint(QPainter &p, const QFont &base, double s) const;
    // The unrotated box, centred on `pos` × s; text layers get a margin of 10 % of the font size.
    QRectF bounds(const QFont &base, double s) const;
    // The laid-out text's size for side `s`.
    QSizeF textSize(const QFont &base, double s) const;
};

using StickerLayerPtr = std::shared_ptr<StickerLayer>;

class StickerScene {
public:
    explicit StickerScene(QImage picture = {});

    // The picture shown: the source or its cut-out.
    QImage image;
    double zoom = 1;
    // The picture centre's displacement from the canvas centre.
    QPointF offset{0, 0};
    StickerShape shape = StickerShape::Square;
    // The free frame; kept while another shape is chosen.
    QRectF crop{0.08, 0.08, 0.84, 0.84};
    // Bottom first.
    QList<StickerLayerPtr> layers;
    // The base font of every layer; none until the editor sets it.
    std::optional<QFont> textStyle;

    // The frame in side fractions: the whole canvas, or `crop` for the free shape.
    QRectF frameRect() const;
    QRectF imageRect(double s) const;
    // An ellipse in the frame for the circle, else the frame rectangle.
    QPainterPath clipPath(double s) const;
    void paint(QPainter &p, double s, bool clip = false) const;
    // The topmost layer under `p` (side fractions), within 2 % of the side of its box.
    StickerLayerPtr layerAt(QPointF p, double s) const;
    // Sets `z` (clamped to 0.2..8), keeping the picture point under `p` in place.
    void zoomAround(QPointF p, double z);
    // Whether an export would show anything: a layer, or more than 2 % of
    // the side of the picture inside the frame in both directions.
    bool hasVisibleContent() const;
    // The finished sticker: 512 x 512, transparent outside the frame.
    QImage render() const;
    // The finished sticker as PNG bytes with alpha. Throws std::logic_error("png")
    // when the encoder gives nothing.
    QByteArray exportPng() const;

    QFont baseFont() const;
};

// The picture of `bytes`, decoded (first frame only) directly at a size whose
// longer side is at most `maxSide`; a null image when the bytes are no
// picture this platform reads. Safe on any thread.
QImage decodeStickerSource(const QByteArray &bytes, int maxSide = kStickerSourceMaxSide);
// `picture` as PNG bytes, its longer side reduced to at most 1024. Throws
// std::logic_error("png") when the encoder gives nothing. Safe on any thread.
QByteArray imageToPng(const QImage &picture);
// `image` encoded as PNG with its alpha channel; empty when the encoder failed.
QByteArray encodeStickerPng(const QImage &image);

} // namespace zelto
