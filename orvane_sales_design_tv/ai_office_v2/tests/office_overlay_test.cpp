// The office overlay: its rules (scale, floor boxes, labels, the loading
// building), the camera modes with their stored preferences and the restore
// at boot, and the loading screen and head-up display found by object name.

#include "orvane_sales_design_tv/ai_office_v2/office_overlay.h"
#include "orvane_sales_design_tv/ai_office_v2/tests/office_view_fixture.h"

#include <QLabel>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {
namespace {

TEST(OfficeOverlayRules, ScaleBoxesLabelsAndTheBuilding) {
    const std::pair<QSizeF, double> scales[] = {
        {{1100, 800}, 1}, {{1920, 1080}, 1.25}, {{400, 800}, 0.72}, {{1000, 500}, 800 / 1100.0}, {{990, 1000}, 0.9},
    };
    for (const auto &[size, s] : scales)
        EXPECT_NEAR(v3UiScale(size), s, 1e-12) << size.width() << "x" << size.height();

    OWorld flat;
    flat.W = 150;
    flat.fab.x1 = 140;
    OWorld tall;
    tall.W = 200;
    tall.fab.x1 = 140;
    tall.uppers.push_back(OUpper{.level = 3, .x0 = 160, .width = 12});
    tall.uppers.push_back(OUpper{.level = 4, .x0 = 174, .width = 9});
    struct Box {
        const OWorld *world;
        const char *key;
        V3Box box;
    };
    const Box boxes[] = {
        {&flat, "1", {0, 1, 79, 50}},       {&flat, "2", {80, 1, 127, 50}},   {&flat, "fab", {128, 1, 150, 51}},
        {&tall, "fab", {128, 1, 142, 51}},  {&flat, "yard", {0, 50, 150, 72}}, {&flat, "all", {0, 0, 150, 72}},
        {&flat, "3", {0, 0, 150, 72}},      {&tall, "3", {159, 1, 172, 50}},  {&tall, "4", {173, 1, 183, 50}},
        {&tall, "5", {0, 0, 200, 72}},
    };
    for (const Box &b : boxes)
        EXPECT_EQ(v3FloorBox(q(b.key), *b.world), b.box) << b.key << " W=" << b.world->W;

    const std::pair<const char *, const char *> labels[] = {
        {"1", "1▼"}, {"2", "2▲"}, {"3", "3▲"}, {"4", "4▲"}, {"fab", "工▲"}, {"yard", "P▼"}, {"all", "▣▼"}, {"9", "▣▼"},
    };
    for (const auto &[floor, label] : labels)
        EXPECT_EQ(v3FloorLabel(q(floor)), q(label));

    // Progress: the share of the five boot steps, 1 with an error; rounded windows.
    V3State st;
    EXPECT_EQ(v3LoadProgress(st, {}), 0);
    st.step(q("access"));
    st.step(q("art"));
    st.step(q("access"));
    EXPECT_DOUBLE_EQ(v3LoadProgress(st, {}), 0.4);
    EXPECT_EQ(v3LoadProgress(st, q("offline")), 1);
    const std::pair<double, int> windows[] = {{0, 0}, {0.2, 3}, {0.4, 6}, {0.6, 10}, {0.8, 13}, {1, 16}, {0.03, 0}};
    for (const auto &[p, lit] : windows)
        EXPECT_EQ(v3LitWindows(p), lit) << p;

    // A phrase every three seconds, blanks dropped; nothing without phrases.
    EXPECT_EQ(v3Phrase(q("a| |b|c"), 0), q("a"));
    EXPECT_EQ(v3Phrase(q("a| |b|c"), 5), q("b"));
    EXPECT_EQ(v3Phrase(q("a| |b|c"), 8), q("c"));
    EXPECT_EQ(v3Phrase(q("a| |b|c"), 9), q("a"));
    EXPECT_EQ(v3Phrase(q(" | "), 4), QString());

    // Japan time whatever the zone of the instant.
    EXPECT_EQ(v3JapanClock(QDateTime(QDate(2026, 3, 1), QTime(23, 5), Qt::UTC)), q("08:05"));
    EXPECT_EQ(v3JapanClock(QDateTime(QDate(2026, 3, 1), QTime(1, 7), Qt::OffsetFromUTC, -5 * 3600)),
              q("15:07"));

    EXPECT_EQ(v3FreeArea({900, 600}, false), QRectF(QPointF(8, 64), QPointF(892, 552)));
    EXPECT_EQ(v3FreeArea({900, 600}, true), QRectF(QPointF(8, 150), QPointF(892, 552)));
}

class OfficeOverlayTest : public OfficeViewTest {
protected:
    AiOfficeV2View::State &booted() {
        if (!view)
            open();
        settle();
        EXPECT_TRUE(view->ready());
        return view->state();
    }
    void clearLog() { source->clearLog(); }
    template <typename T = QWidget>
    T *child(const QString &name) const {
        return view->findChild<T *>(name);
    }
    bool shown(const QString &name) const {
        auto *w = child(name);
        return w && w->isVisibleTo(view);
    }
    QString text(const QString &name) const {
        auto *l = child<QLabel>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    // The room under the view's centre after centring the camera on tile (x, y).
    void centreOn(double tx, double ty) {
        auto &s = view->state();
        s.camX = (tx + 0.5) * 16;
        s.camY = (ty + 0.5) * 16;
    }
};

INSTANTIATE_TEST_SUITE_P(AtOnce, OfficeOverlayTest, ::testing::Values(0));

TEST_P(OfficeOverlayTest, FramingABoxCentresItInTheFreeArea) {
    auto &s = booted();
    s.viewSize = QSizeF(900, 600);
    const QRectF f = view->_v3Free();
    struct Row {
        V3Box box;
        double margin, maxZ, duration;
        double zoom;  // expected; < 0: 0.9 of the fit
    };
    const double W = s.world->W;
    const Row rows[] = {
        {{0, 1, 79, 50}, 0.5, 6, 0, std::min(884 / (80.0 * 16), 488 / (50.0 * 16))},
        {{10, 10, 11, 11}, 0, 7, 0, 7},                                      // small room: capped
        {{10, 10, 11, 11}, 0, 6, 0.45, 6},                                   // tweened, capped at 6
        {{10, 10, 14, 13}, 1.2, 7, 0, std::min(884 / (6.4 * 16), 488 / (5.4 * 16))},
        {{0, 0, W, 72}, 0.5, 6, 0, std::min(884 / ((W + 1) * 16), 488 / (73.0 * 16))},
        {{0, 0, 3 * W, 216}, 0, 6, 0, -1},                                   // too big: 0.9 of the fit
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.box.left);
        s.camX = 100;
        s.camY = 200;
        s.zoom = 2;
        view->_v3Frame0(row.box, row.duration, row.margin, row.maxZ);
        const double z = row.zoom < 0 ? 0.9 * view->_fitZ() : row.zoom;
        EXPECT_NEAR(s.toZoom, z, 1e-12);
        // The box's centre lands on the free area's centre.
        const double cx = (row.box.left + row.box.width() / 2) * 16, cy = (row.box.top + row.box.height() / 2) * 16;
        EXPECT_NEAR((cx - s.toX) * z + 450, f.center().x(), 1e-9);
        EXPECT_NEAR((cy - s.toY) * z + 300, f.center().y(), 1e-9);
        EXPECT_EQ(s.fromX, 100);
        EXPECT_EQ(s.fromZoom, 2);
        if (row.duration > 0) {
            EXPECT_EQ(s.tweenStart, s.clock->t);
            EXPECT_EQ(s.tweenDur, row.duration);
            EXPECT_EQ(s.camX, 100);
        } else {
            EXPECT_EQ(s.tweenStart, -1);
            EXPECT_EQ(s.camX, s.toX);
            EXPECT_EQ(s.zoom, s.toZoom);
        }
    }
    // A selection moves the free area's top to 150, so the floor sits lower.
    const double plainY = (view->_v3Frame0({0, 1, 79, 50}, 0, 0.5), s.toY);
    s.v3State.selRoom = s.world->roomByKey(q("hub"));
    view->_v3Frame0({0, 1, 79, 50}, 0, 0.5);
    EXPECT_LT(s.toY, plainY);
}

// The camera toggle and the floor buttons, with the preferences they store;
// the same with a store that always fails (nothing differs on screen).
TEST_P(OfficeOverlayTest, CameraModesAndTheirPreferences) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        if (view) {
            delete view.data();
            pumpEvents();
        }
        source->prefs.clear();
        auto &s = booted();
        auto &v = s.v3State;
        source->prefSetFails = failing;
        const auto stored = [&] { return failing ? QStringList{} : prefWrites(); };

        // A fresh view: floor mode on floor 1.
        EXPECT_EQ(v.camMode, q("floor"));
        EXPECT_EQ(v.floor, q("1"));
        clearLog();

        // Floor 2 by its button: remembered, the selection cleared, camPref kept.
        v.selRoom = s.world->roomByKey(q("hub"));
        child<QPushButton>(q("office-floor-2"))->click();
        pumpEvents();
        EXPECT_EQ(v.floor, q("2"));
        EXPECT_EQ(v.selRoom, nullptr);
        EXPECT_EQ(v.camPref, q("floor"));
        EXPECT_TRUE(child(q("office-floor-2"))->property("lit").toBool());
        EXPECT_FALSE(child(q("office-floor-1"))->property("lit").toBool());
        EXPECT_EQ(text(q("office-floor-label")), q("2▲"));
        if (!failing)
            EXPECT_EQ(prefWrites(), QStringList{q("office.floor=2")});
        // The same floor again stores nothing.
        clearLog();
        view->_v3Floor(q("2"), 0.5);
        EXPECT_EQ(stored(), QStringList{});

        // "floor" on the toggle while the floor is "all" shows floor 1.
        view->_v3Floor(q("all"), 0);
        clearLog();
        child<QPushButton>(q("office-cam-floor"))->click();
        pumpEvents();
        EXPECT_EQ(v.floor, q("1"));
        EXPECT_EQ(s.tweenDur, 0.45);
        if (!failing)
            EXPECT_EQ(prefWrites(), (QStringList{q("office.cam=floor"), q("office.floor=1")}));

        // "room" over a corridor, the yard or outside the world: only the preference.
        for (const auto &[tx, ty] : std::vector<std::pair<double, double>>{{-5, 10}, {10, 60}, {-1, -1}}) {
            view->_v3Floor(q("1"), 0);
            v.camPref = q("floor");
            centreOn(tx, ty);
            const double x = s.camX, z = s.zoom;
            clearLog();
            view->_v3SetCam(q("room"));
            EXPECT_EQ(v.camPref, q("room"));
            EXPECT_EQ(v.camMode, q("floor"));
            EXPECT_EQ(v.selRoom, nullptr);
            EXPECT_EQ(s.camX, x);
            EXPECT_EQ(s.zoom, z);
            if (!failing)
                EXPECT_EQ(prefWrites(), QStringList{q("office.cam=room")});
        }
        // Over a room: it is selected, remembered and shown.
        const ORoom *hub = s.world->roomByKey(q("hub"));
        ASSERT_NE(hub, nullptr);
        centreOn(hub->x + hub->w / 2, hub->y + hub->h / 2);
        clearLog();
        view->_v3SetCam(q("room"));
        EXPECT_EQ(v.camMode, q("room"));
        EXPECT_EQ(v.selRoom, hub);
        EXPECT_EQ(v.roomKey, q("hub"));
        EXPECT_TRUE(child(q("office-cam-room"))->property("lit").toBool());
        if (!failing)
            EXPECT_EQ(prefWrites(), (QStringList{q("office.cam=room"), q("office.room=hub")}));

        // "free" leaves the camera where it is; a wheel turn leaves floor mode too.
        const double x = s.camX;
        view->_v3SetCam(q("free"));
        EXPECT_EQ(v.camMode, q("free"));
        EXPECT_EQ(s.camX, x);
        view->_v3Floor(q("1"), 0);
        v.follow = true;
        QWheelEvent wheel(QPointF(400, 300), QPointF(400, 300), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
        EXPECT_EQ(v.camMode, q("free"));
        EXPECT_FALSE(v.follow);
        EXPECT_EQ(v.camPref, q("free"));
    }
}

// What a fresh boot shows for the stored preferences (read back at boot),
// including stored values the office does not know and a failing store.
TEST_P(OfficeOverlayTest, TheCameraIsRestoredAtBoot) {
    struct Row {
        const char *name;
        std::map<QString, QString> prefs;
        bool getFails;
        const char *camMode, *camPref, *floor, *selRoom;
    };
    const Row rows[] = {
        {"none", {}, false, "floor", "floor", "1", ""},
        {"floor", {{q("office.cam"), q("floor")}, {q("office.floor"), q("2")}}, false, "floor", "floor", "2", ""},
        {"room", {{q("office.cam"), q("room")}, {q("office.room"), q("hub")}}, false, "room", "room", "1", "hub"},
        {"lost room", {{q("office.cam"), q("room")}, {q("office.room"), q("gone")}, {q("office.floor"), q("fab")}},
         false, "floor", "room", "fab", ""},
        {"free", {{q("office.cam"), q("free")}, {q("office.floor"), q("2")}}, false, "free", "free", "all", ""},
        {"unknown", {{q("office.cam"), q("orbit")}, {q("office.floor"), q("9F")}}, false, "floor", "floor", "1", ""},
        {"failing", {{q("office.cam"), q("free")}}, true, "floor", "floor", "1", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (view) {
            delete view.data();
            pumpEvents();
        }
        source->prefs = row.prefs;
        source->prefGetFails = row.getFails;
        auto &s = booted();
        EXPECT_EQ(s.v3State.camMode, q(row.camMode));
        EXPECT_EQ(s.v3State.camPref, q(row.camPref));
        EXPECT_EQ(s.v3State.floor, q(row.floor));
        EXPECT_EQ(s.v3State.selRoom ? s.v3State.selRoom->key : QString(), q(row.selRoom));
        EXPECT_TRUE(child(q("office-cam-") + q(row.camPref))->property("lit").toBool());
        // Shown at once, without storing anything.
        EXPECT_EQ(s.tweenStart, -1);
        EXPECT_EQ(prefWrites(), QStringList{});
    }
}

TEST_P(OfficeOverlayTest, AResizeReframesTheFloorOnlyBeyondOnePixel) {
    auto &s = booted();
    view->show();
    pumpEvents();
    view->_v3Floor(q("2"), 0);
    clearLog();
    s.camX = 5;
    view->resize(901, 599);
    pumpEvents();
    EXPECT_EQ(s.camX, 5);
    s.v3State.selRoom = s.world->roomByKey(q("hub"));
    view->resize(903, 599);
    pumpEvents();
    EXPECT_NE(s.camX, 5);
    EXPECT_EQ(s.tweenStart, -1);
    EXPECT_EQ(s.v3State.selRoom, nullptr);
    EXPECT_EQ(s.v3State.floor, q("2"));
    EXPECT_EQ(prefWrites(), QStringList{});
    // In free mode nothing moves.
    view->_v3SetCam(q("free"));
    s.camX = 5;
    view->resize(700, 500);
    pumpEvents();
    EXPECT_EQ(s.camX, 5);
}

// The loading screen through the boot: the building's windows follow the
// steps; offline offers the retry, forbidden does not.
TEST_P(OfficeOverlayTest, TheLoadingScreen) {
    source->setDelay(framework::Duration(100));
    open();
    pumpEvents();
    auto *building = child<V3Building>(q("office-building"));
    ASSERT_NE(building, nullptr);
    EXPECT_TRUE(shown(q("office-loading")));
    EXPECT_TRUE(shown(q("office-progress")));
    EXPECT_FALSE(shown(q("office-retry")));
    EXPECT_EQ(text(q("office-title")), view->texts().texts().contains("ov3_load_title") ? view->tr(q("ov3_load_title"))
                                                                                         : q("Office"));
    // While the office loads, the head-up display stands over the loading screen.
    const auto hudOverLoading = [this] {
        const QObjectList &order = view->children();  // bottom to top
        const auto at = [&](const char *name) {
            return std::find(order.begin(), order.end(), child(q(name))) - order.begin();
        };
        return shown(q("office-hud")) && shown(q("office-loading")) && at("office-hud") > at("office-loading");
    };
    EXPECT_TRUE(hudOverLoading());
    double last = building->progress();
    for (int i = 0; i < 200 && !view->ready(); ++i) {
        advance(framework::Duration(100));
        pumpEvents();
        if (!view->ready())
            EXPECT_TRUE(hudOverLoading()) << view->state().v3State.steps.join(u',').toStdString();
        EXPECT_GE(building->progress(), last);
        last = building->progress();
        EXPECT_DOUBLE_EQ(last, v3LoadProgress(view->state().v3State, {}));
    }
    settle();
    EXPECT_TRUE(view->ready());
    EXPECT_FALSE(shown(q("office-loading")));
    EXPECT_TRUE(shown(q("office-hud")));

    for (const bool forbidden : {false, true}) {
        SCOPED_TRACE(forbidden);
        delete view.data();
        pumpEvents();
        source->fail(q("access"), forbidden ? Failure::Forbidden : Failure::Network);
        open();
        settle();
        EXPECT_EQ(view->phase(), forbidden ? q("forbidden") : q("error"));
        building = child<V3Building>(q("office-building"));
        EXPECT_EQ(building->progress(), 1);
        EXPECT_EQ(text(q("office-title")), view->state().error);
        EXPECT_EQ(shown(q("office-retry")), !forbidden);
        EXPECT_FALSE(shown(q("office-progress")));
        EXPECT_FALSE(shown(q("office-phrase")));
        // The head-up display stands over the loading screen too.
        EXPECT_TRUE(shown(q("office-hud")));
        // A text of two lines or more wraps below the building, not over it.
        view->show();
        view->resize(1280, 800);
        view->state().error += q(" and some more words, enough of them to need a second line below the building");
        view->_uiTick();
        pumpEvents();
        const auto rectOf = [this](const char *name) {
            QWidget *w = child(q(name));
            return QRect(w->mapTo(view, QPoint(0, 0)), w->size());
        };
        auto *title = child<QLabel>(q("office-title"));
        EXPECT_GT(title->heightForWidth(title->width()), title->fontMetrics().height() * 3 / 2) << "two lines";
        EXPECT_GE(title->height(), title->heightForWidth(title->width()));
        EXPECT_FALSE(rectOf("office-title").intersects(rectOf("office-building")));
        if (!forbidden)
            EXPECT_FALSE(rectOf("office-title").intersects(rectOf("office-retry")));
    }
}

// The chips over v3 documents: shown by availability, value, caption, warn.
TEST_P(OfficeOverlayTest, TheChips) {
    auto &s = booted();
    ASSERT_TRUE(s.v3Layer);
    struct Row {
        const char *name;
        Json vps, builds;
        bool vpsShown, vpsWarn, buildsShown, buildsWarn;
    };
    const Row rows[] = {
        {"none", Json::object(), Json::object(), false, false, false, false},
        {"plain",
         {{"available", true},
          {"slots", {{"used", 3}, {"total", 8}}},
          {"tasks", Json::array({Json{{"state", "queue"}}, Json{{"state", "queue"}}, Json{{"state", "run"}}})}},
         {{"available", true}},
         true, false, true, false},
        {"stale", {{"available", true}, {"stale", true}}, {{"available", false}}, true, true, false, false},
        {"brake", {{"available", true}, {"freio", {{"paused", true}}}}, Json::object(), true, true, false, false},
        {"quota", {{"available", true}, {"quota", {{"exhausted", true}}}}, Json::object(), true, true, false, false},
        {"quota ok", {{"available", true}, {"quota", {{"exhausted", false}}}}, Json::object(), true, false, false, false},
        {"machines down",
         Json::object(),
         {{"available", true},
          {"totals", {{"vagas_usadas", 2}, {"vagas_total", 5}, {"maquinas_online", 1}, {"maquinas_total", 2}}}},
         false, false, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        s.v3Layer->vps = row.vps;
        s.v3Layer->builds = row.builds;
        view->_uiTick();
        EXPECT_EQ(shown(q("office-chip-vps")), row.vpsShown);
        EXPECT_EQ(shown(q("office-chip-builds")), row.buildsShown);
        if (row.vpsShown) {
            const OV3VpsCounts c = s.v3Layer->vpsCounts();
            EXPECT_EQ(text(q("office-chip-vps-value")), QStringLiteral("%1/%2").arg(c.used).arg(c.total));
            EXPECT_EQ(text(q("office-chip-vps-value")), row.vps.contains("slots") ? q("3/8") : q("0/0"));
            EXPECT_EQ(text(q("office-chip-vps-caption")),
                      c.queued == 0 ? q("VPS") : view->tr(q("hud_queue")) + QStringLiteral(" %1").arg(c.queued));
            EXPECT_EQ(child(q("office-chip-vps"))->property("warn").toBool(), row.vpsWarn);
        }
        if (row.buildsShown) {
            EXPECT_EQ(text(q("office-chip-builds-value")), row.buildsWarn ? q("2/5") : q("0/0"));
            EXPECT_EQ(text(q("office-chip-builds-caption")), view->tr(q("ov3_build_chip")));
            EXPECT_EQ(child(q("office-chip-builds"))->property("warn").toBool(), row.buildsWarn);
        }
    }

    // Working: distinct agent uids of the live document; on site: people on the clock.
    s.sim->live["working"] = Json::array(
        {Json{{"agent_uid", "a1"}}, Json{{"agent_uid", "a1"}}, Json{{"agent_uid", "b2"}}, Json{{"agent_uid", nullptr}}, Json{}});
    int onsite = 0;
    bool offSet = false;
    for (const OActorPtr &a : s.sim->actors)
        if (a->kind == QLatin1String("person")) {
            if (!offSet) {
                a->data["offClock"] = true;
                offSet = true;
            } else if (!a->data.value("offClock", false)) {
                ++onsite;
            }
        }
    ASSERT_TRUE(offSet);
    view->_uiTick();
    EXPECT_EQ(text(q("office-chip-working-value")), q("2"));
    EXPECT_EQ(text(q("office-chip-working-caption")), view->tr(q("hud_working")));
    EXPECT_EQ(text(q("office-chip-onsite-value")), QString::number(onsite));
    EXPECT_FALSE(child(q("office-chip-working"))->property("warn").toBool());

    // The FPS chip comes and goes with the info button; the others stay.
    EXPECT_FALSE(shown(q("office-chip-fps")));
    child<QPushButton>(q("office-fps"))->click();
    EXPECT_TRUE(shown(q("office-chip-fps")));
    EXPECT_TRUE(text(q("office-chip-fps-caption")).startsWith(q("FPS · ")));
    EXPECT_TRUE(shown(q("office-chip-working")));
    child<QPushButton>(q("office-fps"))->click();
    EXPECT_FALSE(shown(q("office-chip-fps")));
    EXPECT_TRUE(shown(q("office-chip-onsite")));

    // The status dot: online and the overlay's documents arriving.
    EXPECT_TRUE(child(q("office-status"))->property("good").toBool());
    s.v3Failed = true;
    view->_uiTick();
    EXPECT_FALSE(child(q("office-status"))->property("good").toBool());
    s.v3Failed = false;
    s.online = false;
    view->_uiTick();
    EXPECT_FALSE(child(q("office-status"))->property("good").toBool());
}

// One floor button per upper floor of the world, in its order.
TEST_P(OfficeOverlayTest, TheFloorButtonsFollowTheWorld) {
    const Json upper = demoLayout()["upper"];
    const std::vector<std::pair<Json, QStringList>> rows = {
        {Json::array(), {}},
        {Json::array({upper[0]}), {q("3")}},
        {upper, {q("3"), q("4")}},
    };
    for (const auto &[doc, levels] : rows) {
        SCOPED_TRACE(levels.join(u',').toStdString());
        if (view) {
            delete view.data();
            pumpEvents();
        }
        floors = doc;
        source->prefs.clear();  // no cached map document of the last world
        booted();
        QStringList keys;
        for (const QPushButton *b : child(q("office-hud"))->findChildren<QPushButton *>())
            if (b->objectName().startsWith(QLatin1String("office-floor-")))
                keys << b->objectName().mid(13);
        const QStringList expected = QStringList{q("1"), q("2")} + levels + QStringList{q("fab"), q("yard"), q("all")};
        EXPECT_EQ(keys, expected);
        for (const QString &level : levels)
            EXPECT_EQ(child<QPushButton>(q("office-floor-") + level)->text(), level + q("F"));
    }
}

// The back arrow only with the host's way back; a press calls it.
TEST_P(OfficeOverlayTest, TheBackArrow) {
    open();
    settle();
    EXPECT_EQ(child(q("office-back")), nullptr);
    delete view.data();
    pumpEvents();
    int backs = 0;
    SdtvHost host;
    host.onBack = [&] { ++backs; };
    view = new AiOfficeV2View(source, q("en"), host, true, true);
    view->resize(900, 600);
    settle();
    auto *back = child<QPushButton>(q("office-back"));
    ASSERT_NE(back, nullptr);
    back->click();
    EXPECT_EQ(backs, 1);
}

// A resize builds the overlay for the new size: its scale and the toggle's labels.
TEST_P(OfficeOverlayTest, AResizeRebuildsForTheNewSize) {
    auto &s = booted();
    view->show();  // resizes reach a shown view
    const struct {
        int width, height;
        bool labels;
    } sizes[] = {{640, 480, false}, {1280, 800, true}, {899, 800, false}, {900, 800, true}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(size.width);
        view->resize(size.width, size.height);
        pumpEvents();
        auto *free = child<QPushButton>(q("office-cam-free"));
        ASSERT_NE(free, nullptr);
        EXPECT_EQ(free->text().contains(view->tr(q("ov3_cam_free"))), size.labels);
        EXPECT_EQ(child(q("office-hud"))->height(), v3HudHeight(v3UiScale(QSizeF(size.width, size.height))));
    }
    // The same size again: nothing rebuilt.
    const int rebuilds = view->overlay().rebuilds();
    view->overlay().layout();
    EXPECT_EQ(view->overlay().rebuilds(), rebuilds);
    (void)s;
}

// However narrow the view, no button of the head-up display is squeezed or
// pushed out of it: below the width that holds them all in one bar, the
// camera toggle and the floors take a second row, and the card goes below it.
TEST_P(OfficeOverlayTest, ANarrowHudKeepsItsButtonsWhole) {
    floors = demoLayout()["upper"];  // two upper floors: nine floor buttons
    auto &s = booted();
    ASSERT_TRUE(child(q("office-floor-4")));
    view->show();
    const struct {
        int width, height, rows;
    } sizes[] = {{390, 780, 2}, {420, 780, 2}, {640, 480, 1}, {1280, 800, 1}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(size.width);
        view->resize(size.width, size.height);
        pumpEvents();
        QWidget *hud = child(q("office-hud"));
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->height(), size.rows * v3HudHeight(v3UiScale(QSizeF(size.width, size.height))));
        std::vector<std::pair<QString, QRect>> placed;
        for (const QPushButton *b : hud->findChildren<QPushButton *>()) {
            if (!b->isVisibleTo(hud))
                continue;
            SCOPED_TRACE(b->objectName().toStdString());
            EXPECT_GE(b->width(), std::max(b->minimumWidth(), b->minimumSizeHint().width()));
            const QRect at(b->mapTo(hud, QPoint(0, 0)), b->size());
            EXPECT_TRUE(hud->rect().contains(at));
            for (const auto &[name, other] : placed)
                EXPECT_FALSE(at.intersects(other)) << name.toStdString();
            placed.emplace_back(b->objectName(), at);
        }
        const QRect chips(child(q("office-chips"))->mapTo(hud, QPoint(0, 0)), child(q("office-chips"))->size());
        const QRect toggle(child(q("office-cam"))->mapTo(hud, QPoint(0, 0)), child(q("office-cam"))->size());
        EXPECT_EQ(toggle.top() >= chips.bottom(), size.rows == 2);
        // The card stands below the bar (rebuilt with the UI tick).
        const int hudHeight = hud->height();
        s.v3State.selRoom = s.world->roomByKey(q("hub"));
        view->_uiTick();
        pumpEvents();
        ASSERT_NE(child(q("office-card")), nullptr);
        EXPECT_GE(child(q("office-card"))->y(), hudHeight);
        s.v3State.selRoom = nullptr;
        view->_uiTick();
        pumpEvents();
    }
}

// A second of frames rebuilds the overlay only for the view's UI ticks.
TEST_P(OfficeOverlayTest, FramesDoNotRebuildTheOverlay) {
    auto &s = booted();
    const int rebuilds = view->overlay().rebuilds(), ticks = s.uiTicks;
    for (int i = 0; i < 60; ++i) {
        advance(framework::Duration(16));
        view->_frame();
        pumpEvents();
    }
    EXPECT_EQ(view->overlay().rebuilds() - rebuilds, s.uiTicks - ticks);
    EXPECT_LT(s.uiTicks - ticks, 10);
}

} // namespace
} // namespace orvane_sales_design_tv
