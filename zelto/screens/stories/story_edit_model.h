#pragma once
// The edits of one picked story photo and how they are drawn: crop, quarter
// turns, a colour filter, pen strokes, shapes, a mosaic, and text, emoji and
// sticker overlays. Every coordinate is normalised to the turned picture, so
// the same painting routine draws the editor's canvas and the exported image
// at any size: what the user sees is what is sent.

#include "zelto/api/story_upload.h"
#include "zelto/screens/stories/story_pick.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace zelto::detail {

enum class Tool { none, crop, filter, draw, text, shape, mosaic };

// The nine colours of pens, shapes and texts, in their order.
const QList<QRgb> &storySwatches();

struct Stroke {
    QString kind;  // "pen", "mosaic", "rect", "ellipse" or "arrow"
    QRgb color = 0xFF000000;
    double width = 0.012;     // in units of the scale g
    QList<QPointF> points;    // normalised to the whole turned picture; shapes keep two

    bool operator==(const Stroke &) const = default;
};

struct Overlay {
    QString kind;  // "text", "emoji" or "sticker"
    QString text;  // the text or the emoji; empty for stickers
    QImage image;  // the sticker's picture, null until loaded
    QRgb color = 0xFFFFFFFF;
    bool background = false;  // text on a filled rounded box
    QPointF pos;              // anchor, normalised to the whole turned picture
    double size = 0.075;      // in units of g: font size, or a sticker's long side
    double angle = 0;         // radians, clockwise
    QRectF hitBox;            // in canvas coordinates, from the last paint

    static constexpr double kMinSize = 0.02;
    static constexpr double kMaxSize = 1.5;
    static double clampSize(double size);
};
using OverlayPtr = std::shared_ptr<Overlay>;

struct TextResult {
    QString text;
    QRgb color = 0xFFFFFFFF;
    bool background = false;
};

// A 4 by 5 colour matrix over (R, G, B, A, 1), channels 0..255.
using ColorMatrix = std::array<double, 20>;

// The filter names in the order the strip shows them.
const QStringList &storyFilterNames();
// The matrix of a filter; none for "none" (and the identity for an unknown name).
std::optional<ColorMatrix> storyFilterMatrix(const QString &name);
QString storyFilterLabel(const QString &name);
// `image` with `matrix` applied to every pixel (ARGB32 premultiplied out).
QImage applyColorMatrix(const QImage &image, const ColorMatrix &matrix);
// WCAG 2.0 relative luminance of an opaque colour.
double relativeLuminance(QRgb color);
// Black on light boxes (luminance above 0.6), white otherwise.
QRgb textOnBox(QRgb box);

class Item {
public:
    explicit Item(StoryPick pick) : pick(std::move(pick)) {}

    StoryPick pick;
    QImage image;         // decoded, long side at most 2048; null: none
    QImage mosaicSource;  // `image` 48 px wide
    bool failed = false;  // could not be decoded
    int turns = 0;        // quarter turns clockwise
    QRectF crop{0, 0, 1, 1};  // normalised to the turned picture
    QString filter = QStringLiteral("none");
    QList<Stroke> strokes;
    QList<OverlayPtr> overlays;
    QString caption;

    bool isVideo() const { return pick.isVideo(); }
    bool decoded() const { return !image.isNull(); }
    // A photo that is neither decoded nor failed yet.
    bool decoding() const { return !isVideo() && !decoded() && !failed; }
    double rotW() const;
    double rotH() const;
    QPointF visibleCenter() const { return crop.center(); }
    // Whether anything would make the export differ from the picked photo.
    bool edited() const;

    // Takes the decoded picture over and makes the mosaic's copy.
    void setImage(QImage decoded);
    // A quarter turn clockwise; the crop keeps covering the same part.
    void turn();
    // Removes the selected overlay, else the last stroke, else the last
    // overlay; false when there was nothing. Clears `selected` when it went.
    bool undo(OverlayPtr &selected);
    // The decoded picture and the mosaic's copy under the current filter,
    // made once per filter.
    const QImage &filteredImage() const;
    const QImage &filteredMosaic() const;
    // Lets the pictures go.
    void release();

private:
    mutable QImage filtered_, filteredMosaic_;
    mutable QString filteredFor_, mosaicFor_;
};
using ItemPtr = std::shared_ptr<Item>;

struct Geo {
    QRectF view;  // where the visible (cropped) picture lies
    QRectF full;  // where the whole turned picture would lie at that scale

    // The scale unit: square root of the area of `full`.
    double g() const;
    static Geo of(const Item &item, QSizeF size, bool cropMode = false);
    // The largest rectangle of width-to-height `aspect` inside `size`, centred.
    static QRectF contain(QSizeF size, double aspect);
    QPointF toNorm(QPointF canvas) const;
    QPointF toCanvas(QPointF norm) const;
};

// Draws the edited item on `p` at `geo`; `selected` gets a selection frame.
// Records each overlay's hit box.
void paintEdited(QPainter &p, const Item &item, const Geo &geo, const Overlay *selected = nullptr);

// Paints an edit in progress the way paintEdited does, drawing the picture,
// the mosaic and every stroke but the newest once into a layer of the
// device's size and reusing it while only the newest stroke changes (a drag
// of the pen or a shape). Anything else that changes draws the layer anew.
class EditedPaintCache {
public:
    void paint(QPainter &p, const Item &item, const Geo &geo, const Overlay *selected = nullptr);
    // How often the layer was drawn.
    int layerDraws() const { return draws_; }

private:
    QImage layer_;
    QRectF full_, view_;
    int turns_ = 0;
    qint64 picture_ = 0, mosaic_ = 0;
    QList<Stroke> strokes_;  // what the layer holds
    int draws_ = 0;
};

// The size of the export of `item`: the crop in decoded pixels, the long side
// at most 1080 (1600 with `hd`), never enlarged.
QSize exportSize(const Item &item, bool hd);
// The picture sent for `item`; null without a decoded picture.
QImage renderExport(const Item &item, bool hd);
// renderExport encoded as a JPEG with its thumbnail; none when there is no
// picture or the encoding failed.
QCoro::Task<std::optional<PreparedImage>> exportItem(ItemPtr item, bool hd);

// Decodes an image item's picture into the item unless `alive` says the
// editor is gone by then (the picture is then dropped). Sets `failed` when
// nothing could be decoded.
QCoro::Task<void> decodeItem(ItemPtr item, std::function<bool()> alive);

// The story draft of `item` as the editor hands it to the queue; a photo
// that can be edited gets the prepare step that renders its edits.
StoryDraft storyDraftOf(const ItemPtr &item, bool hd, std::optional<qint64> durationMs);

} // namespace zelto::detail
