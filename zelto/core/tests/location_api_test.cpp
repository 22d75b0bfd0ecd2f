// The location actions as the chat server receives them, the share record's
// readings and the store's merge rules.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/location.h"
#include "zelto/l10n/app_lang.h"

using testing_support::await;

namespace zelto::test {
namespace {

using Pairs = QList<QPair<QString, QString>>;
using Fix = platform::PositionFix;

// Heading and speed stay empty unless given, so a test can tell a missing reading from one that is
// there but unusable, such as NaN or a negative speed.
Fix fixOf(double lat, double lng, double accuracy, std::optional<double> heading = {}, std::optional<double> speed = {}) {
    Fix f;
    f.lat = lat;
    f.lng = lng;
    f.accuracy = accuracy;
    f.heading = heading;
    f.speed = speed;
    return f;
}

// Tests run signed in as user 7 against a server that records its requests. fieldsSent expects
// exactly one recorded request, so a test with several calls has to clear the records in between.
class LocationApiTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The app's code for Japanese is ja, but the requests carry it as jp. Starting from ja
        // makes the ui_lang values in the table prove that conversion.
        AppLang::code().set(QStringLiteral("ja"));
        signIn(QStringLiteral("tok-1"), 7);
        chatServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(Json{{"ok", true}}); });
    }
    void TearDown() override {
        AppLang::code().set(QStringLiteral("en"));
        LocationStore::I().resetForTesting();
        ApiFixture::TearDown();
    }
    // The fields of the one request sent, without the two every chat action carries.
    Pairs fieldsSent(const QString &action) {
        EXPECT_EQ(chatServer.requests().size(), 1u);
        if (chatServer.requests().empty()) return {};
        const RecordedRequest &r = chatServer.requests().back();
        EXPECT_EQ(r.queryValue(QStringLiteral("action")), action);
        Pairs out;
        // The pairs stay in the order of the form, and comparing two lists is sensitive to order,
        // so a field sent in another place fails the test as well.
        for (const auto &f : r.form)
            if (f.first != u"action" && f.first != u"client_state") out << f;
        return out;
    }
};

TEST_F(LocationApiTest, EachActionSendsItsFieldsInOrder) {
    appVersion = QStringLiteral("1.2.3");
    // The message id of a share start contains the wall clock in milliseconds. It is read once
    // here, so the expected ids hold only while the fixture's clock stands still until the calls
    // are made.
    const QString ms = QString::number(clock.wallMicros() / 1000);
    const Fix still = fixOf(35.1, 139.7, 12, 0.0, -1.0);   // a heading of 0 is sent, a negative speed is not
    // NaN is a heading that can't be used: the live start row below has no heading field, while
    // the speed of 1.25 is sent.
    const Fix moving = fixOf(-23.55052, -46.63331, 8.5, std::nan(""), 1.25);
    struct Case {
        const char *what;
        // Kept as functions, not as started tasks, so that each request goes out inside the loop,
        // after the records of the one before are cleared.
        std::function<QCoro::Task<Json>()> call;
        QString action;
        Pairs fields;
    };
    // Numbers have two written forms here. As a field, 35.1 goes out as it is and a whole 12 as
    // 12.0; inside client_msg_id the latitude has five decimals, so the same 35.1 becomes
    // 35.10000.
    const std::vector<Case> cases = {
        {"live start", [&] { return LocationApi::start(42, moving, true, 480); }, "location_share_start",
         {{"conversation_id", "42"}, {"kind", "live"}, {"duration_min", "480"}, {"platform", "windows"},
          {"client_msg_id", "app-loc:" + ms + ":-23.55052"}, {"ui_lang", "jp"},
          {"lat", "-23.55052"}, {"lng", "-46.63331"}, {"accuracy", "8.5"}, {"speed", "1.25"}}},
        {"static start", [&] { return LocationApi::start(42, still, false, 60); }, "location_share_start",
         {{"conversation_id", "42"}, {"kind", "static"}, {"duration_min", "60"}, {"platform", "windows"},
          {"client_msg_id", "app-loc:" + ms + ":35.10000"}, {"ui_lang", "jp"},
          {"lat", "35.1"}, {"lng", "139.7"}, {"accuracy", "12.0"}, {"heading", "0.0"}}},
        {"update", [&] { return LocationApi::update(9, still); }, "location_share_update",
         {{"share_id", "9"}, {"lat", "35.1"}, {"lng", "139.7"}, {"accuracy", "12.0"}, {"heading", "0.0"}}},
        {"stop", [] { return LocationApi::stop(9); }, "location_share_stop", {{"share_id", "9"}}},
        {"conversation", [] { return LocationApi::conversation(42); }, "location_conversation", {{"conversation_id", "42"}}},
        {"team", [] { return LocationApi::team(); }, "location_team", {{"with_ip", "1"}, {"ui_lang", "jp"}}},
        {"user", [] { return LocationApi::userLast(5); }, "location_user",
         {{"user_id", "5"}, {"with_ip", "1"}, {"ui_lang", "jp"}}},
        {"prefs", [] { return LocationApi::prefs(); }, "location_prefs",
         {{"platform", "windows"}, {"precise", "1"}, {"with_ip", "1"}, {"ui_lang", "jp"}}},
        {"save prefs", [] { return LocationApi::savePrefs(true); }, "location_prefs_save",
         {{"enabled", "true"}, {"delete_history", "0"}, {"platform", "windows"}, {"precise", "1"}, {"ui_lang", "jp"}}},
        {"save admin", [] { return LocationApi::saveAdmin(15, 90); }, "location_admin_save",
         {{"interval_min", "15"}, {"retention_days", "90"}, {"ui_lang", "jp"}}},
        {"ping with a fix", [&] { return LocationApi::ping(still, QStringLiteral("open")); }, "location_ping",
         {{"lat", "35.1"}, {"lng", "139.7"}, {"accuracy", "12.0"}, {"heading", "0.0"}, {"reason", "open"},
          {"platform", "windows"}, {"precise", "1"}, {"device", "Windows · ZELTO"}, {"app_version", "1.2.3"},
          {"ui_lang", "jp"}}},
        {"ping without one", [] { return LocationApi::ping(std::nullopt, QStringLiteral("interval")); }, "location_ping",
         {{"source", "ip"}, {"reason", "interval"}, {"platform", "windows"}, {"precise", "1"},
          {"device", "Windows · ZELTO"}, {"app_version", "1.2.3"}, {"ui_lang", "jp"}}},
        {"notice ack", [] { return LocationApi::ackNotice(); }, "location_notice_ack",
         {{"platform", "windows"}, {"precise", "1"}, {"ui_lang", "jp"}}},
        {"history, no filters", [] { return LocationApi::historyDays({}, std::nullopt, QStringLiteral("7d"), {}); },
         "location_history_days", {{"period", "7d"}, {"with_ip", "1"}, {"ui_lang", "jp"}}},
        {"history of a user, filtered, next page",
         [] {
             // The filter map wins over the period argument: 30d is sent and 7d is not. The app,
             // the platform and the user come from their own arguments.
             return LocationApi::historyDays(QStringLiteral("zelto"), Json{{"period", "30d"}, {"before", "2026-01-01"}},
                                             QStringLiteral("7d"), QStringLiteral("windows"), 5);
         },
         "location_history_days",
         {{"user_id", "5"}, {"period", "30d"}, {"platform", "windows"}, {"app", "zelto"}, {"before", "2026-01-01"},
          {"with_ip", "1"}, {"ui_lang", "jp"}}},
        {"history delete", [] { return LocationApi::deleteHistory(); }, "location_history_delete", {{"ui_lang", "jp"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        chatServer.clearRequests();
        const auto out = run(c.call());
        ASSERT_TRUE(out.map);
        EXPECT_EQ(fieldsSent(c.action), c.fields);
    }
}

TEST_F(LocationApiTest, RepliesComeBackUnchangedAndFailuresAsApiException) {
    // The exception keeps the reply's body beside the error code, so a caller can still read the
    // share that came with the refusal.
    chatServer.on("POST", "/modules/chat/api",
                  FakeResponse::json(Json{{"ok", false}, {"error", "share_ended"}, {"share", {{"share_id", 9}}}}, 409));
    const auto failed = run(LocationApi::update(9, fixOf(1, 2, 5)));
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code(), "share_ended");
    EXPECT_EQ(failed.error->body["share"]["share_id"], 9);
}

TEST(LiveShareRecord, ReadsTheServersMapTolerantly) {
    // Expiry is judged against this clock, fixed at 10:00 UTC: a share that ends at 09:00 is over
    // and one that ends at 11:00 is running.
    framework::FakeClock clock(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    framework::Clock::install(&clock);
    struct Case {
        const char *map;
        bool live, active, hasPosition;
        std::optional<double> lat;
        std::optional<qint64> accuracy;
    };
    // An unreadable expiry counts as none, a missing active flag as not active, and one unreadable
    // coordinate means no position at all. Numbers and flags may come as text, and an accuracy of
    // 12.7 is cut to 12. An expired share still reads as live, since isLive goes by the kind and
    // not by the time.
    const Case cases[] = {
        {R"({"share_id":1,"active":true})", true, true, false, std::nullopt, std::nullopt},  // no kind: live, no expiry: active
        {R"({"share_id":1,"kind":"static","active":true})", false, false, false, std::nullopt, std::nullopt},
        {R"({"share_id":1,"kind":"live","active":true,"expires_at":"2026-01-15T09:00:00Z"})", true, false, false, {}, {}},
        {R"({"share_id":1,"active":true,"expires_at":"2026-01-15 11:00:00+00:00"})", true, true, false, {}, {}},
        {R"({"share_id":1,"active":true,"expires_at":"soon"})", true, true, false, {}, {}},
        {R"({"share_id":1,"active":"1","lat":"35.6","lng":139.7,"accuracy_m":12.7})", true, true, true, 35.6, 12},
        {R"({"share_id":1,"lat":"north","lng":139.7})", true, false, false, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.map);
        const LiveShare s(Json::parse(c.map));
        EXPECT_EQ(s.id(), 1);
        EXPECT_EQ(s.isLive(), c.live);
        EXPECT_EQ(s.active(), c.active);
        EXPECT_EQ(s.hasPosition(), c.hasPosition);
        EXPECT_EQ(s.lat(), c.lat);
        EXPECT_EQ(s.accuracyM(), c.accuracy);
    }
    // Merging keeps what the update lacks and leaves the old record as it was.
    const LiveShare first(Json::parse(R"({"share_id":3,"user_name":"Aiko","kind":"live","expires_at":"2026-01-15T12:00:00Z","lat":1})"));
    // The update has no id, name, kind or expiry, so these come from the first record. merge
    // returns a new record: lat is 2 in the result and still 1 in first.
    const LiveShare merged = first.merge(Json::parse(R"({"position_at":"2026-01-15T10:00:05Z","lat":2,"lng":3})"));
    EXPECT_EQ(merged.userName(), "Aiko");
    EXPECT_EQ(merged.kind(), "live");
    EXPECT_EQ(merged.expiresAt(), first.expiresAt());
    EXPECT_EQ(merged.lat(), 2.0);
    EXPECT_EQ(first.lat(), 1.0);
    // The installed clock is a local of this test, so it must be taken out before the function
    // returns and the pointer goes stale.
    framework::Clock::install(nullptr);
}

TEST_F(LocationApiTest, TheStoreMergesByIdAndNeverTakesAnOlderLivePosition) {
    struct Step {
        const char *update;
        double latAfter;  // of share 4
        int count;        // shares stored
    };
    // The steps build on each other in one store, so their order matters. Share 4 starts at
    // 10:00:00; an update from 09:59:00 is dropped while the share is active, but one from
    // 09:00:00 is taken when it says the share has ended, so an ending is not lost because its
    // position is old.
    const Step steps[] = {
        {R"({"share_id":4,"conversation_id":42,"user_id":7,"active":true,"lat":1.5,"position_at":"2026-01-15T10:00:00Z"})", 1.5, 1},
        {R"({"share_id":4,"lat":2,"position_at":"2026-01-15T09:59:00Z"})", 1.5, 1},                   // older, active: ignored
        {R"({"share_id":4,"lat":2.5,"position_at":"2026-01-15T10:00:30Z"})", 2.5, 1},                 // newer: merged
        {R"({"share_id":4,"lat":3,"position_at":"soon"})", 3, 1},                                     // unreadable time: merged
        {R"({"share_id":4,"lat":3.5,"active":false,"position_at":"2026-01-15T09:00:00Z"})", 3.5, 1}, // older but ended: taken
        {R"({"share_id":0,"lat":9})", 3.5, 1},
        {R"({"lat":9})", 3.5, 1},
        {R"({"share_id":"5","conversation_id":43,"lat":9})", 3.5, 2},
        {R"({"share_id":6,"conversation_id":42})", 3.5, 3},
    };
    int notices = 0;
    auto sub = LocationStore::I().shares().listen([&](const QList<LiveShare> &) { ++notices; });
    for (const Step &s : steps) {
        SCOPED_TRACE(s.update);
        LocationStore::I().apply(Json::parse(s.update));
        EXPECT_EQ(LocationStore::I().byId(4)->lat(), s.latAfter);
        EXPECT_EQ(LocationStore::I().shares().value().size(), s.count);
    }
    // Nine steps give six notices: the older position, the id of 0 and the missing id change
    // nothing and tell nobody. Subscribing alone doesn't call the listener either.
    EXPECT_EQ(notices, 6);
    const QList<LiveShare> conv = LocationStore::I().forConversation(42);
    ASSERT_EQ(conv.size(), 2);
    EXPECT_EQ(conv[0].id(), 4);  // in the order first heard
    EXPECT_EQ(conv[1].id(), 6);
    // The user id came only with the first update, so it has survived the later merges. It equals
    // the signed-in user, which makes the share the user's own.
    EXPECT_EQ(LocationStore::I().byId(4)->userId(), 7);
    EXPECT_TRUE(LocationStore::I().byId(4)->isMine());
    EXPECT_FALSE(LocationStore::I().byId(7));
}

} // namespace
} // namespace zelto::test
