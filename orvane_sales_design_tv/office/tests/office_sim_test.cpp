// The simulation's state: construction (robots, door tiles, spots by room),
// actors made, replaced and removed, placement and spot claims, the feed,
// the particle cap and the factory switch.

#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <deque>

namespace orvane_sales_design_tv {
namespace {

using sim_test::demoLayout;
using sim_test::gridWorld;

using sim_test::ScriptedRandom;

// Sets up small worlds by hand or from the demo layout, runs one simulation call at a time and
// compares the state it leaves. Rooms, spots and doors must be in the world before the simulation
// is built, because construction derives its robots, door tiles and spot groups from them. Seeded
// or scripted random numbers make drawn values repeatable. Actors are shared between the
// simulation's list, a map for their kind and the test, so identity can be followed through
// replacement and removal. The helpers return the address of the stored copy, which later
// additions must not move.
OSpot *addSpot(OWorld &w, const char *kind, ORoom *room, double x, double y, const char *dir) {
    OSpot s;
    s.kind = QString::fromLatin1(kind);
    s.room = room;
    s.x = x;
    s.y = y;
    s.dir = QString::fromLatin1(dir);
    w.spots.push_back(s);
    return &w.spots.back();
}

// byKey has to point at the copy inside the world, not at the local room. Only key and corner are
// set, and the tile map is left alone, so this suits tests that look rooms up by key.
ORoom *addRoom(OWorld &w, const char *key, int x, int y) {
    ORoom r;
    r.key = QString::fromLatin1(key);
    r.x = x;
    r.y = y;
    w.rooms.push_back(r);
    w.byKey[r.key] = &w.rooms.back();
    return &w.rooms.back();
}

TEST(OfficeSim, ConstructionMakesRobotsDoorTilesAndSpotGroups) {
    {
        const auto w = buildWorld(demoLayout());
        OSim sim(*w, std::make_unique<OSeededRandom>(1));
        // The references below index three robots, so a wrong count has to end the test here.
        ASSERT_EQ(sim.robots.size(), 3u);
        const ORobot &r1 = sim.robots[0], &r2 = sim.robots[1], &fork = sim.robots[2];
        EXPECT_EQ(r1.roomKey, QStringLiteral("corridor1"));
        // The robot starts three tiles right of and one below the room's corner, 8 and 11 pixels
        // into that tile: (1 + 3) × 16 + 8 = 72 and (15 + 1) × 16 + 11 = 267.
        EXPECT_EQ(std::make_pair(r1.x, r1.y), std::make_pair(72.0, 267.0));  // room at tile (1, 15)
        EXPECT_EQ(r2.roomKey, QStringLiteral("corridor2"));
        EXPECT_EQ(std::make_pair(r2.x, r2.y), std::make_pair(72.0, 571.0));  // room at tile (1, 34)
        EXPECT_FALSE(r1.forklift);
        EXPECT_EQ(r1.wait, 0);
        EXPECT_EQ(r1.face, 1);
        EXPECT_TRUE(fork.forklift);
        EXPECT_EQ(std::make_pair(fork.x, fork.y), std::make_pair(2104.0, 747.0));
        EXPECT_EQ(fork.wait, 2);
        EXPECT_EQ(fork.fabRoom, w->roomByKey(QStringLiteral("fab")));

        // Every spot once, under its room, in world order.
        std::size_t grouped = 0;
        // The lists are compared by address, so a group must hold the world's own spots and not
        // copies.
        for (const auto &[key, list] : sim.spotsByRoom) {
            grouped += list.size();
            std::vector<OSpot *> expected;
            for (OSpot &s : w->spots)
                if (s.room->key == key)
                    expected.push_back(&s);
            EXPECT_EQ(list, expected) << key.toStdString();
        }
        // The loop above sees only groups that exist; the total shows that no spot was left out of
        // them.
        EXPECT_EQ(grouped, w->spots.size());
        EXPECT_FALSE(sim.spotsIn(QStringLiteral("hub")).empty());
        EXPECT_TRUE(sim.spotsIn(QStringLiteral("nowhere")).empty());

        EXPECT_EQ(sim.now, 0);
        EXPECT_EQ(sim.floorCount, 9);
        EXPECT_EQ(sim.carTimer, 1.0);
        EXPECT_EQ(sim.clock.hour, 12);
        EXPECT_TRUE(sim.live.is_object() && sim.live.empty());
        EXPECT_FALSE(sim.worldDoc);
    }
    {
        // No factory hall and no second corridor: one robot only.
        auto w = gridWorld({std::string(30, '.')});
        addRoom(*w, "corridor1", 2, 3);
        ODoor h;
        h.kind = QStringLiteral("h");
        h.tx = 10;
        h.ty = 5;
        h.len = 2;
        w->doors.push_back(h);
        ODoor v;
        v.kind = QStringLiteral("v");
        v.tx = 20;
        v.ty = 5;
        w->doors.push_back(v);
        OSim sim(*w, std::make_unique<OSeededRandom>(1));
        ASSERT_EQ(sim.robots.size(), 1u);
        // The same offsets from a corner at tile (2, 3): (2 + 3) × 16 + 8 = 88 and (3 + 1) × 16 +
        // 11 = 75.
        EXPECT_EQ(std::make_pair(sim.robots[0].x, sim.robots[0].y), std::make_pair(88.0, 75.0));
        // Copied into an ordered map of the same type as the expected one, so the two can be
        // compared directly.
        std::map<int, ODoor *> tiles(sim.doorAt.begin(), sim.doorAt.end());
        const int W = w->W;
        // Keys are column + row × width. With a width of 30 the "h" door of length 2 covers 160,
        // 161, 190 and 191, two columns in two rows, and the "v" door with its default length
        // covers only 170.
        const std::map<int, ODoor *> expected{{10 + 5 * W, &w->doors[0]}, {11 + 5 * W, &w->doors[0]},
                                              {10 + 6 * W, &w->doors[0]}, {11 + 6 * W, &w->doors[0]},
                                              {20 + 5 * W, &w->doors[1]}};
        EXPECT_EQ(tiles, expected);
    }
}

TEST(OfficeSim, ActorsMadeReplacedAndRemoved) {
    const auto w = gridWorld({"...."});
    // Making an actor takes two numbers: 0.5 becomes the phase, 0.5 × 6 = 3, and 0.25 the 7.5
    // seconds added to now + 8, so the first routine is due at 20.5.
    OSim sim(*w, std::make_unique<ScriptedRandom>(std::deque<double>{0.5, 0.25, 0.1, 0.9}));
    sim.now = 5;

    const OActorPtr a = sim._makeActor(QStringLiteral("agent"), 7, Json{{"name", "Ada"}});
    EXPECT_EQ(a->phase, 3.0);
    EXPECT_EQ(a->nextRoutineAt, 5 + 8 + 7.5);
    EXPECT_EQ(a->speed, 54);
    EXPECT_EQ(a->data["name"], "Ada");
    EXPECT_FALSE(a->visible);
    EXPECT_EQ(a->state, QStringLiteral("idle"));
    EXPECT_EQ(a->pose, QStringLiteral("stand"));
    EXPECT_EQ(a->dir, QStringLiteral("down"));
    EXPECT_EQ(a->color, QStringLiteral("#5af2d6"));
    EXPECT_EQ(a->color, *oStatusColour(QStringLiteral("idle")));
    EXPECT_EQ(sim.agents.at(7), a);

    // Presence figures carry negative ids; task ids may pass 32 bits.
    const OActorPtr p = sim._makeActor(QStringLiteral("person"), -3, Json::object());
    EXPECT_EQ(p->speed, 44);
    EXPECT_EQ(sim.people.at(-3), p);
    // The claim name joins id and kind, so an agent and a person with the same number stay apart.
    EXPECT_EQ(OSim::_cid(*p), QStringLiteral("-3:person"));
    // The id lies above 4,294,967,295, so any step through a 32-bit type would change it.
    const OActorPtr t = sim.makeTask(9'000'000'001LL, Json::object(), QStringLiteral("vps:1"));
    EXPECT_EQ(t->speed, 50);
    EXPECT_EQ(t->charId, QStringLiteral("vps:1"));
    EXPECT_EQ(sim.tasks.at(9'000'000'001LL), t);
    EXPECT_EQ(OSim::_cid(*t), QStringLiteral("9000000001:task"));

    // The same id again: the map points at the new actor, both are actors.
    const OActorPtr a2 = sim._makeActor(QStringLiteral("agent"), 7, Json::object());
    EXPECT_EQ(sim.agents.at(7), a2);
    // The list keeps the order of creation, and the replaced actor stays in it until it is removed
    // itself.
    EXPECT_EQ(sim.actors, (std::vector<OActorPtr>{a, p, t, a2}));

    // Removing the earlier actor leaves the newer one's entry in place.
    sim._removeActor(a);
    EXPECT_EQ(sim.actors, (std::vector<OActorPtr>{p, t, a2}));
    // An entry may be erased only when it points at the actor being removed; erasing by id alone
    // would lose a2 here.
    EXPECT_EQ(sim.agents.at(7), a2);
    sim._removeActor(a2);
    sim._removeActor(t);
    sim._removeActor(p);
    EXPECT_TRUE(sim.actors.empty());
    EXPECT_TRUE(sim.agents.empty() && sim.people.empty() && sim.tasks.empty());
    // A removed actor stays readable for whoever still holds it.
    EXPECT_EQ(a->data["name"], "Ada");
}

TEST(OfficeSim, SameSeedSameDraws) {
    const auto w = gridWorld({"...."});
    // Each simulation owns its generator, so the draws of one cannot shift those of the other
    // although they share a world.
    OSim one(*w, std::make_unique<OSeededRandom>(42));
    OSim two(*w, std::make_unique<OSeededRandom>(42));
    for (int i = 0; i < 5; ++i) {
        const OActorPtr x = one._makeActor(QStringLiteral("person"), i, Json::object());
        const OActorPtr y = two._makeActor(QStringLiteral("person"), i, Json::object());
        EXPECT_EQ(x->phase, y->phase);
        EXPECT_EQ(x->nextRoutineAt, y->nextRoutineAt);
        EXPECT_GE(x->phase, 0);
        EXPECT_LT(x->phase, 6);
    }
    OSeededRandom r(3);
    for (int i = 0; i < 200; ++i) {
        const int n = r.nextInt(7);
        EXPECT_TRUE(n >= 0 && n < 7);
    }
    EXPECT_EQ(r.nextInt(1), 0);
    // A bound of 0 has no valid result to draw and must give 0 without dividing by it.
    EXPECT_EQ(r.nextInt(0), 0);
}

TEST(OfficeSim, PlacementAndSpotClaims) {
    auto w = gridWorld({"........"});
    ORoom *room = addRoom(*w, "hub", 0, 0);
    w->objs.push_back(OObj{});
    // This pointer is used after another object is added, so the container must keep its elements
    // in place.
    OObj *chair = &w->objs.back();
    chair->occupied = true;
    w->objs.push_back(OObj{});
    OObj *monitor = &w->objs.back();
    monitor->screen = QStringLiteral("task");
    OSpot *desk = addSpot(*w, "desk", room, 40, 27, "up");
    desk->chair = chair;
    desk->monitor = monitor;
    OSpot *floorSpot = addSpot(*w, "floor", room, 72, 27, "left");
    floorSpot->transient = true;
    // The six zeros go to the three actors, two each. 0.5 and 0.9 are left for the moment the
    // chair is pushed back.
    OSim sim(*w, std::make_unique<ScriptedRandom>(std::deque<double>{0, 0, 0, 0, 0, 0, 0.5, 0.9}));
    const OActorPtr ada = sim._makeActor(QStringLiteral("agent"), 7, Json::object());
    const OActorPtr bo = sim._makeActor(QStringLiteral("person"), 7, Json::object());

    EXPECT_TRUE(OSim::_free(*desk, *ada));
    sim.placeAt(*ada, desk);
    EXPECT_EQ(std::make_pair(ada->x, ada->y), std::make_pair(40.0, 27.0));
    EXPECT_TRUE(ada->visible);
    EXPECT_EQ(ada->state, QStringLiteral("arrived"));
    EXPECT_EQ(ada->target, desk);
    EXPECT_EQ(ada->spot, desk);
    EXPECT_EQ(ada->dir, QStringLiteral("up"));
    // Placing claims the spot under the actor's id and kind. The holder still finds it free, while
    // anyone else does not.
    EXPECT_EQ(desk->claimedBy, QStringLiteral("7:agent"));
    EXPECT_TRUE(OSim::_free(*desk, *ada));
    EXPECT_FALSE(OSim::_free(*desk, *bo));  // same id, other kind

    // A floor spot made on the fly is never claimed.
    sim.placeAt(*bo, floorSpot);
    EXPECT_FALSE(floorSpot->claimedBy);
    EXPECT_EQ(bo->dir, QStringLiteral("left"));
    // Only moving: nothing else changes.
    OActorPtr cy = sim._makeActor(QStringLiteral("person"), 8, Json::object());
    // The desk is ada's at this point, yet cy can be put on it, because this call checks and takes
    // no claim.
    sim._placeAt(*cy, desk);
    EXPECT_TRUE(cy->visible);
    EXPECT_EQ(cy->x, 40);
    EXPECT_EQ(cy->state, QStringLiteral("idle"));
    EXPECT_EQ(cy->spot, nullptr);

    // Leaving: the claim goes, the chair is pushed back swivelling, the monitor goes off.
    ada->seated = true;
    ada->chair = chair;
    sim._leaveSpot(*ada);
    EXPECT_FALSE(desk->claimedBy);
    EXPECT_FALSE(chair->occupied);
    EXPECT_EQ(chair->frame, 4);
    // The 0.5 of the script gives the speed, 6 + 6 × 0.5 = 9, turning in the negative direction.
    EXPECT_EQ(chair->spin, -(6 + 6 * 0.5));
    EXPECT_EQ(monitor->screen, QStringLiteral("off"));
    EXPECT_EQ(ada->spot, nullptr);
    EXPECT_EQ(ada->chair, nullptr);
    EXPECT_FALSE(ada->seated);
    sim._leaveSpot(*ada);  // nothing more to leave

    // A claim held by another actor stays when this one leaves or goes.
    sim.placeAt(*ada, desk);
    // Gives bo the spot without the claim, so removing bo must compare the claim with its own name
    // before clearing it.
    bo->spot = desk;
    sim._removeActor(bo);
    EXPECT_EQ(desk->claimedBy, QStringLiteral("7:agent"));
    sim._removeActor(ada);
    EXPECT_FALSE(desk->claimedBy);
}

class OfficeSimFeed : public testing_support::FakeClockTest {};

TEST_F(OfficeSimFeed, NewestThirtyFirstAndNoneForTasks) {
    const auto w = gridWorld({"...."});
    OSim sim(*w, std::make_unique<OSeededRandom>(1));
    const OActorPtr ada = sim._makeActor(QStringLiteral("agent"), 1, Json::object());
    const OActorPtr task = sim.makeTask(2, Json::object(), QStringLiteral("t"));

    // Without a listener the items are still kept.
    sim._pushFeed(QStringLiteral("event"), ada, std::nullopt);
    ASSERT_EQ(sim.feed.size(), 1u);

    std::vector<QString> heard;
    sim.onFeed = [&](const OFeedItem &item) { heard.push_back(item.kind); };
    for (int i = 1; i <= 30; ++i) {
        OIntent intent;
        intent.kind = QStringLiteral("work");
        intent.key = QStringLiteral("work:%1").arg(i);
        sim._pushFeed(QStringLiteral("start"), ada, intent);
        // Time moves on after each push, so the newest item is dated one second before the current
        // time, as checked below.
        clock.advance(std::chrono::seconds(1));
    }
    sim._pushFeed(QStringLiteral("start"), task, std::nullopt);
    // The listener was set after the first item and the task's push is ignored, which leaves the
    // 30 calls of the loop.
    EXPECT_EQ(heard.size(), 30u);
    ASSERT_EQ(sim.feed.size(), 30u);
    EXPECT_EQ(sim.feed.front().intent->key, QStringLiteral("work:30"));
    EXPECT_EQ(sim.feed.back().intent->key, QStringLiteral("work:1"));
    EXPECT_EQ(sim.feed.front().actor, ada);
    EXPECT_EQ(sim.feed.front().at, clock.wallNow().addSecs(-1));
    for (const OFeedItem &item : sim.feed)
        EXPECT_NE(item.actor, task);
}

// x serves as a serial number, so a test can tell which particles are still there.
OParticle particle(const char *kind, double x) {
    OParticle p;
    p.kind = QString::fromLatin1(kind);
    p.x = x;
    return p;
}

TEST(OfficeSim, ParticlesNeverPassFourHundredAndOne) {
    const auto w = gridWorld({"...."});
    OSim sim(*w, std::make_unique<OSeededRandom>(1));
    for (int i = 0; i < 401; ++i)
        sim.emitParticle(particle("bit", i));
    ASSERT_EQ(sim.particles.size(), 401u);
    EXPECT_EQ(sim.particles.front().x, 0);
    sim.emitParticle(particle("z", 401));
    // The size stays at 401 because the oldest particle makes room: number 0 is gone and number 1
    // is now in front.
    ASSERT_EQ(sim.particles.size(), 401u);
    EXPECT_EQ(sim.particles.front().x, 1);
    EXPECT_EQ(sim.particles.back().kind, QStringLiteral("z"));
    EXPECT_EQ(sim.particles.back().alpha, 1);
}

TEST(OfficeSim, FactoryIsOnOnlyWhenBothWorldAndDocumentSaySo) {
    struct Case {
        const char *name;
        // Empty means that the simulation has no world document at all, which differs from a
        // document without a usable factory entry.
        std::optional<Json> doc;
        bool on;
    };
    // "available" has to be a real true, so text does not count. "ok" can only switch the factory
    // off, and only with a real false: absent or null leaves it on.
    const Case cases[] = {
        {"no world document", std::nullopt, false},
        {"factory not a map", Json{{"factory", true}}, false},
        {"available", Json{{"factory", {{"available", true}}}}, true},
        {"available, ok", Json{{"factory", {{"available", true}, {"ok", true}}}}, true},
        {"available, failed", Json{{"factory", {{"available", true}, {"ok", false}}}}, false},
        {"available as text", Json{{"factory", {{"available", "true"}}}}, false},
        {"ok as null still on", Json{{"factory", {{"available", true}, {"ok", nullptr}}}}, true},
    };
    const auto withFab = buildWorld(demoLayout());
    const auto withoutFab = buildWorld(Json::object());
    // Both worlds are checked first, since the table would prove nothing if they did not differ in
    // having a factory.
    ASSERT_TRUE(withFab->fab.available);
    ASSERT_FALSE(withoutFab->fab.available);
    OSim on(*withFab, std::make_unique<OSeededRandom>(1));
    OSim off(*withoutFab, std::make_unique<OSeededRandom>(1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same two simulations serve all cases, so the answer must follow the current document
        // and not an earlier one.
        on.worldDoc = c.doc;
        off.worldDoc = c.doc;
        EXPECT_EQ(on.fabOn(), c.on);
        EXPECT_FALSE(off.fabOn());
    }
}

} // namespace
} // namespace orvane_sales_design_tv
