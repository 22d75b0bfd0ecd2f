// Tapping into the office: the press recogniser, the hit test, the routing of
// taps with each camera preference, the zoom rule of a selection, the
// conversations a selection opens, the card and the feed box, the tap
// latencies, and the room panel's frame.

#include "orvane_sales_design_tv/ai_kit/ai_label_cache.h"
#include "orvane_sales_design_tv/ai_office_v2/office_card.h"
#include "orvane_sales_design_tv/ai_office_v2/office_panel.h"
#include "orvane_sales_design_tv/ai_office_v2/office_select.h"
#include "orvane_sales_design_tv/ai_office_v2/tests/office_view_fixture.h"
#include "orvane_sales_design_tv/office/office_city.h"
#include "orvane_sales_design_tv/office/office_v3.h"

#include "framework/clamped_label.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTouchEvent>

#include <cmath>

namespace orvane_sales_design_tv {
namespace {

// ---- the press recogniser ----

TEST(OfficePress, SequencesOfPointerEvents) {
    // One pointer event of a script. Only down and up pass the time on; move and cancel take none,
    // so their times merely show the order.
    struct Op {
        char what;  // 'd' down, 'm' move, 'u' up, 'c' cancel
        double x = 0, y = 0;
        std::int64_t at = 0;  // µs
    };
    // One script and its expected answers, one entry in taps for each 'u', in order. Two fingers
    // lifted therefore give two answers.
    struct Case {
        const char *name;
        std::vector<Op> ops;
        std::vector<bool> taps;  // what each up answers
    };
    // Both limits are inclusive: 450000 µs and 12 px still tap, 451000 µs and 12.1 px do not. Once
    // a press has strayed, coming back does not restore it, as "moved off and back" shows. A
    // second finger spoils the press for both lifts, and a new press counts again after all
    // fingers are up.
    const Case cases[] = {
        {"quick press", {{'d', 5, 5, 0}, {'u', 5, 5, 100000}}, {true}},
        {"held exactly 450 ms", {{'d', 5, 5, 0}, {'u', 5, 5, 450000}}, {true}},
        {"held 451 ms", {{'d', 5, 5, 0}, {'u', 5, 5, 451000}}, {false}},
        {"moved 12 px", {{'d', 0, 0, 0}, {'m', 12, 0, 1000}, {'u', 12, 0, 2000}}, {true}},
        {"moved 12.1 px", {{'d', 0, 0, 0}, {'m', 0, 12.1, 1000}, {'u', 0, 0, 2000}}, {false}},
        {"moved off and back", {{'d', 0, 0, 0}, {'m', 30, 0, 1000}, {'m', 0, 0, 2000}, {'u', 0, 0, 3000}}, {false}},
        {"pinch lifted quickly",
         {{'d', 0, 0, 0}, {'d', 50, 0, 1000}, {'u', 0, 0, 2000}, {'u', 50, 0, 3000}},
         {false, false}},
        {"pinch, then a press",
         {{'d', 0, 0, 0}, {'d', 50, 0, 1000}, {'m', 60, 0, 2000}, {'u', 0, 0, 3000}, {'u', 60, 0, 4000},
          {'d', 9, 9, 10000}, {'u', 9, 9, 20000}},
         {false, false, true}},
        {"cancelled", {{'d', 0, 0, 0}, {'c'}, {'u', 0, 0, 1000}}, {false}},
        {"cancel, then a press", {{'d', 0, 0, 0}, {'c'}, {'d', 1, 1, 5000}, {'u', 1, 1, 6000}}, {true}},
        {"up without down", {{'u', 0, 0, 1000}}, {false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each script, so that a spoilt or cancelled press cannot leak into the
        // next case.
        V3State v;
        std::vector<bool> taps;
        for (const Op &op : c.ops) {
            switch (op.what) {
            case 'd':
                v3PressDown(v, {op.x, op.y}, op.at);
                break;
            case 'm':
                v3PressMove(v, {op.x, op.y});
                break;
            case 'u':
                // Only an up gives an answer; the other events just change the state that decides
                // it.
                taps.push_back(v3PressUp(v, op.at));
                break;
            case 'c':
                v3PressCancel(v);
                break;
            }
        }
        EXPECT_EQ(taps, c.taps);
        // The pointer count must come back to exactly zero, also when an up follows a cancel or
        // has no down before it. A count below zero here would make the next single press look
        // wrong.
        EXPECT_EQ(v.pointers, 0);
    }
}

TEST(OfficeFeedBox, ColourBarsAndLogos) {
    // A colour is six hex digits in either case, with at most one leading '#', and comes out
    // opaque. Everything else, from an empty text to seven digits or a colour name, gives the grey
    // 0xFF94A3B8.
    const std::pair<const char *, QRgb> bars[] = {
        {"#12abEF", 0xFF12ABEF}, {"12abef", 0xFF12ABEF}, {"#12abE", 0xFF94A3B8}, {"#12abEG", 0xFF94A3B8},
        {"", 0xFF94A3B8},        {"#12abef0", 0xFF94A3B8}, {"##12abef", 0xFF94A3B8}, {"red", 0xFF94A3B8},
    };
    for (const auto &[text, rgb] : bars)
        EXPECT_EQ(v3FeedColour(q(text)).rgba(), rgb) << text;
    // The clock shows Japan time, nine hours ahead of UTC: 23:05 becomes 08:05 of the next day,
    // and the date is not shown.
    EXPECT_EQ(v3FeedClock(QDateTime(QDate(2026, 3, 1), QTime(23, 5), Qt::UTC)), q("08:05"));

    // Only a "saas:" key with a plain name has a logo file. The name becomes part of a path, so
    // one with "../" must give none, or a key could point outside the icons folder.
    const std::pair<const char *, const char *> logos[] = {
        {"saas:ledger", "/assets/orvane-app-badges/icons/ledger.png"},
        {"saas:../../etc", nullptr},
        {"saas:", nullptr},
        {"dept:3", nullptr},
        {"server", nullptr},
    };
    // A null file in the table stands for an empty optional, which is different from an optional
    // holding an empty path.
    for (const auto &[key, file] : logos)
        EXPECT_EQ(v3LogoFile(q(key)), file ? std::optional<QString>(q(file)) : std::nullopt) << key;
}

// ---- the view ----

class OfficeSelectTest : public OfficeViewTest {
protected:
    // Builds the view, waits for it to be ready and then sets the size and zoom by hand, so that
    // positions worked out in the tests do not depend on a first layout. The returned state
    // belongs to the view: deleting the view or booting again makes the reference stale.
    AiOfficeV2View::State &boot(SdtvHost host = {}, QWidget *parent = nullptr) {
        window.resize(1000, 700);
        view = new AiOfficeV2View(source, q("en"), std::move(host), true, true, parent ? parent : &window);
        view->resize(1000, 700);
        settle();
        EXPECT_TRUE(view->ready());
        auto &s = view->state();
        s.viewSize = view->size();
        s.zoom = 2;
        return s;
    }
    // Boots the view on a page of `nav`, where the room panel opens.
    AiOfficeV2View::State &bootIn(framework::Navigator &nav) {
        // The navigator gets the view's size before the page goes in. The push is detached rather
        // than awaited, because the page stays open for the whole test. The navigator is the
        // caller's local and must outlive the use of the returned state.
        nav.resize(1000, 700);
        auto *page = new QWidget;
        framework::detach(nav.push(page));
        auto &s = boot({}, page);
        nav.show();
        pumpEvents();
        return s;
    }
    // Taps the view's centre after centring the camera on the world point.
    void tapWorld(double x, double y) {
        // With the camera centred on the point, the middle of the view shows it at any zoom, so no
        // conversion to screen pixels is needed. Setting tweenStart to -1 stops a running glide
        // that could move the camera away. The call goes straight to _v3Tap and skips the press
        // recogniser.
        auto &s = view->state();
        s.camX = x;
        s.camY = y;
        s.tweenStart = -1;
        view->_v3Tap(QPointF(s.viewSize.width() / 2, s.viewSize.height() / 2), s.v3State.watchMicros());
        pumpEvents();
    }
    // Hides every actor: taps find rooms only.
    void hideActors() {
        // The hit test passes over invisible actors. They stay hidden until a test shows them
        // again, so actorOf finds nobody after this.
        for (const OActorPtr &a : view->state().sim->actors)
            a->visible = false;
    }
    // The first department room that is neither corridor nor yard, or null, which callers must
    // check. The pointer leads into the world's own list, so it holds only as long as that list is
    // unchanged.
    ORoom *plainRoom() {
        for (ORoom &r : view->state().world->rooms)
            if (!r.corridor && !r.yard && r.key.startsWith(QLatin1String("dept:")))
                return &r;
        return nullptr;
    }
    // The first corridor of the world, or null; it is used as a place where a tap selects nothing.
    ORoom *corridor() {
        for (ORoom &r : view->state().world->rooms)
            if (r.corridor)
                return &r;
        return nullptr;
    }
    // Rooms are measured in tiles of 16 px, the camera in pixels. A room at x 10 with width 5
    // gives 12.5 * 16 + 3 = 203. The extra 3 px stay inside even a room one tile wide, where the
    // point lies at 8 + 3 = 11 of 16.
    static QPointF centre(const ORoom &r) { return {(r.x + r.w / 2.0) * 16 + 3, (r.y + r.h / 2.0) * 16 + 3}; }
    // The first visible actor of the kind, or null. Call it before hiding the actors. The shared
    // pointer keeps the actor alive even when the simulation's list is replaced.
    OActorPtr actorOf(const char *kind) {
        for (const OActorPtr &a : view->state().sim->actors)
            if (a->kind == QLatin1String(kind) && a->visible)
                return a;
        return nullptr;
    }
    // Parent of the view unless bootIn puts it on a page. As a member of the derived class it is
    // destroyed, with its child view, before the members of the base fixture.
    QWidget window;
};

// A single parameter value, so each of the tests below runs once.
INSTANTIATE_TEST_SUITE_P(AtOnce, OfficeSelectTest, ::testing::Values(0));

// Feet at y 112 put the body's centre at y 100. The cases fix the reach at 10 px to the side, 16
// px above that centre and 15 px below it, which is from 28 px above the feet to 3 px below them.
// Within reach the smallest score wins, and on a tie the earlier actor in the list.
TEST_P(OfficeSelectTest, HitTestWeighsTheVerticalDistanceHalf) {
    auto &s = boot();
    // The test swaps in its own actors for each case and puts the real ones back at the end, so
    // the view does not go on with the made-up list.
    const auto saved = s.sim->actors;
    // All the actors share the kind and id 1; the test tells them apart by pointer.
    const auto make = [](double x, double y, bool visible = true) {
        auto a = std::make_shared<OActor>(q("agent"), 1, Json::object());
        a->x = x;
        a->y = y;
        a->visible = visible;
        return a;
    };
    // The expected value is a place in this case's own actors, so the same numbers can be reused
    // from case to case.
    struct Case {
        const char *name;
        std::vector<OActorPtr> actors;
        QPointF at;
        int expected;  // index, -1: none
    };
    // An actor is hit about 12 px above its feet.
    const Case cases[] = {
        {"nearer across", {make(100, 112), make(106, 112)}, {102, 100}, 0},
        {"vertical counts half", {make(100, 112), make(103, 120)}, {101, 108}, 1},
        {"equal scores keep the first", {make(98, 112), make(102, 112)}, {100, 100}, 0},
        {"hidden actors are not hit", {make(100, 112, false), make(108, 112)}, {100, 100}, 1},
        {"10 px across still hits", {make(110, 112)}, {100, 100}, 0},
        {"10.5 px across misses", {make(110.5, 112)}, {100, 100}, -1},
        {"16 px above still hits", {make(100, 112)}, {100, 84}, 0},
        {"16.5 px above misses", {make(100, 112)}, {100, 83.5}, -1},
        {"15 px below still hits", {make(100, 112)}, {100, 115}, 0},
        {"15.5 px below misses", {make(100, 112)}, {100, 115.5}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.sim->actors = c.actors;
        const OActorPtr hit = view->_v3HitActor(c.at);
        // Shared pointers compare by identity, so an equal looking actor would not pass. In
        // "vertical counts half" the first actor is 1 px across but 8 px off in height, which
        // weighs as 4, and loses to the second, 2 px across and level.
        EXPECT_EQ(hit, c.expected < 0 ? nullptr : c.actors[std::size_t(c.expected)]);
    }
    s.sim->actors = saved;
}

// Runs the same series of taps under each camera preference. The steps build on one another: the
// second tap on a thing relies on the first having selected it, and the tap on the corridor needs
// the room still selected.
TEST_P(OfficeSelectTest, TapsRouteToActorsRoomsAndNothing) {
    framework::Navigator nav;
    auto &s = bootIn(nav);
    ORoom *room = plainRoom();
    ORoom *hall = corridor();
    ASSERT_TRUE(room && hall);
    const OActorPtr agent = actorOf("agent");
    ASSERT_TRUE(agent);
    for (const char *pref : {"free", "floor", "room"}) {
        SCOPED_TRACE(pref);
        // Back to the page with the view, so that a depth of 2 further down can only mean a newly
        // opened panel.
        while (nav.depth() > 1)
            nav.pop();
        pumpEvents();
        // Preference and mode are separate: the preference is the lasting choice, the mode is what
        // the camera does now. Both are set, because the round before leaves the mode at "room".
        s.v3State.camPref = q(pref);
        s.v3State.camMode = q("floor");
        for (const OActorPtr &a : s.sim->actors)
            a->visible = a == agent;
        // Clears the log so that the check for a remembered room sees the writes of this round
        // alone.
        source->clearLog();

        // An actor: selected and followed.
        tapWorld(agent->x, agent->y - 12);
        // The tap went 12 px above the feet, the middle of the body for the hit test. Selecting an
        // actor must also drop any room, as the two exclude each other here.
        EXPECT_EQ(s.v3State.selActor, agent);
        EXPECT_EQ(s.v3State.selRoom, nullptr);
        EXPECT_TRUE(s.v3State.follow);
        ASSERT_TRUE(s.target);
        EXPECT_EQ(s.target->actor, agent);
        // Again: the panel, the selection stays.
        tapWorld(agent->x, agent->y - 12);
        // Depth 2 is the view's page plus the panel.
        EXPECT_EQ(nav.depth(), 2);
        EXPECT_EQ(s.v3State.selActor, agent);
        // The panel must be closed before the next step, which counts the depth again.
        nav.pop();
        pumpEvents();

        // A room: selected and shown; the room remembered only in room mode.
        hideActors();
        tapWorld(centre(*room).x(), centre(*room).y());
        EXPECT_EQ(s.v3State.selActor, nullptr);
        EXPECT_EQ(s.v3State.selRoom, room);
        EXPECT_FALSE(s.target);
        EXPECT_EQ(s.v3State.camMode, q("room"));
        // A start time of 0 or more means a glide is running; -1 means none.
        EXPECT_GE(s.tweenStart, 0);
        EXPECT_DOUBLE_EQ(s.tweenDur, 0.45);
        pumpEvents();
        // The room's key is stored as "office.room=<key>" under the preference "room" and must not
        // be stored under "free" or "floor".
        EXPECT_EQ(prefWrites().contains(QStringLiteral("office.room=") + room->key), q(pref) == QLatin1String("room"));
        // Again: the panel, the camera stays.
        const double toX = s.toX;
        // With the glide marked as ended, a new one would show as a start time or a changed goal,
        // and neither may happen on the second tap.
        s.tweenStart = -1;
        tapWorld(centre(*room).x(), centre(*room).y());
        EXPECT_EQ(nav.depth(), 2);
        EXPECT_EQ(s.tweenStart, -1);
        EXPECT_EQ(s.toX, toX);
        nav.pop();
        pumpEvents();

        // A corridor clears the selection; the floor comes back unless free.
        s.v3State.camMode = q("room");
        // The mode was put to "room" first so that a return to the floor can be seen. Under "free"
        // the camera stays where the user left it.
        tapWorld(centre(*hall).x(), centre(*hall).y());
        EXPECT_EQ(s.v3State.selRoom, nullptr);
        EXPECT_FALSE(s.v3State.follow);
        EXPECT_EQ(s.v3State.camMode, q(pref) == QLatin1String("free") ? q("room") : q("floor"));
        // Outside the world, with nothing selected: nothing moves.
        s.v3State.camMode = q("room");
        // Unlike the corridor tap before, there is no selection to clear now, so the mode stays
        // "room" under all three preferences.
        tapWorld(-500, -500);
        EXPECT_EQ(s.v3State.camMode, q("room"));
        EXPECT_EQ(nav.depth(), 1);
        // The yard clears a selection like a corridor.
        for (ORoom &r : s.world->rooms)
            if (r.yard) {
                // An actor is selected by hand, because the steps before have left nothing for the
                // yard to clear.
                s.v3State.selActor = agent;
                tapWorld(centre(r).x(), centre(r).y());
                EXPECT_EQ(s.v3State.selActor, nullptr);
                break;
            }
    }
}

// Real pointer input on the canvas: a click or a touch tap, even one that
// moves as far as a tap may, is a tap that keeps the camera's target, glide
// and mode; only a move past that pans (and frees the camera), and a press
// that panned is no tap.
TEST_P(OfficeSelectTest, APressPansOnlyPastTheTapSlopAndAPanIsNoTap) {
    framework::Navigator nav;
    auto &s = bootIn(nav);
    ORoom *room = plainRoom();
    const OActorPtr agent = actorOf("agent");
    ASSERT_TRUE(room && agent);
    const QPointF middle(s.viewSize.width() / 2, s.viewSize.height() / 2);
    // Taken from the code's own constant, so the jitters and drags below follow if the limit
    // changes.
    const double slop = kV3TapSlop;
    auto *device = QTest::createTouchDevice();
    // Follows Qt's rules for mouse events: a move names no button of its own but reports the left
    // one as held, and a release no longer holds it. The event is sent directly, so the view has
    // handled it when the call returns.
    const auto mouse = [&](QEvent::Type type, QPointF at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    };
    // A press at `at`, moves by each offset, a release where it ended.
    const auto gesture = [&](bool touch, QPointF at, const std::vector<QPointF> &moves) {
        // Offsets count from where the press began, not from the last move.
        QPointF now = at;
        if (touch)
            QTest::touchEvent(view, device).press(0, at.toPoint());
        else
            mouse(QEvent::MouseButtonPress, at);
        for (const QPointF &by : moves) {
            now = at + by;
            if (touch)
                QTest::touchEvent(view, device).move(0, now.toPoint());
            else
                mouse(QEvent::MouseMove, now);
        }
        if (touch)
            QTest::touchEvent(view, device).release(0, now.toPoint());
        else
            mouse(QEvent::MouseButtonRelease, now);
        pumpEvents();
        // Touch points are rounded to whole pixels when sent, so the rounded end is returned;
        // otherwise the check of the panned position would be off by the rounding.
        return touch ? QPointF(now.toPoint()) : now;
    };
    // The two states a press could disturb: a camera that follows an actor, and a camera still
    // gliding to a room.
    enum Setup { FollowedAgent, GlidingRoom };
    struct Case {
        const char *name;
        Setup setup;
        bool touch;
        std::vector<QPointF> moves;
        bool pans;  // else a tap on the selection: its panel opens
    };
    // The farthest jitter stays 1 px short of the limit on the x axis, so the whole movement is
    // still a tap.
    const std::vector<QPointF> jitter{{1, 0}, {2, 1}, {slop - 1, 0}};
    // The first move is still within the limit, the second passes it and the third goes on
    // panning, so the change from press to pan happens in the middle of the gesture.
    const std::vector<QPointF> drag{{slop / 2, 0}, {slop + 6, 4}, {60, 40}};
    const Case cases[] = {
        {"click on the followed agent", FollowedAgent, false, {}, false},
        {"click with a jitter on the followed agent", FollowedAgent, false, jitter, false},
        {"click on the selected room during its glide", GlidingRoom, false, {}, false},
        {"touch tap on the followed agent", FollowedAgent, true, {}, false},
        {"touch tap with a jitter on the followed agent", FollowedAgent, true, jitter, false},
        {"touch tap on the selected room during its glide", GlidingRoom, true, {}, false},
        {"click moved as far as a tap may", FollowedAgent, false, {{slop, 0}}, false},
        {"touch tap moved as far as a tap may", GlidingRoom, true, {{0, slop}}, false},
        {"mouse drag just past the slop", FollowedAgent, false, {{slop + 0.1, 0}}, true},
        {"mouse drag", FollowedAgent, false, drag, true},
        {"touch drag", GlidingRoom, true, drag, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        while (nav.depth() > 1)
            nav.pop();
        pumpEvents();
        // The view is shared by all cases, so selection, target, glide and zoom are all put back;
        // otherwise an earlier case could already have selected the thing.
        s.v3State.selActor.reset();
        s.v3State.selRoom = nullptr;
        s.v3State.follow = false;
        s.v3State.camPref = q("floor");
        s.v3State.camMode = q("floor");
        s.target.reset();
        s.tweenStart = -1;
        s.zoom = 2;
        // In the room cases this hides everyone, so that no actor catches the tap meant for the
        // room.
        for (const OActorPtr &a : s.sim->actors)
            a->visible = c.setup == FollowedAgent && a == agent;
        if (c.setup == FollowedAgent) {
            // The camera already looks at the agent, so selecting starts no glide and the follow
            // is tested on its own.
            s.camX = agent->x;
            s.camY = agent->y - 12;
            view->_v3Select(agent, s.v3State.watchMicros());
            ASSERT_EQ(s.tweenStart, -1) << "close enough: only followed";
        } else {
            s.camX = centre(*room).x();
            s.camY = centre(*room).y();
            // A first real tap selects the room and starts the glide. The gesture under test then
            // lands on a room already selected, with the camera on its way.
            gesture(c.touch, middle, {});
            ASSERT_EQ(s.v3State.selRoom, room);
            ASSERT_GE(s.tweenStart, 0) << "the glide to the room runs";
        }
        // Taken after the setup and before the gesture, as the state that a tap must leave alone.
        // The grabbed point is the world position under the finger at the start.
        const QString mode = s.v3State.camMode;
        const double tweenStart = s.tweenStart;
        const QPointF grabbed = view->toWorld(middle);

        const QPointF end = gesture(c.touch, middle, c.moves);
        if (c.pans) {
            EXPECT_EQ(nav.depth(), 1);
            EXPECT_EQ(s.v3State.camMode, q("free"));
            EXPECT_FALSE(s.v3State.follow);
            EXPECT_FALSE(s.target);
            EXPECT_EQ(s.tweenStart, -1);
            // The grabbed world point must end up under the pointer again. This covers the whole
            // way, including the part within the tap limit, so the picture does not lag behind the
            // finger.
            EXPECT_NEAR(view->toWorld(end).x(), grabbed.x(), 1e-9);
            EXPECT_NEAR(view->toWorld(end).y(), grabbed.y(), 1e-9);
            continue;
        }
        // The thing was selected before the gesture, so an opened panel proves that the press was
        // taken as a tap on it.
        EXPECT_EQ(nav.depth(), 2) << "the panel opened";
        EXPECT_EQ(s.v3State.camMode, mode);
        // The same start time means the glide was neither stopped nor begun anew.
        EXPECT_EQ(s.tweenStart, tweenStart);
        if (c.setup == FollowedAgent) {
            EXPECT_TRUE(s.v3State.follow);
            EXPECT_TRUE(s.target && s.target->actor == agent) << "still the followed agent";
        } else {
            EXPECT_EQ(s.v3State.selRoom, room);
        }
    }
}

TEST_P(OfficeSelectTest, SelectingZoomsInOnlyFromFarOut) {
    auto &s = boot();
    const OActorPtr agent = actorOf("agent");
    ASSERT_TRUE(agent);
    const double roomZ = view->_roomZ();
    // The limit is strict: with a room zoom of 2, a zoom of 1.58 glides in and 1.6 stays, as does
    // anything closer.
    for (const double zoom : {0.5 * roomZ, 0.79 * roomZ, 0.8 * roomZ, 1.2 * roomZ}) {
        SCOPED_TRACE(zoom);
        s.zoom = zoom;
        // Each zoom starts without a selection or a glide, so that the start time found below
        // comes from this call.
        s.v3State.selActor.reset();
        s.tweenStart = -1;
        view->_v3Select(agent, 1);
        if (zoom < 0.8 * roomZ) {
            EXPECT_GE(s.tweenStart, 0);
            EXPECT_DOUBLE_EQ(s.tweenDur, 0.45);
            EXPECT_DOUBLE_EQ(s.toX, agent->x);
            // The camera aims 20 px above the feet, not at the 12 px that the hit test uses.
            EXPECT_DOUBLE_EQ(s.toY, agent->y - 20);
            EXPECT_DOUBLE_EQ(s.toZoom, roomZ);
            EXPECT_DOUBLE_EQ(s.fromZoom, zoom);
        } else {
            EXPECT_EQ(s.tweenStart, -1);
        }
        // Following starts at every zoom, whether or not the camera glides first.
        EXPECT_TRUE(s.v3State.follow);
        EXPECT_EQ(s.target->kind, q("actor"));
    }
}

// Conversations open only with the world's "city" enabled.
TEST_P(OfficeSelectTest, ASelectionOpensItsConversation) {
    // Answers for the requests a chat panel makes, so that it can open and finish loading without
    // a real server.
    source->answer(q("access"), Json{{"allowed", true}, {"copy", Json::object()}, {"talk_version", 2}});
    source->answer(q("talk"), Json{{"messages", Json::array()}});
    source->answer(q("chat"), Json{{"messages", Json::array()}});
    std::vector<qint64> chats;
    for (const bool withChat : {true, false}) {
        SCOPED_TRACE(withChat ? "with chat" : "without chat");
        // Removes the view of the previous pass before a new one is booted in the same window, or
        // findChild could find an old panel. In the first pass the pointer is null, which delete
        // allows.
        delete view.data();
        pumpEvents();
        SdtvHost host;
        if (withChat)
            host.openChat = [&](qint64 id) { chats.push_back(id); };
        auto &s = boot(host);
        window.show();
        const OActorPtr agent = actorOf("agent"), person = actorOf("person");
        ASSERT_TRUE(agent && person);
        // The task is made by hand and is not in the simulation's list; it is selected directly
        // instead of by a tap.
        auto task = std::make_shared<OActor>(q("task"), 0, Json::object());
        task->name = q("Invoice run");
        task->visible = true;
        OV3Actor role(q("t7"), q("task"), Json{{"key", "t7"}, {"title", "Invoice run"}});
        // A plain pointer to a local of this pass: the role must live as long as the task is in
        // use.
        task->v3Data = &role;
        for (const Json &city : {Json::object(), Json{{"enabled", false}}, Json{{"enabled", "true"}},
                                 Json{{"enabled", true}, {"copy", {{"close", "Done"}}}}, Json{{"enabled", true}}}) {
            // Only a real boolean true counts. A missing value, false and the text "true" all
            // leave conversations off, while an extra "copy" entry makes no difference.
            const bool on = city.value("enabled", Json(false)) == Json(true);
            SCOPED_TRACE(city.dump());
            s.v3State.worldDoc = Json{{"city", city}};
            chats.clear();
            for (const OActorPtr &who : {agent, person, OActorPtr(task)}) {
                source->clearLog();
                view->_v3Select(who, 1);
                settle();
                auto *panel = window.findChild<OfficeAgentChatPanel *>();
                // An agent and a task open a panel in the window, while a person goes to the
                // host's openChat. The agent's panel must also ask for the thread "agent:<id>",
                // which the log of requests shows.
                if (who == agent) {
                    EXPECT_EQ(bool(panel), on);
                    if (panel) {
                        EXPECT_EQ(panel->findChild<QLabel *>(q("office-chat-title"))->text(), agent->name);
                        EXPECT_TRUE(source->transcript().join(u'\n').contains(
                            q("\"thread\":\"agent:") + QString::number(agent->id) + q("\"")))
                            << source->transcript().join(u'\n').toStdString();
                    }
                } else if (who == task) {
                    EXPECT_EQ(bool(panel), on);
                    if (panel)
                        EXPECT_EQ(panel->findChild<QLabel *>(q("office-chat-title"))->text(), q("Invoice run"));
                } else {
                    EXPECT_FALSE(panel);
                }
                if (panel) {
                    // The panel has to be gone before the next actor, because findChild would
                    // otherwise report it for the wrong one.
                    panel->closePanel();
                    pumpEvents();
                }
                // The selection outlives the panel and is set even where no conversation opens.
                EXPECT_EQ(s.v3State.selActor, who);
            }
            // One call with the person's id, and that only if the city is enabled and the host has
            // a chat. Without the callback, selecting a person must simply do nothing more.
            EXPECT_EQ(chats, on && withChat ? std::vector<qint64>{person->id} : std::vector<qint64>{});
        }
        // The last actor selected is the task, whose role is about to go out of scope. The view
        // lives on into the next pass, so it must let go of the task here.
        s.v3State.selActor.reset();
    }
}

TEST_P(OfficeSelectTest, TheCardAndTheFeedBox) {
    auto &s = boot();
    window.show();
    const OActorPtr agent = actorOf("agent");
    ASSERT_TRUE(agent);
    EXPECT_FALSE(view->findChild<QWidget *>(q("office-card")));
    view->_v3Select(agent, s.v3State.watchMicros());
    pumpEvents();
    auto *card = view->findChild<QWidget *>(q("office-card"));
    ASSERT_TRUE(card);
    // The "full" property holds the whole text, whereas the label's visible text may be cut to
    // fit.
    EXPECT_EQ(card->findChild<QLabel *>(q("office-card-title"))->property("full").toString(), agent->name);
    EXPECT_EQ(card->property("accent").toString(), QColor::fromRgba(aiHex(agent->color)).name(QColor::HexArgb));
    const QString status = view->_v3StatusOf(*agent);
    auto *sub = card->findChild<framework::ClampedLabel *>(q("office-card-sub"));
    // A missing second line counts as an empty status here, but the next check needs the label to
    // exist, since a null one gives 0 instead of 2.
    EXPECT_EQ(sub ? sub->text() : QString(), status);
    EXPECT_EQ(sub ? sub->maxLines() : 0, 2) << "at most two lines, the second cut with an ellipsis";
    EXPECT_EQ(s.v3State.selAt, 0);  // measured once

    // Ends on the last "saas:" room, a kind of room whose card also has a picture.
    ORoom *room = nullptr;
    for (ORoom &r : s.world->rooms)
        if (r.key.startsWith(QLatin1String("saas:")))
            room = &r;
    ASSERT_TRUE(room);
    hideActors();
    tapWorld(centre(*room).x(), centre(*room).y());
    // Looked up again, because the card of the agent may have been replaced when the selection
    // changed.
    card = view->findChild<QWidget *>(q("office-card"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->findChild<QLabel *>(q("office-card-title"))->property("full").toString(),
              view->texts().roomName(*room, s.sim.get(), true));
    EXPECT_EQ(card->property("accent").toString(), q("#ffffd08a"));
    EXPECT_TRUE(card->findChild<V3Logo *>(q("office-card-picture")));
    // The close button: nothing selected, the floor again.
    s.v3State.camMode = q("room");
    card->findChild<QPushButton *>(q("office-card-close"))->click();
    pumpEvents();
    EXPECT_EQ(s.v3State.selRoom, nullptr);
    EXPECT_EQ(s.v3State.camMode, q("floor"));
    EXPECT_FALSE(view->findChild<QWidget *>(q("office-card")));

    // The feed box: the first three lines in Japan time, passing pointers on.
    s.feed.clear();
    const QDateTime at(QDate(2026, 3, 1), QTime(1, 2), Qt::UTC);
    // Each line goes in at the front, so the newest, blue, comes first and red comes last. Only
    // three are shown, which drops red, and the five digits of "#12345" fall back to the grey bar.
    for (const char *colour : {"#ff0000", "#12345", "#00ff00", "#0000ff"})
        s.feed.insert(s.feed.begin(), AiOfficeV2View::FeedLine{at, q(colour), q(colour)});
    // Runs the periodic update by hand, so that the box takes in the lines just added.
    view->_uiTick();
    pumpEvents();
    auto *feed = view->findChild<QWidget *>(q("office-feed"));
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->testAttribute(Qt::WA_TransparentForMouseEvents));
    QStringList bars, texts;
    for (QWidget *line : feed->findChildren<QWidget *>(q("office-feed-line"))) {
        bars << line->property("bar").toString();
        texts << line->findChild<QLabel *>(q("office-feed-text"))->property("full").toString();
    }
    EXPECT_EQ(bars, (QStringList{q("#ff0000ff"), q("#ff00ff00"), q("#ff94a3b8")}));
    EXPECT_EQ(texts.value(0), q("10:02  #0000ff"));
}

TEST_P(OfficeSelectTest, LatenciesKeepTheLastSixty) {
    auto &s = boot();
    // The waits are 1 to 61 ms, one more than the list keeps. The first value drops out, leaving 2
    // at the front and 61 at the back.
    for (int i = 0; i < 61; ++i) {
        const std::int64_t t0 = s.v3State.watchMicros();
        advance(std::chrono::milliseconds(i + 1));
        view->_v3Measure(&V3State::cardLat, t0, q("tap->card"));
        // The time is taken when the next frame is painted, and grabbing the view forces that
        // frame. Without it the measurement would stay open.
        view->grab();  // the next frame
    }
    ASSERT_EQ(s.v3State.cardLat.size(), 60u);
    EXPECT_DOUBLE_EQ(s.v3State.cardLat.front(), 2);
    EXPECT_DOUBLE_EQ(s.v3State.cardLat.back(), 61);
}

// ---- the room panel ----

TEST_P(OfficeSelectTest, ThePanelsHeadsAndBaseContent) {
    auto &s = boot();
    // Without texts every line shows its keys.
    view->texts().applyAccessCopy(Json::object());
    view->texts().applyLayoutCopy(Json::object());
    // The name and id are the same for all, so a difference in the headings comes from the kind,
    // the data or the role.
    const auto actor = [](const char *kind, Json data = Json::object()) {
        auto a = std::make_shared<OActor>(q(kind), 5, std::move(data));
        a->name = q("Aki");
        a->visible = true;
        return a;
    };
    // The roles are named locals because the actors keep plain pointers to them.
    OV3Actor taskRole(q("t1"), q("task"), Json{{"model_tag", "m-2"}});
    OV3Actor plainTask(q("t2"), q("task"), Json::object());
    OV3Actor emuRole(q("e1"), q("emu"), Json{{"mlabel", "Mac A"}, {"name", "ios-sim"}, {"step", "boot"}});
    OV3Actor buildRole(q("b1"), q("build"), Json::object());
    const auto withRole = [&](OV3Actor &role) {
        auto a = actor("task");
        a->v3Data = &role;
        return a;
    };
    ORoom *room = plainRoom();
    ASSERT_TRUE(room);
    // A selection and the heading expected for it; either pointer may be null.
    struct Head {
        OActorPtr actor;
        ORoom *room;
        QString label, title;
    };
    // The presence data turns a person into a visitor with a heading of its own, and a task adds
    // its model tag only if it has one. An actor given together with a room decides the heading,
    // and with neither the heading is empty.
    const Head heads[] = {
        {actor("person", Json{{"presence", Json::object()}}), nullptr, q("ov3_p_title"), q("Aki")},
        {withRole(taskRole), nullptr, q("ov3_task · m-2"), q("Aki")},
        {withRole(plainTask), nullptr, q("ov3_task"), q("Aki")},
        {withRole(emuRole), nullptr, q("ov3_b_emu"), q("Aki")},
        {withRole(buildRole), nullptr, q("ov3_b_build"), q("Aki")},
        {actor("agent"), nullptr, q("AI"), q("Aki")},
        {actor("person"), nullptr, view->tr(q("room_department")), q("Aki")},
        {actor("agent"), room, q("AI"), q("Aki")},
        {nullptr, room, view->tr(q("room_label")), view->texts().roomName(*room, s.sim.get(), true)},
        {nullptr, nullptr, {}, {}},
    };
    for (const Head &h : heads) {
        const V3PanelHead got = v3PanelHead(*view, h.actor.get(), h.room);
        EXPECT_EQ(got.label, h.label) << h.title.toStdString();
        EXPECT_EQ(got.title, h.title);
    }

    // Keeps just the text of each line; the styles are not compared.
    const auto texts = [&](const OActor *a, const ORoom *r) {
        QStringList out;
        for (const V3Line &l : v3BaseContent(*view, a, r))
            out << l.text;
        return out;
    };
    // A room with fifteen people present: a section of 15 with 12 lines.
    for (const OActorPtr &a : s.sim->actors)
        a->visible = false;
    std::vector<OActorPtr> crowd;
    for (int i = 0; i < 15; ++i) {
        auto a = actor("person");
        a->name = q("P") + QString::number(i);
        // Three columns of five, one tile in from the room's corner. In a room at x 10 the columns
        // are at 11, 12 and 13 tiles, or 180, 196 and 212 px, and everyone stands in the same row.
        a->x = (room->x + 1 + i % 3) * 16 + 4;
        a->y = (room->y + 1) * 16 + 8;
        crowd.push_back(a);
        s.sim->actors.push_back(a);
    }
    const QStringList people = texts(nullptr, room);
    // The count is a line of its own and the section is the last one, so the lines after it are
    // the listed people: 12 of the 15.
    const qsizetype at = people.indexOf(q("15"));
    ASSERT_GE(at, 0) << people.join(u'|').toStdString();
    EXPECT_EQ(people.size() - at - 1, 12);
    EXPECT_TRUE(people[at + 1].startsWith(q("P0 · ")));
    // One walks out: gone from the list.
    crowd[0]->x = -100;
    EXPECT_FALSE(texts(nullptr, room).join(u'|').contains(q("P0 · ")));

    // The server room with builds: machines, offline headings, fixed texts outside the full view.
    ORoom *server = s.world->roomByKey(q("server"));
    ASSERT_TRUE(server);
    // Any names of builds must stay hidden in this view, so generic texts take their place until
    // the view is "full".
    s.v3Layer->view = q("none");
    // One machine online with a running build, one offline, and two recent builds. The second
    // recent build has no "ok" entry and must count as failed.
    s.v3Layer->builds = Json{{"available", true},
                            {"machines",
                             {{{"label", "Mac A"},
                               {"online", true},
                               {"build", {{"used", 1}, {"total", 2}}},
                               {"emu", {{"used", 0}, {"total", 1}}},
                               {"cpu_pct", 40},
                               {"running", {{{"name", "app-ios"}}}}},
                              {{"label", "Linux"}, {"online", false}, {"emu", {{"used", 0}, {"total", 0}}}, {"kind", "vps"}}}},
                            {"recent", {{{"name", "app-web"}, {"ok", true}}, {{"name", "app-and"}}}}};
    QStringList lines = texts(nullptr, server);
    // Headings are put in capitals, including the text key that is shown in place of the missing
    // translation.
    EXPECT_TRUE(lines.contains(q("MAC A"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(q("LINUX · OV3_B_OFFLINE")));
    EXPECT_TRUE(lines.contains(q("ov3_b_build: 1/2")));
    EXPECT_TRUE(lines.contains(q("🔨 ov3_b_builder")));
    EXPECT_TRUE(lines.contains(q("✔ ov3_b_builder")));
    EXPECT_TRUE(lines.contains(q("✖ ov3_b_builder")));
    EXPECT_TRUE(lines.contains(q("ov3_b_vps_note")));
    // The load of the processor is another detail kept for the full view, although the data has it
    // in both cases.
    EXPECT_FALSE(lines.join(u'|').contains(q("ov3_b_cpu")));
    EXPECT_EQ(lines.back(), q("ov3_b_src"));
    // The same data again: only the view has changed, so the real names must come from the content
    // being built anew.
    s.v3Layer->view = q("full");
    lines = texts(nullptr, server);
    EXPECT_TRUE(lines.contains(q("🔨 app-ios")));
    EXPECT_TRUE(lines.contains(q("✖ app-and")));
    EXPECT_TRUE(lines.contains(q("ov3_b_cpu")));

    // A machine worker, a presence visitor, a VPS task.
    lines = texts(withRole(emuRole).get(), nullptr);
    EXPECT_TRUE(lines.contains(q("Mac A")));
    EXPECT_TRUE(lines.contains(q("ios-sim")));
    EXPECT_EQ(lines.back(), q("ov3_b_src"));
    EXPECT_EQ(texts(actor("person", Json{{"presence", Json::object()}}).get(), nullptr),
              (QStringList{q("ov3_p_online"), q("ov3_p_legend")}));
    // An ordinary task has no base content, even with a model tag. The temporary actor lives until
    // the whole expression ends, so the plain pointer holds during the call.
    EXPECT_TRUE(texts(withRole(taskRole).get(), nullptr).isEmpty());
    // The actor wins over the room.
    EXPECT_EQ(texts(crowd[1].get(), room), texts(crowd[1].get(), nullptr));
}

TEST_P(OfficeSelectTest, ThePanelOpensAsDialogOrSheetAndRefreshes) {
    framework::Navigator nav;
    auto &s = bootIn(nav);
    ORoom *room = plainRoom();
    ASSERT_TRUE(room);
    // The two sides of the limit: at 719 px wide the panel is a sheet from below, at 720 px a
    // dialog.
    for (const int width : {719, 720}) {
        view->resize(width, 600);
        pumpEvents();  // the floor framed anew for the size
        // Selected directly, without a tap, so that only the opening of the panel is tested.
        s.v3State.selRoom = room;
        view->_v3Modal(s.v3State.watchMicros());
        pumpEvents();
        EXPECT_EQ(nav.currentRouteName(), width >= 720 ? q("dialog") : q("sheet"));
        auto *panel = nav.currentPage()->findChild<V3ModalBody *>();
        ASSERT_TRUE(panel);
        // The panel is the card: no light ground of the page's own card shows around it.
        auto *card = nav.currentPage()->findChild<QWidget *>(width >= 720 ? q("dialog-card") : q("sheet-card"));
        ASSERT_TRUE(card);
        // The middle of the left edge, 3 px in, must already have the panel's own colour. A pixel
        // at the very corner then tells the rounded sheet from the square dialog.
        const QImage edge = nav.currentPage()->grab(card->geometry()).toImage();
        EXPECT_EQ(edge.pixelColor(3, edge.height() / 2).name(), q("#1b1730")) << width;
        // The sheet rounds its top corners; the dialog is a plain card.
        EXPECT_EQ(edge.pixelColor(1, 1).name() != q("#1b1730"), width < 720) << width;
        // The opening time is recorded with the next painted frame. Both rounds use the same
        // state, so the list grows from one entry to two.
        view->grab();
        EXPECT_EQ(s.v3State.modalLat.size(), width == 719 ? 1u : 2u);
        nav.pop();
        pumpEvents();
    }
    EXPECT_EQ(s.v3State.selRoom, room);  // closing changes no selection

    // The refresh: every 2 s on "summary" and "now" only.
    int opened = 0;
    // A panel body on its own, without a navigator. It must report its opening once, and neither a
    // refresh nor a change of tab may report it again.
    V3ModalBody body(*view, nullptr, room, [&] { ++opened; });
    body.show();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(body.currentTab(), q("summary"));
    for (const char *tab : {"summary", "now", "today", "details"}) {
        body.setCurrentTab(q(tab));
        // Read after the tab change, which may build the content itself, so the difference counts
        // just what the timer does.
        const int builds = body.builds();
        // Exactly one period of the refresh on the test's clock, so one more build is expected on
        // the two live tabs and none on the others.
        advance(std::chrono::milliseconds(2000));
        const bool refreshes = q(tab) == QLatin1String("summary") || q(tab) == QLatin1String("now");
        EXPECT_EQ(body.builds() - builds, refreshes ? 1 : 0) << tab;
        EXPECT_EQ(body.findChild<QPushButton *>(q("office-panel-tab-") + q(tab))->property("current").toBool(), true);
    }
    // A tab the selection does not have falls back to the first.
    body.setCurrentTab(q("sales"));
    EXPECT_EQ(body.currentTab(), q("summary"));
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace orvane_sales_design_tv
