// The decisions of people and agents over live and world documents, the
// rooms they map to, factory roles and visits, and the age of a server
// timestamp, on a fake clock and in machine zones far from Japan.

#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"

#include "testing/fixtures.h"
#include "testing/scoped_tz.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace orvane_sales_design_tv {
namespace {

// 2026-01-15 10:00 UTC, 19:00 in Japan.
class OfficeDecide : public testing_support::FakeClockTest {
protected:
    // The base SetUp runs first so that the clock is already faked when the world and the sim are
    // built. Each test gets its own pair, and the fixed seed 1 keeps random choices repeatable.
    void SetUp() override {
        FakeClockTest::SetUp();
        world = buildWorld(sim_test::demoLayout());
        sim = std::make_unique<OSim>(*world, std::make_unique<OSeededRandom>(1));
    }

    // Back-office time `seconds` ago, as the server writes it.
    QString jst(double seconds) const {
        // The zone is a fixed offset of 9 hours, so the machine's zone plays no part. The text
        // carries no offset and no fraction of a second: jst(2700) at 19:00:00 gives "2026-01-15
        // 18:15:00".
        return clock.wallNow()
            .toTimeZone(QTimeZone(9 * 3600))
            .addMSecs(static_cast<qint64>(-seconds * 1000))
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Fractions of a minute survive as seconds, which the limit cases need: 45.5 minutes is 2730
    // seconds and gives 18:14:30. A std::string is returned because it goes straight into Json.
    std::string jstMin(double minutes) const { return jst(minutes * 60).toStdString(); }

    // Gives null for a room without spots, so a mistyped room name in a table shows up as a
    // missing home.
    OSpot *firstSpot(const char *room) const {
        const auto &list = sim->spotsIn(QString::fromLatin1(room));
        return list.empty() ? nullptr : list.front();
    }

    // The sim works on this world by reference, so the world must outlive it. Members are
    // destroyed in reverse order, which makes the order of these two declarations matter.
    std::unique_ptr<OWorld> world;
    std::unique_ptr<OSim> sim;
};

// Switches the factory on without a roles map or visits, so a person's role comes from the
// department: 1 is the floor, others are the office.
const Json factoryOn = Json{{"available", true}};

// Source and scheduled are left out of the record unless asked for. Their absence is what makes a
// lunch or break personal; either mark alone keeps a worker at the station.
Json attendance(const char *state, const char *source = nullptr, bool scheduled = false) {
    Json a{{"state", state}};
    if (source)
        a["source"] = source;
    if (scheduled)
        a["scheduled"] = true;
    return a;
}

// Flattens an intent into one line, so a table row can state it whole. The third field is the
// room, "-" when unset, and a fourth "fab" is the atFab flag. In "patrol | patrol | fab" the fab
// is therefore the room and the flag is off.
std::string describe(const OIntent &i) {
    return i.kind.toStdString() + " | " + i.key.toStdString() + " | " + (i.room ? i.room->toStdString() : "-") +
           (i.atFab ? " | fab" : "");
}

// The rules are tried in the order of the numbered groups and the first match wins, so many rows
// also fit a later rule. The worker at the station belongs to department 1 and would get fabidle
// if the station rule did not come first.
TEST_F(OfficeDecide, PersonRulesInOrder) {
    struct Case {
        const char *name;
        qint64 id;
        Json data;
        // Without a value there is no world document at all, which is a different state from a
        // document whose factory has failed.
        std::optional<Json> factory;  // the world document's "factory"
        std::optional<Json> worker;   // the person's factory-worker record
        // The home only matters once no earlier rule has picked a room. The patrolling lead and
        // the waiting floor worker both have a home in the hub and still go elsewhere.
        const char *home;             // room of the home spot, or none
        std::string expected;
    };
    // The ticket id ends up in the intent key, as in fab:corte_laser:77. A record without a ticket
    // puts 0 there.
    const Json atLaser{{"process", "corte_laser"}, {"ticket", {{"id", 77}}}};
    const Json dept1{{"department_id", 1}, {"attendance", attendance("working")}};
    // The base is taken by value, so dept1 stays unchanged for the rows that follow.
    const auto with = [](Json base, const char *key, Json v) {
        base[key] = std::move(v);
        return base;
    };
    // Roles are keyed by the person's id as text. Once this map exists the department no longer
    // counts: person 32 is not in it and is treated as office despite department 1.
    const Json lead{{"available", true}, {"roles", {{"30", {{"kind", "lead"}}}, {"31", {{"kind", "office"}}}}}};
    // Person 41 covers both fallbacks of a visit: a process without a station leads to the whole
    // fab, and a missing reason leaves the key ending in a colon, "fabvisit:fab:".
    const Json visits{{"available", true},
                      {"visits", {{"40", {{"process", "dobra"}, {"reason", "audit"}}}, {"41", {{"process", "nope"}}}}}};
    // Rows come in near pairs that differ in one input. With the same laser record, a
    // company-schedule lunch stays at the station, a personal lunch goes to fabrest, and with no
    // world document the record is ignored and lunch is in dining. Attendance that is not a map,
    // like "odd", counts as present.
    const Case cases[] = {
        // 1: at the station of the worker's process.
        {"worker at the station", 20, dept1, factoryOn, atLaser, nullptr,
         "fab | fab:corte_laser:77 | fabp:corte_laser"},
        {"worker without a ticket", 20, dept1, factoryOn, Json{{"process", "corte_laser"}}, nullptr,
         "fab | fab:corte_laser:0 | fabp:corte_laser"},
        {"company-schedule lunch stays at the station", 20,
         with(dept1, "attendance", attendance("lunch", "company_schedule")), factoryOn, atLaser, nullptr,
         "fab | fab:corte_laser:77 | fabp:corte_laser"},
        {"scheduled break stays at the station", 20, with(dept1, "attendance", attendance("break", nullptr, true)),
         factoryOn, atLaser, nullptr, "fab | fab:corte_laser:77 | fabp:corte_laser"},
        {"process without a station falls to the role", 20, dept1, factoryOn, Json{{"process", "nope"}}, nullptr,
         "fabidle | fabidle | fabrest"},
        // 2: a personal lunch of the factory floor.
        {"floor worker on a personal lunch", 20, with(dept1, "attendance", attendance("lunch")), factoryOn, atLaser,
         nullptr, "lunch | lunch-fab | fabrest | fab"},
        {"office worker on a personal lunch", 21, Json{{"department_id", 2}, {"attendance", attendance("lunch")}},
         factoryOn, atLaser, nullptr, "lunch | lunch | dining"},
        // 3: a break of the factory floor, the room by hash.
        {"floor break of person 1 goes outside", 1, with(dept1, "attendance", attendance("break")), factoryOn,
         std::nullopt, nullptr, "break | break-fab | outside | fab"},
        {"floor break of person 3 stays in", 3, with(dept1, "attendance", attendance("break")), factoryOn,
         std::nullopt, nullptr, "break | break-fab | fabrest | fab"},
        // 4 and 5: the lead patrols, the floor waits.
        {"lead patrols", 30, Json{{"department_id", 2}}, lead, std::nullopt, "hub", "patrol | patrol | fab"},
        {"lead at lunch", 30, Json{{"attendance", attendance("lunch")}}, lead, std::nullopt, nullptr,
         "lunch | lunch-fab | fabrest | fab"},
        {"floor waits in the rest room", 22, dept1, factoryOn, std::nullopt, "hub", "fabidle | fabidle | fabrest"},
        {"missing from the roles map: office, whatever the department", 32, dept1, lead, std::nullopt, "dept:3",
         "present | present | dept:3"},
        // 6: visits.
        {"visit to a station", 40, Json{{"department_id", 2}}, visits, std::nullopt, nullptr,
         "fabvisit | fabvisit:fabp:dobra:audit | fabp:dobra"},
        {"visit to a process without a station", 41, Json{{"department_id", 2}}, visits, std::nullopt, nullptr,
         "fabvisit | fabvisit:fab: | fab"},
        {"no visit at lunch", 40, Json{{"attendance", attendance("lunch")}}, visits, std::nullopt, nullptr,
         "lunch | lunch | dining"},
        // 7 to 9: the office.
        {"lunch with the factory off", 20, with(dept1, "attendance", attendance("lunch")), std::nullopt, atLaser,
         nullptr, "lunch | lunch | dining"},
        {"failed factory counts as off", 20, dept1, Json{{"available", true}, {"ok", false}}, atLaser, "dept:1",
         "present | present | dept:1"},
        {"break of person 3 at the cafe", 3, Json{{"attendance", attendance("break")}}, std::nullopt, std::nullopt,
         nullptr, "break | break | cafe"},
        {"break of person 2 outside", 2, Json{{"attendance", attendance("break")}}, std::nullopt, std::nullopt,
         nullptr, "break | break | outside"},
        {"present at home", 5, Json{{"attendance", "odd"}}, std::nullopt, std::nullopt, "dept:15",
         "present | present | dept:15"},
        {"present without a home", 5, Json::object(), std::nullopt, std::nullopt, nullptr, "present | present | hub"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One sim serves all rows, so the document is set or emptied for each of them.
        sim->worldDoc = c.factory ? std::optional<Json>(Json{{"factory", *c.factory}}) : std::nullopt;
        // Worker records are keyed by person id and several rows share an id, so a record left
        // over from an earlier row could send somebody to a station.
        sim->fabWorkers.clear();
        if (c.worker)
            sim->fabWorkers[c.id] = *c.worker;
        OActor person(QStringLiteral("person"), c.id, c.data);
        if (c.home) {
            person.home = firstSpot(c.home);
            // A null home would quietly test the path without a home, which ends in the hub. The
            // assertion ends the whole test instead of going on with such a row.
            ASSERT_NE(person.home, nullptr);
        }
        const OIntent i = sim->_decidePerson(person);
        EXPECT_EQ(describe(i), c.expected);
        // The worker record travels with the fab intent and with no other kind. The row with
        // process "nope" has a record but ends as fabidle, so its intent must carry none.
        EXPECT_EQ(i.worker.has_value(), i.kind == QLatin1String("fab"));
        if (i.worker) {
            EXPECT_EQ(*i.worker, *c.worker);
        }
    }
}

// Needs no fixture, since the hash depends on neither world nor clock. The break rows of the
// person table rest on these values: remainder 0 sends person 1 outside, anything else keeps
// person 3 in.
TEST(OfficeDecideHash, BreakRoomsByHash) {
    // Persons 1, 2, 4, 8 and 10 take their breaks outside; the others not.
    for (const int id : {1, 2, 4, 8, 10})
        EXPECT_EQ(ahash(QStringLiteral("b%1").arg(id)) % 3, 0u) << id;
    for (const int id : {3, 5, 6, 7, 9, 12})
        EXPECT_NE(ahash(QStringLiteral("b%1").arg(id)) % 3, 0u) << id;
    // Pins the exact remainder, so a changed hash that still happens to be non-zero for this
    // person is noticed.
    EXPECT_EQ(ahash(QStringLiteral("b3")) % 3, 1u);
}

// With a roles map, the entry's kind decides and anything incomplete means office. Without a
// usable map, the department decides. The rows leave out "available", so the role is read without
// it.
TEST_F(OfficeDecide, RolesAndVisits) {
    struct Case {
        const char *name;
        std::optional<Json> factory;
        Json data;
        const char *role;
    };
    // The department is compared as a number, so 1.0 is as good as 1. A roles value of "x" counts
    // as no map and falls back to the department, while an empty map is still a map and gives
    // office.
    const Case cases[] = {
        {"no world document, department 1", std::nullopt, Json{{"department_id", 1}}, "floor"},
        {"no world document, department 1.0", std::nullopt, Json{{"department_id", 1.0}}, "floor"},
        {"no world document, department 2", std::nullopt, Json{{"department_id", 2}}, "office"},
        {"no roles map", Json{{"roles", "x"}}, Json{{"department_id", 1}}, "floor"},
        {"named kind", Json{{"roles", {{"9", {{"kind", "lead"}}}}}}, Json::object(), "lead"},
        {"any kind the document names", Json{{"roles", {{"9", {{"kind", "driver"}}}}}}, Json::object(), "driver"},
        {"entry without kind", Json{{"roles", {{"9", Json::object()}}}}, Json{{"department_id", 1}}, "office"},
        {"entry not a map", Json{{"roles", {{"9", "lead"}}}}, Json{{"department_id", 1}}, "office"},
        {"missing from the map", Json{{"roles", Json::object()}}, Json{{"department_id", 1}}, "office"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim->worldDoc = c.factory ? std::optional<Json>(Json{{"factory", *c.factory}}) : std::nullopt;
        // Each row asks about person 9, the id used as the key in the role maps above.
        EXPECT_EQ(sim->roleOf(OActor(QStringLiteral("person"), 9, c.data)), QString::fromLatin1(c.role));
    }
    const OActor p(QStringLiteral("person"), 9, Json::object());
    sim->worldDoc = std::nullopt;
    EXPECT_FALSE(sim->visitOf(p));
    // An entry that is not a map is treated as no visit rather than as an error.
    sim->worldDoc = Json{{"factory", {{"visits", {{"9", "x"}}}}}};
    EXPECT_FALSE(sim->visitOf(p));
    sim->worldDoc = Json{{"factory", {{"visits", {{"9", {{"process", "furo"}}}}}}}};
    // The entry comes back whole, even without a reason; choosing the room is left to the
    // decision.
    EXPECT_EQ(sim->visitOf(p), (Json{{"process", "furo"}}));
}

// Work comes before talk, talk before a recent event, and idle is what remains. The rows follow
// that order, and those that fail a limit show the fall to idle.
TEST_F(OfficeDecide, AgentWorkTalkRecentIdle) {
    struct Case {
        const char *name;
        Json live;
        // Used while it is at most 15 minutes old: 15 still counts, 15.5 does not. The action
        // ai_reply gives the activity "chat"; the rows without an action give "recent".
        std::optional<Json> event;  // the agent's latest event
        std::optional<Json> worldDoc;
        // Holds intent keys with their prefix, "talk:c1", not the bare conversation key "c1".
        std::vector<QString> done;  // talks acted out
        const char *home;
        std::string expected;
        std::optional<QString> activity;
        // Zero stands for no partner expected, so rows other than talks can leave it out.
        qint64 partner = 0;
    };
    const auto working = [](Json items) { return Json{{"working", std::move(items)}}; };
    // A vector, not a Json: `{conv(...)}` as a Json is an array under one compiler and a copy
    // of the one object under another.
    const auto talks = [](std::vector<Json> convs, Json work = Json::array()) {
        return Json{{"conversations", Json(std::move(convs))}, {"working", std::move(work)}};
    };
    // The agent may be on either side, a or b. The age limit includes 45 minutes, and an
    // unreadable time counts as far too old, so such a talk is passed over.
    const auto conv = [](qint64 a, qint64 b, const char *key, std::string at) {
        return Json{{"a", a}, {"b", b}, {"key", key}, {"created_at", std::move(at)}};
    };
    // Placed ahead of the agent's own items to show that work of another agent is skipped, even
    // though its room is a real one.
    const Json other = Json{{"agent_uid", 99}, {"key", "x"}, {"room", "cafe"}};
    // A report looks up its ref_id as text in report_rooms first: 12 gives dept:3 and beats the
    // named cafe. Other work takes its room name as it stands, so "saas" matches no room and the
    // home is used. After an unknown room come the department, the home and at last the hub. The
    // chosen room is part of the work key.
    const Case cases[] = {
        // 1: the first working item of the agent decides.
        {"first item of two", working({other, {{"agent_uid", 5}, {"key", "k1"}, {"kind", "ocr"}, {"room", "hub"}},
                                       {{"agent_uid", 5}, {"key", "k2"}, {"kind", "report"}}}),
         std::nullopt, std::nullopt, {}, nullptr, "work | work:k1:hub | hub", QStringLiteral("ocr")},
        {"report room from report_rooms",
         working({{{"agent_uid", 5}, {"key", "r"}, {"kind", "report"}, {"ref_id", 12}, {"room", "cafe"}}}),
         std::nullopt, Json{{"report_rooms", {{"12", "dept:3"}}}}, {}, nullptr, "work | work:r:dept:3 | dept:3",
         QStringLiteral("report")},
        {"report of the product side",
         working({{{"agent_uid", 5.0}, {"key", "r"}, {"kind", "report"}, {"ref_id", 13}, {"department_id", 3}}}),
         std::nullopt, Json{{"report_rooms", {{"13", "saas"}}}}, {}, nullptr, "work | work:r:saaslobby | saaslobby",
         QStringLiteral("report")},
        {"unknown room, department room",
         working({{{"agent_uid", 5}, {"key", "t"}, {"kind", "task"}, {"room", "nowhere"}, {"department_id", 3}}}),
         std::nullopt, std::nullopt, {}, nullptr, "work | work:t:dept:3 | dept:3", QStringLiteral("task")},
        {"a task room is taken as it is, never mapped",
         working({{{"agent_uid", 5}, {"key", "t"}, {"room", "saas"}}}), std::nullopt, std::nullopt, {}, "dept:8",
         "work | work:t:dept:8 | dept:8", QStringLiteral("task")},
        {"no room, no department: hub", working({{{"agent_uid", 5}, {"key", "t"}, {"department_id", 77}}}),
         std::nullopt, std::nullopt, {}, nullptr, "work | work:t:hub | hub", QStringLiteral("task")},
        // 2: talks.
        {"talk 45 minutes old", talks({conv(5, 6, "c1", jstMin(45))}), std::nullopt, std::nullopt, {}, nullptr,
         "talk | talk:c1 | -", std::nullopt, 6},
        {"talk 45.5 minutes old", talks({conv(5, 6, "c1", jstMin(45.5))}), std::nullopt, std::nullopt, {}, nullptr,
         "idle | idle | hub", std::nullopt},
        {"partner missing, next one", talks({conv(5, 99, "c1", jstMin(1)), conv(7, 5, "c2", jstMin(1))}), std::nullopt,
         std::nullopt, {}, nullptr, "talk | talk:c2 | -", std::nullopt, 7},
        {"partner working, next one",
         talks({conv(6, 5, "c1", jstMin(1)), conv(5, 7, "c2", jstMin(1))}, Json::array({{{"agent_uid", 6}, {"key", "w"}}})),
         std::nullopt, std::nullopt, {}, nullptr, "talk | talk:c2 | -", std::nullopt, 7},
        {"talk acted out never again", talks({conv(5, 6, "c1", jstMin(1))}), std::nullopt, std::nullopt,
         {QStringLiteral("talk:c1")}, nullptr, "idle | idle | hub", std::nullopt},
        {"conversation of others", talks({conv(6, 7, "c1", jstMin(1))}), std::nullopt, std::nullopt, {}, nullptr,
         "idle | idle | hub", std::nullopt},
        {"unreadable time", talks({{{"a", 5}, {"b", 6}, {"key", "c1"}, {"created_at", "soon"}}}), std::nullopt,
         std::nullopt, {}, nullptr, "idle | idle | hub", std::nullopt},
        // 3: a recent event.
        {"event 15 minutes old", Json::object(),
         Json{{"event_key", "e1"}, {"action", "ai_reply"}, {"room", "cafe"}, {"created_at", jstMin(15)}}, std::nullopt, {},
         nullptr, "recent | recent:e1:cafe | cafe", QStringLiteral("chat")},
        {"event 15.5 minutes old", Json::object(), Json{{"event_key", "e1"}, {"room", "cafe"}, {"created_at", jstMin(15.5)}},
         std::nullopt, {}, "dept:8", "idle | idle | dept:8", std::nullopt},
        {"event without a room: department", Json::object(),
         Json{{"event_key", "e2"}, {"department_id", 3}, {"created_at", jstMin(2)}}, std::nullopt, {}, nullptr,
         "recent | recent:e2:dept:3 | dept:3", QStringLiteral("recent")},
        {"event room and department unknown: home", Json::object(),
         Json{{"event_key", "e3"}, {"room", "nowhere"}, {"department_id", 999}, {"created_at", jstMin(2)}}, std::nullopt,
         {}, "dept:8", "recent | recent:e3:dept:8 | dept:8", QStringLiteral("recent")},
        {"event of a report mapped", Json::object(),
         Json{{"event_key", "e4"}, {"room", "x"}, {"report_id", 4}, {"created_at", jstMin(2)}},
         Json{{"report_rooms", {{"4", "dxc:12"}}}}, {}, nullptr, "recent | recent:e4:clients | clients",
         QStringLiteral("recent")},
        // 4: idle.
        {"idle at home", Json{{"working", "not a list"}}, std::nullopt, std::nullopt, {}, "dept:8",
         "idle | idle | dept:8", std::nullopt},
    };
    // Partners are made through the sim so that it can find them by id. Agent 99 is never made,
    // which is why the talk with 99 is skipped for the next one.
    const auto a6 = sim->_makeActor(QStringLiteral("agent"), 6, Json::object());
    const auto a7 = sim->_makeActor(QStringLiteral("agent"), 7, Json::object());
    const std::map<qint64, OActorPtr> partners{{6, a6}, {7, a7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim->live = c.live;
        // Without this the last row would still see event e4, only 2 minutes old, and come out as
        // recent instead of idle.
        sim->lastEvent.clear();
        if (c.event)
            sim->lastEvent[5] = *c.event;
        sim->worldDoc = c.worldDoc;
        sim->talksDone = QSet<QString>(c.done.begin(), c.done.end());
        OActor agent(QStringLiteral("agent"), 5, Json::object());
        // Rows without a home end in the hub when nothing else names a room.
        if (c.home)
            agent.home = firstSpot(c.home);
        const OIntent i = sim->_decideAgent(agent);
        EXPECT_EQ(describe(i), c.expected);
        EXPECT_EQ(i.activity, c.activity);
        // Compares pointers, so the intent must refer to the very actor the sim made and not to a
        // copy of it.
        EXPECT_EQ(i.partner, c.partner ? partners.at(c.partner) : nullptr);
        // Only a talk is sure to carry a conversation, so it is read inside this check. mid(5)
        // drops the five characters of "talk:" and leaves "c1" to compare with the conversation's
        // own key.
        if (i.kind == QLatin1String("talk")) {
            EXPECT_EQ((*i.conv)["key"], i.key.mid(5).toStdString());
        }
    }
}

TEST_F(OfficeDecide, WorkCopiesTheRequesterMap) {
    // Both items share the key "k" and differ only in agent and requester, one a map and one plain
    // text. The text is dropped and the work itself is still taken.
    sim->live = Json{{"working", {{{"agent_uid", 5}, {"key", "k"}, {"requester", {{"name", "Kei"}}}},
                                  {{"agent_uid", 6}, {"key", "k"}, {"requester", "Kei"}}}}};
    EXPECT_EQ(sim->_decideAgent(OActor(QStringLiteral("agent"), 5, Json::object())).requester,
              (Json{{"name", "Kei"}}));
    EXPECT_FALSE(sim->_decideAgent(OActor(QStringLiteral("agent"), 6, Json::object())).requester);
}

// The reference is tried first and the name second. A mapping to a room the world does not have is
// no answer yet, so the name still gets its turn; if that fails too, there is no room.
TEST_F(OfficeDecide, ServerRoomNamesMapToWorldRooms) {
    struct Case {
        const char *name;
        std::optional<Json> reportRooms;
        std::optional<QString> room;
        // The id to look up in report_rooms, where keys are text: 1 finds "1". Null means there is
        // no reference and leaves only the name.
        Json ref;
        std::optional<QString> expected;
    };
    const auto text = [](const char *s) { return std::optional<QString>(QString::fromLatin1(s)); };
    // Server names are translated on both paths: "saas" becomes saaslobby whether it comes from
    // the map or as the name. A mapping of the form dxc:44 leads to the client room.
    const Case cases[] = {
        {"mapped reference", Json{{"1", "hub"}}, std::nullopt, 1, text("hub")},
        {"mapped reference wins over the name", Json{{"1", "hub"}}, text("cafe"), 1, text("hub")},
        {"mapping to no room: the name", Json{{"1", "nope"}}, text("cafe"), 1, text("cafe")},
        {"mapped to the product side", Json{{"1", "saas"}}, std::nullopt, 1, text("saaslobby")},
        {"named product side", std::nullopt, text("saas"), 1, text("saaslobby")},
        {"named client room", std::nullopt, text("clients"), nullptr, text("clients")},
        {"mapped to a client", Json{{"2", "dxc:44"}}, text("cafe"), 2, text("clients")},
        {"report_rooms not a map", Json("x"), text("cafe"), 1, text("cafe")},
        {"unknown name", std::nullopt, text("nope"), 1, std::nullopt},
        {"nothing", std::nullopt, std::nullopt, nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim->worldDoc = c.reportRooms ? std::optional<Json>(Json{{"report_rooms", *c.reportRooms}}) : std::nullopt;
        EXPECT_EQ(sim->_mapRoom(c.room, c.ref), c.expected);
    }
    // A world without the product side or the client room.
    OWorld bare;
    bare.W = 4;
    // The walk grid holds W times kOWorldH cells, so its size has to follow the width set just
    // before.
    bare.walk.assign(4 * kOWorldH, 0);
    ORoom clients;
    clients.key = QStringLiteral("clients2");
    bare.rooms.push_back(clients);
    // Points at the copy stored in the world, not at the local variable, and is taken after the
    // push.
    bare.clientRooms.push_back(&bare.rooms.back());
    OSim bareSim(bare, std::make_unique<OSeededRandom>(1));
    EXPECT_EQ(bareSim._mapRoom(text("saas"), 1), std::nullopt);
    // The result is the key of the world's own client room, "clients2", and not the fixed text
    // "clients".
    EXPECT_EQ(bareSim._mapRoom(text("clients"), 1), text("clients2"));
    // The sim sees this change although it was built earlier, because it reads the world at each
    // call. The room is still in rooms, so clientRooms alone decides.
    bare.clientRooms.clear();
    EXPECT_EQ(bareSim._mapRoom(text("clients"), 1), std::nullopt);
    // The department room, or none (an absent id never names a room).
    EXPECT_EQ(sim->_roomOfDept(3), text("dept:3"));
    // A department id given as text finds the same room as the number.
    EXPECT_EQ(sim->_roomOfDept("3"), text("dept:3"));
    EXPECT_EQ(sim->_roomOfDept(4), std::nullopt);
    EXPECT_EQ(sim->_roomOfDept(Json()), std::nullopt);
}

// ---------------------------------------------------------------------------
// The age of a timestamp

struct AgeCase {
    // A Json rather than a string, because the value may be null or a number in a document. Both
    // count as unreadable.
    Json at;
    // Positive for the past and negative for the future, so 19:00:30 gives -0.5 and is not raised
    // to zero. 1e9 marks a time that cannot be read, which puts it beyond any age limit. Fractions
    // are cut to whole seconds: 18:30:00.750 is 1799.25 seconds ago, counted as 1799, or 29.98
    // minutes.
    double minutes;
};

// Now is 2026-01-15 10:00:00 UTC (19:00 in Japan).
const AgeCase kAgeCases[] = {
    {Json(), 1e9},
    {"", 1e9},
    {"not a date", 1e9},
    {5, 1e9},
    {"2026-01-15 18:30:00", 30},
    {"2026-01-15 19:00:30", -0.5},
    {"2026-01-15 18:15:00", 45},
    {"2026-01-15 18:14:30", 45.5},
    {"2026-01-15T18:30:00", 30},
    // Longer than the server's form and without an offset: still Japan time.
    {"2026-01-15 18:30:00.000", 30},
    {"2026-01-15T18:29:59.500", 30},   // 30 min 0.5 s, cut to whole seconds
    {"2026-01-15T18:30:00.750", 29.983333333333334},
    {"2026-01-15T18:30:00.123456", 29.983333333333334},
    // With an offset: as written.
    {"2026-01-15T09:30:00Z", 30},
    {"2026-01-15T09:30:00.000Z", 30},
    {"2026-01-15T18:30:00+09:00", 30},
    {"2026-01-15T04:30:00-05:00", 30},
    {"2026-01-15T10:30:00+01:00", 30},
    {"2026-01-14 19:00:00", 1440},
    {"2026-13-40 10:00:00", 1e9},
};

// The parameter is the name of the machine zone. No world or sim is built, since the age is
// computed by a static method from the clock alone.
class OfficeMinutesAgo : public testing_support::FakeClockTest, public ::testing::WithParamInterface<const char *> {};

// A time without an offset must be read as Japan time. In Honolulu, 18:30 read as local time would
// be 04:30 UTC of the next day, giving -1110 minutes instead of 30.
TEST_P(OfficeMinutesAgo, ReadsBackOfficeTimeInAnyMachineZone) {
    // Must stay in scope for the whole loop, since the zone has to be in force while the ages are
    // computed.
    const testing_support::ScopedTz tz(GetParam());
    for (const AgeCase &c : kAgeCases)
        EXPECT_NEAR(OSim::_minutesAgo(c.at), c.minutes, 1e-9) << c.at.dump();
}

// In the Tokyo zone a reading by local time would give the right ages by accident. The two zones
// west of UTC are the ones that expose it.
INSTANTIATE_TEST_SUITE_P(Zones, OfficeMinutesAgo, ::testing::Values("Asia/Tokyo", "America/Sao_Paulo", "Pacific/Honolulu"),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // slash is replaced: "Asia/Tokyo" becomes "Asia_Tokyo". The parameter
                             // is a constant C string, hence the copy that can be edited.
                             std::string n = info.param;
                             for (char &ch : n)
                                 if (ch == '/')
                                     ch = '_';
                             return n;
                         });

} // namespace
} // namespace orvane_sales_design_tv
