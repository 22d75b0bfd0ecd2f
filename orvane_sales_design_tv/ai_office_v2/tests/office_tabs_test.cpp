// The room panel's tabs: the tab set of every selection case, the building
// blocks, the lists and their rules, the hourly readers, the hours chart and
// the row taps that select an actor.

#include "orvane_sales_design_tv/ai_office_v2/office_effects.h"
#include "orvane_sales_design_tv/ai_office_v2/office_hours.h"
#include "orvane_sales_design_tv/ai_office_v2/office_panel.h"
#include "orvane_sales_design_tv/ai_office_v2/tests/office_panel_probe.h"
#include "orvane_sales_design_tv/ai_office_v2/tests/office_view_fixture.h"
#include "orvane_sales_design_tv/office/office_presence.h"
#include "orvane_sales_design_tv/office/office_v3.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <QTest>

#include <map>

namespace orvane_sales_design_tv {
namespace {

// Gives 24 hourly values, zero except for one hour: hours24(3, 2) holds 2 at index 3 and sums to
// 2. The length matters, because the readers tested below give up a list of 23 or 25 values as a
// whole.
Json hours24(int at, int value) {
    Json v = Json::array();
    for (int h = 0; h < 24; ++h)
        v.push_back(h == at ? value : 0);
    return v;
}

// Tests call boot() first and then change the returned state by hand. The panel body is built anew
// for each tabs() call, so a change to the state shows in the next call without any refresh step.
class OfficeTabsTest : public OfficeViewTest {
protected:
    // The returned reference points into the view, so it is good only as long as that view lives.
    // settle() has to run before ready() is checked and before the simulation's actors are hidden.
    AiOfficeV2View::State &boot() {
        view = new AiOfficeV2View(source, q("en"), SdtvHost{}, true, true);
        view->resize(1000, 700);
        settle();
        EXPECT_TRUE(view->ready());
        // Keys show as themselves, but the counts of these texts show too.
        view->texts().applyAccessCopy(Json{{"ov3_more", "more {n}"},
                                           {"ov3_g_playing", "playing {n}"},
                                           {"ov3_queue_pos", "#{n}"},
                                           {"ov3_ctl_err_range", "between {min} and {max}"}});
        view->texts().applyLayoutCopy(Json::object());
        for (const OActorPtr &a : view->state().sim->actors)
            a->visible = false;  // rooms hold only the actors a test puts there
        return view->state();
    }
    // Every actor made here gets the id 7, which is the agent_uid of the events in the hourly
    // reader test. The role is passed by address and stays a local of the test, so it must outlive
    // the actor; without one the actor has no v3 data.
    OActorPtr actor(const char *kind, OV3Actor *role = nullptr) {
        auto a = std::make_shared<OActor>(q(kind), 7, Json::object());
        a->name = q("Aki");
        a->visible = true;
        a->v3Data = role;
        return a;
    }
    // The tabs of a selection as key -> texts; the views are deleted.
    std::map<QString, QStringList> tabs(const OActorPtr &a, const char *roomKey, QStringList *order = nullptr) {
        // A null roomKey means no room is selected, while a key that finds no room fails the test
        // instead of quietly testing the empty selection.
        ORoom *room = roomKey ? view->state().world->roomByKey(q(roomKey)) : nullptr;
        EXPECT_TRUE(!roomKey || room) << roomKey;
        V3ModalBody body(*view, a, room, {});
        std::map<QString, QStringList> out;
        for (V3ModalBody::Tab &t : body._tabs({})) {
            // The map sorts its keys, so the order in which the tabs are shown can only be handed
            // out through this separate list.
            if (order)
                *order << t.key;
            // The texts are copied out before the widgets are deleted; the other way round the
            // probe would read freed views.
            out[t.key] = probeTexts(t.views);
            qDeleteAll(t.views);
        }
        return out;
    }
    // Takes over the widget: it is read once and deleted, so callers pass the result of a builder
    // straight in and must not keep the pointer.
    QStringList texts(QWidget *w) {
        const QStringList out = probeTexts(w);
        delete w;
        return out;
    }
};

// The test bodies run once for each value listed, so the single 0 gives one run of each TEST_P in
// this fixture.
INSTANTIATE_TEST_SUITE_P(AtOnce, OfficeTabsTest, ::testing::Values(0));

// Checks which tabs exist and in which order, then the contents of a few selections, including how
// a presence entry replaces a room's usual contents.
TEST_P(OfficeTabsTest, TabSetsBySelectionCase) {
    auto &s = boot();
    OV3Layer &v3 = *s.v3Layer;
    OV3Actor task(q("t1"), q("task"), Json{{"name", "app-a"}, {"state", "running"}});
    OV3Actor client(q("c1"), q("rclient"), Json{{"kind", "report"}, {"product", "Plandra"}, {"handoff", true}});
    OV3Actor worker(q("b1"), q("build"), Json::object());
    const QStringList four{q("summary"), q("now"), q("today"), q("details")};
    const QStringList five{q("summary"), q("now"), q("today"), q("sales"), q("details")};
    // Finds the first room with a saas: key, since the test does not fix which products the world
    // holds. The pointer goes into the rooms list, so the list must not grow while it is used.
    ORoom *saas = nullptr;
    for (ORoom &r : s.world->rooms)
        if (r.key.startsWith(QLatin1String("saas:")) && !saas)
            saas = &r;
    ASSERT_TRUE(saas);
    // The case table stores plain char pointers, so this string has to stay alive for as long as
    // the table does.
    const std::string saasKey = saas->key.toStdString();
    struct Case {
        const char *name;
        OActorPtr actor;
        const char *room;
        bool full;
        QStringList keys;
    };
    // The sales tab sits between today and details, and of these cases only the SaaS room and the
    // SaaS lobby with the full view have it. The same room with the view "none" falls back to four
    // tabs.
    const Case cases[] = {
        {"nothing", nullptr, nullptr, true, {q("summary")}},
        {"server", nullptr, "server", true, four},
        {"lobby", nullptr, "lobby", false, four},
        {"hub", nullptr, "hub", true, four},
        {"saas room, full", nullptr, saasKey.c_str(), true, five},
        {"saas room, restricted", nullptr, saasKey.c_str(), false, four},
        {"saas lobby, full", nullptr, "saaslobby", true, five},
        {"vps task", actor("task", &task), nullptr, true, four},
        {"reception client", actor("task", &client), nullptr, false, four},
        {"machine", actor("task", &worker), nullptr, true, four},
        {"plain agent", actor("agent"), nullptr, false, four},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before tabs() runs, because the tab set is worked out from the view level
        // at that moment.
        v3.view = c.full ? q("full") : q("none");
        QStringList order;
        tabs(c.actor, c.room, &order);
        EXPECT_EQ(order, c.keys);
    }

    // Nothing selected: one tab with the (empty) base content.
    EXPECT_TRUE(tabs(nullptr, nullptr)[q("summary")].isEmpty());
    // A reception client's details; a VPS task's summary puts the tiles first.
    auto t = tabs(actor("task", &client), nullptr);
    // The kind, the product and the handoff flag are joined into one line; the source note follows
    // as a line of its own.
    EXPECT_EQ(t[q("details")], (QStringList{q("ov3_recep_report · Plandra · ov3_recep_handoff"), q("ov3_recep_src")}));
    t = tabs(actor("task", &task), nullptr);
    // Tiles read as value|label. This task has no start time, so its running time shows a dash,
    // while the missing file count shows as 0.
    EXPECT_EQ(t[q("summary")].first(), q("—|ov3_k_running_for"));
    EXPECT_EQ(t[q("summary")][1], q("0|ov3_k_files"));

    // A presence room, also with an actor selected: its own tabs, summary = details.
    v3.presence->roomEntries[q("hub")] = Json{{"key", "hub"}, {"today", 4}, {"missing", {"x"}}};
    // Three people cover the room filter: Mia is in the hub with a version, the anonymous one is
    // in the hub without a name and shows as ov3_p_user, and the last one is in the lobby and must
    // stay out.
    v3.presence->personDocs = {Json{{"name", "Mia"}, {"rooms", {{{"key", "hub"}, {"version", "2.1"}}}}},
                               Json{{"anonymous", true}, {"rooms", {{{"key", "hub"}}}}},
                               Json{{"name", "Elsewhere"}, {"rooms", {{{"key", "lobby"}}}}}};
    // The agent is selected as well, yet the hub's presence entry decides what the tabs contain.
    t = tabs(actor("agent"), "hub");
    EXPECT_EQ(t[q("summary")], t[q("details")]);
    // The entry lists one item under "missing", and that brings up the partial note.
    EXPECT_TRUE(t[q("summary")].contains(q("ov3_p_partial")));
    EXPECT_EQ(t[q("today")], (QStringList{q("ov3_p_today: 4"), q("ov3_p_legend")}));
    EXPECT_TRUE(t[q("now")].contains(q("Mia")));
    EXPECT_TRUE(t[q("now")].contains(q("2.1")));
    EXPECT_TRUE(t[q("now")].contains(q("ov3_p_user")));
    EXPECT_FALSE(t[q("now")].contains(q("Elsewhere")));
    v3.presence->roomEntries.clear();
}

TEST_P(OfficeTabsTest, HubServerLobbyAndTaskContents) {
    auto &s = boot();
    OV3Layer &v3 = *s.v3Layer;
    v3.view = q("none");
    // Two failures at hour 3 and one at hour 5 make the 3 that the failed tile must show.
    Json failed = hours24(3, 2);
    failed[5] = 1;
    // 23 ones would add up to 23 if they were summed. Being one value short, the list must count
    // as 0 and also drop out of the chart.
    Json done23 = Json::array();
    for (int i = 0; i < 23; ++i)
        done23.push_back(1);
    v3.vps = Json{{"tasks",
                   {{{"key", "k1"}, {"state", "running"}},
                    {{"key", "k2"}, {"state", "running"}},
                    {{"key", "k3"}, {"state", "queue"}, {"queue_pos", 1}},
                    {{"key", "k4"}, {"state", "queue"}},
                    {{"key", "k5"}, {"state", "paused"}}}},
                  {"hours", {{"done", done23}, {"failed", failed}, {"started", hours24(2, 4)}}},
                  {"slots", {{"total", 3}}}};
    auto t = tabs(nullptr, "hub");
    const QStringList &summary = t[q("summary")];
    // The queue tile counts k3 and k4, which are queued, and also the paused k5; k1 and k2 make up
    // the running tile.
    EXPECT_TRUE(summary.contains(q("3|ov3_k_queue"))) << summary.join(u'|').toStdString();
    EXPECT_TRUE(summary.contains(q("2|ov3_k_running")));
    EXPECT_TRUE(summary.contains(q("0|ov3_k_done_today")));  // 23 values do not count
    EXPECT_TRUE(summary.contains(q("3|ov3_k_failed_today")));
    // The legend names only the two series with 24 values; "done" is left out because of its
    // length.
    EXPECT_TRUE(t[q("today")].contains(q("chart:ov3_lg_started,ov3_lg_failed")));
    EXPECT_TRUE(t[q("today")].contains(q("ov3_today_tasks")));
    EXPECT_EQ(t[q("details")].back(), q("ov3_note_actions"));

    // Lobby: reception unavailable, then 15 waiting and nobody serving.
    t = tabs(nullptr, "lobby");
    // No reception document has been set yet, so the list is a single dash and the waiting tile
    // below falls back to 0.
    EXPECT_EQ(t[q("now")], QStringList{q("—")});
    EXPECT_TRUE(t[q("summary")].contains(q("0|ov3_k_waiting")));
    Json waiting = Json::array();
    for (int i = 1; i <= 15; ++i)
        waiting.push_back(Json{{"pos", i}, {"product", "Plandra"}});
    v3.reception = Json{{"available", true}, {"waiting", waiting}, {"totals", {{"waiting", 15}, {"serving", 0}}}};
    t = tabs(nullptr, "lobby");
    const QStringList &now = t[q("now")];
    // The list stops after 12 people: positions 1 and 12 each appear once, 13 does not, and the
    // last line reports the 15 - 12 = 3 left over.
    EXPECT_EQ(now.count(q("#1")) + now.count(q("#12")), 2);
    EXPECT_FALSE(now.contains(q("#13")));
    EXPECT_EQ(now.back(), q("more 3"));
    EXPECT_TRUE(t[q("summary")].contains(q("15|ov3_k_waiting")));
    EXPECT_TRUE(now.contains(q("#1")));
    EXPECT_TRUE(now[1].endsWith(q("ov3_recep_wait_for"))) << now[1].toStdString();

    // A VPS task in quota, restricted: no actions, no engine section; full: engine and requester.
    OV3Actor role(q("k9"), q("task"),
                  Json{{"name", "app-z"}, {"state", "quota"}, {"reason", "other"}, {"who", "Rin"}, {"title", "Fix login"},
                       {"work", {{"actions", {{{"ts", "09:00"}, {"text", "edit a.kt"}}}}, {"model", "m1"}, {"median_secs", 150}}}});
    t = tabs(actor("task", &role), nullptr);
    // The now tab names a task in quota as working, while the details tab still names the quota
    // phase. The recorded action stays hidden because the view is "none".
    EXPECT_EQ(t[q("now")], (QStringList{q("ov3_phase_working"), q("ov3_no_actions"), q("ov3_note_actions")}));
    QStringList details = t[q("details")];
    EXPECT_TRUE(details.contains(q("ov3_phase_quota"))) << details.join(u'|').toStdString();
    EXPECT_FALSE(details.contains(q("OV3_SEC_ENGINE")));
    EXPECT_TRUE(details.contains(q("ov3_median")));
    EXPECT_TRUE(details.contains(q("OV3_CTL_TITLE")));
    v3.view = q("full");
    t = tabs(actor("task", &role), nullptr);
    // With the full view the same role shows its action as time, two spaces, a pencil sign and the
    // text.
    EXPECT_TRUE(t[q("now")].contains(q("09:00  ✎ edit a.kt")));
    details = t[q("details")];
    EXPECT_TRUE(details.contains(q("OV3_SEC_ENGINE")));
    EXPECT_TRUE(details.contains(q("ov3_model: m1")));
    EXPECT_TRUE(details.contains(q("Rin")));
    EXPECT_EQ(t[q("summary")].back(), q("Fix login"));
    // A slot wait names the slot total; a failed end shows its result.
    role.data["reason"] = "slot";
    // The role is changed in place. The next actor points to the same role, so the new reason and
    // outcome show without building another one.
    role.outcome = Json{{"reason", "timeout"}, {"retry", true}};
    details = tabs(actor("task", &role), nullptr)[q("details")];
    EXPECT_TRUE(details.contains(q("ov3_reason_slot")));
    EXPECT_TRUE(details.contains(q("⚠ ov3_reason_timeout")));
    EXPECT_TRUE(details.contains(q("ov3_retry_yes")));
}

// Follows one product through the restricted and the full view, then tests the sales list and the
// games block directly on a panel body with nothing selected.
TEST_P(OfficeTabsTest, SalesRoomsTiersAndGames) {
    auto &s = boot();
    OV3Layer &v3 = *s.v3Layer;
    ORoom *saas = nullptr;
    for (ORoom &r : s.world->rooms)
        if (r.key.startsWith(QLatin1String("saas:")) && !saas)
            saas = &r;
    ASSERT_TRUE(saas);
    // Cuts off the five characters of "saas:", because the product entries carry the bare key
    // while the sales entries carry the whole room key.
    const std::string pkey = saas->key.mid(5).toStdString();
    // The product is listed twice on purpose of the duplicate rule: the later entry counts, so the
    // tiles must show 40 clients and 12 paid, not the 1 and 1 of the earlier one.
    v3.fronts = Json{{"products",
                      {{{"key", pkey}, {"total", 1}, {"count", {{"paid", 1}}}},
                       {{"key", pkey}, {"total", 40}, {"active_now", 5}, {"count", {{"paid", 12}, {"trial", 0}, {"overdue", 3}}},
                        {"series", {{"active", hours24(4, 2)}}}, {"flow", {{"n", hours24(4, 1)}}}}}},
                     {"sales", {{{"room", saas->key.toStdString()}, {"amount", 1200}}, {{"room", "dx:x"}, {"amount", 10}}}},
                     {"sales_total", {{"flow", hours24(1, 1)}}}};
    v3.view = q("none");
    // The temporary string behind c_str() lives until the end of this statement, which is long
    // enough because tabs() does not keep the pointer.
    auto t = tabs(nullptr, saas->key.toStdString().c_str());
    QStringList summary = t[q("summary")];
    EXPECT_TRUE(summary.contains(q("40|ov3_k_clients"))) << summary.join(u'|').toStdString();
    EXPECT_TRUE(summary.contains(q("5|ov3_k_active")));
    EXPECT_FALSE(summary.join(u'|').contains(q("ov3_k_sales_today")));
    const qsizetype tiers = summary.indexOf(q("OV3_TIERS"));
    ASSERT_GE(tiers, 0);
    // Nothing may follow the heading but the tiers with people in them: paid 12 and overdue 3. The
    // trial tier has 0 and gets no tile.
    EXPECT_EQ(summary.mid(tiers + 1), (QStringList{q("12|ov3_tier_paid"), q("3|ov3_tier_overdue")}));
    EXPECT_TRUE(t[q("today")].contains(q("chart:ov3_lg_active")));
    v3.view = q("full");
    t = tabs(nullptr, saas->key.toStdString().c_str());
    EXPECT_TRUE(t[q("today")].contains(q("chart:ov3_lg_active,ov3_lg_sales")));
    // Of the two sales only the one whose room is this SaaS room counts here; the lobby below
    // counts both.
    EXPECT_TRUE(t[q("summary")].contains(q("1|ov3_k_sales_today")));
    // The SaaS lobby lists every sale.
    t = tabs(nullptr, "saaslobby");
    EXPECT_TRUE(t[q("sales")].contains(q("2|ov3_k_sales_today")));
    EXPECT_TRUE(t[q("today")].contains(q("chart:ov3_lg_sales")));

    // Sales: 20 entries counted and totalled, 12 listed; no time gives two spaces first.
    V3ModalBody body(*view, nullptr, nullptr, {});
    std::vector<Json> sales;
    for (int i = 0; i < 20; ++i)
        sales.push_back(Json{{"amount", 100}, {"product", "P"}, {"at", 300}});
    // The first sale has no time but names a client, so one list covers both forms of a row: the
    // client is added after the product, and the time is left blank.
    sales[0] = Json{{"amount", 100}, {"product", "P"}, {"client", "Acme"}};
    QStringList lines = texts(body._sales(sales));
    EXPECT_EQ(lines[0], q("20|ov3_k_sales_today"));
    EXPECT_EQ(lines[1], officeYen(2000) + q("|ov3_k_amount"));
    // Two tiles, twelve rows and one closing line make 15 texts. The tiles still cover all 20
    // sales, hence 20 x 100 = 2000 above.
    EXPECT_EQ(lines.size(), 2 + 12 + 1);
    EXPECT_EQ(lines[2], q("  ") + officeYen(100) + q("  P · Acme"));
    // The time is in seconds since 1970 and is shown in Japanese time: 300 is 00:05 UTC, nine
    // hours later 09:05.
    EXPECT_EQ(lines[3], q("09:05  ") + officeYen(100) + q("  P"));
    EXPECT_EQ(texts(body._sales({})), (QStringList{q("0|ov3_k_sales_today"), officeYen(0) + q("|ov3_k_amount"), q("ov3_sales_none"), q("ov3_sales_src")}));

    // Games.
    Json roster = Json::array();
    for (int i = 0; i < 5; ++i)
        roster.push_back(Json{{"first", "P" + std::to_string(i)}, {"level", i}, {"platform", "ps"}});
    // More players than roster entries, so the last line must be the difference: 11 - 5 = 6.
    const Json game{{"players", 11}, {"roster", roster}};
    struct GameCase {
        const char *name;
        Json game;
        bool full;
        QStringList lines;
    };
    // A player count that is not a number is treated like a missing source, whereas a count of 0
    // is valid and gives the heading with a "none" line. The restricted view keeps the heading and
    // drops the names.
    const GameCase games[] = {
        {"11 players, 5 listed", game, true,
         {q("🎮 PLAYING 11"), q("P0"), q("ov3_g_lv · PS"), q("P1"), q("ov3_g_lv · PS"), q("P2"), q("ov3_g_lv · PS"), q("P3"),
          q("ov3_g_lv · PS"), q("P4"), q("ov3_g_lv · PS"), q("more 6")}},
        {"restricted", game, false, {q("🎮 PLAYING 11")}},
        {"players as text", Json{{"players", "11"}}, true, {q("ov3_g_nosrc")}},
        {"nobody", Json{{"players", 0}}, true, {q("🎮 PLAYING 0"), q("ov3_g_none")}},
    };
    for (const GameCase &g : games)
        EXPECT_EQ(texts(body._gameNow(&g.game, g.full)), g.lines) << g.name;
    EXPECT_EQ(texts(body._gameNow(nullptr, true)), QStringList{q("ov3_g_nosrc")});
}

TEST_P(OfficeTabsTest, BuildingBlocksAndHourlyReaders) {
    auto &s = boot();
    struct Dur {
        qint64 secs;
        const char *text;
    };
    // Minutes are rounded down and a negative length becomes 0min. From one hour on the minutes
    // take two digits: 3900 s is 65 minutes, so 1h05.
    for (const Dur &d : {Dur{59, "0min"}, Dur{420, "7min"}, Dur{3600, "1h00"}, Dur{3900, "1h05"}, Dur{7260, "2h01"}, Dur{-5, "0min"}})
        EXPECT_EQ(V3ModalBody::_dur(d.secs), q(d.text)) << d.secs;
    // Here secs is a point in time, not a length. 0 stands for no time and gives an empty text; 15
    // hours after the epoch is 24:00 in Japan and wraps to 00:00.
    for (const Dur &d : {Dur{0, ""}, Dur{1, "09:00"}, Dur{300, "09:05"}, Dur{15 * 3600, "00:00"}})
        EXPECT_EQ(V3ModalBody::_hm(d.secs), q(d.text)) << d.secs;

    // One bad value does not spoil a list: 2.9 is cut to 2 and a text counts as 0. A wrong length,
    // as in h25 below, does make the whole result empty.
    Json h24 = hours24(0, 2);
    h24[1] = 2.9;
    h24[2] = "x";
    EXPECT_EQ(V3ModalBody::_h(h24)[1], 2);
    EXPECT_EQ(V3ModalBody::_h(h24)[2], 0);
    Json h25 = hours24(0, 1);
    h25.push_back(1);
    EXPECT_TRUE(V3ModalBody::_h(h25).empty());
    EXPECT_TRUE(V3ModalBody::_h(Json()).empty());

    V3ModalBody body(*view, nullptr, nullptr, {});
    // Hours past 23 wrap, so 25:10 counts at hour 1, and a time is found inside other words. An
    // event without a time, for another room or without a focus adds nothing.
    s.v3State.worldDoc = Json{{"events",
                               {{{"focus", "hub"}, {"time", "25:10"}},
                                {{"focus", "hub"}, {"time", "at 7:45 sharp"}},
                                {{"focus", "hub"}, {"time", "soon"}},
                                {{"focus", "lobby"}, {"time", "7:45"}},
                                {{"time", "7:45"}}}}};
    std::vector<int> want(24, 0);
    want[1] = 1;
    want[7] = 1;
    EXPECT_EQ(body._roomEvHours(q("hub")), want);
    // Today in Japan is 2026-01-15 (the clock reads 10:00 UTC).
    s.sim->live = Json{{"events",
                        {{{"agent_uid", 7}, {"created_at", "2026-01-15 14:30:00"}},
                         {{"agent_uid", 7.0}, {"created_at", "2026-01-15 9:05"}},
                         {{"agent_uid", 7}, {"created_at", "2026-01-14 14:30:00"}},
                         {{"agent_uid", 8}, {"created_at", "2026-01-15 14:30:00"}},
                         {{"agent_uid", 7}, {"created_at", "2026-01-15"}}}}};
    // Hour 14 holds only the first event, since the others at 14:30 are from the day before or
    // belong to id 8. Hour 9 stays at 0 although one event says 9:05, because a one-digit hour is
    // not read as 9.
    want.assign(24, 0);
    want[14] = 1;
    want[0] = 1;
    EXPECT_EQ(body._agentEvHours(7), want);
    auto t = tabs(actor("agent"), nullptr);
    EXPECT_EQ(t[q("today")], QStringList{q("chart:ov3_lg_events")});
    // The person also has the id 7, but the kind decides: only the agent gets the events chart.
    EXPECT_EQ(tabs(actor("person"), nullptr)[q("today")], QStringList{q("ov3_today_none")});
}

// Compares the lines of one queued task in both views, then checks which list the finished tasks
// are taken from.
TEST_P(OfficeTabsTest, TaskListRules) {
    auto &s = boot();
    OV3Layer &v3 = *s.v3Layer;
    V3ModalBody body(*view, nullptr, nullptr, {});
    v3.view = q("none");
    v3.vps = Json{{"tasks", {{{"key", "q1"}, {"name", "app-q"}, {"state", "queue"}, {"queue_pos", 2}, {"reason", "folder"},
                              {"reason_arg", "src/app"}}}},
                  {"recent", {{{"key", "r1"}, {"outcome", "done"}}}}};
    QStringList lines = texts(body._taskList());
    ASSERT_EQ(lines.size(), 2);
    // The restricted view keeps the queue position but not the folder wait; the full view below
    // turns the same reason into ov3_wait_for and adds the model and requester lines.
    EXPECT_EQ(lines[1], q("#2 · ov3_account_wait"));
    EXPECT_EQ(texts(body._taskList(true)), (QStringList{v3.displayName(v3.vps["recent"][0]), q("ov3_done")}));
    v3.view = q("full");
    lines = texts(body._taskList());
    EXPECT_EQ(lines[0], q("app-q"));
    EXPECT_EQ(lines[1], q("#2 · ov3_wait_for"));
    EXPECT_EQ(lines[2], q("ov3_account_wait · ov3_model_unknown"));
    EXPECT_EQ(lines[3], q("ov3_requester_unknown"));
    // "recent" still holds r1, but once "today" exists it is used instead, even when it is empty.
    v3.vps["today"] = Json::array();
    EXPECT_EQ(texts(body._taskList(true)), QStringList{q("ov3_now_none")});
}

// Uses a real navigator instead of boot(), because the point is that a tap both closes the panel's
// page and sets the selected actor.
TEST_P(OfficeTabsTest, RowTapsCloseThePanelAndSelect) {
    framework::Navigator nav;
    nav.resize(1000, 700);
    auto *page = new QWidget;
    framework::detach(nav.push(page));
    view = new AiOfficeV2View(source, q("en"), SdtvHost{}, true, true, page);
    view->resize(1000, 700);
    settle();
    nav.show();
    pumpEvents();
    auto &s = view->state();
    ORoom *room = s.world->roomByKey(q("hub"));
    ASSERT_TRUE(room);
    for (const OActorPtr &a : s.sim->actors)
        a->visible = false;
    auto person = actor("person");
    // Room positions are in tiles of 16 pixels and actor positions in pixels, so this puts the
    // person one tile inside the room's corner.
    person->x = (room->x + 1) * 16 + 4;
    person->y = (room->y + 1) * 16 + 8;
    s.sim->actors.push_back(person);
    // The role's key equals the key of the first task below, which is how the row finds its actor.
    // The second task, "nobody", has no match.
    OV3Actor role(q("k1"), q("task"), Json::object());
    auto taskActor = actor("task", &role);
    s.sim->actors.push_back(taskActor);
    s.v3Layer->vps = Json{{"tasks", {{{"key", "k1"}, {"state", "running"}}, {{"key", "nobody"}, {"state", "running"}}}}};

    // Captures room by reference, so assigning another room later redirects the next call. The
    // selected actor is cleared first, so whatever is selected afterwards comes from the tap.
    const auto openAndTap = [&](const char *tab, const char *rowName, int index) {
        s.v3State.selRoom = room;
        s.v3State.selActor = nullptr;
        view->_v3Modal(s.v3State.watchMicros());
        pumpEvents();
        auto *panel = widgetIn<V3ModalBody>(nav.currentPage());
        EXPECT_TRUE(panel);
        if (!panel)
            return;
        panel->setCurrentTab(q(tab));
        const auto rows = panel->findChildren<QFrame *>(q(rowName));
        EXPECT_GT(rows.size(), index);
        if (rows.size() <= index)
            return;
        QTest::mouseClick(rows[index], Qt::LeftButton);
        pumpEvents();
    };
    openAndTap("now", "office-task-row", 0);
    EXPECT_EQ(s.v3State.selActor, taskActor);
    EXPECT_EQ(nav.currentPage(), page);
    // A task without an actor does nothing.
    openAndTap("now", "office-task-row", 1);
    // The panel is still open after this tap, so it has to be popped by hand before the next call
    // opens another one.
    EXPECT_EQ(s.v3State.selActor, nullptr);
    EXPECT_NE(nav.currentPage(), page);
    nav.pop();
    pumpEvents();
    // People of another room: a plain room holds the person.
    ORoom *dept = nullptr;
    for (ORoom &r : s.world->rooms)
        if (r.key.startsWith(QLatin1String("dept:")) && !dept)
            dept = &r;
    ASSERT_TRUE(dept);
    // Moving the person is enough to change the room they are listed in.
    person->x = (dept->x + 1) * 16 + 4;
    person->y = (dept->y + 1) * 16 + 8;
    room = dept;
    openAndTap("now", "office-person-row", 0);
    EXPECT_EQ(s.v3State.selActor, person);
    EXPECT_EQ(nav.currentPage(), page);
}

// ---- the chart ----

TEST(OfficeHoursChart, PaintsBarsFadedAfterTheCurrentHour) {
    // The image starts transparent, so an alpha of 0 means that nothing was painted there. Its
    // height follows from the number of series.
    const auto paint = [](V3HourSeriesList series, int hour) {
        QImage img(240, int(V3HoursPainter::height(series.size())), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        V3HoursPainter(std::make_shared<const V3HourSeriesList>(std::move(series)), hour).paint(p, img.size());
        p.end();
        return img;
    };
    const auto values = [](std::initializer_list<std::pair<int, int>> at) {
        std::vector<int> v(24, 0);
        for (const auto &[h, n] : at)
            v[std::size_t(h)] = n;
        return v;
    };
    // slot 10 px: hour k's bar spans x = 10k+3 .. 10k+7; baseline at y = 48.
    const QColor blue = V3HoursPainter::kColours[0];
    {
        // One value of 1 at the current hour: a full 30 px bar, not faded.
        const QImage img = paint({{q("a"), values({{5, 1}})}}, 5);
        // The bar is 30 px high above the baseline at 48 and so covers y = 18 to 47; 47 and 19 lie
        // inside it, 16 lies above.
        EXPECT_EQ(img.pixelColor(53, 47), blue);
        EXPECT_EQ(img.pixelColor(53, 19), blue);
        EXPECT_EQ(img.pixelColor(53, 16).alpha(), 0);
    }
    {
        // 1 beside 100: a 3 px bar; at 00:xx hour 1 onwards is faded.
        const QImage img = paint({{q("a"), values({{0, 100}, {9, 1}})}}, 0);
        EXPECT_EQ(img.pixelColor(3, 30), blue);
        // To scale, 1 of 100 would be 0.3 px high, so the bar is raised to 3 px and covers y = 45
        // to 47. Hour 9 comes after hour 0 and is drawn at 35 % opacity, an alpha of about 89.
        EXPECT_NEAR(img.pixelColor(95, 46).alpha(), 0.35 * 255, 2);
        EXPECT_EQ(img.pixelColor(95, 44).alpha(), 0);
    }
    {
        // At 23:xx nothing is faded; the fourth series takes the first colour.
        V3HourSeriesList four;
        for (const char *n : {"a", "b", "c", "d"})
            four.emplace_back(q(n), values({{20, 5}}));
        const QImage img = paint(four, 23);
        EXPECT_EQ(img.pixelColor(205, 47), blue);
        // Each series has a strip of 54 px, so the same point of the next bar lies 54 px lower;
        // for the fourth it is 3 x 54 + 47 = 209.
        EXPECT_EQ(img.pixelColor(205, 54 + 47), V3HoursPainter::kColours[1]);
        EXPECT_EQ(img.pixelColor(205, 3 * 54 + 47), blue);
        // The dashed marker in the middle of hour 23's slot.
        EXPECT_GT(img.pixelColor(235, 1).alpha(), 0);
        // y = 4 falls in a gap of the dashed line, which tells the marker from a solid one.
        EXPECT_EQ(img.pixelColor(235, 4).alpha(), 0);
    }
}

TEST(OfficeHoursChart, ValidSeriesEmptyTextAndTable) {
    // short23 has nonzero values throughout, so only its length can be the reason when it is left
    // out.
    std::vector<int> good(24, 0), zeros(24, 0), short23(23, 4);
    good[3] = 7;
    struct Case {
        const char *name;
        V3HourSeriesList series;
        QStringList texts;
    };
    // A series of zeros keeps its place in the legend as long as another valid series has a value.
    // If none has, the empty text replaces the chart, and the caption stays in both cases.
    const Case cases[] = {
        {"23 values only", {{q("a"), short23}}, {q("none"), q("cap")}},
        {"all zeros", {{q("a"), zeros}, {q("b"), zeros}}, {q("none"), q("cap")}},
        {"one value anywhere", {{q("a"), zeros}, {q("b"), good}, {q("c"), short23}}, {q("chart:a,b"), q("cap")}},
    };
    for (const Case &c : cases) {
        V3Hours chart(c.series, q("cap"), q("none"), q("Table"));
        EXPECT_EQ(probeTexts(&chart), c.texts) << c.name;
    }
    V3Hours chart({{q("b"), good}}, QString(), q("none"), q("Table"));
    auto *table = chart.findChild<QTableWidget *>(q("office-hours-table"));
    ASSERT_TRUE(table);
    // isHidden() reads the table's own flag. isVisible() would be false here in any case, because
    // the chart itself is not shown.
    EXPECT_TRUE(table->isHidden());
    EXPECT_EQ(table->item(1, 0)->text(), q("b"));
    // Column 0 holds the series name, so hour h is in column h + 1: the 7 at hour 3 is in column
    // 4. Hours with 0 stay blank.
    EXPECT_EQ(table->item(1, 4)->text(), q("7"));
    EXPECT_EQ(table->item(1, 1)->text(), QString());
    EXPECT_EQ(table->item(0, 24)->text(), q("23"));
    chart.findChild<QPushButton *>(q("office-hours-toggle"))->click();
    EXPECT_FALSE(table->isHidden());
    // The spoken name gives each series with its sum over the day, here just the one 7.
    EXPECT_EQ(chart.findChild<QWidget *>(q("office-hours-chart"))->accessibleName(), q("b: 7"));
}

} // namespace
} // namespace orvane_sales_design_tv
