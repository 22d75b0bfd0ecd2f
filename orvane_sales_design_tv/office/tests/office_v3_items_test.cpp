// The feed layer's items over several documents: VPS tasks, build-server
// workers and the reception, each applied in turn with frames between them.

#include "orvane_sales_design_tv/office/tests/office_v3_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace orvane_sales_design_tv {
namespace {

using v3_test::V3Fixture;

// Lists are vectors here: a braced list of one Json would copy that one value.
using List = std::vector<Json>;

// Feeds hand-built JSON documents to the feed layer and checks the actors, places, balloons, feed
// lines and confetti that follow. The first document places its entries silently; later ones are
// compared with what is already there, so newcomers ride in, ended ones are announced and vanished
// ones leave. That is why many tests apply an empty document first: it uses up the silent
// placement. Applying a document and moving time are separate steps: values checked right after an
// apply are the layer's direct answer, while walks, rides and waits need frames from run or
// runUntil.
Json vpsDoc(List tasks, List recent = {}) {
    return {{"vps", {{"available", true}, {"tasks", Json(tasks)}, {"recent", Json(recent)}}}};
}

// Members of `extra` are merged in last, so they add to the key and state and would replace them
// if they had the same names. `extra` has to be an object, as update() throws on other values.
Json task(const char *key, const char *state, Json extra = Json::object()) {
    Json t = {{"key", key}, {"state", state}};
    t.update(extra);
    return t;
}

// True only once the walk to the exit has begun. The slot "leaving" and the `leaving` flag come
// earlier: a finished task has the slot at once but first cheers where it stands, with this still
// false. An actor without an intent counts as not leaving.
bool leavingIntent(const OActorPtr &a) { return a->intent && a->intent->kind == QLatin1String("leaving"); }

// ---------------------------------------------------------------------------
// Tasks

class OfficeV3Tasks : public V3Fixture {};

// t1 is listed first but has queue_pos 2, so it gets the second sofa, while t2 with queue_pos 1
// gets the first. No frame runs before the checks: on a first document everybody has to stand or
// sit in place as soon as apply returns.
TEST_F(OfficeV3Tasks, FirstApplyPlacesEveryTaskAtOnceWithoutAnnouncing) {
    layer->apply(vpsDoc({task("t1", "queue", {{"queue_pos", 2}}), task("t2", "queue", {{"queue_pos", 1}}),
                         task("t3", "running", {{"name", "ledger import"}})},
                        {{{"key", "old"}, {"ended", "e1"}, {"outcome", "done"}}}));
    const OV3HubSpots &hub = layer->_waitSpots();
    EXPECT_TRUE(standsAt(actor(QStringLiteral("t2")), hub.seats[0]));  // first in the waiting order
    EXPECT_TRUE(standsAt(actor(QStringLiteral("t1")), hub.seats[1]));
    EXPECT_EQ(actor(QStringLiteral("t1"))->pose, QStringLiteral("sit"));
    // The number in the slot is the index in the waiting order, counted from 0, not the queue_pos:
    // t1 has queue_pos 2 and holds "wait:1".
    EXPECT_EQ(role(QStringLiteral("t1")).slot, QStringLiteral("wait:1"));
    const OActorPtr t3 = actor(QStringLiteral("t3"));
    EXPECT_EQ(role(QStringLiteral("t3")).slot, QStringLiteral("run:saas:ledger"));
    ASSERT_TRUE(t3->spot);
    EXPECT_EQ(t3->spot->room->key, QStringLiteral("saas:ledger"));
    EXPECT_EQ(t3->color, QStringLiteral("#ffd166"));
    EXPECT_EQ(actor(QStringLiteral("t1"))->color, QStringLiteral("#8fd6ff"));
    // The look is picked by a hash of the key, modulo 8, and so depends on nothing but the key: a
    // task looks the same whenever it comes back.
    EXPECT_EQ(t3->charId, QStringLiteral("tk%1").arg(ov3Fnv(QStringLiteral("t3")) % 8));
    // The mask keeps the low 30 bits of the same hash, so the id is never negative and stays below
    // 2^30.
    EXPECT_EQ(t3->id, static_cast<qint64>(ov3Fnv(QStringLiteral("t3")) & 0x3FFFFFFF));
    EXPECT_TRUE(feed.empty());
    // The result listed at the start is never played.
    layer->apply(vpsDoc({task("t1", "queue"), task("t2", "queue"), task("t3", "running")},
                        {{{"key", "old"}, {"ended", "e1"}, {"outcome", "done"}}}));
    EXPECT_TRUE(feed.empty());
    EXPECT_TRUE(confetti.empty());
}

TEST_F(OfficeV3Tasks, NewTaskRidesInIsAnnouncedAndGoesToItsPlace) {
    // Uses up the silent first placement, so that t9 in the next document counts as new.
    layer->apply(vpsDoc({}));
    layer->apply(vpsDoc({task("t9", "queue", {{"queue_pos", 1}})}));
    const OActorPtr a = actor(QStringLiteral("t9"));
    EXPECT_EQ(role(QStringLiteral("t9")).slot, QStringLiteral("arriving"));
    EXPECT_TRUE(a->arriveLift);
    // The recorder writes out nested lookups: the name parameter is itself the text ov3_team_name
    // with the key in capitals, and r is empty as there is no reason to give. The part after "@"
    // is the line's colour.
    EXPECT_EQ(feed, std::vector<QString>{QStringLiteral("ov3_feed_start{name=ov3_team_name{k=T9},r=} @#ffd166")});
    ASSERT_TRUE(runUntil([&] { return standsAt(a, layer->_waitSpots().seats[0]); }));
    // The slot stays "arriving" during the ride and names the waiting place only afterwards, so it
    // is checked again once t9 has sat down.
    EXPECT_EQ(role(QStringLiteral("t9")).slot, QStringLiteral("wait:0"));
    EXPECT_EQ(a->pose, QStringLiteral("sit"));
}

// The same actor is kept when the state changes; only its goal is new. The task has no work phase,
// so the balloon falls back to reading, and its name "tickets sync" leads it to saas:tickets.
TEST_F(OfficeV3Tasks, QueuedTaskThatStartsRunningReadsAndWalksToItsRoom) {
    layer->apply(vpsDoc({task("t1", "queue", {{"name", "tickets sync"}})}));
    layer->apply(vpsDoc({task("t1", "running", {{"name", "tickets sync"}})}));
    const OActorPtr a = actor(QStringLiteral("t1"));
    EXPECT_EQ(a->balloon, QStringLiteral("▶ ov3_phase_reading"));
    // No frame has run since the apply, so `now` is still the moment the balloon was set and the
    // tolerance only covers rounding.
    EXPECT_NEAR(a->balloonUntil, now + 3, 1e-9);
    EXPECT_EQ(a->state, QStringLiteral("walking"));
    EXPECT_EQ(a->intent->room, QStringLiteral("saas:tickets"));
    ASSERT_TRUE(runUntil([&] {
        return a->state == QLatin1String("arrived") && a->spot && a->spot->room->key == QLatin1String("saas:tickets");
    }));
}

TEST_F(OfficeV3Tasks, EndsDoneFailedAndVanished) {
    // Three ways to end follow from the next document: t1 is listed as done, t2 as failed, and t3
    // appears neither among the tasks nor among the results, which makes it vanished.
    layer->apply(vpsDoc({task("t1", "running"), task("t2", "queue"), task("t3", "queue")}));
    const OActorPtr t1 = actor(QStringLiteral("t1")), t2 = actor(QStringLiteral("t2")), t3 = actor(QStringLiteral("t3"));
    layer->apply(vpsDoc({}, {{{"key", "t1"}, {"ended", "e"}, {"outcome", "done"}},
                                        {{"key", "t2"}, {"ended", "e"}, {"outcome", "failed"}, {"reason", "slot"}}}));
    // Done: balloon, confetti, feed line, a cheer, out 2.6 s later.
    EXPECT_EQ(t1->balloon, QStringLiteral("ov3_done"));
    EXPECT_EQ(t1->balloonIcon, QStringLiteral("ok"));
    ASSERT_EQ(confetti.size(), 1u);
    EXPECT_EQ(std::get<2>(confetti[0]), 70);
    // Holds only before the next frame, while t1 is still where the confetti was thrown.
    EXPECT_EQ(std::get<1>(confetti[0]), t1->y - 20);
    EXPECT_NEAR(role(QStringLiteral("t1")).cheerUntil, now + 2.6, 1e-9);
    // Failed: red, the reason, a "!" note, walking to the hub's last floor place.
    EXPECT_EQ(t2->balloon, QStringLiteral("ov3_fail{r=ov3_reason_slot}"));
    EXPECT_EQ(t2->balloonIcon, QStringLiteral("alert"));
    EXPECT_EQ(t2->color, QStringLiteral("#ff6b5a"));
    ASSERT_FALSE(sim->particles.empty());
    EXPECT_EQ(sim->particles.back().text, QStringLiteral("!"));
    EXPECT_EQ(sim->particles.back().color, QStringLiteral("#ff6b5a"));
    EXPECT_EQ(t2->target, layer->_waitSpots().floor.back());
    // Vanished: straight to the elevator, without a line.
    EXPECT_TRUE(leavingIntent(t3));
    // Two lines for three ends, in the order of the results: t3 has no result, so nothing can be
    // said about it.
    EXPECT_EQ(feed, (std::vector<QString>{QStringLiteral("ov3_feed_done{name=ov3_team_name{k=T1},r=} @#5af27a"),
                                          QStringLiteral("ov3_feed_fail{name=ov3_team_name{k=T2},r=ov3_reason_slot} "
                                                         "@#ff6b5a")}));
    // The slot changes for all three at once, although t1 still cheers and t2 first walks to its
    // floor place. Their old places are therefore no longer held in their names.
    for (const char *k : {"t1", "t2", "t3"})
        EXPECT_EQ(role(QString::fromLatin1(k)).slot, QStringLiteral("leaving"));

    // 2.5 s is just short of the 2.6 s cheer and the next 0.2 s go past it, which pins the start
    // of the walk out to between 2.5 and 2.7 s.
    run(2.5);
    EXPECT_FALSE(leavingIntent(t1));
    run(0.2);
    EXPECT_TRUE(leavingIntent(t1));
    ASSERT_TRUE(runUntil([&] { return t2->state == QLatin1String("arrived") && t2->spot == layer->_waitSpots().floor.back(); }));
    // The 25 s of a failed task count from its arrival at the floor place, not from the failure,
    // so the length of the walk makes no difference. The 30 s limit leaves some room, and 0.2 s
    // allows for four frames of 0.05 s.
    const double arrivedAt = now;
    ASSERT_TRUE(runUntil([&] { return leavingIntent(t2); }, 30));
    EXPECT_NEAR(now - arrivedAt, 25, 0.2);
    ASSERT_TRUE(runUntil([&] { return !inSim(t1) && !inSim(t3); }));
}

// x1 and x2 were never listed as tasks, so they have no actor, yet their results still belong in
// the feed. Applying the same list twice must not repeat them.
TEST_F(OfficeV3Tasks, ResultsAnnouncedOnceAlsoWithoutAnActor) {
    layer->apply(vpsDoc({}));
    const Json recent = {{{"key", "x1"}, {"ended", "e"}, {"outcome", "done"}, {"short", "Nightly"}},
                         {{"key", "x2"}, {"ended", "e"}, {"outcome", "stopped"}}};
    layer->view = QStringLiteral("full");
    layer->apply(vpsDoc({}, recent));
    layer->apply(vpsDoc({}, recent));
    // The name comes from the key, X1, although a short text is given. An outcome of "stopped" is
    // reported like a failure, and without a reason r stays empty.
    EXPECT_EQ(feed, (std::vector<QString>{QStringLiteral("ov3_feed_done{name=ov3_team_name{k=X1},r=} @#5af27a"),
                                          QStringLiteral("ov3_feed_fail{name=ov3_team_name{k=X2},r=} @#ff6b5a")}));
    // A done task gets confetti only where an actor stands, and x1 has none.
    EXPECT_TRUE(confetti.empty());
}

// The second document has an empty task list too, which would normally send t1 away. The
// `available` flag has to be looked at before the list, so that a feed that is down does not empty
// the office.
TEST_F(OfficeV3Tasks, UnavailableDocumentLeavesEveryTaskAsItIs) {
    layer->apply(vpsDoc({task("t1", "queue")}));
    layer->apply({{"vps", {{"available", false}, {"tasks", Json::array()}}}});
    EXPECT_FALSE(role(QStringLiteral("t1")).leaving);
    // The unavailable document is still stored, so the layer's users can see that the feed is
    // down.
    EXPECT_EQ(layer->vps["available"], false);
}

TEST_F(OfficeV3Tasks, WaitingPlacesSofasThenFloorPlaces) {
    // Six sofas in the demo hub: index 5 takes the last sofa, index 7 floor place 1.
    List tasks;
    // The temporary string lives until the end of the whole expression and task() copies the key
    // into the Json, so the pointer from c_str() is not used after its string is gone.
    for (int i = 0; i < 8; ++i)
        tasks.push_back(task(("w" + std::to_string(i)).c_str(), "queue", {{"queue_pos", i}}));
    layer->apply(vpsDoc(tasks));
    const OV3HubSpots &hub = layer->_waitSpots();
    ASSERT_EQ(hub.seats.size(), 6u);
    EXPECT_TRUE(standsAt(actor(QStringLiteral("w5")), hub.seats[5]));
    EXPECT_TRUE(standsAt(actor(QStringLiteral("w6")), hub.floor[0]));
    // Places past the sofas continue on the floor from 0: index 7 minus 6 sofas gives floor place
    // 1.
    EXPECT_TRUE(standsAt(actor(QStringLiteral("w7")), hub.floor[1]));
    EXPECT_EQ(actor(QStringLiteral("w7"))->pose, QStringLiteral("stand"));
}

// The latest moment at which a task can be taken back: it has already reached the exit and waits
// to go. The same actor has to turn round, not a second one ride in.
TEST_F(OfficeV3Tasks, TakenBackAtTheExitElevatorStays) {
    layer->apply(vpsDoc({task("t1", "queue")}));
    const OActorPtr a = actor(QStringLiteral("t1"));
    layer->apply(vpsDoc({}));
    ASSERT_TRUE(runUntil([&] { return a->goneAt > 0; }));
    layer->apply(vpsDoc({task("t1", "queue")}));
    EXPECT_FALSE(role(QStringLiteral("t1")).leaving);
    // Both marks of the exit are cleared by the apply itself, before a frame runs.
    EXPECT_EQ(a->goneAt, 0);
    EXPECT_FALSE(a->exitLift);
    // Lets time pass after the return, so that a departure that had not been called off would show
    // as the actor missing from the simulation.
    run(5);
    EXPECT_TRUE(inSim(a));
    EXPECT_TRUE(runUntil([&] { return standsAt(a, layer->_waitSpots().seats[0]); }));
}

// t1 is dropped from the document before it has left the elevator, so the end meets an actor that
// is still arriving. It has to be gone within the 60 s that runUntil allows by default.
TEST_F(OfficeV3Tasks, EndedWhileRidingInGoesStraightBackOut) {
    layer->apply(vpsDoc({}));
    layer->apply(vpsDoc({task("t1", "queue")}));
    const OActorPtr a = actor(QStringLiteral("t1"));
    ASSERT_TRUE(a->arriveLift);
    layer->apply(vpsDoc({}));
    ASSERT_TRUE(runUntil([&] { return !inSim(a); }));
}

TEST_F(OfficeV3Tasks, RoomForTask) {
    build(v3_test::layoutWithProducts({"ledger", "field_service", "revave", "revave_home", "kyoto"}));
    // Case does not matter, and the words of a key may be joined by nothing, one space, a hyphen
    // or an underscore, but not by "+" or two spaces. A name that finds nothing hands over to
    // work.project and then to title; an empty project is passed over. "revave core" goes to
    // dept:15 even though a room for revave exists, and a task without any text goes there too.
    const struct {
        Json task;
        const char *room;
    } cases[] = {
        {{{"name", "Ledger import"}}, "saas:ledger"},
        {{{"name", "FIELD SERVICE rollout"}}, "saas:field_service"},
        {{{"name", "field-service hotfix"}}, "saas:field_service"},
        {{{"name", "field_service"}}, "saas:field_service"},
        {{{"name", "Lēdger"}}, "dept:15"},
        {{{"name", "Fīeld"}, {"title", "ledger"}}, "saas:ledger"},
        {{{"name", "x"}, {"work", {{"project", "field service"}}}, {"title", "ledger"}}, "saas:field_service"},
        {{{"name", "x"}, {"work", {{"project", ""}}}, {"title", "ledger"}}, "saas:ledger"},
        {{{"name", "revave core"}}, "dept:15"},
        {{{"name", "RevaveHome app"}}, "saas:revave_home"},
        {{{"title", "revave-home"}}, "saas:revave_home"},
        {{{"title", "revave_home"}}, "saas:revave_home"},
        {{{"title", "revave home"}}, "saas:revave_home"},
        {{{"title", "revave+home"}}, "dept:15"},
        {{{"title", "revave  home"}}, "dept:15"},
        {{{"name", "Kyōto app"}}, "saas:kyoto"},
        {Json::object(), "dept:15"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(layer->roomForTask(c.task), QString::fromLatin1(c.room)) << c.task.dump();
    // Without the home edition's room, its words find nothing.
    build(v3_test::layoutWithProducts({"ledger"}));
    EXPECT_EQ(layer->roomForTask({{"title", "revave home"}}), QStringLiteral("dept:15"));
}

TEST_F(OfficeV3Tasks, PhaseColours) {
    // A running task without a phase takes the reading colour. Anything that is neither running
    // nor queued gets the red, a task without a state included.
    const struct {
        Json task;
        const char *colour;
    } cases[] = {
        {{{"state", "running"}, {"work", {{"phase", "editing"}}}}, "#ff9f43"},
        {{{"state", "running"}, {"work", {{"phase", "reading"}}}}, "#ffd166"},
        {{{"state", "running"}}, "#ffd166"},
        {{{"state", "queue"}}, "#8fd6ff"},
        {{{"state", "quota"}}, "#ff6b5a"},
        {Json::object(), "#ff6b5a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(layer->phaseColor(c.task), QString::fromLatin1(c.colour)) << c.task.dump();
}

// ---------------------------------------------------------------------------
// Build servers

Json buildsDoc(List machines, Json queues = Json::object(), List recent = {}) {
    // Wrapping a List in Json() makes an empty one an empty array rather than null, so the
    // document says that nothing is there. `queues` is an object of named lists, such as a "build"
    // list.
    return {{"builds",
             {{"available", true}, {"machines", Json(machines)}, {"queues", std::move(queues)},
              {"recent", Json(recent)}}}};
}

// The label is derived from the key, "m1" giving "Mac m1", which lets a test check that a worker
// carries its machine's label.
Json machine(const char *key, List running, List emulators = {}) {
    return {{"key", key}, {"label", std::string("Mac ") + key}, {"running", Json(running)},
            {"emulators", Json(emulators)}};
}

class OfficeV3Builds : public V3Fixture {};

// Two builds and two emulators compete for three places. Builds are seated first, so b1, b2 and e1
// get spots 0 to 2 and e2 has no actor at all.
TEST_F(OfficeV3Builds, BenchShowsAtMostThreeWorkersBuildsFirst) {
    layer->apply(buildsDoc({machine("m1", {{{"key", "b1"}}, {{"key", "b2"}}}, {{{"key", "e1"}}, {{"key", "e2"}}})}));
    const OV3Bench &bench = layer->benches[0];
    EXPECT_TRUE(standsAt(actor(QStringLiteral("b1")), bench.spots[0]));
    EXPECT_TRUE(standsAt(actor(QStringLiteral("b2")), bench.spots[1]));
    EXPECT_TRUE(standsAt(actor(QStringLiteral("e1")), bench.spots[2]));
    EXPECT_FALSE(actor(QStringLiteral("e2")));
    EXPECT_EQ(actor(QStringLiteral("b1"))->pose, QStringLiteral("type"));
    EXPECT_EQ(actor(QStringLiteral("e1"))->pose, QStringLiteral("stand"));
    EXPECT_EQ(actor(QStringLiteral("e1"))->color, QStringLiteral("#7dd3fc"));
    EXPECT_EQ(actor(QStringLiteral("b1"))->color, QStringLiteral("#ff9f43"));
    // b7 gets the same slot in a later test, as the first worker of the same bench: the slot names
    // the place, not the build.
    EXPECT_EQ(role(QStringLiteral("b1")).slot, QStringLiteral("build:1:42"));
    EXPECT_EQ(role(QStringLiteral("b1")).data["mlabel"], "Mac m1");
    EXPECT_EQ(actor(QStringLiteral("e1"))->charId, QStringLiteral("em%1").arg(ov3Fnv(QStringLiteral("e1")) % 2));
    // Machines take the benches in list order; a bench without a machine stays unassigned.
    EXPECT_EQ(layer->benches[0].machine->at("key"), "m1");
    EXPECT_FALSE(layer->benches[1].machine);
    EXPECT_TRUE(feed.empty());
}

// Ten builds are queued for eight places, so q8 and q9 get no actor. The second half follows q0
// from the queue to a bench and checks that it remains the same actor.
TEST_F(OfficeV3Builds, QueueHeadThenStartsRunning) {
    Json queue = Json::array();
    for (int i = 0; i < 10; ++i)
        queue.push_back({{"key", "q" + std::to_string(i)}, {"pos", i + 1}});
    layer->apply(buildsDoc({}, {{"build", queue}}));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(standsAt(actor(QStringLiteral("q%1").arg(i)), layer->queueSpots[static_cast<std::size_t>(i)]))
            << i;
    EXPECT_FALSE(actor(QStringLiteral("q8")));
    EXPECT_FALSE(actor(QStringLiteral("q9")));
    const OActorPtr head = actor(QStringLiteral("q0"));
    EXPECT_EQ(head->dir, QStringLiteral("down"));
    EXPECT_EQ(head->color, QStringLiteral("#8fd6ff"));
    // One frame runs before the place number over the head is checked. The balloon has to be gone
    // right after the next apply, without waiting for a frame.
    frame();
    EXPECT_EQ(head->balloon, QStringLiteral("#1"));
    // Copied by value, because the actor is about to change from a queued to a running build and
    // its look has to survive that.
    const QString charId = *head->charId;

    // The builds left keep their old `pos`, so q1 still says 2. It moves up to the first place all
    // the same: places follow the order of the list.
    queue.erase(queue.begin());
    layer->apply(buildsDoc({machine("m1", {{{"key", "q0"}, {"step", "link"}}})}, {{"build", queue}}));
    EXPECT_FALSE(head->balloon);
    EXPECT_EQ(role(QStringLiteral("q0")).kind, QStringLiteral("build"));
    EXPECT_EQ(*head->charId, charId);
    EXPECT_EQ(head->state, QStringLiteral("walking"));
    ASSERT_TRUE(runUntil([&] { return standsAt(head, layer->benches[0].spots[0]); }));
    EXPECT_EQ(head->pose, QStringLiteral("type"));
    EXPECT_EQ(head->dir, QStringLiteral("up"));
    // The queue moved up: q1 is the head now.
    EXPECT_TRUE(runUntil([&] { return standsAt(actor(QStringLiteral("q1")), layer->queueSpots[0]); }));
}

TEST_F(OfficeV3Builds, NewBuildRidesInAnnouncedAndWalksToItsBench) {
    layer->apply(buildsDoc({}));
    layer->apply(buildsDoc({machine("m1", {{{"key", "b7"}, {"name", "ledger-web"}}})}));
    const OActorPtr a = actor(QStringLiteral("b7"));
    EXPECT_TRUE(a->arriveLift);
    // A build holds its bench slot from the start of the ride, unlike a new task, whose slot is
    // "arriving". `pending` tells that it has not taken the place yet.
    EXPECT_EQ(role(QStringLiteral("b7")).slot, QStringLiteral("build:1:42"));
    EXPECT_TRUE(role(QStringLiteral("b7")).pending);
    EXPECT_EQ(feed, std::vector<QString>{QStringLiteral("ov3_feed_build_start{name=ov3_b_builder B7,r=} @#ff9f43")});
    ASSERT_TRUE(runUntil([&] { return standsAt(a, layer->benches[0].spots[0]); }));
    EXPECT_EQ(a->pose, QStringLiteral("type"));
}

TEST_F(OfficeV3Builds, EndsOkFailedAndVanished) {
    // b0 is already among the results of the first document, so it counts as known and adds no
    // line when the second document lists it again.
    layer->apply(buildsDoc({machine("m1", {{{"key", "b1"}}, {{"key", "b2"}}, {{"key", "b3"}}})},
                           Json::object(), {{{"key", "b0"}, {"ended", "e"}, {"ok", true}}}));
    const OActorPtr b1 = actor(QStringLiteral("b1")), b2 = actor(QStringLiteral("b2")), b3 = actor(QStringLiteral("b3"));
    // b1 ends well, b2 fails, and b3 is neither running nor among the results, so it leaves at
    // once without a line.
    layer->apply(buildsDoc({machine("m1", {})}, Json::object(),
                           {{{"key", "b0"}, {"ended", "e"}, {"ok", true}},
                            {{"key", "b1"}, {"ended", "e"}, {"ok", true}},
                            {{"key", "b2"}, {"ended", "e"}, {"ok", false}, {"reason", "tests"}}}));
    EXPECT_EQ(b1->balloon, QStringLiteral("ov3_b_done"));
    ASSERT_EQ(confetti.size(), 1u);
    EXPECT_EQ(std::get<2>(confetti[0]), 60);
    EXPECT_EQ(b2->balloon, QStringLiteral("ov3_b_failed"));
    EXPECT_EQ(b2->color, QStringLiteral("#ff6b5a"));
    EXPECT_EQ(sim->particles.back().text, QStringLiteral("!"));
    EXPECT_TRUE(leavingIntent(b3));
    EXPECT_EQ(feed, (std::vector<QString>{
                        QStringLiteral("ov3_feed_build_done{name=ov3_b_builder B1,r=} @#5af27a"),
                        QStringLiteral("ov3_feed_build_fail{name=ov3_b_builder B2,r=ov3_reason_tests} @#ff6b5a"),
                    }));
    // After 2.7 s the finished b1 is on its way out, while the failed b2 has not moved. Unlike a
    // failed task, a failed build does not walk to the hub.
    run(2.7);
    EXPECT_TRUE(leavingIntent(b1));
    EXPECT_FALSE(leavingIntent(b2));
    EXPECT_TRUE(standsAt(b2, layer->benches[0].spots[1]));  // stays at its place meanwhile
    // 2.7 + 12.4 makes 15.1 s since the failure, by which time b2 has to be leaving as well.
    run(12.4);
    EXPECT_TRUE(leavingIntent(b2));
}

// Tasks, builds and clients share one actor map. A builds section without any lists must therefore
// end only builds, and not treat t1 and c1 as vanished because it does not name them.
TEST_F(OfficeV3Builds, NeverEndsTasksOrClients) {
    layer->apply({{"vps", {{"available", true}, {"tasks", Json::array({task("t1", "queue")})}}},
                  {"reception", {{"available", true}, {"waiting", {{{"key", "c1"}}}}}}});
    layer->apply({{"vps", {{"available", true}, {"tasks", Json::array({task("t1", "queue")})}}},
                  {"reception", {{"available", true}, {"waiting", {{{"key", "c1"}}}}}},
                  {"builds", {{"available", true}}}});
    EXPECT_FALSE(role(QStringLiteral("t1")).leaving);
    EXPECT_FALSE(role(QStringLiteral("c1")).leaving);
}

TEST_F(OfficeV3Builds, TakenBackAtTheExitElevatorStays) {
    layer->apply(buildsDoc({machine("m1", {{{"key", "b1"}}})}));
    const OActorPtr a = actor(QStringLiteral("b1"));
    // The machine stays listed with nothing running, so b1 is gone without a result and leaves
    // directly.
    layer->apply(buildsDoc({machine("m1", {})}));
    ASSERT_TRUE(runUntil([&] { return a->goneAt > 0; }));
    layer->apply(buildsDoc({machine("m1", {{{"key", "b1"}}})}));
    EXPECT_EQ(a->goneAt, 0);
    EXPECT_FALSE(a->exitLift);
    run(5);
    EXPECT_TRUE(inSim(a));
    EXPECT_TRUE(runUntil([&] { return standsAt(a, layer->benches[0].spots[0]); }));
}

// ---------------------------------------------------------------------------
// Reception

Json receptionDoc(List serving, List waiting, int total = 0, Json extra = Json::object()) {
    // `total` is the count the feed reports and need not match the length of `waiting`, so a test
    // can let the queue grow without listing any client. `extra` is merged last, to add members
    // such as "attendants".
    Json r = {{"available", true}, {"serving", Json(serving)}, {"waiting", Json(waiting)},
              {"totals", {{"waiting", total}}}};
    r.update(extra);
    return {{"reception", r}};
}

Json client(const char *key, Json extra = Json::object()) {
    Json c = {{"key", key}};
    c.update(extra);
    return c;
}

class OfficeV3Reception : public V3Fixture {};

TEST_F(OfficeV3Reception, FirstDocumentPlacesEveryoneAtOnce) {
    Json doc = receptionDoc({client("s1")}, {client("w1"), client("w2", {{"pos", 7}})}, 2);
    // A sale already listed in the first document is only marked as seen, so it must not be played
    // then or later.
    doc["fronts"] = {{"available", true}, {"flash", {{{"key", "f1"}, {"room", "saas:ledger"}}}}};
    layer->apply(doc);
    // The two attendants are there although the document does not name any.
    ASSERT_EQ(layer->attendants.size(), 2u);
    const OActorPtr a35 = *layer->attendants.find(35), a120 = *layer->attendants.find(120);
    EXPECT_EQ(a35->charId, QStringLiteral("ra35"));
    EXPECT_EQ(a120->charId, QStringLiteral("ra120"));
    EXPECT_EQ(std::pair(a35->x, a35->y), std::pair(1112.0, 134.0));
    EXPECT_EQ(a120->name, QStringLiteral("ZELTO AI"));
    EXPECT_EQ(a35->pose, QStringLiteral("sit"));
    EXPECT_EQ(a35->color, QStringLiteral("#c47dff"));
    // Attendants live in their own map by number, so the search for vanished clients does not come
    // across them.
    EXPECT_FALSE(layer->actors.contains(QStringLiteral("att35")));
    EXPECT_TRUE(standsAt(actor(QStringLiteral("s1")), layer->serveSpots[0]));
    EXPECT_TRUE(standsAt(actor(QStringLiteral("w1")), layer->seatSpots[0]));
    EXPECT_TRUE(standsAt(actor(QStringLiteral("w2")), layer->seatSpots[1]));
    EXPECT_EQ(actor(QStringLiteral("w1"))->pose, QStringLiteral("sit"));
    EXPECT_EQ(role(QStringLiteral("w1")).pos, 1);
    // A given `pos` is kept as the number, but the sofa goes by the index: w2 has pos 7 and sits
    // on sofa 1. Without a `pos` the number is the index plus one, as for w1.
    EXPECT_EQ(role(QStringLiteral("w2")).pos, 7);
    EXPECT_EQ(actor(QStringLiteral("s1"))->color, QStringLiteral("#5af27a"));
    EXPECT_EQ(actor(QStringLiteral("w1"))->color, QStringLiteral("#8fd6ff"));
    EXPECT_FALSE(a35->balloon);  // no bell
    EXPECT_TRUE(flashes.empty());
    EXPECT_TRUE(layer->flashSeen.contains(QStringLiteral("f1")));
    EXPECT_TRUE(feed.empty());
    EXPECT_EQ(layer->lastWaiting, 2);
}

TEST_F(OfficeV3Reception, AttendantsListedLaterAreAddedNeverRemoved) {
    layer->apply(receptionDoc({}, {}));
    layer->apply(receptionDoc({}, {}, 0, {{"attendants", {7, 35}}}));
    // 35 is already there, so the list {7, 35} adds one attendant to the first two.
    EXPECT_EQ(layer->attendants.size(), 3u);
    const OActorPtr a7 = *layer->attendants.find(7);
    // 7 gets the look of 120 and the same position as 35.
    EXPECT_EQ(a7->charId, QStringLiteral("ra120"));
    EXPECT_EQ(std::pair(a7->x, a7->y), std::pair(1112.0, 134.0));
    layer->apply(receptionDoc({}, {}, 0, {{"attendants", Json::array()}}));
    EXPECT_EQ(layer->attendants.size(), 3u);
}

TEST_F(OfficeV3Reception, ServedClientWalksToTheCounterAndRingsTheBell) {
    layer->apply(receptionDoc({}, {client("w1"), client("w2")}));
    // w1 moves to the other list but keeps its actor, which makes w2 the first waiting client and
    // sends it from sofa 1 to sofa 0. Both walk during the same frames, and w2 has to be seated by
    // the time w1 reaches the counter.
    layer->apply(receptionDoc({client("w1")}, {client("w2")}));
    const OActorPtr w1 = actor(QStringLiteral("w1"));
    EXPECT_EQ(w1->color, QStringLiteral("#5af27a"));
    const OActorPtr a35 = *layer->attendants.find(35);
    EXPECT_EQ(a35->balloon, QStringLiteral("ov3_recep_call"));
    EXPECT_NEAR(a35->balloonUntil, now + 4, 1e-9);
    ASSERT_TRUE(runUntil([&] { return standsAt(w1, layer->serveSpots[0]); }));
    EXPECT_EQ(w1->dir, QStringLiteral("up"));
    // The second waiting client keeps sofa 0 of its index.
    EXPECT_TRUE(standsAt(actor(QStringLiteral("w2")), layer->seatSpots[0]));
}

// Being served wins over waiting, so c1 gets one actor and its sofa stays empty: the others do not
// move up.
TEST_F(OfficeV3Reception, ClientInBothListsStandsAtTheCounterOnly) {
    layer->apply(receptionDoc({client("c1")}, {client("c1"), client("c2")}));
    EXPECT_TRUE(standsAt(actor(QStringLiteral("c1")), layer->serveSpots[0]));
    EXPECT_TRUE(role(QStringLiteral("c1")).serving);
    // c2 keeps its own index (1) in the waiting list.
    EXPECT_TRUE(standsAt(actor(QStringLiteral("c2")), layer->seatSpots[1]));
    EXPECT_EQ(role(QStringLiteral("c2")).pos, 2);
}

TEST_F(OfficeV3Reception, MoreWaitingThanPlacesGetNoActor) {
    List waiting;
    for (int i = 0; i < 18; ++i)
        waiting.push_back(client(("w" + std::to_string(i)).c_str()));
    // w0 to w7 have sofas and w8 to w15 stand, which makes 16 places; the last two of the 18
    // clients get no actor.
    layer->apply(receptionDoc({}, waiting));
    EXPECT_TRUE(standsAt(actor(QStringLiteral("w8")), layer->standSpots[0]));
    EXPECT_EQ(actor(QStringLiteral("w8"))->pose, QStringLiteral("stand"));
    EXPECT_TRUE(actor(QStringLiteral("w15")));
    EXPECT_FALSE(actor(QStringLiteral("w16")));
    EXPECT_FALSE(actor(QStringLiteral("w17")));
}

// Traced through the totals: 3 is the silent start, 4 is announced, 2 is lower and only
// remembered, and the 9 of the unavailable document is ignored. The last 3 is more than 2 and is
// announced again, though 4 had been reached before.
TEST_F(OfficeV3Reception, QueueGrowthIsAnnouncedOnly) {
    layer->apply(receptionDoc({}, {}, 3));
    layer->apply(receptionDoc({}, {}, 4));
    layer->apply(receptionDoc({}, {}, 2));
    layer->apply({{"reception", {{"available", false}, {"totals", {{"waiting", 9}}}}}});
    EXPECT_EQ(layer->lastWaiting, 2);
    layer->apply(receptionDoc({}, {}, 3));
    EXPECT_EQ(feed, (std::vector<QString>{QStringLiteral("ov3_feed_recep{n=4} @#8fd6ff"),
                                          QStringLiteral("ov3_feed_recep{n=3} @#8fd6ff")}));
}

TEST_F(OfficeV3Reception, SaleFlashesPlayOnceInTheirRoom) {
    layer->apply({{"fronts", {{"available", true}}}});
    const Json flash = {{"available", true},
                        {"flash",
                         {{{"key", "f1"}, {"room", "saas:ledger"}, {"product", "Ledger"}, {"amount", 12000}},
                          {{"key", "f2"}, {"room", "nowhere"}}}}};
    layer->apply({{"fronts", flash}});
    // The same keys a second time must not flash again, so the count below stays at two.
    layer->apply({{"fronts", flash}});
    ASSERT_EQ(flashes.size(), 2u);
    EXPECT_EQ(flashes[0].room, QStringLiteral("saas:ledger"));
    EXPECT_EQ(flashes[0].product, QStringLiteral("Ledger"));
    EXPECT_EQ(flashes[0].amount, 12000);
    // A room that does not exist falls back to dept:15, so the flash still has a place to play.
    EXPECT_EQ(flashes[1].room, QStringLiteral("dept:15"));
    EXPECT_EQ(flashes[1].product, QString());
    // A missing amount stays empty and does not turn into 0, which would read as a sale worth
    // nothing.
    EXPECT_FALSE(flashes[1].amount);
    // Without a receiver a flash is only recorded.
    layer->onFlash = nullptr;
    layer->apply({{"fronts", {{"available", true}, {"flash", {{{"key", "f3"}}}}}}});
    EXPECT_TRUE(layer->flashSeen.contains(QStringLiteral("f3")));
}

TEST_F(OfficeV3Reception, DoneClientWavesThenLeaves) {
    layer->apply(receptionDoc({client("s1")}, {}));
    const OActorPtr s1 = actor(QStringLiteral("s1"));
    layer->apply(receptionDoc({}, {}));
    EXPECT_EQ(s1->balloon, QStringLiteral("👋"));
    EXPECT_EQ(s1->balloonIcon, QStringLiteral("ok"));
    EXPECT_NEAR(s1->balloonUntil, now + 3, 1e-9);
    // Still waving after 1.1 s and walking out after 1.3 s, so the walk starts in between.
    run(1.1);
    EXPECT_FALSE(leavingIntent(s1));
    run(0.2);
    EXPECT_TRUE(leavingIntent(s1));
    ASSERT_TRUE(runUntil([&] { return !inSim(s1); }));
    // Gone from the simulation: dropped from the layer at the next apply.
    layer->apply(receptionDoc({}, {}));
    EXPECT_FALSE(actor(QStringLiteral("s1")));
}

TEST_F(OfficeV3Reception, NewClientRidesInAndTakesItsPlace) {
    layer->apply(receptionDoc({}, {}));
    layer->apply(receptionDoc({client("s1")}, {}));
    const OActorPtr s1 = actor(QStringLiteral("s1"));
    EXPECT_TRUE(s1->arriveLift);
    EXPECT_TRUE(role(QStringLiteral("s1")).pending);
    // The attendant calls as soon as the document arrives, while s1 is still in the elevator.
    EXPECT_EQ((*layer->attendants.find(35))->balloon, QStringLiteral("ov3_recep_call"));
    ASSERT_TRUE(runUntil([&] { return standsAt(s1, layer->serveSpots[0]); }));
    EXPECT_EQ(role(QStringLiteral("s1")).slot, QStringLiteral("70:10"));
}

TEST_F(OfficeV3Reception, TakenBackAtTheExitElevatorStays) {
    layer->apply(receptionDoc({}, {client("w1")}));
    const OActorPtr a = actor(QStringLiteral("w1"));
    layer->apply(receptionDoc({}, {}));
    ASSERT_TRUE(runUntil([&] { return a->goneAt > 0; }));
    layer->apply(receptionDoc({}, {client("w1")}));
    EXPECT_FALSE(role(QStringLiteral("w1")).leaving);
    // The balloon of the goodbye has to go as well, since the client is waiting again.
    EXPECT_FALSE(a->balloon);
    EXPECT_EQ(a->goneAt, 0);
    EXPECT_FALSE(a->exitLift);
    run(5);
    EXPECT_TRUE(inSim(a));
    EXPECT_TRUE(runUntil([&] { return standsAt(a, layer->seatSpots[0]); }));
}

TEST_F(OfficeV3Reception, UnavailableChangesNothing) {
    layer->apply(receptionDoc({}, {client("w1")}, 1));
    // Without the `available` check, the missing waiting list would send w1 away and the missing
    // total would reset the count.
    layer->apply({{"reception", {{"available", false}}}});
    EXPECT_FALSE(role(QStringLiteral("w1")).leaving);
    EXPECT_EQ(layer->lastWaiting, 1);
    // Text where an attendant's number belongs makes the whole apply throw; the entry is not
    // skipped.
    EXPECT_THROW(layer->apply(receptionDoc({}, {}, 0, {{"attendants", {"x"}}})),
                 OfficeFormatError);
}

} // namespace
} // namespace orvane_sales_design_tv

namespace orvane_sales_design_tv {
namespace {

// ---------------------------------------------------------------------------
// A long run: documents every 5 s in which tasks, builds and clients come,
// move on and go at random (seeded); once everything has gone, every layer
// actor but the attendants leaves the office.

class OfficeV3Soak : public V3Fixture {};

TEST_F(OfficeV3Soak, EverythingThatCameLeavesAgain) {
    // A fixed seed gives the same numbers on each run. The plain remainder in `pick` keeps it so
    // across standard libraries, whose distributions may differ.
    std::mt19937 rnd(20261217);
    // Gives 0 to n - 1; n has to be positive, since it is the divisor.
    const auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
    const char *states[] = {"queue", "running", "quota", "paused"};
    const char *products[] = {"ledger sync", "fleet app", "tickets", "misc"};
    // The same few keys are drawn anew for each document, so entries come back, change state and
    // disappear at odd moments. With `empty` the lists are empty but the sections stay available,
    // which tells the layer that everything has gone.
    const auto doc = [&](bool empty) {
        List tasks, recent, running, emus, queue, serving, waiting;
        if (!empty) {
            // A task is listed in two of three cases; the rest is split evenly between a result
            // and no mention. `ended` is one of three values, so a key can return with the same
            // end or with another.
            for (int i = 0; i < 12; ++i)
                if (pick(3) > 0)
                    tasks.push_back(task(("t" + std::to_string(i)).c_str(), states[pick(4)],
                                         {{"name", products[pick(4)]}, {"queue_pos", pick(5)}}));
                else if (pick(2))
                    recent.push_back({{"key", "t" + std::to_string(i)}, {"ended", std::to_string(pick(3))},
                                      {"outcome", pick(2) ? "done" : "failed"}});
            // Each build is running, an emulator, queued or absent with equal chance, so the same
            // key can also change its kind from one document to the next.
            for (int i = 0; i < 6; ++i)
                switch (pick(4)) {
                case 0: running.push_back({{"key", "b" + std::to_string(i)}}); break;
                case 1: emus.push_back({{"key", "b" + std::to_string(i)}, {"booting", pick(2) == 1}}); break;
                case 2: queue.push_back({{"key", "b" + std::to_string(i)}}); break;
                default: break;
                }
            for (int i = 0; i < 10; ++i)
                switch (pick(3)) {
                case 0: serving.push_back(client(("c" + std::to_string(i)).c_str())); break;
                case 1: waiting.push_back(client(("c" + std::to_string(i)).c_str())); break;
                default: break;
                }
        }
        Json d = vpsDoc(tasks, recent);
        // The three sections have different top-level names, so update() joins them without
        // replacing any.
        d.update(buildsDoc({machine("m1", running, emus)}, {{"build", Json(queue)}}));
        d.update(receptionDoc(serving, waiting, static_cast<int>(waiting.size())));
        return d;
    };
    for (int i = 0; i < 30; ++i) {
        layer->apply(doc(false));
        // 50 frames of 0.1 s; the 30 documents together cover 150 s.
        run(5, 0.1);
    }
    // Low bounds that only make sure the random run did bring announcements and successful ends;
    // the real check is the clearing out below.
    EXPECT_GT(feed.size(), 20u);
    EXPECT_FALSE(confetti.empty());
    layer->apply(doc(true));
    // Looks at the simulation and not at the layer's map, because the layer keeps an actor that
    // has left until the next apply. The limit is 120 s, as a failed task alone waits 25 s at its
    // floor place before going.
    EXPECT_TRUE(runUntil(
        [&] {
            for (const auto &[key, a] : layer->actors)
                if (inSim(a))
                    return false;
            return true;
        },
        120, 0.1));
    // Applied once more only to let the layer drop the actors that have left the simulation.
    layer->apply(doc(true));
    EXPECT_TRUE(layer->actors.empty());
    // The simulation must not keep a task for an actor that is gone, so exactly one per attendant
    // is left.
    EXPECT_EQ(sim->tasks.size(), layer->attendants.size());
}

} // namespace
} // namespace orvane_sales_design_tv
