/*
 * Draws one frame of the office world through a QPainter, turning the scene's simulation, baked
 * atlas and background into pixels. Compose fills queue_ with sprites and coloured squares in
 * back-to-front order; the sprite batch draws that queue, and the veil, lights and dusk tint go on
 * top. Paint picks one of three routes for this: a world-sized layer that is scaled up at high
 * zoom, a kept frame in which just the changed cells are redrawn, or a direct pass when the kept
 * frame cannot be used. The kept route compares the new queues with those of the last frame, so
 * the other two routes mark it invalid. Scratch members such as queue_, glows_ and part_ are
 * shared between the steps, which makes the order of calls matter. The label and overlay hooks run
 * after the world, while scene_ is still set.
 */
#include "orvane_sales_design_tv/ai_office_v2/office_painter.h"

#include "orvane_sales_design_tv/ai_office_v2/v3_state.h"
#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_presence.h"
#include "orvane_sales_design_tv/office/office_v3.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

namespace {

// The fromRgba call keeps the alpha byte; building a QColor straight from the number would make it
// opaque.
QColor argb(quint32 c) { return QColor::fromRgba(c); }

} // namespace

// Parsed colours are remembered by their full text, so a colour used by many items in a frame is
// parsed once. The result is ARGB with alpha in the top byte, which callers mask or shift
// directly.
quint32 officeColour(const QString &text) {
    // Read on the UI thread only; never cleared.
    static QHash<QString, quint32> cache;
    const auto it = cache.constFind(text);
    if (it != cache.constEnd())
        return *it;
    // This grey stands when pxColor throws. It is put in the cache like any other value, so a bad
    // text does not throw again on later frames.
    quint32 value = 0xFF999999;
    try {
        value = pxColor(text);
    } catch (const std::exception &) {
    }
    cache.insert(text, value);
    return value;
}

// Gives the static things in drawing order, for depthPass to merge with the moving ones. The
// result holds pointers into world.objs and world.doors, so it must be made again if those
// containers change or go away.
std::vector<std::variant<const OObj *, const ODoor *>> officeStaticDepth(const OWorld &world) {
    struct Entry {
        double depth;
        int order;
        std::variant<const OObj *, const ODoor *> thing;
    };
    std::vector<Entry> entries;
    entries.reserve(world.objs.size() + world.doors.size());
    int i = 0;
    for (const OObj &o : world.objs)
        entries.push_back({o.sortY, i++, &o});
    // Doors number from 100000, so at equal depth an object comes before a door as long as there
    // are no more than 100000 objects. Within one kind the order of the world's list decides.
    i = 100000;
    for (const ODoor &d : world.doors)
        entries.push_back({d.sortY, i++, &d});
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // A NaN depth goes last. Compared with plain <, NaN would look equal to everything and
        // break the strict ordering std::sort relies on, so it is settled first; two NaN entries
        // fall through to their order number.
        const bool an = std::isnan(a.depth), bn = std::isnan(b.depth);
        if (an != bn)
            return bn;
        if (!an && a.depth != b.depth)
            return a.depth < b.depth;
        return a.order < b.order;
    });
    std::vector<std::variant<const OObj *, const ODoor *>> out;
    out.reserve(entries.size());
    for (const Entry &e : entries)
        out.push_back(e.thing);
    return out;
}

// --- the sprite batch --------------------------------------------------------

const QImage &OfficeSpriteBatch::tinted(const QImage &atlas, const QString &name, const BakeRect &r, quint32 colour) {
    // The key ignores the item's alpha, because draw applies that as painter opacity. One tinted
    // copy thus serves a sprite through a whole fade.
    const std::pair<QString, quint32> key(name, colour | 0xFF000000u);
    auto it = tinted_.find(key);
    if (it != tinted_.end())
        return *it;
    const QImage plain = atlas.copy(r.x, r.y, r.w, r.h).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage img = plain;
    {
        // Multiplying with an opaque fill also colours the pixels that were transparent, so
        // DestinationIn then cuts the result back to the alpha of the plain copy. The inner block
        // ends the painter before the image is moved into the cache.
        QPainter tp(&img);
        tp.setCompositionMode(QPainter::CompositionMode_Multiply);
        tp.fillRect(img.rect(), QColor::fromRgb(colour | 0xFF000000u));
        tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tp.drawImage(0, 0, plain);
    }
    return *tinted_.insert(key, std::move(img));
}

// Draws the items strictly in list order, since later ones cover earlier ones. Names that the bake
// does not hold are skipped. The painter should come in with opacity 1, because a translucent
// sprite sets the opacity back to 1 and not to an earlier value.
void OfficeSpriteBatch::draw(QPainter &p, const QImage &atlas, const std::map<QString, BakeRect> &rects,
                             const std::vector<OfficeItem> &items) {
    // Tinted copies are cut from the atlas, so another atlas image makes them stale. They are
    // dropped as soon as its cacheKey differs.
    if (atlas.cacheKey() != atlasKey_) {
        tinted_.clear();
        atlasKey_ = atlas.cacheKey();
    }
    static const QString kWhite = QStringLiteral("white");
    const bool hasWhite = rects.find(kWhite) != rects.end();
    // Runs of white squares in one colour go to the canvas as one call.
    quint32 runColour = 0;
    // Sends the gathered squares and empties the run. It has to happen before a sprite or a square
    // of another colour is drawn, or the squares would land above things queued after them.
    const auto flushRun = [&] {
        if (run_.empty())
            return;
        p.setPen(Qt::NoPen);
        p.setBrush(argb(runColour));
        p.drawRects(run_.data(), int(run_.size()));
        run_.clear();
    };
    for (const OfficeItem &item : items) {
        if (item.name == kWhite) {
            // An invisible square is left out before the colour check, so it does not split a run
            // of visible ones. Squares also need the bake to have a "white" entry, though they are
            // painted as plain rectangles and not from the atlas.
            if (!hasWhite || (item.colour >> 24) == 0)
                continue;
            if (!run_.empty() && item.colour != runColour)
                flushRun();
            runColour = item.colour;
            run_.emplace_back(item.x, item.y, item.w, item.h);
            continue;
        }
        flushRun();
        const auto it = rects.find(item.name);
        if (it == rects.end())
            continue;
        const BakeRect &r = it->second;
        const QRectF target(item.x, item.y, r.w * item.scale, r.h * item.scale);
        const quint32 alpha = item.colour >> 24;
        if (alpha == 0)
            continue;
        // Alpha becomes painter opacity: the actor shadow's 0x47, for example, is 71 of 255, about
        // 0.28.
        if (alpha != 255)
            p.setOpacity(alpha / 255.0);
        // White leaves a sprite's colours as they are, so it is drawn straight from the atlas
        // without making a tinted copy.
        if ((item.colour & 0xFFFFFF) == 0xFFFFFF)
            p.drawImage(target, atlas, QRectF(r.x, r.y, r.w, r.h));
        else
            p.drawImage(target, tinted(atlas, item.name, r, item.colour));
        if (alpha != 255)
            p.setOpacity(1);
    }
    flushRun();
}

// --- the frame ---------------------------------------------------------------

bool OfficePainter::hasSprite(const QString &name) const {
    // Answers from the scene being painted. Outside a paint call scene_ is null and the answer is
    // false.
    return scene_ && scene_->baked && scene_->baked->rects.contains(name);
}

// Queues a sprite at its own size: width and height stay 0 because the batch takes them from the
// bake's rectangle.
void OfficePainter::_spr(const QString &name, double x, double y, quint32 colour) {
    queue_.push_back(OfficeItem{x, y, name, colour, 0, 0});
}

// Paints the scene at its camera and zoom. With a required part absent, a zoom of 0 or less, or an
// empty size, it returns before drawing, and the label and overlay hooks are not called either.
void OfficePainter::paint(QPainter &p, QSizeF size, const OfficeScene &s) {
    if (!s.world || !s.sim || !s.baked || !s.atlas || !s.bg || s.atlas->isNull() || s.bg->isNull() || s.zoom <= 0 ||
        size.isEmpty())
        return;
    scene_ = &s;
    const double z = s.zoom;
    // From here on the view is measured in world pixels around the camera: 1280 view pixels at
    // zoom 4 are 320 world pixels, so left is camX - 160.
    const double viewW = size.width() / z, viewH = size.height() / z;
    const double left = s.camX - viewW / 2, top = s.camY - viewH / 2;
    const bool smooth = z < 1;
    lastOffscreen_ = z >= kOffscreenZoom;
    if (lastOffscreen_) {
        // The frame on screen will no longer match the kept one, so the next kept paint must start
        // from nothing.
        kept_.valid = false;
        // The layer starts at the whole pixel at or before left, so it needs room for the part cut
        // off there and for a partial pixel at the far side. With left 10.6 and a width of 320 the
        // view ends at 330.6, and 322 pixels from 10 reach 332.
        const QSize imgSize(int(std::ceil(viewW + 2)), int(std::ceil(viewH + 2)));
        QImage *layer = nullptr;
        if (s.v3State) {
            // The layer is held in the state and reused while its size stays the same. Its old
            // content, or the undefined content of a new image, is cleared by the fill below.
            if (!s.v3State->layerImage || s.v3State->layerImage->size() != imgSize)
                s.v3State->layerImage = QImage(imgSize, QImage::Format_ARGB32_Premultiplied);
            layer = &*s.v3State->layerImage;
        }
        QImage own;
        if (!layer) {
            own = QImage(imgSize, QImage::Format_ARGB32_Premultiplied);
            layer = &own;
        }
        layer->fill(Qt::transparent);
        {
            QPainter lp(layer);
            // Shifting by whole pixels keeps items with whole coordinates on the layer's pixel
            // grid. The fraction of the scroll is put back when the layer is scaled onto the view.
            lp.translate(-std::floor(left), -std::floor(top));
            world(lp, s, left, top, viewW, viewH, false);
        }
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The offset restores the fraction that floor removed: with left 10.6 at zoom 4 the layer
        // starts at -2.4 view pixels. Scrolling therefore moves in steps finer than one world
        // pixel while the art itself stays on the grid.
        p.drawImage(QRectF((std::floor(left) - left) * z, (std::floor(top) - top) * z, layer->width() * z,
                           layer->height() * z),
                    *layer);
        p.restore();
    } else if (!paintKept(p, size, s, left, top, viewW, viewH)) {
        kept_.valid = false;
        p.save();
        p.scale(z, z);
        p.translate(-left, -top);
        world(p, s, left, top, viewW, viewH, smooth);
        p.restore();
    }
    // The hooks get a painter without the world's scale and shift, since each route restores it
    // first. They are given left, top and zoom to place things themselves.
    if (labels)
        labels(p, size, left, top, z);
    if (screenOverlay)
        screenOverlay(p, size, left, top, z);
    // The scene belongs to the caller, so the pointer must not outlive this call.
    scene_ = nullptr;
}

// Draws the world layer by layer through a painter already set to world coordinates. Compose must
// come before the batch, because it refills the queue the batch draws. Lights follow the veil so
// that glows brighten the darkened picture and are not dimmed by it. The dusk tint then covers
// everything but the overlay. The kept route repeats this order in drawKept, so a change here is
// needed there too.
void OfficePainter::world(QPainter &p, const OfficeScene &s, double left, double top, double viewW, double viewH,
                          bool smooth) {
    const double right = left + viewW, bottom = top + viewH;
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    sky(p, s, left, top, viewW);
    background(p, s, left, top, right, bottom);
    compose(s, left, top, right, bottom);
    batch_.draw(p, *s.atlas, s.baked->rects, queue_);
    veil(p, s);
    lights(p, s);
    dusk(p, s, left, top, viewW, viewH);
    if (worldOverlay)
        worldOverlay(p, s.t);
}

// Sky and the skylines above the building.
void OfficePainter::sky(QPainter &p, const OfficeScene &s, double left, double top, double viewW) {
    // The sky lies at the top of the world. Once the view starts at or below the skyline's height,
    // none of it can be seen.
    if (!(top < kSkylineHeight))
        return;
    const OfficeEnv &env = s.env;
    const double worldW = s.world->W * kOTile;
    const QString upper = mix(mix(QStringLiteral("#0b1230"), QStringLiteral("#4f8fd8"), env.day),
                              QStringLiteral("#5b4a8a"), 0.7 * env.dusk);
    const QString lower = mix(mix(QStringLiteral("#1b2550"), QStringLiteral("#a9d4f5"), env.day),
                              QStringLiteral("#f39a5b"), env.dusk);
    const double x0 = std::max(left, 0.0), bw = std::min(viewW, worldW);
    // Eight bands of 6 pixels make a gradient 48 pixels high. Dividing by 7 lets the weight run
    // from 0 in the first band to 1 in the last.
    for (int k = 0; k < 8; ++k)
        p.fillRect(QRectF(x0, 6 * k, bw, 6), argb(officeColour(mix(upper, lower, k / 7.0))));
    const double g = std::max(left, 0.0);
    const double skyW = s.skyA ? s.skyA->width() : 0;
    // Limits the strip to what the skyline image still has right of g. Without a first image skyW
    // is 0, the width is not positive, and both skylines are left out.
    const double gw = std::min(viewW, skyW - g);
    if (gw > 0) {
        const QRectF r(g, 0, gw, kSkylineHeight);
        // The two skylines cross-fade with the day value: at 0.25 the first is drawn at 0.75 and
        // the second over it at 0.25. A skyline with no weight is not drawn at all.
        if (s.skyA && 1 - env.day > 0) {
            p.setOpacity(1 - env.day);
            p.drawImage(r, *s.skyA, r);
        }
        if (s.skyB && env.day > 0) {
            p.setOpacity(env.day);
            p.drawImage(r, *s.skyB, r);
        }
        p.setOpacity(1);
    }
}

// The baked background, what is seen of it.
void OfficePainter::background(QPainter &p, const OfficeScene &s, double left, double top, double right,
                               double bottom) {
    // Two extra pixels around the view keep the edge of the copied part out of sight, and the
    // clamping keeps the source inside the image. Source and target are the same rectangle because
    // background pixels are world pixels.
    const double x0 = std::max(std::floor(left) - 2, 0.0), y0 = std::max(std::floor(top) - 2, 0.0);
    const double x1 = std::min<double>(s.bg->width(), right + 2), y1 = std::min<double>(s.bg->height(), bottom + 2);
    if (x1 - x0 > 0 && y1 - y0 > 0) {
        const QRectF r(x0, y0, x1 - x0, y1 - y0);
        p.drawImage(r, *s.bg, r);
    }
}

// Night: the veil, or the tint of the technical rooms by day.
void OfficePainter::veil(QPainter &p, const OfficeScene &s) {
    const OWorld &w = *s.world;
    // The same threshold decides in paintKept whether a veil image is kept. The two must agree,
    // because drawKept calls this function just for the case below the threshold and expects the
    // room tint. Without a state, darkness draws nothing here.
    if (s.env.dark >= 0.02) {
        if (s.v3State) {
            const QImage &veil = s.v3State->veil(w, s.env.dark, s.t);
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(QRectF(0, 0, w.W * kOTile, kOWorldH * kOTile), veil);
            p.restore();
        }
    } else {
        const QColor tint(6, 8, 22, int(std::lround(0.3 * 255)));
        for (const ORoom &room : w.rooms)
            if (room.dark)
                p.fillRect(QRectF(room.x * kOTile, room.y * kOTile, room.w * kOTile, room.h * kOTile), tint);
    }
}

namespace {

// The dusk tint's opacity in 256ths, the steps the raster engine blends in.
int duskAlpha(double dusk) { return dusk > 0.05 ? int(0.35 * dusk * 256) : -1; }

} // namespace

void OfficePainter::dusk(QPainter &p, const OfficeScene &s, double left, double top, double viewW, double viewH) {
    // The opacity is cut to whole 256ths: a dusk of 0.5 gives 0.35 * 0.5 * 256 = 44.8, so 44. A
    // dusk of 0.05 or less gives -1 and no tint.
    const int alpha = duskAlpha(s.env.dusk);
    if (alpha < 0)
        return;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SoftLight);
    p.setOpacity(alpha / 256.0);
    p.fillRect(QRectF(left, top, viewW, viewH), QColor(255, 140, 60));
    p.restore();
}

// --- the kept world ----------------------------------------------------------

namespace {

// Numbers are compared exactly, since even a small difference can change pixels. The name comes
// last because it is the dearest test.
bool sameItem(const OfficeItem &a, const OfficeItem &b) {
    return a.x == b.x && a.y == b.y && a.colour == b.colour && a.w == b.w && a.h == b.h && a.scale == b.scale &&
           a.name == b.name;
}

// Marks where `was` and `now` differ: the bounds of every item left out of
// a greedy in-order matching of equal items. Outside the marks, each pixel
// is covered by the same items in the same order in both lists. The bounds
// of `now` are filled in: a matched item's are those it had before.
void markChanges(const std::vector<OfficeItem> &was, const std::vector<QRect> &wasAt,
                 const std::vector<OfficeItem> &now, std::vector<QRect> &nowAt,
                 const std::function<QRect(const OfficeItem &)> &boundsOf, const std::function<void(const QRect &)> &mark) {
    // Bounds the search after a mismatch. An equal item farther away than this is treated as
    // changed, which costs some extra redrawing but does not leave stale pixels.
    constexpr std::size_t kLook = 48;
    const std::size_t n = was.size(), m = now.size();
    nowAt.resize(m);
    const auto fresh = [&](std::size_t j) {
        nowAt[j] = boundsOf(now[j]);
        mark(nowAt[j]);
    };
    std::size_t i = 0, j = 0;
    while (i < n && j < m) {
        // The old bounds can be reused because this runs only while zoom, place and atlas are the
        // same as in the last frame.
        if (sameItem(was[i], now[j])) {
            nowAt[j++] = wasAt[i++];
            continue;
        }
        std::size_t skipWas = 0, skipNow = 0;
        // Looks for the nearest place where the lists agree again, trying a removal before an
        // insertion at the same distance. From A B C to A C, the item after B equals C, so B is
        // marked as removed and C matches next. From A C to A B C, B is the one marked, as new.
        for (std::size_t d = 1; d <= kLook; ++d) {
            if (i + d < n && sameItem(was[i + d], now[j])) {
                skipWas = d;
                break;
            }
            if (j + d < m && sameItem(was[i], now[j + d])) {
                skipNow = d;
                break;
            }
        }
        // Neither item turns up again nearby, as when a sprite moves. Its old place and its new
        // place are both marked, and both lists step on by one.
        if (!skipWas && !skipNow) {
            mark(wasAt[i++]);
            fresh(j++);
        }
        for (; skipWas > 0; --skipWas)
            mark(wasAt[i++]);
        for (; skipNow > 0; --skipNow)
            fresh(j++);
    }
    for (; i < n; ++i)
        mark(wasAt[i]);
    for (; j < m; ++j)
        fresh(j);
}

} // namespace

// The view pixels an item may touch, measured with kept_.zoom, left and top, so those must already
// hold this frame's values. An unknown sprite or an item without area gives an empty rectangle,
// which marks no cell and is not picked for a clip.
QRect OfficePainter::screenBounds(const OfficeItem &item, const OfficeScene &s) const {
    double w = item.w, h = item.h;
    static const QString kWhite = QStringLiteral("white");
    if (item.name != kWhite) {
        const auto it = s.baked->rects.find(item.name);
        if (it == s.baked->rects.end())
            return {};
        w = it->second.w * item.scale;
        h = it->second.h * item.scale;
    }
    if (!(w > 0 && h > 0))
        return {};
    const double z = kept_.zoom;
    // Two pixels more on each side: what smooth filtering and rounding touch.
    const double x0 = std::floor((item.x - kept_.left) * z) - 2, y0 = std::floor((item.y - kept_.top) * z) - 2;
    const double x1 = std::ceil((item.x + w - kept_.left) * z) + 2, y1 = std::ceil((item.y + h - kept_.top) * z) + 2;
    // Keeps the coordinates in a range that converts to int safely. Items wholly beyond it are
    // dropped, and larger ones are cut to it.
    constexpr double kFar = 1 << 24;
    if (x1 < -kFar || y1 < -kFar || x0 > kFar || y0 > kFar)
        return {};
    // This QRect constructor includes its second corner, hence the -1. An item 8 wide at 110.25,
    // with left 100 and zoom 2, spans 20.5 to 36.5; rounded out and widened by two that is 18 to
    // 39, so the last pixel is 38.
    return QRect(QPoint(int(std::max(x0, -kFar)), int(std::max(y0, -kFar))),
                 QPoint(int(std::min(x1, kFar)) - 1, int(std::min(y1, kFar)) - 1));
}

// Brings the kept frame up to date and copies it to the canvas. It returns false before touching
// any kept state if the canvas or scene does not suit, and the caller then draws directly.
bool OfficePainter::paintKept(QPainter &p, QSizeF size, const OfficeScene &s, double left, double top, double viewW,
                              double viewH) {
    const QPaintDevice *device = p.device();
    // The finished frame is copied over the canvas at its origin without blending. That equals the
    // direct pass only with an opaque ground, a plain painter and no clip, transform or opacity
    // from outside.
    if (!s.ground || s.ground->alpha() != 255 || !s.v3State || !device || !p.worldTransform().isIdentity() ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1 || p.hasClipping())
        return false;
    // With a whole ratio each view pixel is an exact block of device pixels, so the edges of the
    // redrawn cells and the image copies do not fall between pixels.
    const qreal dpr = device->devicePixelRatio();
    if (dpr < 1 || dpr != std::floor(dpr))
        return false;
    const QSize logical(int(std::ceil(size.width())), int(std::ceil(size.height())));
    const QSize dev(int(logical.width() * dpr), int(logical.height() * dpr));
    const double z = s.zoom;
    const bool smooth = z < 1;
    const OfficeEnv &env = s.env;
    Kept &k = kept_;
    hints_ = p.renderHints();
    // Makes the image anew if its size or ratio is wrong. New content is undefined, so each user
    // has to fill it or redraw it whole.
    const auto sized = [&](QImage &img) {
        if (img.size() != dev || img.devicePixelRatio() != dpr) {
            img = QImage(dev, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
        }
    };
    // A painter with the transform and hints of the direct pass, so that a kept layer lines up
    // with the sprites. It must be destroyed before the image is read; the callers let it end with
    // its block or statement.
    const auto worldPainter = [&](QImage &img) {
        auto on = std::make_unique<QPainter>(&img);
        on->setRenderHints(hints_);
        on->scale(z, z);
        on->translate(-left, -top);
        on->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        return on;
    };

    // The sky and the background, drawn again only when the view moves.
    const qint64 skyA = s.skyA ? s.skyA->cacheKey() : 0, skyB = s.skyB ? s.skyB->cacheKey() : 0;
    // Everything the sky and background depend on, the canvas size and the light of day included.
    // The veil, the light map and the remembered item bounds rely on the same place and zoom, so a
    // change here renews them as well.
    const bool sameBase = k.valid && k.size == dev && k.dpr == dpr && k.zoom == z && k.left == left && k.top == top &&
                          k.day == env.day && k.dusk == env.dusk && k.ground == s.ground->rgba() && k.world == s.world &&
                          k.bg == s.bg->cacheKey() && k.skyA == skyA && k.skyB == skyB;
    // Another atlas leaves the background as it was, but any sprite may look different, so no part
    // of the old frame can stay.
    bool whole = !sameBase || k.atlas != s.atlas->cacheKey();
    if (!sameBase) {
        sized(k.base);
        // Starting from the opaque ground makes the whole frame opaque, which the unblended copy
        // at the end depends on.
        k.base.fill(*s.ground);
        k.size = dev;
        k.dpr = dpr;
        k.zoom = z;
        k.left = left;
        k.top = top;
        k.day = env.day;
        k.dusk = env.dusk;
        k.ground = s.ground->rgba();
        k.world = s.world;
        k.bg = s.bg->cacheKey();
        k.skyA = skyA;
        k.skyB = skyB;
        const auto on = worldPainter(k.base);
        sky(*on, s, left, top, viewW);
        background(*on, s, left, top, left + viewW, top + viewH);
    }
    k.atlas = s.atlas->cacheKey();

    // The veil and the light map, each as the frame blends it; both are made
    // again at most once a second, mostly the same as before.
    const bool veiled = env.dark >= 0.02;
    if (veiled) {
        const QImage &now = s.v3State->veil(*s.world, env.dark, s.t);
        // The keys are compared first because that is cheap. An image made again has a new key
        // even if its pixels are the same, so the pixels decide before a whole redraw is asked
        // for.
        if (!sameBase || !k.veiled || (k.veilFrom.cacheKey() != now.cacheKey() && k.veilFrom != now)) {
            sized(k.veil);
            k.veil.fill(Qt::transparent);
            veil(*worldPainter(k.veil), s);
            k.veilFrom = now;
            whole = true;
        }
    } else {
        // Leaving the night changes pixels across the view, so the frame is redrawn once and the
        // veil images are let go.
        whole = whole || k.veiled;
        k.veil = QImage();
        k.veilFrom = QImage();
    }
    k.veiled = veiled;
    // The callback queues and draws through glows_, and may run inside this call. It therefore has
    // to come before the moving glows are gathered below.
    const QImage &map = s.v3State->lightmap(*s.world, [&](QPainter &on) { staticGlows(on, s); }, s.t);
    if (!sameBase || (k.lightFrom.cacheKey() != map.cacheKey() && k.lightFrom != map)) {
        sized(k.light);
        k.light.fill(Qt::transparent);
        drawLightmap(*worldPainter(k.light), s, map);
        k.lightFrom = map;
        whole = true;
    }
    const int alpha = duskAlpha(env.dusk);
    whole = whole || alpha != k.duskAlpha;
    k.duskAlpha = alpha;

    // The queue is built in full even if little has changed, since the comparison needs the
    // complete list.
    compose(s, left, top, left + viewW, top + viewH);
    glows_.clear();
    dynamicGlows(s);
    // The moving glows are taken out of glows_ because drawKept fills that member for each clip
    // and drawGlows empties it.
    std::vector<OfficeItem> glows;
    glows.swap(glows_);
    std::vector<QRect> queueAt, glowsAt;
    // Borrows last frame's buffers to save allocating them again; they are handed back after
    // drawing.
    queueAt.swap(queueAt_);
    glowsAt.swap(glowsAt_);
    // A whole redraw does not look at the bounds, but the next frame's comparison will, so they
    // are worked out here too.
    const auto allBounds = [&] {
        queueAt.clear();
        for (const OfficeItem &item : queue_)
            queueAt.push_back(screenBounds(item, s));
        glowsAt.clear();
        for (const OfficeItem &item : glows)
            glowsAt.push_back(screenBounds(item, s));
    };

    // No fill is needed: a new size or ratio also makes sameBase false, so a fresh frame is drawn
    // whole.
    sized(k.frame);
    QPainter fp(&k.frame);
    fp.setRenderHints(hints_);
    if (whole || !k.valid) {
        allBounds();
        drawKept(fp, s, nullptr, queue_, queueAt, glows, glowsAt, left, top, viewW, viewH);
    } else {
        // The changes, on a grid of cells; then each cell row's runs, grown
        // until no smoothly filtered sprite starts left of the run it is
        // drawn in, since such a sprite's pixels depend on where its
        // drawing starts.
        constexpr int kCell = 32;
        // Rounds up so that a partial cell at the edge counts: a view 801 wide has 26 columns of
        // 32, one 800 wide has 25.
        const int cols = (logical.width() + kCell - 1) / kCell, rows = (logical.height() + kCell - 1) / kCell;
        std::vector<char> cells(std::size_t(std::max(cols * rows, 0)), 0);
        const QRect screen(QPoint(0, 0), logical);
        std::size_t marked = 0;
        const auto mark = [&](const QRect &r) {
            // Cutting to the screen first keeps the cell indexes inside the grid.
            const QRect c = r.intersected(screen);
            if (c.isEmpty())
                return;
            for (int y = c.top() / kCell; y <= c.bottom() / kCell; ++y)
                for (int x = c.left() / kCell; x <= c.right() / kCell; ++x) {
                    char &cell = cells[std::size_t(y * cols + x)];
                    // Counts a cell the first time it is marked, so overlapping changes do not
                    // inflate the total compared below.
                    marked += cell == 0;
                    cell = 1;
                }
        };
        const auto boundsOf = [&](const OfficeItem &item) { return screenBounds(item, s); };
        markChanges(k.queue, k.queueAt, queue_, queueAt, boundsOf, mark);
        markChanges(k.glows, k.glowsAt, glows, glowsAt, boundsOf, mark);
        // In each cell row where a sprite already meets a marked cell, marks the rest of its cells
        // in that row and tells whether that added any. A sprite over columns 3 to 5 with column 5
        // marked adds 3 and 4. Solid squares are exempt, as their pixels do not depend on where
        // drawing starts.
        const auto grow = [&](const OfficeItem &item, const QRect &at) {
            if (item.name == QLatin1String("white"))
                return false;
            const QRect c = at.intersected(screen);
            if (c.isEmpty())
                return false;
            bool grew = false;
            const int x0 = c.left() / kCell, x1 = c.right() / kCell;
            for (int y = c.top() / kCell; y <= c.bottom() / kCell; ++y) {
                char *row = &cells[std::size_t(y * cols)];
                if (std::find(row + x0, row + x1 + 1, 1) == row + x1 + 1)
                    continue;
                for (int x = x0; x <= x1; ++x) {
                    grew = grew || row[x] == 0;
                    marked += row[x] == 0;
                    row[x] = 1;
                }
            }
            return grew;
        };
        // A newly marked cell can reach further sprites, so the lists are gone through until
        // nothing grows. If the sixteenth round still grows, every cell is counted as marked,
        // which leads to a whole redraw.
        for (int round = 0; marked > 0 && round < 16; ++round) {
            bool grew = false;
            // The call stands left of the || so that it runs even when an earlier item has already
            // grown.
            for (std::size_t i = 0; i < queue_.size(); ++i)
                grew = grow(queue_[i], queueAt[i]) || grew;
            for (std::size_t i = 0; i < glows.size(); ++i)
                grew = grow(glows[i], glowsAt[i]) || grew;
            if (!grew)
                break;
            if (round == 15)
                marked = cells.size();
        }
        // Above three fifths of the cells, one whole redraw replaces the many clipped ones: with
        // 500 cells that is from 301 on. With no cell marked, neither branch runs and the old
        // frame is shown again.
        if (marked * 5 > cells.size() * 3) {
            drawKept(fp, s, nullptr, queue_, queueAt, glows, glowsAt, left, top, viewW, viewH);
        } else if (marked > 0) {
            // What reaches into a marked cell, in order.
            const auto touches = [&](const QRect &at) {
                const QRect c = at.intersected(screen);
                if (c.isEmpty())
                    return false;
                for (int y = c.top() / kCell; y <= c.bottom() / kCell; ++y)
                    for (int x = c.left() / kCell; x <= c.right() / kCell; ++x)
                        if (cells[std::size_t(y * cols + x)])
                            return true;
                return false;
            };
            // Filtered once here, so the clips below search a short list. The order is kept
            // because it decides what covers what.
            std::vector<OfficeItem> items, lit;
            std::vector<QRect> itemsAt, litAt;
            for (std::size_t i = 0; i < queue_.size(); ++i)
                if (touches(queueAt[i])) {
                    items.push_back(queue_[i]);
                    itemsAt.push_back(queueAt[i]);
                }
            for (std::size_t i = 0; i < glows.size(); ++i)
                if (touches(glowsAt[i])) {
                    lit.push_back(glows[i]);
                    litAt.push_back(glowsAt[i]);
                }
            // Runs of one row, joined with the same run of the rows below.
            std::vector<QRect> runs;
            // Runs that ended in the row above and may still grow downwards. They are held as
            // indexes because runs can move its elements when it grows.
            std::vector<std::size_t> open, next;
            for (int y = 0; y < rows; ++y) {
                next.clear();
                for (int x = 0; x < cols;) {
                    if (!cells[std::size_t(y * cols + x)]) {
                        ++x;
                        continue;
                    }
                    int end = x;
                    while (end + 1 < cols && cells[std::size_t(y * cols + end + 1)])
                        ++end;
                    const QRect run(x * kCell, y * kCell, (end - x + 1) * kCell, kCell);
                    // Joining asks for the same left and right edges, so the result stays a
                    // rectangle: cells 2 to 4 marked in two rows become one clip of 96 by 64.
                    // Another width starts a new run.
                    const auto joined = std::find_if(open.begin(), open.end(), [&](std::size_t i) {
                        return runs[i].left() == run.left() && runs[i].right() == run.right();
                    });
                    if (joined != open.end()) {
                        runs[*joined].setBottom(run.bottom());
                        next.push_back(*joined);
                    } else {
                        next.push_back(runs.size());
                        runs.push_back(run);
                    }
                    x = end + 1;
                }
                open.swap(next);
            }
            // Each marked cell lies in exactly one run, so no area is drawn twice.
            for (const QRect &r : runs) {
                const QRect clip = r.intersected(screen);
                drawKept(fp, s, &clip, items, itemsAt, lit, litAt, left, top, viewW, viewH);
            }
        }
    }
    // The painter must let go of the frame before it is copied to the canvas.
    fp.end();
    // Remembers what the frame now shows for the next comparison. The swaps give the new bounds to
    // the kept state and put the old buffers back as scratch.
    k.queue = queue_;
    k.queueAt.swap(queueAt);
    queueAt_.swap(queueAt);
    k.glows = std::move(glows);
    k.glowsAt.swap(glowsAt);
    glowsAt_.swap(glowsAt);
    k.valid = true;

    // The kept world is opaque: copied, not blended.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), k.frame);
    p.restore();
    // The overlay is drawn onto the canvas and not into the frame, so it can change each time
    // without marking cells.
    if (worldOverlay) {
        p.save();
        p.scale(z, z);
        p.translate(-left, -top);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        worldOverlay(p, s.t);
        p.restore();
    }
    return true;
}

// The kept world, whole or inside `clip` (view pixels): the calls of the
// direct pass, with the background, the veil and the light map from their
// images, and only the items that reach into the clip.
void OfficePainter::drawKept(QPainter &fp, const OfficeScene &s, const QRect *clip, const std::vector<OfficeItem> &items,
                             const std::vector<QRect> &itemsAt, const std::vector<OfficeItem> &glows,
                             const std::vector<QRect> &glowsAt, double left, double top, double viewW, double viewH) {
    const Kept &k = kept_;
    // Without a clip this passes the list through. With one it fills part_, so the returned
    // reference holds only until the next pick; the queue is drawn before the glows are picked for
    // that reason.
    const auto pick = [&](const std::vector<OfficeItem> &items, const std::vector<QRect> &at) -> const std::vector<OfficeItem> & {
        if (!clip)
            return items;
        part_.clear();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (at[i].intersects(*clip))
                part_.push_back(items[i]);
        return part_;
    };
    fp.save();
    if (clip)
        fp.setClipRect(*clip);
    // Copying in Source mode wipes the old pixels inside the clip. Blended layers such as the
    // light can then be added again without piling up.
    fp.setRenderHint(QPainter::SmoothPixmapTransform, false);
    fp.setCompositionMode(QPainter::CompositionMode_Source);
    fp.drawImage(QPointF(0, 0), k.base);
    fp.setCompositionMode(QPainter::CompositionMode_SourceOver);

    fp.save();
    fp.scale(k.zoom, k.zoom);
    fp.translate(-left, -top);
    fp.setRenderHint(QPainter::SmoothPixmapTransform, k.zoom < 1);
    batch_.draw(fp, *s.atlas, s.baked->rects, pick(items, itemsAt));
    // By day the tint of the technical rooms is painted directly. By night the kept veil below
    // takes its place, so that the two do not both apply.
    if (!k.veiled)
        veil(fp, s);
    fp.restore();

    if (k.veiled)
        fp.drawImage(QPointF(0, 0), k.veil);
    // The light map layer was drawn on transparent black, so adding it here gives the same sum as
    // adding the map to the world directly.
    fp.setCompositionMode(QPainter::CompositionMode_Plus);
    fp.drawImage(QPointF(0, 0), k.light);
    fp.setCompositionMode(QPainter::CompositionMode_SourceOver);

    fp.scale(k.zoom, k.zoom);
    fp.translate(-left, -top);
    fp.setRenderHint(QPainter::SmoothPixmapTransform, k.zoom < 1);
    // Takes a copy of the picked glows, since drawGlows clears the member when it is done.
    glows_ = pick(glows, glowsAt);
    drawGlows(fp, s);
    dusk(fp, s, left, top, viewW, viewH);
    fp.restore();
}

// Rebuilds queue_ for the given world rectangle. The edges are stored first because the steps
// below use them to leave out what is not in view. The order of the calls is the drawing order:
// wall items, elevators, shadows, things sorted by depth, particles and finally the markers.
void OfficePainter::compose(const OfficeScene &s, double left, double top, double right, double bottom) {
    scene_ = &s;
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    queue_.clear();
    windows(s);
    signs(s);
    if (top - 40 < kSkylineHeight)
        elevators(s);
    // Shadows are queued before the depth pass, so no actor's shadow falls on top of another
    // actor.
    for (const OActorPtr &a : s.sim->actors)
        if (a->visible && !culled(a->x - 10, a->x + 10, a->y - 30, a->y + 4))
            _spr(QStringLiteral("shadow"), a->x - 5, a->y - 3, 0x47140F1E);
    depthPass(s);
    particles(*s.sim);
    markers(s);
}

void OfficePainter::windows(const OfficeScene &s) {
    for (const OWindow &win : s.world->windows) {
        if (!win.south || culled(win.x, win.x + win.w, win.y, win.y + win.h))
            continue;
        const double light = win.room ? win.room->light : 0;
        // A lit room shows more strongly the darker it is: light 1 at darkness 0.5 gives 0.7, and
        // the value stops at 1. A window without a room counts as unlit.
        const double a = std::min(light * s.env.dark * 1.4, 1.0);
        _rect(win.x, win.y, win.w, win.h, mix(QStringLiteral("#27324a"), QStringLiteral("#ffd98a"), a));
        _rect(win.x + 2, win.y + 1, 3, win.h - 2, QStringLiteral("rgba(255,255,255,.18)"));
    }
}

void OfficePainter::signs(const OfficeScene &s) {
    const OfficeEnv &env = s.env;
    for (const OWallDecor &d : s.world->wallDecor) {
        // A decoration without a width is taken as 30 pixels wide for this test, the same width
        // sign uses.
        if (culled(d.x, d.x + d.ww.value_or(30), d.y, d.y + 40))
            continue;
        if (d.kind == QLatin1String("screen")) {
            _screen(d, *s.sim, s.t);
        } else if (d.kind == QLatin1String("clock")) {
            _spr(QStringLiteral("wallclock"), d.x, d.y);
            _clock(5, env.hour, env.minute, env.second, d.x + 6, d.y + 6);
        } else if (d.kind == QLatin1String("bigclock")) {
            _spr(QStringLiteral("bigclock"), d.x, d.y);
            _clock(11, env.hour, env.minute, env.second, d.x + 14, d.y + 14);
        } else if (d.kind == QLatin1String("sign")) {
            sign(s, d);
        } else if (d.kind == QLatin1String("tickets")) {
            const double ww = d.ww.value_or(26);
            _rect(d.x, d.y, ww, 18, QStringLiteral("#8a6a4a"));
            _rect(d.x + 1, d.y + 1, ww - 2, 16, QStringLiteral("#d9c8a8"));
            _text(QStringLiteral("OK"), d.x + 8, d.y + 6, QStringLiteral("#3f9a5a"));
        }
    }
}

namespace {

// Gives the text of a field, and an empty string if the value is not an object or the field is
// absent or null, so callers need one test for all of these.
QString textOf(const Json &map, const char *key) {
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    return jsonText(*it);
}

// The bake's name piece of an optional value: its text, "" when absent.
QString namePiece(const std::optional<int> &v) { return v ? QString::number(*v) : QString(); }
QString namePiece(const std::optional<QString> &v) { return v.value_or(QString()); }

} // namespace

void OfficePainter::sign(const OfficeScene &s, const OWallDecor &d) {
    // The name uses the raw optional values, not the default width: without a width and with
    // colour #abc it is "sign::#abc". It has to equal the bake's name, or the batch skips the
    // board.
    _spr(QStringLiteral("sign:") + namePiece(d.ww) + u':' + namePiece(d.color), d.x, d.y);
    const int ww = d.ww.value_or(30);
    const int n = ww < 41 ? 4 : 11;
    const ORoom *room = d.room;
    if (!room)
        return;
    static const QString kInk = QStringLiteral("#2b2f3b");
    // The room's key is shortened to fit: "game:star-run" becomes "STAR RUN" on a wide sign and
    // "STAR" on one narrower than 41 pixels.
    if (room->game) {
        QString name = textOf(*room->game, "key");
        if (name.startsWith(QLatin1String("game:")))
            name.remove(0, 5);
        name.replace(u'-', u' ').replace(u'_', u' ');
        name = name.toUpper().left(n);
        _text(name, d.x + 6, d.y + 4, kInk);
        const auto entry = s.sim->games.find(room->key);
        QString version;
        bool fireworks = false;
        if (entry != s.sim->games.end()) {
            version = textOf(entry->second, "version");
            const auto fw = entry->second.is_object() ? entry->second.find("fireworks") : entry->second.end();
            fireworks = entry->second.is_object() && fw != entry->second.end() && fw->is_boolean() && fw->get<bool>();
        }
        // The simulation's version comes first, and the room's own fills in when that is absent or
        // empty.
        if (version.isEmpty())
            version = textOf(*room->game, "version");
        // Keeps digits and dots, five characters at most: "v1.2.3" becomes "1.2.3". At 4 pixels a
        // character it is set to end 3 pixels before the right edge.
        QString digits;
        for (QChar c : version)
            if (c.isDigit() || c == u'.')
                digits += c;
        digits = digits.left(5);
        if (ww > 40 && !digits.isEmpty())
            _text(digits, d.x + ww - 3 - 4 * digits.size(), d.y + 4,
                  fireworks ? QStringLiteral("#d64545") : QStringLiteral("#3a7bd5"));
    } else if (room->product) {
        QString count;
        const Json *record = nullptr;
        if (s.v3 && s.v3->presence) {
            const auto &rooms = s.v3->presence->roomEntries;
            const auto it = rooms.find(room->key);
            if (it != rooms.end())
                record = &it->second;
        }
        // A presence record wins even if it has no online value, which shows as a dash. Without a
        // record the number of listed clients is shown, or 0 if there is no such list.
        if (record) {
            count = textOf(*record, "online");
            if (count.isEmpty())
                count = QStringLiteral("—");
        } else {
            const auto clients = room->product->is_object() ? room->product->find("clients") : room->product->end();
            count = QString::number(room->product->is_object() && clients != room->product->end() && clients->is_array()
                                        ? clients->size()
                                        : 0);
        }
        QString name = textOf(*room->product, "key");
        name.replace(u'_', u' ');
        name = name.toUpper().left(n);
        _text(name, d.x + 6, d.y + 4, kInk);
        _text(count, d.x + ww - 3 - 4 * count.size(), d.y + 4, QStringLiteral("#d64545"));
    }
}

void OfficePainter::elevators(const OfficeScene &s) {
    const OSim &sim = *s.sim;
    if (!(bottom_ + 8 > 14))
        return;
    for (const OElevator &e : s.world->elevators) {
        const double x = e.x;
        if (!(x < right_ + 8 && x + 36 > left_ - 8))
            continue;
        _spr(QStringLiteral("elevator"), x, 16);
        const double door = std::clamp(e.door, 0.0, 1.0);
        const int number = std::max<int>(officeRound(e.car), 1);
        const quint32 numberColour = officeColour(e.dwell > 0 ? QStringLiteral("#ff9f43") : QStringLiteral("#5af27a"));
        if (sim.elevatorsReady) {
            // The opening moves in sixths: a door at 0.4 rounds to 2 of 6, so each leaf is pulled
            // back 5 pixels and 10 of its 15 stay visible.
            const double r = officeRound(door * 6) / 6.0;
            const int sgap = officeRound(r * 15);
            std::vector<const OActor *> riders;
            for (const OActorPtr &a : sim.actors) {
                // A rider is someone travelling from or to this elevator, or just arriving with
                // it. Any rider lights the cabin even behind closed doors.
                const bool rides = a->ride && (a->ride->fromLift == &e || a->ride->toLift == &e);
                if (rides || a->arriveLift == &e)
                    riders.push_back(a.get());
            }
            const bool lit = r > 0 || !riders.empty();
            _rect(x + 3, 23, 30, 25, lit ? QStringLiteral("#fff1c9") : QStringLiteral("#c9b98f"));
            if (lit) {
                _rect(x + 5, 23, 26, 1, QStringLiteral("#ffffff"));
                _rect(x + 3, 45, 30, 3, QStringLiteral("#d8c79c"));
            }
            if (r > 0) {
                // Up to three riders stand facing out, 9 pixels apart, and a single one is moved 6
                // pixels towards the middle. They are queued before the leaves, which then cover
                // them while the door is partly open.
                const int k = charPoseIndex(QStringLiteral("down"), QStringLiteral("stand"), 0, 0);
                for (std::size_t i = 0; i < riders.size() && i < 3; ++i) {
                    const OActor &a = *riders[i];
                    const QString key = a.charId ? *a.charId
                                                 : (a.kind == QLatin1String("agent") ? QStringLiteral("a") : QStringLiteral("p")) +
                                                       QString::number(a.id);
                    _spr(QStringLiteral("ch:%1:%2").arg(key).arg(k), x + 4 + 9 * double(i) + (riders.size() == 1 ? 6 : 0), 22);
                }
            }
            _rect(x + 3, 23, 15 - sgap, 25, QStringLiteral("#aab4c3"));
            _rect(x + 18 + sgap, 23, 15 - sgap, 25, QStringLiteral("#aab4c3"));
            if (15 - sgap > 0) {
                _rect(x + 17 - sgap, 23, 1, 25, QStringLiteral("#7d8798"));
                _rect(x + 18 + sgap, 23, 1, 25, QStringLiteral("#7d8798"));
                _rect(x + 4, 24, std::max(13 - sgap, 0), 1, 0x59FFFFFF);
            }
            _rect(x + 9, 15, 19, 7, QStringLiteral("#141822"));
            _text(QString::number(number), x + 11, 16, numberColour);
            const quint32 on = officeColour(QStringLiteral("#ffcf5a")), off = officeColour(QStringLiteral("#3a3f4c"));
            const quint32 up = e.moving >= 1 ? on : off, down = e.moving < 0 ? on : off;
            _rect(x + 19, 16, 1, 1, up);
            _rect(x + 18, 17, 3, 1, up);
            _rect(x + 17, 18, 5, 1, up);
            _rect(x + 22, 18, 5, 1, down);
            _rect(x + 23, 19, 3, 1, down);
            _rect(x + 24, 20, 1, 1, down);
            // With the door shut the riders cannot be seen, so up to four small marks on the
            // display stand for them.
            if (r == 0)
                for (std::size_t i = 0; i < riders.size() && i < 4; ++i)
                    _rect(x + 12 + 3 * double(i), 20, 2, 1, QStringLiteral("#ffe08a"));
        } else {
            const int sgap = officeRound(door * 15);
            _rect(x + 3, 23, 30, 25, QStringLiteral("#ffe9b8"));
            _rect(x + 3, 23, 15 - sgap, 25, QStringLiteral("#aab4c3"));
            _rect(x + 18 + sgap, 23, 15 - sgap, 25, QStringLiteral("#aab4c3"));
            _rect(x + 17 - sgap, 23, 1, 25, QStringLiteral("#7d8798"));
            _rect(x + 18 + sgap, 23, 1, 25, QStringLiteral("#7d8798"));
            _text(QString::number(number), x + 15, 16, numberColour);
        }
    }
}

// Draws an actor with x at its middle and y at its feet, on whole pixels. Without a character id
// the sprite name is built from the kind and number, as for elevator riders. A seated actor's
// chair is queued afterwards and so covers part of the figure.
void OfficePainter::_actor(const OActor &a) {
    const QString key = a.charId ? *a.charId
                                 : (a.kind == QLatin1String("agent") ? QStringLiteral("a") : QStringLiteral("p")) +
                                       QString::number(a.id);
    const int index = charPoseIndex(a.dir, a.pose, a.frame, a.alt);
    _spr(QStringLiteral("ch:%1:%2").arg(key).arg(index), officeRound(a.x - 8), officeRound(a.y - 25));
    if (a.seated && a.chair)
        _spr(QStringLiteral("chair:") + a.chair->color.value_or(QStringLiteral("#3b4a6b")) + QStringLiteral(":4"),
             a.chair->x, a.chair->y);
}

void OfficePainter::drawThing(const Thing &thing, double t) {
    if (const auto *a = std::get_if<const OActor *>(&thing)) {
        _actor(**a);
    } else if (const auto *r = std::get_if<const ORobot *>(&thing)) {
        const ORobot &robot = **r;
        // A forklift picks its sprite by the way it faces, while other robots switch between two
        // frames four times per unit of t.
        if (robot.forklift)
            _spr(robot.face < 0 ? QStringLiteral("forklift:-1") : QStringLiteral("forklift:1"), officeRound(robot.x - 13),
                 officeRound(robot.y - 19));
        else
            _spr(int(std::floor(4 * t)) % 2 == 0 ? QStringLiteral("robot:0") : QStringLiteral("robot:1"),
                 officeRound(robot.x - 7), officeRound(robot.y - 8));
    } else {
        const OCar &car = *std::get<const OCar *>(thing);
        _spr(QStringLiteral("car:%1:%2").arg(car.model).arg(car.dir < 1 ? -1 : 1), officeRound(car.x - 18), officeRound(car.y - 16));
    }
}

// Merges two lists by depth: the moving things, sorted here each frame, and s.depth, which must
// already be in the order officeStaticDepth gives. With actors at 50 and 80 and a desk at 60, the
// desk covers the first actor and is covered by the second.
void OfficePainter::depthPass(const OfficeScene &s) {
    const OSim &sim = *s.sim;
    dyn_.clear();
    for (const OActorPtr &a : sim.actors)
        if (a->visible && !culled(a->x - 10, a->x + 10, a->y - 30, a->y + 4))
            dyn_.emplace_back(a->y, a.get());
    for (const ORobot &r : sim.robots)
        if (!culled(r.x - 13, r.x + 13, r.y - 19, r.y + 3))
            dyn_.emplace_back(r.y, &r);
    for (const OCar &c : sim.cars)
        if (!culled(c.x - 20, c.x + 20, c.y - 20, c.y + 4))
            dyn_.emplace_back(c.y, &c);
    std::sort(dyn_.begin(), dyn_.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    dynAt_ = 0;
    const auto upTo = [&](double d) {
        // The <= puts a moving thing before a static one of the same depth, so the static one
        // covers it.
        while (dynAt_ < dyn_.size() && dyn_[dynAt_].first <= d)
            drawThing(dyn_[dynAt_++].second, s.t);
    };
    if (s.depth) {
        for (const auto &thing : *s.depth) {
            if (const auto *o = std::get_if<const OObj *>(&thing)) {
                const OObj &obj = **o;
                // Skipping an unseen object also skips its upTo call. That is harmless, as the
                // next visible object or the final call draws the things still waiting.
                if (obj.floorDecor || culled(obj.x, obj.x + obj.w.value_or(40), obj.y, obj.y + 60))
                    continue;
                upTo(obj.sortY);
                _object(obj, s.env, sim, s.t);
            } else {
                const ODoor &door = *std::get<const ODoor *>(thing);
                if (culled(door.x, door.x + door.w, door.y, door.y + door.h))
                    continue;
                upTo(door.sortY);
                _door(door);
            }
        }
    }
    // Draws the moving things that stand in front of the last static one, or all of them if there
    // is no static list.
    upTo(std::numeric_limits<double>::infinity());
}

void OfficePainter::particles(const OSim &sim) {
    for (const OParticle &pt : sim.particles) {
        const double L = pt.life;
        // A particle dims once its life is below its fade time: life 0.25 with fade 0.5 and alpha
        // 0.8 gives 0.4, an alpha byte of 102. A fade of 0 means no dimming and avoids the
        // division.
        const double fade = pt.fade > 0 ? std::min(L / pt.fade, 1.0) : 1.0;
        const quint32 alpha = quint32(officeRound(std::clamp(fade * pt.alpha, 0.0, 1.0) * 255)) << 24;
        if (pt.kind == QLatin1String("steam")) {
            _rect(officeRound(pt.x + 1.5 * std::sin(6 * L + pt.phase)), officeRound(pt.y), 1, 1, alpha | 0xFFFFFF);
        } else if (pt.kind == QLatin1String("spark")) {
            _rect(officeRound(pt.x), officeRound(pt.y), 1, 1, alpha | (L > 0.2 ? 0xFFE27A : 0xFF8A3D));
        } else if (pt.kind == QLatin1String("bit")) {
            // The particle's own colour gives just the lower three bytes, so the alpha worked out
            // above is not overwritten.
            _rect(officeRound(pt.x), officeRound(pt.y), 1, 1,
                  alpha | (officeColour(pt.color.value_or(QStringLiteral("#5af27a"))) & 0xFFFFFF));
        } else if (pt.kind == QLatin1String("z")) {
            _text(QStringLiteral("Z"), officeRound(pt.x + 2 * std::sin(3 * L)), officeRound(pt.y), alpha | 0xCFE6FF);
        } else if (pt.kind == QLatin1String("note")) {
            _text(pt.text.value_or(QStringLiteral("!")), officeRound(pt.x), officeRound(pt.y),
                  alpha | (officeColour(pt.color.value_or(QStringLiteral("#ffd08a"))) & 0xFFFFFF));
        }
    }
}

void OfficePainter::markers(const OfficeScene &s) {
    for (const OActorPtr &a : s.sim->actors) {
        if (!a->visible || (a->kind != QLatin1String("agent") && a->kind != QLatin1String("task")) ||
            culled(a->x - 10, a->x + 10, a->y - 30, a->y + 4))
            continue;
        const double X = officeRound(a->x);
        // The marker bobs by at most one pixel, as 1.2 times the sine is rounded to whole pixels.
        // The actor's phase keeps the markers from moving in step.
        const double b = officeRound(a->y - 25) + officeRound(1.2 * std::sin(a->phase + 3 * s.t));
        const quint32 c = officeColour(a->color);
        _rect(X, b - 4, 1, 1, c);
        _rect(X - 1, b - 3, 3, 1, c);
        _rect(X, b - 2, 1, 1, c);
    }
}

// How strongly a light shines, with 0 meaning it is not drawn. A monitor that is on gives 0.22 by
// day and 0.47 at full darkness, street and ceiling lights start above a darkness of 0.2, and
// "dyn" lights follow their own glow whatever the hour. An unknown kind gives 0.
double OfficePainter::lightStrength(const OLight &l, double dark) const {
    if (l.kind == QLatin1String("monitor")) {
        const auto *obj = std::get_if<OObj *>(&l.ref);
        return obj && *obj && (*obj)->screen != QLatin1String("off") ? 0.25 * dark + 0.22 : 0;
    }
    if (l.kind == QLatin1String("street"))
        return dark > 0.2 ? 0.35 * dark : 0;
    if (l.kind == QLatin1String("ceiling"))
        return l.room && l.room->light > 0 && dark > 0.2 ? 0.1 * dark * l.room->light : 0;
    if (l.kind == QLatin1String("dyn"))
        return 0.35 * l.glow;
    return 0;
}

// Queues the glow sprite so that a 64 pixel wide one spans the light's diameter around its centre:
// radius 40 gives scale 1.25. The strength goes into the alpha byte, and the light's own alpha is
// dropped.
void OfficePainter::addGlow(const OLight &l, double k) {
    const double r = l.radius * (l.kind == QLatin1String("monitor") ? 0.8 : 1);
    const quint32 a = quint32(officeRound(std::clamp(k, 0.0, 1.0) * 255)) << 24;
    glows_.push_back(OfficeItem{l.x - r, l.y - r, QStringLiteral("glow"), a | (officeColour(l.color) & 0xFFFFFF), 0, 0,
                                2 * r / 64});
}

// Adds the queued glows to what the painter already shows, so overlapping lights grow brighter,
// and then empties the list for the next user.
void OfficePainter::drawGlows(QPainter &on, const OfficeScene &s) {
    if (glows_.empty())
        return;
    on.save();
    on.setCompositionMode(QPainter::CompositionMode_Plus);
    batch_.draw(on, *s.atlas, s.baked->rects, glows_);
    on.restore();
    glows_.clear();
}

// Draws the lights that are not "dyn", either into the light map or straight onto the world. The
// list must be empty on entry, because drawGlows draws whatever is in it.
void OfficePainter::staticGlows(QPainter &on, const OfficeScene &s) {
    for (const OLight &l : s.world->lights) {
        if (l.kind == QLatin1String("dyn"))
            continue;
        const double k = lightStrength(l, s.env.dark);
        if (k > 0)
            addGlow(l, k);
    }
    drawGlows(on, s);
}

// Queues the "dyn" lights without drawing them, because the kept route has to compare the list
// with the last frame's first.
void OfficePainter::dynamicGlows(const OfficeScene &s) {
    for (const OLight &l : s.world->lights) {
        if (l.kind != QLatin1String("dyn"))
            continue;
        const double k = lightStrength(l, s.env.dark);
        if (k > 0)
            addGlow(l, k);
    }
}

// Stretches the map over the whole world, with smoothing on whatever the zoom, so that its pixels
// do not show as blocks.
void OfficePainter::drawLightmap(QPainter &p, const OfficeScene &s, const QImage &map) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(0, 0, s.world->W * kOTile, kOWorldH * kOTile), map);
    p.restore();
}

void OfficePainter::lights(QPainter &p, const OfficeScene &s) {
    // The fixed lights come from the state's light map, or are drawn one by one without a state.
    // This has to be finished before the moving glows are queued, as both go through the same
    // list.
    if (s.v3State)
        drawLightmap(p, s, s.v3State->lightmap(*s.world, [&](QPainter &on) { staticGlows(on, s); }, s.t));
    else
        staticGlows(p, s);
    dynamicGlows(s);
    drawGlows(p, s);
}

} // namespace orvane_sales_design_tv
