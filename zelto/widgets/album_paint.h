#pragma once
// Painting helpers shared by the album bubble, the notification card and the
// legacy attachment card: fonts, text layouts, pictures from a BubbleImages
// source with a fallback, and the small icons (Material Icons ligatures).

#include "zelto/widgets/net_image.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QTextLayout;

namespace zelto {

class BubbleImages;

QFont albumFont(qreal px, qreal scale = 1, QFont::Weight weight = QFont::Normal);
std::shared_ptr<QTextLayout> albumText(const QString &text, const QFont &font);
// Lays the text out in lines at most `width` wide; returns the height.
qreal albumLayoutText(QTextLayout &tl, qreal width, qreal px, qreal lineHeight, int maxLines = 0);
void albumShadow(QPainter &p, const QRectF &r, qreal radius);
// A Material Icons glyph by name ("download", "forward", ...) centred in `box`.
void albumIcon(QPainter &p, const QRectF &box, const QString &name, const QColor &color, qreal px);
void albumPaintBell(QPainter &p, const QRectF &box, const QColor &color);
void albumPaintExternal(QPainter &p, const QRectF &box, const QColor &color);
void albumPaintPlay(QPainter &p, QPointF centre, qreal diameter, const QColor &circle);
// The picture of `url` (else `fullUrl` when the first fails) in `box`,
// rounded by `radius`; true when it was drawn.
bool albumPaintPicture(QPainter &p, const QRectF &box, BubbleImages *images, const QString &url, const QString &fullUrl,
                       bool withAuth, qreal radius, ImageFit fit);
// An album tile's picture, cropped to fill `box`: decoded `decodeWidth`
// logical pixels wide when the source can (an AlbumTileSource).
bool albumPaintTile(QPainter &p, const QRectF &box, BubbleImages *images, const QString &url, const QString &fullUrl,
                    int decodeWidth);

// The blurred placeholder of a tile of `size` from its tiny preview: a
// Gaussian blur at a quarter of the tile's size, its edges extended so that
// they do not darken; kept per `key` (the tile's tiny address) and size.
QImage albumBlurredPreview(const QString &key, const QImage &tiny, QSize size);

} // namespace zelto
