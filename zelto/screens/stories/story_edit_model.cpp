/*
 * Holds the photo editor's model and draws it, on screen and for export, with the same painting
 * code. Positions are stored as fractions of the turned picture, and sizes are scaled by the area
 * that picture covers, so one item gives the same result at any resolution. Geo maps the item to a
 * canvas, paintEdited() draws picture, mosaic, strokes and overlays in that order, and
 * renderExport() runs it on an image of the output size. decodeItem() has to fill the picture
 * first, and storyDraftOf() packs the export as a step to be run later.
 */
#include "zelto/screens/stories/story_edit_model.h"

#include "zelto/l10n/tr.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelto::detail {

namespace {

// The weights add up to 1, so a grey pixel keeps its value whatever the saturation.
constexpr double kLuma[3] = {0.2126, 0.7152, 0.0722};

// The saturation matrix S(s) as 4 rows of 5.
ColorMatrix saturation(double s) {
    // At s = 1 this is the identity; at s = 0 the three colour rows are all equal to the weights,
    // which gives grey.
    ColorMatrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i * 5 + j] = kLuma[j] * (1 - s) + (i == j ? s : 0);
    m[18] = 1;
    return m;
}

// Rows of five: the factors sit on the diagonal (0, 6, 12, and 18 for alpha) and the fifth column
// holds offsets on the 0 to 255 scale.
ColorMatrix tone(double r, double g, double b, double offset) {
    ColorMatrix m{};
    m[0] = r;
    m[6] = g;
    m[12] = b;
    m[18] = 1;
    m[4] = m[9] = m[14] = offset;
    return m;
}

// The offset keeps mid-grey in place before brightness is added: for c = 1.12 and brightness 6 it
// is -15.36 + 6, so 128 becomes 143.36 - 9.36 = 134.
ColorMatrix contrast(double c, double brightness) { return tone(c, c, c, 128 * (1 - c) + brightness); }

// T × S: four colour columns, and the offsets added.
ColorMatrix product(const ColorMatrix &t, const ColorMatrix &s) {
    ColorMatrix r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += t[i * 5 + k] * s[k * 5 + j];
            r[i * 5 + j] = sum;
        }
        // The right-hand matrix acts on the pixel first, so its offsets pass through the left
        // one's factors before the left one's own offset is added.
        double offset = t[i * 5 + 4];
        for (int k = 0; k < 4; ++k) offset += t[i * 5 + k] * s[k * 5 + 4];
        r[i * 5 + 4] = offset;
    }
    return r;
}

ColorMatrix identity() { return tone(1, 1, 1, 0); }

// The picture turned by `turns` quarters inside `full`.
void drawTurned(QPainter &p, const QImage &image, const QRectF &full, int turns, bool smooth) {
    p.save();
    p.translate(full.center());
    p.rotate(90.0 * turns);
    // The axes turn with the painter, so after an odd number of quarters the sides swap: to fill
    // 300 × 400 on the canvas, the picture is drawn 400 × 300 in the rotated axes.
    const bool odd = turns % 2 != 0;
    const double w = odd ? full.height() : full.width();
    const double h = odd ? full.width() : full.height();
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.drawImage(QRectF(-w / 2, -h / 2, w, h), image);
    p.restore();
}

QPointF onCanvas(const Geo &geo, QPointF n) {
    return {geo.full.left() + n.x() * geo.full.width(), geo.full.top() + n.y() * geo.full.height()};
}

QPainterPath polyline(const Geo &geo, const QList<QPointF> &points) {
    QPainterPath path;
    if (points.isEmpty()) return path;
    path.moveTo(onCanvas(geo, points.first()));
    for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(onCanvas(geo, points[i]));
    return path;
}

QPen roundPen(QColor color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Works in a layer of its own: the strokes are painted as an opaque mask, then the coarse picture
// replaces the mask's colour, and the result goes over the sharp picture. All mosaic strokes share
// the one layer, wherever they stand in the list.
void paintMosaic(QPainter &p, const Item &item, const Geo &geo) {
    const double g = geo.g();
    QRectF bounds;
    for (const Stroke &s : item.strokes) {
        if (s.kind != u"mosaic" || s.points.size() < 2) continue;
        // The path's bounds follow the centre line only, so half the pen's width is added, and 2
        // px more for soft edges. It also gives a perfectly level stroke a height, without which
        // its area would be empty.
        const double pad = s.width * g / 2 + 2;
        bounds |= polyline(geo, s.points).boundingRect().adjusted(-pad, -pad, pad, pad);
    }
    // The layer covers the visible picture, and of it only what the strokes reach.
    const QRectF area = bounds.intersected(geo.view);
    if (area.isEmpty()) return;
    // Rounded outwards to whole units, so the layer covers the area fully and starts at a whole
    // coordinate.
    const QRect box = area.toAlignedRect();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QImage layer(box.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.translate(-box.topLeft());
        for (const Stroke &s : item.strokes) {
            if (s.kind != u"mosaic" || s.points.size() < 2) continue;
            lp.strokePath(polyline(geo, s.points), roundPen(Qt::black, s.width * g));
        }
        // From here on the mask's alpha decides what is kept: the picture appears where a stroke
        // was drawn and nowhere else. Without this mode it would fill the whole box.
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // Drawn into the same full rectangle as the sharp picture, so the blocks line up with it,
        // and without smoothing, which would blur their hard edges.
        drawTurned(lp, item.filteredMosaic(), geo.full, item.turns, false);
    }
    p.drawImage(QPointF(box.topLeft()), layer);
}

void paintStroke(QPainter &p, const Stroke &s, const Geo &geo) {
    if (s.points.isEmpty()) return;
    const double w = s.width * geo.g();
    const QColor color = QColor::fromRgba(s.color);
    if (s.kind == u"pen") {
        // A tap leaves one point, which makes no line to stroke, so it is drawn as a dot as wide
        // as the pen.
        if (s.points.size() == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(onCanvas(geo, s.points.first()), w / 2, w / 2);
            return;
        }
        p.strokePath(polyline(geo, s.points), roundPen(color, w));
        return;
    }
    // The shapes use just the first and the last point, and with fewer than two there is nothing
    // to draw.
    if (s.points.size() < 2) return;
    const QPointF a = onCanvas(geo, s.points.first());
    const QPointF b = onCanvas(geo, s.points.last());
    p.setPen(roundPen(color, w));
    p.setBrush(Qt::NoBrush);
    const QRectF box = QRectF(a, b).normalized();
    if (s.kind == u"rect") {
        p.drawRoundedRect(box, w, w);
    } else if (s.kind == u"ellipse") {
        p.drawEllipse(box);
    } else if (s.kind == u"arrow") {
        p.drawLine(a, b);
        const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
        // The head is four pen widths long but at least 12: a pen of 2 gives 12, one of 5 gives
        // 20. Its two lines leave the tip at 0.82 π from the arrow's direction, about 32 degrees
        // to either side of the shaft.
        const double length = std::max(4 * w, 12.0);
        for (const double side : {0.82 * std::numbers::pi, -0.82 * std::numbers::pi})
            p.drawLine(b, b + QPointF(std::cos(angle + side), std::sin(angle + side)) * length);
    }
}

// Lays an overlay's text out at font size `d`: centred lines wrapped at 16 d,
// placed in a box 16 d wide whose middle is x = 0. Gives the text's size.
QSizeF layOut(QTextLayout &layout, const Overlay &o, double d) {
    const bool emoji = o.kind == u"emoji";
    QFont font;
    // The font needs a pixel size above zero, which a very small canvas could otherwise round down
    // to.
    font.setPixelSize(std::max(1, int(std::lround(d))));
    if (!emoji) font.setWeight(QFont::Bold);
    const double lineHeight = (emoji ? 1.1 : 1.2) * d;
    layout.setText(o.text);
    layout.setFont(font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    double width = 0;
    int lines = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(16 * d);
        line.setPosition(QPointF(-8 * d, lines * lineHeight + (lineHeight - line.height()) / 2));
        width = std::max(width, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    // Counts at least one line, so the box keeps a height when there is no text.
    return {width, std::max(1, lines) * lineHeight};
}

// Draws around the overlay's own centre, moved and rotated into place, and as a side effect stores
// in the overlay the area where it can be hit. That area is thus as fresh as the last painting.
void paintOverlay(QPainter &p, Overlay &o, const Geo &geo, bool selected) {
    const double d = o.size * geo.g();
    const QPointF anchor = onCanvas(geo, o.pos);
    p.save();
    p.translate(anchor);
    p.rotate(o.angle * 180 / std::numbers::pi);
    QRectF box;
    if (o.kind == u"sticker") {
        box = QRectF(-d / 2, -d / 2, d, d);
        if (!o.image.isNull() && o.image.height() > 0) {
            const double a = double(o.image.width()) / o.image.height();
            // The longer side fills d and the other follows the aspect: a 200 × 100 sticker at d =
            // 80 is drawn 80 × 40.
            const QSizeF fit = a >= 1 ? QSizeF(d, d / a) : QSizeF(d * a, d);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(-fit.width() / 2, -fit.height() / 2), fit), o.image);
        }
    } else {
        QTextLayout layout;
        const QSizeF text = layOut(layout, o, d);
        const double pad = o.background ? 0.32 * d : 0;
        // The background reaches one pad beyond the text on the left and right, but only 0.7 of it
        // above and below.
        box = QRectF(-(text.width() + 2 * pad) / 2, -(text.height() + 1.4 * pad) / 2, text.width() + 2 * pad, text.height() + 1.4 * pad);
        // The layout is centred on x = 0 already but starts at y = 0, so it is lifted by half its
        // height.
        const QPointF origin(0, -text.height() / 2);
        if (o.kind == u"text" && o.background) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(o.color));
            p.drawRoundedRect(box, 0.3 * d, 0.3 * d);
            p.setPen(QColor::fromRgba(textOnBox(o.color)));
        } else if (o.kind == u"text") {
            // The soft shadow: the letters outlined in translucent black.
            QPainterPath outline;
            // The outline is built line by line from the finished layout, so it breaks where the
            // drawn text does. addText() wants the baseline, hence the ascent added to the line's
            // top.
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                const QRectF r = line.naturalTextRect().translated(origin);
                outline.addText(QPointF(r.left(), r.top() + line.ascent()), layout.font(),
                                o.text.mid(line.textStart(), line.textLength()).trimmed());
            }
            p.setRenderHint(QPainter::Antialiasing);
            p.strokePath(outline, roundPen(QColor(0, 0, 0, 140), std::max(1.0, 0.12 * d)));
            p.setPen(QColor::fromRgba(o.color));
        } else {
            p.setPen(Qt::white);
        }
        layout.draw(&p, origin);
    }
    if (selected) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-6, -6, 6, 6), 6, 6);
    }
    p.restore();
    // The hit area stays upright and ignores the angle, so its short side is widened to at least
    // half the long one plus 8. A 200 × 40 box gives 216 × 108.
    const double m = std::max(box.width(), box.height());
    const double hw = std::max(box.width() + 16, m / 2 + 8);
    const double hh = std::max(box.height() + 16, m / 2 + 8);
    o.hitBox = QRectF(anchor.x() - hw / 2, anchor.y() - hh / 2, hw, hh);
}

QString editedExportFailedText() {
    return zelto::tr("Não deu para preparar a foto editada.", "編集した写真を準備できませんでした。", "Could not prepare the edited photo.");
}

QCoro::Task<StoryDraft> prepareEdited(ItemPtr item, bool hd, QString caption) {
    auto exporting = exportItem(item, hd);
    const std::optional<PreparedImage> out = co_await std::move(exporting);
    StoryDraft d;
    d.kind = QStringLiteral("image");
    d.text = caption;
    d.hd = hd;
    d.useLocalPreview = true;
    if (!out) {
        // Edits (a mosaic among them) never go out as the original: the item
        // fails and keeps its pictures, so a retry exports again.
        if (item->edited()) throw editedExportFailedText();
        // An unedited photo loses nothing by going out as picked, so a failed export falls back to
        // the original file here.
        item->release();
        d.file = item->pick.file;
        d.fileName = item->pick.name;
        co_return d;
    }
    // The pictures are let go only once the export has succeeded; from here the draft needs just
    // the files.
    item->release();
    d.file = out->file;
    d.fileName = QFileInfo(out->file).fileName();
    d.thumb = out->thumb;
    co_return d;
}

} // namespace

const QList<QRgb> &storySwatches() {
    static const QList<QRgb> colors{0xFFFFFFFF, 0xFF000000, 0xFFEF4444, 0xFFF97316, 0xFFFACC15,
                                    0xFF22C55E, 0xFF0EA5E9, 0xFF6366F1, 0xFFEC4899};
    return colors;
}

double Overlay::clampSize(double size) { return std::clamp(size, kMinSize, kMaxSize); }

const QStringList &storyFilterNames() {
    static const QStringList names{QStringLiteral("none"), QStringLiteral("auto"), QStringLiteral("vivid"), QStringLiteral("warm"),
                                   QStringLiteral("cool"), QStringLiteral("fade"), QStringLiteral("bw"),   QStringLiteral("sepia")};
    return names;
}

// "none" gives no matrix, so callers can skip the pixel work, while an unknown name gives the
// identity and leaves the picture as it is. In the combined filters saturation acts first, then
// tone or contrast.
std::optional<ColorMatrix> storyFilterMatrix(const QString &name) {
    if (name == u"none") return std::nullopt;
    if (name == u"auto") return product(contrast(1.12, 6), saturation(1.18));
    if (name == u"vivid") return product(contrast(1.1, 0), saturation(1.45));
    if (name == u"warm") return product(tone(1.08, 1.0, 0.9, 0), saturation(1.08));
    if (name == u"cool") return product(tone(0.92, 1.0, 1.1, 0), saturation(1.02));
    if (name == u"fade") return product(contrast(0.85, 18), saturation(0.8));
    if (name == u"bw") return product(contrast(1.08, 0), saturation(0));
    if (name == u"sepia")
        return ColorMatrix{0.393, 0.769, 0.189, 0, 0, 0.349, 0.686, 0.168, 0, 0, 0.272, 0.534, 0.131, 0, 0, 0, 0, 0, 1, 0};
    return identity();
}

QString storyFilterLabel(const QString &name) {
    if (name == u"auto") return zelto::tr("Auto", "自動補正", "Auto");
    if (name == u"vivid") return zelto::tr("Vívido", "ビビッド", "Vivid");
    if (name == u"warm") return zelto::tr("Quente", "ウォーム", "Warm");
    if (name == u"cool") return zelto::tr("Frio", "クール", "Cool");
    if (name == u"fade") return zelto::tr("Suave", "ソフト", "Soft");
    if (name == u"bw") return zelto::tr("P&B", "モノクロ", "B&W");
    if (name == u"sepia") return zelto::tr("Sépia", "セピア", "Sepia");
    return zelto::tr("Original", "オリジナル", "Original");
}

QImage applyColorMatrix(const QImage &image, const ColorMatrix &m) {
    // The matrix is meant for plain colour values. In the premultiplied format they are already
    // scaled by alpha, and the offsets would brighten see-through pixels too much.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const auto channel = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    for (int y = 0; y < out.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = row[x];
            const double r = qRed(c), g = qGreen(c), b = qBlue(c), a = qAlpha(c);
            row[x] = qRgba(channel(m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4]),
                           channel(m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9]),
                           channel(m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14]),
                           channel(m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19]));
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Undoes the sRGB curve for each channel before weighting, so the result runs from 0 for black to
// 1 for white in linear light.
double relativeLuminance(QRgb color) {
    const auto lin = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(color)) + 0.7152 * lin(qGreen(color)) + 0.0722 * lin(qBlue(color));
}

// White gives 1 and gets black letters. The yellow swatch, at about 0.64, does too, while the
// green one, at about 0.42, gets white.
QRgb textOnBox(QRgb box) { return relativeLuminance(box) > 0.6 ? 0xFF000000 : 0xFFFFFFFF; }

// ---- Item

double Item::rotW() const {
    // The width as seen after turning. Without a picture it is 1, as is the height, so the ratios
    // built from them stay valid.
    if (image.isNull()) return 1;
    return turns % 2 ? image.height() : image.width();
}

double Item::rotH() const {
    if (image.isNull()) return 1;
    return turns % 2 ? image.width() : image.height();
}

// The caption doesn't count as an edit: it travels as text beside the picture and isn't drawn into
// it.
bool Item::edited() const {
    return turns != 0 || crop != QRectF(0, 0, 1, 1) || filter != u"none" || !strokes.isEmpty() || !overlays.isEmpty();
}

void Item::setImage(QImage decoded) {
    image = std::move(decoded);
    // The filtered copies are remembered by filter name alone, so a new picture under the same
    // filter would go on showing the old one if they weren't dropped here.
    filtered_ = {};
    filteredMosaic_ = {};
    filteredFor_.clear();
    mosaicFor_.clear();
    if (image.isNull()) {
        mosaicSource = {};
        return;
    }
    // The coarse picture is 48 wide with the height in proportion: 3000 × 4000 becomes 48 × 64. A
    // very wide picture still gets one row.
    const int h48 = std::max(1, int(std::lround(image.height() * 48.0 / image.width())));
    mosaicSource = image.scaled(48, h48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A quarter clockwise takes (x, y) to (1 - y, x). A crop from (0.1, 0.2) to (0.5, 0.6) becomes
// (0.4, 0.1) to (0.8, 0.5). Strokes and overlays are stored relative to the turned picture, so
// they have to turn along or they would slide off what they mark.
void Item::turn() {
    turns = (turns + 1) % 4;
    const double l = crop.left(), t = crop.top(), r = crop.right(), b = crop.bottom();
    crop = QRectF(QPointF(1 - b, l), QPointF(1 - t, r));
    const auto turned = [](QPointF p) { return QPointF(1 - p.y(), p.x()); };
    for (Stroke &s : strokes)
        for (QPointF &p : s.points) p = turned(p);
    for (const OverlayPtr &o : overlays) {
        o->pos = turned(o->pos);
        o->angle += std::numbers::pi / 2;
    }
}

// A selected overlay goes first, whatever its age, and the selection is cleared even if it was no
// longer in the list. Otherwise the strokes go from the last to the first, and then the overlays.
// The result tells whether the item changed.
bool Item::undo(OverlayPtr &selected) {
    if (selected) {
        const qsizetype before = overlays.size();
        overlays.removeAll(selected);
        selected.reset();
        return overlays.size() != before;
    }
    if (!strokes.isEmpty()) {
        strokes.removeLast();
        return true;
    }
    if (!overlays.isEmpty()) {
        overlays.removeLast();
        return true;
    }
    return false;
}

// Filters once per filter name and then returns the stored copy. The reference points into the
// item, so it must not be kept across setImage(), release() or a change of filter.
const QImage &Item::filteredImage() const {
    if (filter == u"none" || image.isNull()) return image;
    if (filteredFor_ != filter) {
        filtered_ = applyColorMatrix(image, *storyFilterMatrix(filter));
        filteredFor_ = filter;
    }
    return filtered_;
}

const QImage &Item::filteredMosaic() const {
    if (filter == u"none" || mosaicSource.isNull()) return mosaicSource;
    if (mosaicFor_ != filter) {
        filteredMosaic_ = applyColorMatrix(mosaicSource, *storyFilterMatrix(filter));
        mosaicFor_ = filter;
    }
    return filteredMosaic_;
}

// Drops pixels only. The turns, crop, strokes, overlay positions and texts stay, so the item still
// knows its edits.
void Item::release() {
    image = {};
    mosaicSource = {};
    filtered_ = {};
    filteredMosaic_ = {};
    filteredFor_.clear();
    mosaicFor_.clear();
    for (const OverlayPtr &o : overlays) o->image = {};
}

// ---- Geo

double Geo::g() const { return std::sqrt(std::max(0.0, full.width() * full.height())); }

QRectF Geo::contain(QSizeF size, double aspect) {
    // Written as a negation so that an aspect that is not a number is caught as well.
    if (size.width() <= 0 || size.height() <= 0 || !(aspect > 0)) return QRectF(0, 0, 0, 0);
    double w = size.width();
    // Tries the full width first and falls back to the full height: aspect 2 in 1000 × 800 gives
    // 1000 × 500, placed 150 from the top.
    double h = size.width() / aspect;
    if (h > size.height()) {
        h = size.height();
        w = aspect * size.height();
    }
    return QRectF((size.width() - w) / 2, (size.height() - h) / 2, w, h);
}

Geo Geo::of(const Item &item, QSizeF size, bool cropMode) {
    Geo geo;
    if (cropMode) {
        geo.view = geo.full = contain(size, item.rotW() / item.rotH());
        return geo;
    }
    // The lower limit keeps an empty crop from causing a division by zero below.
    const double cw = std::max(1e-6, item.crop.width());
    const double ch = std::max(1e-6, item.crop.height());
    geo.view = contain(size, (item.rotW() * cw) / (item.rotH() * ch));
    // The view shows only the crop, so the whole picture is larger and starts before it: with a
    // view 300 wide and a crop from 0.25 to 0.75, the picture is 600 wide and begins 150 to the
    // left of the view.
    const double fw = geo.view.width() / cw;
    const double fh = geo.view.height() / ch;
    geo.full = QRectF(geo.view.left() - item.crop.left() * fw, geo.view.top() - item.crop.top() * fh, fw, fh);
    return geo;
}

QPointF Geo::toNorm(QPointF c) const {
    if (full.width() <= 0 || full.height() <= 0) return {};
    return {(c.x() - full.left()) / full.width(), (c.y() - full.top()) / full.height()};
}

QPointF Geo::toCanvas(QPointF n) const { return onCanvas(*this, n); }

// ---- painting and export

namespace {

// The picture, its mosaic and the first `count` strokes, clipped to the view.
void paintEditedBase(QPainter &p, const Item &item, const Geo &geo, qsizetype count) {
    // The picture reaches beyond the view when cropped, and so may the strokes. The clip cuts both
    // off and still holds when the caller goes on to paint the overlays.
    p.setClipRect(geo.view);
    drawTurned(p, item.filteredImage(), geo.full, item.turns, true);
    // The mosaic lies under all other strokes and is painted whole, whatever `count` is; only the
    // loop below is limited by it.
    if (!item.mosaicSource.isNull() &&
        std::any_of(item.strokes.begin(), item.strokes.end(), [](const Stroke &s) { return s.kind == u"mosaic"; }))
        paintMosaic(p, item, geo);
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < count; ++i)
        if (item.strokes[i].kind != u"mosaic") paintStroke(p, item.strokes[i], geo);
}

void paintEditedOverlays(QPainter &p, const Item &item, const Geo &geo, const Overlay *selected) {
    p.setRenderHint(QPainter::Antialiasing);
    for (const OverlayPtr &o : item.overlays) paintOverlay(p, *o, geo, o.get() == selected);
}

} // namespace

void paintEdited(QPainter &p, const Item &item, const Geo &geo, const Overlay *selected) {
    if (item.image.isNull() || geo.view.isEmpty()) return;
    p.save();
    paintEditedBase(p, item, geo, item.strokes.size());
    paintEditedOverlays(p, item, geo, selected);
    p.restore();
}

// While a stroke is being drawn only the last one changes, so everything beneath it is kept as a
// picture and the last stroke and the overlays are painted anew each time. Overlays can't be part
// of the layer, because they lie above the last stroke.
void EditedPaintCache::paint(QPainter &p, const Item &item, const Geo &geo, const Overlay *selected) {
    const qsizetype n = item.strokes.size();
    // A mosaic stroke changes the mosaic layer under every stroke: no reuse.
    if (item.image.isNull() || geo.view.isEmpty() || !p.device() || n == 0 || item.strokes.last().kind == u"mosaic" ||
        !p.transform().isIdentity()) {
        // The layer is as large as the device and drawn at its origin, so it doesn't suit a
        // painter with a transform either. It is dropped here, and the next paint that can use one
        // builds it afresh.
        layer_ = QImage();
        paintEdited(p, item, geo, selected);
        return;
    }
    const qreal dpr = p.device()->devicePixelRatioF();
    const QSize size = QSize(p.device()->width(), p.device()->height());
    // The key changes when the pixels are replaced, so a new picture or another filter is noticed
    // without comparing images.
    const qint64 picture = item.filteredImage().cacheKey();
    const qint64 mosaic = item.mosaicSource.isNull() ? 0 : item.filteredMosaic().cacheKey();
    // The layer is reused only if all it was drawn from is the same. Starting another stroke
    // raises n by one, so the layer is rebuilt once with the finished stroke in it and then serves
    // until the next.
    const bool fresh = !layer_.isNull() && layer_.size() == size * dpr && layer_.devicePixelRatio() == dpr &&
                       full_ == geo.full && view_ == geo.view && turns_ == item.turns && picture_ == picture &&
                       mosaic_ == mosaic && strokes_.size() == n - 1 &&
                       std::equal(strokes_.begin(), strokes_.end(), item.strokes.begin());
    if (!fresh) {
        layer_ = QImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
        layer_.setDevicePixelRatio(dpr);
        layer_.fill(Qt::transparent);
        QPainter lp(&layer_);
        paintEditedBase(lp, item, geo, n - 1);
        lp.end();
        full_ = geo.full;
        view_ = geo.view;
        turns_ = item.turns;
        picture_ = picture;
        mosaic_ = mosaic;
        strokes_ = item.strokes.mid(0, n - 1);
        ++draws_;
    }
    p.save();
    p.drawImage(QPointF(0, 0), layer_);
    p.setClipRect(geo.view);
    p.setRenderHint(QPainter::Antialiasing);
    paintStroke(p, item.strokes.last(), geo);
    paintEditedOverlays(p, item, geo, selected);
    p.restore();
}

// Scales the crop so its longer side meets the limit, and never enlarges: a full 4000 × 3000 photo
// becomes 1600 × 1200 in HD, while an 800 × 600 one stays as it is.
QSize exportSize(const Item &item, bool hd) {
    const double cw = item.crop.width() * item.rotW();
    const double ch = item.crop.height() * item.rotH();
    const double limit = hd ? 1600 : 1080;
    const double scale = std::min(1.0, limit / std::max(cw, ch));
    return {std::max(1, int(std::lround(cw * scale))), std::max(1, int(std::lround(ch * scale)))};
}

QImage renderExport(const Item &item, bool hd) {
    if (item.image.isNull()) return {};
    const QSize size = exportSize(item, hd);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter p(&out);
    // The geometry is computed for the output size, so strokes and texts are drawn at that
    // resolution instead of being scaled up from the screen. Passing no selection leaves out the
    // frame.
    paintEdited(p, item, Geo::of(item, QSizeF(size)), nullptr);
    p.end();
    return out;
}

QCoro::Task<std::optional<PreparedImage>> exportItem(ItemPtr item, bool hd) {
    // Empty means there was nothing to export; the caller decides whether the original file may go
    // out instead.
    if (!item || !item->decoded()) co_return std::nullopt;
    QImage rendered = renderExport(*item, hd);
    auto encoding = StoryImageTools::encode(std::move(rendered), hd);
    co_return co_await std::move(encoding);
}

QCoro::Task<void> decodeItem(ItemPtr item, std::function<bool()> alive) {
    if (!item || item->isVideo()) co_return;
    auto decoding = StoryImageTools::decodeFile(item->pick.file);
    std::optional<QImage> picture = co_await std::move(decoding);
    if (!alive()) co_return;  // the editor closed: the picture goes with this frame
    // A picture that can't be decoded only marks the item; storyDraftOf() then sends the picked
    // file unchanged.
    if (!picture || picture->isNull()) item->failed = true;
    else item->setImage(std::move(*picture));
}

StoryDraft storyDraftOf(const ItemPtr &item, bool hd, std::optional<qint64> durationMs) {
    StoryDraft d;
    d.file = item->pick.file;
    d.fileName = item->pick.name;
    d.text = item->caption.trimmed();
    if (item->isVideo()) {
        d.kind = QStringLiteral("video");
        d.durationMs = durationMs;
        d.useLocalPreview = true;
        return d;
    }
    d.kind = QStringLiteral("image");
    d.hd = hd;
    // Without a decoded picture there is nothing to render, so the draft gets no prepare step and
    // no local preview.
    if (item->failed) return d;
    d.useLocalPreview = true;
    // The quality and the caption are fixed now, but the item is shared, so its picture and edits
    // are read when the step runs. Holding the item here also keeps it alive until then, even
    // after the editor has closed.
    d.prepare = [item, hd, caption = d.text]() { return prepareEdited(item, hd, caption); };
    return d;
}

} // namespace zelto::detail
