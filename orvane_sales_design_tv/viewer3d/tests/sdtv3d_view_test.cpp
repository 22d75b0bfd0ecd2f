/*
 * Drives the viewer widget through loads, closing, pointer input and toolbar clicks, with small
 * GLB files built in memory. Two kinds of time meet here: the loaders sleep on a fake clock that
 * the tests advance, while the parse runs on a real worker thread that the clock cannot hurry. A
 * typical test therefore shows a view, advances past the loader's delay and pumps events until the
 * state leaves Loading, and only then looks up the canvas or the tools by object name. The last
 * test checks the text table without a widget.
 */
#include "orvane_sales_design_tv/glb/tests/glb_writer.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_renderer.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_text.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_view.h"

#include "framework/workers.h"
#include "testing/fixtures.h"

#include <QThreadPool>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orvane_sales_design_tv;
using namespace orvane_sales_design_tv::testing;
using namespace std::chrono_literals;

namespace {

// A model of `triangles` small triangles side by side (tells loads apart by size).
QByteArray viewerModelBytes(int triangles) {
    std::vector<float> p;
    for (int i = 0; i < triangles; ++i) {
        const float x = float(i);
        // Nine floats make one triangle. Neighbours start 1 apart but are only 0.01 wide, so they
        // never overlap, and the triangle count equals the argument.
        p.insert(p.end(), {x, 0, 0, x + 0.01f, 0, 0, x, 0.01f, 0});
    }
    return glbMesh(p).file();
}

// Builds a file that is small but declares a huge mesh: the accessor claims 4500003 positions,
// which without indices is 1500001 triangles, and no vertex data is passed along with it. The
// viewer has to reach TooBig from the declared count.
QByteArray tooBigBytes() {
    GlbBuilder b;
    const int acc = b.addAccessor({{"componentType", 5126}, {"count", 4500003}, {"type", "VEC3"}});
    b.doc["nodes"] = GlbDoc::array({{{"mesh", b.addMesh(GlbDoc::array({{{"attributes", {{"POSITION", acc}}}}}))}}});
    return b.file();
}

// A loader answering after `delay` on the fake clock, with the bytes or a failure.
Sdtv3dLoader delayedLoader(framework::Duration delay, QByteArray bytes, std::optional<std::string> failure = {},
                           int *calls = nullptr) {
    // The captures live in the closure, not in the coroutine's frame, so the std::function must
    // stay alive while the task is suspended. The counter is captured as a pointer and must
    // outlive the load too.
    return [=]() -> QCoro::Task<QByteArray> {
        // Counted before the wait, so a load that is overtaken or abandoned still shows up as a
        // call.
        if (calls) ++*calls;
        co_await framework::sleepFor(delay);
        // Tests whether a failure was given, not whether it has text: an empty string still
        // throws.
        if (failure) throw std::runtime_error(*failure);
        co_return bytes;
    };
}

class ViewerTest : public testing_support::FakeClockTest {
protected:
    // Returns a view whose first load has been started by show() but not answered, since the fake
    // clock has not moved. The 400 by 300 size matters to the drag tests, where degrees per pixel
    // depend on the height.
    std::unique_ptr<Sdtv3dView> shown(Sdtv3dLoader loader, QString lang = QStringLiteral("en"),
                                      QString key = QStringLiteral("glb:a")) {
        auto view = std::make_unique<Sdtv3dView>(std::move(loader), lang, key);
        view->resize(400, 300);
        view->show();
        return view;
    }
    // Lets the fake clock run the loader, then waits for the worker's parse.
    void settle(Sdtv3dView &view, framework::Duration upTo = 1000ms) {
        advance(std::chrono::duration_cast<std::chrono::milliseconds>(upTo));
        // Advancing the clock only releases the bytes; the parse finishes in real time, so events
        // are pumped until its result arrives. If the view has already left Loading, this
        // condition holds at once.
        testing_support::pumpUntil([&] { return view.state() != Sdtv3dView::State::Loading; });
    }
    // Gives 0 while there is no renderer, so a missing model fails the comparison instead of
    // dereferencing null.
    static std::size_t triangles(const Sdtv3dView &view) {
        return view.renderer() ? view.renderer()->model->triangleCount() : 0;
    }
};

} // namespace

// Takes a load to Ready, TooBig and Failed in turn and checks that the screen matches the state:
// either the canvas with its hint or a notice, not both.
TEST_F(ViewerTest, StatesAndTheirNotices) {
    struct Case {
        const char *name;
        Sdtv3dLoader loader;
        Sdtv3dView::State state;
        const char *notice;  // text key shown, or null for the model view
    } cases[] = {
        {"model", delayedLoader(50ms, viewerModelBytes(2)), Sdtv3dView::State::Ready, nullptr},
        {"too big", delayedLoader(50ms, tooBigBytes()), Sdtv3dView::State::TooBig, "tv_heavy"},
        {"broken file", delayedLoader(50ms, QByteArray("glTF broken")), Sdtv3dView::State::Failed, "error"},
        {"empty file", delayedLoader(50ms, QByteArray()), Sdtv3dView::State::Failed, "error"},
        {"download failed", delayedLoader(50ms, {}, std::string("HTTP 500")), Sdtv3dView::State::Failed, "error"},
        // A failure without a text is still a failure, not an endless spinner.
        {"failure with empty text", delayedLoader(50ms, {}, std::string()), Sdtv3dView::State::Failed, "error"},
    };
    for (Case &c : cases) {
        auto view = shown(c.loader);
        EXPECT_EQ(view->state(), Sdtv3dView::State::Loading) << c.name;
        ASSERT_TRUE(view->findChild<QLabel *>(QStringLiteral("sdtv3d-loading-text"))) << c.name;
        EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("sdtv3d-loading-text"))->text(), QStringLiteral("Loading the 3D model…"));
        settle(*view);
        EXPECT_EQ(view->state(), c.state) << c.name;
        auto *notice = view->findChild<QLabel *>(QStringLiteral("sdtv3d-notice-text"));
        if (c.notice) {
            ASSERT_TRUE(notice) << c.name;
            EXPECT_EQ(notice->text(), sdtv3dText(QString::fromLatin1(c.notice), QStringLiteral("en"))) << c.name;
            EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("sdtv3d-canvas"))) << c.name;
        } else {
            EXPECT_FALSE(notice) << c.name;
            EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("sdtv3d-canvas"))) << c.name;
            EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("sdtv3d-hint-text"))->text(),
                      QStringLiteral("Drag to turn · wheel to zoom"));
        }
        // findChild also finds hidden widgets, so the loading screen must have left the child
        // tree, not merely be invisible.
        EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("sdtv3d-loading-text"))) << c.name;
    }
}

// Lets two loads overlap in both orders and tells the winner by its size: 1 triangle from the
// first, 3 from the second.
TEST_F(ViewerTest, ALaterLoadAlwaysWins) {
    // The first load answers after 100 ms; the second, started at once, before or after it.
    for (auto secondDelay : {30ms, 300ms}) {
        int firstCalls = 0, secondCalls = 0;
        auto view = shown(delayedLoader(100ms, viewerModelBytes(1), {}, &firstCalls));
        advance(10ms);
        view->configure(delayedLoader(secondDelay, viewerModelBytes(3), {}, &secondCalls), QStringLiteral("en"),
                        QStringLiteral("glb:b"));
        EXPECT_EQ(view->state(), Sdtv3dView::State::Loading);
        // The clock now stands at 160 ms. The first load answered at 100; the second is due at 40
        // in one round and at 310 in the other, so in the latter the stale answer arrives while
        // the view is still waiting.
        advance(150ms);
        testing_support::pumpUntil([&] { return view->state() != Sdtv3dView::State::Loading; }, 5s);
        // In the 300 ms round this further second is what releases the second loader.
        settle(*view);
        EXPECT_EQ(triangles(*view), 3u) << secondDelay.count();
        // Whatever the first load might still deliver is dropped.
        advance(1000ms);
        testing_support::pumpEvents();
        EXPECT_EQ(triangles(*view), 3u) << secondDelay.count();
        EXPECT_EQ(firstCalls, 1);
        EXPECT_EQ(secondCalls, 1);
    }
}

// Both configure calls pass loaders that share one counter, so the count shows whether a load was
// really started.
TEST_F(ViewerTest, SameKeyKeepsModelAndCameraNewKeyResets) {
    int calls = 0;
    auto view = shown(delayedLoader(10ms, viewerModelBytes(2), {}, &calls));
    settle(*view);
    // Moves the zoom off its default of 1, so that a kept camera can be told from a reset one.
    view->_zoom(2);
    view->configure(delayedLoader(10ms, viewerModelBytes(2), {}, &calls), QStringLiteral("pt"), QStringLiteral("glb:a"));
    EXPECT_EQ(view->state(), Sdtv3dView::State::Ready);
    EXPECT_EQ(view->camera().zoom, 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(view->findChild<QToolButton *>(QStringLiteral("sdtv3d-tool-fit"))->toolTip(), QStringLiteral("Centralizar"));
    view->configure(delayedLoader(10ms, viewerModelBytes(4), {}, &calls), QStringLiteral("pt"), QStringLiteral("glb:z"));
    EXPECT_EQ(view->state(), Sdtv3dView::State::Loading);
    // The old model goes as soon as the key changes, not when the new one arrives.
    EXPECT_FALSE(view->renderer());
    EXPECT_EQ(view->camera().zoom, 1);
    settle(*view);
    EXPECT_EQ(triangles(*view), 4u);
    EXPECT_EQ(calls, 2);
}

// Destroys the view at two moments, while the loader sleeps and after its bytes have been handed
// over, then lets the remaining work run out with no view to receive it.
TEST_F(ViewerTest, ClosingDuringALoadDropsItsResult) {
    for (bool duringParse : {false, true}) {
        auto view = shown(delayedLoader(50ms, viewerModelBytes(2)));
        if (duringParse) advance(60ms);  // the bytes are in the worker now
        view.reset();
        advance(200ms);
        testing_support::pumpEvents();
        // The order matters: the worker must finish first, and the second pump then delivers
        // whatever it posted back to this thread.
        framework::workers()->waitForDone();
        testing_support::pumpEvents();
    }
    SUCCEED();  // no use of the closed view (the sanitizers watch)
}

TEST_F(ViewerTest, WheelDragAndPinch) {
    auto view = shown(delayedLoader(10ms, viewerModelBytes(2)));
    settle(*view);
    QWidget *canvas = view->findChild<QWidget *>(QStringLiteral("sdtv3d-canvas"));
    ASSERT_TRUE(canvas);

    // Wheel: up zooms in by 1.12, down out by 1 / 1.12; up then down returns.
    auto wheel = [&](int angle) {
        QWheelEvent e(QPointF(100, 100), canvas->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so the camera can be read straight after.
        QCoreApplication::sendEvent(canvas, &e);
    };
    wheel(120);
    EXPECT_NEAR(view->camera().zoom, 1.12, 1e-12);
    wheel(-120);
    EXPECT_NEAR(view->camera().zoom, 1.0, 1e-12);

    // Drag: on a view 300 high, 180 / 300 degrees a pixel; down lowers phi and stops at 0.
    struct Drag {
        // Degrees per pixel are 180 / max(height, 200): 0.6 at 300 and 0.9 at 150. Dragging down
        // 50 gives 62 - 30 = 32; down 500 would give -238 and stops at 0; up 900 would give 602
        // and stops at 180.
        int height;
        QPoint by;
        double theta, phi;
    } drags[] = {
        {300, {30, 0}, -35 - 30 * 0.6, 62},
        {300, {0, 50}, -35, 62 - 50 * 0.6},
        {300, {0, 500}, -35, 0},
        {300, {0, -900}, -35, 180},
        {150, {10, 0}, -35 - 10 * 0.9, 62},  // below 200 pixels high, 0.9 degrees a pixel
    };
    for (const Drag &d : drags) {
        view->resize(400, d.height);
        // Puts the angles back to -35 and 62, so each case starts from the same camera.
        view->_view(QStringLiteral("iso"));
        // Holding the old camera keeps its address from being reused, which makes the pointer
        // comparison below meaningful.
        const std::shared_ptr<const Sdtv3dCamera> before = view->cameraObject();
        QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(200, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(QPoint(200, 100) + d.by), canvas->mapToGlobal(QPointF(QPoint(200, 100) + d.by)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        // Releases where the move ended, so the release adds no distance of its own.
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(200, 100) + d.by);
        EXPECT_NEAR(view->camera().theta, d.theta, 1e-9) << d.by.x() << "," << d.by.y();
        EXPECT_NEAR(view->camera().phi, d.phi, 1e-9) << d.by.x() << "," << d.by.y();
        EXPECT_NE(view->cameraObject(), before);  // every change is a new camera
    }

    // Pinch: zoom from the base zoom at the gesture's start, angles untouched; lifting one
    // finger and dragging on turns the model.
    view->resize(400, 300);
    view->_view(QStringLiteral("front"));
    // The preset leaves zoom at 1, so the pinch starts from a base of 2.
    view->_zoom(2);
    auto *device = QTest::createTouchDevice();
    QTest::touchEvent(canvas, device).press(0, QPoint(100, 100)).press(1, QPoint(200, 100));
    // The fingers go from 100 to 200 pixels apart, a scale of 2, and the base zoom of 2 becomes 4.
    QTest::touchEvent(canvas, device).move(0, QPoint(50, 100)).move(1, QPoint(250, 100));
    EXPECT_NEAR(view->camera().zoom, 4, 1e-9);
    EXPECT_EQ(view->camera().theta, 0);
    EXPECT_EQ(view->camera().phi, 90);
    // Going from two fingers to one must not make the model jump; the drag starts afresh from the
    // remaining finger at x = 50, so moving it to 80 counts as 30 pixels.
    QTest::touchEvent(canvas, device).release(1, QPoint(250, 100)).stationary(0);
    EXPECT_EQ(view->camera().theta, 0);
    QTest::touchEvent(canvas, device).move(0, QPoint(80, 100));
    EXPECT_NEAR(view->camera().theta, -30 * 0.6, 1e-9);
    EXPECT_NEAR(view->camera().zoom, 4, 1e-9);
    QTest::touchEvent(canvas, device).release(0, QPoint(80, 100));
    view->pinchTo(100);  // clamped
    EXPECT_EQ(view->camera().zoom, 12);
}

TEST_F(ViewerTest, ButtonsSetPresetsAndZoom) {
    auto view = shown(delayedLoader(10ms, viewerModelBytes(2)), QStringLiteral("jp"));
    settle(*view);
    auto click = [&](const char *key) {
        auto *b = view->findChild<QToolButton *>(QStringLiteral("sdtv3d-tool-") + QLatin1String(key));
        EXPECT_TRUE(b && b->isEnabled()) << key;
        if (b) b->click();
    };
    struct Case {
        const char *key;
        double theta, phi;
    } presets[] = {{"front", 0, 90}, {"side", 90, 90}, {"top", 0, 0}, {"iso", -35, 62}};
    for (const Case &c : presets) {
        // Zooms away from 1 first, so the check below proves that a preset resets the zoom as well
        // as the angles.
        view->_zoom(3);
        click(c.key);
        EXPECT_EQ(view->camera().theta, c.theta) << c.key;
        EXPECT_EQ(view->camera().phi, c.phi) << c.key;
        EXPECT_EQ(view->camera().zoom, 1) << c.key;
    }
    // A click multiplies the zoom by 1.25, starting from the 1 left by the last preset: eleven
    // clicks give about 11.64, and the twelfth would give 14.55 but stops at 12. Zooming out then
    // divides the clamped value, 12 / 1.25 = 9.6.
    for (int i = 1; i <= 12; ++i) {
        click("zoom_in");
        if (i == 11) {
            EXPECT_NEAR(view->camera().zoom, 11.641532182693481, 1e-9);
        }
    }
    EXPECT_EQ(view->camera().zoom, 12);
    click("zoom_out");
    EXPECT_NEAR(view->camera().zoom, 9.6, 1e-9);
    // Turns the model off the preset angles, so that fit, which resets only the zoom, can be told
    // from the iso button.
    view->dragBy(20, 10);
    const double theta = view->camera().theta, phi = view->camera().phi;
    click("fit");
    EXPECT_EQ(view->camera().zoom, 1);
    EXPECT_EQ(view->camera().theta, theta);
    EXPECT_EQ(view->camera().phi, phi);
    EXPECT_EQ(view->findChild<QToolButton *>(QStringLiteral("sdtv3d-tool-zoom_in"))->toolTip(), QStringLiteral("拡大"));
    // Four presets, two zoom buttons and fit.
    EXPECT_EQ(view->findChildren<QToolButton *>().size(), 7);
}

// Covers the four languages and the fallbacks: a language code outside them, such as "ja" or "es",
// gets the Japanese text, and an unknown key gives an empty string.
TEST(Sdtv3dText, FourColumnsAndFallbacks) {
    struct Case {
        const char *key, *lang, *text;
    } cases[] = {
        {"loading", "pt", "Carregando o modelo 3D…"},
        {"loading", "jp", "3Dモデルを読み込み中…"},
        {"loading", "ja", "3Dモデルを読み込み中…"},
        {"loading", "es", "3Dモデルを読み込み中…"},
        {"fit", "en", "Center"},
        {"fit", "tl", "Igitna"},
        {"hint_touch", "en", "Drag to turn · pinch to zoom"},
        {"tv_static", "en", "Still 3D preview (the TV does not turn the model). To turn it, open it on the PC (IVRO)."},
        {"nothing", "en", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sdtv3dText(QString::fromLatin1(c.key), QString::fromLatin1(c.lang)), QString::fromUtf8(c.text))
            << c.key << " " << c.lang;
}
