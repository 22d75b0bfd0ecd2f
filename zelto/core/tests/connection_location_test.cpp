// The connection-location service on the fake clock: the policy it reads,
// when it records in the foreground and the background, the company notice,
// one record at a time, and what each failure leads to.

#include "zelto/core/tests/live_share_fixture.h"

#include "zelto/l10n/app_lang.h"

#include "testing/fake_app_lifecycle.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

class ConnectionLocationTest : public LiveShareFixture {
protected:
    void SetUp() override {
        LiveShareFixture::SetUp();
        ConnectionLocation::I().resetForTesting();
        screen = std::make_unique<QWidget>();
        ConnectionLocation::setContextFinder([this]() -> QWidget * { return withScreen ? screen.get() : nullptr; });
        ConnectionLocation::setNoticeShower([this](QWidget *, int interval, int retention) -> QCoro::Task<void> {
            noticesShown << qMakePair(interval, retention);
            co_await framework::sleepFor(noticeOpenFor);
        });
        positions.currentFix = at(0, 20);
    }
    void TearDown() override {
        ConnectionLocation::I().resetForTesting();
        ConnectionLocation::setContextFinder({});
        ConnectionLocation::setNoticeShower({});
        LiveShareFixture::TearDown();
    }
    static Json personal(bool enabled = true) { return Json{{"ok", true}, {"policy", "personal"}, {"enabled", enabled}}; }
    static Json company(bool acknowledged = true) {
        Json j{{"ok", true}, {"policy", "company"}, {"interval_min", 10}};
        if (acknowledged) j["notice_ack_at"] = "2026-01-10T09:00:00";
        return j;
    }
    void script(const char *action, Json body, std::chrono::milliseconds delay = 0ms, int status = 200) {
        FakeResponse r = FakeResponse::json(body, status);
        r.delay = delay;
        replies[QString::fromLatin1(action)].push_back(r);
    }
    // Lets the clock run a second at a time (a fix search waits 12 s on it);
    // a call under way is given its answer first (a delayed one comes on the clock).
    // `untilIdle` false: a record still on its way on the clock is left so (waiting for it would only time out).
    void run(std::chrono::seconds total, bool untilIdle = true) {
        for (std::chrono::seconds s{0}; s < total; ++s) {
            testing_support::pumpUntil([] { return !ConnectionLocation::I().calling(); }, 300ms);
            advance(1s);
            testing_support::pumpEvents();
        }
        if (untilIdle) testing_support::pumpUntil([] { return !ConnectionLocation::I().busy(); });
        testing_support::pumpEvents();
    }
    // The reasons of the pings sent so far, and whether each carried a position.
    QStringList pings() const {
        QStringList out;
        for (const auto &r : sent(QStringLiteral("location_ping")))
            out << r.formValue(QStringLiteral("reason")) + (r.formValue(QStringLiteral("lat")).isEmpty() ? ":ip" : ":fix");
        return out;
    }
    void startAndSettle() {
        ConnectionLocation::I().start();
        run(15s);
    }

    testing_support::FakeAppLifecycle lifecycle;
    std::unique_ptr<QWidget> screen;
    bool withScreen = true;
    framework::Duration noticeOpenFor{2000};
    QList<QPair<int, int>> noticesShown;
};

TEST_F(ConnectionLocationTest, ThePolicyReplyIsReadWithItsDefaultsAndClamps) {
    struct Case {
        const char *what;
        Json reply;
        bool company, enabled, acknowledged;
        int interval, retention;
        QDateTime next;  // local time
    };
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0);
    const QDateTime ten = QDateTime(QDate(2026, 1, 15), QTime(10, 0));
    const Case cases[] = {
        {"personal, nothing else", Json{{"policy", "personal"}}, false, false, true, 15, 30, epoch},
        {"personal on, low values", Json{{"policy", "personal"}, {"enabled", "1"}, {"interval_min", 2}, {"retention_days", 0}},
         false, true, true, 5, 1, epoch},
        {"high values as texts", Json{{"policy", "personal"}, {"interval_min", "500"}, {"retention_days", 1000}}, false,
         false, true, 240, 365, epoch},
        {"company without active", Json{{"policy", "company"}, {"enabled", false}}, true, true, false, 15, 30, epoch},
        {"company, inactive, acknowledged", Json{{"policy", "company"}, {"active", false}, {"notice_ack_at", "x"}}, true,
         false, true, 15, 30, epoch},
        {"last record at 10:00", Json{{"policy", "personal"}, {"last", {{"created_at", "2026-01-15 10:00:00"}}}}, false,
         false, true, 15, 30, ten.addSecs(14 * 60)},
        {"unreadable last time", Json{{"policy", "personal"}, {"last", {{"created_at", "soon"}}}}, false, false, true, 15,
         30, epoch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConnectionLocation::I().resetForTesting();
        Json reply = c.reply;
        reply["ok"] = true;
        script("location_prefs", reply);
        settle(ConnectionLocation::I().refresh());
        auto &cl = ConnectionLocation::I();
        EXPECT_TRUE(cl.loaded());
        EXPECT_EQ(cl.companyPolicy(), c.company);
        EXPECT_EQ(cl.enabled(), c.enabled);
        EXPECT_EQ(cl.acknowledged(), c.acknowledged);
        EXPECT_EQ(cl.intervalMin(), c.interval);
        EXPECT_EQ(cl.retentionDays(), c.retention);
        EXPECT_EQ(cl.nextRecordAt(), c.next);
    }
    EXPECT_TRUE(pings().isEmpty()) << "nothing is recorded before start";
}

TEST_F(ConnectionLocationTest, PersonalRecordsOnlyInTheForegroundCompanyAlsoInTheBackground) {
    // Personal: the opening record, then nothing while in the background, a record on return.
    script("location_prefs", personal());
    script("location_ping", Json{{"ok", true}, {"next_in_s", 120}});
    startAndSettle();
    EXPECT_EQ(pings(), QStringList({"open:fix"}));
    lifecycle.report(false);
    run(300s);
    EXPECT_EQ(pings(), QStringList({"open:fix"}));
    lifecycle.report(true);
    run(15s);
    EXPECT_EQ(pings(), QStringList({"open:fix", "interval:fix"}));

    // Company, after a new sign-in: without permission an IP-only record, also in the background.
    ConnectionLocation::I().stop();
    chatServer.clearRequests();
    permission.current = platform::LocationPermissionState::DeniedForever;
    script("location_prefs", company());
    lifecycle.report(false);
    startAndSettle();
    EXPECT_EQ(pings(), QStringList({"open:ip"}));
    EXPECT_EQ(permission.requests, 1) << "the company policy asks the system once, without an explanation";
    run(600s);  // interval 10 min, no next_in_s
    EXPECT_EQ(pings(), QStringList({"open:ip", "interval:ip"}));
}

TEST_F(ConnectionLocationTest, TheServersSpacingIsClampedAndFailuresDecideTheRetry) {
    struct Case {
        const char *what;
        FakeResponse reply;
        std::optional<qint64> nextInS;  // from the record; none: recording is off
    };
    FakeResponse refused = FakeResponse::json(Json{{"ok", false}, {"error", "disabled"}}, 403);
    FakeResponse broken = FakeResponse::json(Json{{"ok", false}, {"error", "oops"}}, 500);
    const Case cases[] = {
        {"30 s is raised to 60", FakeResponse::json(Json{{"next_in_s", 30}}), 60},
        {"100000 s is cut to a day", FakeResponse::json(Json{{"next_in_s", 100000}}), 86400},
        {"absent: the interval", FakeResponse::json(Json{{"ok", true}}), 15 * 60},
        {"another failure: 300 s", broken, 300},
        {"refused as disabled: off", refused, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConnectionLocation::I().resetForTesting();
        script("location_prefs", personal());
        replies[QStringLiteral("location_ping")].push_back(c.reply);
        ConnectionLocation::I().start();
        run(13s);
        auto &cl = ConnectionLocation::I();
        if (c.nextInS) {
            EXPECT_TRUE(cl.enabled());
            const qint64 in = clock.wallNow().secsTo(cl.nextRecordAt());
            EXPECT_NEAR(double(in), double(*c.nextInS), 2.0);
        } else {
            EXPECT_FALSE(cl.enabled());
        }
    }
}

TEST_F(ConnectionLocationTest, OneRecordAtATimeWhileASlowPingIsOnItsWay) {
    script("location_prefs", personal());
    script("location_ping", Json{{"ok", true}}, 20s);
    ConnectionLocation::I().start();
    run(13s, false);
    ASSERT_TRUE(ConnectionLocation::I().busy());
    // Ticks meanwhile: the timer, a return to the foreground, the switch turned on.
    lifecycle.report(true);
    ConnectionLocation::I().setEnabledLocally(true);
    settle(ConnectionLocation::I().tick());
    run(60s);
    EXPECT_EQ(pings(), QStringList({"open:fix"}));
    EXPECT_FALSE(ConnectionLocation::I().busy());
}

TEST_F(ConnectionLocationTest, PersonalWithoutPermissionOrFixRecordsNothing) {
    // No permission: nothing, and the next tick checks again.
    permission.current = platform::LocationPermissionState::NotGranted;
    script("location_prefs", personal());
    startAndSettle();
    EXPECT_TRUE(pings().isEmpty());
    EXPECT_EQ(permission.requests, 0);
    // Permission but no fix: the next try 300 s on.
    permission.current = platform::LocationPermissionState::WhileInUse;
    positions.currentFix.reset();
    run(90s);  // the next tick, then the fix search on the clock
    EXPECT_TRUE(pings().isEmpty());
    const qint64 in = clock.wallNow().secsTo(ConnectionLocation::I().nextRecordAt());
    EXPECT_GT(in, 250);
    EXPECT_LE(in, 300);
}

TEST_F(ConnectionLocationTest, ThePreferencesAreRetriedOnEachTickUntilRead) {
    script("location_prefs", Json{{"ok", false}}, 0ms, 500);
    script("location_prefs", personal());
    startAndSettle();
    EXPECT_FALSE(ConnectionLocation::I().loaded());
    EXPECT_TRUE(pings().isEmpty());
    run(60s);
    EXPECT_TRUE(ConnectionLocation::I().loaded());
    EXPECT_EQ(pings(), QStringList({"open:fix"}));
}

TEST_F(ConnectionLocationTest, APolicyStillOnItsWayAtASignOutIsNotTheNextSessions) {
    for (const bool oldFirst : {true, false}) {
        SCOPED_TRACE(oldFirst ? "the old policy answers first" : "the old policy answers last");
        ConnectionLocation::I().resetForTesting();
        chatServer.clearRequests();
        signIn(QStringLiteral("tok-1"), 7);
        // The first user records nothing; their policy answers late.
        script("location_prefs", personal(false), oldFirst ? 1s : 8s);
        ConnectionLocation::I().start();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return sent(QStringLiteral("location_prefs")).size() == 1; }));
        ConnectionLocation::I().stop();
        signIn(QStringLiteral("tok-2"), 8);
        script("location_prefs", personal(), oldFirst ? 3s : 1s);
        ConnectionLocation::I().start();
        run(20s);
        EXPECT_EQ(sent(QStringLiteral("location_prefs")).size(), 2u) << "the next user's policy is asked for";
        EXPECT_TRUE(ConnectionLocation::I().loaded());
        EXPECT_TRUE(ConnectionLocation::I().enabled());
        EXPECT_EQ(pings(), QStringList({"open:fix"}));
    }
}

TEST_F(ConnectionLocationTest, TheCompanyNoticeComesOnceThenTheOpeningRecord) {
    withScreen = false;  // no window yet: it is tried again every 3 s
    script("location_prefs", company(false));
    ConnectionLocation::I().start();
    run(7s);
    EXPECT_TRUE(noticesShown.isEmpty());
    EXPECT_TRUE(sent(QStringLiteral("location_ping")).empty());
    withScreen = true;
    run(3s);
    ASSERT_EQ(noticesShown.size(), 1);
    EXPECT_EQ(noticesShown.front(), qMakePair(10, 30));
    EXPECT_TRUE(ConnectionLocation::I().noticeShowing());
    // A refresh while it is open shows no second notice.
    script("location_prefs", company(false));
    settle(ConnectionLocation::I().refresh());
    EXPECT_EQ(noticesShown.size(), 1);
    EXPECT_TRUE(sent(QStringLiteral("location_ping")).empty()) << "nothing before Got it";
    run(15s);  // closed after 2 s; the fix search takes 12 s
    EXPECT_EQ(sent(QStringLiteral("location_notice_ack")).size(), 1u);
    EXPECT_EQ(pings(), QStringList({"open:fix"}));
    EXPECT_FALSE(ConnectionLocation::I().noticeShowing());
}

TEST_F(ConnectionLocationTest, ACompanyFixThatTakesTooLongGivesAnIpOnlyRecord) {
    positions.currentDelay = 120s;  // the single request hangs past the 45 s limit
    script("location_prefs", company());
    ConnectionLocation::I().start();
    run(44s, false);
    EXPECT_TRUE(pings().isEmpty());
    run(3s);
    EXPECT_EQ(pings(), QStringList({"open:ip"}));
    run(120s);  // the late fix changes nothing
    EXPECT_EQ(pings(), QStringList({"open:ip"}));
}

TEST_F(ConnectionLocationTest, TheNoticeTextsCarryTheValues) {
    AppLang::code().set(QStringLiteral("en"));
    const auto points = ConnectionLocation::noticePoints(15, 30);
    ASSERT_EQ(points.size(), 4);
    EXPECT_EQ(points[0].text, "When: at sign-in and every 15 min while the app is open. Not real-time tracking.");
    EXPECT_EQ(points[1].text, "What: device position (Windows location — accuracy in metres and city), time and device. "
                              "Without location permission, only the connection IP.");
    EXPECT_EQ(points[3].text, "How long: deleted automatically after 30 days.");
}

} // namespace
} // namespace zelto::test
