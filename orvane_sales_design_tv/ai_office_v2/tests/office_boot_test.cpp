/*
 * Boots the office view against a scripted data source and checks the order of its calls, the
 * phase it ends in and how it tries again. A test prepares answers or failures on the source,
 * opens the view, lets it settle and then compares phase, state and the source's log. Time moves
 * through advance, so polls and retries come at known moments. The log is cleared before polls are
 * counted, since the boot's own calls are in it too.
 */
#include "orvane_sales_design_tv/ai_office_v2/tests/office_view_fixture.h"

namespace orvane_sales_design_tv {
namespace {

// Each test runs with both values, so its expectations must hold whether the answers come at once
// or after a wait.
INSTANTIATE_TEST_SUITE_P(AtOnceAndLater, OfficeViewTest, ::testing::Values(0, 300));

TEST_P(OfficeViewTest, ACleanBootInItsOrder) {
    open("ja");
    settle();
    ASSERT_EQ(view->phase(), q("ready"));
    // The whole list is compared, so an extra, missing or swapped call fails. The view is opened
    // with "ja" but each call carries "jp". The calls for mapa and arte send the revisions m1 and
    // a1, which the state keeps afterwards, and v3 is asked a second time at the end.
    EXPECT_EQ(source->transcript(), (QStringList{
                                        q("get access jp"),
                                        q("get v3 jp"),
                                        q("get ctl jp"),
                                        q("get mapa jp {\"rev\":\"m1\"}"),
                                        q("get arte jp {\"rev\":\"a1\"}"),
                                        q("get layout jp"),
                                        q("get live jp"),
                                        q("get world jp"),
                                        q("get v3 jp"),
                                    }));
    const AiOfficeV2View::State &s = view->state();
    EXPECT_EQ(s.v3State.steps, kOfficeBootSteps);
    EXPECT_TRUE(s.online);
    EXPECT_EQ(s.v3State.mapRev, q("m1"));
    EXPECT_EQ(s.v3State.artRev, q("a1"));
    EXPECT_EQ(s.v3State.docFrom.at(q("mapa")), q("fetch"));
    EXPECT_TRUE(officeArtDoc().has_value());
    EXPECT_EQ(s.world->uppers.size(), 2u);
    EXPECT_EQ(baker.calls, 1);
    EXPECT_TRUE(s.clock->started());
    EXPECT_TRUE(s.layout->value("v3", false));
    // The camera shows the restored floor (floor 1 without preferences) at once.
    EXPECT_EQ(s.v3State.camMode, q("floor"));
    EXPECT_EQ(s.tweenStart, -1);
    // Copied by value, because s is a reference. Going to the floor that is already shown must
    // leave the camera exactly where it was.
    const double camX = s.camX, camY = s.camY, zoom = s.zoom;
    view->_v3Floor(q("1"), 0);
    EXPECT_EQ(s.camX, camX);
    EXPECT_EQ(s.camY, camY);
    EXPECT_EQ(s.zoom, zoom);
    // The documents went to the cache, not awaited.
    EXPECT_TRUE(source->prefs.contains(q("office.v3.mapa")));
    EXPECT_TRUE(source->prefs.contains(q("office.v3.arte")));

    // The polls: overlay and live every 5 s, world every 30 s.
    source->clearLog();
    advance(5s);
    settle();
    EXPECT_EQ(gets(), (QStringList{q("v3"), q("live")}));
    source->clearLog();
    // This takes the time since the boot to 30 s: live is due at 10, 15, 20, 25 and 30 s, which
    // makes 5 calls, and world once at 30 s.
    advance(25s);
    settle();
    EXPECT_EQ(source->count(q("world")), 1);
    EXPECT_EQ(source->count(q("live")), 5);
}

TEST_P(OfficeViewTest, FailuresAtEachStep) {
    struct Case {
        const char *call;
        Failure kind;
        const char *phase;
    };
    // A failure of access, layout or live stops the boot, as "forbidden" or "error" depending on
    // its kind. The calls v3, ctl, mapa, arte and world may fail and the office still becomes
    // ready.
    const Case cases[] = {
        {"access", Failure::Forbidden, "forbidden"}, {"access", Failure::Http, "error"},
        {"layout", Failure::Network, "error"},       {"live", Failure::Http, "error"},
        {"layout", Failure::Forbidden, "forbidden"}, {"v3", Failure::Http, "ready"},
        {"ctl", Failure::Network, "ready"},          {"mapa", Failure::Http, "ready"},
        {"arte", Failure::Http, "ready"},            {"world", Failure::Http, "ready"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + c.phase);
        // The previous view goes first, or its timers would add calls to the next case's log.
        delete view.data();
        source->clearLog();
        source->clearFailures();
        // A finished boot stores mapa and arte in the preferences; left there, they would carry
        // over into the next case.
        source->prefs.clear();
        // The failure is set for one call, so the retry can succeed.
        source->fail(q(c.call), c.kind, 1);
        open();
        settle();
        EXPECT_EQ(view->phase(), q(c.phase));
        const QString want = QLatin1String(c.phase) == QLatin1String("forbidden") ? q("ov3_app_forbidden")
                             : QLatin1String(c.phase) == QLatin1String("error")   ? q("ov3_app_offline")
                                                                                  : QString();
        EXPECT_EQ(view->state().error, want);
        EXPECT_EQ(view->retryPending(), QLatin1String(c.phase) == QLatin1String("error"));
        if (QLatin1String(c.phase) == QLatin1String("error")) {
            // A new boot 10 s later gets the office up.
            const int boots = view->bootCount();
            advance(AiOfficeV2View::kBootRetry);
            settle();
            EXPECT_EQ(view->bootCount(), boots + 1);
            EXPECT_EQ(view->phase(), q("ready"));
        }
        if (QLatin1String(c.phase) == QLatin1String("forbidden")) {
            // A minute is six times the retry interval, so a retry that was still waiting would
            // show up in the log.
            const int calls = int(source->log().size());
            advance(1min);
            settle();
            EXPECT_EQ(int(source->log().size()), calls) << "no retry after a refusal";
        }
    }
}

// Entry needs the boolean true: false, a missing entry and the string "true" are refused alike.
// The boot ends after this single call, and the error stays the plain key even when the answer
// brings a text for it.
TEST_P(OfficeViewTest, AnAccessAnswerWithoutAllowedIsARefusal) {
    for (const Json &answer : {Json{{"allowed", false}}, Json{{"copy", {{"ov3_app_forbidden", "No entry"}}}},
                               Json{{"allowed", "true"}}}) {
        delete view.data();
        source->clearLog();
        source->answer(q("access"), answer);
        open();
        settle();
        EXPECT_EQ(view->phase(), q("forbidden")) << answer.dump();
        EXPECT_EQ(view->state().error, q("ov3_app_forbidden"));  // no table yet
        EXPECT_EQ(source->transcript(), QStringList{q("get access en")});
        EXPECT_FALSE(view->findChild<QPushButton *>(q("office-retry"))->isVisibleTo(view));
    }
}

// A manual retry while the automatic one waits: one boot, one set of timers.
TEST_P(OfficeViewTest, AManualRetryCancelsTheAutomaticOne) {
    source->fail(q("layout"), Failure::Http, 1);
    open();
    settle();
    ASSERT_EQ(view->phase(), q("error"));
    ASSERT_TRUE(view->retryPending());
    auto *retry = view->findChild<QPushButton *>(q("office-retry"));
    ASSERT_TRUE(retry && retry->isVisibleTo(view));
    // Four seconds is short of the 10 s retry, so the automatic one is still waiting when the
    // button is clicked.
    advance(4s);
    retry->click();
    EXPECT_FALSE(view->retryPending());
    settle();
    ASSERT_EQ(view->phase(), q("ready"));
    EXPECT_EQ(view->bootCount(), 2);
    source->clearLog();
    // Runs past the moment the old retry was due. In these 10 s one 5 s timer makes 2 live calls;
    // a second set of timers would make 4.
    advance(AiOfficeV2View::kBootRetry);
    settle();
    EXPECT_EQ(source->count(q("access")), 0) << "the automatic retry is gone";
    EXPECT_EQ(source->count(q("live")), 2) << "one live timer";
}

// Two boots at once: the later one wins, the earlier one stops at its next step.
TEST_P(OfficeViewTest, ARetryDuringABootSupersedesIt) {
    // Without a delay the first boot could already be over after pumpEvents, leaving nothing to
    // supersede.
    if (delay().count() == 0)
        GTEST_SKIP() << "needs a boot that waits";
    open();
    pumpEvents();
    view->retry();  // while the first boot waits for its access answer
    settle();
    ASSERT_EQ(view->phase(), q("ready"));
    // The first boot must stop once its access answer arrives; had it gone on, layout would be
    // asked twice and the bake done twice.
    EXPECT_EQ(source->count(q("layout")), 1);
    EXPECT_EQ(baker.calls, 1);
    source->clearLog();
    advance(5s);
    settle();
    EXPECT_EQ(source->count(q("live")), 1);
}

// A failure after the bake leaves a picture without timers: the boot is
// tried again until it reaches its end.
TEST_P(OfficeViewTest, AFailureAfterTheBakeIsRetried) {
    QFile f(testing_support::fixturePath(q("office/demo_live.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json good = Json::parse(f.readAll().toStdString());
    Json bad = good;
    // The rest of the document stays good, so the boot gets as far as the picture and fails on
    // this event.
    bad["events"] = Json::array({Json{{"agent_uid", "x"}, {"event_key", "e1"}}});
    source->answer(q("live"), bad);
    open();
    settle();
    // ready() tells that there is a picture, booted() that the boot reached its end; the retry
    // follows the second.
    EXPECT_TRUE(view->ready());  // the picture is there ...
    EXPECT_FALSE(view->booted());
    EXPECT_TRUE(view->retryPending());  // ... and so is the retry
    source->answer(q("live"), good);
    advance(AiOfficeV2View::kBootRetry);
    settle();
    EXPECT_TRUE(view->booted());
    source->clearLog();
    advance(5s);
    settle();
    // One live call in 5 s shows that the repeated boot started a single set of timers.
    EXPECT_EQ(source->count(q("live")), 1);
}

} // namespace
} // namespace orvane_sales_design_tv
