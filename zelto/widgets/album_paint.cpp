/*
 * Draws pictures, blurred placeholders, text and small marks into rectangles the caller gives, and
 * leaves the painter's state as it found it. Both picture functions end in one template that
 * clips, fills a grey ground and asks a callback for the picture; they differ in that callback.
 * The blurred placeholder takes another path: it is computed once per key and size, then served
 * from a static cache. Text needs two calls in order, since a layout from albumText has no lines
 * until albumLayoutText breaks it.
 */
#include "zelto/widgets/album_paint.h"

#include "zelto/widgets/album_tiles.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/message_bubble.h"
#include "zelto/widgets/ring_paint.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

// The blur at a quarter of the tile: about eight logical pixels of spread.
constexpr int kBlurDivisor = 4;
constexpr double kBlurSigma = 2.0;

// Sizes round up and stay at least 1, so no side becomes empty: a 110 by 90 tile is blurred at 28
// by 23.
QImage blurPreview(const QImage &tiny, QSize size) {
    const QSize small(std::max(1, (size.width() + kBlurDivisor - 1) / kBlurDivisor),
                      std::max(1, (size.height() + kBlurDivisor - 1) / kBlurDivisor));
    // Scaling by expanding covers the small size on both sides, and the crop below cuts the
    // surplus equally from both ends. The format matters too: the pixel loop reads each pixel as
    // one 32-bit QRgb.
    const QImage src = tiny.scaled(small, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect crop((src.width() - small.width()) / 2, (src.height() - small.height()) / 2, small.width(), small.height());
    const QImage body = src.copy(crop);
    // Edge pixels repeated around the picture, so that the blur draws nothing from outside it.
    const int r = static_cast<int>(std::ceil(3 * kBlurSigma));
    const int w = body.width(), h = body.height();
    // With a sigma of 2 the border is 6 pixels, so a 28 by 23 body becomes 40 by 35. Clamping maps
    // columns 0 to 5 onto the first source column and the last six onto the last one; the final
    // copy cuts this border off again.
    QImage padded(w + 2 * r, h + 2 * r, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < padded.height(); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(body.constScanLine(std::clamp(y - r, 0, h - 1)));
        auto *to = reinterpret_cast<QRgb *>(padded.scanLine(y));
        for (int x = 0; x < padded.width(); ++x) to[x] = from[std::clamp(x - r, 0, w - 1)];
    }
    return ring_paint::gaussianBlur(padded, kBlurSigma).copy(r, r, w, h);
}

} // namespace

QImage albumBlurredPreview(const QString &key, const QImage &tiny, QSize size) {
    // Returned before the cache is touched, so a preview that arrives later under the same key is
    // still computed.
    if (tiny.isNull() || size.isEmpty()) return {};
    // Painting happens on the UI thread only; a screenful of albums fits many times over.
    static QCache<QString, QImage> cache(512);
    const QString at = key + u'|' + QString::number(size.width()) + u'x' + QString::number(size.height());
    if (const QImage *hit = cache.object(at)) return *hit;
    QImage blurred = blurPreview(tiny, size);
    // The cache owns the heap copy and may delete it on a later insert, so callers get a QImage by
    // value, which shares its pixels, and never a pointer into the cache.
    cache.insert(at, new QImage(blurred));
    return blurred;
}

QFont albumFont(qreal px, qreal scale, QFont::Weight weight) {
    QFont f;
    // Qt wants a pixel size above zero, so a tiny scale stops at 1.
    f.setPixelSize(std::max(1, qRound(px * scale)));
    f.setWeight(weight);
    return f;
}

std::shared_ptr<QTextLayout> albumText(const QString &text, const QFont &font) {
    auto tl = std::make_shared<QTextLayout>(text, font);
    tl->setCacheEnabled(true);
    return tl;
}

qreal albumLayoutText(QTextLayout &tl, qreal width, qreal px, qreal lineHeight, int maxLines) {
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    tl.setTextOption(opt);
    tl.beginLayout();
    qreal y = 0;
    const qreal step = px * lineHeight;
    int lines = 0;
    for (;;) {
        QTextLine line = tl.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (step - line.height()) / 2));
        y += step;
        // Zero means no limit. Text past the last line allowed is left out without an ellipsis.
        if (maxLines > 0 && ++lines >= maxLines) break;
    }
    tl.endLayout();
    return y;
}

void albumShadow(QPainter &p, const QRectF &r, qreal radius) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(15, 23, 42, 18));
    p.drawRoundedRect(r.translated(0, 1), radius, radius);
    p.restore();
}

void albumIcon(QPainter &p, const QRectF &box, const QString &name, const QColor &color, qreal px) {
    p.save();
    p.setPen(color);
    p.setFont(materialFont(px));
    p.drawText(box, Qt::AlignCenter, name);
    p.restore();
}

void albumPaintBell(QPainter &p, const QRectF &box, const QColor &color) { albumIcon(p, box, QStringLiteral("notifications"), color, box.height()); }

void albumPaintExternal(QPainter &p, const QRectF &box, const QColor &color) { albumIcon(p, box, QStringLiteral("open_in_new"), color, box.height()); }

void albumPaintPlay(QPainter &p, QPointF c, qreal d, const QColor &circle) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(circle);
    p.drawEllipse(c, d / 2, d / 2);
    p.setBrush(Qt::white);
    // For a diameter of 42, s is 10: the flat side stands 7 left of the centre and the tip 10.5
    // right of it, because a triangle's weight lies near its flat side.
    const qreal s = d / 4.2;
    p.drawPolygon(QPolygonF({c + QPointF(-s * 0.7, -s), c + QPointF(-s * 0.7, s), c + QPointF(s * 1.05, 0)}));
    p.restore();
}

namespace {

// The picture `fetch` gives for `url` (else for `fullUrl` when the first
// fails) centred in `box`, rounded by `radius`; true when it was drawn.
template <typename Fetch>
bool paintFetched(QPainter &p, const QRectF &box, qreal radius, const QString &url, const QString &fullUrl, Fetch fetch) {
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip);
    p.fillRect(box, QColor(0xF1F5F9));
    bool drawn = false;
    if (!url.isEmpty()) {
        BubbleImages::Picture pic = fetch(url);
        // Only a failure leads to the second address; a first picture still loading leaves the
        // grey ground. The second result replaces the first, so the broken mark appears only if
        // that one has failed too.
        if (pic.state == BubbleImages::State::Failed && !fullUrl.isEmpty() && fullUrl != url) pic = fetch(fullUrl);
        if (pic.state == BubbleImages::State::Shown && !pic.image.isNull()) {
            const QSizeF logical = pic.image.deviceIndependentSize();
            p.drawImage(QRectF(box.center().x() - logical.width() / 2, box.center().y() - logical.height() / 2,
                               logical.width(), logical.height()),
                        pic.image);
            drawn = true;
        } else if (pic.state == BubbleImages::State::Failed) {
            albumIcon(p, box, QStringLiteral("broken_image"), QColor(0x94A3B8), 28);
        }
    }
    p.restore();
    return drawn;
}

} // namespace

bool albumPaintPicture(QPainter &p, const QRectF &box, BubbleImages *images, const QString &url, const QString &fullUrl,
                       bool withAuth, qreal radius, ImageFit fit) {
    const QSize size = box.size().toSize();
    // Without a source the address is passed as empty, so the callback, which dereferences
    // `images`, is not called.
    return paintFetched(p, box, radius, images ? url : QString(), fullUrl,
                        [&](const QString &u) { return images->picture(u, size, fit, withAuth); });
}

bool albumPaintTile(QPainter &p, const QRectF &box, BubbleImages *images, const QString &url, const QString &fullUrl,
                    int decodeWidth) {
    // A null `images` also fails this cast and is then handled by albumPaintPicture.
    auto *tiles = dynamic_cast<AlbumTileSource *>(images);
    if (!tiles) return albumPaintPicture(p, box, images, url, fullUrl, false, 0, ImageFit::Cover);
    const QSize size = box.size().toSize();
    return paintFetched(p, box, 0, url, fullUrl, [&](const QString &u) { return tiles->tilePicture(u, size, decodeWidth); });
}

} // namespace zelto
