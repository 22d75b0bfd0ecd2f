// The map view: its pure rules (mode, camera, tile ranges), the camera's
// reaction to rebuilt inputs and gestures, the shared tile cache against a
// fake tile server, and sampled offscreen renders.

#include "zelto/core/tests/api_fixture.h"

#include "framework/image_cache.h"
#include "framework/navigator.h"
#include "testing/fake_launcher.h"
#include "zelto/widgets/map_engine.h"
#include "zelto/widgets/map_scene.h"
#include "zelto/widgets/zelto_map.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace zelto::test {
namespace {

using map::Camera;
using map::LatLng;

// Each pin gets the same name, so pins differ only by what the caller passes. The photo test
// relies on this when it compares one pin's initials with another's. Pins are active and belong to
// someone else unless told otherwise.
MapPin pinAt(const char *id, double lat, double lng, bool active = true, bool mine = false) {
    MapPin p;
    p.id = QString::fromLatin1(id);
    p.point = {lat, lng};
    p.name = QStringLiteral("Ken Sato");
    p.active = active;
    p.isMine = mine;
    return p;
}

// The second click of a double click as the platform delivers it: the double
// click event with the button down, then the release.
void doubleTap(QWidget *w, QPoint at) {
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    // A plain double tap zooms at the release, not at the double click, so callers need both
    // events. Tests that drag in between send the two events themselves.
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

// PNG is lossless and the picture is one solid colour, so a test can compare a painted pixel with
// the colour exactly. The side of 256 matches the tile size used in the range calculations.
QByteArray pngOf(QColor colour) {
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    // QBuffer has to be open for writing before the image is saved into it. It writes straight
    // into `bytes`, which is declared first and so outlives it.
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// The rule is a box from 20 to 46 degrees north and 122 to 154 east, edges included, tested on the
// first pin alone. Swapping two pins can therefore change the mode. An empty list counts as
// precise, and a NaN coordinate falls outside.
TEST(ZeltoMapRules, PreciseModeLooksAtTheFirstPinOnly) {
    struct Case {
        const char *what;
        QList<MapPin> pins;
        bool precise;
    };
    const std::vector<Case> cases = {
        {"no pins", {}, true},
        {"Tokyo", {pinAt("1", 35.68, 139.76)}, true},
        {"corner of the box", {pinAt("1", 20, 122)}, true},
        {"far corner of the box", {pinAt("1", 46, 154)}, true},
        {"just outside", {pinAt("1", 46.0001, 140)}, false},
        {"Brazil", {pinAt("1", -23.55, -46.63)}, false},
        {"Japan first, then Europe", {pinAt("1", 35, 139), pinAt("2", 48.85, 2.35)}, true},
        {"Europe first, then Japan", {pinAt("2", 48.85, 2.35), pinAt("1", 35, 139)}, false},
        {"not a number", {pinAt("1", std::nan(""), 139)}, false},
    };
    for (const Case &c : cases) EXPECT_EQ(map::preciseMode(c.pins), c.precise) << c.what;
    // The mode decides the zoom limit, 20 for precise and 19 for standard. The gesture tests use
    // Brazilian pins to run into the 19.
    EXPECT_EQ(map::maxZoomFor(true), 20);
    EXPECT_EQ(map::maxZoomFor(false), 19);
}

TEST(ZeltoMapRules, CameraStartFitFollowAndFocus) {
    const QSizeF size(400, 300);
    const LatLng tokyo{35.68, 139.76};
    // initial camera
    struct Start {
        const char *what;
        QList<MapPin> pins;
        bool interactive;
        LatLng centre;
        double zoom;
    };
    // A single pin starts at zoom 16 on an interactive map and 15 on a still one. Two pins at one
    // point make a box of no size, for which a fit alone has no finite zoom, so 16 caps it.
    const std::vector<Start> starts = {
        {"none", {}, true, {35.0, 137.0}, 6},
        {"one, interactive", {pinAt("1", tokyo.lat, tokyo.lng)}, true, tokyo, 16},
        {"one, still", {pinAt("1", tokyo.lat, tokyo.lng)}, false, tokyo, 15},
        {"two at one point: capped", {pinAt("1", tokyo.lat, tokyo.lng), pinAt("2", tokyo.lat, tokyo.lng)}, true, tokyo, 16},
    };
    for (const Start &s : starts) {
        const Camera cam = map::initialCamera(s.pins, s.interactive, size);
        EXPECT_NEAR(cam.center.lat, s.centre.lat, 1e-6) << s.what;
        EXPECT_NEAR(cam.center.lng, s.centre.lng, 1e-6) << s.what;
        EXPECT_NEAR(cam.zoom, s.zoom, 1e-9) << s.what;
    }
    // two pins apart: both inside the view with the 48-pixel margin, the box filling it
    const QList<MapPin> apart = {pinAt("1", 35.60, 139.60), pinAt("2", 35.75, 139.90)};
    // Dereferenced without a check because the list has pins; only the empty list gives no camera,
    // as checked further down.
    const Camera fit = *map::fitCamera(apart, true, size);
    for (const MapPin &p : apart) {
        const QPointF s = map::toScreen(fit, size, p.point);
        // Half a pixel of slack absorbs rounding in the projection; the margin itself is 48 on all
        // four sides.
        EXPECT_GE(s.x(), 48 - 0.5);
        EXPECT_LE(s.x(), size.width() - 48 + 0.5);
        EXPECT_GE(s.y(), 48 - 0.5);
        EXPECT_LE(s.y(), size.height() - 48 + 0.5);
    }
    const QPointF a = map::toScreen(fit, size, apart[0].point), b = map::toScreen(fit, size, apart[1].point);
    // Two margins of 48 leave 304 by 204 pixels, and the tighter direction should use them up to
    // within a pixel. Here it is the width: 0.30 degrees of longitude fill 304 pixels while the
    // latitudes take about 187. Without this check, a camera zoomed out too far would pass the
    // margin checks above.
    EXPECT_TRUE(std::abs(b.x() - a.x()) > size.width() - 96 - 1 || std::abs(a.y() - b.y()) > size.height() - 96 - 1);
    EXPECT_FALSE(map::fitCamera({}, true, size).has_value());

    // following: one pin keeps the zoom, several refit only once one leaves the view
    const Camera at12{tokyo, 12};
    const auto one = map::followCamera({pinAt("1", 35.70, 139.80)}, true, at12, size);
    ASSERT_TRUE(one.has_value());
    EXPECT_NEAR(one->center.lat, 35.70, 1e-9);
    EXPECT_EQ(one->zoom, 12);
    // No value means "leave the camera alone": both pins are still inside the view that was fitted
    // to them.
    EXPECT_FALSE(map::followCamera(apart, true, fit, size).has_value());
    // The second pin has moved about a degree away, out of the fitted view. The box around both is
    // now larger, so the refit must end at a lower zoom.
    const QList<MapPin> gone = {apart[0], pinAt("2", 36.5, 141.0)};
    const auto refit = map::followCamera(gone, true, fit, size);
    ASSERT_TRUE(refit.has_value());
    EXPECT_LT(refit->zoom, fit.zoom);
    EXPECT_FALSE(map::followCamera({}, true, fit, size).has_value());

    // focus: at least zoom 14
    EXPECT_EQ(map::focusCamera(tokyo, Camera{{0, 0}, 10}).zoom, 14);
    // Zoom 14 is a floor and not a target: a camera at 10 is raised to 14, one already at 17 keeps
    // its zoom.
    EXPECT_EQ(map::focusCamera(tokyo, Camera{{0, 0}, 17}).zoom, 17);
}

// A range is inclusive at both ends, and no value means the layer draws nothing at that zoom.
TEST(ZeltoMapRules, TileRangesPerLayerAndZoom) {
    // The environment belongs to the whole process, so the variable is set before the table builds
    // its layers and removed after the loop.
    qputenv("ZELTO_REVAVE_BASE", "http://127.0.0.1:9/");
    // centred on the middle of tile (x, y) at zoom z: a 256-square view spans 2x2 tiles
    auto centreOf = [](int z, double x, double y) { return map::unproject(QPointF(x * 256, y * 256), z); };
    // At a layer's own zoom this view is exactly one tile wide, so half a tile lies on each side
    // of the centre.
    const QSizeF square(256, 256);
    struct Case {
        const char *what;
        TileLayerSpec layer;
        Camera camera;
        std::optional<map::TileRange> want;
    };
    // Whole numbers given to centreOf land on the corner shared by four tiles. Centred on x =
    // 29100, the view runs from 29099.5 to 29100.5 and touches columns 29099 and 29100; the
    // overlay's ring widens that to 29098..29101. At zoom 20 the view covers only a quarter of a
    // zoom-18 tile, 232800.375 to 232800.625, hence one tile. In the last row the view starts at y
    // = -0.3, and the negative row is cut off.
    const std::vector<Case> cases = {
        {"standard at 15", standardBaseLayer(), {centreOf(15, 29100, 12900), 15}, map::TileRange{15, 29099, 29100, 12899, 12900}},
        {"overlay: one more ring", ormapTileLayer(), {centreOf(15, 29100, 12900), 15},
         map::TileRange{15, 29098, 29101, 12898, 12901}},
        {"parcels hidden below 16", parcelTileLayer(), {centreOf(15, 29100, 12900), 15}, std::nullopt},
        // above the native 18 the pale map scales its zoom-18 tiles up four times: one tile covers the view
        {"pale map up-scaled at 20", preciseBaseLayer(), {centreOf(18, 232800.5, 103200.5), 20},
         map::TileRange{18, 232800, 232800, 103200, 103200}},
        {"standard stops at 19", standardBaseLayer(), {centreOf(19, 10, 10), 19.6}, std::nullopt},
        {"ormap native to 21", ormapTileLayer(), {centreOf(21, 100.5, 100.5), 21.2}, map::TileRange{21, 99, 101, 99, 101}},
        {"rows end at the world's edge", standardBaseLayer(), {centreOf(4, 8, 0.2), 4}, map::TileRange{4, 7, 8, 0, 0}},
    };
    for (const Case &c : cases) {
        const auto got = map::tileRange(c.layer, c.camera, square);
        // Must stop the test on a mismatch: below it `*c.want` is read whenever `got` has a value,
        // which is only valid if both agree.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (got) EXPECT_EQ(*got, *c.want) << c.what << " got z" << got->z << " x" << got->x0 << ".." << got->x1 << " y" << got->y0
                                          << ".." << got->y1;
    }
    qunsetenv("ZELTO_REVAVE_BASE");
}

// Adds a tile server to the servers of ApiFixture and points the base maps at it. The tile cache
// is one object for the whole process, so it is reset on both sides of each test to keep tiles
// from leaking between them.
class ZeltoMapTest : public ApiFixture {
protected:
    void SetUp() override {
        // Comes first because the temporary directory and the other fake servers used below belong
        // to the base fixture.
        ApiFixture::SetUp();
        ASSERT_TRUE(tiles.start());
        // One answer for both servers, chosen by path: parcels fail with 404, ormap succeeds but
        // cannot be decoded, and anything else gets the green tile. The two overlays thus cover
        // both ways a tile can fail.
        const auto answer = [this](const RecordedRequest &r) {
            if (r.path.contains(u"parcels")) return FakeResponse::text("gone", 404);
            // The status and content type look right and only the body is wrong, so the failure
            // shows up at decoding, after a successful transfer.
            if (r.path.contains(u"ormap")) return FakeResponse::text("not an image", 200, "image/png");
            return FakeResponse::text(tilePng, 200, "image/png");
        };
        tiles.setFallback(answer);
        revaveServer.setFallback(answer);
        // Both base maps come from the same fake server, so a test tells them apart by the path,
        // such as /xyz/pale/.
        qputenv("ZELTO_OSM_TILE_BASE", tiles.baseUrl().toString().toUtf8());
        qputenv("ZELTO_GSI_TILE_BASE", tiles.baseUrl().toString().toUtf8());
        // The cache gets an empty directory of this test's own; tiles left on disk by another test
        // would otherwise lower the request counts.
        map::TileCache::I().resetForTesting(dir.filePath(QStringLiteral("tiles")));
    }
    void TearDown() override {
        // The cache lets go of this test's directory before the base fixture is torn down.
        map::TileCache::I().resetForTesting();
        qunsetenv("ZELTO_OSM_TILE_BASE");
        qunsetenv("ZELTO_GSI_TILE_BASE");
        ApiFixture::TearDown();
    }
    // Events are pumped after show() so that the map has been laid out and painted once before the
    // test looks at it. The caller owns the map. The size is only a request: a height in the
    // inputs wins over it.
    std::unique_ptr<ZeltoMap> shownMap(ZeltoMap::Inputs in, QSize size = {400, 300}) {
        auto m = std::make_unique<ZeltoMap>(std::move(in));
        m->resize(size);
        m->show();
        testing_support::pumpEvents();
        return m;
    }
    // Tests compare with this colour literally, so changing it means changing the photo test's
    // expected value too.
    QByteArray tilePng = pngOf(QColor(0x20, 0x80, 0x40));
    FakeServer tiles;
};

// The braces of the inputs hold, in order, the pins, whether the map is interactive, a fixed
// height, the full-screen title and the focus point. Pin ids matter: the same id at a new place is
// a movement to follow, while another set of ids is a new list to fit.
TEST_F(ZeltoMapTest, RebuildsMoveTheCameraOnlyByTheRules) {
    // interactive: follows the moving share until the user drags
    auto m = shownMap({{pinAt("9", 35.68, 139.76)}, true, {}, {}, {}});
    ASSERT_TRUE(m->ready());
    EXPECT_NEAR(m->camera().zoom, 16, 0.01);
    // Same id, new position: the camera follows and keeps its zoom.
    m->setInputs({{pinAt("9", 35.69, 139.77)}, true, {}, {}, {}});
    EXPECT_NEAR(m->camera().center.lat, 35.69, 1e-9);
    EXPECT_NEAR(m->camera().zoom, 16, 0.01);
    // The button exists from the start and is only hidden, so the pointer can be kept and its
    // visibility checked at each stage.
    auto *recenter = m->findChild<QToolButton *>(QStringLiteral("loc-recenter"));
    EXPECT_FALSE(recenter->isVisible());
    QTest::mousePress(m.get(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(m.get(), QPoint(260, 180));
    QTest::mouseRelease(m.get(), Qt::LeftButton, {}, QPoint(260, 180));
    EXPECT_TRUE(m->userMoved());
    EXPECT_TRUE(recenter->isVisible());
    const LatLng dragged = m->camera().center;
    // The drag is 30 pixels vertically. At zoom 16 and this latitude a pixel is about 1.9 metres,
    // so the centre moves some 0.0005 degrees, well over the bound.
    EXPECT_GT(std::abs(dragged.lat - 35.69), 1e-4);
    m->setInputs({{pinAt("9", 35.70, 139.78)}, true, {}, {}, {}});
    EXPECT_NEAR(m->camera().center.lat, dragged.lat, 1e-9) << "no following after a drag";
    QTest::mouseClick(recenter, Qt::LeftButton);
    EXPECT_FALSE(m->userMoved());
    EXPECT_FALSE(recenter->isVisible());
    // Recentring goes to the pin's latest position, 35.70, which arrived while following was off,
    // and not to where the pin was when the drag began.
    EXPECT_NEAR(m->camera().center.lat, 35.70, 1e-9);

    // a new pin list refits even after the user moved the camera
    m->gesturePan(QPointF(40, 40));
    // Makes sure the next step really starts from a moved camera; otherwise the refit could be
    // ordinary following.
    ASSERT_TRUE(m->userMoved());
    m->setInputs({{pinAt("9", 35.70, 139.78), pinAt("10", 35.60, 139.60)}, true, {}, {}, {}});
    EXPECT_LT(m->camera().zoom, 16);
    // The refit for the new list does not hand control back: the user's move stays on record.
    EXPECT_TRUE(m->userMoved());

    // a new focus moves there at zoom 14 or more and stops following
    m->setInputs({{pinAt("9", 35.70, 139.78), pinAt("10", 35.60, 139.60)}, true, {}, {}, LatLng{34.0, 135.0}});
    EXPECT_NEAR(m->camera().center.lat, 34.0, 1e-9);
    EXPECT_GE(m->camera().zoom, 14);
    const Camera focused = m->camera();
    // Focus reacts to a change of the point, not to its presence. Without that, each rebuild with
    // an unchanged focus would pull the user back to it.
    m->setInputs({{pinAt("9", 35.70, 139.78), pinAt("10", 35.60, 139.60)}, true, {}, {}, LatLng{34.0, 135.0}});
    EXPECT_NEAR(m->camera().center.lat, focused.center.lat, 1e-9) << "the same focus moves nothing";

    // still preview: no gesture moves it, each new position recentres at the same zoom
    auto still = shownMap({{pinAt("5", 35.0, 139.0)}, false, 140, {}, {}});
    // The fixed height of 140 wins over the 300 asked for in shownMap.
    EXPECT_EQ(still->height(), 140);
    const Camera before = still->camera();
    QTest::mousePress(still.get(), Qt::LeftButton, {}, QPoint(100, 70));
    QTest::mouseMove(still.get(), QPoint(160, 100));
    QTest::mouseRelease(still.get(), Qt::LeftButton, {}, QPoint(160, 100));
    // An angle delta of 120 is one notch of an ordinary wheel. The event is built by hand and
    // delivered directly, so its effect can be read on the next line.
    QWheelEvent wheel(QPointF(100, 70), still->mapToGlobal(QPointF(100, 70)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(still.get(), &wheel);
    // The gesture entry points are public, so they have to refuse on a still map just as the mouse
    // handlers do.
    still->gestureZoom(2, QPointF(10, 10));
    EXPECT_EQ(still->camera().center, before.center);
    EXPECT_EQ(still->camera().zoom, before.zoom);
    EXPECT_FALSE(still->userMoved());
    still->setInputs({{pinAt("5", 35.1, 139.1)}, false, 140, {}, {}});
    EXPECT_NEAR(still->camera().center.lat, 35.1, 1e-9);
    EXPECT_EQ(still->camera().zoom, before.zoom);

    // the interactive map zooms with the wheel and the double click, within its limits
    auto big = shownMap({{pinAt("1", -23.5, -46.6)}, true, {}, {}, {}});
    // One pin on an interactive map starts at 16, and being outside the precise box it has a limit
    // of 19. The steps below count up from there.
    const double z0 = big->camera().zoom;
    QWheelEvent up(QPointF(200, 150), big->mapToGlobal(QPointF(200, 150)), {}, QPoint(0, 240), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(big.get(), &up);
    // A delta of 240 makes one whole zoom level, so an ordinary notch of 120 makes half a level.
    EXPECT_NEAR(big->camera().zoom, z0 + 1, 1e-6);
    doubleTap(big.get(), QPoint(200, 150));
    EXPECT_NEAR(big->camera().zoom, z0 + 2, 1e-6);
    // From 18, three more double taps would reach 21; the clamp holds the zoom at exactly 19.
    for (int i = 0; i < 3; ++i) doubleTap(big.get(), QPoint(200, 150));
    EXPECT_EQ(big->camera().zoom, 19) << "standard mode stops at 19";
}

TEST_F(ZeltoMapTest, DoubleTapAndDragZoomsAroundTheTappedPoint) {
    // Off the centre of the 400 by 300 view on purpose: zooming around the centre instead would
    // shift this point and fail the check.
    const QPoint tap(120, 90);
    struct Case {
        const char *what;
        int dy;           // drag after the second press, button held
        double zoomStep;  // from the camera of the second press
    };
    // 100 pixels of drag make one level, so 150 down gives 1.5 and 50 up gives -0.5. 2000 would
    // give 20 levels but stops at the limit of 19, three above the starting 16. Movement of 3
    // pixels counts as a tap and gives the full level at the release.
    const std::vector<Case> cases = {
        {"a plain double tap zooms in one level at the release", 0, 1},
        {"a wobble within the slop is still a tap", 3, 1},
        {"dragging down zooms in", 150, 1.5},
        {"dragging up zooms out", -50, -0.5},
        {"beyond the limit stops there", 2000, 19 - 16},
    };
    for (const Case &c : cases) {
        auto m = shownMap({{pinAt("1", -23.5, -46.6)}, true, {}, {}, {}});
        const Camera before = m->camera();
        // The place on the ground under the pointer, taken before any zoom; at the end it is
        // projected again with the new camera.
        const LatLng under = map::fromScreen(before, QSizeF(m->size()), QPointF(tap));
        // Only the double click is sent, so the button stays down and the moves below are a drag.
        QTest::mouseDClick(m.get(), Qt::LeftButton, {}, tap);
        if (c.dy != 0) {
            // in steps, as a pointer moves
            for (int i = 1; i <= 4; ++i) QTest::mouseMove(m.get(), tap + QPoint(0, c.dy * i / 4));
            // Only real drags are checked here. A tap, or a wobble within the slop, has not zoomed
            // yet at this stage.
            if (std::abs(c.dy) > 6) EXPECT_NEAR(m->camera().zoom, before.zoom + c.zoomStep, 1e-6) << c.what << ": zooms while dragging";
        }
        QTest::mouseRelease(m.get(), Qt::LeftButton, {}, tap + QPoint(0, c.dy));
        EXPECT_NEAR(m->camera().zoom, before.zoom + c.zoomStep, 1e-6) << c.what;
        const QPointF still = map::toScreen(m->camera(), QSizeF(m->size()), under);
        EXPECT_NEAR(still.x(), tap.x(), 0.5) << c.what << ": the tapped point stays under the pointer";
        EXPECT_NEAR(still.y(), tap.y(), 0.5) << c.what;
        EXPECT_TRUE(m->userMoved()) << c.what;
        // the next press and drag pans again
        const Camera zoomed = m->camera();
        // A release has to end the zoom drag. If that state stayed on, this sideways drag would be
        // taken as zooming and not as a pan.
        QTest::mousePress(m.get(), Qt::LeftButton, {}, tap);
        QTest::mouseMove(m.get(), tap + QPoint(40, 0));
        QTest::mouseRelease(m.get(), Qt::LeftButton, {}, tap + QPoint(40, 0));
        EXPECT_EQ(m->camera().zoom, zoomed.zoom) << c.what;
        EXPECT_NE(m->camera().center, zoomed.center) << c.what;
    }

    // a still map takes no double tap
    auto still = shownMap({{pinAt("5", 35.0, 139.0)}, false, 140, {}, {}});
    const Camera before = still->camera();
    QTest::mouseDClick(still.get(), Qt::LeftButton, {}, tap);
    QTest::mouseMove(still.get(), tap + QPoint(0, 100));
    QTest::mouseRelease(still.get(), Qt::LeftButton, {}, tap + QPoint(0, 100));
    EXPECT_EQ(still->camera().zoom, before.zoom);
    EXPECT_EQ(still->camera().center, before.center);
}

// Two maps with the same view share one cache, so each tile may reach a server once, and no
// credentials may go with it.
TEST_F(ZeltoMapTest, TilesAreFetchedOnceForEveryMapWithOnlyTheUserAgent) {
    // Signed in on purpose: the missing Authorization header below means something only when there
    // is a token that could have been sent.
    signIn(QStringLiteral("tok-secret"), 7);
    const QList<MapPin> pins = {pinAt("1", 35.68, 139.76)};
    auto a = shownMap({pins, true, {}, {}, {}});
    auto b = shownMap({pins, true, {}, {}, {}});
    // Painting is what asks for tiles, so each round repaints both maps. The count must be above
    // zero as well, because before the first request nothing is loading either and the wait would
    // end too early.
    auto settled = [&] {
        return testing_support::pumpUntil([&] {
            a->repaint();
            b->repaint();
            return map::TileCache::I().requestCount() > 0 && map::TileCache::I().loadingCount() == 0;
        });
    };
    ASSERT_TRUE(settled());
    ASSERT_TRUE(settled());  // tiles drawn after the first ones arrived ask for nothing new
    // The cache's own count has to match what the servers received, so a request that was counted
    // but not sent, or sent twice, shows up.
    EXPECT_EQ(map::TileCache::I().requestCount(), int(tiles.requests().size() + revaveServer.requests().size()));
    QStringList seen;
    for (const auto *server : {&tiles, &revaveServer}) {
        for (const RecordedRequest &r : server->requests()) {
            QString key = r.path;
            // The query is part of the key because a layer's version is carried there; the v=r3
            // check below reads it from the same string.
            for (const auto &q : r.query) key += u'&' + q.first + u'=' + q.second;
            EXPECT_FALSE(seen.contains(key)) << "fetched twice: " << key.toStdString();
            seen << key;
            EXPECT_EQ(r.header("User-Agent"), QByteArray(kMapUserAgent));
            EXPECT_FALSE(r.hasHeader("Authorization"));
            EXPECT_FALSE(r.hasHeader("Cookie"));
        }
    }
    // precise mode at zoom 16: pale map tiles plus both overlays, each with its extra ring
    EXPECT_TRUE(std::any_of(seen.cbegin(), seen.cend(), [](const QString &k) { return k.startsWith(u"/xyz/pale/16/"); }));
    EXPECT_TRUE(std::any_of(seen.cbegin(), seen.cend(), [](const QString &k) { return k.contains(u"parcels"); }));
    EXPECT_TRUE(std::any_of(seen.cbegin(), seen.cend(), [](const QString &k) { return k.contains(u"v=r3"); }));
    // overlays that failed (404, not an image) stay blank and are not asked again
    const int before = map::TileCache::I().requestCount();
    a->repaint();
    b->repaint();
    testing_support::pumpEvents();
    // Both failures are remembered. If they were not, each repaint would ask for the same broken
    // tiles again.
    EXPECT_EQ(map::TileCache::I().requestCount(), before);
}

TEST_F(ZeltoMapTest, RendersPinsCirclesAndAttribution) {
    // pin colours by state, sampled on the ring around the avatar
    struct Pin {
        bool active, mine;
        QRgb colour;
    };
    // Activity comes before ownership: an inactive pin is grey even when it is the user's own.
    // Among active pins, blue is the user's and green is someone else's.
    for (const Pin &c : std::vector<Pin>{{true, true, 0xFF0D6EFD}, {true, false, 0xFF059669}, {false, true, 0xFF94A3B8}}) {
        QImage img(44, 52, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        // The position given is the pin's tip, so the bottom middle of a 44 by 52 image holds the
        // whole pin.
        map::paintPin(p, pinAt("3", 0, 0, c.active, c.mine), QPointF(22, 52));
        p.end();
        // Setting the alpha bits leaves only the colour to compare, so a partly transparent edge
        // pixel does not fail the check.
        EXPECT_EQ(img.pixel(22, 2) | 0xFF000000, c.colour) << c.active << c.mine;
        EXPECT_EQ(img.pixel(22, 44) | 0xFF000000, c.colour) << "the tip";
    }
    // the accuracy circle is ground metres: twice the pixels one zoom further in
    auto radiusAt = [](double zoom) {
        MapPin pin = pinAt("3", 35.0, 139.0);
        pin.accuracyM = 300;
        const QSize size(600, 600);
        QImage img(size, QImage::Format_RGB32);
        QPainter p(&img);
        // With no tiles in memory the ground is one flat colour, and a pixel that differs from it
        // can be taken as part of the circle.
        map::TileCache::I().clearMemory();
        map::paintScene(p, {Camera{pin.point, zoom}, QSizeF(size), false, false, {pin}}, map::TileCache::I());
        p.end();
        // Sampled at the left edge, well outside the circle, whose radius is about 153 pixels at
        // zoom 16.
        const QRgb bg = img.pixel(2, 300);
        int edge = 300;
        // The scan runs right from the centre on row 310, below the tip of the pin, and keeps the
        // last pixel that differs. Being 10 pixels off the middle shortens the result by less than
        // a pixel, which the tolerance of 2.5 covers.
        for (int x = 300; x < 590; ++x)
            if (img.pixel(x, 310) != bg) edge = x;
        return edge - 300;
    };
    const double mpp16 = map::metresPerPixel(35.0, 16);
    EXPECT_NEAR(radiusAt(16), 300 / mpp16, 2.5);
    EXPECT_NEAR(radiusAt(15), 300 / mpp16 / 2, 2.5);
    // A circle needs an accuracy above 0 and below 5000 metres; both ends are excluded, and a pin
    // without an accuracy gets none.
    for (const auto &[acc, circle] : std::vector<std::pair<std::optional<qint64>, bool>>{
             {0, false}, {5000, false}, {std::nullopt, false}, {4999, true}, {1, true}}) {
        MapPin pin = pinAt("3", 1, 1);
        pin.accuracyM = acc;
        EXPECT_EQ(map::circleRadiusM(pin).has_value(), circle);
    }

    // attribution: collapsed at first, a click opens the list, a link opens outside
    testing_support::FakeLauncher launcher;
    // No pins means precise mode, hence the three attribution rows below. The map is still, which
    // must not keep the attribution from being clicked.
    auto m = shownMap({{}, false, {}, {}, {}});
    EXPECT_FALSE(m->attributionOpen());
    QImage closed = m->grab().toImage();
    const QRectF toggle = map::attributionToggleRect(QSizeF(m->size()));
    QTest::mouseClick(m.get(), Qt::LeftButton, {}, toggle.center().toPoint());
    EXPECT_TRUE(m->attributionOpen());
    QImage open = m->grab().toImage();
    const auto rows = map::attributionLayout(QSizeF(m->size()), true);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].second.text, "地番: 法務省 登記所備付地図 (CC BY 4.0)");
    // Just left of the first row's text, so the point lies on the box behind the rows and not on a
    // letter.
    const QPoint inBox = (rows[0].first.topLeft() + QPointF(-3, 2)).toPoint();
    EXPECT_NE(closed.pixel(inBox), open.pixel(inBox));
    QTest::mouseClick(m.get(), Qt::LeftButton, {}, rows[2].first.center().toPoint());
    // The launch is waited for, not expected to have happened by the time the click returns.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !launcher.calls.isEmpty(); }));
    EXPECT_EQ(launcher.calls, QStringList{"open https://maps.gsi.go.jp/development/ichiran.html"});
    const auto standard = map::attributionLines(false);
    ASSERT_EQ(standard.size(), 1);
    EXPECT_EQ(standard[0].text, "© OpenStreetMap");
    EXPECT_EQ(standard[0].link, "https://www.openstreetmap.org/copyright");
    qputenv("ZELTO_OSM_SITE_BASE", "http://127.0.0.1:8124");
    // The override shows at once, so the link is worked out on each call and not kept from the
    // first one.
    EXPECT_EQ(map::attributionLines(false)[0].link, "http://127.0.0.1:8124/copyright");
    qunsetenv("ZELTO_OSM_SITE_BASE");
}

// Rounded corners show what lies behind the map; square ones are the map's own.
// Pixels of `a` and `b` whose channels differ by more than a little: tile
// edges may land one pixel apart between one scaled draw and many.
double shareDiffering(const QImage &a, const QImage &b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A pixel counts once, however many of its channels differ by more than 24. Both
            // images must have the same size, as `b` is read at the coordinates of `a`.
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 || std::abs(qBlue(p) - qBlue(q)) > 24)
                ++differing;
        }
    return double(differing) / (a.width() * a.height());
}

// paintScene can draw the tile layers into a buffer and reuse it. The steps check both sides of
// that: builds() shows when the buffer was redrawn, and a direct draw of the same scene shows that
// the picture is still right.
TEST_F(ZeltoMapTest, FractionalZoomDrawsTheLayersOnceAndKeepsThemWhileTheyHold) {
    // every tile of the three layers around the camera, each base tile its own colour,
    // the overlays transparent but for a mark
    const Camera start{{35.658, 139.7016}, 16.3};
    const auto seed = [](const Camera &cam, QSizeF size) {
        for (const auto &layer : {preciseBaseLayer(), parcelTileLayer(), ormapTileLayer()}) {
            // Three times the view in each direction, so small pans and other fractions of the
            // zoom still find their tiles.
            const auto r = map::tileRange(layer, cam, QSizeF(size.width() * 3, size.height() * 3));
            ASSERT_TRUE(r);
            for (int y = r->y0; y <= r->y1; ++y)
                for (int x = r->x0; x <= r->x1; ++x) {
                    QPixmap pm(256, 256);
                    if (layer.overlay) {
                        pm.fill(Qt::transparent);
                        QPainter(&pm).fillRect(layer.key == parcelTileLayer().key ? QRect(20, 20, 60, 60) : QRect(150, 120, 50, 90),
                                               layer.key == parcelTileLayer().key ? QColor(200, 30, 30, 160) : QColor(30, 30, 200));
                    } else {
                        // Neighbours in a row differ by at least 53 in red, and neighbours in a
                        // column by at least 97 in green. Both exceed the threshold of 24, so a
                        // tile drawn in the wrong place is counted as different.
                        pm.fill(QColor(40 + (x * 53) % 200, 40 + (y * 97) % 200, 120));
                    }
                    // Tiles are stored under their URL, exactly as the painter looks them up, so
                    // the scene needs no server.
                    map::TileCache::I().put(layer.url(r->z, x, y), pm);
                }
        }
    };
    seed(start, QSizeF(600, 400));
    const auto look = [](const Camera &cam, QSize size, QList<MapPin> pins) {
        return map::SceneLook{cam, QSizeF(size), map::preciseMode(pins), false, pins};
    };
    // With a null buffer the layers are painted directly, which gives the reference picture for
    // the buffered one.
    const auto frame = [](const map::SceneLook &l, map::TileLayersBuffer *buffer) {
        QImage img(l.size.toSize(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without the fill, two frames could differ wherever
        // nothing is painted.
        img.fill(Qt::black);
        QPainter p(&img);
        map::paintScene(p, l, map::TileCache::I(), buffer);
        return img;
    };
    map::TileLayersBuffer buffer;
    const QList<MapPin> tokyo{pinAt("1", 35.658, 139.7016)};
    struct Step {
        const char *what;
        Camera camera;
        QSize size;
        QList<MapPin> pins;
        bool putTile;  // a tile arrives before the frame
        int builds;    // after the frame
    };
    // The counts add up over one shared buffer, so the order of the rows matters. 16.3 and 16.29
    // share whole zoom 16 and one drawing, while 16.6 belongs to the next and needs another. Pins
    // alone do not cause a rebuild unless they change the mode. The whole-zoom row bypasses the
    // buffer, so its count stays at 3.
    const std::vector<Step> steps = {
        {"first fractional frame", start, {300, 200}, tokyo, false, 1},
        {"the same frame again", start, {300, 200}, tokyo, false, 1},
        {"a small pan inside the same tiles", {{35.65801, 139.70161}, 16.3}, {300, 200}, tokyo, false, 1},
        {"a slightly other fraction of the same whole zoom", {{35.658, 139.7016}, 16.29}, {300, 200}, tokyo, false, 1},
        {"other pins in the same mode", start, {300, 200}, {pinAt("2", 35.659, 139.702, false)}, false, 1},
        {"a tile arrives", start, {300, 200}, tokyo, true, 2},
        {"a larger view", start, {600, 400}, tokyo, false, 3},
        {"a whole zoom paints directly", {{35.658, 139.7016}, 16}, {600, 400}, tokyo, false, 3},
        {"the next whole zoom's fraction", {{35.658, 139.7016}, 16.6}, {600, 400}, tokyo, false, 4},
        {"pins outside Japan: the standard layer", {{48.85, 2.35}, 12.4}, {300, 200}, {pinAt("3", 48.85, 2.35)}, false, 5},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // The first tile in view is replaced under the same URL. The camera and size are those of
        // earlier steps, so only the arrival can cause the rebuild.
        if (s.putTile) {
            const auto r = map::tileRange(preciseBaseLayer(), s.camera, QSizeF(s.size));
            QPixmap white(256, 256);
            white.fill(Qt::white);
            map::TileCache::I().put(preciseBaseLayer().url(r->z, r->x0, r->y0), white);
        }
        const map::SceneLook l = look(s.camera, s.size, s.pins);
        const QImage buffered = frame(l, &buffer);
        EXPECT_EQ(buffer.builds(), s.builds);
        // Up to 2 percent may differ, 1200 pixels of a 300 by 200 view, for tile edges that land a
        // pixel apart.
        EXPECT_LT(shareDiffering(buffered, frame(l, nullptr)), 0.02);
    }
    // the arrived white tile shows in the kept drawing
    const map::SceneLook l = look(start, {300, 200}, tokyo);
    const auto r = map::tileRange(preciseBaseLayer(), start, QSizeF(300, 200));
    // Where the top left of that tile falls on screen: the view's middle, less the distance from
    // tile corner to camera in zoom-16 pixels, scaled by 2^0.3, about 1.23.
    const QPointF corner = QPointF(150, 100) - (map::project(start.center, 16) - QPointF(r->x0 * 256.0, r->y0 * 256.0)) *
                                                  std::exp2(start.zoom - 16);
    const QImage again = frame(l, &buffer);
    const QPoint inside = (corner + QPointF(4, 4)).toPoint();
    // The tile may begin outside the view, and a pixel can only be read inside the image.
    if (QRect(0, 0, 300, 200).contains(inside)) EXPECT_EQ(again.pixelColor(inside), QColor(Qt::white));
}

TEST_F(ZeltoMapTest, PersonPinsShowTheirPhotoFetchedWithTheTokenOnlyFromTheChatServer) {
    signIn();
    // Both photo stores are shared by the whole process, so each is emptied; a photo kept from
    // elsewhere would hide the loading state and the request counts.
    framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
    map::PinPhotos::I().resetForTesting();
    chatServer.on(QStringLiteral("GET"), QStringLiteral("/avatars/7.png"), FakeResponse::text(pngOf(QColor(220, 20, 20)), 200, "image/png"));
    const QString own = baseOf(chatServer, "localhost") + QStringLiteral("avatars/7.png");
    const QString elsewhere = tiles.baseUrl().toString() + QStringLiteral("/people/7.png");  // another host: answers a tile
    // No answer is registered for this path, so this is the address whose load fails.
    const QString missing = baseOf(chatServer, "localhost") + QStringLiteral("avatars/none.png");
    // Builds a new pin for each call, so whatever carries over between calls is kept by address
    // and not by pin. The pixel read lies in the middle of the avatar.
    const auto face = [](const QString &url) {
        MapPin pin = pinAt("3", 0, 0);
        pin.avatarUrl = url;
        QImage img(44, 52, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        map::paintPin(p, pin, QPointF(22, 52));
        p.end();
        return QColor(img.pixel(22, 20));
    };
    // Taken with no address, at the same pixel and with the same id and name, so it is what a
    // failed photo must fall back to.
    const QColor initialsColour = face({});
    EXPECT_EQ(face(own), QColor(0xFFE2E8F0)) << "the placeholder while it loads";
    // Called only to start the loads by painting; the colours are of no interest yet.
    face(elsewhere);
    face(missing);
    // Waits until all three addresses have left the loading state, whether they succeeded or
    // failed, since the checks below need final results.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        return map::PinPhotos::I().request(own) != map::PinPhotos::State::Loading &&
               map::PinPhotos::I().request(elsewhere) != map::PinPhotos::State::Loading &&
               map::PinPhotos::I().request(missing) != map::PinPhotos::State::Loading;
    }));
    EXPECT_EQ(face(own), QColor(220, 20, 20));
    EXPECT_EQ(face(elsewhere), QColor(0x20, 0x80, 0x40));
    EXPECT_EQ(face(missing), initialsColour) << "a failed photo shows the initials";
    int chatAsked = 0, otherAsked = 0;
    for (const RecordedRequest &r : chatServer.requests())
        if (r.path == u"/avatars/7.png") {
            ++chatAsked;
            EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
        }
    for (const RecordedRequest &r : tiles.requests())
        if (r.path == u"/people/7.png") {
            ++otherAsked;
            EXPECT_FALSE(r.hasHeader("Authorization"));
        }
    // The address was painted twice and polled in between, yet the server must have seen a single
    // request.
    EXPECT_EQ(chatAsked, 1) << "one load for every pin of the address";
    EXPECT_EQ(otherAsked, 1);
    // Moves the shared image cache off this test's directory before the fixture goes away.
    framework::ImageCache::I().resetForTesting();
}

TEST_F(ZeltoMapTest, RoundedCornersShowTheParentBehindThem) {
    for (const qreal radius : {qreal(0), qreal(14)}) {
        QWidget parent;
        // Magenta does not occur in the tiles or the map, so finding it in the shot means the
        // parent shows through.
        parent.setAutoFillBackground(true);
        QPalette magenta = parent.palette();
        magenta.setColor(QPalette::Window, QColor(0xFF, 0x00, 0xFF));
        parent.setPalette(magenta);
        parent.resize(440, 340);
        // Owned by the parent, which is on the stack and deletes it at the end of each round.
        auto *m = new ZeltoMap({{pinAt("9", 35.68, 139.76)}, true, {}, {}, {}}, &parent);
        m->setCornerRadius(radius);
        m->setGeometry(20, 20, 400, 300);
        parent.show();
        testing_support::pumpEvents();
        const QImage shot = parent.grab().toImage();
        // The map starts at (20, 20), so this is its pixel (1, 1). With a radius of 14 that lies
        // about 18 pixels from the centre of the corner's arc, outside the curve.
        const bool cornerIsParent = shot.pixel(21, 21) == QColor(0xFF, 0x00, 0xFF).rgb();
        EXPECT_EQ(cornerIsParent, radius > 0) << radius;
        EXPECT_NE(shot.pixel(220, 170), QColor(0xFF, 0x00, 0xFF).rgb()) << "the middle is map";
        // Column 35 is 15 pixels into the map and half way down, so rounding must not cut anything
        // here.
        EXPECT_NE(shot.pixel(35, 170), QColor(0xFF, 0x00, 0xFF).rgb()) << "an edge away from the corners is map";
    }
}

TEST_F(ZeltoMapTest, FullScreenPageOpensOnTheRootAndEscapeClosesIt) {
    QWidget window;
    window.resize(500, 600);
    auto *nav = new framework::Navigator(&window);
    nav->resize(window.size());
    nav->makeRoot();
    // A page beneath the card, so that the stack has more than one entry and closing the
    // full-screen page can be told from going back to the start.
    framework::detach(nav->push(new QWidget, QStringLiteral("/")));
    auto *m = new ZeltoMap({{pinAt("1", 35.68, 139.76)}, false, 200, QStringLiteral("Team"), {}});
    auto *holder = new QWidget;
    m->setParent(holder);
    m->resize(400, 200);
    framework::detach(nav->push(holder, QStringLiteral("card")));
    window.show();
    QApplication::setActiveWindow(&window);
    testing_support::pumpEvents();
    auto *button = m->findChild<QToolButton *>(QStringLiteral("map-fullscreen"));
    ASSERT_TRUE(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    testing_support::pumpEvents();
    ASSERT_EQ(nav->currentRouteName(), "map_fullscreen");
    auto *page = qobject_cast<FullscreenMap *>(nav->currentPage());
    ASSERT_TRUE(page);
    // The page has a map of its own with changed inputs: it takes gestures although the card is
    // still, and it has no title, unlike the card's "Team".
    EXPECT_TRUE(page->map()->inputs().interactive);
    EXPECT_TRUE(page->map()->inputs().fullscreenTitle.isEmpty());
    // the page's pins stay as they were at the tap
    m->setInputs({{pinAt("1", 10, 10), pinAt("2", 11, 11)}, false, 200, QStringLiteral("Team"), {}});
    // The card now has two pins and the page still one, so the page holds a copy of the inputs and
    // no link to the card.
    EXPECT_EQ(page->map()->inputs().pins.size(), 1);
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    testing_support::pumpEvents();
    // Escape removes just the full-screen page and leaves the card that opened it on top.
    EXPECT_EQ(nav->currentRouteName(), "card");
    // Deleted while the window still exists. A QObject leaves its parent's list of children when
    // it is destroyed, so the window does not delete it again.
    delete nav;
}

} // namespace
} // namespace zelto::test
