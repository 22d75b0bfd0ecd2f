// The office painter, observed through its draw queue: the primitives, one
// row per object kind, the frame's steps on a small hand-made world, the light
// of the day and the weather, and a few probes of the pixels it draws.

#include "orvane_sales_design_tv/ai_office_v2/office_painter.h"

#include "orvane_sales_design_tv/ai_office_v2/v3_state.h"
#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"

#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>

namespace orvane_sales_design_tv {
namespace {

// The conversion from UTF-8 matters for texts outside ASCII, such as the "¥" and "日" given to the
// font test below.
QString qs(const char *s) { return QString::fromUtf8(s); }

// A queue item cut down to its name and position. The defaulted comparison matches the doubles
// exactly, so expected places must be the exact values the painter computes.
struct Placed {
    QString name;
    double x, y;
    bool operator==(const Placed &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Placed &p) {
    return os << p.name.toStdString() << "@" << p.x << "," << p.y;
}

// Drops the items named "white", which carry plain coloured rectangles, and keeps the rest in
// queue order. A comparison with an expected list therefore checks the drawing order as well as
// the places.
std::vector<Placed> sprites(const std::vector<OfficeItem> &queue) {
    std::vector<Placed> out;
    for (const OfficeItem &i : queue)
        if (i.name != QLatin1String("white"))
            out.push_back({i.name, i.x, i.y});
    return out;
}

// Counts just the items that sprites() leaves out, so the two together account for the whole
// queue.
int whites(const std::vector<OfficeItem> &queue) {
    return int(std::count_if(queue.begin(), queue.end(), [](const OfficeItem &i) { return i.name == QLatin1String("white"); }));
}

TEST(OfficePainterPrimitives, RectanglesTextLinesClocksAndDoors) {
    OfficePainter p;
    // A rectangle in tiles of at most 64, row by row.
    p._rect(10, 20, 130, 70, 0xFF112233);
    // 130 px split into 64 + 64 + 2 and 70 px into 64 + 6, which makes three columns by two rows.
    ASSERT_EQ(p.queue().size(), 6u);
    const double widths[] = {64, 64, 2, 64, 64, 2}, heights[] = {64, 64, 64, 6, 6, 6};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p.queue()[i].w, widths[i]) << i;
        EXPECT_EQ(p.queue()[i].h, heights[i]) << i;
        EXPECT_EQ(p.queue()[i].colour, 0xFF112233u);
    }
    // Item 3 opens the second row, one full tile below the first: 20 + 64 = 84.
    EXPECT_EQ(p.queue()[3].y, 84);
    p._rect(0, 0, 0, 5, 0xFFFFFFFF);
    EXPECT_EQ(p.queue().size(), 6u) << "an empty rectangle queues nothing";

    // Text: upper case, 4 px a glyph, "?" for what the font lacks.
    const auto textPixels = [](const QString &text) {
        // A fresh painter for each text keeps the queue free of pixels from the text before, so
        // two results can be compared as they are.
        OfficePainter t;
        t._text(text, 100, 50, 0xFF000000);
        std::vector<std::pair<double, double>> px;
        for (const OfficeItem &i : t.queue())
            px.emplace_back(i.x, i.y);
        return px;
    };
    const auto ok = textPixels(qs("Ok?"));
    const auto okUpper = textPixels(qs("OK?"));
    EXPECT_EQ(ok, okUpper);
    EXPECT_EQ(textPixels(qs("¥")), textPixels(qs("?")));
    EXPECT_EQ(textPixels(qs("日")), textPixels(qs("?")));
    // "O" is 010101101101010: its first pixel is the top middle.
    EXPECT_EQ(ok.front(), std::make_pair(101.0, 50.0));
    // Two glyphs of 4 px stand before the question mark, so its cell begins at 108. The pixel at
    // (108, 50) is its top left one.
    EXPECT_TRUE(std::find(ok.begin(), ok.end(), std::make_pair(108.0, 50.0)) != ok.end()) << "the ? starts at x + 8";

    // A line of length 0 is one pixel; the hands of 15:30:00 Japan time.
    OfficePainter l;
    l._line(3, 4, 3, 4, 0xFF000000);
    EXPECT_EQ(l.queue().size(), 1u);
    OfficePainter c;
    // The hour hand stands at (3 + 30/60) * 30 = 105 degrees from twelve. Its end is x = 100 + 5 *
    // sin 105 = 104.8 and y = 100 - 5 * cos 105 = 101.3, which round to (105, 101). The second
    // hand ends at 100 - 8.5 = 91.5, expected as 92.
    c._clock(10, 15, 30, 0, 100, 100);
    // Hour hand of length 5 at 105 degrees, minute hand of 8 down, second hand of 8.5 up.
    std::vector<std::pair<double, double>> ends;
    // The hands are told apart by their common start: a pixel at the centre that follows one
    // elsewhere means that the hand before has ended at the last position seen. The last hand has
    // no successor, so its end is added after the loop.
    double lastX = 100, lastY = 100;
    for (const OfficeItem &i : c.queue()) {
        if (i.x == 100 && i.y == 100 && !(lastX == 100 && lastY == 100))
            ends.emplace_back(lastX, lastY);
        lastX = i.x;
        lastY = i.y;
    }
    ends.emplace_back(lastX, lastY);
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0], std::make_pair(105.0, 101.0));
    EXPECT_EQ(ends[1], std::make_pair(100.0, 108.0));
    EXPECT_EQ(ends[2], std::make_pair(100.0, 92.0));

    // A horizontal door of 32 px, fully open: each pane keeps 2 px in its frame.
    ODoor door;
    door.kind = qs("h");
    door.x = 200;
    door.y = 40;
    door.w = 32;
    door.open = 1;
    OfficePainter d;
    d._door(door);
    ASSERT_GE(d.queue().size(), 6u);
    // The panes slide into the frame on both sides: the left one keeps its 2 px at 200 - 1, the
    // right one at 200 + 32 - 1 = 231.
    EXPECT_EQ(d.queue()[0].x, 199);
    EXPECT_EQ(d.queue()[0].w, 2);
    EXPECT_EQ(d.queue()[2].x, 231);
    EXPECT_EQ(d.queue()[2].w, 2);
    // The last item queued shows the state of the door by its colour: green when fully open,
    // orange at 0.05, where it has hardly moved.
    EXPECT_EQ(d.queue().back().colour, officeColour(qs("#5af27a")));
    door.open = 0.05;
    OfficePainter d2;
    d2._door(door);
    EXPECT_EQ(d2.queue().back().colour, officeColour(qs("#ff9f43")));
    // A door in a vertical wall: its pane shrinks from 18 to 3 px.
    door.kind = qs("v");
    door.open = 1;
    OfficePainter d3;
    d3._door(door);
    EXPECT_EQ(d3.queue()[0].h, 3);
}

// One object of each kind on an empty world, at t.
struct ObjectRow {
    const char *kind;
    // Changes the object, the simulation or the room before the drawing. The room counts only if
    // the row links it to the object through o.room or o.stationRoom.
    std::function<void(OObj &, OSim &, ORoom &)> setup;
    double t;
    std::vector<Placed> sprites;  // relative to the object at (100, 200)
    int whites = -1;              // -1: not checked
};

TEST(OfficePainterObjects, OneRowPerKind) {
    auto world = sim_test::gridWorld({"....."});
    // A fixed seed keeps the simulation's random choices the same from run to run.
    OSim sim(*world, std::make_unique<OSeededRandom>(1));
    const auto none = [](OObj &, OSim &, ORoom &) {};
    // A kind has more than one row where a field or the time changes its sprite: the tall plant at
    // t = 2.5 is in frame 1, but with a phase of 1 it is in frame 0. Most sprites sit on the
    // object's own position; those with an offset, such as the printer at -4, -4, state it.
    const ObjectRow rows[] = {
        {"desk", none, 0, {{qs("desk"), 0, 0}}, 0},
        {"desk", [](OObj &o, OSim &, ORoom &) { o.deskImg = qs("deskDark"); }, 0, {{qs("deskDark"), 0, 0}}, 0},
        {"chair", [](OObj &o, OSim &, ORoom &) { o.frame = 9.7; }, 0, {{qs("chair:#3b4a6b:1"), 0, 0}}, 0},
        {"plant", [](OObj &o, OSim &, ORoom &) { o.plantKind = qs("tall"); }, 2.5, {{qs("plant:tall:1"), 0, 0}}, 0},
        {"plant", [](OObj &o, OSim &, ORoom &) { o.plantKind = qs("tall"); o.phase = 1; }, 2.5, {{qs("plant:tall:0"), 0, 0}}, 0},
        {"bookshelf", none, 0, {{qs("bookshelf"), 0, 0}}, 0},
        {"toolcart", none, 0, {{qs("toolCart"), 0, 0}}, 0},
        {"printer", none, 0, {{qs("printer"), -4, -4}}, 0},
        {"printer", [](OObj &o, OSim &, ORoom &) { o.printing = 0.5; }, 0, {{qs("printer"), -4, -4}}, 1},
        {"sofa", [](OObj &o, OSim &, ORoom &) { o.color = qs("#c0504d"); o.w = 48; }, 0, {{qs("sofa:#c0504d:48"), 0, 0}}, 0},
        {"counter", [](OObj &o, OSim &, ORoom &) { o.w = 64; }, 0, {{qs("counter:64"), 0, 0}}, 0},
        {"vending", none, 0, {{qs("vending"), -1, 0}}, 0},
        {"cooler", none, 0, {{qs("cooler"), 2, 0}}, 0},
        {"machine", [](OObj &o, OSim &, ORoom &) { o.flip = true; }, 0, {{qs("machineF"), 0, 0}}, 0},
        {"pallet", none, 0, {{qs("pallet"), -2, 0}}, 0},
        {"gpu", none, 0, {{qs("gpu"), -4, 0}}, 1},
        {"meetingTable", [](OObj &o, OSim &, ORoom &) { o.w = 64; o.h = 32; }, 0, {{qs("mt:64:32"), 0, 0}}, 0},
        {"longTable", [](OObj &o, OSim &, ORoom &) { o.w = 96; }, 0, {{qs("lt:96"), 0, 0}}, 0},
        {"bench", [](OObj &o, OSim &, ORoom &) { o.w = 32; }, 0, {{qs("bn:32"), 0, 0}}, 0},
        {"tree", none, 5.1, {{qs("tree:1"), 0, 0}}, 0},
        {"tree", none, 0, {{qs("tree:0"), 0, 0}}, 0},
        {"flag", none, 1.3, {{qs("flag:2"), 0, 0}}, 0},
        {"lamp", none, 0, {{qs("lamp"), 0, 0}}, 0},
        // A rack without a feed layer follows the live load: 21 LEDs.
        {"rack", none, 0, {{qs("rack"), 0, 0}}, 21},
        {"conveyor", [](OObj &o, OSim &, ORoom &) { o.w = 64; }, 0, {{qs("conv:64"), 0, 0}}, -1},
        {"fabmachine", none, 0, {{qs("fab:generic"), 0, 0}}, 1},
        {"fabmachine", [](OObj &o, OSim &, ORoom &r) { o.fam = qs("drill"); r.busy = 1; o.stationRoom = &r; }, 0,
         {{qs("fab:drill"), 0, 0}}, 2},
        {"andon", none, 0, {{qs("andon"), 0, 0}}, 3},
        {"wip",
         [](OObj &o, OSim &, ORoom &r) {
             // Nine pieces are counted, 4 waiting and 5 paused, but six sprites are expected: two
             // rows of three, 10 px apart, the second row 8 px higher. The sprite names carry
             // #9aa3b0, not the station's own colour.
             r.counts = Json{{"waiting", 4}, {"paused", 5}};
             r.station = Json{{"color", "#123456"}};
             o.stationRoom = &r;
         },
         0,
         {{qs("wip:#9aa3b0"), 1, 6}, {qs("wip:#9aa3b0"), 11, 6}, {qs("wip:#9aa3b0"), 21, 6}, {qs("wip:#9aa3b0"), 1, -2},
          {qs("wip:#9aa3b0"), 11, -2}, {qs("wip:#9aa3b0"), 21, -2}},
         1},
        {"arcade", [](OObj &o, OSim &, ORoom &) { o.color = qs("#ff0000"); }, 0, {{qs("arcade:#ff0000:0"), 0, 0}}, -1},
        {"arcade",
         [](OObj &o, OSim &s, ORoom &r) {
             o.color = qs("#ff0000");
             // The room's key has to equal the key in sim.games, since that is how the machine
             // finds its players. With two of them the sprite's name ends in 1 instead of 0.
             r.key = qs("game:quiz");
             o.room = &r;
             s.games[qs("game:quiz")] = Json{{"players", 2}};
         },
         0, {{qs("arcade:#ff0000:1"), 0, 0}}, 1},
        // Without a colour or a size the name says "null", as the bake named the sprite.
        {"sofa", none, 0, {{qs("sofa:null:null"), 0, 0}}, 0},
        {"meetingTable", [](OObj &o, OSim &, ORoom &) { o.w = 64; }, 0, {{qs("mt:64:null"), 0, 0}}, 0},
        {"bench", none, 0, {{qs("bn:null"), 0, 0}}, 0},
        {"arcade", none, 0, {{qs("arcade:null:0"), 0, 0}}, -1},
        {"unknownKind", none, 0, {}, 0},
    };
    for (const ObjectRow &row : rows) {
        SCOPED_TRACE(row.kind);
        ORoom room;
        OObj obj;
        obj.kind = qs(row.kind);
        obj.x = 100;
        obj.y = 200;
        // The simulation is shared by the rows, so the players that one arcade row enters must not
        // reach the rows after it. The room and the object are made anew for each row.
        sim.games.clear();
        row.setup(obj, sim, room);
        OfficePainter p;
        p._object(obj, OfficeEnv{}, sim, row.t);
        std::vector<Placed> want;
        // The rows give offsets; the object stands at (100, 200), so the printer's -4, -4 is
        // expected at (96, 196).
        for (const Placed &w : row.sprites)
            want.push_back({w.name, 100 + w.x, 200 + w.y});
        EXPECT_EQ(sprites(p.queue()), want);
        if (row.whites >= 0)
            EXPECT_EQ(whites(p.queue()), row.whites);
    }

    // Conveyor parcels: in the room "cron" the belt runs at cron_recent / 10
    // (at most 3) + 1 while something runs.
    ORoom cron;
    cron.key = qs("cron");
    OObj belt;
    belt.kind = qs("conveyor");
    belt.w = 64;
    belt.room = &cron;
    // Set after the table has run, because its rack row counts LEDs without live metrics. Here 45
    // / 10 = 4.5 is cut to 3, and the running jobs add 1, which gives the speed of 4 used below.
    sim.live = Json{{"metrics", {{"cron_recent", 45}, {"cron_running", 2}}}};
    OfficePainter slow, fast;
    // At speed 4, t = 0.25 moves the parcels 14 px: o = 14.
    fast._object(belt, OfficeEnv{}, sim, 0.25);
    ASSERT_FALSE(fast.queue().size() < 2);
    // The belt stands at x = 0, so the position of the first parcel, queued right after the belt,
    // is the offset itself.
    EXPECT_DOUBLE_EQ(fast.queue()[1].x, 14);
    // The lamp's shade is lit in the dark only.
    OObj lamp;
    lamp.kind = qs("lamp");
    OfficeEnv night;
    // The lamp row of the table used a default environment and expected no white item. With some
    // darkness the same lamp queues exactly one.
    night.dark = 0.3;
    OfficePainter lit;
    lit._object(lamp, night, sim, 0);
    EXPECT_EQ(whites(lit.queue()), 1);
}

TEST(OfficePainterObjects, MonitorsAndWallScreens) {
    auto world = sim_test::gridWorld({"....."});
    OSim sim(*world, std::make_unique<OSeededRandom>(1));
    OObj mon;
    mon.kind = qs("monitor");
    mon.x = 10;
    mon.y = 20;
    // One picture on the monitor and the colour of the fill that it lays down first. A missing
    // case in the painter would show as a wrong first colour.
    struct Row {
        const char *screen;
        const char *fill;
    };
    for (const Row &row : {Row{"off", "#141821"}, Row{"idle", "#16223e"}, Row{"task", "#0f1a14"}, Row{"report", "#f2efe8"},
                           Row{"ocr", "#1d2533"}, Row{"cad", "#0c1f33"}, Row{"chat", "#eef2f7"}, Row{"recent", "#e8edf3"}}) {
        SCOPED_TRACE(row.screen);
        mon.screen = qs(row.screen);
        OfficePainter p;
        p._object(mon, OfficeEnv{}, sim, 1.3);
        ASSERT_GE(p.queue().size(), 2u);
        EXPECT_EQ(p.queue().front().colour, officeColour(qs(row.fill)));
        // The picture starts 1 px inside the monitor, at 10 + 1.
        EXPECT_EQ(p.queue().front().x, 11);
        EXPECT_EQ(p.queue().back().name, qs("monitor")) << "the frame goes over the picture";
    }

    // Wall screens: a face of W - 4 by H - 5, bars of at least one pixel,
    // missing figures as 0.
    OWallDecor screen;
    screen.kind = qs("screen");
    screen.show = qs("server");
    OfficePainter server;
    server._screen(screen, sim, 0);
    ASSERT_FALSE(server.queue().empty());
    // Neither width nor height is set on the screen, so its defaults apply: a face of 44 by 17
    // means a screen of 48 by 22.
    EXPECT_EQ(server.queue().front().w, 44);
    EXPECT_EQ(server.queue().front().h, 17);
    // Picks the bars out of the queue by their colour and their height of 3 px, and returns their
    // widths in drawing order. The face and the texts are passed over by the same two conditions.
    const auto barFills = [](const OfficePainter &p, quint32 colour) {
        std::vector<double> w;
        for (const OfficeItem &i : p.queue())
            if (i.colour == colour && i.h == 3)
                w.push_back(i.w);
        return w;
    };
    // No live data has been set yet, so the load counts as 0 and still leaves a green bar of one
    // pixel.
    EXPECT_EQ(barFills(server, officeColour(qs("#5af27a"))), std::vector<double>{1});
    sim.live = Json{{"metrics", {{"load_percent", 90}, {"memory_percent", 50}}}};
    OfficePainter busy;
    busy._screen(screen, sim, 0);
    // At 90 the load bar changes from green to red, so it has to be looked up under the other
    // colour. The memory bar is found in blue.
    EXPECT_EQ(barFills(busy, officeColour(qs("#ff5e5e"))), std::vector<double>{23}) << "red above 85 %";
    EXPECT_EQ(barFills(busy, officeColour(qs("#57b8ff"))), std::vector<double>{13});

    // A cascade of one engine with no calls still shows a one-pixel bar.
    screen.show = qs("cascade");
    sim.live = Json{{"ai_usage", {{"engines", Json::array({{{"calls_24h", 0}, {"active", true}}})}}}};
    OfficePainter cascade;
    cascade._screen(screen, sim, 0);
    // The face comes first and the bar second, hence the index 1 below; one more item follows for
    // this engine.
    ASSERT_EQ(cascade.queue().size(), 3u);
    EXPECT_EQ(cascade.queue()[1].h, 1);
    sim.live = Json::object();
    OfficePainter empty;
    empty._screen(screen, sim, 0);
    EXPECT_EQ(empty.queue().size(), 1u) << "no engines: only the face";
}

// A small world: a window, a sign, an elevator, a desk with a door, an
// agent, a person out of view and one hidden; a bake with a few sprites.
class OfficeFrameTest : public ::testing::Test {
protected:
    // Builds the world first, then the simulation and the actors, and at the end the scene that
    // points at them. The tests change these members and draw again without building a new scene.
    void SetUp() override {
        world = sim_test::gridWorld({std::string(40, '.')});
        // The window below keeps a pointer to this room, so a test that changes the light of
        // rooms.front() changes what the window shows.
        ORoom &room = world->rooms.emplace_back();
        room.key = qs("dept:1");
        // Rooms are measured in cells of 16 px. This one covers x from 0 to 160 and y from 64 to
        // 160, which decides whether a pixel probed in the night test lies in the light or outside
        // it.
        room.x = 0;
        room.y = 4;
        room.w = 10;
        room.h = 6;
        room.light = 1;
        OWindow win;
        win.x = 40;
        win.y = 60;
        win.w = 20;
        win.h = 10;
        win.room = &room;
        win.south = true;
        world->windows.push_back(win);
        OObj &desk = world->objs.emplace_back();
        desk.kind = qs("desk");
        desk.x = 96;
        desk.y = 120;
        // The desk sorts at 140 and the door at 142, while the agent starts at y = 140. Moving the
        // agent by a single pixel is thus enough to change its place in the drawing order.
        desk.sortY = 140;
        ODoor &door = world->doors.emplace_back();
        door.kind = qs("v");
        door.x = 160;
        door.y = 128;
        door.w = door.h = 16;
        door.sortY = 142;
        world->elevators.emplace_back().x = 200;
        sim = std::make_unique<OSim>(*world, std::make_unique<OSeededRandom>(1));
        // The three actors cover the cases of a frame: one in view, one far to the right of it,
        // and one inside the view but not visible.
        agent = addActor("agent", 7, 120, 140);
        addActor("person", 8, 2000, 140);
        addActor("person", 9, 130, 150)->visible = false;
        // Taken after the desk and the door have been added, since the list holds pointers to
        // them. An object added later would be absent from it.
        depth = officeStaticDepth(*world);
        // Names and their rectangles in the atlas. The elevator and the characters have none here,
        // yet the tests find them in the queue, so composing a frame does not depend on a
        // rectangle being there.
        baked.rects = {{qs("white"), {0, 0, 64, 64}}, {qs("glow"), {64, 0, 64, 64}}, {qs("shadow"), {128, 0, 10, 4}},
                       {qs("desk"), {140, 0, 32, 20}}};
        atlas = QImage(256, 64, QImage::Format_ARGB32_Premultiplied);
        atlas.fill(Qt::white);
        // The background covers the world at 16 px a cell: 40 columns make 640 px and 72 rows make
        // 1152 px.
        bg = QImage(640, 1152, QImage::Format_ARGB32_Premultiplied);
        bg.fill(QColor(40, 40, 40));
        scene.world = world.get();
        scene.sim = sim.get();
        scene.baked = &baked;
        scene.atlas = &atlas;
        scene.bg = &bg;
        scene.depth = &depth;
        scene.v3State = &v3;
        // The camera looks at the middle of the view. With 320 by 240 at zoom 1 the view starts at
        // (0, 0), so a pixel of the image has the same coordinates as the world.
        scene.camX = 160;
        scene.camY = 120;
    }
    // The simulation keeps the actor alive through its shared pointer. The plain pointer returned
    // is good for as long as sim->actors holds that entry, and not after the list has been
    // cleared.
    OActor *addActor(const char *kind, qint64 id, double x, double y) {
        auto a = std::make_shared<OActor>(qs(kind), id, Json::object());
        a->x = x;
        a->y = y;
        a->visible = true;
        sim->actors.push_back(a);
        return a.get();
    }
    std::vector<QString> names(const OfficePainter &p) const {
        std::vector<QString> out;
        for (const OfficeItem &i : p.queue())
            if (i.name != QLatin1String("white"))
                out.push_back(i.name);
        return out;
    }

    // The world is declared before the simulation built on it, so it is destroyed after it. The
    // depth list and the scene, which point into these members, go before both.
    std::unique_ptr<OWorld> world;
    std::unique_ptr<OSim> sim;
    OActor *agent = nullptr;
    std::vector<std::variant<const OObj *, const ODoor *>> depth;
    OBaked baked;
    QImage atlas, bg;
    // This state is kept between frames and between painters, so a veil or a light map made for
    // one frame may serve the next. Tests that change the lights have to drop the map themselves.
    V3State v3;
    OfficeScene scene;
};

TEST_F(OfficeFrameTest, OneRowPerStep) {
    struct Row {
        const char *step;
        double left, top, right, bottom;
        std::function<void()> setup;
        // Gets the painter for checks on colours and positions, and the sprite names for checks on
        // order.
        std::function<void(const OfficePainter &, const std::vector<QString> &)> check;
    };
    const int k = charPoseIndex(qs("down"), qs("stand"), 0, 0);
    // A character's sprite is named by a letter and its id, then the pose: "a7" is the agent with
    // id 7. People have "p" instead, as in "ch:p3:".
    const QString agentSprite = QStringLiteral("ch:a7:%1").arg(k);
    const Row rows[] = {
        {"the view's things, interleaved by depth: shadow, agent, desk, door", 0, 0, 320, 240, [] {},
         [&](const OfficePainter &, const std::vector<QString> &n) {
             // The agent and the desk are both at 140, and the agent comes first. The door is
             // drawn from white rectangles, so it has no name in this list; the distant person and
             // the hidden one are left out.
             const std::vector<QString> want = {qs("elevator"), qs("shadow"), agentSprite, qs("desk")};
             EXPECT_EQ(n, want);
         }},
        {"an actor deeper than the desk comes after it", 0, 0, 320, 240, [&] { agent->y = 141; },
         [&](const OfficePainter &, const std::vector<QString> &n) {
             ASSERT_EQ(n.size(), 4u);
             EXPECT_EQ(n[3], QStringLiteral("ch:a7:%1").arg(k));
         }},
        {"at equal depth the person goes under the object", 0, 0, 320, 240, [&] { agent->y = 140; },
         [&](const OfficePainter &, const std::vector<QString> &n) {
             ASSERT_EQ(n.size(), 4u);
             EXPECT_EQ(n[3], qs("desk"));
         }},
        {"culled: nothing in a view right of everything", 400, 0, 600, 240, [] {},
         [&](const OfficePainter &, const std::vector<QString> &n) { EXPECT_EQ(n, std::vector<QString>{}); }},
        {"no elevator once top - 40 reaches 48", 0, 88, 320, 300, [] {},
         [&](const OfficePainter &, const std::vector<QString> &n) {
             // A top of 88 is the first value to fail the condition, as 88 - 40 = 48. The rows
             // above start at 0 and show the elevator.
             EXPECT_TRUE(std::find(n.begin(), n.end(), qs("elevator")) == n.end());
         }},
        {"a particle past its fade time is drawn opaque; one fading at half", 0, 0, 320, 240,
         [&] {
             // The first particle has 1.0 left against a fade time of 0.5, which is cut to full
             // opacity. The second has 0.1 of 0.2, one half, so its alpha is 0x80. The fog adds no
             // item at y = 50, so the list below has two colours.
             sim->particles.push_back(OParticle{qs("spark"), 50, 50, 0, 0, 1.0, 0, 0.5, 1, 0, {}, {}});
             sim->particles.push_back(OParticle{qs("spark"), 60, 50, 0, 0, 0.1, 0, 0.2, 1, 0, {}, {}});
             sim->particles.push_back(OParticle{qs("fog"), 60, 50, 0, 0, 0.1, 0, 0.2, 1, 0, {}, {}});
         },
         [&](const OfficePainter &p, const std::vector<QString> &) {
             std::vector<quint32> sparks;
             for (const OfficeItem &i : p.queue())
                 if (i.y == 50)
                     sparks.push_back(i.colour);
             EXPECT_EQ(sparks, (std::vector<quint32>{0xFFFFE27A, 0x80FF8A3D}));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.step);
        sim->particles.clear();
        // The rows share one fixture, so a position set by one row stays for the next: the agent
        // moved to 141 is put back to 140 by the row after it. The particles are cleared for each
        // row.
        row.setup();
        OfficePainter p;
        p.compose(scene, row.left, row.top, row.right, row.bottom);
        row.check(p, names(p));
    }
}

TEST_F(OfficeFrameTest, WindowsElevatorsAndMarkers) {
    // A lit room's window turns warm in the dark.
    const auto windowColour = [&](double dark) {
        scene.env.dark = dark;
        OfficePainter p;
        p.compose(scene, 0, 0, 320, 240);
        for (const OfficeItem &i : p.queue())
            if (i.x == 40 && i.y == 60)
                return i.colour;
        return 0u;
    };
    EXPECT_EQ(windowColour(0), officeColour(qs("#27324a")));
    // The share of the warm colour is 0.66 * 1.4 = 0.924, so the window is nearly all #ffd98a but
    // not quite.
    EXPECT_EQ(windowColour(0.66), officeColour(mix(qs("#27324a"), qs("#ffd98a"), 0.66 * 1.4)));
    world->rooms.front().light = 0;
    EXPECT_EQ(windowColour(0.66), officeColour(qs("#27324a"))) << "a dark room's window stays dark";
    world->rooms.front().light = 1;
    scene.env.dark = 0;

    // An elevator half open (r = 0.5, s = 8): leaves of 7 px; one rider at x + 10.
    OElevator &lift = world->elevators.front();
    lift.door = 0.5;
    sim->elevatorsReady = true;
    auto rider = std::make_shared<OActor>(qs("person"), 3, Json::object());
    // This link makes the person a rider. It is drawn at the lift, 200 + 10 = 210, and not at a
    // position of its own, which this test never sets.
    rider->arriveLift = &lift;
    sim->actors.push_back(rider);
    OfficePainter p;
    p.compose(scene, 0, 0, 320, 240);
    bool leaf = false, riderAt = false;
    // The flags gather over the whole queue, so the test asks for the leaf and the rider without
    // fixing where in the order they come.
    for (const OfficeItem &i : p.queue()) {
        leaf = leaf || (i.x == 203 && i.y == 23 && i.w == 7 && i.h == 25);
        riderAt = riderAt || (i.name.startsWith(QLatin1String("ch:p3:")) && i.x == 210 && i.y == 22);
    }
    EXPECT_TRUE(leaf);
    EXPECT_TRUE(riderAt);

    // The agent's status marker bobs over its head; people get none.
    agent->color = qs("#ff9f43");
    OfficePainter m;
    m.compose(scene, 0, 0, 320, 240);
    int marks = 0;
    // The marker takes the agent's colour and consists of three items. The height limit, y below
    // 140 - 20 = 120, counts just what floats over the head.
    for (const OfficeItem &i : m.queue())
        marks += i.colour == officeColour(qs("#ff9f43")) && i.y < agent->y - 20 ? 1 : 0;
    EXPECT_EQ(marks, 3);
}

TEST_F(OfficeFrameTest, FlushTintsGlowsAndPasses) {
    // The whole frame into an image at zoom 1: the background, the night veil
    // over the lit room lighter than outside it, and the dusk tint.
    const auto frame = [&](double zoom, double dark, double dusk) {
        QImage img(320, 240, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        scene.zoom = zoom;
        scene.env.dark = dark;
        scene.env.dusk = dusk;
        scene.t += 2;  // past the veil's one-second reuse
        QPainter p(&img);
        OfficePainter painter;
        painter.paint(p, QSizeF(320, 240), scene);
        p.end();
        return std::make_pair(img, painter.lastOffscreen());
    };
    // The point (300, 200) lies outside the room and clear of the window and the objects, so it
    // shows the plain background. The later frames probe it again and can be compared with this
    // value.
    const auto [day, dayOff] = frame(1, 0, 0);
    EXPECT_FALSE(dayOff);
    EXPECT_EQ(QColor(day.pixel(300, 200)), QColor(40, 40, 40)) << "the background";
    // Windows are white tiles tinted in their colour.
    EXPECT_EQ(day.pixel(50, 65) & 0xFFFFFF, officeColour(qs("#27324a")) & 0xFFFFFF);
    const auto [night, nightOff] = frame(1, 0.6, 0);
    EXPECT_LT(qRed(night.pixel(300, 200)), 40) << "veiled";
    EXPECT_GT(qRed(night.pixel(20, 100)), qRed(night.pixel(300, 200))) << "the lit room is veiled less";
    const auto [dusk, duskOff] = frame(1, 0, 0.9);
    EXPECT_GT(qRed(dusk.pixel(300, 200)), qBlue(dusk.pixel(300, 200))) << "warm tint";
    EXPECT_FALSE(frame(1.39, 0, 0).second);
    EXPECT_TRUE(frame(1.4, 0, 0).second) << "the off-screen pass from 1.4 on";
    ASSERT_TRUE(v3.layerImage);
    // The layer covers the view in world pixels with a margin of 2: 320 / 1.4 + 2 = 230.6 gives
    // 231, and 240 / 1.4 + 2 = 173.4 gives 174.
    EXPECT_EQ(v3.layerImage->size(), QSize(int(std::ceil(320 / 1.4 + 2)), int(std::ceil(240 / 1.4 + 2))));

    // Additive glow: a street light at night brightens the ground under it.
    world->lights.push_back(OLight{100, 200, 40, qs("#ffffff"), qs("street"), nullptr, {}, 0});
    // Without this the light map kept from an earlier frame could be used again, and the new light
    // would not be in it.
    v3.lightImage.reset();
    const auto [lit, litOff] = frame(1, 0.6, 0);
    // The light is removed and the map dropped before the same night is drawn again, so the two
    // frames differ in the light alone.
    const auto [unlit, unlitOff] = [&] {
        world->lights.clear();
        v3.lightImage.reset();
        return frame(1, 0.6, 0);
    }();
    EXPECT_GT(qRed(lit.pixel(100, 200)), qRed(unlit.pixel(100, 200))) << "the glow adds light";
}

TEST_F(OfficeFrameTest, FilteringSwitchesAtZoomOne) {
    // A background of alternating black and white columns: drawn at half
    // size it blurs to grey when smoothed, and stays black or white nearest.
    for (int x = 0; x < bg.width(); ++x)
        for (int y = 0; y < bg.height(); ++y)
            bg.setPixel(x, y, x % 2 ? 0xFFFFFFFF : 0xFF000000);
    // Nothing but the background may lie under the probed pixel. This ends the actors' lifetime,
    // so the fixture's agent pointer must not be used after it.
    sim->actors.clear();
    world->windows.clear();
    const auto pixel = [&](double zoom) {
        QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::red);
        scene.zoom = zoom;
        // At zoom 0.5 the view of 200 px spans 400 px of the world, here y from 500 to 900. The
        // desk, the door and the elevator are far above that.
        scene.camX = 320;
        scene.camY = 700;
        QPainter p(&img);
        OfficePainter().paint(p, QSizeF(200, 200), scene);
        p.end();
        return qRed(img.pixel(101, 101));
    };
    const int smooth = pixel(0.5);
    // Averaging a black and a white column gives a value near 127. The wide limits leave room for
    // how the smoothing weighs its neighbours, but shut out a pixel taken from a single column.
    EXPECT_GT(smooth, 30);
    EXPECT_LT(smooth, 225);
    const int crisp = pixel(1);
    EXPECT_TRUE(crisp == 0 || crisp == 255) << crisp;
}

TEST_F(OfficeFrameTest, KeptFramesMatchFramesDrawnWhole) {
    // With the ground named, the painter keeps the world and draws again
    // only where the queue changed: every frame must equal one drawn whole
    // by a fresh painter, while people walk, a light moves, particles come
    // and go and the night falls.
    world->lights.push_back(OLight{150, 130, 30, qs("#ffcf5a"), qs("dyn"), nullptr, {}, 1});
    world->lights.push_back(OLight{60, 90, 40, qs("#ffffff"), qs("street"), nullptr, {}, 0});
    auto *walker = addActor("person", 11, 40, 150);
    // The pattern changes from pixel to pixel. On a flat ground, a piece kept from the wrong place
    // or drawn with a small shift would look right and the comparison would miss it.
    for (int i = 0; i < bg.width(); ++i)
        for (int y = 0; y < 300; ++y)
            bg.setPixel(i, y, qRgb(i % 7 * 30, y % 5 * 40, (i + y) % 3 * 80));
    for (int i = 0; i < atlas.width(); ++i)
        atlas.setPixel(i, i % 20, qRgb(200, i % 256, 90));
    const QColor ground(20, 30, 60);
    struct Case {
        const char *what;
        double zoom;
        QSize size;
    };
    const Case cases[] = {{"smooth, below zoom 1", 0.61, {320, 240}},
                          {"nearest, between 1 and the off-screen zoom", 1.17, {300, 200}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One painter lives through the 14 frames of a case, so what it has kept is put to use.
        // The next case starts with a new one, while the actors and the light go on from where
        // they were.
        OfficePainter kept;
        scene.zoom = c.zoom;
        scene.camX = 170;
        scene.camY = 130;
        for (int f = 0; f < 14; ++f) {
            // Steps of a fraction of a pixel put the sprites on positions that do not fall on
            // whole pixels, where the edge of a redrawn area is most easily wrong.
            agent->x += 3.3;
            agent->y += 0.7 * (f % 3 - 1);
            walker->x += 1.9;
            world->lights.front().x -= 2.5;
            world->lights.front().glow = 0.5 + 0.05 * f;
            // In the first case there is one particle in frames 0 to 3, none from 4 to 7, one in
            // 8, none from 9 to 11 and one again in 12 and 13. In frame 4 the new particle is
            // cleared before the drawing.
            if (f % 4 == 0)
                sim->particles.push_back(OParticle{qs("spark"), 90.0 + f, 100, 0, 0, 1.0, 0, 0.5, 1, 0, {}, {}});
            if (f % 5 == 4)
                sim->particles.clear();
            // Darkness begins at frame 8 and the dusk tint lasts for frame 11 alone. Both alter
            // the whole picture and not just the places where the queue changed, so the kept world
            // must follow them on and off.
            scene.env.dark = f < 8 ? 0 : 0.5;
            scene.env.dusk = f == 11 ? 0.6 : 0;
            scene.t += 0.4;
            // With the ground set the painter may keep its world; it is reset before the second
            // drawing, so that one is drawn whole. Both images start filled with the same colour.
            scene.ground = ground;
            QImage got(c.size, QImage::Format_ARGB32_Premultiplied);
            got.fill(ground);
            {
                // The inner block ends the painter, so the drawing is complete before the images
                // are compared.
                QPainter p(&got);
                kept.paint(p, QSizeF(c.size), scene);
            }
            scene.ground.reset();
            QImage want(c.size, QImage::Format_ARGB32_Premultiplied);
            want.fill(ground);
            {
                QPainter p(&want);
                OfficePainter().paint(p, QSizeF(c.size), scene);
            }
            // The images must agree in each pixel, with no tolerance. The first frame that differs
            // ends the test and is named in the message.
            ASSERT_EQ(got, want) << "frame " << f;
        }
    }
}

TEST(OfficePainterScene, AMissingPartDrawsNothing) {
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::blue);
    QPainter p(&img);
    // The default scene has no world, simulation or images to draw from. The painter has to notice
    // this and leave the blue as it is.
    OfficePainter().paint(p, QSizeF(20, 20), OfficeScene{});
    p.end();
    EXPECT_EQ(img.pixel(10, 10), QColor(Qt::blue).rgba());
}

TEST(OfficeEnvironment, OverTheDayAndTheWeather) {
    struct Row {
        const char *utc;  // the instant in UTC
        Json world;
        double day, dusk, dark;
    };
    // Full cloud and rain raise the darkness of the night from 0.62 to 0.66. The scene that is
    // plain text counts as no weather and leaves it at 0.62.
    const Json rainy{{"weather", {{"scene", {{"cloud", 1.0}, {"rain", 0.4}}}}}};
    const Json odd{{"weather", {{"scene", "cloudy"}}}};
    const Row rows[] = {
        {"2026-01-15T03:00:00Z", Json::object(), 1, 0, 0},             // 12:00 in Japan
        {"2026-01-15T08:00:00Z", Json::object(), 0.6240, 0.9, 0.2331},  // 17:00
        {"2026-01-14T21:00:00Z", Json::object(), 0.3520, 0.4167, 0.4018},  // 06:00
        {"2026-01-14T17:00:00Z", rainy, 0, 0, 0.66},                    // 02:00, rain and full cloud
        {"2026-01-14T17:00:00Z", odd, 0, 0, 0.62},                      // a scene that is not a map
    };
    // The office runs on Japan time, nine hours ahead of UTC, whatever the zone of the machine.
    // The same figures are expected in each zone, so a conversion through local time would fail.
    for (const char *zone : {"UTC", "America/Los_Angeles", "Asia/Kolkata"}) {
        testing_support::ScopedTz tz(zone);
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(zone) + " " + row.utc);
            const OfficeEnv env = officeEnv(QDateTime::fromString(qs(row.utc), Qt::ISODate), row.world);
            // The expected figures are rounded to four digits, so they are compared with a
            // tolerance.
            EXPECT_NEAR(env.day, row.day, 1e-3);
            EXPECT_NEAR(env.dusk, row.dusk, 1e-3);
            EXPECT_NEAR(env.dark, row.dark, 1e-3);
        }
        const OfficeEnv noon = officeEnv(QDateTime::fromString(qs("2026-01-15T03:04:05Z"), Qt::ISODate), std::nullopt);
        EXPECT_EQ(noon.hour, 12);
        // The minute is a real check in the zone of Kolkata, which is half an hour off: local time
        // there would read 8:34 instead of 12:04. No world document is given, which must work as
        // well.
        EXPECT_EQ(noon.minute, 4);
        EXPECT_EQ(noon.second, 5);
    }
}

TEST(OfficeImageCache, VeilLightMapAndSpritesAtTheirLimits) {
    V3State v3;
    auto world = sim_test::gridWorld({"...."});
    ORoom &room = world->rooms.emplace_back();
    room.x = 1;
    room.y = 1;
    room.w = 2;
    room.h = 2;
    room.light = 1;
    // One pixel for each cell: the room covers the cells 1 and 2 both ways, so (0, 0) is outside
    // and (1, 1) inside.
    const QImage first = v3.veil(*world, 0.5, 10);
    EXPECT_EQ(first.size(), QSize(4, 72));
    EXPECT_GT(qAlpha(first.pixel(0, 0)), qAlpha(first.pixel(1, 1))) << "a lit room is veiled at 22 %";
    // Equal cache keys mean the same image and no new drawing. The darkness differs from the first
    // call, yet within the second the old veil is returned.
    EXPECT_EQ(v3.veil(*world, 0.1, 10.999).cacheKey(), first.cacheKey());
    EXPECT_NE(v3.veil(*world, 0.1, 11).cacheKey(), first.cacheKey());
    int draws = 0;
    const auto draw = [&](QPainter &) { ++draws; };
    // The light map has four pixels for each cell: 4 * 4 = 16 by 72 * 4 = 288. The call half a
    // second later must not draw again.
    EXPECT_EQ(v3.lightmap(*world, draw, 0).size(), QSize(16, 288));
    v3.lightmap(*world, draw, 0.5);
    EXPECT_EQ(draws, 1);

    // The sprite cache keeps the 320 most recently used.
    for (int i = 0; i < 320; ++i)
        v3.sprite(QString::number(i), 1.5, 10, 4, [](QPainter &) {});
    // The key joins the name with the zoom at two decimals, and the front of the list is the entry
    // unused for longest.
    EXPECT_EQ(v3.sprites.front().first, qs("0|1.50"));
    // The hit moves "0" to the back, which leaves "1" at the front. The next new sprite makes 321,
    // so "1" is dropped and "2" takes its place.
    v3.sprite(qs("0"), 1.5, 10, 4, [&](QPainter &) { ADD_FAILURE() << "a hit draws nothing"; });
    v3.sprite(qs("new"), 1, 10, 4, [](QPainter &) {});
    EXPECT_EQ(v3.sprites.size(), 320u);
    EXPECT_EQ(v3.sprites.front().first, qs("2|1.50")) << "the least recently used went";
    // The sprite just added stands at the back, with the width and height asked for.
    EXPECT_EQ(v3.sprites.back().second.size(), QSize(10, 4));
}

} // namespace
} // namespace orvane_sales_design_tv
