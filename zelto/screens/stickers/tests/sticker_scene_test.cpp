/*
 * Builds sticker scenes from plain one-colour pictures and checks them through what they give
 * back. Most drawing checks export the scene to a PNG, decode it again and read the alpha of
 * chosen pixels; the others ask the scene for its placement, its visibility or the layer at a
 * point. Positions, offsets and sizes are fractions of the canvas side, so a call that works in
 * pixels is also given that side. The last tests cover the two helpers that decode a source
 * picture and encode one within a size limit.
 */
#include "zelto/screens/stickers/sticker_scene.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace zelto::test {
namespace {

// The default colour is opaque, so in an export alpha 255 means picture and alpha 0 means empty
// canvas.
QImage solidPicture(int w, int h, QColor c = QColor(255, 0, 0)) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

QByteArray pngOf(const QImage &img) {
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return png;
}

// Bytes that are not a PNG give a null image, so the size checks that follow a call also catch a
// failed export.
QImage decodedPng(const QByteArray &png) { return QImage::fromData(png, "PNG"); }

// Coordinates are cut to whole pixels, not rounded: 22.9 reads pixel 22.
int alphaAt(const QImage &img, double x, double y) { return img.pixelColor(int(x), int(y)).alpha(); }

// The position and size are fractions of the canvas side and the angle is in radians. The emoji
// and outline fields keep the defaults of StickerLayer.
StickerLayerPtr textLayer(QString text, QPointF pos, double size = 0.1, double angle = 0) {
    auto l = std::make_shared<StickerLayer>();
    l->text = std::move(text);
    l->pos = pos;
    l->size = size;
    l->angle = angle;
    return l;
}

TEST(StickerSceneTest, ANewSceneHasItsDefaultsAndFillsTheSquareOfTheExport) {
    StickerScene scene(solidPicture(100, 100));
    EXPECT_EQ(scene.zoom, 1);
    EXPECT_EQ(scene.offset, QPointF(0, 0));
    EXPECT_EQ(scene.shape, StickerShape::Square);
    EXPECT_EQ(scene.crop, QRectF(QPointF(0.08, 0.08), QPointF(0.92, 0.92)));
    EXPECT_TRUE(scene.layers.isEmpty());
    const QImage png = decodedPng(scene.exportPng());
    // An assertion, not an expectation, because the pixel probes below only mean something on a
    // 512 image.
    ASSERT_EQ(png.size(), QSize(512, 512));
    ASSERT_TRUE(png.hasAlphaChannel());
    // 471.04 pixels of content centred: 20.48 to 491.52.
    EXPECT_EQ(alphaAt(png, 19, 256), 0);
    // The probes keep clear of pixels 20 and 491, which the content's edges cross and may fill
    // only in part.
    EXPECT_EQ(alphaAt(png, 256, 19), 0);
    EXPECT_EQ(alphaAt(png, 493, 256), 0);
    EXPECT_EQ(alphaAt(png, 21, 21), 255);
    EXPECT_EQ(alphaAt(png, 490, 490), 255);
    EXPECT_EQ(png.pixelColor(256, 256), QColor(255, 0, 0));
}

TEST(StickerSceneTest, ShapesAndPlacementsDecideWhatTheExportShows) {
    // Opaque means an alpha of exactly 255; a half-covered pixel counts as not opaque.
    struct Probe {
        double x, y;
        bool opaque;
    };
    struct Case {
        const char *name;
        StickerShape shape;
        QRectF crop;
        QSize picture;
        QPointF offset;
        double zoom;
        std::vector<Probe> probes;
    };
    // The middle of this crop is (0.5, 0.525), slightly below the canvas centre, yet the export
    // has to centre the frame. Its longer side is scaled to 471.04 pixels and the other follows at
    // half of that.
    const QRectF wideCrop(0.25, 0.4, 0.5, 0.25);
    const std::vector<Case> cases = {
        // A circle of 471.04 across: its box's corners are transparent, its edge points opaque.
        {"circle", StickerShape::Circle, {}, {100, 100}, {0, 0}, 1,
         {{30, 30, false}, {482, 482, false}, {256, 23, true}, {23, 256, true}, {256, 256, true}}},
        // The free frame 0.5 by 0.25: 471.04 by 235.52 centred (y 138.24 to 373.76).
        {"free wide", StickerShape::Free, wideCrop, {100, 100}, {0, 0}, 1,
         {{256, 136, false}, {256, 140, true}, {256, 372, true}, {256, 376, false}, {22, 256, true}, {18, 256, false}}},
        // A landscape picture fitted: the square keeps bands above and below it.
        {"landscape", StickerShape::Square, {}, {300, 150}, {0, 0}, 1,
         {{256, 136, false}, {256, 140, true}, {256, 376, false}, {22, 256, true}}},
        // Moved right by a quarter of the side: the left quarter is empty.
        {"offset", StickerShape::Square, {}, {100, 100}, {0.25, 0}, 1, {{100, 256, false}, {140, 256, true}, {490, 256, true}}},
        // Zoomed to one half about the centre: a square of 235.52 in the middle.
        {"zoomed out", StickerShape::Square, {}, {100, 100}, {0, 0}, 0.5,
         {{136, 256, false}, {140, 256, true}, {372, 256, true}, {376, 256, false}}},
    };
    for (const Case &c : cases) {
        StickerScene scene(solidPicture(c.picture.width(), c.picture.height()));
        scene.shape = c.shape;
        // A null crop in the table leaves the scene's default crop in place.
        if (!c.crop.isNull()) scene.crop = c.crop;
        // In the offset case 0.25 of 471.04 is 117.76 pixels, so the picture's left edge goes from
        // 20.48 to 138.24, between the probes at 100 and 140.
        scene.offset = c.offset;
        scene.zoom = c.zoom;
        const QImage png = decodedPng(scene.exportPng());
        ASSERT_EQ(png.size(), QSize(512, 512)) << c.name;
        for (const Probe &p : c.probes)
            EXPECT_EQ(alphaAt(png, p.x, p.y) == 255, p.opaque) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST(StickerSceneTest, PlacementFollowsThePictureAndZoomKeepsItsPoint) {
    StickerScene scene(solidPicture(1000, 2000));
    // The 1:2 picture is fitted by height: 500 high, 250 wide, and (500 - 250) / 2 = 125 from the
    // left.
    EXPECT_EQ(scene.imageRect(500), QRectF(125, 0, 250, 500));
    // The picture point under (0.2, 0.3) stays there.
    const QRectF before = scene.imageRect(1);
    const QPointF p(0.2, 0.3);
    // The point's place in the picture, as a share of its size. At side 1 the picture starts at
    // 0.25 and is 0.5 wide, so the x share is (0.2 - 0.25) / 0.5 = -0.1: the rule must also hold
    // for a point beside the picture.
    const QPointF share((p.x() - before.left()) / before.width(), (p.y() - before.top()) / before.height());
    scene.zoomAround(p, 3);
    const QRectF after = scene.imageRect(1);
    EXPECT_NEAR(after.left() + share.x() * after.width(), p.x(), 1e-9);
    EXPECT_NEAR(after.top() + share.y() * after.height(), p.y(), 1e-9);
    // Requests beyond the range stop at its ends, 8 and 0.2, so exact comparison works.
    scene.zoomAround(p, 100);
    EXPECT_EQ(scene.zoom, 8);
    scene.zoomAround(p, 0.01);
    EXPECT_EQ(scene.zoom, 0.2);
}

TEST(StickerSceneTest, VisibleContentNeedsMoreThanTwoPercentInsideTheFrameOrALayer) {
    struct Case {
        const char *name;
        double offsetX;
        bool layer;
        bool visible;
    };
    // A 100 x 100 picture fills the canvas; moving it by 0.98 leaves exactly 20 of 1000 inside.
    const std::vector<Case> cases = {
        {"centred", 0, false, true},      {"out of the frame", 1.5, false, false}, {"exactly 20 inside", 0.98, false, false},
        {"21 inside", 0.979, false, true}, {"out, with a layer", 1.5, true, true},
    };
    for (const Case &c : cases) {
        StickerScene scene(solidPicture(100, 100));
        scene.offset = QPointF(c.offsetX, 0);
        // The layer sits at (2, 2), far off the canvas, and still makes the scene count as
        // visible.
        if (c.layer) scene.layers << textLayer(QStringLiteral("hi"), QPointF(2, 2));
        EXPECT_EQ(scene.hasVisibleContent(), c.visible) << c.name;
    }
    StickerScene freeFrame(solidPicture(100, 100));
    freeFrame.shape = StickerShape::Free;
    // That 0.02 is about 2.4 % of the crop's width of 0.84 but exactly 2 % of the canvas side. The
    // expected answer is no, so the limit is a share of the canvas, not of the crop.
    freeFrame.offset = QPointF(0.9, 0);  // picture from 0.9: 0.02 of the crop (to 0.92) is inside
    EXPECT_FALSE(freeFrame.hasVisibleContent());
}

TEST(StickerSceneTest, HitTestsFollowRotationToleranceAndOrder) {
    StickerScene scene(solidPicture(100, 100));
    const double s = 400;
    auto wide = textLayer(QStringLiteral("WWWWWW"), QPointF(0.5, 0.5));
    scene.layers << wide;
    const QRectF box = wide->bounds(scene.baseFont(), s);
    // The probes rest on this shape: a point 0.9 of the half width away from the centre must lie
    // inside the box along one axis and well outside it along the other.
    ASSERT_GT(box.width(), box.height() * 2);
    // The bounds come in pixels for a side of 400, while layerAt takes its point in fractions,
    // hence the division.
    const double halfW = box.width() / 2 / s, halfH = box.height() / 2 / s;
    const QPointF alongX(0.5 + halfW * 0.9, 0.5);
    const QPointF alongY(0.5, 0.5 + halfW * 0.9);
    EXPECT_EQ(scene.layerAt(alongX, s), wide);
    EXPECT_EQ(scene.layerAt(alongY, s), nullptr);
    // Within 2 % of the side beyond the box still hits; further does not.
    EXPECT_EQ(scene.layerAt(QPointF(0.5 + halfW + 0.015, 0.5), s), wide);
    EXPECT_EQ(scene.layerAt(QPointF(0.5 + halfW + 0.025, 0.5), s), nullptr);
    EXPECT_EQ(scene.layerAt(QPointF(0.5, 0.5 + halfH + 0.015), s), wide);
    // A quarter turn: the box turns with the layer.
    wide->angle = std::numbers::pi / 2;
    EXPECT_EQ(scene.layerAt(alongX, s), nullptr);
    EXPECT_EQ(scene.layerAt(alongY, s), wide);
    // Where two layers overlap, the later one wins.
    auto top = textLayer(QStringLiteral("A"), QPointF(0.5, 0.5));
    scene.layers << top;
    EXPECT_EQ(scene.layerAt(QPointF(0.5, 0.5), s), top);
    // Outside the small box of the top layer the search goes on to the layer below, which is still
    // turned and so reaches this far down.
    EXPECT_EQ(scene.layerAt(QPointF(0.5, 0.5 + halfW * 0.9), s), wide);
}

TEST(StickerSceneTest, EmojiHaveNoMarginOrOutlineAndLongTextWraps) {
    const QFont base;
    const double s = 500;
    StickerLayer emoji;
    emoji.text = QString::fromUtf8("😀");
    emoji.emoji = true;
    const QSizeF laid = emoji.textSize(base, s);
    EXPECT_EQ(emoji.bounds(base, s).size(), laid);
    StickerLayer text = emoji;
    text.emoji = false;
    // A text layer has a margin of a tenth of its size on both sides: at size 0.1 and side 500
    // that is 2 x 5 = 10 pixels more than the same layer as an emoji.
    EXPECT_NEAR(text.bounds(base, s).width(), laid.width() + 2 * 0.1 * 0.1 * s, 1e-6);

    // An outline flag on an emoji layer draws nothing more.
    const auto renderOf = [](const StickerLayer &layer) {
        // The scene has no picture, so two renders can differ only by their layer. The layer is
        // copied, which leaves the caller's own untouched.
        StickerScene scene;
        scene.layers << std::make_shared<StickerLayer>(layer);
        return scene.render();
    };
    StickerLayer outlined = emoji;
    outlined.outline = true;
    outlined.outlineColor = QColor(0, 255, 0);
    EXPECT_EQ(renderOf(outlined), renderOf(emoji));
    // On a text layer the outline shows in its colour.
    StickerLayer letters;
    letters.text = QStringLiteral("HELLO");
    letters.size = 0.2;
    letters.outline = true;
    letters.outlineColor = QColor(0, 255, 0);
    const QImage drawn = renderOf(letters);
    int green = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Adds one for a match and nothing otherwise. The limits leave out the blended pixels
            // along the edges of the letters.
            green += c.alpha() == 255 && c.green() > 200 && c.red() < 60 && c.blue() < 60;
        }
    EXPECT_GT(green, 100);

    StickerLayer longText;
    longText.text = QStringLiteral("a rather long sentence that cannot fit on one line of the sticker");
    const QSizeF wrapped = longText.textSize(base, s);
    EXPECT_LE(wrapped.width(), 0.96 * s + 1e-6);
    // Two lines at least: 2 x 1.15 x 0.1 x 500 = 115 pixels, with a line height of 1.15 times the
    // size.
    EXPECT_GE(wrapped.height(), 2 * 1.15 * 0.1 * s - 1e-6);
}

TEST(StickerSceneTest, SourcesDecodeAtTheirBoundedSize) {
    struct Case {
        const char *name;
        QByteArray bytes;
        int maxSide;
        QSize want;  // empty: no picture
    };
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(QColor(10, 20, 30));
    QImage gifLike(30, 20, QImage::Format_ARGB32);
    gifLike.fill(Qt::transparent);
    QByteArray jpeg;
    {
        // The inner block closes the buffer before the table below copies the bytes.
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        solidPicture(800, 1200).save(&b, "JPEG");
    }
    // The longer side is brought down to the maximum and the other keeps the ratio: 4000 x 3000
    // becomes 1600 x 1200. A side never drops to 0 (3 x 2 at maximum 1 gives 1 x 1), and a small
    // picture is not enlarged.
    const std::vector<Case> cases = {
        {"large photo", pngOf(big), 1600, {1600, 1200}},
        {"tiny with a tiny maximum", pngOf(solidPicture(3, 2)), 1, {1, 1}},
        {"small stays", pngOf(gifLike), 1600, {30, 20}},
        {"portrait jpeg", jpeg, 600, {400, 600}},
        {"empty", QByteArray(), 1600, {}},
        {"not a picture", QByteArray("<html>nope</html>"), 1600, {}},
    };
    for (const Case &c : cases) {
        const QImage img = decodeStickerSource(c.bytes, c.maxSide);
        if (c.want.isEmpty())
            EXPECT_TRUE(img.isNull()) << c.name;
        else
            EXPECT_EQ(img.size(), c.want) << c.name;
    }
}

TEST(StickerSceneTest, PicturesForRemovalAreCutTo1024) {
    EXPECT_EQ(decodedPng(imageToPng(solidPicture(1600, 900))).size(), QSize(1024, 576));
    EXPECT_EQ(decodedPng(imageToPng(solidPicture(1024, 1024))).size(), QSize(1024, 1024));
    // 900 x 1024 / 2000 is 460.8, which is rounded to 461, not cut.
    EXPECT_EQ(decodedPng(imageToPng(solidPicture(900, 2000))).size(), QSize(461, 1024));
    // A null picture is an error of the caller and throws instead of giving empty bytes.
    EXPECT_THROW(imageToPng(QImage()), std::logic_error);
}

} // namespace
} // namespace zelto::test
