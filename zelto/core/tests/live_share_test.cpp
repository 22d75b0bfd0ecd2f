// Sending the user's own live shares: when a position goes out, the
// heartbeat, one update at a time, every way a run ends, an update answered
// around the user's stop, the stream's recovery, and the runs kept across a
// restart and a sign-out.

#include "zelto/core/tests/live_share_fixture.h"

#include "zelto/core/chat_controller.h"

#include "zelto/core/models/json_read.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace std::chrono_literals;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

using State = platform::LocationPermissionState;

// The seconds in these tests belong to the fixture's clock, which pass() and advance() move.
// pass() also waits each second until no update is in flight, so it cannot be used while a reply
// is held back.
class LiveShareTest : public LiveShareFixture {};

// A fix goes out when it is the first, when enough time and distance lie between it and the last
// one sent, or when 30 s have gone by. Fixes without a usable accuracy are dropped before any of
// that.
TEST_F(LiveShareTest, PositionsGoOutOnMovementSpacedInTime) {
    startShare(11);
    ASSERT_TRUE(LiveShareService::I().isRunning(11));
    ASSERT_EQ(positions.openStreams(), 1);
    EXPECT_EQ(positions.settingsSeen.back().accuracy, platform::PositionAccuracy::High);
    EXPECT_EQ(positions.settingsSeen.back().distanceFilterM, 10);
    struct Step {
        int afterS;        // seconds since the previous step
        double north;      // metres from the base point
        double accuracy;
        std::size_t sent;  // updates sent so far
    };
    // On the running clock the steps fall at 0, 3, 10, 20, 22, 23 and 40 s, with sends at 0, 10
    // and 40. Distance counts from the last position sent, so 30 m north is only 10 m on from 20.
    // The two fixes with bad accuracy lie 20 m away and over 10 s after a send, so nothing but
    // their accuracy holds them back.
    const Step steps[] = {
        {0, 0, 8, 1},        // the first fix always goes
        {3, 100, 8, 1},      // 3 s after a send: never, however far
        {7, 20, 8, 2},       // 10 s after, 20 m on: sent
        {10, 30, 8, 2},      // 10 s after, 10 m on: not yet
        {2, 0, 0, 2},        // no accuracy: ignored
        {1, 0, 2500, 2},     // too vague: ignored
        {17, 30, 8, 3},      // 30 s after the last send: sent though it moved 10 m
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.afterS);
        pass(std::chrono::seconds(s.afterS));
        move(s.north, s.accuracy);
        EXPECT_EQ(updates(), s.sent);
    }
    const auto last = sent(QStringLiteral("location_share_update")).back();
    EXPECT_EQ(last.formValue(QStringLiteral("share_id")), "11");
    // Compared exactly, so the form must write the latitude with enough digits to read back as the
    // same double.
    EXPECT_EQ(last.formValue(QStringLiteral("lat")).toDouble(), kLat + 30 * kMetreLat);
}

TEST_F(LiveShareTest, StandingStillTheHeartbeatResendsAndAnExpiredRunEndsOnTime) {
    startShare(11, 1);
    move(0);
    ASSERT_EQ(updates(), 1u);
    pass(29s);
    EXPECT_EQ(updates(), 1u);
    pass(1s);  // the heartbeat at 30 s finds 30 s since the send
    ASSERT_EQ(updates(), 2u);
    // No new fix was delivered, so the heartbeat has sent the last known position again.
    EXPECT_EQ(sent(QStringLiteral("location_share_update"))[1].formValue(QStringLiteral("lat")).toDouble(), kLat);
    EXPECT_TRUE(LiveShareService::I().isRunning(11));
    // The expiry is looked at before the resend: 30 s have passed since the last update here too,
    // yet the count stays at 2.
    pass(30s);  // the heartbeat at 60 s: the minute is over
    EXPECT_FALSE(LiveShareService::I().isRunning(11));
    EXPECT_EQ(positions.openStreams(), 0);
    EXPECT_FALSE(LiveShareService::I().heartbeatActive());
    EXPECT_EQ(stored(), "[]");
    EXPECT_EQ(updates(), 2u);
    EXPECT_TRUE(sent(QStringLiteral("location_share_stop")).empty());  // the server ends it by itself
}

// The gap of 6 s and 100 m would be enough for a send, as 5 s and 50 m are in the test of other
// failures, so only the unanswered update can hold the second fix back.
TEST_F(LiveShareTest, OneUpdatePerShareIsOnItsWay) {
    FakeResponse slow = FakeResponse::json(Json{{"ok", true}});
    slow.delay = 8s;
    replies[QStringLiteral("location_share_update")] = {slow};
    startShare(11);
    positions.emitFix(at(0));
    ASSERT_TRUE(chatServer.waitForRequests(1));
    // advance() and not pass(), which would wait for the held update to be answered before its
    // time has come.
    for (int i = 0; i < 6; ++i) advance(1s);
    positions.emitFix(at(100));  // 6 s later and far away, but the first is still out
    for (int i = 0; i < 2; ++i) advance(1s);
    settleSends();
    // The fix that came meanwhile was dropped, not queued: the answer at 8 s does not set off a
    // send. The next fix does.
    EXPECT_EQ(updates(), 1u);
    move(200);
    EXPECT_EQ(updates(), 2u);
}

TEST_F(LiveShareTest, EveryWayARunEnds) {
    struct Case {
        const char *what;
        std::function<void()> cause;
        bool toldServer;  // a "location_share_stop" went out
    };
    // Each cause runs after startShare, so the replies it queues meet the update caused by its own
    // move(0). The flag is true just for the ends that begin on the user's side; in the others the
    // server or the store already knows.
    const Case cases[] = {
        {"the server says the share ended",
         [this] {
             replies[QStringLiteral("location_share_update")] = {FakeResponse::json(
                 Json{{"ok", false}, {"error", "share_ended"}, {"share", {{"share_id", 11}, {"active", false}}}}, 409)};
             move(0);
             EXPECT_FALSE(LocationStore::I().byId(11)->active());  // the ended share's map reached the store
         },
         false},
        {"the server no longer knows it",
         [this] {
             // The refusal is named under "reason" here and under "error" in the case before;
             // either ends the run.
             replies[QStringLiteral("location_share_update")] = {
                 FakeResponse::json(Json{{"ok", false}, {"reason", "share_not_found"}}, 404)};
             move(0);
         },
         false},
        {"the store hears it is inactive",
         [] { LocationStore::I().apply(Json{{"share_id", 11}, {"active", false}}); }, false},
        {"the user stops it", [this] { EXPECT_TRUE(settle(LiveShareService::I().stop(11))); }, true},
        {"sign-out", [this] { settle(LiveShareService::I().stopAll()); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        chatServer.clearRequests();
        // The same id is used in every round. startShare puts an active map back into the store,
        // which undoes the end left by the round before.
        startShare(11);
        c.cause();
        // Lets whatever the cause has set off finish, so that a stop sent by mistake would be
        // counted below.
        settleSends();
        EXPECT_FALSE(LiveShareService::I().isRunning(11));
        EXPECT_EQ(positions.openStreams(), 0);
        EXPECT_FALSE(LiveShareService::I().heartbeatActive());
        EXPECT_EQ(stored(), "[]");
        EXPECT_EQ(sent(QStringLiteral("location_share_stop")).size(), c.toldServer ? 1u : 0u);
    }
}

// The update's answer says the share is active and the stop's says it is not, both with the same
// position_at, so the time cannot tell which is newer. Whatever the order of the answers, the
// share must stay ended.
TEST_F(LiveShareTest, AnUpdateAnsweredAroundTheUsersStopLeavesTheShareEnded) {
    int answered = 0;  // replies finished, the held update's among them
    // The result of stop() says nothing about the held update, so finished replies are counted to
    // know when its answer is in.
    QObject::connect(&Api::I().http().manager(), &QNetworkAccessManager::finished, &toastParent, [&] { ++answered; });
    for (bool updateLast : {true, false}) {
        SCOPED_TRACE(updateLast ? "the update is answered after the stop" : "the update is answered before the stop");
        // Removes the ended share of the first round, which could otherwise make the second pass
        // by itself.
        LocationStore::I().resetForTesting();
        chatServer.clearRequests();
        startShare(11);
        const std::string t = clock.wallNow().toUTC().toString(Qt::ISODate).toStdString();
        FakeResponse held = FakeResponse::json(Json{{"ok", true}, {"share", {{"share_id", 11}, {"active", true}, {"position_at", t}}}});
        held.delay = 8s;
        replies[QStringLiteral("location_share_update")] = {held};
        replies[QStringLiteral("location_share_stop")] = {
            FakeResponse::json(Json{{"ok", true}, {"share", {{"share_id", 11}, {"active", false}, {"position_at", t}}}})};
        const int before = answered;
        positions.emitFix(at(0));
        ASSERT_TRUE(chatServer.waitForRequests(1));
        // Moves past the 8 s delay, then waits until the given number of replies has come since
        // the fix: 1 if the update is answered alone, 2 if the stop was answered already. The last
        // pump lets the answer reach the store.
        auto release = [&](int answers) {
            advance(8s);
            ASSERT_TRUE(pumpUntil([&] { return answered == before + answers; }));
            testing_support::pumpEvents();
        };
        if (!updateLast) release(1);
        EXPECT_TRUE(settle(LiveShareService::I().stop(11)));
        if (updateLast) release(2);
        ASSERT_TRUE(LocationStore::I().byId(11));
        EXPECT_FALSE(LocationStore::I().byId(11)->active());
    }
}

// A 503 says nothing about the share itself, unlike the 409 and 404 that end a run. Only one
// refusal is queued, so the second update gets the default ok.
TEST_F(LiveShareTest, OtherUpdateFailuresLeaveTheRunGoing) {
    replies[QStringLiteral("location_share_update")] = {FakeResponse::json(Json{{"error", "busy"}}, 503)};
    startShare(11);
    move(0);
    EXPECT_TRUE(LiveShareService::I().isRunning(11));
    pass(5s);
    move(50);
    EXPECT_EQ(updates(), 2u);  // the failed send counted as a send, the next one went out
}

TEST_F(LiveShareTest, StoppingTellsTheServerEvenWithoutARunAndReportsAFailure) {
    EXPECT_TRUE(settle(LiveShareService::I().stop(5)));
    ASSERT_EQ(sent(QStringLiteral("location_share_stop")).size(), 1u);
    EXPECT_EQ(sent(QStringLiteral("location_share_stop"))[0].formValue(QStringLiteral("share_id")), "5");

    // A failure can be an HTTP error or an ordinary reply whose body says ok is false; both must
    // be reported.
    const std::vector<FakeResponse> refusals = {FakeResponse::json(Json{{"error", "oops"}}, 500),
                                                FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}})};
    for (const FakeResponse &refusal : refusals) {
        // Without this the message of the first refusal could satisfy the check for the second.
        toasts->hideCurrent();
        startShare(11);
        replies[QStringLiteral("location_share_stop")] = {refusal};
        EXPECT_FALSE(settle(LiveShareService::I().stop(11)));
        EXPECT_FALSE(LiveShareService::I().isRunning(11));  // stopped here all the same
        EXPECT_EQ(toasts->currentText(), "Could not stop right now. Try again.");
    }
}

TEST_F(LiveShareTest, StartIgnoresRunningStaticAndInactiveShares) {
    startShare(11);
    // Ten hours instead of one: had the second start replaced the run, the saved expiry would be
    // 36000 s from now, not 3600.
    Json other = shareMap(11, 600);
    settle(LiveShareService::I().start(LiveShare(other)));  // already running: the expiry stays
    Json staticShare = shareMap(12);
    staticShare["kind"] = "static";
    settle(LiveShareService::I().start(LiveShare(staticShare)));
    Json ended = shareMap(13);
    ended["active"] = false;
    settle(LiveShareService::I().start(LiveShare(ended)));
    settle(LiveShareService::I().start(LiveShare(Json{{"share_id", 0}, {"active", true}})));
    EXPECT_EQ(LiveShareService::I().running().value(), QList<qint64>{11});
    const Json saved = Json::parse(stored().toStdString());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["id"], 11);
    EXPECT_EQ(saved[0]["uid"], 7);
    // Reads the preference anew on each call, because every start rewrites it. The index follows
    // the order in which the runs began.
    const auto expiry = [&](std::size_t i) {
        return parseIsoDateTime(QString::fromStdString(Json::parse(stored().toStdString())[i]["exp"].get<std::string>()));
    };
    EXPECT_EQ(expiry(0), clock.wallNow().addSecs(3600));
    // Without an expiry a run lasts an hour.
    pass(10s);
    // The ten seconds just passed set this expiry apart from that of share 11, so the hour is seen
    // to count from the start of this run.
    settle(LiveShareService::I().start(LiveShare(Json{{"share_id", 14}, {"active", true}})));
    EXPECT_EQ(expiry(1), clock.wallNow().addSecs(3600));
}

TEST_F(LiveShareTest, AStreamErrorIsToldAndTheStreamComesBackAfterTwentySeconds) {
    startShare(11);
    move(0);
    positions.failStreams();
    EXPECT_EQ(toasts->currentText(), "Location stopped responding. Sharing resumes when the signal is back.");
    EXPECT_EQ(positions.openStreams(), 0);
    // The run outlives its stream: the heartbeat goes on through the 20 s pause.
    EXPECT_TRUE(LiveShareService::I().heartbeatActive());
    pass(19s);
    EXPECT_EQ(positions.openStreams(), 0);
    pass(1s);
    EXPECT_EQ(positions.openStreams(), 1);
    EXPECT_EQ(positions.streamsOpened, 2);
    // Once the last run ends during the pause, no stream comes back.
    positions.failStreams();
    settle(LiveShareService::I().stop(11, false));
    // Longer than the 20 s pause, so a reopening that was still pending would show up as a third
    // stream.
    pass(25s);
    EXPECT_EQ(positions.streamsOpened, 2);
}

TEST_F(LiveShareTest, QuitThenReopenResumesOnlyTheUsersUnexpiredRuns) {
    startShare(11);
    startShare(12, 2);
    // The program quits: nothing is sent or stopped, the preference stays.
    LiveShareService::I().resetForTesting();
    // The added entries try each reason to leave one out: another user, an expiry gone by, id 0,
    // an expiry that is no time, and something that is no map. Entry 16.9 with the text "7" as
    // user is read leniently and resumes as share 16.
    Json saved = Json::parse(stored().toStdString());
    saved.push_back(Json{{"id", 13}, {"exp", "2026-01-15T12:00:00Z"}, {"uid", 8}});  // another user's
    saved.push_back(Json{{"id", 14}, {"exp", "2026-01-15T09:00:00Z"}, {"uid", 7}});  // over
    saved.push_back(Json{{"id", 0}, {"exp", "2026-01-15T12:00:00Z"}, {"uid", 7}});
    saved.push_back(Json{{"id", "15"}, {"exp", "null"}, {"uid", 7}});
    saved.push_back(Json{{"id", 16.9}, {"exp", "2026-01-15T12:00:00Z"}, {"uid", "7"}});
    saved.push_back("junk");
    platform::Preferences::I().setString(LiveShareService::kPrefKey, QString::fromStdString(saved.dump()));
    // Share 12 had 120 s to run, so 150 s put it past its end.
    pass(150s);  // share 12 ends while the program is closed

    settle(LiveShareService::I().resume());
    EXPECT_EQ(LiveShareService::I().running().value(), (QList<qint64>{11, 16}));
    EXPECT_EQ(positions.openStreams(), 1);
    const Json rewritten = Json::parse(stored().toStdString());
    // Resuming also cleans the list: entries not resumed, the other user's among them, are gone
    // from the preference.
    ASSERT_EQ(rewritten.size(), 2u);
    EXPECT_EQ(rewritten[0]["id"], 11);
    EXPECT_EQ(rewritten[1]["id"], 16);
    move(0);
    EXPECT_EQ(updates(), 2u);  // both resumed runs send
    EXPECT_TRUE(sent(QStringLiteral("location_share_stop")).empty());
}

TEST_F(LiveShareTest, ReopenedWithoutAccessTheStoredRunsEndOnTheServer) {
    startShare(11);
    LiveShareService::I().resetForTesting();
    Json saved = Json::parse(stored().toStdString());
    saved.push_back(Json{{"id", 13}, {"exp", "2026-01-15T12:00:00Z"}, {"uid", 8}});
    saved.push_back(Json{{"id", 14}, {"exp", "2026-01-15T09:00:00Z"}, {"uid", 7}});
    platform::Preferences::I().setString(LiveShareService::kPrefKey, QString::fromStdString(saved.dump()));
    // Withdrawn only after the first start, which needed it to open its stream.
    permission.current = State::NotGranted;
    replies[QStringLiteral("location_share_stop")] = {FakeResponse::json(Json{{"error", "x"}}, 500)};

    settle(LiveShareService::I().resume());
    EXPECT_TRUE(LiveShareService::I().running().value().isEmpty());
    EXPECT_EQ(positions.streamsOpened, 1);  // only the first start's
    ASSERT_EQ(sent(QStringLiteral("location_share_stop")).size(), 1u);  // the user's own live one, failures ignored
    EXPECT_EQ(sent(QStringLiteral("location_share_stop"))[0].formValue(QStringLiteral("share_id")), "11");
    // The key is removed altogether here, whereas runs that end in the usual way leave an empty
    // list.
    EXPECT_EQ(stored(), "(none)");
}

// The texts are broken JSON, JSON of the wrong kind, nothing at all and an empty list. None may
// throw, open a stream or send a request.
TEST_F(LiveShareTest, AnUnreadablePreferenceResumesNothing) {
    for (const char *text : {"{not json", "{\"id\":11}", "", "[]"}) {
        SCOPED_TRACE(text);
        platform::Preferences::I().setString(LiveShareService::kPrefKey, QString::fromUtf8(text));
        EXPECT_NO_THROW(settle(LiveShareService::I().resume()));
        EXPECT_TRUE(LiveShareService::I().running().value().isEmpty());
        EXPECT_EQ(positions.streamsOpened, 0);
    }
    EXPECT_TRUE(chatServer.requests().empty());
}

TEST_F(LiveShareTest, SignOutForgetsTheRunsBeforeTheServerAnswersItsStops) {
    startShare(11);
    chatServer.clearRequests();
    FakeResponse held = FakeResponse::json(Json{{"ok", true}});
    held.delay = 30s;
    replies[QStringLiteral("location_share_stop")] = {held};
    // Not settled yet: the stop is left waiting for its answer so that the preference can be read
    // in between.
    auto stopping = LiveShareService::I().stopAll();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return sent(QStringLiteral("location_share_stop")).size() == 1; }));
    EXPECT_EQ(stored(), "[]") << "a quit while the stop is out must resume nothing";
    // Goes past the 30 s delay first; settling before that would wait for an answer that is not
    // yet due.
    advance(31s);
    settle(std::move(stopping));
    EXPECT_EQ(stored(), "[]");
}

TEST_F(LiveShareTest, StopAllWithoutRunsSendsNothingAndWritesAnEmptyList) {
    settle(LiveShareService::I().stopAll());
    EXPECT_TRUE(chatServer.requests().empty());
    EXPECT_EQ(stored(), "[]");
}

TEST_F(LiveShareTest, AfterSignOutTheNextUserSeesNoneOfTheShares) {
    startShare(11);
    // A share of user 9 is only shown here, not sent, so signing out must clear it from the store
    // without a stop of its own. That is why exactly one stop is expected below.
    LocationStore::I().apply(Json{{"share_id", 20}, {"conversation_id", 42}, {"user_id", 9}, {"lat", 1}, {"lng", 2}});
    ASSERT_EQ(LocationStore::I().shares().value().size(), 2);
    settle(ChatController::I().stop());
    // The stop must have reached the server before logout.
    ASSERT_TRUE(pumpUntil([&] { return sent(QStringLiteral("location_share_stop")).size() == 1; }));
    settle(Session::I().logout());
    signIn(QStringLiteral("tok-2"), 8);
    EXPECT_TRUE(LocationStore::I().shares().value().isEmpty());
    EXPECT_TRUE(LocationStore::I().forConversation(42).isEmpty());
    EXPECT_FALSE(LiveShareService::I().isRunning(11));
    // The fixture's own TearDown resets the share service and the location store but does not name
    // the controller, so it is reset here.
    ChatController::I().resetForTesting();
}

} // namespace
} // namespace zelto::test
