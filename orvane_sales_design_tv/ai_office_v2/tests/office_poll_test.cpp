/*
 * Drives the office view through its polls, rebuilds, bakes, pauses and feed lines, with a source,
 * a baker and a clock under the test's control. A test scripts answers and delays, starts a poll,
 * moves the clock and reads view->state(). A call takes its answer and delay when it is made, so
 * these are set before the poll starts and may be changed while it waits. The last test does
 * without that clock and waits for the real bake.
 */
#include "orvane_sales_design_tv/ai_office_v2/tests/office_view_fixture.h"

#include "framework/task.h"

namespace orvane_sales_design_tv {
namespace {

// Takes the document by value, so the caller's copy stays as it was. The added agent marks the
// answer: finding its uid in the simulation tells which answer was applied.
Json liveWithAgent(Json live, qint64 uid, const char *name) {
    live["agents"].push_back(Json{{"uid", uid}, {"name", name}});
    return live;
}

// Reads the file anew on each call, so a test can change its copy without touching another's.
Json demoLive() {
    QFile f(testing_support::fixturePath(q("office/demo_live.json")));
    f.open(QIODevice::ReadOnly);
    return Json::parse(f.readAll().toStdString());
}

// Two live polls answering out of order: the older answer is dropped.
TEST_P(OfficeViewTest, OnlyTheNewestLiveAnswerIsApplied) {
    open();
    settle();
    ASSERT_TRUE(view->ready());
    const Json older = liveWithAgent(demoLive(), 901, "Older");
    const Json newer = liveWithAgent(demoLive(), 902, "Newer");
    // The first poll leaves with a delay of 3 s and the second with 1 s, so the one sent later is
    // answered first.
    source->setDelay(q("live"), 3s);
    source->answer(q("live"), older);
    framework::detach(view->_poll(), q("test poll"));
    source->setDelay(q("live"), 1s);
    source->answer(q("live"), newer);
    framework::detach(view->_poll(), q("test poll"));
    source->setDelay(q("live"), 0ms);
    source->forget(q("live"));  // the timer's polls fail meanwhile ...
    source->fail(q("live"), Failure::Http, 0);
    // After one second the newer answer is in. The older one falls due two seconds later and must
    // not replace it.
    advance(1s);
    pumpEvents();
    EXPECT_TRUE(view->state().sim->agents.contains(902));
    advance(2s);
    settle();
    EXPECT_TRUE(view->state().sim->agents.contains(902));
    EXPECT_FALSE(view->state().sim->agents.contains(901));
}

// The rebuilt office starts from live data even when a poll sent after the
// rebuild's own "live" call answered first (onto the old simulation): it
// gets the newer of the two answers, never the older over the newer.
TEST_P(OfficeViewTest, ARebuiltOfficeStartsFromTheNewestLiveAnswer) {
    struct Case {
        const char *name;
        bool pollFirst;
        qint64 present, absent;  // agents of the new simulation
    };
    const Case cases[] = {
        {"no poll meanwhile", false, 906, 907},
        {"a poll answered first", true, 907, 906},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with a new view on the same source. The preferences, the manifest and
        // the delay that the case before has left are therefore put back before the view is
        // opened.
        delete view.data();
        pumpEvents();
        source->prefs.clear();
        source->answer(q("v3"), Json{{"manifest", kManifest}});
        source->answer(q("live"), demoLive());
        source->setDelay(q("live"), 0ms);
        open();
        settle();
        ASSERT_TRUE(view->ready());
        auto &s = view->state();
        s.liveTimer.reset();  // this test makes its own polls

        // An art revision starts the rebuild; its "live" call is held 3 s.
        const OSim *old = s.sim.get();
        const int lives = source->count(q("live"));
        source->answer(q("live"), liveWithAgent(demoLive(), 906, "Rebuilt"));
        source->setDelay(q("live"), 3s);
        source->answer(q("v3"), Json{{"manifest", {{"map_rev", "m1"}, {"art_rev", "a2"}}}});
        framework::detach(view->_pollV3(), q("test poll"));
        // Steps until the rebuild has sent its "live" call, with a limit so that a rebuild that
        // never asks ends in the check below. The step is at least 1 ms because the delay of this
        // run may be 0, and the clock would then stand still.
        for (int i = 0; i < 50 && source->count(q("live")) == lives; ++i)
            advance(std::max(delay(), 1ms));
        ASSERT_EQ(source->count(q("live")), lives + 1);
        source->setDelay(q("live"), 0ms);
        // The held call has already taken the answer with 906. Just the calls made from here on
        // get 907.
        source->answer(q("live"), liveWithAgent(demoLive(), 907, "Newer"));
        if (c.pollFirst) {
            framework::detach(view->_poll(), q("test poll"));
            advance(std::max(delay(), 1ms));
            pumpEvents();
            ASSERT_EQ(s.sim.get(), old);
            ASSERT_TRUE(s.sim->agents.contains(907)) << "applied to the old simulation";
        }
        // Lets the held call come back. In the second case its answer is older than the one the
        // poll brought, so the new simulation must start with 907 and not with 906.
        advance(3s);
        settle();
        ASSERT_NE(s.sim.get(), old);
        ASSERT_FALSE(s.v3State.rebuilding);
        EXPECT_TRUE(s.sim->agents.contains(c.present));
        EXPECT_FALSE(s.sim->agents.contains(c.absent));
        // The demo's agents and exactly one more: the two answers must not be merged.
        EXPECT_EQ(s.sim->agents.size(), demoLive()["agents"].size() + 1);
        EXPECT_TRUE(s.bakedKeys.contains(q("a") + QString::number(c.present)));
    }
}

// A poll during a running bake starts no second bake; the rebuild waits for
// the poll's bake and then bakes its own world.
TEST_P(OfficeViewTest, BakesNeverOverlap) {
    open();
    settle();
    ASSERT_EQ(baker.calls, 1);
    // The long delay keeps the bake running while the next poll is answered. Agent 903 has no
    // sprite yet, which is what makes this poll start a bake.
    baker.delay = 3s;
    source->answer(q("live"), liveWithAgent(demoLive(), 903, "New"));
    framework::detach(view->_poll(), q("test poll"));
    pumpEvents();
    advance(delay());
    EXPECT_EQ(baker.calls, 2);
    EXPECT_TRUE(view->state().baking);
    source->answer(q("live"), liveWithAgent(liveWithAgent(demoLive(), 903, "New"), 904, "Newer"));
    framework::detach(view->_poll(), q("test poll"));
    advance(delay() + 1ms);
    EXPECT_EQ(baker.calls, 2) << "dropped, not queued";
    // A rebuild now waits for that bake, then bakes the new world.
    source->answer(q("v3"), Json{{"manifest", {{"map_rev", "m1"}, {"art_rev", "a2"}}}});
    framework::detach(view->_pollV3(), q("test poll"));
    settle();
    // One bake at the start, one for 903 and one for the rebuild. The poll that came during the
    // second bake has added none, and 904 gets its sprite from the third.
    EXPECT_EQ(baker.calls, 3);
    EXPECT_FALSE(view->state().baking);
    EXPECT_EQ(view->state().v3State.artRev, q("a2"));
    EXPECT_TRUE(view->state().bakedKeys.contains(q("a904")));
}

// One character the bake cannot draw keeps nobody else out of the office.
TEST_P(OfficeViewTest, ABadCharacterDoesNotStopTheLiveData) {
    open();
    settle();
    baker.failWith = q("a905");
    source->answer(q("live"), liveWithAgent(demoLive(), 905, "Bad"));
    advance(5s);
    settle();
    EXPECT_TRUE(view->state().online);
    EXPECT_TRUE(view->state().sim->agents.contains(905));
    EXPECT_EQ(baker.calls, 2);
    // The same set is not baked again every 5 s, but after a minute.
    for (int i = 0; i < 11; ++i) {
        advance(5s);
        settle();
    }
    EXPECT_EQ(baker.calls, 2);
    advance(5s);
    settle();
    EXPECT_EQ(baker.calls, 3);
    EXPECT_TRUE(view->state().online);
}

TEST_P(OfficeViewTest, AFailedLivePollMarksTheOfficeOffline) {
    open();
    settle();
    int ticks = 0;
    QObject::connect(view, &AiOfficeV2View::uiTicked, [&] { ++ticks; });
    source->fail(q("live"), Failure::Network, 1);
    framework::detach(view->_poll(), q("test poll"));
    settle();
    EXPECT_FALSE(view->state().online);
    // A failed poll still reports to the interface, once, so the offline state can be shown.
    EXPECT_EQ(ticks, 1);
    framework::detach(view->_poll(), q("test poll"));
    settle();
    EXPECT_TRUE(view->state().online);
    // A failed world poll keeps the world document.
    const Json before = view->state().v3State.worldDoc;
    source->fail(q("world"), Failure::Http, 1);
    framework::detach(view->_pollWorld(), q("test poll"));
    settle();
    EXPECT_EQ(view->state().v3State.worldDoc, before);
    // Makes sure there was a document to lose; two empty ones would be equal as well.
    EXPECT_FALSE(before.empty());
}

// The view closed while each call of the boot waits: nothing runs on.
TEST_P(OfficeViewTest, ClosedDuringEachWait) {
    // With a delay of 0 the calls are answered at once, which leaves no moment at which to close
    // the view during one.
    if (delay().count() == 0)
        GTEST_SKIP() << "needs calls that wait";
    for (const char *call : {"access", "v3", "ctl", "mapa", "arte", "layout", "live", "world", "bake"}) {
        SCOPED_TRACE(call);
        source->clearLog();
        source->prefs.clear();
        // The bake needs a length of its own, or the loop below could step past it without finding
        // it running.
        baker.delay = 2s;
        open();
        if (QLatin1String(call) == QLatin1String("bake")) {
            for (int i = 0; i < 50 && baker.running == 0; ++i)
                advance(delay());
            ASSERT_EQ(baker.running, 1);
        } else {
            for (int i = 0; i < 50 && source->count(q(call)) == 0; ++i)
                advance(delay());
            ASSERT_EQ(source->count(q(call)), 1);
        }
        // The log is counted just before the view goes. A minute later it must be the same length,
        // so no task that was waiting went on to send its next call.
        const int calls = int(source->log().size());
        delete view.data();
        advance(1min);
        pumpEvents();
        EXPECT_EQ(int(source->log().size()), calls);
        EXPECT_EQ(clock.pendingCount(), 0u) << "no timer left";
    }
}

TEST_P(OfficeViewTest, TheLifecyclePausesTheClockAndPollsOnReturn) {
    open();
    settle();
    const AiFrameClock &frames = *view->state().clock;
    EXPECT_TRUE(frames.tickerRunning());
    view->appStateChanged(Qt::ApplicationHidden);
    EXPECT_FALSE(frames.tickerRunning());
    const double t = frames.t;
    advance(3s);
    EXPECT_EQ(frames.t, t);
    source->clearLog();
    view->appStateChanged(Qt::ApplicationInactive);
    view->appStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(frames.tickerRunning());
    // Becoming inactive and then active makes one round of polls, not two.
    EXPECT_EQ(gets(), (QStringList{q("live"), q("v3")})) << "at once, not 5 s later";
    // A hidden page keeps the clock paused, also on return.
    view->setActive(false);
    EXPECT_FALSE(frames.tickerRunning());
    view->appStateChanged(Qt::ApplicationHidden);
    // There are two reasons to pause, the application and the page, and the clock runs only when
    // neither holds. The return of the application alone must not start it while the page is
    // hidden.
    view->appStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(frames.tickerRunning());
    view->setActive(true);
    EXPECT_TRUE(frames.tickerRunning());
}

TEST_P(OfficeViewTest, StartedWhileHiddenTheClockWaits) {
    // The last argument opens the view as a page not shown. It still boots and starts its clock,
    // but the ticker waits for setActive(true).
    view = new AiOfficeV2View(source, q("en"), SdtvHost{}, true, false);
    view->resize(900, 600);
    settle();
    ASSERT_TRUE(view->booted());
    EXPECT_TRUE(view->state().clock->started());
    EXPECT_FALSE(view->state().clock->tickerRunning());
    view->setActive(true);
    EXPECT_TRUE(view->state().clock->tickerRunning());
}

TEST_P(OfficeViewTest, FeedLines) {
    open();
    settle();
    // The boot may have written lines already, and the count at the end relies on an empty list.
    view->state().feed.clear();
    OFeedItem item;
    item.actor = std::make_shared<OActor>(q("agent"), 1, Json::object());
    item.actor->name = q("Mika");
    item.actor->color = q("#ff9f43");
    struct Case {
        const char *kind;
        std::optional<OIntent> intent;
        const char *text;
    };
    OIntent report;
    report.kind = q("work");
    report.activity = q("report");
    OIntent fab;
    fab.kind = q("fab");
    // This process has no text in the table below, so its key is shown as it stands.
    fab.worker = Json{{"process", "zzz"}};
    // The kind picks the template and the intent fills in {what} or {p}. The event without an
    // intent falls back to the "recent" text with 0 minutes, and the unknown kind has no template,
    // so the name stands alone.
    const Case cases[] = {
        {"start", report, "Mika started a report"},  // the layout's text
        {"event", std::nullopt, "Mika: 0 ago"},
        {"arrive", std::nullopt, "Mika in"},
        {"leave", std::nullopt, "leave Mika"},
        {"fab_start", fab, "Mika at zzz"},
        {"other", std::nullopt, "Mika"},
    };
    // The table is the server's; a few texts of the test's own.
    OfficeTexts &texts = view->texts();
    texts.applyAccessCopy(Json{{"feed_start", "{name} started {what}"}, {"feed_event", "{name}: {what}"},
                               {"st_recent", "{min} ago"}, {"feed_arrive", "{name} in"}, {"feed_leave", "leave {name}"},
                               {"feed_fab_start", "{name} at {p}"}});
    for (const Case &c : cases) {
        item.kind = q(c.kind);
        item.intent = c.intent;
        view->_onFeed(item);
        // New lines go in at the front, so the line just made is read from there.
        EXPECT_EQ(view->state().feed.front().text, q(c.text)) << c.kind;
        EXPECT_EQ(view->state().feed.front().color, q("#ff9f43"));
    }
    ASSERT_EQ(view->state().feed.size(), 5u) << "the sixth line pushed the oldest out";
    EXPECT_EQ(view->state().feed.back().text, q("Mika: 0 ago"));
}

// The real bake in the worker, on the demo documents.
TEST(OfficeViewBake, TheDemoOfficeBakesInTheWorker) {
    auto source = std::make_shared<FakeOfficeSource>();
    source->answer(q("v3"), Json{{"manifest", Json::object()}});
    source->answer(q("ctl"), Json::object());
    auto view = std::make_unique<AiOfficeV2View>(source, q("pt"), SdtvHost{}, true, true);
    view->resize(1200, 800);
    // The wait also ends on an error, so a failed boot is reported by the check below at once and
    // not after three minutes.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->booted() || !view->state().error.isEmpty(); },
                                           std::chrono::minutes(3)));
    ASSERT_EQ(view->phase(), q("ready")) << view->state().error.toStdString();
    const AiOfficeV2View::State &s = view->state();
    ASSERT_TRUE(s.baked && s.bgImage && s.atlasImage && s.skyA && s.skyB);
    EXPECT_EQ(s.bgImage->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(s.bgImage->width(), s.world->W * 16);
    // The image uses the bytes of the baked background in place. Those bytes must therefore stay
    // alive and unchanged for as long as the image is in use.
    EXPECT_EQ(s.bgImage->constBits(), reinterpret_cast<const uchar *>(s.baked->bg.constData())) << "no copy";
    EXPECT_EQ(s.skyA->height(), kSkylineHeight);
    // Held in a variable because the loop runs over a part of it; a temporary document could be
    // gone before the first step.
    const Json live = demoLive();
    for (const Json &a : live["agents"])
        EXPECT_TRUE(s.bakedKeys.contains(q("a") + jsonText(a["uid"])));
    EXPECT_EQ(view->grab().size(), QSize(1200, 800));
}

} // namespace
} // namespace orvane_sales_design_tv
