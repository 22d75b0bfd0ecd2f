// The office camera on a booted view: the reference zooms, the wheel, pinch
// and drag, the tween, following an actor and the room tour.

#include "orvane_sales_design_tv/ai_office_v2/tests/office_view_fixture.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace orvane_sales_design_tv {
namespace {

class OfficeCameraTest : public OfficeViewTest {
protected:
    AiOfficeV2View::State &booted() {
        open();
        settle();
        EXPECT_TRUE(view->ready());
        return view->state();
    }
};

INSTANTIATE_TEST_SUITE_P(AtOnce, OfficeCameraTest, ::testing::Values(0));

TEST_P(OfficeCameraTest, ReferenceZoomsAndTheWheel) {
    auto &s = booted();
    s.viewSize = QSizeF(900, 600);
    EXPECT_DOUBLE_EQ(view->_fitZ(), std::min(900 / (s.world->W * 16.0), 540 / 1152.0) * 0.98);
    s.pixelRatio = 1.5;
    s.viewSize = QSizeF(900, 1000);
    EXPECT_NEAR(view->_roomZ(), 4 / 1.5, 1e-12);
    s.viewSize = QSizeF(900, 600);
    s.pixelRatio = 1;

    // A huge delta acts as one of 240; the world point under the pointer stays.
    const QPointF at(700, 150);
    s.zoom = 1;
    const QPointF before = view->toWorld(at);
    view->_onWheel(at, -10000);
    EXPECT_NEAR(s.zoom, std::exp(0.0022 * 240), 1e-12);
    const QPointF after = view->toWorld(at);
    EXPECT_NEAR(after.x(), before.x(), 1e-9);
    EXPECT_NEAR(after.y(), before.y(), 1e-9);
    // The limits: never above 7, never below 0.9 of the fit.
    for (int i = 0; i < 20; ++i)
        view->_onWheel(at, -240);
    EXPECT_DOUBLE_EQ(s.zoom, 7);
    for (int i = 0; i < 40; ++i)
        view->_onWheel(at, 240);
    EXPECT_DOUBLE_EQ(s.zoom, 0.9 * view->_fitZ());
}

// A pinch keeps the grabbed world point under the focal point, whatever the
// zoom, the points and the scale (within the zoom limits).
TEST_P(OfficeCameraTest, APinchKeepsTheGrabbedPointUnderTheFingers) {
    auto &s = booted();
    struct Row {
        double zoom;
        QPointF start, now;
        double scale;
    };
    const Row rows[] = {
        {1, {450, 300}, {450, 300}, 2},   {1, {100, 50}, {300, 500}, 1},  {2.5, {10, 590}, {890, 10}, 0.7},
        {0.6, {600, 200}, {610, 210}, 3}, {4, {450, 300}, {200, 300}, 1.5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.zoom);
        s.zoom = row.zoom;
        s.camX = 800;
        s.camY = 500;
        const QPointF grabbed = view->toWorld(row.start);
        view->_onScaleStart(row.start);
        view->_onScaleUpdate(row.scale, row.now);
        EXPECT_NEAR(s.zoom, row.zoom * row.scale, 1e-9);
        const QPointF under = view->toWorld(row.now);
        EXPECT_NEAR(under.x(), grabbed.x(), 1e-9);
        EXPECT_NEAR(under.y(), grabbed.y(), 1e-9);
    }
}

TEST_P(OfficeCameraTest, TweenFollowAndTour) {
    auto &s = booted();
    AiFrameClock &clock = *s.clock;
    // A tween to a room eases in and out: a sixteenth of the way at a quarter.
    const ORoom *hub = s.world->roomByKey(q("hub"));
    ASSERT_TRUE(hub);
    clock.t = 10;
    s.camX = 0;
    s.camY = 0;
    s.zoom = 1;
    view->_goTarget({q("room"), hub, nullptr});
    EXPECT_DOUBLE_EQ(s.tweenDur, 1.8);
    const double toX = s.toX;
    EXPECT_DOUBLE_EQ(toX, (hub->x + hub->w / 2.0) * 16);
    EXPECT_EQ(s.toZoom, std::floor(s.toZoom)) << "whole device pixels at ratio 1";
    clock.t = 10 + 1.8 / 4;
    view->_cameraStep();
    EXPECT_NEAR(s.camX, toX * 0.0625, 1e-9);
    EXPECT_NEAR(s.zoom, std::exp(std::log(s.toZoom) * 0.0625), 1e-9);
    clock.t = 12;
    view->_cameraStep();
    EXPECT_DOUBLE_EQ(s.camX, toX);
    EXPECT_EQ(s.tweenStart, -1);
    // Input stops a tween and drops the target.
    view->_goTarget({q("overview"), nullptr, nullptr});
    view->_onWheel(QPointF(1, 1), 10);
    EXPECT_EQ(s.tweenStart, -1);
    EXPECT_FALSE(s.target);

    // Following an actor eases towards it.
    ASSERT_FALSE(s.sim->actors.empty());
    OActorPtr actor = s.sim->actors.front();
    s.target = AiOfficeV2View::Target{q("actor"), nullptr, actor};
    s.v3State.follow = true;
    s.camX = actor->x - 100;
    s.camY = actor->y - 20;
    clock.dt = 0.1;
    view->_cameraStep();
    EXPECT_NEAR(s.camX, actor->x - 70, 1e-9);

    // The actor leaves: the tour goes to the first listed room the world has,
    // and the next departure goes on from there.
    const auto leave = [&] {
        auto ghost = std::make_shared<OActor>(q("person"), 999, Json::object());
        s.target = AiOfficeV2View::Target{q("actor"), nullptr, ghost};
        s.tweenStart = -1;
        view->_cameraStep();
        EXPECT_TRUE(s.target);
        return s.target && s.target->room ? s.target->room->key : s.target ? s.target->kind : QString();
    };
    const char *tour[] = {"hub", "dept:15", "dept:8", "cafe", "fab", "dining", "dept:3", "cascade",
                          "dept:2", "saaslobby", "dept:1", "outside", "tivra", "dept:10"};
    QStringList expected;
    for (const char *key : tour)
        if (s.world->roomByKey(q(key)) && std::string_view(key) != "fab")
            expected << q(key);
    ASSERT_GE(expected.size(), 2);
    for (auto &a : s.sim->actors)
        if (a->x >= 2048 && a->y < 816)
            a->visible = false;  // nobody in the factory: "fab" is skipped
    EXPECT_EQ(leave(), expected[0]);
    EXPECT_EQ(leave(), expected[1]);
    EXPECT_GT(s.tweenStart, -1) << "a move to the room began";
}

// The widget's own input: a wheel notch up zooms in about the pointer, a
// drag pans; the ready view paints its frame, off screen when close.
TEST_P(OfficeCameraTest, WheelDragAndPaint) {
    auto &s = booted();
    s.viewSize = view->size();
    s.zoom = 1;
    const QPointF at(300, 200);
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(s.zoom, std::exp(0.0022 * 120), 1e-12);

    const QPointF grabbed = view->toWorld(QPointF(100, 100));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 140), view->mapToGlobal(QPointF(160, 140)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(160, 140), view->mapToGlobal(QPointF(160, 140)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
    const QPointF under = view->toWorld(QPointF(160, 140));
    EXPECT_NEAR(under.x(), grabbed.x(), 1e-9);
    EXPECT_NEAR(under.y(), grabbed.y(), 1e-9);

    s.zoom = 2;
    EXPECT_FALSE(view->grab().isNull());
    ASSERT_TRUE(s.v3State.layerImage) << "the close frame went through the off-screen pass";
    EXPECT_EQ(s.v3State.layerImage->width(), int(std::ceil(900 / 2.0 + 2)));
}

} // namespace
} // namespace orvane_sales_design_tv
