// The feed layer's status texts: room signs, counts and totals, actor
// status lines and rack loads, each a table of cases.

#include "orvane_sales_design_tv/office/tests/office_v3_fixture.h"

#include <gtest/gtest.h>

namespace orvane_sales_design_tv {
namespace {

// Each test writes the layer's or an actor's state directly, calls one query and compares the
// result with a table. Translated texts come out as the key followed by its arguments in braces,
// so the expected strings pin the key, the argument names, their order and their values at once.
class OfficeV3Status : public v3_test::V3Fixture {};

TEST_F(OfficeV3Status, RoomSigns) {
    // vagas_total is fractional and fila_emu is left out on purpose: the sign must print t=7 and
    // qe=0.
    const Json totals = {{"build_used", 1},      {"build_total", 4},   {"emu_used", 2},     {"emu_total", 3},
                         {"maquinas_online", 2}, {"maquinas_total", 4}, {"vagas_usadas", 3}, {"vagas_total", 7.9},
                         {"fila_build", 5}};
    const char *const signBuilds = "ov3_sign_builds{bu=1,bt=4,eu=2,et=3,m=2,mt=4,u=3,t=7,qb=5,qe=0}";
    // A section given as {} is a null Json, which the loop turns into an empty object, so "no
    // section" and "available is false" are separate inputs. Hub slot counts lose their fraction
    // (2.7 gives u=2), and q counts the tasks whose state is queue, two of the three here. Lobby
    // totals are passed on as they came, so 3.0 stays 3.0. An unavailable builds section gives an
    // empty sign even when totals are present.
    const struct {
        const char *label;
        bool loaded;
        Json vps, builds, reception, occupancyRooms;
        const char *room;
        const char *sign;
    } cases[] = {
        {"hub before the first document", false, {{"available", true}}, {}, {}, {}, "hub", ""},
        {"hub with tasks unavailable", true, {{"available", false}}, {}, {}, {}, "hub", ""},
        {"hub counts", true,
         {{"available", true},
          {"slots", {{"used", 2.7}, {"total", 5}}},
          {"tasks", {{{"state", "queue"}}, {{"state", "running"}}, {{"state", "queue"}}}}},
         {}, {}, {}, "hub", "ov3_sign_wait{u=2,t=5,q=2}"},
        {"hub without slots", true, {{"available", true}}, {}, {}, {}, "hub", "ov3_sign_wait{u=0,t=0,q=0}"},
        {"server with builds", true, {}, {{"available", true}, {"totals", totals}}, {}, {}, "server", signBuilds},
        {"server with builds unavailable", true, {}, {{"available", false}, {"totals", totals}}, {}, {}, "server", ""},
        {"lobby", true, {}, {}, {{"available", true}, {"totals", {{"waiting", 3.0}, {"serving", 1}}}}, {}, "lobby",
         "ov3_recep_sign{w=3.0,s=1}"},
        {"lobby without totals", true, {}, {}, {{"available", true}}, {}, "lobby", "ov3_recep_sign{w=0,s=0}"},
        {"lobby unavailable", true, {}, {}, {{"available", false}}, {}, "lobby", ""},
        {"other room", true, {{"available", true}}, {}, {}, {}, "cafe", ""},
        {"presence text wins in the server room", true, {}, {{"available", true}}, {},
         {{{"key", "server"}, {"available", false}}}, "server", "ov3_p_unavailable"},
        {"presence text wins in the hub", true, {{"available", true}}, {}, {},
         {{{"key", "hub"}, {"available", true}, {"online", 0}, {"today", 4}}}, "hub", "ov3_p_counts{n=0,d=4}"},
    };
    // The layout is built anew for each case, so presence rooms applied by one case cannot reach
    // the next.
    for (const auto &c : cases) {
        build(sim_test::demoLayout());
        // Set by hand because a successful apply sets loaded itself, and the first case needs an
        // available vps section while loaded is still false.
        layer->loaded = c.loaded;
        layer->vps = c.vps.is_null() ? Json::object() : c.vps;
        layer->builds = c.builds.is_null() ? Json::object() : c.builds;
        layer->reception = c.reception.is_null() ? Json::object() : c.reception;
        // Presence is applied only when the case has rooms. Its text takes precedence over the
        // layer's own sign, so applying it elsewhere could hide the text under test.
        if (!c.occupancyRooms.is_null())
            layer->presence->apply({{"rooms", c.occupancyRooms}});
        EXPECT_EQ(layer->roomSuffix(*world->roomByKey(QString::fromLatin1(c.room))), QString::fromLatin1(c.sign))
            << c.label;
    }
}

TEST_F(OfficeV3Status, StatusLines) {
    // The since values are in seconds and are built from this one reading, so the expected minutes
    // hold as long as the layer reads the same clock. 135 * 60 seconds back is 2h15. The division
    // truncates towards zero: 59 seconds ahead gives 0min, and 150 seconds ahead gives -2min, not
    // -3min.
    const qint64 t = wallNow();
    const Json done = {{"key", "t"}, {"ended", "e"}, {"outcome", "done"}};
    // Missing fields are handled differently by kind. A task without queue_pos prints a question
    // mark, one without a phase falls back to ov3_phase_working, and an empty project drops the
    // separator as well. A build without mlabel keeps its separator and ends in a blank.
    const struct {
        const char *kind;
        Json data;
        bool leaving;
        Json outcome;  // null for none
        // Place in line for rclient, queue and qemu. A task takes its number from queue_pos in its
        // data instead.
        int pos;
        bool serving;
        const char *line;
    } cases[] = {
        {"ratt", {{"uid", 35}}, false, nullptr, 0, false, "ov3_recep_attendant"},
        {"ratt", {{"uid", 90}}, false, nullptr, 0, false, "ov3_recep_attendant · st_work"},
        {"rclient", {{"product", "Ledger"}}, false, nullptr, 0, true, "ov3_recep_serving · Ledger"},
        {"rclient", Json::object(), false, nullptr, 0, true, "ov3_recep_serving"},
        {"rclient", Json::object(), false, nullptr, 2, false, "ov3_recep_waiting{n=2} · ov3_recep_wait_for{m=0min}"},
        {"rclient", {{"since", t - 59 * 60}}, false, nullptr, 1, false,
         "ov3_recep_waiting{n=1} · ov3_recep_wait_for{m=59min}"},
        {"rclient", {{"since", t - 3600}}, false, nullptr, 1, false,
         "ov3_recep_waiting{n=1} · ov3_recep_wait_for{m=1h00}"},
        {"rclient", {{"since", t - 61 * 60}, {"product", "Fleet"}}, false, nullptr, 1, false,
         "ov3_recep_waiting{n=1} · ov3_recep_wait_for{m=1h01} · Fleet"},
        {"rclient", {{"since", t - 135 * 60}}, false, nullptr, 1, false,
         "ov3_recep_waiting{n=1} · ov3_recep_wait_for{m=2h15}"},
        {"rclient", {{"since", t + 59}}, false, nullptr, 1, false,
         "ov3_recep_waiting{n=1} · ov3_recep_wait_for{m=0min}"},
        {"rclient", {{"since", t + 150}}, false, nullptr, 1, false,
         "ov3_recep_waiting{n=1} · ov3_recep_wait_for{m=-2min}"},
        {"rclient", {{"since", 0.5}}, false, nullptr, 1, false, "ov3_recep_waiting{n=1} · ov3_recep_wait_for{m=0min}"},
        {"task", {{"state", "running"}}, true, {{"outcome", "failed"}, {"reason", "slot"}}, 0, false,
         "ov3_fail{r=ov3_reason_slot}"},
        {"task", {{"state", "running"}}, true, {{"outcome", "failed"}}, 0, false, "ov3_fail{r=ov3_reason_error}"},
        {"task", {{"state", "running"}}, true, nullptr, 0, false, "ov3_done"},
        {"task", {{"state", "queue"}, {"queue_pos", 3}}, false, nullptr, 0, false, "ov3_queue_pos{n=3}"},
        {"task", {{"state", "queue"}}, false, nullptr, 0, false, "ov3_queue_pos{n=?}"},
        {"task", {{"state", "running"}, {"work", {{"phase", "editing"}, {"project", "ledger"}}}}, false, nullptr, 0,
         false, "ov3_phase_editing · ledger"},
        {"task", {{"state", "running"}, {"work", {{"project", ""}}}}, false, nullptr, 0, false, "ov3_phase_working"},
        {"build", Json::object(), true, nullptr, 0, false, "ov3_b_done"},
        {"emu", Json::object(), true, done, 0, false, "ov3_b_failed"},
        {"queue", Json::object(), false, nullptr, 4, false, "ov3_queue_pos{n=4}"},
        {"qemu", Json::object(), false, nullptr, 1, false, "ov3_queue_pos{n=1}"},
        {"build", {{"mlabel", "Mac 1"}}, false, nullptr, 0, false, "ov3_b_build · Mac 1"},
        {"build", Json::object(), false, nullptr, 0, false, "ov3_b_build · "},
        {"emu", {{"mlabel", "Mac 2"}}, false, nullptr, 0, false, "ov3_b_emu · Mac 2"},
    };
    const auto intent = [](const char *kind) {
        OIntent i;
        i.kind = QString::fromLatin1(kind);
        i.key = i.kind;
        return i;
    };
    // An attendant's line looks up the agent with the same uid, so both agents must exist before
    // the loop. Agent 90 is working and adds st_work, while idle agent 35 adds nothing.
    sim->_makeActor(QStringLiteral("agent"), 90, Json::object())->intent = intent("work");
    sim->_makeActor(QStringLiteral("agent"), 35, Json::object())->intent = intent("idle");
    int i = 0;
    for (const auto &c : cases) {
        OActorPtr a = layer->_make(QStringLiteral("s%1").arg(i++), QString::fromLatin1(c.kind), c.data,
                                   QStringLiteral("tk0"), QString(), true, QStringLiteral("hub"));
        OV3Actor &r = *OV3Layer::v3of(*a);
        r.leaving = c.leaving;
        // A leaver without an outcome reads as done, while a failed outcome lacking a reason reads
        // as ov3_reason_error. A null must therefore leave the field untouched.
        if (!c.outcome.is_null())
            r.outcome = c.outcome;
        r.pos = c.pos;
        r.serving = c.serving;
        // The expected lines contain a middle dot, which takes two bytes in UTF-8; decoding them
        // as Latin-1 would never match.
        EXPECT_EQ(layer->statusLine(*a), QString::fromUtf8(c.line)) << c.kind << " " << c.data.dump();
    }
}

TEST_F(OfficeV3Status, RackLoads) {
    const OObj *rack = layer->benches[1].racks.front();
    // Load is used over total with builds and emulators added together: (3 + 1) / (4 + 4) = 0.5.
    // It is capped at 1, so 6 of 4 gives 1.0, and a missing total gives 1.0 for one used. -1 means
    // the bench has no machine and -2 that it is not online, which includes a machine without the
    // online field.
    const struct {
        Json machine;  // null: the bench has none
        std::optional<double> load;
    } cases[] = {
        {nullptr, -1.0},
        {{{"online", false}}, -2.0},
        {{{"build", {{"used", 3}}}}, -2.0},
        {{{"online", true}, {"build", {{"used", 3}, {"total", 4}}}, {"emu", {{"used", 1}, {"total", 4}}}}, 0.5},
        {{{"online", true}}, 0.0},
        {{{"online", true}, {"build", {{"used", 6}, {"total", 4}}}}, 1.0},
        {{{"online", true}, {"emu", {{"used", 1}}}}, 1.0},
    };
    for (const auto &c : cases) {
        // The null has to become nullopt: an optional holding a null Json would count as a machine
        // that is present.
        layer->benches[1].machine = c.machine.is_null() ? std::nullopt : std::optional<Json>(c.machine);
        EXPECT_EQ(layer->rackState(rack), c.load) << c.machine.dump();
    }
    // An object that is no bench's rack gets no value at all. That differs from an idle rack,
    // whose 0.0 is a value and would fail this check.
    OObj other;
    EXPECT_FALSE(layer->rackState(&other));
}

// Fractions are cut towards zero, so 2.9 gives 2 and -1.5 gives -1, where rounding down would give
// -2. Text in place of a number counts as 0 and does not throw.
TEST_F(OfficeV3Status, BuildTotalsAreWholeNumbers) {
    layer->builds = {{"totals", {{"build_used", 2.9}, {"fila_emu", -1.5}, {"emu_total", "x"}}}};
    const OV3Totals totals = layer->buildTotals();
    // Ten entries come back although the document has three, because missing totals are filled in.
    // The order is fixed and is the one the server sign prints, from bu to qe.
    ASSERT_EQ(totals.size(), 10u);
    EXPECT_EQ(totals[0], (std::pair{QStringLiteral("bu"), 2}));
    EXPECT_EQ(totals[3], (std::pair{QStringLiteral("et"), 0}));
    EXPECT_EQ(totals[9], (std::pair{QStringLiteral("qe"), -1}));
}

} // namespace
} // namespace orvane_sales_design_tv
