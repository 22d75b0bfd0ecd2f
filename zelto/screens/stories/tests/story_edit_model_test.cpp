// The story edit model without a window: geometry for turns and crops, four
// turns giving the start back, undo order, the crop drags, the filter
// matrices, the export sizes, and pictures painted into a QImage and sampled
// (filters, mosaic cells, overlays, hit boxes, no selection frame on export).

#include "zelto/screens/stories/story_crop_overlay.h"
#include "zelto/screens/stories/story_edit_model.h"
#include "zelto/screens/stories/story_editor_state.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace zelto::detail {
namespace {

ItemPtr photo(QSize size, QColor color = QColor(120, 80, 40)) {
    auto it = std::make_shared<Item>(StoryPick{QStringLiteral("/tmp/p.jpg"), QStringLiteral("p.jpg"), QStringLiteral("image")});
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    it->setImage(img);
    return it;
}

// 480 by 240: the left half red, the right half blue.
ItemPtr redBluePhoto() {
    auto it = std::make_shared<Item>(StoryPick{QStringLiteral("/tmp/p.jpg"), QStringLiteral("p.jpg"), QStringLiteral("image")});
    QImage img(480, 240, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    QPainter(&img).fillRect(240, 0, 240, 240, QColor(30, 30, 200));
    it->setImage(img);
    return it;
}

void expectRect(const QRectF &got, const QRectF &want) {
    EXPECT_NEAR(got.left(), want.left(), 1e-6);
    EXPECT_NEAR(got.top(), want.top(), 1e-6);
    EXPECT_NEAR(got.width(), want.width(), 1e-6);
    EXPECT_NEAR(got.height(), want.height(), 1e-6);
}

QImage paint(const Item &item, QSize canvas, const Overlay *selected = nullptr) {
    QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paintEdited(p, item, Geo::of(item, QSizeF(canvas)), selected);
    p.end();
    return out;
}

TEST(StoryEditGeometry, ViewAndFullForTurnsAndCrops) {
    const struct {
        QSize picture;
        int turns;
        QRectF crop;
        QSizeF canvas;
        QRectF view, full;
    } cases[] = {
        // a landscape picture on a square canvas, centred
        {{2000, 1000}, 0, {0, 0, 1, 1}, {400, 400}, {0, 100, 400, 200}, {0, 100, 400, 200}},
        // turned once it stands upright
        {{2000, 1000}, 1, {0, 0, 1, 1}, {400, 400}, {100, 0, 200, 400}, {100, 0, 200, 400}},
        // the right half: the full picture reaches beyond the canvas on the left
        {{2000, 1000}, 0, {0.5, 0, 0.5, 1}, {400, 400}, {0, 0, 400, 400}, {-400, 0, 800, 400}},
        // an empty canvas gives nothing
        {{2000, 1000}, 0, {0, 0, 1, 1}, {0, 300}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.turns);
        ItemPtr it = photo(c.picture);
        for (int i = 0; i < c.turns; ++i) it->turn();
        it->crop = c.crop;
        const Geo geo = Geo::of(*it, c.canvas);
        expectRect(geo.view, c.view);
        expectRect(geo.full, c.full);
    }
    // Crop mode shows the whole picture whatever the crop.
    ItemPtr it = photo({2000, 1000});
    it->crop = QRectF(0.5, 0, 0.5, 1);
    expectRect(Geo::of(*it, {400, 400}, true).view, {0, 100, 400, 200});
}

TEST(StoryEditGeometry, FourTurnsGiveTheStartBackAndTheCropFollowsThePicture) {
    ItemPtr it = photo({300, 200});
    it->crop = QRectF(QPointF(0.2, 0.1), QPointF(0.8, 0.5));
    it->strokes << Stroke{QStringLiteral("pen"), 0xFFFF0000, 0.01, {QPointF(0.25, 0.75), QPointF(1.2, -0.1)}};
    auto o = std::make_shared<Overlay>();
    o->pos = QPointF(0.3, 0.6);
    it->overlays << o;

    it->turn();
    // (l, t, r, b) -> (1 - b, l, 1 - t, r) and (x, y) -> (1 - y, x)
    expectRect(it->crop, QRectF(QPointF(0.5, 0.2), QPointF(0.9, 0.8)));
    EXPECT_NEAR(it->strokes[0].points[0].x(), 0.25, 1e-9);
    EXPECT_NEAR(it->strokes[0].points[0].y(), 0.25, 1e-9);
    EXPECT_EQ(it->rotW(), 200);
    EXPECT_EQ(it->rotH(), 300);
    for (int i = 0; i < 3; ++i) it->turn();
    EXPECT_EQ(it->turns, 0);
    expectRect(it->crop, QRectF(QPointF(0.2, 0.1), QPointF(0.8, 0.5)));
    EXPECT_NEAR(it->strokes[0].points[1].x(), 1.2, 1e-9);
    EXPECT_NEAR(it->strokes[0].points[1].y(), -0.1, 1e-9);
    EXPECT_NEAR(o->pos.x(), 0.3, 1e-9);
    EXPECT_NEAR(o->pos.y(), 0.6, 1e-9);
    EXPECT_NEAR(o->angle, 2 * std::numbers::pi, 1e-9);
}

TEST(StoryEditModel, UndoTakesTheSelectionThenStrokesNewestFirstThenOverlays) {
    ItemPtr it = photo({100, 100});
    auto a = std::make_shared<Overlay>(), b = std::make_shared<Overlay>();
    it->overlays << a << b;
    it->strokes << Stroke{QStringLiteral("pen"), 0xFF000000, 0.01, {}} << Stroke{QStringLiteral("rect"), 0xFF000000, 0.01, {}};
    OverlayPtr selected = a;
    EXPECT_TRUE(it->undo(selected));
    EXPECT_FALSE(selected);
    EXPECT_EQ(it->overlays, QList<OverlayPtr>{b});
    EXPECT_TRUE(it->undo(selected));
    ASSERT_EQ(it->strokes.size(), 1);
    EXPECT_EQ(it->strokes[0].kind, u"pen");
    EXPECT_TRUE(it->undo(selected));
    EXPECT_TRUE(it->strokes.isEmpty());
    EXPECT_EQ(it->overlays.size(), 1);
    EXPECT_TRUE(it->undo(selected));
    EXPECT_FALSE(it->undo(selected));
    // Crop, turns and filter stay.
    it->filter = QStringLiteral("bw");
    EXPECT_FALSE(it->undo(selected));
    EXPECT_EQ(it->filter, u"bw");
}

TEST(StoryEditorGestures, PinchKeepsTheSelectionTheWheelNeedsOneAndStrokesKeepOutsidePoints) {
    StoryEditorState state({StoryPick{QStringLiteral("/p.jpg"), QStringLiteral("p.jpg"), QStringLiteral("image")}});
    QImage img(400, 400, QImage::Format_RGB32);
    img.fill(Qt::gray);
    const ItemPtr it = state.items()[0];
    it->setImage(img);
    state.setCanvasSize({400, 400});
    const OverlayPtr o = state.addOverlay(QStringLiteral("emoji"), QString::fromUtf8("\xF0\x9F\x99\x82"));
    ASSERT_EQ(state.selected(), o);
    paint(*it, {400, 400}, o.get());  // the hit boxes
    ASSERT_FALSE(o->hitBox.isEmpty());
    const QPointF centre = o->hitBox.center();
    const double start = o->size;

    // The wheel: down shrinks by distance / 600, up grows, within the limits.
    state.wheel(100);
    EXPECT_NEAR(o->size, start * (1 - 100.0 / 600), 1e-9);
    state.wheel(-1e6);
    EXPECT_NEAR(o->size, Overlay::kMaxSize, 1e-9);
    o->size = start;

    // Two fingers away from it: it stays selected, scales and turns in place.
    state.scaleStart(QPointF(20, 20), 2);
    EXPECT_EQ(state.selected(), o);
    state.scaleUpdate(QPointF(20, 20), 2.0, 0.5, 2);
    EXPECT_NEAR(o->size, 2 * start, 1e-9);
    EXPECT_NEAR(o->angle, 0.5, 1e-9);
    EXPECT_NEAR(o->pos.x(), 0.5, 1e-9);
    state.scaleEnd();
    o->size = start;

    // One finger away from it lets it go; the wheel then changes nothing.
    state.scaleStart(QPointF(20, 20), 1);
    state.scaleEnd();
    EXPECT_FALSE(state.selected());
    state.wheel(100);
    EXPECT_EQ(o->size, start);

    // A drag on it moves it by the share of the picture it went.
    state.scaleStart(centre, 1);
    EXPECT_EQ(state.selected(), o);
    state.scaleUpdate(centre + QPointF(40, -20), 1, 0, 1);
    state.scaleEnd();
    EXPECT_NEAR(o->pos.x(), 0.6, 1e-9);
    EXPECT_NEAR(o->pos.y(), 0.45, 1e-9);

    // A pen stroke keeps the points drawn beyond the picture.
    state.setTool(Tool::draw);
    state.scaleStart(QPointF(200, 200), 1);
    state.scaleUpdate(QPointF(500, -50), 1, 0, 1);
    state.scaleEnd();
    ASSERT_EQ(it->strokes.size(), 1);
    EXPECT_EQ(it->strokes[0].points, (QList<QPointF>{QPointF(0.5, 0.5), QPointF(1.25, -0.125)}));
}

TEST(StoryCropDrag, CornersAndMovesStayInsideWithTheSmallestSide) {
    const QRectF start(QPointF(0.2, 0.2), QPointF(0.6, 0.6));
    const struct {
        int handle;
        double dx, dy;
        QRectF want;
    } cases[] = {
        {0, -0.5, -0.5, QRectF(QPointF(0, 0), QPointF(0.6, 0.6))},       // top-left stops at the edges
        {0, 0.9, 0.9, QRectF(QPointF(0.52, 0.52), QPointF(0.6, 0.6))},   // and at the smallest side
        {3, 0.9, 0.1, QRectF(QPointF(0.2, 0.2), QPointF(1, 0.7))},
        {1, -0.9, -0.1, QRectF(QPointF(0.2, 0.1), QPointF(0.28, 0.6))},
        {2, 0.1, 0.2, QRectF(QPointF(0.3, 0.2), QPointF(0.6, 0.8))},
        {4, 0.7, -0.5, QRectF(QPointF(0.6, 0), QPointF(1, 0.4))},        // a move keeps the size against the edge
        {-1, 0.3, 0.3, start},                                           // no handle changes nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.handle);
        expectRect(CropDrag::moved(c.handle, start, c.dx, c.dy), c.want);
    }
    const QRectF view(100, 100, 200, 200);
    EXPECT_EQ(CropDrag::handleAt(view, {105, 95}), 0);
    EXPECT_EQ(CropDrag::handleAt(view, {290, 310}), 3);
    EXPECT_EQ(CropDrag::handleAt(view, {200, 200}), 4);
    EXPECT_EQ(CropDrag::handleAt(view, {300, 200}), -1);  // the right edge is outside
    EXPECT_EQ(CropDrag::handleAt(view, {50, 200}), -1);
    // Overlapping corner zones: the later corner wins.
    EXPECT_EQ(CropDrag::handleAt(QRectF(100, 100, 10, 10), {105, 105}), 3);
}

TEST(StoryFilters, MatricesMatchTheTableAndUnknownNamesAreTheOriginal) {
    const struct {
        const char *name;
        double r0, r1, r4, g1, b2;
    } rows[] = {{"auto", 1.27874, -0.144184, -9.36, 1.17742, 1.30704},
                {"vivid", 1.48976, -0.354024, -12.8, 1.24098, 1.55926},
                {"warm", 1.14803, -0.0617933, 0, 1.02278, 0.966802},
                {"cool", 0.934488, -0.0131597, 0, 1.0057, 1.12041},
                {"fade", 0.716142, 0.121584, 37.2, 0.801584, 0.692274},
                {"bw", 0.229608, 0.772416, -10.24, 0.772416, 0.077976}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const ColorMatrix m = *storyFilterMatrix(QLatin1String(r.name));
        EXPECT_NEAR(m[0], r.r0, 5e-6);
        EXPECT_NEAR(m[1], r.r1, 5e-6);
        EXPECT_NEAR(m[4], r.r4, 5e-6);
        EXPECT_NEAR(m[6], r.g1, 5e-6);
        EXPECT_NEAR(m[12], r.b2, 5e-6);
        EXPECT_EQ(m[18], 1);
    }
    EXPECT_FALSE(storyFilterMatrix(QStringLiteral("none")));
    const ColorMatrix odd = *storyFilterMatrix(QStringLiteral("lomo"));
    EXPECT_EQ(odd[0], 1);
    EXPECT_EQ(odd[1], 0);
    EXPECT_EQ(storyFilterLabel(QStringLiteral("lomo")), storyFilterLabel(QStringLiteral("none")));
}

TEST(StoryFilters, OnlyWhiteAndYellowBoxesTakeBlackText) {
    int black = 0;
    for (QRgb c : storySwatches()) black += textOnBox(c) == 0xFF000000;
    EXPECT_EQ(black, 2);
    EXPECT_EQ(textOnBox(0xFFFACC15), 0xFF000000u);
    EXPECT_EQ(textOnBox(0xFFFFFFFF), 0xFF000000u);
    EXPECT_EQ(textOnBox(0xFF22C55E), 0xFFFFFFFFu);
}

TEST(StoryExport, SizesFollowTheCropAndAreNeverEnlarged) {
    ItemPtr it = photo({2000, 1000});
    it->crop = QRectF(QPointF(0.2, 0.1), QPointF(0.8, 0.5));
    EXPECT_EQ(exportSize(*it, false), QSize(1080, 360));
    EXPECT_EQ(exportSize(*it, true), QSize(1200, 400));
    it->turn();
    EXPECT_EQ(exportSize(*it, false), QSize(360, 1080));
    ItemPtr small = photo({300, 200});
    EXPECT_EQ(exportSize(*small, false), QSize(300, 200));
}

TEST(StoryRendering, FilterMosaicAndPenAreDrawnWhereTheyBelong) {
    // The mosaic copy keeps the halves.
    auto it = redBluePhoto();
    EXPECT_EQ(it->mosaicSource.size(), QSize(48, 24));

    it->filter = QStringLiteral("bw");
    QImage out = paint(*it, {480, 240});
    const QColor grey = out.pixelColor(100, 100);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    it->filter = QStringLiteral("none");

    // A mosaic stroke over the border between the halves: blocks of 10 px
    // (1/48 of the width) of the copy, exactly red or blue, no blend.
    it->strokes << Stroke{QStringLiteral("mosaic"), 0xFF000000, 0.3, {QPointF(0.3, 0.5), QPointF(0.7, 0.5)}};
    out = paint(*it, {480, 240});
    EXPECT_EQ(out.pixelColor(235, 120), out.pixelColor(231, 120));  // one block
    EXPECT_NE(out.pixelColor(235, 120), out.pixelColor(245, 120));  // the next one
    // Outside the stroke the picture shows as it is.
    EXPECT_EQ(out.pixelColor(20, 10), QColor(200, 30, 30));

    // A single-point pen dot of the stroke's width, clipped to the picture.
    it->strokes.clear();
    it->strokes << Stroke{QStringLiteral("pen"), 0xFF00FF00, 0.1, {QPointF(0.5, 0.5)}};
    out = paint(*it, {480, 240});
    const double g = std::sqrt(480.0 * 240.0);
    EXPECT_EQ(out.pixelColor(240, 120), QColor(0, 255, 0));
    EXPECT_EQ(out.pixelColor(int(240 + 0.05 * g - 3), 120), QColor(0, 255, 0));
    EXPECT_NE(out.pixelColor(int(240 + 0.05 * g + 3), 120), QColor(0, 255, 0));
}

// Every frame of a session of edits, painted through the cache, is the frame
// paintEdited paints; only the newest stroke growing reuses the layer.
TEST(StoryRendering, TheCachedPaintFollowsEveryEdit) {
    auto it = redBluePhoto();
    const Stroke pen{QStringLiteral("pen"), 0xFF00FF00, 0.05, {QPointF(0.1, 0.2), QPointF(0.4, 0.3)}};
    const Stroke mosaic{QStringLiteral("mosaic"), 0xFF000000, 0.2, {QPointF(0.3, 0.5), QPointF(0.7, 0.6)}};
    const QSize canvas(400, 300);
    const struct Step {
        const char *what;
        std::function<void(Item &)> edit;
        bool reused;
    } steps[] = {
        {"a first stroke", [&](Item &i) { i.strokes << pen; }, false},
        {"it grows", [](Item &i) { i.strokes.last().points << QPointF(0.6, 0.7); }, true},
        {"and grows", [](Item &i) { i.strokes.last().points << QPointF(0.8, 0.2); }, true},
        {"a second stroke", [&](Item &i) { i.strokes << Stroke{QStringLiteral("arrow"), 0xFFFFFF00, 0.02, {QPointF(0.2, 0.8), QPointF(0.5, 0.9)}}; }, false},
        {"the arrow moves", [](Item &i) { i.strokes.last().points.last() = QPointF(0.9, 0.5); }, true},
        {"an earlier stroke changes", [](Item &i) { i.strokes.first().color = 0xFF0000FF; }, false},
        {"a filter", [](Item &i) { i.filter = QStringLiteral("bw"); }, false},
        {"a turn", [](Item &i) { i.turn(); }, false},
        {"a mosaic drawn last", [&](Item &i) { i.strokes << mosaic; }, false},
        {"a pen after the mosaic", [&](Item &i) { i.strokes << pen; }, false},
        {"undo", [](Item &i) { i.strokes.removeLast(); }, false},
        {"undo to nothing", [](Item &i) { i.strokes.clear(); }, false},
    };
    EditedPaintCache cache;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.edit(*it);
        const int before = cache.layerDraws();
        QImage cached(canvas, QImage::Format_ARGB32_Premultiplied);
        cached.fill(Qt::transparent);
        QPainter p(&cached);
        cache.paint(p, *it, Geo::of(*it, QSizeF(canvas)));
        p.end();
        const QImage direct = paint(*it, canvas);
        int worst = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const QRgb a = cached.pixel(x, y), b = direct.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 2) << "the frame differs from a whole repaint";
        if (step.reused) EXPECT_EQ(cache.layerDraws(), before) << "a growing stroke redraws the layer";
    }
}

TEST(StoryRendering, OverlaysGetHitBoxesAndOnlyTheScreenDrawsTheSelection) {
    ItemPtr it = photo({400, 400}, QColor(20, 20, 20));
    auto sticker = std::make_shared<Overlay>();
    sticker->kind = QStringLiteral("sticker");
    sticker->pos = QPointF(0.5, 0.5);
    sticker->size = 0.25;  // 100 px on a 400 px canvas
    it->overlays << sticker;
    EXPECT_TRUE(sticker->hitBox.isEmpty());
    StoryEditorState state(QList<StoryPick>{});
    EXPECT_FALSE(state.hitOverlay({200, 200}));

    // Not loaded: nothing drawn but the frame, and a hit box of the square.
    QImage screen = paint(*it, {400, 400}, sticker.get());
    expectRect(sticker->hitBox, QRectF(200 - 58, 200 - 58, 116, 116));
    EXPECT_EQ(screen.pixelColor(200, 200), QColor(20, 20, 20));
    const QColor frame = screen.pixelColor(200, 200 - 56);
    EXPECT_GT(frame.red(), 150);

    // The export draws no selection frame.
    const QImage sent = renderExport(*it, false);
    EXPECT_EQ(sent.pixelColor(200, 200 - 56), QColor(20, 20, 20));

    // After a turn of 45°, the hit box stays upright around the anchor.
    sticker->angle = std::numbers::pi / 4;
    paint(*it, {400, 400});
    EXPECT_NEAR(sticker->hitBox.center().x(), 200, 1e-6);
    EXPECT_NEAR(sticker->hitBox.width(), 116, 1e-6);

    // A loaded sticker is drawn fitted to its long side.
    QImage red(40, 20, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    sticker->angle = 0;
    sticker->image = red;
    screen = paint(*it, {400, 400});
    EXPECT_EQ(screen.pixelColor(160, 200), QColor(Qt::red));
    EXPECT_EQ(screen.pixelColor(200, 240), QColor(20, 20, 20));  // 100 by 50

    // A background text draws its box in the overlay's colour.
    auto text = std::make_shared<Overlay>();
    text->kind = QStringLiteral("text");
    text->text = QStringLiteral("Hi");
    text->color = 0xFF22C55E;
    text->background = true;
    text->pos = QPointF(0.5, 0.2);
    text->size = 0.1;
    it->overlays = {text};
    screen = paint(*it, {400, 400});
    EXPECT_EQ(screen.pixelColor(200 - int(text->hitBox.width() / 2) + 12, 80 - 8), QColor(0x22, 0xC5, 0x5E));
}

TEST(StoryRendering, ArrowHeadsAreAtLeastTwelvePixelsLong) {
    ItemPtr it = photo({400, 400}, QColor(0, 0, 0));
    it->strokes << Stroke{QStringLiteral("arrow"), 0xFFFFFFFF, 0.0025, {QPointF(0.1, 0.5), QPointF(0.5, 0.5)}};
    const QImage out = paint(*it, {400, 400});
    // The heads point back from (200, 200) at ±147.6°: 12 px long, they reach x ≈ 190.
    EXPECT_GT(out.pixelColor(191, 194).red() + out.pixelColor(191, 193).red() + out.pixelColor(192, 194).red(), 100);
}

} // namespace
} // namespace zelto::detail
