#include "zelto/screens/stickers/sticker_canvas.h"


#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>

namespace zelto::test {
namespace {

// A canvas of side 200 over a square picture, its changes and text edits counted.
class StickerCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        QImage picture(100, 100, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        state.scene = StickerScene(picture);
        canvas = std::make_unique<StickerCanvas>(state, [this] { ++changes; }, [this](StickerLayerPtr l) { edited << l; });
        state.side = 200;
    }
    // Canvas pixels of a point in side fractions.
    QPointF px(double x, double y) const { return QPointF(x, y) * state.side; }
    StickerLayerPtr addLayer(QString text, QPointF pos, bool emoji = false) {
        auto l = std::make_shared<StickerLayer>();
        l->text = std::move(text);
        l->emoji = emoji;
        l->pos = pos;
        l->size = 0.1;
        state.scene.layers << l;
        return l;
    }
    void drag(QPointF from, QPointF to, int pointers = 1, double scale = 1, double rotation = 0) {
        canvas->onScaleStart(from, pointers);
        canvas->onScaleUpdate(to, scale, rotation);
        canvas->onScaleEnd();
    }

    StickerEditState state;
    std::unique_ptr<StickerCanvas> canvas;
    int changes = 0;
    QList<StickerLayerPtr> edited;
};

TEST_F(StickerCanvasTest, FreeFrameHandlesGrowWithTheCanvasAndKeepTheirClamps) {
    state.scene.shape = StickerShape::Free;
    // Side 200: 28 pixels are 0.14 of the side; side 800: 5 % (40 pixels).
    const QPointF tl = state.scene.crop.topLeft();
    EXPECT_EQ(canvas->handleAt(tl + QPointF(0.13, 0)), 0);
    EXPECT_EQ(canvas->handleAt(tl + QPointF(0.15, 0)), -1);
    state.side = 800;
    EXPECT_EQ(canvas->handleAt(tl + QPointF(0.049, 0)), 0);
    EXPECT_EQ(canvas->handleAt(tl + QPointF(0.06, 0)), -1);
    EXPECT_EQ(canvas->handleAt(state.scene.crop.bottomRight()), 2);
    state.side = 200;

    // Top-left towards the bottom-right stops 0.15 before the other edges.
    drag(px(tl.x(), tl.y()), px(1, 1));
    EXPECT_EQ(state.drag, StickerDrag::None);
    EXPECT_NEAR(state.scene.crop.left(), 0.92 - 0.15, 1e-9);
    EXPECT_NEAR(state.scene.crop.top(), 0.92 - 0.15, 1e-9);
    EXPECT_NEAR(state.scene.crop.right(), 0.92, 1e-9);
    // And outward it stops at the canvas edge.
    const QPointF moved = state.scene.crop.topLeft();
    drag(px(moved.x(), moved.y()), px(-1, -1));
    EXPECT_NEAR(state.scene.crop.left(), 0, 1e-9);
    EXPECT_NEAR(state.scene.crop.top(), 0, 1e-9);
    EXPECT_NEAR(state.scene.crop.bottom(), 0.92, 1e-9);
    // The bottom-right corner never passes the canvas either.
    drag(px(0.92, 0.92), px(1.5, 1.2));
    EXPECT_EQ(state.scene.crop, QRectF(QPointF(0, 0), QPointF(1, 1)));
    EXPECT_EQ(state.scene.offset, QPointF(0, 0)) << "a handle drag leaves the picture";

    // Other shapes have no handles: the same drag moves the picture.
    state.scene.shape = StickerShape::Square;
    state.scene.crop = QRectF(QPointF(0.08, 0.08), QPointF(0.92, 0.92));
    drag(px(0.08, 0.08), px(0.18, 0.28));
    EXPECT_EQ(state.scene.crop, QRectF(QPointF(0.08, 0.08), QPointF(0.92, 0.92)));
    EXPECT_NEAR(state.scene.offset.x(), 0.1, 1e-9);
    EXPECT_NEAR(state.scene.offset.y(), 0.2, 1e-9);
}

TEST_F(StickerCanvasTest, DragsAndPinchesMoveThePictureOrTheLayerWithinTheirLimits) {
    auto text = addLayer(QStringLiteral("Hi"), QPointF(0.5, 0.5));
    // Starting on the layer selects and moves it; its centre stays on the canvas.
    drag(px(0.5, 0.5), px(2, -1));
    EXPECT_EQ(state.selected, text);
    EXPECT_EQ(text->pos, QPointF(1, 0));
    text->pos = QPointF(0.5, 0.5);

    // One finger on empty canvas moves the picture and keeps the selection.
    drag(px(0.1, 0.1), px(0.2, 0.15));
    EXPECT_EQ(state.selected, text);
    EXPECT_NEAR(state.scene.offset.x(), 0.1, 1e-9);
    EXPECT_NEAR(state.scene.offset.y(), 0.05, 1e-9);
    EXPECT_EQ(text->pos, QPointF(0.5, 0.5));
    state.scene.offset = QPointF(0, 0);

    // A pinch on empty canvas scales and turns the selected layer, clamped.
    drag(px(0.1, 0.9), px(0.1, 0.9), 2, 3, 0.5);
    EXPECT_NEAR(text->size, 0.3, 1e-9);
    EXPECT_NEAR(text->angle, 0.5, 1e-9);
    drag(px(0.1, 0.9), px(0.1, 0.9), 2, 100, 0);
    EXPECT_EQ(text->size, kStickerLayerMaxSize);
    drag(px(0.1, 0.9), px(0.1, 0.9), 2, 0.001, 0);
    EXPECT_EQ(text->size, kStickerLayerMinSize);

    // Without a selection a pinch zooms the picture about the moving focal point, within 0.2 to 8.
    state.selected.reset();
    drag(px(0.1, 0.1), px(0.1, 0.1), 2, 2, 0);
    EXPECT_NEAR(state.scene.zoom, 2, 1e-9);
    EXPECT_NEAR(state.scene.offset.x(), 0.4, 1e-9);  // the point under (0.1, 0.1) stays there
    drag(px(0.1, 0.1), px(0.1, 0.1), 2, 100, 0);
    EXPECT_EQ(state.scene.zoom, 8);
    EXPECT_GT(changes, 0);
}

TEST_F(StickerCanvasTest, WheelStepsZoomThePictureOrScaleTheSelection) {
    canvas->onWheel(px(0.5, 0.5), 120);
    EXPECT_NEAR(state.scene.zoom, 0.92, 1e-9);
    canvas->onWheel(px(0.5, 0.5), -120);
    EXPECT_NEAR(state.scene.zoom, 0.92 * 1.08, 1e-9);
    state.scene.zoom = 0.2;
    const QPointF offset = state.scene.offset;
    canvas->onWheel(px(0.3, 0.3), 120);
    EXPECT_EQ(state.scene.zoom, 0.2);
    EXPECT_EQ(state.scene.offset, offset);

    auto text = addLayer(QStringLiteral("Hi"), QPointF(0.5, 0.5));
    state.selected = text;
    canvas->onWheel(px(0.5, 0.5), 120);
    EXPECT_NEAR(text->size, 0.092, 1e-9);
    for (int i = 0; i < 100; ++i) canvas->onWheel(px(0.5, 0.5), -120);
    EXPECT_EQ(text->size, kStickerLayerMaxSize);
    for (int i = 0; i < 100; ++i) canvas->onWheel(px(0.5, 0.5), 120);
    EXPECT_EQ(text->size, kStickerLayerMinSize);
    EXPECT_EQ(state.scene.zoom, 0.2);
}

TEST_F(StickerCanvasTest, TapsSelectAndASecondTapOnTextEditsIt) {
    auto emoji = addLayer(QString::fromUtf8("😀"), QPointF(0.25, 0.25), true);
    auto text = addLayer(QStringLiteral("Hello"), QPointF(0.5, 0.75));
    canvas->onTapUp(px(0.25, 0.25));
    EXPECT_EQ(state.selected, emoji);
    canvas->onTapUp(px(0.25, 0.25));
    EXPECT_EQ(state.selected, emoji);
    EXPECT_TRUE(edited.isEmpty()) << "a selected emoji opens nothing";
    canvas->onTapUp(px(0.5, 0.75));
    EXPECT_EQ(state.selected, text);
    EXPECT_TRUE(edited.isEmpty()) << "the first tap only selects";
    canvas->onTapUp(px(0.5, 0.75));
    EXPECT_EQ(edited, QList<StickerLayerPtr>{text});
    canvas->onTapUp(px(0.95, 0.05));
    EXPECT_EQ(state.selected, nullptr);
}

TEST_F(StickerCanvasTest, MouseWheelAndPinchEventsReachTheHandlers) {
    canvas->resize(240, 200);
    canvas->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    EXPECT_EQ(state.side, 200);
    EXPECT_EQ(canvas->square(), QRect(20, 0, 200, 200));
    auto text = addLayer(QStringLiteral("Hi"), QPointF(0.5, 0.5));

    // A click on the layer selects it; a drag from empty canvas moves the picture.
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(120, 100));
    EXPECT_EQ(state.selected, text);
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, QPoint(30, 10));
    QTest::mouseMove(canvas.get(), QPoint(40, 20));
    QTest::mouseMove(canvas.get(), QPoint(70, 50));
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, QPoint(70, 50));
    EXPECT_NEAR(state.scene.offset.x(), 0.2, 1e-9);
    EXPECT_NEAR(state.scene.offset.y(), 0.2, 1e-9);
    EXPECT_EQ(state.selected, text);
    EXPECT_EQ(state.drag, StickerDrag::None);

    // The wheel scales the selected layer.
    QWheelEvent down(QPointF(120, 100), canvas->mapToGlobal(QPointF(120, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas.get(), &down);
    EXPECT_NEAR(text->size, 0.092, 1e-9);

    // A trackpad pinch from empty canvas scales the selected layer.
    const QPointingDevice *pad = QPointingDevice::primaryPointingDevice();
    const QPointF at(30, 180);
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, pad, 2, at, at, canvas->mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(canvas.get(), &e);
    };
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.5);
    gesture(Qt::ZoomNativeGesture, 1.0);
    gesture(Qt::EndNativeGesture, 0);
    EXPECT_NEAR(text->size, 0.092 * 1.5 * 2, 1e-9);
    EXPECT_EQ(state.drag, StickerDrag::None);
}

} // namespace
} // namespace zelto::test
