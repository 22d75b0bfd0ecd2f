/*
 * Tests how the office view gets its map and art documents and what a changed revision does to a
 * running office. A manifest in the "v3" answer names the revisions; the view takes each document
 * from the stored preferences if the revision matches and fetches it otherwise. Later polls
 * compare revisions again, and a new one bakes and swaps in a new world. Most tests therefore
 * script the source, advance the clock by a five-second poll and settle before they look. Changes
 * to floors and mapRev go with a matching manifest.
 */
#include "orvane_sales_design_tv/ai_office_v2/tests/office_view_fixture.h"
#include "orvane_sales_design_tv/ai_office_v2/office_overlay.h"

namespace orvane_sales_design_tv {
namespace {

// The document step's cache, case by case.
TEST_P(OfficeViewTest, TheDocumentCache) {
    const Json fresh{{"rev", "m1"}, {"floors", Json::array()}, {"products", Json::array()}};
    struct Case {
        const char *what;
        std::optional<QString> cached;
        bool prefFails;
        Json answer;
        int fetched;       // GETs of the document (a stale answer is asked again by the first poll)
        const char *from;  // "" when no document was applied
        bool cacheWritten; // a write of the cache was made
    };
    const QString hit = QString::fromStdString(fresh.dump());
    // A cached text counts only if it parses, is a map and has the wanted revision as text;
    // anything else costs one fetch and a new write. With failing preferences the write is still
    // tried. An answer whose revision is wrong or missing is neither applied nor cached, yet the
    // office becomes ready.
    const Case cases[] = {
        {"a cache hit", hit, false, fresh, 0, "cache", false},
        {"another revision in the cache", q("{\"rev\":\"m0\",\"floors\":[]}"), false, fresh, 1, "fetch", true},
        {"a revision that is no text", q("{\"rev\":1}"), false, fresh, 1, "fetch", true},
        {"a cache that is no JSON", q("{\"rev\":\"m1\""), false, fresh, 1, "fetch", true},
        {"a cache that is no map", q("[\"m1\"]"), false, fresh, 1, "fetch", true},
        {"no cache", std::nullopt, false, fresh, 1, "fetch", true},
        {"failing preferences", hit, true, fresh, 1, "fetch", true},
        {"an answer of another revision", std::nullopt, false, Json{{"rev", "m2"}, {"floors", Json::array()}}, 2, "", false},
        {"an answer without a revision", std::nullopt, false, Json{{"floors", Json::array()}}, 2, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The old view goes first, so it cannot write to the log or the preferences while they are
        // reset for the next case.
        delete view.data();
        source->clearLog();
        source->prefs.clear();
        if (c.cached)
            source->prefs[q("office.v3.mapa")] = *c.cached;
        source->prefGetFails = c.prefFails;
        source->prefSetFails = c.prefFails;
        source->answer(q("mapa"), c.answer);
        open();
        settle();
        ASSERT_EQ(view->phase(), q("ready"));
        EXPECT_EQ(source->count(q("mapa")), c.fetched);
        const auto &from = view->state().v3State.docFrom;
        EXPECT_EQ(from.count(q("mapa")) ? from.at(q("mapa")) : QString(), q(c.from));
        EXPECT_EQ(view->state().v3State.mapRev, QString(*c.from ? "m1" : ""));
        bool written = false;
        // The cache holds the document as one JSON text, so the logged value is compared with a
        // string and not with the parsed document.
        for (const auto &call : source->log())
            written = written || (call.method == QLatin1String("prefSet") && call.call == QLatin1String("office.v3.mapa") &&
                                  call.data == Json(c.answer.dump()));
        EXPECT_EQ(written, c.cacheWritten);
        // When the preferences fail, the attempt is in the log but nothing is stored, so there is
        // no entry to look up.
        if (!c.prefFails && c.cacheWritten) {
            EXPECT_EQ(source->prefs.at(q("office.v3.mapa")), QString::fromStdString(c.answer.dump()));
        }
    }
}

TEST_P(OfficeViewTest, AnEmptyRevisionIsNeverAsked) {
    // An empty text and a null both mean that there is no such document; neither leads to a GET,
    // at boot or at the next poll.
    source->answer(q("v3"), Json{{"manifest", {{"map_rev", ""}, {"art_rev", nullptr}}}});
    open();
    settle();
    ASSERT_EQ(view->phase(), q("ready"));
    EXPECT_EQ(source->count(q("mapa")), 0);
    EXPECT_EQ(source->count(q("arte")), 0);
    // Nor does such a manifest start a rebuild.
    advance(5s);
    settle();
    EXPECT_FALSE(view->state().v3State.rebuilding);
    EXPECT_EQ(baker.calls, 1);
}

// Quit and open again: the second view boots from the cached documents.
TEST_P(OfficeViewTest, AReopenedOfficeBootsFromTheCache) {
    open();
    settle();
    ASSERT_EQ(view->phase(), q("ready"));
    delete view.data();
    settle();
    source->clearLog();
    open();
    settle();
    ASSERT_EQ(view->phase(), q("ready"));
    EXPECT_EQ(source->count(q("mapa")), 0);
    EXPECT_EQ(source->count(q("arte")), 0);
    EXPECT_EQ(view->state().v3State.docFrom.at(q("arte")), q("cache"));
    // A corrupted cache text is fetched again.
    delete view.data();
    // Only the art cache is spoiled. The map still comes from its own entry, so the two documents
    // are checked independently of each other.
    source->prefs[q("office.v3.arte")] = q("\x01garbage");
    source->clearLog();
    open();
    settle();
    EXPECT_EQ(source->count(q("mapa")), 0);
    EXPECT_EQ(source->count(q("arte")), 1);
}

TEST_P(OfficeViewTest, CameraPreferencesAtBoot) {
    struct Case {
        std::map<QString, QString> prefs;
        bool fails;
        const char *cam, *floor, *room;
    };
    // An unknown mode falls back to "floor" and an unknown floor to "1". In the last case "free"
    // is a valid mode, but the read fails, so the defaults apply.
    const Case cases[] = {
        {{{q("office.cam"), q("room")}, {q("office.floor"), q("fab")}, {q("office.room"), q("hub")}}, false, "room", "fab", "hub"},
        {{{q("office.cam"), q("zoom")}, {q("office.floor"), q("9")}}, false, "floor", "1", ""},
        {{{q("office.cam"), q("free")}}, true, "floor", "1", ""},
    };
    for (const Case &c : cases) {
        delete view.data();
        source->prefs = c.prefs;
        source->prefGetFails = c.fails;
        open();
        settle();
        ASSERT_EQ(view->phase(), q("ready"));
        EXPECT_EQ(view->state().v3State.camPref, q(c.cam));
        EXPECT_EQ(view->state().v3State.camMode, q(c.cam));
        EXPECT_EQ(view->state().v3State.floor, q(c.floor));
        EXPECT_EQ(view->state().v3State.roomKey, q(c.room));
    }
}

// A new revision rebuilds the world; while something is selected it waits.
TEST_P(OfficeViewTest, ANewMapRevisionRebuildsTheWorld) {
    open();
    settle();
    ASSERT_EQ(view->phase(), q("ready"));
    // Kept only to compare addresses. The rebuild replaces the world, so this pointer must not be
    // followed afterwards.
    const OWorld *before = view->state().world.get();
    Json layout = demoLayout();
    Json upper = layout["upper"];
    upper[0]["rooms"][0]["name"] = "Racer 2";  // renamed only
    floors = upper;
    mapRev = "m2";
    source->answer(q("v3"), Json{{"manifest", {{"map_rev", "m2"}, {"art_rev", "a1"}}}});
    // A room is selected: the rebuild waits in 2-s steps.
    ORoom *hub = view->state().world->roomByKey(q("hub"));
    ASSERT_TRUE(hub);
    view->state().v3State.selRoom = hub;
    advance(5s);
    settle();
    EXPECT_TRUE(view->state().v3State.rebuilding);
    EXPECT_EQ(view->state().world.get(), before);
    // Four seconds are two more waiting steps: the rebuild stays pending as long as the room is
    // selected, however often it checks. Once the selection is cleared, one step of 2 s is enough.
    advance(4s);
    settle();
    EXPECT_EQ(view->state().world.get(), before);
    EXPECT_GE(source->count(q("v3")), 3) << "the polls go on meanwhile";
    view->state().v3State.selRoom = nullptr;
    advance(2s);
    settle();
    EXPECT_FALSE(view->state().v3State.rebuilding);
    EXPECT_NE(view->state().world.get(), before);
    EXPECT_EQ(view->state().v3State.mapRev, q("m2"));
    EXPECT_EQ(baker.calls, 2);
    EXPECT_TRUE(hasFeed(q("ov3_map_changed")));
}

// A rebuild that widens the world frames the floor again on the new world in
// floor mode, at once and without storing it, keeping an agent the user
// selected while the new world was baked; in free mode the camera stays.
TEST_P(OfficeViewTest, ARebuildFramesTheFloorOnTheNewWorld) {
    struct Case {
        const char *name;
        std::map<QString, QString> prefs;
        bool framed;
        bool selectsDuringBake = false;
    };
    const Case cases[] = {
        {"floor mode on the whole office", {{q("office.floor"), q("all")}}, true},
        {"floor mode on the level the world gains", {{q("office.floor"), q("4")}}, true},
        {"floor mode with an agent selected during the bake", {{q("office.floor"), q("all")}}, true, true},
        {"free mode", {{q("office.cam"), q("free")}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delete view.data();
        pumpEvents();
        // The case with the selection sets a long bake, which must not carry over to the next
        // boot.
        baker.delay = 0s;
        source->prefs = c.prefs;
        const Json upper = demoLayout()["upper"];
        // With one upper level the first world is narrower than the next, so a growing W later
        // shows which world is in place.
        floors = Json::array({upper[0]});  // level 3 only
        mapRev = "m1";
        source->answer(q("v3"), Json{{"manifest", kManifest}});
        open();
        settle();
        ASSERT_EQ(view->phase(), q("ready"));
        auto &s = view->state();
        const int narrow = s.world->W;
        const QString mode = s.v3State.camMode;
        const double x = s.camX, y = s.camY, zoom = s.zoom;

        floors = upper;  // level 4 added east of level 3
        mapRev = "m2";
        source->answer(q("v3"), Json{{"manifest", {{"map_rev", "m2"}, {"art_rev", "a1"}}}});
        source->clearLog();
        OActorPtr agent;
        if (c.selectsDuringBake) {
            // Long enough a bake for a live poll to bring the agents first.
            baker.delay = 12s;
            advance(5s);
            for (int i = 0; i < 200 && !agent; ++i) {
                advance(100ms);
                if (s.world->W > narrow)
                    for (const OActorPtr &a : s.sim->actors)
                        if (a->kind == q("agent"))
                            agent = a;
            }
            ASSERT_TRUE(agent);
            // If the bake were already over, the selection would come too late to test anything,
            // so this stops the case.
            ASSERT_EQ(baker.running, 1) << "the new world is being baked";
            view->_v3Select(agent, s.v3State.watchMicros());
        } else {
            advance(5s);
        }
        settle();
        ASSERT_EQ(s.v3State.mapRev, q("m2"));
        ASSERT_GT(s.world->W, narrow);
        EXPECT_EQ(s.v3State.camMode, mode);
        EXPECT_EQ(s.tweenStart, -1);
        EXPECT_EQ(prefWrites(), QStringList{});
        if (agent) {
            EXPECT_EQ(s.v3State.selActor, agent);
            EXPECT_TRUE(s.v3State.follow);
            EXPECT_TRUE(s.target && s.target->actor == agent) << "the camera still follows it";
            const double shownZoom = s.zoom;
            // Framing the same box again with no duration must leave the zoom as it was. Position
            // is not compared, because the camera follows the agent.
            view->_v3Frame0(v3FloorBox(s.v3State.floor, *s.world), 0, 0.5);  // the new world's framing beside the card
            EXPECT_DOUBLE_EQ(shownZoom, s.zoom);
            continue;
        }
        if (!c.framed) {
            // Exact equality is meant: in free mode the rebuild may not touch the camera, not even
            // by rounding.
            EXPECT_EQ(s.camX, x);
            EXPECT_EQ(s.camY, y);
            EXPECT_EQ(s.zoom, zoom);
            continue;
        }
        const double shownX = s.camX, shownY = s.camY, shownZoom = s.zoom;
        EXPECT_FALSE(shownX == x && shownZoom == zoom) << "the old world's framing";
        // Framing is repeatable: if the rebuild had already framed the new world, doing it again
        // changes nothing. The check before it rules out that both results are simply the old
        // view.
        view->_v3Floor(s.v3State.floor, 0, false);  // a fresh framing of the new world
        EXPECT_DOUBLE_EQ(shownX, s.camX);
        EXPECT_DOUBLE_EQ(shownY, s.camY);
        EXPECT_DOUBLE_EQ(shownZoom, s.zoom);
    }
}

TEST_P(OfficeViewTest, NewRoomsAreNamedInTheFeed) {
    open();
    settle();
    Json upper = demoLayout()["upper"];
    for (const char *name : {"Chess", "Go", "Poker", "Bingo"})
        upper[1]["rooms"].push_back(Json{{"kind", "game"}, {"key", std::string("game:") + name}, {"name", name}});
    floors = upper;
    mapRev = "m2";
    source->answer(q("v3"), Json{{"manifest", {{"map_rev", "m2"}, {"art_rev", "a1"}}}});
    advance(5s);
    settle();
    EXPECT_TRUE(hasFeed(q("ov3_map_new_rooms")));  // no table: the key
}

// An art-only revision rebuilds the world too, and keeps the upper floors
// of the layout when no map document was ever applied.
TEST_P(OfficeViewTest, AnArtOnlyRevisionKeepsTheUpperFloors) {
    // The empty map revision means no map document is ever applied, so floors stays unset and the
    // two upper levels come from the layout. The art-only rebuild must take them from there again.
    source->answer(q("v3"), Json{{"manifest", {{"map_rev", ""}, {"art_rev", "a1"}}}});
    open();
    settle();
    ASSERT_FALSE(view->state().v3State.floors.has_value());
    ASSERT_EQ(view->state().world->uppers.size(), 2u);
    const OWorld *before = view->state().world.get();
    source->answer(q("v3"), Json{{"manifest", {{"map_rev", ""}, {"art_rev", "a2"}}}});
    advance(5s);
    settle();
    EXPECT_NE(view->state().world.get(), before);
    EXPECT_EQ(view->state().v3State.artRev, q("a2"));
    EXPECT_EQ(view->state().world->uppers.size(), 2u);
    EXPECT_NE(view->state().world->roomByKey(q("game:racer")), nullptr);
    EXPECT_EQ(source->count(q("mapa")), 0);
    EXPECT_TRUE(hasFeed(q("ov3_map_changed")));
}

TEST_P(OfficeViewTest, GamesAndTheirFireworks) {
    open();
    settle();
    int fired = 0;
    std::vector<const ORoom *> rooms;
    view->state().fireworks = [&](const ORoom *room) {
        ++fired;
        rooms.push_back(room);
    };
    // Two games fire and one does not. The key "nowhere" matches no room, so its fireworks reach
    // the hook with a null room, which a hook has to expect.
    source->answer(q("v3"), Json{{"manifest", kManifest},
                                 {"games", {{"games", Json::array({Json{{"key", "game:racer"}, {"fireworks", true}},
                                                                   Json{{"key", "nowhere"}, {"fireworks", true}},
                                                                   Json{{"key", "calm"}, {"fireworks", false}}})}}}});
    // Six polls five seconds apart: a game that first fires at 5 s may fire again at 25 s and not
    // a third time within the 30 s. Two firing games make four calls.
    for (int i = 0; i < 6; ++i) {  // 30 s of polls
        advance(5s);
        settle();
    }
    EXPECT_EQ(view->state().sim->games.size(), 3u);
    // Each firing game fires once per 20 s of clock time.
    EXPECT_EQ(fired, 4);
    ASSERT_GE(rooms.size(), 2u);
    EXPECT_EQ(rooms[0], view->state().world->roomByKey(q("game:racer")));
    EXPECT_EQ(rooms[1], nullptr);
}

} // namespace
} // namespace orvane_sales_design_tv
