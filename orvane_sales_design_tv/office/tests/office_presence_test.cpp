// Staff presence: the weighted plan as a table, and the layer's apply,
// tick, link, cap, restore and room texts as short transcripts on a small
// world of six rooms.

#include "orvane_sales_design_tv/office/office_presence.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"
#include "orvane_sales_design_tv/office/tests/office_v3_fixture.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace orvane_sales_design_tv {
namespace {

using v3_test::recordingTr;

// Lists are vectors here: a braced list of one Json would copy that one value.
using List = std::vector<Json>;

// Checks the presence plan on plain Json, then the layer on a six-room world under a fake clock.
// The plan tests turn each entry into a short string, so one list comparison covers who sits,
// where, in which slot and in what order. The layer tests pass a document to apply and then move
// time with frames, which steps the wall clock, the simulation and the layer together. Actors are
// looked up through byPerson, and a test may hold one across a later document to see whether it
// was kept or replaced.
Json person(const std::string &key, List rooms, Json extra = Json::object()) {
    Json p = {{"key", key}, {"name", "N" + key}, {"rooms", Json(rooms)}};
    p.update(extra);
    return p;
}

// The weight goes in as a floating-point number even when it is whole, so the 1 of a test arrives
// as 1.0 and fractions such as 2.9 pass through the same path.
Json member(const char *room, double weight) { return {{"key", room}, {"weight", weight}}; }

// "key@room#slot" per entry.
std::vector<std::string> planOf(const std::vector<Json> &people, const std::vector<Json> &rooms, qint64 now) {
    std::vector<std::string> out;
    // Entries are copied in plan order, so comparing the lists also checks the sorting.
    for (const OPresencePlanEntry &e : presencePlan(people, rooms, now))
        out.push_back(e.person["key"].get<std::string>() + "@" + e.room.toStdString() + "#" + std::to_string(e.slot));
    return out;
}

// The 12-second slots in which `key` sits in `room`, out of the first `count`.
int slotsIn(const Json &p, const std::vector<Json> &rooms, const char *room, int count) {
    int n = 0;
    // Each probe lies 5 seconds into its slot, away from the change of slot: s = 2 asks at second
    // 29, inside 24 to 35. One person has at most one entry per plan, so a slot adds 0 or 1.
    for (int s = 0; s < count; ++s)
        for (const OPresencePlanEntry &e : presencePlan({p}, rooms, s * 12LL + 5))
            n += e.room == QLatin1String(room);
    return n;
}

// Rooms a and b carry no "available" flag and can still be seated, so for the plan a missing flag
// counts as available; only "off" is shut out.
const std::vector<Json> kRooms = {{{"key", "a"}, {"floor", 1}}, {{"key", "b"}, {"floor", 1}},
                                  {{"key", "off"}, {"floor", 1}, {"available", false}},
                                  {{"key", "on"}, {"floor", 1}, {"available", true}}};

TEST(OfficePresencePlan, Rules) {
    // Weights share the slots out: 1 in 3 in a, 2 in 3 in b.
    const Json ab = person("p", {member("a", 1), member("b", 2)});
    // 30 slots are ten rounds of the total weight 3, so the shares come out exactly: 30 × 1/3 = 10
    // here and 30 × 2/3 = 20 below.
    EXPECT_EQ(slotsIn(ab, kRooms, "a", 30), 10);
    EXPECT_EQ(slotsIn(ab, kRooms, "b", 30), 20);
    // Weights are cut to whole numbers of at most 60.
    const Json capped = person("p", {member("a", 61), member("b", 200)});
    // Both weights become 60, a total of 120, so each room gets half of the 120 slots. Uncut, 61
    // of 261 would give a only about 28.
    EXPECT_EQ(slotsIn(capped, kRooms, "a", 120), 60);
    EXPECT_EQ(slotsIn(person("p", {member("a", 2.9), member("b", 1)}), kRooms, "a", 30), 20);
    // A fractional weight is eligible but never chosen.
    EXPECT_EQ(slotsIn(person("p", {member("a", 0.5), member("b", 1)}), kRooms, "a", 12), 0);
    // The 0.5 is cut to 0 and adds nothing to the total, so b takes all 12 slots and none is lost
    // to a.
    EXPECT_EQ(slotsIn(person("p", {member("a", 0.5), member("b", 1)}), kRooms, "b", 12), 12);

    // No person here has more than one membership that can win a seat, so the result does not
    // depend on the second chosen for the plan.
    const struct {
        const char *label;
        std::vector<Json> people;
        // In the last case capital B sorts before small a, as keys are compared by character code.
        // Slots count per room: B, a and c take 0, 1 and 2 in room a, while b starts again at 0 in
        // its own room.
        std::vector<std::string> plan;
    } cases[] = {
        {"only fractional weights: no seat (and no failure)", {person("p", {member("a", 0.5), member("b", 0.9)})}, {}},
        {"no weight, zero or negative weight", {person("p", {{{"key", "a"}}, member("b", 0), member("a", -3)})}, {}},
        {"a room the plan lacks", {person("p", {member("zz", 5)})}, {}},
        {"a room marked unavailable", {person("p", {member("off", 5)})}, {}},
        {"a room marked available", {person("p", {member("on", 5)})}, {"p@on#0"}},
        {"memberships that are not maps are skipped", {person("p", {1, "a", member("a", 1)})}, {"p@a#0"}},
        {"a person without a key", {{{"rooms", {member("a", 1)}}}}, {}},
        {"the later entry of a key wins",
         {person("p", {member("a", 1)}), person("p", {member("b", 1)})},
         {"p@b#0"}},
        {"persons in key order, slots per room",
         {person("c", {member("a", 1)}), person("a", {member("a", 1)}), person("b", {member("b", 1)}),
          person("B", {member("a", 1)})},
         {"B@a#0", "a@a#1", "b@b#0", "c@a#2"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(planOf(c.people, kRooms, 1000), c.plan) << c.label;
}

// A room seats 8 and a floor 40. Whoever comes last in key order is the one left out.
TEST(OfficePresencePlan, RoomAndFloorCaps) {
    std::vector<Json> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(person("k" + std::to_string(i), {member("a", 1)}));
    const std::vector<std::string> plan = planOf(nine, kRooms, 0);
    // Stops the test here on a wrong size, as front and back on an empty list would be undefined.
    ASSERT_EQ(plan.size(), 8u);
    EXPECT_EQ(plan.front(), "k0@a#0");
    EXPECT_EQ(plan.back(), "k7@a#7");

    // 41 persons over six rooms of one floor: the 41st key has no seat.
    std::vector<Json> rooms;
    for (int r = 0; r < 6; ++r)
        rooms.push_back({{"key", "r" + std::to_string(r)}, {"floor", 3}});
    rooms.push_back({{"key", "x"}});  // no floor: counted as floor 2
    std::vector<Json> people;
    // The number is padded to two digits so that key order equals number order; unpadded, p10
    // would sort before p2. Seven persons per room leave r5 with six, so no room reaches 8 and
    // only the floor's limit can drop anyone.
    for (int i = 0; i < 41; ++i)
        people.push_back(person(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(),
                                {member(("r" + std::to_string(i / 7)).c_str(), 1)}));
    // This key sorts after all the others, when floor 3 is already full, and still gets a seat
    // because floor 2 is counted by itself.
    people.push_back(person("zz", {member("x", 1)}));
    const std::vector<std::string> floors = planOf(people, rooms, 0);
    ASSERT_EQ(floors.size(), 41u);
    // 39 / 7 = 5 gives room r5, whose first person is p35, so p39 has slot 4. p40 would have been
    // slot 5 and is dropped.
    EXPECT_EQ(floors[39], "p39@r5#4");
    EXPECT_EQ(floors[40], "zz@x#0");
}

// ---------------------------------------------------------------------------
// The layer on a small world: six rooms of 5 x 6 tiles side by side, a
// walkable floor all round.

class OfficePresence : public testing_support::FakeClockTest {
protected:
    // The order matters: the simulation is built on the world and the layer on the simulation, so
    // the rooms and the tile map must be complete first.
    void SetUp() override {
        FakeClockTest::SetUp();
        world = sim_test::gridWorld(std::vector<std::string>(8, std::string(30, '.')));
        // Tiles outside the rooms keep null here, and the vector needs its full size before the
        // loops below write into it.
        world->room.assign(static_cast<std::size_t>(world->W) * kOWorldH, nullptr);
        for (int r = 0; r < 6; ++r) {
            // The address of this element goes into byKey and the tile map, so adding further
            // rooms must not move the earlier ones.
            ORoom &room = world->rooms.emplace_back();
            room.key = QStringLiteral("r%1").arg(r);
            room.x = 5 * r;
            room.w = 5;
            room.h = 6;
            world->byKey[room.key] = &room;
            for (int y = 0; y < room.h; ++y)
                for (int x = room.x; x < room.x + room.w; ++x)
                    world->room[static_cast<std::size_t>(world->idx(x, y))] = &room;
        }
        // A fixed seed makes every run draw the same random numbers.
        sim = std::make_unique<OSim>(*world, std::make_unique<OSeededRandom>(3));
        layer = std::make_unique<OPresenceLayer>(*sim, recordingTr);
    }
    // Takes things down in the reverse order of SetUp, since the layer refers to the simulation
    // and the simulation to the world. DocumentTimes also calls this between its cases, so it has
    // to work as a pair with SetUp.
    void TearDown() override {
        layer.reset();
        sim.reset();
        world.reset();
        FakeClockTest::TearDown();
    }
    // Whole seconds, cut off, which is the unit of a document's "at" and of the 12-second slots.
    qint64 wall() const { return clock.wallMicros() / 1000000; }
    // The document for `people` over every room, as of now.
    Json doc(List people, Json rooms = nullptr) const {
        if (rooms.is_null()) {
            rooms = Json::array();
            for (int r = 0; r < 6; ++r)
                rooms.push_back({{"key", "r" + std::to_string(r)}, {"available", true}});
        }
        return {{"rooms", rooms}, {"people", Json(people)}, {"at", wall()}};
    }
    // Wall time and frames: the per-frame calls of the feed layer.
    void frames(double seconds, double dt = 0.1) {
        // Ten additions of 0.1 give slightly less than 1, so without the small margin frames(1)
        // would run an eleventh step.
        for (double t = 0; t < seconds - 1e-9; t += dt) {
            // Wall time and simulation time advance by the same amount, 100 ms for the default
            // step. A dt that is not a whole number of milliseconds would let them drift apart.
            clock.advance(std::chrono::milliseconds(static_cast<int>(dt * 1000)));
            now += dt;
            // Restoring first undoes the hiding of the previous frame, so the tick, the update and
            // the new cap start from what each actor's visibility really is.
            layer->restore();
            layer->tick();
            sim->update(dt, now, 0);
            layer->cap();
        }
    }
    OActorPtr of(const char *key) const {
        // A person without an actor gives an empty pointer, which tests use to check for absence.
        const auto it = layer->byPerson.find(QString::fromLatin1(key));
        return it == layer->byPerson.end() ? OActorPtr() : it->second;
    }
    // A new actor starts hidden, so it is made visible by hand; otherwise a test could not tell
    // that the layer hid it. Its tile (20, 7) belongs to no room.
    OActorPtr livePerson(qint64 id) {
        OActorPtr p = sim->_makeActor(QStringLiteral("person"), id, Json::object());
        p->visible = true;
        p->x = 16 * 20 + 8;
        p->y = 16 * 7 + 11;  // on the floor below the rooms
        return p;
    }

    // Members are destroyed from the last to the first, so the layer goes before the simulation
    // and the simulation before the world even without TearDown.
    std::unique_ptr<OWorld> world;
    std::unique_ptr<OSim> sim;
    std::unique_ptr<OPresenceLayer> layer;
    // Simulation time in seconds, separate from the wall clock that dates the documents.
    double now = 0;
};

TEST_F(OfficePresence, SeatsAreEveryThirdWalkableTile) {
    const std::vector<OSpot *> &seats = layer->_seats(QStringLiteral("r1"));
    // Rows 3 and 4, columns 6 to 8: six tiles, seats at the first and the fourth.
    ASSERT_EQ(seats.size(), 2u);
    EXPECT_EQ(std::pair(seats[0]->tx, seats[0]->ty), std::pair(6, 3));
    EXPECT_EQ(std::pair(seats[1]->tx, seats[1]->ty), std::pair(6, 4));
    EXPECT_EQ(seats[1]->y, 16 * 4 + 11);
    EXPECT_TRUE(seats[0]->transient);
    EXPECT_FALSE(seats[0]->direct);
    EXPECT_EQ(seats[0]->dir, QStringLiteral("down"));
    // A second call must return the very same list, because seats are handled by pointer.
    EXPECT_EQ(&layer->_seats(QStringLiteral("r1")), &seats);
    EXPECT_TRUE(layer->_seats(QStringLiteral("nowhere")).empty());
}

TEST_F(OfficePresence, ApplySeatsPersonsAndSharesSeats) {
    List people;
    for (int i = 0; i < 5; ++i)
        people.push_back(person("p" + std::to_string(i), {member("r1", 1)}));
    people.push_back(person("anon", {member("r2", 1)}, {{"anonymous", true}}));
    layer->apply(doc(people));
    const std::vector<OSpot *> &seats = layer->_seats(QStringLiteral("r1"));
    for (int i = 0; i < 5; ++i) {
        const OActorPtr a = of(("p" + std::to_string(i)).c_str());
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->visible);
        // Five persons share two seats by slot modulo seat count: p0, p2 and p4 stand on the
        // first, p1 and p3 on the second.
        EXPECT_EQ(a->x, seats[static_cast<std::size_t>(i % 2)]->x) << i;
        EXPECT_EQ(a->y, seats[static_cast<std::size_t>(i % 2)]->y) << i;
    }
    const OActorPtr p0 = of("p0");
    const quint32 h = presenceHash(QStringLiteral("p0"));
    // The hash is widened to 64 bits before the complement, so the id is -hash - 1: a hash of 0
    // gives -1, and no hash can give a positive id.
    EXPECT_EQ(p0->id, ~static_cast<qint64>(h));
    EXPECT_LT(p0->id, 0);
    EXPECT_EQ(p0->kind, QStringLiteral("task"));
    // The lowest three bits pick one of eight figures, rc0 to rc7.
    EXPECT_EQ(p0->charId, QStringLiteral("rc%1").arg(h & 7));
    EXPECT_EQ(p0->name, QStringLiteral("Np0"));
    EXPECT_EQ(p0->speed, 40);
    EXPECT_EQ(p0->color, QStringLiteral("#5af27a"));
    EXPECT_EQ(p0->data["room"], "r1");
    EXPECT_EQ(p0->data["presence"]["key"], "p0");
    EXPECT_EQ(p0->intent->key, QStringLiteral("presence:r1"));
    EXPECT_EQ(of("anon")->name, QStringLiteral("ov3_p_user"));
    EXPECT_EQ(layer->shownByRoom[QStringLiteral("r1")], 5);

    // A person that leaves the document loses its actor at once.
    people.erase(people.begin());
    layer->apply(doc(people));
    EXPECT_FALSE(of("p0"));
    // The test's own pointer keeps p0 alive, so its absence from the simulation's list can still
    // be checked.
    EXPECT_EQ(std::find(sim->actors.begin(), sim->actors.end(), p0), sim->actors.end());
}

TEST_F(OfficePresence, RotationWalksThePersonOnEveryTwelveSeconds) {
    layer->apply(doc({person("p", {member("r1", 1), member("r4", 1)})}));
    const OActorPtr a = of("p");
    const QString first = QString::fromStdString(a->data["room"].get<std::string>());
    const qint64 slot = wall() / 12;
    // Steps frame by frame until the slot number changes, so the test works wherever in a slot the
    // clock starts. With equal weights the next slot is the other room's turn.
    while (wall() / 12 == slot)
        frames(0.1);
    const QString second = QString::fromStdString(a->data["room"].get<std::string>());
    EXPECT_NE(first, second);
    EXPECT_EQ(a->state, QStringLiteral("walking"));
    // Re-planning in the same slot sends nobody anywhere.
    frames(1);
    EXPECT_EQ(QString::fromStdString(a->data["room"].get<std::string>()), second);
}

TEST_F(OfficePresence, LiveActorHiddenWhileItsPresenceActorExists) {
    const OActorPtr live = livePerson(7);
    layer->apply(doc({person("p", {member("r1", 1)}, {{"actor_uid", 7}})}));
    EXPECT_FALSE(live->visible);
    frames(1);
    EXPECT_FALSE(live->visible);
    // With no people left the presence actor goes, and the live one is shown again within the same
    // call, before any frame.
    layer->apply(doc({}));
    EXPECT_TRUE(live->visible);
}

TEST_F(OfficePresence, EveryPersonLinkedByKeyIsReleased) {
    const OActorPtr live7 = livePerson(7), live8 = livePerson(8);
    // Builds the key by which a document names a live actor without its id: the hash of "u:7" for
    // actor 7, written in hexadecimal.
    const auto keyOf = [](int id) {
        return QString::number(presenceHash(QStringLiteral("u:%1").arg(id)), 16).toStdString();
    };
    layer->apply(doc({person("p", {member("r1", 1)}, {{"actor_key", keyOf(7)}}),
                      person("q", {member("r2", 1)}, {{"actor_key", keyOf(8)}})}));
    EXPECT_FALSE(live7->visible);
    EXPECT_FALSE(live8->visible);
    EXPECT_EQ(layer->linked.size(), 2u);
    layer->apply(doc({}));
    EXPECT_TRUE(live7->visible);
    EXPECT_TRUE(live8->visible);
}

TEST_F(OfficePresence, StaleDocumentHidesEveryoneUntilAFreshOne) {
    const OActorPtr live = livePerson(7);
    layer->apply(doc({person("p", {member("r1", 1)}, {{"actor_uid", 7}}), person("q", {member("r2", 1)})}));
    const OActorPtr p = of("p"), q = of("q");
    // At an age of exactly 180 seconds the document still counts. The further 1.5 seconds move the
    // whole-second clock on by at least one, which puts the age past the limit.
    frames(180);
    EXPECT_TRUE(p->visible);
    frames(1.5);
    EXPECT_FALSE(p->visible);
    EXPECT_FALSE(q->visible);
    EXPECT_FALSE(live->visible);  // stays hidden while stale
    // 30 seconds cross at least two changes of slot, so planning anew must not bring anyone back.
    frames(30);
    EXPECT_FALSE(p->visible);
    // A fresh document shows again whoever keeps a seat.
    layer->apply(doc({person("p", {member("r1", 1)}, {{"actor_uid", 7}}), person("q", {member("r2", 1)})}));
    // The same actor returns, which shows that going stale hides actors and does not remove them.
    EXPECT_EQ(of("p"), p);
    EXPECT_TRUE(p->visible);
    EXPECT_TRUE(q->visible);
    EXPECT_FALSE(live->visible);
}

TEST_F(OfficePresence, DocumentTimes) {
    const struct {
        const char *label;
        std::optional<qint64> age;  // seconds before now; none: "at" absent
        bool zero;
        bool visibleAfter;
    } cases[] = {
        {"at 0 never goes stale", std::nullopt, true, true},
        {"no at: the time of arrival", std::nullopt, false, false},
        {"an at 100 s ago", 100, false, false},
    };
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        Json d = doc({person("p", {member("r1", 1)})});
        // The helper always writes "at", so it is taken out here to make the case without one
        // real.
        d.erase("at");
        if (c.zero)
            d["at"] = 0;
        else if (c.age)
            d["at"] = wall() - *c.age;
        layer->apply(d);
        ASSERT_TRUE(of("p")) << c.label;
        EXPECT_TRUE(of("p")->visible) << c.label;
        // Age counts from "at" and not from arrival: a document already 100 seconds old needs only
        // 81 more to reach 181.
        frames(c.age ? 81 : 181);
        EXPECT_EQ(of("p")->visible, c.visibleAfter) << c.label;
    }
}

TEST_F(OfficePresence, CapPerRoomAndFloorThenRestore) {
    std::vector<OActorPtr> all;
    // Nine in r0, eight in each of r1 to r4 (40 so far would be 41 with r0's ninth), one in r5.
    const auto put = [&](int room, int n) {
        // Fills tiles three to a row from column 1 and row 1 of the room, so nine actors cover a 3
        // × 3 block that stays inside its 5 × 6 tiles. Ids run on from 1 across rooms.
        for (int i = 0; i < n; ++i) {
            OActorPtr a = sim->_makeActor(QStringLiteral("person"), static_cast<qint64>(all.size()) + 1, Json::object());
            a->visible = true;
            a->x = 16 * (5 * room + 1 + i % 3) + 8;
            a->y = 16 * (1 + i / 3) + 11;
            all.push_back(a);
        }
    };
    put(0, 9);
    for (int r = 1; r <= 4; ++r)
        put(r, 8);
    put(5, 2);
    // r0 keeps 8 of its 9 and r1 to r4 add 32, which makes 40 shown before r5 is reached. Both
    // actors there are hidden although their room is nearly empty.
    layer->cap();
    EXPECT_FALSE(all[8]->visible);  // r0's ninth
    EXPECT_TRUE(all[7]->visible);
    EXPECT_EQ(layer->cappedByRoom[QStringLiteral("r0")], 1);
    EXPECT_EQ(layer->cappedByRoom[QStringLiteral("r5")], 2);  // the floor had its 40 already
    EXPECT_EQ(layer->capped.size(), 3u);
    EXPECT_EQ(layer->suffix(*world->roomByKey(QStringLiteral("r5"))), QStringLiteral("+2"));
    EXPECT_EQ(layer->suffix(*world->roomByKey(QStringLiteral("r3"))), QString());
    // Restoring also clears the counts, so the "+2" disappears together with the hiding.
    layer->restore();
    EXPECT_TRUE(all[8]->visible);
    EXPECT_TRUE(layer->capped.empty());
    EXPECT_EQ(layer->suffix(*world->roomByKey(QStringLiteral("r5"))), QString());
}

TEST_F(OfficePresence, RoomTexts) {
    layer->apply(doc({person("p", {member("r0", 1)}), person("q", {member("r0", 1)})},
                     {{{"key", "r0"}, {"available", true}, {"online", 5}, {"today", 9}},
                      {{"key", "r1"}, {"available", false}, {"online", 5}},
                      {{"key", "r2"}, {"available", true}},
                      {{"key", "r3"}, {"online", 1}},
                      {{"key", "r4"}, {"available", true}, {"online", 2.0}, {"today", "7"}}}));
    layer->cap();
    // The "+" number is the online count minus those shown: 5 - 2 = 3 in r0 and 2 - 0 = 2 in r4.
    // An unavailable room shows neither counts nor a remainder, and a missing flag counts as
    // unavailable here. A room not in the document has no text.
    const struct {
        const char *room;
        const char *text;
    } cases[] = {
        {"r0", "ov3_p_counts{n=5,d=9} +3"}, {"r1", "ov3_p_unavailable"}, {"r2", "ov3_p_counts{n=—,d=—}"},
        {"r3", "ov3_p_unavailable"},        {"r4", "ov3_p_counts{n=2,d=7} +2"}, {"r5", ""},
    };
    // The expected texts are read as UTF-8 because of the dash that stands for a missing count.
    for (const auto &c : cases)
        EXPECT_EQ(layer->suffix(*world->roomByKey(QString::fromLatin1(c.room))), QString::fromUtf8(c.text)) << c.room;
}

} // namespace
} // namespace orvane_sales_design_tv
