// The feed layer's model: the hash, the fixed cast, the places it builds,
// display names, feed lines, `apply` and its failures, and the per-frame
// tick (delayed actions, pending moves, cheering, attendants, balloons).

#include "orvane_sales_design_tv/office/tests/office_v3_fixture.h"

#include <gtest/gtest.h>

namespace orvane_sales_design_tv {
namespace {

using v3_test::V3Fixture;

// The two functions must agree on every text in the table. The empty text returns the 32-bit FNV
// offset basis unchanged, and "ō" shows that bytes are hashed and not characters: it is one UTF-16
// unit but the two UTF-8 bytes C5 8D.
TEST(OfficeV3Hash, IsFnv1aOverUtf8Bytes) {
    const struct {
        const char *text;
        quint32 hash;
    } cases[] = {
        {"", 2166136261u},       {"a", 0xe40c292cu},        {"foobar", 0xbf9cf968u},
        {"ō", 0x5e8f42f7u},      {"q7bcdxyz", 570006177u},  {"u:7", 0x0904c28bu},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ov3Fnv(QString::fromUtf8(c.text)), c.hash) << c.text;
        EXPECT_EQ(presenceHash(QString::fromUtf8(c.text)), c.hash) << c.text;
    }
    // The world's ahash reads UTF-16 units: a different function.
    EXPECT_NE(ahash(QStringLiteral("ō")), ov3Fnv(QStringLiteral("ō")));
}

TEST(OfficeV3Cast, FixedCharactersInOrder) {
    // The persona is global state that ov3CharReqs reads when it is called, so it has to be set
    // first. It supplies the seed of ra35, at index 22; ra120 keeps its own seed.
    setOV3Persona({QStringLiteral("mika"), QStringLiteral("Mika")});
    const std::vector<OCharReq> reqs = ov3CharReqs();
    // Cleared before the first assertion, because a failing ASSERT returns at once and would leave
    // the persona set for later tests in the same process.
    setOV3Persona({});
    ASSERT_EQ(reqs.size(), 24u);
    QStringList ids;
    for (const OCharReq &r : reqs)
        ids << r.id;
    // The order matters because the checks below go by index: tk starts at 0, bd at 8, em at 12,
    // rc at 14 and ra at 22. Seeds count from zero within their group, so index 9 is bd1 with
    // build_1 and index 21 is rc7 with visitante_7.
    EXPECT_EQ(ids.join(QLatin1Char(' ')), QStringLiteral("tk0 tk1 tk2 tk3 tk4 tk5 tk6 tk7 bd0 bd1 bd2 bd3 em0 em1 "
                                                         "rc0 rc1 rc2 rc3 rc4 rc5 rc6 rc7 ra35 ra120"));
    EXPECT_EQ(reqs[3].seed, QStringLiteral("tarefa_3"));
    EXPECT_EQ(reqs[3].accent, QStringLiteral("#c47dff"));
    EXPECT_EQ(reqs[3].kind, QStringLiteral("agent"));
    EXPECT_FALSE(reqs[3].jacket.has_value());
    EXPECT_EQ(reqs[9].seed, QStringLiteral("build_1"));
    EXPECT_EQ(reqs[9].accent, QStringLiteral("#ff9f43"));
    EXPECT_EQ(reqs[13].seed, QStringLiteral("emu_1"));
    EXPECT_EQ(reqs[13].accent, QStringLiteral("#7dd3fc"));
    const OCharReq &rc = reqs[21];
    EXPECT_EQ(rc.kind, QStringLiteral("person"));
    EXPECT_EQ(rc.seed, QStringLiteral("visitante_7"));
    EXPECT_EQ(rc.tint, QStringLiteral("#57b8ff"));
    EXPECT_EQ(rc.accent, QStringLiteral("#f78c6b"));
    // The jacket is optional, so this fails for an unset value as well as for false. The agent
    // checked above must have it unset.
    EXPECT_EQ(rc.jacket, true);
    EXPECT_EQ(reqs[22].seed, QStringLiteral("mika"));
    EXPECT_EQ(reqs[23].seed, QStringLiteral("zelto_ai"));
    EXPECT_FALSE(reqs[23].accent.has_value());
    for (const OCharReq &r : reqs)
        EXPECT_FALSE(r.uniform);
}

class OfficeV3Model : public V3Fixture {};

TEST_F(OfficeV3Model, BuildsItsPlacesAndHooks) {
    ASSERT_EQ(layer->benches.size(), 4u);
    // Row first, then column. The spots lie one row below the origin and run to the right, so the
    // last bench at {44, 5} has them at columns 5, 6 and 7 of row 45.
    static constexpr int kOrigins[][2] = {{41, 1}, {41, 5}, {44, 1}, {44, 5}};
    for (std::size_t i = 0; i < 4; ++i) {
        const OV3Bench &b = layer->benches[i];
        EXPECT_EQ(b.racks.size(), 3u) << i;
        ASSERT_EQ(b.spots.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(b.spots[k]->tx, kOrigins[i][1] + k);
            EXPECT_EQ(b.spots[k]->ty, kOrigins[i][0] + 1);
            EXPECT_EQ(b.spots[k]->dir, QStringLiteral("up"));
            EXPECT_EQ(b.spots[k]->room->key, QStringLiteral("server"));
        }
    }
    ASSERT_EQ(layer->queueSpots.size(), 8u);
    // The line starts at column 8 and ends at column 1. Its head faces down and its tail faces
    // right, towards the places ahead of it.
    EXPECT_EQ(layer->queueSpots[0]->tx, 8);
    EXPECT_EQ(layer->queueSpots[0]->dir, QStringLiteral("down"));
    EXPECT_EQ(layer->queueSpots[7]->tx, 1);
    EXPECT_EQ(layer->queueSpots[7]->dir, QStringLiteral("right"));
    EXPECT_EQ(layer->queueSpots[7]->room->key, QStringLiteral("corridor2"));
    for (const OSpot *s : layer->queueSpots) {
        EXPECT_TRUE(s->transient);
        EXPECT_FALSE(s->direct);
        // The standing height follows from the row alone: row 10 would give 10 * 16 + 11 = 171.
        EXPECT_EQ(s->y, s->ty * 16 + 11);
    }
    ASSERT_EQ(layer->attSpots.size(), 2u);
    EXPECT_EQ(std::pair(layer->attSpots[0]->x, layer->attSpots[0]->y), std::pair(1112.0, 134.0));
    EXPECT_EQ(std::pair(layer->attSpots[1]->x, layer->attSpots[1]->y), std::pair(1144.0, 134.0));
    ASSERT_EQ(layer->serveSpots.size(), 3u);
    // Serving places are not ordered left to right: the middle column 70 comes first, then its
    // neighbours 69 and 71.
    EXPECT_EQ(layer->serveSpots[0]->tx, 70);
    EXPECT_EQ(layer->serveSpots[1]->tx, 69);
    EXPECT_EQ(layer->serveSpots[2]->tx, 71);
    ASSERT_EQ(layer->seatSpots.size(), 8u);
    // Seats are sorted by row and then by column. The comparison is strict, so two seats on the
    // same tile would fail it too.
    for (std::size_t i = 1; i < layer->seatSpots.size(); ++i) {
        const OSpot *a = layer->seatSpots[i - 1], *b = layer->seatSpots[i];
        EXPECT_TRUE(a->ty < b->ty || (a->ty == b->ty && a->tx < b->tx));
        EXPECT_EQ(b->kind, QStringLiteral("recepsofa"));
    }
    EXPECT_EQ(layer->standSpots.size(), 8u);
    EXPECT_TRUE(sim->onTick);
    EXPECT_TRUE(sim->onTaskArrive);
    // Destroying the layer has to take its hooks off the simulation, which lives on here. A hook
    // left behind would call into a layer that no longer exists.
    layer.reset();
    EXPECT_FALSE(sim->onTick);
    EXPECT_FALSE(sim->onTaskArrive);
}

TEST_F(OfficeV3Model, WorldWithoutServerOrLobbyHasNoSuchPlaces) {
    // Torn down from the top: the layer's destructor still reaches into the simulation to clear
    // its hooks, and the simulation was built on the world, which is replaced last.
    layer.reset();
    sim.reset();
    world = sim_test::gridWorld({"....", "...."});
    sim = std::make_unique<OSim>(*world, std::make_unique<OSeededRandom>(1));
    layer = std::make_unique<OV3Layer>(*sim, v3_test::recordingTr, nullptr, nullptr);
    EXPECT_TRUE(layer->benches.empty());
    EXPECT_TRUE(layer->queueSpots.empty());
    EXPECT_TRUE(layer->attSpots.empty());
    EXPECT_TRUE(layer->serveSpots.empty());
    // Reception and builds apply, but nobody gets a place.
    layer->apply({{"reception", {{"available", true}, {"waiting", {{{"key", "c1"}}}}}},
                  {"builds", {{"available", true}, {"machines", {{{"key", "m"}, {"running", {{{"key", "b"}}}}}}}}}});
    // The document offers a waiting client and a running build, so the empty lists come from the
    // missing places and not from missing input.
    EXPECT_TRUE(layer->attendants.empty());
    EXPECT_TRUE(layer->actors.empty());
}

TEST_F(OfficeV3Model, DisplayNames) {
    // Under view "none" the names in the item are ignored and a code from the key is shown. The
    // code skips the first character, takes the next four and puts them in upper case, so q7bcdxyz
    // gives 7BCD; the short keys abc and k are used whole. Under "full" the item's own name is
    // used, and an empty one falls back to the code. A numeric key is read as text, so 123456
    // gives 2345.
    const struct {
        const char *view;
        Json item;
        const char *task, *client, *build, *emu, *shortBuild;
    } cases[] = {
        {"none", {{"key", "q7bcdxyz"}, {"short", "Fix"}, {"first", "Ana"}, {"name", "Job"}},
         "ov3_team_name{k=7BCD}", "ov3_recep_team_name{k=7BCD}", "ov3_b_builder 7BCD", "ov3_b_emu_actor 7BCD",
         "ov3_b_builder 7BCD"},
        {"none", {{"key", "abc"}}, "ov3_team_name{k=ABC}", "ov3_recep_team_name{k=ABC}", "ov3_b_builder ABC",
         "ov3_b_emu_actor ABC", "ov3_b_builder ABC"},
        {"none", Json::object(), "ov3_team_name{k=}", "ov3_recep_team_name{k=}", "ov3_b_builder ", "ov3_b_emu_actor ",
         "ov3_b_builder "},
        {"full", {{"key", "abcdefg"}, {"short", "Fix login"}, {"first", "Ana"}, {"name", "ledger-web: step 3"}},
         "Fix login", "Ana", "ledger-web: step 3", "ledger-web: step 3", "ledger-web"},
        {"full", {{"key", 123456}, {"short", ""}, {"first", ""}, {"name", ""}}, "ov3_team_name{k=2345}",
         "ov3_recep_team_name{k=2345}", "ov3_b_builder 2345", "ov3_b_emu_actor 2345", "ov3_b_builder 2345"},
        // 30 characters without a colon: the first 22.
        {"full", {{"key", "k"}, {"name", "abcdefghijklmnopqrstuvwxyz0123"}}, "ov3_team_name{k=K}",
         "ov3_recep_team_name{k=K}", "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz0123",
         "abcdefghijklmnopqrstuv"},
        // A colon after one character only: the whole name, cut to 22.
        {"full", {{"key", "k"}, {"name", "a: long build name beyond the cut"}}, "ov3_team_name{k=K}",
         "ov3_recep_team_name{k=K}", "a: long build name beyond the cut", "a: long build name beyond the cut",
         "a: long build name bey"},
    };
    for (const auto &c : cases) {
        // The view is set directly, since apply would take it from a document. Both name styles
        // can then be checked on plain items without creating actors.
        layer->view = QString::fromLatin1(c.view);
        const std::string label = c.view + std::string(" ") + c.item.dump();
        EXPECT_EQ(layer->displayName(c.item), QString::fromUtf8(c.task)) << label;
        EXPECT_EQ(layer->clientName(c.item), QString::fromUtf8(c.client)) << label;
        EXPECT_EQ(layer->_bName(c.item, QStringLiteral("build")), QString::fromUtf8(c.build)) << label;
        // The kind picks the fallback wording: qemu uses the emulator text, while build and queue
        // share the builder text. An item name under the full view is the same for either.
        EXPECT_EQ(layer->_bName(c.item, QStringLiteral("qemu")), QString::fromUtf8(c.emu)) << label;
        EXPECT_EQ(layer->_bShort(c.item, QStringLiteral("queue")), QString::fromUtf8(c.shortBuild)) << label;
    }
}

TEST_F(OfficeV3Model, FeedLinePostedOncePerKeyAndEnd) {
    const Json done = {{"key", "t1"}, {"ended", "10:00"}, {"reason", "slot"}};
    // The second call differs from the first in the name alone and posts nothing, so the name is
    // no part of what identifies a line. The third has another text key and the fourth another end
    // time, and both are posted. A missing reason leaves r empty.
    layer->_feed(QStringLiteral("ov3_feed_done"), QStringLiteral("A"), done, QStringLiteral("#5af27a"));
    layer->_feed(QStringLiteral("ov3_feed_done"), QStringLiteral("B"), done, QStringLiteral("#5af27a"));
    layer->_feed(QStringLiteral("ov3_feed_fail"), QStringLiteral("A"), done, QStringLiteral("#ff6b5a"));
    layer->_feed(QStringLiteral("ov3_feed_done"), QStringLiteral("A"), {{"key", "t1"}, {"ended", "11:00"}},
                 QStringLiteral("#5af27a"));
    EXPECT_EQ(feed, (std::vector<QString>{
                        QStringLiteral("ov3_feed_done{name=A,r=ov3_reason_slot} @#5af27a"),
                        QStringLiteral("ov3_feed_fail{name=A,r=ov3_reason_slot} @#ff6b5a"),
                        QStringLiteral("ov3_feed_done{name=A,r=} @#5af27a"),
                    }));
}

TEST_F(OfficeV3Model, ApplyReadsViewAndMarksLoaded) {
    // Starts from a failed state to show that a successful apply clears the flag as well as
    // setting loaded.
    layer->failed = true;
    layer->apply({{"view", "full"}});
    EXPECT_TRUE(layer->full());
    EXPECT_TRUE(layer->loaded);
    EXPECT_FALSE(layer->failed);
    // The view does not carry over: a document without one falls back to "none", which hides the
    // names again.
    layer->apply(Json::object());
    EXPECT_EQ(layer->view, QStringLiteral("none"));
    EXPECT_FALSE(layer->full());
}

TEST_F(OfficeV3Model, SectionOfWrongTypeStopsApplyThere) {
    // The sections before and after the broken one are valid, so the actors that exist afterwards
    // show how far apply got. Steps already done are not undone: t1 stays in the office although
    // the call threw and loaded is still false.
    const Json doc = {
        {"vps", {{"available", true}, {"tasks", {{{"key", "t1"}, {"state", "queue"}}}}}},
        {"builds", "down"},
        {"reception", {{"available", true}, {"waiting", {{{"key", "c1"}}}}}},
    };
    EXPECT_THROW(layer->apply(doc), OfficeFormatError);
    EXPECT_TRUE(actor(QStringLiteral("t1")));   // the tasks step ran
    EXPECT_FALSE(actor(QStringLiteral("c1")));  // reception did not
    EXPECT_TRUE(layer->attendants.empty());
    EXPECT_FALSE(layer->loaded);
    // A list entry that is not a map fails the same way.
    EXPECT_THROW(layer->apply({{"vps", {{"available", true}, {"tasks", {1}}}}}), OfficeFormatError);
    // An amount given as text throws here, unlike the build totals, where text counts as 0.
    EXPECT_THROW(layer->apply({{"fronts", {{"available", true}, {"flash", {{{"key", "f"}, {"amount", "1"}}}}}}}),
                 OfficeFormatError);
    // A throw leaves the layer usable, and the next good document marks it loaded.
    layer->apply(Json::object());
    EXPECT_TRUE(layer->loaded);
}

// ---------------------------------------------------------------------------
// The tick

class OfficeV3Tick : public V3Fixture {
protected:
    // A layer actor standing at a spot of its own, arrived.
    OActorPtr standing(const QString &key, const QString &kind, Json data) {
        // Made and placed in one go, with no walk or lift ride in between, so the first frame
        // already treats the actor as being at its place and can give it a balloon or pose.
        OActorPtr a = layer->_make(key, kind, data, QStringLiteral("tk0"), key, true, QStringLiteral("hub"));
        sim->placeAt(*a, sim->_floorSpot(QStringLiteral("hub")));
        return a;
    }
    // The balloon frame by frame: (time, text or "-") whenever it changes.
    std::vector<std::pair<double, QString>> balloons(const OActorPtr &a, double seconds) {
        std::vector<std::pair<double, QString>> out;
        // Neither a balloon text nor the "-" for none, so the first frame is always recorded and
        // entry 0 describes the state at the start.
        QString last = QStringLiteral("?");
        // Counts frames of 0.05 s. The recorded times come from the fixture's clock and are
        // rounded to hundredths, which removes the error that builds up from adding 0.05 again and
        // again.
        for (double t = 0; t < seconds; t += 0.05) {
            frame();
            const QString b = a->balloon.value_or(QStringLiteral("-"));
            if (b != last)
                out.emplace_back(std::round(now * 100) / 100, b);
            last = b;
        }
        return out;
    }
};

TEST_F(OfficeV3Tick, QueueNumberBalloonsFollowThePosition) {
    OActorPtr a = standing(QStringLiteral("t1"), QStringLiteral("task"), {{"key", "t1"}, {"state", "queue"}});
    // The number shows from the first frame, even before a position is known, and has no end time
    // of its own: balloonUntil stays 0.
    frame();
    EXPECT_EQ(a->balloon, QStringLiteral("#?"));
    EXPECT_EQ(a->balloonUntil, 0);
    // Data is first replaced as a whole and then edited in place. Both changes show one frame
    // later, so the tick must work from the current data and not from a text kept since the actor
    // was made.
    layer->v3of(*a)->data = {{"key", "t1"}, {"state", "queue"}, {"queue_pos", 3}};
    frame();
    EXPECT_EQ(a->balloon, QStringLiteral("#3"));
    layer->v3of(*a)->data["queue_pos"] = 2;
    frame();
    EXPECT_EQ(a->balloon, QStringLiteral("#2"));
}

TEST_F(OfficeV3Tick, ProgressBalloonsByKindAndState) {
    // A running task shows its "now" text, else its phase, else ov3_phase_working. A build's step
    // appears in the full view alone and is cut to 34 characters, ending here at "past t". A
    // client being served shows the speech balloon instead of its number, even with pos 2, and
    // turns to face up.
    const struct {
        const char *kind;
        Json data;
        bool fullView;
        int pos;
        bool serving;
        const char *balloon;  // the first one shown within 12 s, "" for none
        const char *icon;
        const char *pose;     // after the frames, "" for unchanged
        const char *dir;
    } cases[] = {
        {"task", {{"state", "quota"}}, false, 0, false, "⌛ ov3_phase_quota", "alert", "", ""},
        {"task", {{"state", "paused"}}, false, 0, false, "⌛ ov3_phase_paused", "alert", "", ""},
        {"task", {{"state", "running"}, {"work", {{"now", "Reading the brief"}}}}, false, 0, false,
         "✎ Reading the brief", "", "", ""},
        {"task", {{"state", "running"}, {"work", {{"phase", "editing"}}}}, false, 0, false, "✎ ov3_phase_editing",
         "", "", ""},
        {"task", {{"state", "running"}}, false, 0, false, "✎ ov3_phase_working", "", "", ""},
        {"queue", Json::object(), false, 4, false, "#4", "", "", ""},
        {"qemu", Json::object(), false, 1, false, "#1", "", "", ""},
        {"build", {{"step", "compile"}}, false, 0, false, "", "", "type", "up"},
        {"build", {{"step", "a step whose text runs well past thirty-four characters"}}, true, 0, false,
         "🔨 a step whose text runs well past t", "", "type", "up"},
        {"emu", {{"booting", true}}, false, 0, false, "📱 …", "", "", "up"},
        {"emu", Json::object(), false, 0, false, "📱 emu", "", "", "up"},
        {"rclient", Json::object(), false, 0, false, "", "", "", ""},
        {"rclient", Json::object(), false, 2, false, "#2", "", "", ""},
        {"rclient", Json::object(), false, 2, true, "💬", "", "", "up"},
        {"ratt", Json::object(), false, 0, false, "", "", "", ""},
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.data.dump());
        layer->view = c.fullView ? QStringLiteral("full") : QStringLiteral("none");
        OActorPtr a = standing(QStringLiteral("k%1").arg(i++), QString::fromLatin1(c.kind), c.data);
        OV3Actor &r = *layer->v3of(*a);
        r.pos = c.pos;
        r.serving = c.serving;
        // A known pose and direction to start from, so the "type" and "up" expected for builds
        // must come from the tick.
        a->pose = QStringLiteral("stand");
        a->dir = QStringLiteral("down");
        QString first;
        QString icon;
        // Slightly longer than the 12 s speaking cycle, so a balloon turns up wherever in the
        // cycle the actor starts, and a case expecting none has been watched for a full round. The
        // loop stops at the first balloon, so pose and direction are those of that frame.
        for (double t = 0; t < 12.1 && first.isEmpty(); t += 0.05) {
            frame();
            if (a->balloon) {
                first = *a->balloon;
                icon = a->balloonIcon;
            }
        }
        // Without a balloon first is still a null QString, which Qt treats as equal to the empty
        // expected text.
        EXPECT_EQ(first, QString::fromUtf8(c.balloon));
        EXPECT_EQ(icon, QString::fromLatin1(c.icon));
        if (*c.pose)
            EXPECT_EQ(a->pose, QString::fromLatin1(c.pose));
        if (*c.dir)
            EXPECT_EQ(a->dir, QString::fromLatin1(c.dir));
        // Removed so that the actors of earlier cases do not stay in the simulation and take up
        // floor places or ticks.
        sim->_removeActor(a);
    }
}

TEST_F(OfficeV3Tick, RunningTaskSpeaksFourSecondsInTwelve) {
    OActorPtr a = standing(QStringLiteral("t1"), QStringLiteral("task"), {{"state", "running"}});
    // 30 s holds two on spells wherever the cycle starts: at most 12 s until the first begins and
    // 12 s more until the second.
    const auto seen = balloons(a, 30);
    // On, off, on: each on spell 4 s, each cycle 12 s.
    ASSERT_GE(seen.size(), 4u);
    // Entry 0 is the quiet stretch before the first spell, so the lengths are measured from entry
    // 1, whose beginning was seen. The tolerance of 0.11 allows for one frame of 0.05 s at either
    // end.
    EXPECT_EQ(seen[1].second, QStringLiteral("✎ ov3_phase_working"));
    EXPECT_NEAR(seen[2].first - seen[1].first, 4, 0.11);
    EXPECT_EQ(seen[2].second, QStringLiteral("-"));
    EXPECT_NEAR(seen[3].first - seen[1].first, 12, 0.11);
}

TEST_F(OfficeV3Tick, RunningTaskTypesOnlyAtADesk) {
    OActorPtr a = layer->_make(QStringLiteral("t1"), QStringLiteral("task"), {{"state", "running"}},
                               QStringLiteral("tk0"), QStringLiteral("t1"), true, QStringLiteral("hub"));
    OSpot *desk = nullptr;
    // Takes the first desk nobody has claimed, so the task does not share a place with another
    // actor.
    for (OSpot &s : world->spots)
        if (s.kind == QLatin1String("desk") && !s.claimedBy) {
            desk = &s;
            break;
        }
    ASSERT_TRUE(desk);
    sim->placeAt(*a, desk);
    a->pose = QStringLiteral("sit");
    frame();
    EXPECT_EQ(a->pose, QStringLiteral("type"));
    sim->placeAt(*a, sim->_floorSpot(QStringLiteral("hub")));
    // The desk left the pose at "type". It is reset so that the check shows the tick leaving a
    // task on the floor alone.
    a->pose = QStringLiteral("stand");
    frame();
    EXPECT_EQ(a->pose, QStringLiteral("stand"));
}

TEST_F(OfficeV3Tick, CheeringIgnoresBalloonsAndLeaverGetsNoneAfterwards) {
    OActorPtr a = standing(QStringLiteral("t1"), QStringLiteral("task"), {{"state", "queue"}, {"queue_pos", 1}});
    OV3Actor &r = *layer->v3of(*a);
    // A queued task in first place would normally show #1. The cheer must suppress that balloon
    // while it lasts, and the leaving flag must do so afterwards.
    r.cheerUntil = now + 1;
    r.leaving = true;
    a->dir = QStringLiteral("left");
    frame();
    EXPECT_FALSE(a->balloon);
    EXPECT_EQ(a->dir, QStringLiteral("down"));
    std::set<QString> poses;
    // Ten more frames are half a second, still inside the one-second cheer, and long enough to see
    // it switch between both poses.
    for (int i = 0; i < 10; ++i) {
        frame();
        poses.insert(a->pose);
    }
    EXPECT_EQ(poses, (std::set<QString>{QStringLiteral("talk"), QStringLiteral("stand")}));
    run(1);
    EXPECT_FALSE(a->balloon);  // leaving: no new balloon once the cheer is over
}

TEST_F(OfficeV3Tick, DelayedActionRunsOnlyForALeaverStillThere) {
    OActorPtr a = standing(QStringLiteral("a"), QStringLiteral("task"), Json::object());
    OActorPtr b = standing(QStringLiteral("b"), QStringLiteral("task"), Json::object());
    OActorPtr c = standing(QStringLiteral("c"), QStringLiteral("task"), Json::object());
    std::vector<QString> ran;
    const auto record = [&](const OActorPtr &x) { ran.push_back(x->name); };
    // Three leavers get the same one-second action. Afterwards one stays a leaver, one is taken
    // back and one is removed, so a single run is expected from the three.
    for (const OActorPtr &x : {a, b, c}) {
        layer->v3of(*x)->leaving = true;
        layer->_later(x, record, 1);
    }
    layer->_later(a, record, 3);
    layer->v3of(*b)->leaving = false;  // taken back
    sim->_removeActor(c);              // gone
    run(1.1);
    EXPECT_EQ(ran, std::vector<QString>{QStringLiteral("a")});
    // What remains is the second action for a, due at 3 s. The entries for b and c were dropped
    // when they came due and are not kept for another try.
    EXPECT_EQ(layer->delayed.size(), 1u);
    run(2);
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_TRUE(layer->delayed.empty());
}

TEST_F(OfficeV3Tick, AttendantsHideTheirAgentAndChat) {
    layer->apply({{"reception", {{"available", true}}}});
    ASSERT_EQ(layer->attendants.size(), 2u);
    // Created after apply and made visible by hand, so it must be the tick that hides the agent,
    // and it has to do so on every frame.
    OActorPtr agent = sim->_makeActor(QStringLiteral("agent"), 35, Json::object());
    agent->visible = true;
    const OActorPtr att = *layer->attendants.find(35);
    std::set<QString> poses;
    // 13 * 20 frames of 0.05 s are 13 s, enough for the attendant to be seen both sitting and
    // talking.
    for (int i = 0; i < 13 * 20; ++i) {
        frame();
        EXPECT_FALSE(agent->visible);
        poses.insert(att->pose);
        EXPECT_EQ(att->dir, QStringLiteral("down"));
    }
    EXPECT_EQ(poses, (std::set<QString>{QStringLiteral("sit"), QStringLiteral("talk")}));
}

TEST_F(OfficeV3Tick, ChatterAlternatesUntilItEnds) {
    OActorPtr p = sim->_makeActor(QStringLiteral("person"), 5, Json::object());
    p->visible = true;
    p->pose = QStringLiteral("sit");
    // This person was made by the simulation and not by the layer, so the tick must handle chatter
    // for actors without layer data as well. The 15 frames cover 0.75 s of the one second; the
    // later run(0.5) passes its end, and the time goes back to 0.
    p->chatterUntil = now + 1;
    std::set<QString> poses;
    for (int i = 0; i < 15; ++i) {
        frame();
        poses.insert(p->pose);
    }
    // Talking, and between the words standing (a sitter stands after the first word).
    EXPECT_TRUE(poses.contains(QStringLiteral("talk")));
    EXPECT_TRUE(poses.contains(QStringLiteral("stand")));
    run(0.5);
    EXPECT_EQ(p->chatterUntil, 0);
}

TEST_F(OfficeV3Tick, MoveRequestedDuringTheRideIsHeldAndTheLastOneWins) {
    // The client has to come in by lift, because a move is held back only while the ride lasts.
    // The assertion on arriveLift stops the test if it was put straight into the lobby.
    layer->firstReception = false;
    OActorPtr a = layer->_make(QStringLiteral("c1"), QStringLiteral("rclient"), Json::object(),
                               QStringLiteral("rc0"), QStringLiteral("c1"), false, QStringLiteral("lobby"));
    ASSERT_TRUE(a->arriveLift);
    OV3Actor &r = *layer->v3of(*a);
    r.slot = QStringLiteral("69:11");  // sent on while still riding in
    // Neither call moves the client yet. There is one pending slot and no list, so the seat
    // replaces the standing place, and the client goes straight to the seat once it is out of the
    // lift.
    layer->_moveTo(a, layer->standSpots[0], false, QStringLiteral("stand"));
    layer->_moveTo(a, layer->seatSpots[0], false, QStringLiteral("sit"));
    ASSERT_TRUE(r.pending);
    EXPECT_EQ(r.pending->spot, layer->seatSpots[0]);
    ASSERT_TRUE(runUntil([&] { return standsAt(a, layer->seatSpots[0]); }));
    EXPECT_EQ(a->pose, QStringLiteral("sit"));
    // Carrying out the held move must also clear it, or it would still be waiting after the client
    // has sat down.
    EXPECT_FALSE(r.pending);
}

} // namespace
} // namespace orvane_sales_design_tv
