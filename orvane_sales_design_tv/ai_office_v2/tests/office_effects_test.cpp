// The overlay's effects: the celebrations as the particles they emit (with a
// scripted generator), who cheers, the yen amounts, the bench plates as the
// painter's queue, and pixel probes of the ring, the marker and the balloons.

#include "orvane_sales_design_tv/ai_office_v2/office_effects.h"

#include "orvane_sales_design_tv/ai_kit/ai_label_cache.h"
#include "orvane_sales_design_tv/ai_office_v2/office_painter.h"
#include "orvane_sales_design_tv/office/office_v3.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <vector>
#include <variant>
#include <string>

namespace orvane_sales_design_tv {
namespace fx_test {

// Drives the effect functions against a small world and checks what they leave behind. The fixture
// builds two rooms and a simulation whose clock stands at 50; the celebration tests feed a
// constant generator and read sim->particles and the actors' balloon, pose and emote fields.
// Plates are read from the painter's queue, while the ring, the marker and the balloons are
// painted on a black image and probed by pixel. Effects add to shared lists in the simulation, so
// tests with several rows clear those lists before each row.
QString qs(const char *s) { return QString::fromUtf8(s); }

// Yields r on each draw, so a drawn value lands at one known point of its range: 0 gives the low
// end and 0.999 stops just short of the high end. That is why the rows with 0.999 compare with a
// tolerance.
OfficeRandom constant(double r) {
    return [r] { return r; };
}

class OfficeEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = sim_test::gridWorld({std::string(80, '.')});
        // The grid is a single row of 80 tiles, but the rooms reach down to row 9, so the room
        // table is given the full world height before addRoom writes into it.
        world->room.assign(std::size_t(world->W) * kOWorldH, nullptr);
        room = &addRoom("dept:1", 35, 4, 10, 6);
        other = &addRoom("dept:2", 60, 4, 10, 6);
        sim = std::make_unique<OSim>(*world, std::make_unique<OSeededRandom>(1));
        sim->now = 50;
    }
    // Returns a reference that the fixture keeps while later rooms are added, so world->rooms must
    // not move its elements when it grows. The tile table stores the same address.
    ORoom &addRoom(const char *key, int x, int y, int w, int h) {
        ORoom &r = world->rooms.emplace_back();
        r.key = qs(key);
        r.x = x;
        r.y = y;
        r.w = w;
        r.h = h;
        for (int ty = y; ty < y + h; ++ty)
            for (int tx = x; tx < x + w; ++tx)
                world->room[std::size_t(world->idx(tx, ty))] = &r;
        return r;
    }
    // A figure whose feet stand in the tile (tx, ty).
    OActorPtr addActor(const char *kind, qint64 id, int tx, int ty) {
        auto a = std::make_shared<OActor>(qs(kind), id, Json::object());
        // Tiles are 16 px: the feet go to the middle of the tile across and 2 px above its bottom
        // edge. Tile (36, 5) gives x 584 and y 94, with the tile ending at y 96.
        a->x = tx * 16 + 8;
        a->y = ty * 16 + 14;
        a->visible = true;
        sim->actors.push_back(a);
        if (a->kind == QLatin1String("task"))
            sim->tasks[id] = a;
        return a;
    }

    std::unique_ptr<OWorld> world;
    ORoom *room = nullptr;
    ORoom *other = nullptr;
    std::unique_ptr<OSim> sim;
};

TEST(OfficeYen, RoundedWithThousandsCommas) {
    // Halves round up, also where a round-to-even rule would go down: 2.5 gives 3. Grouping starts
    // at 1000, so 999 has no comma.
    const struct {
        double amount;
        const char *text;
    } rows[] = {{1234567, "1,234,567 ¥"}, {1234567.5, "1,234,568 ¥"}, {999, "999 ¥"}, {0, "0 ¥"},
                {1000, "1,000 ¥"},       {100000, "100,000 ¥"},    {0.4, "0 ¥"}, {2.5, "3 ¥"}};
    for (const auto &row : rows)
        EXPECT_EQ(officeYen(row.amount), qs(row.text)) << row.amount;
}

// The painter's static depth list: by depth, objects before doors of the
// same depth, each kind in its list order, a depth that is no number last.
TEST_F(OfficeEffectsTest, TheStaticDepthList) {
    // A NaN compares false both ways, so a plain less-than would give the sort no consistent
    // order. In the row with two of them, d1 (1) and o1 (3) come first, then o0 before d0, as for
    // equal depths.
    const double nan = std::nan("");
    const struct {
        const char *name;
        std::vector<double> objects, doors;
        std::vector<std::string> order;  // "o<i>" or "d<i>"
    } rows[] = {
        {"by depth", {30, 10, 20}, {25}, {"o1", "o2", "d0", "o0"}},
        {"object before door of equal depth", {10}, {10}, {"o0", "d0"}},
        {"equal objects keep their order", {5, 5, 5}, {}, {"o0", "o1", "o2"}},
        {"equal doors keep their order", {}, {7, 7}, {"d0", "d1"}},
        {"no number sorts last", {nan, 3}, {nan, 1}, {"d1", "o1", "o0", "d0"}},
        {"empty", {}, {}, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        world->objs.clear();
        world->doors.clear();
        for (double d : row.objects)
            world->objs.push_back(OObj{.kind = qs("desk"), .sortY = d});
        for (double d : row.doors)
            world->doors.push_back(ODoor{.kind = qs("h"), .sortY = d});
        // Each entry named by its kind and its place in the world's list.
        const auto indexIn = [](const auto &list, const auto *item) {
            // Compares addresses, not values: the equal-depth rows hold like objects that differ
            // in place alone. A pointer to a copy would show up as "?".
            for (std::size_t i = 0; i < list.size(); ++i)
                if (&list[i] == item)
                    return std::to_string(i);
            return std::string("?");
        };
        std::vector<std::string> got;
        for (const auto &thing : officeStaticDepth(*world)) {
            if (const auto *o = std::get_if<const OObj *>(&thing))
                got.push_back("o" + indexIn(world->objs, *o));
            else
                got.push_back("d" + indexIn(world->doors, std::get<const ODoor *>(thing)));
        }
        EXPECT_EQ(got, row.order);
    }
}

TEST_F(OfficeEffectsTest, TheCelebrationsAsTheirParticles) {
    const QString celebration[8] = {qs("#ff9f43"), qs("#57b8ff"), qs("#5af27a"), qs("#c47dff"),
                                    qs("#ff6b9a"), qs("#ffd166"), qs("#4ecdc4"), qs("#f78c6b")};
    struct Row {
        const char *what;
        double r;
        std::function<void(OSim &, const OfficeRandom &)> run;
        std::size_t count;
        std::function<void(const std::vector<OParticle> &)> check;
    };
    const Row rows[] = {
        {"confetti at its point, the lowest draws", 0, [](OSim &s, const OfficeRandom &r) { officeConfetti(s, 100, 200, 60, r); },
         60,
         [&](const std::vector<OParticle> &ps) {
             // Draws of 0 and 0.999 bound the ranges: x runs from 96 to about 104 around the given
             // 100, vy from -40 to about -100, and life from 1.6 to about 2.6.
             EXPECT_DOUBLE_EQ(ps[0].x, 96);
             EXPECT_DOUBLE_EQ(ps[0].y, 200);
             EXPECT_DOUBLE_EQ(ps[0].vx, -35);
             EXPECT_DOUBLE_EQ(ps[0].vy, -40);
             EXPECT_DOUBLE_EQ(ps[0].gravity, 120);
             EXPECT_DOUBLE_EQ(ps[0].life, 1.6);
             EXPECT_DOUBLE_EQ(ps[0].fade, 0.6);
             for (std::size_t i = 0; i < ps.size(); ++i)
                 EXPECT_EQ(*ps[i].color, celebration[i % 8]) << i;
         }},
        {"confetti, the highest draws", 0.999, [](OSim &s, const OfficeRandom &r) { officeConfetti(s, 100, 200, 70, r); }, 70,
         [](const std::vector<OParticle> &ps) {
             EXPECT_NEAR(ps[0].x, 104, 0.01);
             EXPECT_NEAR(ps[0].vy, -100, 0.1);
             EXPECT_NEAR(ps[0].life, 2.6, 0.01);
         }},
        {"a sale flash spreads 10 px a tile of the room around its middle", 0,
         [&](OSim &s, const OfficeRandom &r) { officeSaleFlash(s, *room, r); }, 90,
         [&](const std::vector<OParticle> &ps) {
             // The room starts at tile 35 and is 10 wide, so its middle is tile 40, or 640 px. Ten
             // px for each of the 10 tiles makes a spread of 100 px, and the lowest draw starts
             // half of it to the left, at 590.
             EXPECT_DOUBLE_EQ(ps[0].x, 40 * 16 - 50);
             EXPECT_DOUBLE_EQ(ps[0].y, 7 * 16 - 10);
             EXPECT_DOUBLE_EQ(ps[0].vx, -45);
             EXPECT_DOUBLE_EQ(ps[0].vy, -50);
             EXPECT_DOUBLE_EQ(ps[0].life, 1.8);
             EXPECT_EQ(*ps[89].color, celebration[89 % 8]);
         }},
        {"a sale flash, the other edge", 0.999, [&](OSim &s, const OfficeRandom &r) { officeSaleFlash(s, *room, r); }, 90,
         [&](const std::vector<OParticle> &ps) {
             EXPECT_NEAR(ps[0].x, 40 * 16 + 50, 0.2);
             EXPECT_NEAR(ps[0].vy, -120, 0.1);
         }},
        {"fireworks: three bursts of 36 above the room", 0,
         [&](OSim &s, const OfficeRandom &r) {
             ORoom game;  // its middle 600 px from the left edge
             game.x = 35;
             game.w = 5;
             officeFireworks(s, game, 10, r);
         },
         108,
         [&](const std::vector<OParticle> &ps) {
             // Neighbouring bursts stand 40 px apart with the second on the room's middle, (35 +
             // 2.5) * 16 = 600, and each starts 8 px higher than the one before.
             const double xs[3] = {560, 600, 640}, ys[3] = {22, 14, 6};
             for (int b = 0; b < 3; ++b) {
                 const OParticle &first = ps[std::size_t(36 * b)];
                 EXPECT_DOUBLE_EQ(first.x, xs[b]) << b;
                 EXPECT_DOUBLE_EQ(first.y, ys[b]) << b;
                 // Each burst is a ring of 36 particles, 10 degrees apart. At the lowest draw the
                 // speed is 40 and 20 is taken off vy, so particle 0 gets (40, -20) and particle
                 // 9, at 90 degrees, gets (0, 40 - 20).
                 EXPECT_NEAR(first.vx, 40, 1e-9);
                 EXPECT_NEAR(first.vy, -20, 1e-9);
                 EXPECT_DOUBLE_EQ(first.gravity, 60);
                 EXPECT_DOUBLE_EQ(first.life, 1.4);
                 EXPECT_DOUBLE_EQ(first.fade, 0.5);
                 EXPECT_EQ(*first.color, qs(kOfficeFireworks[b % 6]));
                 // a quarter turn on, straight down
                 const OParticle &down = ps[std::size_t(36 * b + 9)];
                 EXPECT_NEAR(down.vx, 0, 1e-9);
                 EXPECT_NEAR(down.vy, 20, 1e-9);
                 EXPECT_EQ(*down.color, qs(kOfficeFireworks[(b + 9) % 6]));
             }
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        sim->particles.clear();
        row.run(*sim, constant(row.r));
        ASSERT_EQ(sim->particles.size(), row.count);
        for (const OParticle &p : sim->particles) {
            EXPECT_EQ(p.kind, qs("bit"));
            EXPECT_DOUBLE_EQ(p.alpha, 1);
        }
        row.check(sim->particles);
    }
}

TEST_F(OfficeEffectsTest, TheParticleListEndsAt401) {
    for (int i = 0; i < 350; ++i) {
        OParticle old;
        old.kind = qs("note");
        old.phase = i;
        sim->particles.push_back(old);
    }
    // 90 new ones on top of 350 would make 440. The first 51 fill the list to 401, and the other
    // 39 each cost the oldest entry, phases 0 to 38.
    officeSaleFlash(*sim, *room, constant(0.5));
    ASSERT_EQ(sim->particles.size(), 401u);
    EXPECT_EQ(sim->particles.front().phase, 39) << "the 39 oldest went for the last new ones";
    EXPECT_EQ(std::count_if(sim->particles.begin(), sim->particles.end(), [](const OParticle &p) { return p.kind == "bit"; }), 90);
}

// The sale flash also reaches figures in the room that walk or have a desk spot, while the
// fireworks leave those two out and make the others in the room cheer.
TEST_F(OfficeEffectsTest, WhoCelebrates) {
    const OActorPtr inside = addActor("agent", 1, 36, 5);
    const OActorPtr task = addActor("task", 2, 40, 8);
    OV3Actor role(qs("t1"), qs("task"), Json::object());
    task->v3Data = &role;
    const OActorPtr elsewhere = addActor("person", 3, 61, 5);
    const OActorPtr hidden = addActor("person", 4, 37, 5);
    hidden->visible = false;
    const OActorPtr walking = addActor("person", 5, 38, 5);
    walking->state = qs("walking");
    OSpot desk;
    desk.kind = qs("desk");
    const OActorPtr atDesk = addActor("person", 6, 39, 5);
    atDesk->spot = &desk;

    officeSaleFlash(*sim, *room, constant(0.5));
    for (const OActorPtr &a : {inside, task, walking, atDesk}) {
        EXPECT_EQ(a->balloon.value_or(QString()), qs("🎉")) << a->id;
        EXPECT_EQ(a->balloonIcon, qs("ok"));
        EXPECT_DOUBLE_EQ(a->balloonUntil, 53);
        EXPECT_DOUBLE_EQ(a->chatterUntil, 52.4) << a->id;
    }
    EXPECT_FALSE(elsewhere->balloon);
    EXPECT_FALSE(hidden->balloon);
    EXPECT_DOUBLE_EQ(elsewhere->chatterUntil, 0);
    EXPECT_DOUBLE_EQ(hidden->chatterUntil, 0);

    // The fireworks take their time from the argument, not from sim->now: 20 + 2.6 gives 22.6
    // although the clock stands at 50.
    officeFireworks(*sim, *room, 20, constant(0.5));
    for (const OActorPtr &a : {inside, task}) {
        EXPECT_EQ(a->pose, qs("cheer")) << a->id;
        EXPECT_EQ(a->emote.value_or(QString()), qs("cheer"));
        EXPECT_DOUBLE_EQ(a->emoteUntil, 22.6);
        // An empty emoteDone is filled in as well; the second call below must not replace one that
        // is already set.
        EXPECT_TRUE(a->emoteDone);
    }
    for (const OActorPtr &a : {elsewhere, hidden, walking, atDesk})
        EXPECT_NE(a->pose, qs("cheer")) << a->id;

    // A figure with its own completion keeps it.
    int done = 0;
    inside->emoteDone = [&] { ++done; };
    officeFireworks(*sim, *room, 30, constant(0.5));
    inside->emoteDone();
    EXPECT_EQ(done, 1);
    // role lives on this function's stack while the simulation still holds the actor, so the
    // pointer is dropped before role goes out of scope.
    task->v3Data = nullptr;
}

TEST_F(OfficeEffectsTest, BenchPlates) {
    OV3Layer layer(*sim, nullptr, nullptr, nullptr);
    OObj &first = world->objs.emplace_back();
    first.kind = qs("rack");
    first.x = 100;
    first.y = 200;
    OObj &second = world->objs.emplace_back();
    second.kind = qs("rack");
    struct Row {
        const char *what;
        std::optional<Json> machine;
        const OObj *rack;
        // -1 stands for a background plus text, where the number of text rects is taken from a
        // second painter.
        int rects;  // background plus text pixels; 0: nothing queued
        // 4 px with no text and 4 more a letter: two letters make 12.
        double width;
        quint32 textColour;
    };
    // Being offline outranks use: the offline row has a used count of 3 and still gets the offline
    // colour. A used count of 0 is idle, and either build or emu above 0 is enough for the busy
    // colour.
    const Row rows[] = {
        {"online and building", Json{{"label", "ab"}, {"online", true}, {"build", {{"used", 1}}}}, &first, -1, 12,
         officeColour(qs("#ffd08a"))},
        {"online, an emulator in use", Json{{"label", "ab"}, {"online", true}, {"emu", {{"used", 2}}}}, &first, -1, 12,
         officeColour(qs("#ffd08a"))},
        {"online and idle", Json{{"label", "ab"}, {"online", true}, {"build", {{"used", 0}}}}, &first, -1, 12,
         officeColour(qs("#9fe7b5"))},
        {"offline", Json{{"label", "ab"}, {"online", false}, {"build", {{"used", 3}}}}, &first, -1, 12,
         officeColour(qs("#8a8f9c"))},
        {"no label: an empty plate 4 px wide", Json{{"online", true}}, &first, 1, 4, 0},
        {"no machine data", std::nullopt, &first, 0, 0, 0},
        {"not the bench's first rack", Json{{"label", "ab"}}, &second, 0, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        layer.benches.clear();
        OV3Bench bench;
        bench.racks = {&first, &second};
        bench.machine = row.machine;
        layer.benches.push_back(bench);
        OfficePainter painter;
        officeBenchPlate(painter, &layer, *row.rack);
        const auto &q = painter.queue();
        if (row.rects == 0) {
            EXPECT_TRUE(q.empty());
            continue;
        }
        ASSERT_FALSE(q.empty());
        EXPECT_DOUBLE_EQ(q[0].x, 100);
        EXPECT_DOUBLE_EQ(q[0].y, 192);
        EXPECT_DOUBLE_EQ(q[0].w, row.width);
        EXPECT_DOUBLE_EQ(q[0].h, 7);
        EXPECT_EQ(q[0].colour, officeColour(qs("rgba(12,16,28,.86)")));
        if (row.rects == 1) {
            EXPECT_EQ(q.size(), 1u);
            continue;
        }
        // The expected text comes from the painter's own text routine, in capitals, 2 px right and
        // 1 px down from the plate's corner. Queue entry 0 is the background, so text rect i sits
        // at i + 1.
        OfficePainter text;
        text._text(qs("AB"), 102, 193, row.textColour);
        ASSERT_EQ(q.size(), text.queue().size() + 1);
        for (std::size_t i = 0; i < text.queue().size(); ++i) {
            EXPECT_EQ(q[i + 1].colour, row.textColour);
            EXPECT_DOUBLE_EQ(q[i + 1].x, text.queue()[i].x);
        }
    }
    OfficePainter none;
    officeBenchPlate(none, nullptr, first);
    EXPECT_TRUE(none.queue().empty()) << "no layer, no plate";
}

QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    return img;
}

// Counts the pixels whose three channel differences, added together, stay under the tolerance. The
// sum is limited, not each channel, so being off by 20 in two channels already fails the default
// of 40.
int countColour(const QImage &img, QRgb colour, int tolerance = 40) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (std::abs(qRed(c) - qRed(colour)) + std::abs(qGreen(c) - qGreen(colour)) +
                    std::abs(qBlue(c) - qBlue(colour)) <
                tolerance)
                ++n;
        }
    return n;
}

TEST_F(OfficeEffectsTest, TheRingAndTheMarkerOnTheSelectedFigure) {
    const OActorPtr a = addActor("agent", 1, 3, 3);
    a->x = 40;
    a->y = 50;
    a->color = qs("#ff0000");
    QImage img = blank(80, 80);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&img);
        officeWorldOverlay(p, a.get(), 0);
    }
    // With the feet at (40, 50), this is 33 px up; the next two probes are 1 px below the feet, 10
    // px to the left and dead centre.
    EXPECT_GT(qRed(img.pixel(40, 17)), 200) << "the marker over the head";
    EXPECT_GT(qRed(img.pixel(30, 51)), 100) << "the ring's left side at the feet";
    EXPECT_LT(qRed(img.pixel(40, 51)), 10) << "the ring is hollow";
    a->visible = false;
    QImage hidden = blank(80, 80);
    {
        QPainter p(&hidden);
        officeWorldOverlay(p, a.get(), 0);
        officeWorldOverlay(p, nullptr, 0);
    }
    EXPECT_EQ(countColour(hidden, qRgb(255, 0, 0)), 0);
}

TEST_F(OfficeEffectsTest, BalloonsOfTaskFigures) {
    EXPECT_DOUBLE_EQ(officeBalloonScale(600), 0.75);
    EXPECT_DOUBLE_EQ(officeBalloonScale(2160), 1.4);
    EXPECT_DOUBLE_EQ(officeBalloonScale(1080), 1);
    // The bubbles are 94 % opaque, here over black.
    const auto over = [](int r, int g, int b) { return qRgb(r * 240 / 255, g * 240 / 255, b * 240 / 255); };
    // 240 / 255 is about 0.94. For the ok tone, green 0x7A = 122 becomes 114; the integer division
    // drops fractions, which the tolerance of 6 in the count below absorbs.
    const QRgb ok = over(0x23, 0x7A, 0x44), alert = over(0xB2, 0x34, 0x2A), plain = over(0x2A, 0x24, 0x38);
    struct Row {
        const char *what;
        double x, y;  // the figure's feet, world px
        const char *tone;
        double zoom;
        QRgb bubble;
        bool drawn;
    };
    const Row rows[] = {
        {"an ok balloon", 200, 200, "ok", 1, ok, true},
        {"an alert balloon", 200, 200, "alert", 1, alert, true},
        {"no tone", 200, 200, "", 1, plain, true},
        {"10 px from the left edge", 10, 200, "ok", 1, ok, true},
        {"81 px left of the view", -81, 200, "ok", 1, ok, false},
        {"too close to the top", 200, 60, "ok", 1, ok, false},
        {"zoomed out below 0.9", 200, 200, "ok", 0.89, ok, false},
    };
    AiLabelCache labels;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        sim->actors.clear();
        sim->tasks.clear();
        const OActorPtr t = addActor("task", 1, 0, 0);
        t->x = row.x;
        t->y = row.y;
        t->balloon = qs("working");
        t->balloonIcon = qs(row.tone);
        const OActorPtr quiet = addActor("task", 2, 0, 0);
        quiet->x = 300;
        quiet->y = 200;  // no balloon text
        QImage img = blank(400, 300);
        {
            QPainter p(&img);
            officeScreenOverlay(p, QSizeF(400, 300), *sim, labels, 0, 0, row.zoom);
        }
        const int bubble = countColour(img, row.bubble, 6);
        if (row.drawn) {
            EXPECT_GT(bubble, 100);
            // the bubble ends 2 px above the point 30 px over the feet; its tail reaches below it
            const int sx = int(row.x), tip = int(row.y - 30);
            // At y 200 the probe is row 170, in the tail; red and green are enough to tell the
            // three tones apart.
            EXPECT_LT(std::abs(qGreen(img.pixel(sx, tip)) - qGreen(row.bubble)) +
                          std::abs(qRed(img.pixel(sx, tip)) - qRed(row.bubble)),
                      40);
            EXPECT_EQ(countColour(img.copy(260, 0, 140, 300), row.bubble, 6), 0) << "nothing over the quiet one";
        } else {
            EXPECT_EQ(bubble, 0);
        }
    }
}

} // namespace fx_test
} // namespace orvane_sales_design_tv
