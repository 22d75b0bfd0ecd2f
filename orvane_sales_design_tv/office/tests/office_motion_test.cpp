// People in motion: the live and world documents applied, walks and
// elevator trips, claims that never leak, the frame update's machinery
// (doors, talks, routines, robots, cars, racks) and a long soak.

#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"

#include "testing/build_paths.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>

namespace orvane_sales_design_tv {
namespace {

// Fails the test by name when the file does not open, but still goes on to parse, because a
// function that returns a value cannot use the ASSERT macros.
Json fixture(const char *name) {
    QFile f(testing_support::fixturePath(QStringLiteral("office/") + QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return Json::parse(f.readAll().toStdString());
}

using sim_test::ScriptedRandom;

// Holds one demo world and one simulation on it. Tests feed it documents, step it with run() and
// look at the actors and spots directly; expectClaimsConsistent() can be called between any two
// frames.
class OfficeMotion : public ::testing::Test {
protected:
    // Also starts a test over with a new world (the old simulation goes first).
    void SetUp() override {
        // The simulation is built on *world and its actors point into world->spots, so it must be
        // gone before the world is replaced. The clock and the feed are left as they are: a test
        // that starts over clears the feed itself and compares times with the clock, not with
        // zero.
        sim.reset();
        world = buildWorld(sim_test::demoLayout());
        sim = std::make_unique<OSim>(*world, std::make_unique<OSeededRandom>(7));
        // A feed entry reads as kind, colon, actor name, for example "event:Report agent", so
        // tests can compare whole lists of strings.
        sim->onFeed = [this](const OFeedItem &item) { feed.push_back(item.kind + QLatin1Char(':') + item.actor->name); };
    }
    // Steps the simulation for `seconds` of frames of `dt`.
    void run(double seconds, double dt = 0.05) {
        // The clock keeps counting over several calls, as update() takes both the step and the
        // absolute time. At the default step one simulated second is about 20 frames.
        for (double t = 0; t < seconds; t += dt) {
            clock += dt;
            sim->update(dt, clock, 0);
        }
    }
    // Every claimed spot is claimed by a live actor bound for it or on it.
    void expectClaimsConsistent() {
        for (const OSpot &s : world->spots) {
            if (!s.claimedBy)
                continue;
            // A claim stores the actor's id text, not a pointer, so the holder is searched for
            // among the live actors. A claim left behind by a removed actor matches nobody and
            // stays false, which is how a leak shows.
            bool held = false;
            for (const OActorPtr &a : sim->actors)
                if (OSim::_cid(*a) == *s.claimedBy)
                    held = a->spot == &s || a->target == &s || a->tripSpot == &s ||
                           (a->ride && a->ride->finalSpot == &s);
            EXPECT_TRUE(held) << "spot " << s.kind.toStdString() << " at " << s.tx << "," << s.ty << " held by "
                              << s.claimedBy->toStdString();
        }
    }
    // The demo document with eight more agents, who have nothing to do; once
    // they sat down, every idle agent that stands or sits at its place, none
    // starting an errand on its own.
    std::vector<OActorPtr> idleAgentsAtHome() {
        Json live = fixture("demo_live.json");
        // The added agents get uids 900 to 907 and departments 1 to 8, and no work, so they end up
        // with an idle intent.
        for (int i = 0; i < 8; ++i)
            live["agents"].push_back(Json{{"uid", 900 + i}, {"name", "idle"}, {"base_department_id", 1 + i}});
        sim->applyData(live);
        // The time of the next errand is put far beyond any clock value these tests reach. Without
        // this an agent could leave its place during the 40 seconds below, or while a test is
        // working with it.
        for (const auto &[uid, a] : sim->agents)
            a->nextRoutineAt = 1e9;
        run(40);
        std::vector<OActorPtr> out;
        // An agent still walking, hidden or busy is left out, so the list may be shorter than the
        // number of agents; callers check that they got one.
        for (const auto &[uid, a] : sim->agents)
            if (a->visible && a->state == QLatin1String("arrived") && a->intent &&
                a->intent->kind == QLatin1String("idle") && !a->routine)
                out.push_back(a);
        return out;
    }
    // Gives the first unclaimed spot of the kind on that floor, or null. Owners are not looked at,
    // so a desk may be somebody's home. The pointer goes into world->spots and is void after the
    // next SetUp().
    OSpot *spotOnLevel(int level, const char *kind) {
        for (OSpot &s : world->spots)
            if (s.kind == QLatin1String(kind) && !s.claimedBy && sim->_floorOfTile(s.tx) == level)
                return &s;
        return nullptr;
    }

    // Declared before the simulation on purpose: members are destroyed in reverse order, so the
    // simulation goes while the world it refers to still exists.
    std::unique_ptr<OWorld> world;
    std::unique_ptr<OSim> sim;
    std::vector<QString> feed;
    // Simulated seconds, handed to update() as the current time. It runs on when SetUp() starts a
    // test over.
    double clock = 0;
};

TEST_F(OfficeMotion, FirstDocumentPlacesEveryoneAtHomeLaterOnesEnterAndFeed) {
    Json live = fixture("demo_live.json");
    sim->applyData(live);
    EXPECT_TRUE(sim->started);
    EXPECT_TRUE(feed.empty()) << "the first document's events are only remembered";
    ASSERT_EQ(sim->people.size(), 3u);  // the absent person is not made
    ASSERT_EQ(sim->agents.size(), 4u);
    for (const auto &[id, p] : sim->people) {
        EXPECT_TRUE(p->visible) << id;
        ASSERT_NE(p->home, nullptr) << id;
    }
    // Agents are served first: every agent has a desk of its own.
    for (const auto &[id, a] : sim->agents) {
        // ASSERT rather than EXPECT, since the next lines read through the pointer.
        ASSERT_NE(a->home, nullptr) << id;
        EXPECT_EQ(a->home->kind, QStringLiteral("desk"));
        EXPECT_EQ(a->home->owner, a.get());
    }
    // A Logistics person takes a bench before a desk.
    EXPECT_EQ(sim->people[2]->home->kind, QStringLiteral("bench"));

    // A newcomer comes by elevator; a new event is fed once; a missing agent goes.
    live["people"].push_back(Json{{"id", 9}, {"name", "New Hire"}, {"department_id", 3}, {"present", true}});
    // The second document still holds the old events beside this new one. Exactly one feed line
    // afterwards proves that the first document's events were marked as seen although they were
    // not shown.
    live["events"].push_back(Json{{"agent_uid", 101}, {"event_key", "ev-2"}, {"created_at", "2026-05-01 09:05:00"}});
    // Index 3 is the agent with uid 104; it is missing from the next document and is removed by
    // that apply.
    live["agents"].erase(live["agents"].begin() + 3);
    sim->applyData(live);
    const OActorPtr hire = sim->people[9];
    ASSERT_TRUE(hire);
    // The newcomer exists at once but stays hidden in an elevator of the ground floor. Its
    // "arrive" line is not in the feed yet; it comes when the doors let it out, during the six
    // seconds run below.
    EXPECT_FALSE(hire->visible);
    ASSERT_NE(hire->arriveLift, nullptr);
    EXPECT_EQ(hire->arriveLift->level, 1);
    EXPECT_EQ(sim->agents.count(104), 0u);
    EXPECT_EQ(feed, std::vector<QString>{QStringLiteral("event:Report agent")});
    sim->applyData(live);
    EXPECT_EQ(feed.size(), 1u) << "an event is fed once";

    run(6);
    EXPECT_TRUE(hire->visible);
    EXPECT_EQ(feed.back(), QStringLiteral("arrive:New Hire"));
    expectClaimsConsistent();
}

// An agent another layer hid between frames (as the presence layer's room cap
// does, or while it waits at an elevator) still takes the intent of the next
// live document, and shows again; one still inside its arrival elevator steps
// out with that intent.
TEST_F(OfficeMotion, AnAgentHiddenByAnotherLayerTakesItsNextIntent) {
    const Json live = fixture("demo_live.json");
    Json working = live;
    // The entry's own kind is "report", but the intent it gives the agent is of kind "work", as
    // checked below.
    working["working"].push_back(Json{{"agent_uid", 101}, {"kind", "report"}, {"key", "rep-1"}, {"room", "Sales"}});
    // The three ways an agent can be invisible when a document comes. In the first two it must
    // show again at once; in the third the elevator still decides when it appears.
    enum class Hidden { AtDesk, WaitingForLift, ArrivingByLift };
    const std::pair<Hidden, const char *> cases[] = {{Hidden::AtDesk, "at its desk"},
                                                     {Hidden::WaitingForLift, "waiting at an elevator"},
                                                     {Hidden::ArrivingByLift, "arriving by elevator"}};
    for (const auto &[hidden, name] : cases) {
        SCOPED_TRACE(name);
        // Each case needs a fresh world, and the feed is cleared by hand because SetUp() keeps it.
        SetUp();
        feed.clear();
        sim->applyData(live);
        run(1);
        const OActorPtr a = sim->agents[101];
        ASSERT_EQ(a->state, QStringLiteral("arrived"));
        // A wait made by hand at the first elevator, with a callback that does nothing. The new
        // intent has to drop it, or the agent would still be bound for a trip it no longer wants.
        if (hidden == Hidden::WaitingForLift)
            a->liftWait = OLiftWait{&world->elevators.front(), [] {}, sim->now};
        a->visible = false;
        if (hidden == Hidden::ArrivingByLift) {
            // Puts the agent back into an arrival with the intent it already has, so the next
            // document meets it in the middle of that arrival.
            sim->_arriveByElevator(a, *a->intent);
            ASSERT_NE(a->arriveLift, nullptr);
        }
        sim->applyData(working);
        if (hidden == Hidden::ArrivingByLift) {
            EXPECT_FALSE(a->visible) << "it is still inside the elevator";
            // Six seconds are enough for the car to come and open; a null arriveLift then shows
            // that the agent has stepped out.
            run(6);
            ASSERT_EQ(a->arriveLift, nullptr);
            EXPECT_NE(std::find(feed.begin(), feed.end(), QStringLiteral("arrive:Report agent")), feed.end());
            // Only this case adds an arrival line. With it taken out, the three cases share the
            // checks below, which want a single "start" line and nothing else.
            std::erase(feed, QStringLiteral("arrive:Report agent"));
        }
        ASSERT_TRUE(a->intent);
        EXPECT_EQ(a->intent->kind, QStringLiteral("work"));
        EXPECT_EQ(feed, std::vector<QString>{QStringLiteral("start:Report agent")});
        EXPECT_TRUE(a->visible);
        EXPECT_FALSE(a->liftWait);
    }
}

TEST_F(OfficeMotion, ABadLiveDocumentChangesNothingAndTheNextIsALaterOne) {
    const Json good = fixture("demo_live.json");
    // Each entry holds one malformed item for one list of the document: a number where a map
    // belongs, text where a uid must be a number, or an id left out.
    const std::vector<std::pair<const char *, Json>> bad = {
        {"agent not a map", Json{{"agents", Json::array({1})}}},
        {"agent uid text", Json{{"agents", Json::array({Json{{"uid", "101"}}})}}},
        {"person id missing", Json{{"people", Json::array({Json{{"present", true}}})}}},
        {"event uid text", Json{{"events", Json::array({Json{{"agent_uid", "x"}, {"event_key", "e"}}})}}},
    };
    for (const auto &[what, tail] : bad) {
        SCOPED_TRACE(what);
        Json doc = good;
        // The bad entry comes last, after items that would already change state.
        for (const auto &[k, v] : tail.items())
            for (const Json &item : v)
                doc[k].push_back(item);
        // The good items stand before the bad one, so an apply that checked and changed state item
        // by item would have made actors by now. Empty actors and events and an unset started flag
        // show that the checks come before the first change.
        EXPECT_THROW(sim->applyData(doc), OfficeFormatError);
        EXPECT_FALSE(sim->started);
        EXPECT_TRUE(sim->actors.empty());
        EXPECT_TRUE(sim->seenEvents.isEmpty());
    }
    sim->applyData(good);
    const std::size_t actors = sim->actors.size();
    Json doc = good;
    // The new event itself is valid; the bad agent next to it must stop the whole document, the
    // event included.
    doc["events"].push_back(Json{{"agent_uid", 102}, {"event_key", "ev-9"}, {"created_at", "2026-05-01 10:00:00"}});
    doc["agents"].push_back(Json{{"uid", "bad"}});
    EXPECT_THROW(sim->applyData(doc), OfficeFormatError);
    EXPECT_EQ(sim->actors.size(), actors);
    EXPECT_FALSE(sim->lastEvent.empty()) << "the last good document's events stay";
    // With the bad agent gone the same event is fed. Had the failed apply already marked ev-9 as
    // seen, the feed would stay empty here, and had it counted as new twice, there would be two
    // lines.
    doc["agents"].erase(doc["agents"].end() - 1);
    sim->applyData(doc);
    EXPECT_EQ(feed, std::vector<QString>{QStringLiteral("event:OCR agent")});

    // A world document with a worker uid that is not a number changes nothing either.
    Json w = fixture("demo_world.json");
    // The valid workers of the fixture stand before this one, yet worldDoc must stay unset.
    w["factory"]["workers"].push_back(Json{{"uid", "x"}});
    EXPECT_THROW(sim->applyWorld(w), OfficeFormatError);
    EXPECT_FALSE(sim->worldDoc);
}

TEST_F(OfficeMotion, FactoryWorkersFromTheWorldDocumentAndStationCounts) {
    // The live document goes first, so the office is already running when the factory's workers
    // are added to its people.
    sim->applyData(fixture("demo_live.json"));
    sim->applyWorld(fixture("demo_world.json"));
    EXPECT_TRUE(sim->fabWasOn);
    EXPECT_EQ(sim->fabWorkers.size(), 2u) << "the stale worker is left out";
    ASSERT_TRUE(sim->people.count(201));
    const OActorPtr w = sim->people[201];
    EXPECT_TRUE(w->visible) << "workers of the factory's first shift appear in place";
    // A worker is kept among the people under its uid, and its data says that its attendance comes
    // from the factory's process, not from the live document.
    EXPECT_EQ(w->data["attendance"]["source"], "process");
    ASSERT_TRUE(w->intent);
    EXPECT_EQ(w->intent->kind, QStringLiteral("fab"));
    bool counted = false;
    // Stations may have no room, and a room has counts only while the factory reports them, so
    // both are tested before the process key is read.
    for (const OFabStation &st : world->fab.stations)
        if (st.room && st.room->counts)
            counted = counted || (*st.room->counts)["proc"]["key"] == "corte_laser";
    EXPECT_TRUE(counted);

    // The factory switched off: its workers leave, no station counts.
    Json off = fixture("demo_world.json");
    // A factory that is not ok is treated as switched off, even though its workers are still
    // listed in the document.
    off["factory"]["ok"] = false;
    sim->applyWorld(off);
    // The worker is marked as leaving right away but remains in people until it has walked out, so
    // the removal is checked only after the 60 seconds below.
    EXPECT_TRUE(w->leaving);
    for (const OFabStation &st : world->fab.stations)
        EXPECT_FALSE(st.room && st.room->counts);
    run(60);
    EXPECT_EQ(sim->people.count(201), 0u) << "a leaver is removed once out";
    expectClaimsConsistent();
}

TEST_F(OfficeMotion, CharacterRequestKeysMatchTheViewsWhateverTheNumberLooksLike) {
    // The ids 6.0 and 7.0 are doubles on purpose: a key built from the raw JSON number could read
    // "a6.0" and miss the character the view asks for. Going through the int gives "a6" and "p7".
    const Json live = Json::parse(R"({"agents":[{"uid":5,"agent_key":"k"},{"uid":6.0}],
                                     "people":[{"id":7.0,"department_id":2,"present":true},{"id":8,"department_id":5}]})");
    const OCharReq a5 = OSim::charReq("agent", jsonAsInt(live["agents"][0]["uid"], "uid"), live["agents"][0]);
    const OCharReq a6 = OSim::charReq("agent", jsonAsInt(live["agents"][1]["uid"], "uid"), live["agents"][1]);
    EXPECT_EQ(a5.id, QStringLiteral("a5"));
    // The agent_key is the seed when there is one; the agent without it falls back to its uid as
    // text, "6".
    EXPECT_EQ(a5.seed, QStringLiteral("k"));
    EXPECT_EQ(a6.id, QStringLiteral("a6"));
    EXPECT_EQ(a6.seed, QStringLiteral("6"));
    const OCharReq p7 = OSim::charReq("person", jsonAsInt(live["people"][0]["id"], "id"), live["people"][0]);
    EXPECT_EQ(p7.id, QStringLiteral("p7"));
    // Department 2 puts the person in a uniform with its own colour and accent. The person of
    // department 5 below gets a tint instead, the same colour that oDeptColor gives for 5.
    EXPECT_TRUE(p7.uniform);
    EXPECT_EQ(p7.uniformColour, QStringLiteral("#3f5f8c"));
    EXPECT_EQ(p7.accent, QStringLiteral("#3f6fb5"));
    const OCharReq p8 = OSim::charReq("person", 8, live["people"][1]);
    EXPECT_EQ(p8.tint, QStringLiteral("#ff8fb1"));
    // An agent_key that is a number is an error, not turned into text.
    EXPECT_THROW(OSim::charReq("agent", 1, Json{{"agent_key", 3}}), OfficeFormatError);

    // The simulation's actors carry the same ids the view keys its characters by.
    sim->applyData(live);
    EXPECT_TRUE(sim->agents.count(6));
    EXPECT_TRUE(sim->people.count(7));

    // The table includes a negative id, which must give a colour too instead of reading outside a
    // palette.
    for (const auto &[id, colour] : std::vector<std::pair<qint64, const char *>>{
             {1, "#3f9a5a"}, {15, "#5ad1e6"}, {4, "#c47dff"}, {5, "#ff8fb1"}, {6, "#8bd450"}, {-1, "#f06f3e"}})
        EXPECT_EQ(oDeptColor(id), QString::fromLatin1(colour)) << id;
}

TEST_F(OfficeMotion, AWalkArrivesOnceWithItsPoseAndADeskChairAndMonitor) {
    sim->applyData(fixture("demo_live.json"));
    const OActorPtr agent = sim->people[1];
    OSpot *desk = nullptr;
    // Takes the last desk that fits. It has to be on the walker's own floor, or _goTo would start
    // an elevator trip, and must have a chair for the checks on the chair below.
    for (OSpot &s : world->spots)
        if (s.kind == QLatin1String("desk") && !s.claimedBy && !s.owner && s.chair &&
            sim->_floorOfTile(s.tx) == sim->_floorOfTile(sim->_tileOf(agent->x, agent->y).first))
            desk = &s;
    ASSERT_NE(desk, nullptr);
    int arrivals = 0;
    // The callback counts instead of setting a flag, so a second call in a later frame of the 40
    // seconds would be noticed.
    sim->_goTo(*agent, desk, [&](OActor &) { ++arrivals; });
    EXPECT_EQ(desk->claimedBy, OSim::_cid(*agent)) << "claimed from the start of the walk";
    EXPECT_EQ(agent->state, QStringLiteral("walking"));
    run(40);
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(agent->state, QStringLiteral("arrived"));
    // Compared exactly: on arrival the actor is put on the spot's own position, not left where its
    // last step ended.
    EXPECT_EQ(agent->x, desk->x);
    EXPECT_EQ(agent->pose, QStringLiteral("sit"));
    EXPECT_TRUE(desk->chair->occupied);

    // Leaving the desk frees it, pushes the chair back and switches the monitor off.
    sim->_goTo(*agent, sim->_floorSpot(QStringLiteral("hub")), {});
    // This holds as soon as _goTo returns, with no frame run in between, so another actor could
    // take the desk at once.
    EXPECT_FALSE(desk->claimedBy);
    EXPECT_FALSE(desk->chair->occupied);
    EXPECT_EQ(desk->chair->frame, 4);
    // The chair may turn either way, hence the absolute value: between 6 and 12 in size.
    EXPECT_GE(std::abs(desk->chair->spin), 6);
    EXPECT_LE(std::abs(desk->chair->spin), 12);
}

TEST_F(OfficeMotion, ElevatorTripsShareACarAndARiderIsNotSnappedHomeByAPoll) {
    // Elevators are set up before the first document, so that trips to another floor use cars that
    // carry riders.
    _v3ElevSetup(*sim, *world);
    const Json live = fixture("demo_live.json");
    sim->applyData(live);
    OSpot *up = spotOnLevel(2, "desk");
    OSpot *up2 = nullptr;
    // Looks for a second desk on floor 2, different from the first, as two actors cannot claim the
    // same seat.
    for (OSpot &s : world->spots)
        if (&s != up && s.kind == QLatin1String("desk") && !s.claimedBy && sim->_floorOfTile(s.tx) == 2)
            up2 = &s;
    ASSERT_TRUE(up && up2);
    const OActorPtr a = sim->people[1], b = sim->people[3];
    ASSERT_EQ(sim->_floorOfTile(sim->_tileOf(a->x, a->y).first), 1);
    // Both stand on the same spot beside the same door, so they reach it together.
    OElevator *lift = OSim::_liftByActor(*a, sim->_elevatorsOn(1));
    for (const OActorPtr &p : {a, b}) {
        // The middle of the door's column: the column times the tile size, plus half a tile of 8
        // pixels.
        p->x = kOTile * lift->col + 8;
        p->y = 56;
    }
    int arrived = 0;
    sim->_goTo(*a, up, [&](OActor &) { ++arrived; });
    sim->_goTo(*b, up2, [&](OActor &) { ++arrived; });
    EXPECT_EQ(up->claimedBy, OSim::_cid(*a)) << "the seat is reserved before the trip";
    // One frame is enough for both to reach the door and begin to wait, since they already stand
    // beside it.
    sim->update(0.05, clock += 0.05, 0);
    ASSERT_TRUE(a->liftWait && b->liftWait);
    EXPECT_EQ(a->liftWait->lift, b->liftWait->lift) << "the second takes the car that holds its doors";
    // Runs at most 200 frames, ten simulated seconds, until both are inside the car. The bound
    // keeps the test from hanging if nobody boards.
    for (int i = 0; i < 200 && !(a->ride && b->ride); ++i)
        sim->update(0.05, clock += 0.05, 0);
    ASSERT_TRUE(a->ride && b->ride);
    EXPECT_FALSE(a->visible);
    // A rider is hidden and its position stands still during the ride. The document applied next
    // would normally send it to its home place; the position must not change, or the rider would
    // appear there instead of at the elevator.
    const double x = a->x, y = a->y;
    sim->applyData(live);  // a poll during the ride
    EXPECT_FALSE(a->visible);
    EXPECT_EQ(a->x, x);
    EXPECT_EQ(a->y, y);
    run(60);
    // Both callbacks survived the change from walking to waiting to riding, and the poll in
    // between, and ran once each.
    EXPECT_EQ(arrived, 2);
    EXPECT_EQ(a->spot, up);
    EXPECT_EQ(sim->_floorOfTile(sim->_tileOf(a->x, a->y).first), 2);
    expectClaimsConsistent();
}

// The floor spot a trip to another floor is bound for is held from the start:
// the door spot made for the trip may sweep every floor spot nobody refers to.
TEST_F(OfficeMotion, ATripsFloorSpotOutlivesTheSweepItsDoorSpotRuns) {
    sim->applyData(fixture("demo_live.json"));
    const OActorPtr a = sim->people[1];
    ASSERT_EQ(sim->_floorOfTile(sim->_tileOf(a->x, a->y).first), 1);
    // Fills the list to 63 spots that nobody uses. The lobby spot brings it to 64, so the door
    // spot that _goTo makes next is the one that sets off the sweep.
    while (sim->floorSpotCount() < 63)
        sim->_floorSpot(QStringLiteral("hub"));
    OSpot *lobby = sim->_floorSpot(QStringLiteral("saaslobby"));
    ASSERT_EQ(sim->_floorOfTile(lobby->tx), 2);
    sim->_goTo(*a, lobby, {});
    EXPECT_LT(sim->floorSpotCount(), 64u) << "the door spot swept the unused ones";
    // The actor first walks to the elevator, so the lobby is neither its target nor its spot yet.
    // Being named in tripSpot is what keeps it from being swept, which would leave a dangling
    // pointer for the rest of the trip.
    EXPECT_EQ(a->tripSpot, lobby);
    // Reads through the pointer after the sweep, to see that the spot is still the lobby's own.
    EXPECT_EQ(lobby->room->key, QStringLiteral("saaslobby"));
    run(60);
    EXPECT_EQ(a->spot, lobby);
}

TEST_F(OfficeMotion, FloorsOfColumnsAndTiles) {
    // Column 77 is the last one of the ground floor and 78 the first of floor 2.
    EXPECT_EQ(sim->_floorOfTile(77), 1);
    EXPECT_EQ(sim->_floorOfTile(78), 2);
    EXPECT_EQ(sim->_tileOf(5, 3).second, 0);
    // A position far to the right is held at the last column, so the result can be used as an
    // index into the grid.
    EXPECT_EQ(sim->_tileOf(1e6, 100).first, world->W - 1);
    ASSERT_FALSE(world->uppers.empty());
    // An upper floor's columns begin before its x0: two columns to the left already count as that
    // level.
    EXPECT_EQ(sim->_floorOfTile(world->uppers.front().x0 - 2), world->uppers.front().level);
    // The strip outdoors runs under every floor's columns and is all ground floor.
    EXPECT_EQ(sim->_floorAt(100, 20), 2);
    // Column 100 is floor 2 by _floorOfTile, but in row 51 it is the strip outdoors. This is why
    // _floorAt takes the row as well.
    EXPECT_EQ(sim->_floorAt(100, 51), 1);
    EXPECT_EQ(sim->_floorAt(world->uppers.front().x0 + 2, 52), 1);
    EXPECT_EQ(sim->_floorAt(world->uppers.front().x0 + 2, 20), world->uppers.front().level);
}

// A walker on the terrace under the product floor, on its way between the
// office and the factory, is on the ground floor: a new walk or its leave
// starts from there, with no trip from the product floor's elevators.
TEST_F(OfficeMotion, AWalkerOnTheTerraceUnderTheProductFloorStaysOnTheGround) {
    struct Case {
        const char *what;
        bool leaves;
    };
    for (const Case &c : {Case{"sent to the terrace", false}, Case{"leaving", true}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        sim->applyData(fixture("demo_live.json"));
        const OActorPtr a = sim->people[1];
        // The actor is placed by hand in column 100, row 51. The assertion below makes sure that
        // the tile can be walked on, as no path could start from it otherwise.
        a->x = kOTile * 100 + 8;
        a->y = kOTile * 51 + 11;
        ASSERT_EQ(world->walk[world->idx(100, 51)], 1);
        OSpot *terrace = nullptr;
        for (OSpot &s : world->spots)
            if (s.kind == QLatin1String("terrace") && !s.claimedBy)
                terrace = &s;
        ASSERT_NE(terrace, nullptr);
        int arrived = 0;
        if (c.leaves) {
            // The flag is set first, as _leaveToElevator is called here directly and not by a
            // document that drops the person.
            a->leaving = true;
            sim->_leaveToElevator(a);
        } else {
            sim->_goTo(*a, terrace, [&](OActor &) { ++arrived; });
            EXPECT_EQ(a->target, terrace);
        }
        // A path right after the call means a walk that starts on this tile. If the column alone
        // gave the floor, the actor would be taken for one on floor 2 and sent to an elevator
        // there.
        EXPECT_FALSE(a->path.empty()) << "walks from where it stands";
        bool rode = false;
        // Up to 1200 frames, one simulated minute. Someone who leaves is done when an exit
        // elevator is set; the other when its callback has run.
        for (int i = 0; i < 1200 && (c.leaves ? !a->exitLift : !arrived); ++i) {
            sim->update(0.05, clock += 0.05, 0);
            // Kept once true, because the ride is cleared again when it ends and would not be seen
            // after the loop.
            rode = rode || a->ride;
        }
        EXPECT_FALSE(rode);
        if (c.leaves) {
            ASSERT_NE(a->exitLift, nullptr);
            EXPECT_EQ(a->exitLift->level, 1);
        } else {
            EXPECT_EQ(a->spot, terrace);
        }
    }
}

TEST(OfficeMotionFacing, FaceEachTurnsVerticalBelowFourPixels) {
    // Two bare actors without a world or a simulation; _faceEach works on their positions alone.
    // The second is placed 3 to the right and 10 below the first.
    OActor a("agent", 1, Json::object()), b("agent", 2, Json::object());
    b.x = 3;
    b.y = 10;
    OSim::_faceEach(a, b);
    EXPECT_EQ(a.dir, QStringLiteral("down"));
    EXPECT_EQ(b.dir, QStringLiteral("up"));
    // At a distance of 4 across they face sideways although they are 10 apart downwards. The
    // choice depends on the horizontal distance, not on which of the two distances is larger.
    b.x = 4;
    OSim::_faceEach(a, b);
    EXPECT_EQ(a.dir, QStringLiteral("right"));
    EXPECT_EQ(b.dir, QStringLiteral("left"));
}

TEST_F(OfficeMotion, TalkTurnsAndEndAfterSeventyFiveSeconds) {
    sim->applyData(fixture("demo_live.json"));
    const OActorPtr a = sim->agents[101], b = sim->agents[103];
    OIntent talk;
    talk.kind = QStringLiteral("talk");
    talk.key = QStringLiteral("talk:x");
    talk.partner = b;
    // The intent goes to one agent only; the partner must receive a talk with the same key from
    // this call, or the first would wait for somebody who never comes.
    sim->_applyIntent(a, talk);
    ASSERT_TRUE(b->intent);
    EXPECT_EQ(b->intent->key, talk.key);
    // The two first walk to each other. Their talk starts when talkSince is set, for both at the
    // same time; 40 simulated seconds are allowed for that.
    for (int i = 0; i < 800 && !(a->talkSince > 0); ++i)
        sim->update(0.05, clock += 0.05, 0);
    ASSERT_GT(a->talkSince, 0);
    EXPECT_EQ(a->talkSince, b->talkSince);
    // One more frame, as the poses for the talk are set in the frames after it has begun.
    sim->update(0.05, clock += 0.05, 0);
    EXPECT_EQ(a->pose, QStringLiteral("talk")) << "the smaller id speaks first";
    EXPECT_EQ(b->pose, QStringLiteral("stand"));
    // After another 2.6 seconds the first turn is over and the speaker and the listener have
    // changed places.
    run(2.6);
    EXPECT_EQ(a->pose, QStringLiteral("stand"));
    EXPECT_EQ(b->pose, QStringLiteral("talk"));
    // Together with the 2.6 seconds above this passes the limit of 75. The key is then kept in
    // talksDone, and the agent has moved on to some other intent.
    run(75);
    EXPECT_TRUE(sim->talksDone.contains(talk.key));
    EXPECT_NE(a->intent->kind, QStringLiteral("talk"));
    expectClaimsConsistent();
}

TEST_F(OfficeMotion, DoorsEaseBeforeActorsWalkAndCloseWhenNobodyAsks) {
    ASSERT_FALSE(world->doors.empty());
    ODoor &d = world->doors.front();
    // No document has been applied, so there is no person or agent who could ask for the door, and
    // a closed one must stay exactly closed.
    d.open = 0;
    sim->update(0.1, 0.1, 0);
    EXPECT_DOUBLE_EQ(d.open, 0);
    d.open = 1;
    // The remaining gap shrinks by a share that depends on the step: 1 less 30 % leaves 0.7.
    sim->update(0.1, 0.2, 0);
    EXPECT_NEAR(d.open, 0.7, 1e-9) << "an unwanted door closes 30 % of its gap at dt 0.1";
}

TEST_F(OfficeMotion, RacksSparkOnlyAboveEightyFivePercentLoad) {
    // The limit itself, 85, is still quiet; half a percent more must give sparks.
    for (double load : {85.0, 85.5}) {
        sim->particles.clear();
        // The load is written straight into the live document, without applyData, so nothing but
        // the racks' rule is tested.
        sim->live = Json{{"metrics", {{"load_percent", load}}}};
        // Sparks are drawn at random, so 400 steps, 40 simulated seconds, give them ample chance
        // to appear.
        for (int i = 0; i < 400; ++i)
            sim->_stepMachines(0.1);
        const auto sparks = std::count_if(sim->particles.begin(), sim->particles.end(),
                                          [](const OParticle &p) { return p.kind == QLatin1String("spark"); });
        if (load == 85)
            EXPECT_EQ(sparks, 0);
        else
            EXPECT_GT(sparks, 0);
    }
}

TEST_F(OfficeMotion, CarsStayUnderTheCapWithOneHeadlightEachAndLeave) {
    for (int i = 0; i < 3000; ++i) {
        // The second argument is 0.21 for the first half and 0.2 for the rest, values on both
        // sides of the point where headlights go on: a glow of 0.9 above 0.2, and none at 0.2
        // itself.
        sim->_stepCars(0.1, i < 1500 ? 0.21 : 0.2);
        EXPECT_LE(sim->cars.size(), 4u);
        // A car's headlight is also listed among the world's lights as "dyn". The two counts must
        // agree after every step, or a car that left would leave its light behind.
        const auto dyn = std::count_if(world->lights.begin(), world->lights.end(),
                                       [](const OLight &l) { return l.kind == QLatin1String("dyn"); });
        ASSERT_EQ(static_cast<std::size_t>(dyn), sim->cars.size());
        for (const OCar &c : sim->cars) {
            // Cars heading right keep to the lane at 876, those heading left to the one at 904.
            EXPECT_EQ(c.y, c.dir > 0 ? 876 : 904);
            // A car comes and goes outside the picture, up to 61 pixels beyond either end of the
            // grid.
            EXPECT_GE(c.x, -61);
            EXPECT_LE(c.x, 16.0 * world->W + 61);
        }
        // There may be no car at this moment, so the glow is checked only if one is on the road.
        if (i == 1499 && !sim->cars.empty()) {
            EXPECT_EQ(sim->cars.front().light.glow, 0.9);
        }
    }
    if (!sim->cars.empty()) {
        EXPECT_EQ(sim->cars.front().light.glow, 0);
    }
}

TEST_F(OfficeMotion, RobotsAndTheForkliftMoveOnTheirOwn) {
    std::vector<std::pair<double, double>> start;
    // The robots exist from the start, without any document; their first places are kept to
    // compare with after two simulated minutes.
    for (const ORobot &r : sim->robots)
        start.emplace_back(r.x, r.y);
    ASSERT_EQ(start.size(), 3u);
    for (int i = 0; i < 1200; ++i)
        sim->_stepRobots(0.1);
    // A difference in either coordinate is enough, since a robot may have moved along one axis
    // only.
    for (std::size_t i = 0; i < start.size(); ++i)
        EXPECT_TRUE(sim->robots[i].x != start[i].first || sim->robots[i].y != start[i].second) << i;
    const ORobot &fork = sim->robots.back();
    ASSERT_TRUE(fork.forklift);
    // The forklift is the last robot in the list. After all its drives it must still be on a tile
    // of its own hall.
    EXPECT_EQ(world->room[world->idx(sim->_tileOf(fork.x, fork.y).first, sim->_tileOf(fork.x, fork.y).second)],
              fork.fabRoom);
}

// Random applies, redirects, removals and trips between floors, then a soak
// of ten simulated minutes with about 120 actors.
TEST_F(OfficeMotion, ClaimsStayConsistentThroughRandomTripsAndALongSoak) {
    _v3ElevSetup(*sim, *world);
    Json live = fixture("demo_live.json");
    for (int i = 0; i < 50; ++i)
        live["agents"].push_back(Json{{"uid", 1000 + i}, {"name", "agent"}, {"base_department_id", 3 + i % 13}});
    for (int i = 0; i < 66; ++i)
        live["people"].push_back(Json{{"id", 500 + i}, {"name", "person"}, {"department_id", i % 16}, {"present", true}});
    sim->applyData(live);
    sim->applyWorld(fixture("demo_world.json"));
    // The sequence of this generator is fixed by the C++ standard for a given seed, so a failing
    // step comes back the same way on the next run.
    std::mt19937 gen(11);
    std::vector<OSpot *> seats;
    for (OSpot &s : world->spots)
        if (s.kind == QLatin1String("desk") || s.kind == QLatin1String("bench"))
            seats.push_back(&s);
    for (int step = 0; step < 300; ++step) {
        const OActorPtr a = sim->actors[gen() % sim->actors.size()];
        // Three of six draws send the actor somewhere else, one removes an agent, one changes a
        // person's presence, and one leaves things as they are.
        switch (gen() % 6) {
        case 0: case 1: case 2:
            // The seat may be taken already, on another floor, or be chosen while the actor is
            // still on its way, so claims are redirected in the middle of walks and trips.
            sim->_goTo(*a, seats[gen() % seats.size()], {});
            break;
        case 3:
            // Only the agents added above are removed, so the demo's own stay. A new uid, 3000
            // plus the step, joins the document and is made at the next apply.
            if (a->kind == QLatin1String("agent") && a->id >= 1000) {
                sim->_removeActor(a);
                live["agents"].push_back(Json{{"uid", 3000 + step}, {"name", "agent"}});
            }
            break;
        case 4:
            live["people"][gen() % live["people"].size()]["present"] = gen() % 2 == 0;
            sim->applyData(live);
            break;
        default:
            break;
        }
        // Half a simulated second between two actions, so most actors are still moving when the
        // next one comes.
        for (int f = 0; f < 5; ++f)
            sim->update(0.1, clock += 0.1, 0);
        if (step % 50 == 0)
            expectClaimsConsistent();
    }
    // Twelve rounds of 50 seconds make the ten minutes. Each begins with another poll, as a
    // running office would get.
    for (int i = 0; i < 12; ++i) {
        sim->applyData(live);
        run(50, 0.1);
        EXPECT_LE(sim->particles.size(), std::size_t(OSim::kMaxParticles) + 1);
        EXPECT_LE(sim->cars.size(), 4u);
        EXPECT_LE(sim->feed.size(), std::size_t(OSim::kMaxFeed));
        expectClaimsConsistent();
    }
    EXPECT_GE(sim->actors.size(), 80u);
    // Floor spots are made on demand, so their number must stay bound to the number of actors. A
    // sweep that missed unused ones would let it grow for as long as the office runs.
    EXPECT_LT(sim->floorSpotCount(), 8 * sim->actors.size() + 64);
}

// Each idle errand, as its first draw picks it: where the agent goes, and the
// pose and stay it takes on arrival.
TEST_F(OfficeMotion, EachRoutineGoesToItsSpotAndTakesItsPoseOnArrival) {
    struct Row {
        int pick;  // index of the seven errands
        const char *routine;
        std::vector<const char *> spotKinds;
        const char *pose;
        double minStay, maxStay;
    };
    const std::vector<Row> rows = {
        {0, "coffee", {"coffee", "cafe_sit"}, "drink", 10, 24},
        {1, "stroll", {"stroll"}, "stand", 10, 24},
        {2, "cooler", {"cooler"}, "drink", 10, 24},
        {3, "sofa", {"sofa"}, "stand", 25, 39},
        {4, "window", {"window"}, "stand", 10, 24},
        {5, "terrace", {"terrace"}, "phone", 10, 24},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.routine);
        SetUp();
        OActorPtr agent;
        // The window errand needs an agent whose home room begins in row 3; for the other errands
        // the first idle agent will do.
        for (const OActorPtr &a : idleAgentsAtHome())
            if (std::string(row.routine) != "window" || (a->home && a->home->room && a->home->room->y == 3)) {
                agent = a;
                break;
            }
        ASSERT_TRUE(agent);
        // The draw lies in the middle of the wanted seventh. For pick 2 it is 2.5 / 7, about
        // 0.357, and times seven that is 2.5, which cuts to index 2.
        sim->rng = std::make_unique<ScriptedRandom>(std::deque<double>{(row.pick + 0.5) / 7}, 5);
        sim->_startRoutine(*agent);
        ASSERT_TRUE(agent->routine);
        EXPECT_EQ(agent->routine->kind, QLatin1String(row.routine));
        EXPECT_EQ(agent->routine->until, 0) << "no stay is counted on the way";
        ASSERT_NE(agent->target, nullptr);
        const QString spotKind = agent->target->kind;
        // Coffee may be had at two kinds of spot, so the target has to match one of the listed
        // kinds, not a single name.
        EXPECT_TRUE(std::any_of(row.spotKinds.begin(), row.spotKinds.end(),
                                [&](const char *k) { return spotKind == QLatin1String(k); }))
            << spotKind.toStdString();
        if (spotKind == QLatin1String("window")) {
            EXPECT_EQ(agent->target->y, 59);
        }
        // Until turns from 0 to the end of the stay on arrival, so the loop stops in that very
        // frame and the difference to the clock below is the full stay.
        for (int i = 0; i < 1200 && agent->routine && agent->routine->until == 0; ++i)
            sim->update(0.05, clock += 0.05, 0);
        ASSERT_TRUE(agent->routine);
        EXPECT_EQ(agent->state, QStringLiteral("arrived"));
        EXPECT_EQ(agent->pose, QLatin1String(row.pose));
        EXPECT_GE(agent->routine->until - clock, row.minStay);
        EXPECT_LE(agent->routine->until - clock, row.maxStay);
        expectClaimsConsistent();
    }
}

// The seventh errand pairs two idle agents; at night half the draws are a nap
// at the desk instead.
TEST_F(OfficeMotion, AChatPairsTwoIdleAgentsAndANightDrawNapsAtTheDesk) {
    const std::vector<OActorPtr> idle = idleAgentsAtHome();
    ASSERT_GE(idle.size(), 2u);
    const OActorPtr a = idle[0];
    // A draw of 6.5 / 7 gives index 6, the chat, which the table of the other six errands leaves
    // out.
    sim->rng = std::make_unique<ScriptedRandom>(std::deque<double>{6.5 / 7}, 5);
    sim->_startRoutine(*a);
    ASSERT_TRUE(a->routine);
    EXPECT_EQ(a->routine->kind, QStringLiteral("chat"));
    ASSERT_TRUE(a->routine->partner);
    const OActorPtr b = a->routine->partner;
    ASSERT_TRUE(b->routine);
    EXPECT_EQ(b->routine->kind, QStringLiteral("chat"));
    EXPECT_EQ(b->routine->partner, a);
    // Unlike the other errands, a chat has its end set when it starts, 60 seconds ahead, so the
    // walk to the hub is part of that minute.
    EXPECT_DOUBLE_EQ(a->routine->until, clock + 60);
    EXPECT_EQ(a->state, QStringLiteral("walking"));
    EXPECT_EQ(b->state, QStringLiteral("walking"));
    run(30);
    ASSERT_EQ(a->state, QStringLiteral("arrived"));
    ASSERT_EQ(b->state, QStringLiteral("arrived"));
    EXPECT_LT(std::hypot(a->x - b->x, a->y - b->y), 30) << "side by side in the hub";
    // The two take turns to speak, so at a given moment either pose is right.
    EXPECT_TRUE(a->pose == QLatin1String("talk") || a->pose == QLatin1String("stand"));
    // With the 30 seconds above this makes 70, past the end of the chat for both.
    run(40);
    EXPECT_FALSE(a->routine) << "both end the chat after a minute";
    EXPECT_FALSE(b->routine);
    expectClaimsConsistent();

    // A nap: the night's coin comes up, the agent stays at its desk asleep.
    SetUp();
    OActorPtr sleeper;
    // A nap is taken at the desk, so the sleeper has to be one who sits at it now; the last such
    // agent is kept.
    for (const OActorPtr &x : idleAgentsAtHome())
        if (x->spot && x->spot->kind == QLatin1String("desk"))
            sleeper = x;
    ASSERT_TRUE(sleeper);
    sim->night = true;
    // The first draw, 0.9, falls in the half that means a nap, and the second sets its length: 25
    // + 40 * 0.5 is 45 seconds.
    sim->rng = std::make_unique<ScriptedRandom>(std::deque<double>{0.9, 0.5}, 5);
    sim->_startRoutine(*sleeper);
    ASSERT_TRUE(sleeper->routine);
    EXPECT_EQ(sleeper->routine->kind, QStringLiteral("nap"));
    EXPECT_DOUBLE_EQ(sleeper->routine->until, clock + 25 + 40 * 0.5);
    EXPECT_EQ(sleeper->pose, QStringLiteral("sleep"));
    // Still "arrived": the agent falls asleep where it is, without a walk, which is why its stay
    // can count from now.
    EXPECT_EQ(sleeper->state, QStringLiteral("arrived"));
}

// Where the forklift drives next: 40 tries of a column of its hall and a row,
// the yard rows 45..48 when the second draw is under 0.6; a tile outside the
// hall, not walkable or a door is tried again.
TEST_F(OfficeMotion, ForkliftTargetsFromItsDraws) {
    const ORobot &fork = sim->robots.back();
    ASSERT_TRUE(fork.forklift);
    const ORoom &hall = *fork.fabRoom;
    // The same conditions a forklift target has to meet, written out from the world's grids, so
    // the test can tell in advance which draws hit and which miss.
    auto fits = [&](int c, int r) {
        return world->inGrid(c, r) && world->room[world->idx(c, r)] == &hall && world->walk[world->idx(c, r)] == 1 &&
               !sim->doorAt.contains(world->idx(c, r));
    };
    // A column draw that lands on a fitting tile of a yard row and of the hall's middle row.
    double yardU = -1, midU = -1;
    const int midRow = hall.y + hall.h / 2;
    for (int k = 0; k < hall.w; ++k) {
        // The middle of column k as a draw, so that multiplying by the width and cutting gives k
        // again without rounding trouble at the edges.
        const double u = (k + 0.5) / hall.w;
        // Row 46 stands for the yard: its draw is 1.5 / 4, which gives 1 of the four rows, counted
        // from 45.
        if (yardU < 0 && fits(hall.x + k, 46))
            yardU = u;
        if (midU < 0 && fits(hall.x + k, midRow))
            midU = u;
    }
    ASSERT_GE(yardU, 0);
    ASSERT_GE(midU, 0);
    // The draw for the middle row: with a height of 10 it is 5.5 / 10, which leads back to row 5
    // of the hall.
    const double midRowU = (hall.h / 2 + 0.5) / hall.h;
    const int yardCol = hall.x + static_cast<int>(yardU * hall.w), midCol = hall.x + static_cast<int>(midU * hall.w);
    // Draws that fit nowhere: the hall's first column in a yard row it does not reach.
    std::vector<double> miss;
    // Keeps the first yard row whose tile in the hall's first column does not fit. If all four fit
    // there is no sure miss, and the two rows built on it are skipped.
    for (int r = 0; r < 4; ++r)
        if (!fits(hall.x, 45 + r) && miss.empty())
            miss = {0.0, 0.1, (r + 0.5) / 4};

    struct Row {
        const char *name;
        std::vector<double> draws;
        std::optional<QPoint> want;
    };
    // Three draws make one try: the column, yard or hall, and the row. The pair 0.59 and 0.6 marks
    // the border, with 0.6 itself already counting as the hall.
    std::vector<Row> rows = {
        {"a yard row", {yardU, 0.59, 1.5 / 4}, QPoint(yardCol, 46)},
        {"0.6 is a row of the hall", {midU, 0.6, midRowU}, QPoint(midCol, midRow)},
        {"a row of the hall", {midU, 0.9, midRowU}, QPoint(midCol, midRow)},
    };
    if (!miss.empty()) {
        std::vector<double> again = miss;
        again.insert(again.end(), {yardU, 0.2, 1.5 / 4});
        rows.push_back({"a miss is drawn again", again, QPoint(yardCol, 46)});
        std::vector<double> never;
        // Forty misses use up 120 draws. The fitting draws behind them would be the 41st try, so a
        // target here would mean that the limit was passed.
        for (int i = 0; i < 40; ++i)
            never.insert(never.end(), miss.begin(), miss.end());
        never.insert(never.end(), {yardU, 0.2, 1.5 / 4});
        rows.push_back({"forty misses give up", never, std::nullopt});
    }
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        sim->rng = std::make_unique<ScriptedRandom>(std::deque<double>(row.draws.begin(), row.draws.end()));
        EXPECT_EQ(sim->_forkliftTarget(fork), row.want);
    }
    // A forklift without a hall must be turned away before the room is read.
    ORobot lost(QStringLiteral("hub"), 0, 0, true, nullptr);
    EXPECT_EQ(sim->_forkliftTarget(lost), std::nullopt) << "no hall, no target";
}

// The frame's steps in their order, where swapping two would show.
TEST_F(OfficeMotion, UpdateStepsRunInTheirOrder) {
    sim->applyData(fixture("demo_live.json"));
    // One row is one frame: setUp brings the world to a state just before it, check looks at what
    // the frame left. The rows share the simulation and run in this order.
    struct Row {
        const char *name;
        std::function<void()> setUp;
        std::function<void()> check;
    };
    OActorPtr actor;
    ODoor *door = nullptr;
    OSpot *dest = nullptr;
    double before = 0;
    const std::vector<Row> rows = {
        {"the tick hook runs first, before balloons expire",
         [&] {
             actor = sim->agents.begin()->second;
             sim->tasks[77] = actor;
             actor->balloon = QStringLiteral("hi");
             // The balloon's time ends within the coming frame of 0.1 s. The hook must still see
             // it, and after the frame it must be gone.
             actor->balloonUntil = clock + 0.01;
             sim->onTick = [&](double, double) { EXPECT_TRUE(actor->balloon) << "not yet expired"; };
         },
         [&] {
             EXPECT_FALSE(actor->balloon);
             // The hook and the task are taken out again, so that later rows do not run the
             // expectation inside the hook.
             sim->onTick = nullptr;
             sim->tasks.erase(77);
         }},
        {"doors open before a walker reaches them",
         [&] {
             door = &world->doors.front();
             actor = sim->agents.begin()->second;
             // Twenty pixels left of the middle of the door's tile, with a path of just that tile,
             // so the walker meets the door in the next step.
             actor->x = kOTile * door->tx + 8 - 20;
             actor->y = kOTile * door->ty + 11;
             dest = sim->_floorSpot(QStringLiteral("hub"));
             actor->target = dest;
             actor->path = {QPoint(door->tx, door->ty)};
             actor->pathIdx = 0;
             actor->state = QStringLiteral("walking");
             actor->visible = true;
             actor->doorWait = 0;
             // Short of the 0.65 checked below. The door has to ease open first in the frame; if
             // the actor moved first, it would find the door too far closed and begin to wait.
             door->open = 0.6;
             before = actor->x + actor->y;
         },
         [&] {
             EXPECT_GE(door->open, 0.65);
             EXPECT_EQ(actor->doorWait, 0) << "the walker found the door opening";
             EXPECT_NE(actor->x + actor->y, before) << "and walked on";
         }},
        {"an elevator's doors open before its rider steps out",
         [&] {
             actor = std::next(sim->agents.begin())->second;
             OElevator &e = world->elevators.front();
             e.home = e.car = e.target = 1;
             // Just under the 0.7 at which a rider may step out. The ride's time is already a
             // second past, so the door alone holds the rider back.
             e.door = 0.69;
             e.dwell = 0;
             actor->visible = false;
             actor->ride = ORide{{}, sim->_floorSpot(QStringLiteral("hub")), &e, &e, clock - 1};
         },
         [&] {
             EXPECT_FALSE(actor->ride) << "the door passed 0.7 in the same frame";
             EXPECT_TRUE(actor->visible);
         }},
        {"particles made this frame age with it",
         [&] {
             // Old particles are cleared, so those counted in the check were made in this frame by
             // the nappers set up here.
             sim->particles.clear();
             sim->night = true;
             for (const auto &[uid, a] : sim->agents)
                 if (a->visible && a->spot && a->spot->kind == QLatin1String("desk") && a->intent &&
                     a->intent->kind == QLatin1String("idle"))
                     a->routine = ORoutine{QStringLiteral("nap"), clock + 100, nullptr};
         },
         [&] {
             int naps = 0;
             for (const OParticle &p : sim->particles)
                 if (p.kind == QLatin1String("z")) {
                     ++naps;
                     // Made with a life of 2.2 and aged by the frame of 1.0 at once, which leaves
                     // 1.2. If particles aged before the actors' step, they would still have 2.2.
                     EXPECT_NEAR(p.life, 2.2 - 1.0, 1e-9) << "aged in the frame it was made";
                 }
             EXPECT_GT(naps, 0);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.setUp();
        // The particles get a long frame so that the ageing is plain to see; the other rows depend
        // on small steps near a limit.
        const double dt = std::string(row.name).starts_with("particles") ? 1.0 : 0.1;
        sim->update(dt, clock += dt, 0);
        row.check();
    }
}

// Two in the way of a walker: one who stands and one who walks ahead the same
// way. The one later in the actor list is the blocker, and sets how long the
// walker waits before it plans again (0.5 s behind one who stands, 0.9 s
// behind a walker), in a frame's actor step and in a call on its own alike.
TEST(OfficeMotionBlocking, TheLaterOfTwoInTheWaySetsTheWait) {
    struct Case {
        const char *name;
        bool walkerLast;
        bool inFrame;
        double blockedAfter;  // blockedFor after 0.6 s of frames of 0.1 s
    };
    // Six frames of 0.1 s come to 0.6. Behind a walker that is under 0.9, so the count stands;
    // behind a stander it has passed 0.5, so the walker has planned again and the count is back at
    // 0.
    const Case cases[] = {
        {"walker last, frame step", true, true, 0.6},
        {"stander last, frame step", false, true, 0.0},
        {"walker last, alone", true, false, 0.6},
        {"stander last, alone", false, false, 0.0},
    };
    for (const Case &c : cases) {
        // A single row of ten tiles: there is no way round the others, so planning again gives the
        // same way and the walker stays where it is.
        const auto w = sim_test::gridWorld({".........."});
        OSim sim(*w, std::make_unique<OSeededRandom>(1));
        OSpot goal;
        goal.kind = QStringLiteral("stroll");
        goal.tx = 9;
        goal.x = 9 * 16 + 8;
        goal.y = 11;
        goal.transient = true;
        const OActorPtr walker = sim._makeActor(QStringLiteral("person"), 1, Json::object());
        walker->visible = true;
        // The middle of tile 1; the path below starts with tile 2, so the walker heads straight
        // for the two in front of it.
        walker->x = 24;
        walker->y = 11;
        walker->state = QStringLiteral("walking");
        walker->target = &goal;
        for (int x = 2; x <= 9; ++x)
            walker->path.emplace_back(x, 0);
        const auto make = [&sim](qint64 id, double x, double y, const char *state) {
            const OActorPtr a = sim._makeActor(QStringLiteral("person"), id, Json::object());
            a->visible = true;
            a->x = x;
            a->y = y;
            a->state = QString::fromLatin1(state);
            a->vx = 1;  // if it walks, it walks the same way
            return a;
        };
        // The order of the two calls is the order in the actor list, the one thing that differs
        // between the cases. The one who walks is nearer in both, 5 ahead against 6, so if
        // distance decided, both orders would give the same result.
        if (c.walkerLast) {
            make(2, 30, 11, "arrived");  // 6 ahead, on the line
            make(3, 29, 12, "walking");  // 5 ahead, 1 aside
        } else {
            make(3, 29, 12, "walking");
            make(2, 30, 11, "arrived");
        }
        // The frame step and the direct call must agree, as the frame may look up neighbours in a
        // different way from a call on its own.
        for (int i = 0; i < 6; ++i) {
            if (c.inFrame)
                sim._stepActors(0.1);
            else
                sim._stepMove(*walker, 0.1);
        }
        EXPECT_NEAR(walker->blockedFor, c.blockedAfter, 1e-9) << c.name;
        EXPECT_EQ(walker->x, 24) << c.name << ": a blocked walker stands";
        EXPECT_EQ(walker->pose, QStringLiteral("stand")) << c.name;
        EXPECT_FALSE(walker->path.empty()) << c.name << ": the plan again still leads on";
    }
}

// The route memo answers a blocked walker's repeated searches; over seeded
// crowded runs every actor stands, walks and plans exactly as it does when
// every search runs, while the memo saves searches.
TEST(OfficeMotionRouteMemo, RunsGoTheSameWithAndWithoutTheMemo) {
    const quint32 seeds[] = {1, 5, 29};
    for (const quint32 seed : seeds) {
        struct Run {
            std::unique_ptr<OWorld> world;
            std::unique_ptr<OSim> sim;
        };
        // Run 0 has the memo, run 1 does without it; seed, layout and documents are the same.
        Run runs[2];
        Json live = fixture("demo_live.json");
        for (int i = 0; i < 40; ++i) {
            live["agents"].push_back(Json{{"uid", 1000 + i}, {"name", "agent"}, {"base_department_id", i % 16}});
            live["people"].push_back(Json{{"id", 500 + i}, {"name", "person"}, {"department_id", i % 16}, {"present", true}});
        }
        for (int r = 0; r < 2; ++r) {
            runs[r].world = buildWorld(sim_test::demoLayout());
            runs[r].sim = std::make_unique<OSim>(*runs[r].world, std::make_unique<OSeededRandom>(seed));
            // Set before the first document, so no search happens under the wrong setting.
            runs[r].sim->routeMemoOn = r == 0;
            runs[r].sim->applyData(live);
        }
        std::mt19937 pick(seed);
        double now = 0;
        for (int frame = 0; frame < 300; ++frame) {
            if (frame % 40 == 0) {
                // The same standing actors sent to the same seats in both runs.
                const std::size_t n = runs[0].sim->actors.size();
                ASSERT_EQ(runs[1].sim->actors.size(), n) << "seed " << seed << " frame " << frame;
                // Seats are kept as indexes, since each run has its own world and a pointer into
                // one means nothing in the other.
                std::vector<std::size_t> seats;
                for (std::size_t i = 0; i < runs[0].world->spots.size(); ++i)
                    if (runs[0].world->spots[i].kind == QLatin1String("desk"))
                        seats.push_back(i);
                for (std::size_t i = 0; i < n; ++i) {
                    // Drawn once per actor, outside the loop over the runs and before the
                    // conditions, so both runs get the same seat and the sequence does not depend
                    // on who can go.
                    const std::size_t seat = seats[pick() % seats.size()];
                    for (Run &run : runs) {
                        OActor &a = *run.sim->actors[i];
                        OSpot &s = run.world->spots[seat];
                        if (a.visible && a.state != QLatin1String("walking") && !a.ride && !a.liftWait && !s.claimedBy)
                            run.sim->_goTo(a, &s, {});
                    }
                }
            }
            now += 0.05;
            for (Run &run : runs)
                run.sim->update(0.05, now, 0);
            const OSim &on = *runs[0].sim, &off = *runs[1].sim;
            ASSERT_EQ(on.actors.size(), off.actors.size()) << "seed " << seed << " frame " << frame;
            for (std::size_t i = 0; i < on.actors.size(); ++i) {
                const OActor &a = *on.actors[i], &b = *off.actors[i];
                // Compared exactly, with no tolerance: a memo that returned another path of equal
                // length would soon show here, in the frame where it first matters.
                ASSERT_TRUE(a.x == b.x && a.y == b.y && a.path == b.path && a.pathIdx == b.pathIdx &&
                            a.state == b.state && a.pose == b.pose && a.sidestep == b.sidestep)
                    << "seed " << seed << " frame " << frame << " actor " << a.name.toStdString() << " " << a.id;
            }
        }
        // The path finder's gen grows with the searches it runs, so a lower value shows that the
        // memo really answered some. Without this check a memo that never hit would pass the test.
        EXPECT_LT(runs[0].sim->pathfinder.gen, runs[1].sim->pathfinder.gen) << "seed " << seed << ": no search saved";
    }
}

// Everything a frame leaves in the actors, the spots' claims, doors,
// elevators, robots, cars and particles, as one number.
std::uint64_t frameHash(const OSim &sim) {
    // Each byte is mixed in by an exclusive or and a multiplication that wraps at 64 bits, so the
    // order of the fields counts as well as their values. Adding, dropping or moving a field
    // changes the numbers recorded in the trace test.
    std::uint64_t h = 1469598103934665603ull;
    const auto bytes = [&h](const void *p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= static_cast<const unsigned char *>(p)[i];
            h *= 1099511628211ull;
        }
    };
    // Takes the raw bytes of the value, so a field's type counts too: the same number as int or as
    // double gives another hash, and 0.0 differs from -0.0.
    const auto num = [&bytes](auto v) { bytes(&v, sizeof v); };
    const auto text = [&](const QString &t) {
        // The length goes first; otherwise "ab" followed by "c" would hash like "a" followed by
        // "bc".
        num(t.size());
        bytes(t.constData(), sizeof(QChar) * std::size_t(t.size()));
    };
    const auto maybe = [&](const std::optional<QString> &t) {
        // The flag keeps a missing text apart from an empty one.
        num(t.has_value());
        if (t)
            text(*t);
    };
    const auto spot = [&](const OSpot *s) {
        // A spot is told by its place and kind. Its address would change from run to run and must
        // not get into the hash.
        num(s != nullptr);
        if (s) {
            num(s->tx), num(s->ty), num(s->x), num(s->y);
            text(s->kind);
        }
    };
    num(sim.actors.size());
    for (const OActorPtr &p : sim.actors) {
        const OActor &a = *p;
        text(a.kind), num(a.id), num(a.x), num(a.y), num(a.vx), num(a.vy), num(a.sidestep), num(a.walkDist);
        num(a.blockedFor), num(a.doorWait), num(a.speed), num(a.altTimer), num(a.phase);
        text(a.dir), text(a.pose), text(a.state), num(a.frame), num(a.alt), num(a.visible), num(a.placed);
        num(a.seated), num(a.carrying), num(a.leaving), num(a.entering), num(a.pathIdx), num(a.path.size());
        for (const QPoint &t : a.path)
            num(t.x()), num(t.y());
        spot(a.target), spot(a.spot), spot(a.home), spot(a.talkSpot), spot(a.tripSpot);
        num(a.intent.has_value());
        if (a.intent) {
            text(a.intent->kind), text(a.intent->key);
            maybe(a.intent->room), maybe(a.intent->activity);
        }
        num(a.routine.has_value());
        if (a.routine)
            text(a.routine->kind), num(a.routine->until);
        num(a.nextRoutineAt), num(a.talkSince), num(a.goneAt), num(a.emoteUntil), num(a.patrolUntil);
        text(a.color), maybe(a.emote), maybe(a.balloon);
        // Waits, rides and lifts count as there or not there; what they point to is left out for
        // the same reason as a spot's address.
        num(a.liftWait.has_value()), num(a.ride.has_value()), num(a.arriveLift != nullptr), num(a.exitLift != nullptr);
    }
    for (const OSpot &s : sim.world.spots)
        maybe(s.claimedBy);
    for (const ODoor &d : sim.world.doors)
        num(d.open), num(d.wanted);
    for (const OElevator &e : sim.world.elevators)
        num(e.door), num(e.car), num(e.target), num(e.dwell);
    for (const ORobot &r : sim.robots)
        num(r.x), num(r.y), num(r.wait), num(r.pathIdx), num(r.path.size());
    for (const OCar &c : sim.cars)
        num(c.x), num(c.v), num(c.y);
    num(sim.particles.size());
    for (const OParticle &p : sim.particles)
        num(p.x), num(p.y), num(p.life);
    // For the feed its length is enough to notice an entry more or less.
    num(sim.feed.size());
    return h;
}

// The widest office: the factory with 18 stations and two upper floors of
// four columns, 60 agents and 60 people, elevators that carry riders.
struct WidestOffice {
    static Json layout() {
        Json procs = Json::array();
        for (int i = 0; i < 18; ++i)
            procs.push_back(Json{{"key", "p" + std::to_string(i)}});
        const Json room{{"kind", "game"}, {"key", "g1"}};
        // In a braced JSON list, entries that are all pairs beginning with a text make a map, and
        // other lists make an array. So "upper" becomes an array of two floors, levels 3 and 4,
        // with one room each.
        return Json{{"v3", true},
                    {"factory", {{"available", true}, {"processes", procs}}},
                    {"upper", {{{"level", 3}, {"cols", 4}, {"rooms", {room}}}, {{"level", 4}, {"cols", 4}, {"rooms", {room}}}}}};
    }
    static Json live() {
        Json doc{{"agents", Json::array()}, {"people", Json::array()}};
        for (int i = 0; i < 60; ++i) {
            // Departments run from 0 to 15 and start again, the same for agents and people.
            doc["agents"].push_back(Json{{"uid", 100 + i}, {"name", "agent"}, {"base_department_id", i % 16}});
            doc["people"].push_back(Json{{"id", 500 + i}, {"name", "person"}, {"department_id", i % 16}, {"present", true}});
        }
        return doc;
    }
};

// A crowded office walked for 75 simulated seconds, everyone who stands sent
// to a desk every 40 frames: the state after every frame, folded into one
// number per stretch of frames, is the one the frame update has always left.
// The frame update and the path search are tuned for speed again and again;
// they must never change a route, the order of equal-cost tiles or a step.
// The widest office adds trips between floors by elevator: riders who vanish
// and come back, on a grid wider than any other.
// (A change that means to alter what the simulation does records new numbers.)
TEST(OfficeMotionTrace, EveryFrameLeavesTheSameStateAsBefore) {
    struct Case {
        bool widest;
        quint32 seed;
        std::uint64_t after[3];  // the fold after 300, 900 and 1500 frames
    };
    // An intended change of behaviour alters all the numbers from the frame where it first shows.
    // The three marks narrow down where an unintended one begins: a first number that still fits
    // puts it after frame 300.
    const Case cases[] = {
        {false, 1, {5863261421218877499ull, 9316776917410055865ull, 314966199845336448ull}},
        {false, 5, {4880712010850712299ull, 10198484180018069676ull, 6204566144497029501ull}},
        {false, 29, {4322881861802393889ull, 3019230589412179038ull, 12496654734177097447ull}},
        {true, 3, {17106818419139359099ull, 5016281771820717959ull, 11470505382564964542ull}},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<OWorld> world = buildWorld(c.widest ? WidestOffice::layout() : sim_test::demoLayout());
        OSim sim(*world, std::make_unique<OSeededRandom>(c.seed));
        Json live;
        if (c.widest) {
            // Only the widest office gets elevators that carry riders; they have to be set up
            // before its people are made.
            _v3ElevSetup(sim, *world);
            live = WidestOffice::live();
        } else {
            live = fixture("demo_live.json");
            for (int i = 0; i < 40; ++i) {
                live["agents"].push_back(Json{{"uid", 1000 + i}, {"name", "agent"}, {"base_department_id", i % 16}});
                live["people"].push_back(Json{{"id", 500 + i}, {"name", "person"}, {"department_id", i % 16}, {"present", true}});
            }
        }
        sim.applyData(live);
        std::vector<OSpot *> desks;
        for (OSpot &s : world->spots)
            if (s.kind == QLatin1String("desk"))
                desks.push_back(&s);
        std::mt19937 pick(c.seed);
        std::uint64_t fold = 0;
        int checked = 0, riding = 0;
        double now = 0;
        for (int frame = 1; frame <= 1500; ++frame) {
            // Frames 1, 41, 81 and so on, so the crowd is sent off in the very first frame.
            if (frame % 40 == 1)
                for (const OActorPtr &a : sim.actors) {
                    // Drawn before the conditions, so every actor uses one draw whether it can go
                    // or not. Moving this into the condition would shift the later draws and
                    // change the recorded numbers.
                    OSpot *s = desks[pick() % desks.size()];
                    if (a->visible && a->state != QLatin1String("walking") && !a->ride && !a->liftWait && !s->claimedBy)
                        sim._goTo(*a, s, {});
                }
            now += 0.05;
            // The last argument changes from 0 to 0.5 after frame 700, so the first number covers
            // frames with 0 alone and the other two cover both values.
            sim.update(0.05, now, frame > 700 ? 0.5 : 0);
            // Multiplying the old fold before adding makes the order of the frames count, and lets
            // a difference in one frame carry on into the later numbers.
            fold = fold * 1000003 + frameHash(sim);
            // Adds up riders frame by frame, so one long ride counts many times; the check at the
            // end needs just one.
            riding += static_cast<int>(std::count_if(sim.actors.begin(), sim.actors.end(), [](const OActorPtr &a) { return a->ride.has_value(); }));
            if (frame == 300 || frame == 900 || frame == 1500) {
                EXPECT_EQ(fold, c.after[checked]) << (c.widest ? "widest, " : "demo, ") << "seed " << c.seed << " after "
                                                  << frame << " frames";
                ++checked;
            }
        }
        // The widest case is there for the elevator trips. Without a single rider its numbers
        // could match and still say nothing about them.
        if (c.widest)
            EXPECT_GT(riding, 0) << "seed " << c.seed << ": nobody took an elevator";
    }
}

} // namespace
} // namespace orvane_sales_design_tv
