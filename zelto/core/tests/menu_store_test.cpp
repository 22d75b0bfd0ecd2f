// Transcripts of the workspace menu, its badge counters and the missed-call
// count: what is sent, the 404 fallback, replies that are not a menu, stale
// loads, counters that are no object, the 30 s poll.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/calls/call_history_badge.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/menu_store.h"
#include "zelto/desktop/menu_badges.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

// The body that stands for a menu in these tests, with entries the store must skip: the number 7
// among the items, a section without items and a string in place of a section. Only the target of
// the second item varies, so a test can tell from it which of several replies was published.
Json railReply(const char *firstTarget) {
    return Json{{"sections",
                 Json::array({Json{{"id", "main"},
                                   {"label", "Main"},
                                   {"items", Json::array({Json{{"key", "chats"}, {"label", "Chats"}, {"target", "chat:0"}},
                                                          Json{{"key", "first"}, {"target", firstTarget}}, 7})}},
                              Json{{"id", "empty"}, {"items", Json::array()}}, "not a section"})},
                {"footer", Json::array({Json{{"key", "help"}, {"target", "web:https://help.test"}, {"placement", ""}}})}};
}

// The menu store, the badges and the missed-call count are singletons that outlive a test, so each
// test empties them both before and after itself. Without that, a menu loaded by one test would
// count as already loaded in the next, and its load would send nothing.
class MenuStoreTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        MenuStore::I().clear();
        CallHistoryBadge::I().resetForTesting();
        MenuBadges::I().resetForTesting();
        // Must be read before the next line overwrites it, because TearDown puts this value back.
        language = AppLang::current();
        // Japanese is used because it shows in two places: the query names it "jp" rather than
        // "ja", and the calls entry takes its label from it.
        AppLang::code().set(QStringLiteral("ja"));
        signIn();
    }
    void TearDown() override {
        MenuStore::I().clear();
        CallHistoryBadge::I().resetForTesting();
        MenuBadges::I().resetForTesting();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    // Picks requests by a piece of the path, so the rail and the older menu.php both count, in the
    // order they were sent. The path of the badge counters also contains "menu": a test that
    // refreshes badges cannot use this to count menu loads.
    QList<RecordedRequest> menuRequests() const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : revaveServer.requests())
            if (r.path.contains(QLatin1String("menu")) || r.path.contains(QLatin1String("rail"))) out << r;
        return out;
    }
    QString language;
};

TEST_F(MenuStoreTest, LoadsTheRailOnceAndAddsTheCallsEntry) {
    revaveServer.on("GET", "/api/mobile/zelto_rail.php", FakeResponse::json(railReply("screen:ai")));
    settle(MenuStore::I().load());
    ASSERT_EQ(menuRequests().size(), 1);
    const RecordedRequest r = menuRequests()[0];
    // Compared as an ordered list of pairs, so an additional parameter or another order fails as
    // well. The app language "ja" goes out as "jp".
    EXPECT_EQ(r.query, (QList<QPair<QString, QString>>{{"ui_lang", "jp"}, {"caps", MenuStore::kCaps}}));
    EXPECT_FALSE(r.header("Authorization").isEmpty());

    const auto &menu = MenuStore::I().menu().value();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->sections.size(), 1);  // the empty section and the non-map are dropped
    const QList<MenuItemData> &items = menu->sections[0].items;
    // The reply has two usable items and a 7. The number is dropped and the store puts its own
    // calls entry second, so chats, calls and the item with the given target make three.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].target, "chat:0");
    EXPECT_EQ(items[1].target, "screen:calls");
    EXPECT_EQ(items[1].key, "calls");
    EXPECT_EQ(items[1].label, "通話");
    EXPECT_EQ(items[2].target, "screen:ai");
    ASSERT_EQ(menu->footer.size(), 1);
    // The reply sends an empty placement for this footer item, which is read as "main".
    EXPECT_EQ(menu->footer[0].placement, "main");
    EXPECT_FALSE(MenuStore::I().loading().value());

    // Loaded for this account and language: nothing is asked again, unless forced.
    settle(MenuStore::I().load());
    EXPECT_EQ(menuRequests().size(), 1);
    // The forced load asks again although account and language are unchanged, which brings the
    // total from 1 to 2.
    settle(MenuStore::I().load(true));
    EXPECT_EQ(menuRequests().size(), 2);
}

// The two ways a load can go wrong are kept apart here. A 404 for the rail leads to a second
// request with the same query to the older path, while an answer that cannot be used there sets
// the error and leaves the shown menu in place.
TEST_F(MenuStoreTest, FallsBackOn404AndKeepsTheMenuOnAReplyThatIsNoMenu) {
    revaveServer.on("GET", "/api/mobile/zelto_rail.php", FakeResponse::json(Json{{"error", "missing"}}, 404));
    revaveServer.on("GET", "/api/mobile/menu.php", FakeResponse::json(railReply("tab:1")));
    settle(MenuStore::I().load());
    ASSERT_EQ(menuRequests().size(), 2);
    EXPECT_EQ(menuRequests()[1].path, "/api/mobile/menu.php");
    EXPECT_EQ(menuRequests()[1].query, menuRequests()[0].query);
    // Kept to compare with the value after each failed load below, which must neither empty nor
    // replace it.
    const auto shown = MenuStore::I().menu().value();
    ASSERT_TRUE(shown);

    // A list is valid JSON and comes with status 200, so only a check of its shape can refuse it.
    // The rail still answers 404, so the forced load gets here through the fallback again.
    revaveServer.on("GET", "/api/mobile/menu.php", FakeResponse::json(Json::array({1, 2})));
    settle(MenuStore::I().load(true));
    EXPECT_EQ(MenuStore::I().menu().value(), shown);
    EXPECT_TRUE(MenuStore::I().error().value());

    revaveServer.on("GET", "/api/mobile/menu.php", FakeResponse::json(Json{{"error", "down"}}, 500));
    settle(MenuStore::I().load(true));
    EXPECT_EQ(MenuStore::I().menu().value(), shown);
    EXPECT_TRUE(MenuStore::I().error().value());
    EXPECT_FALSE(MenuStore::I().loading().value());
}

TEST_F(MenuStoreTest, AnAnswerAfterClearOrALanguageChangeIsDropped) {
    FakeResponse slow = FakeResponse::json(railReply("screen:ai"));
    // The delay runs on the test's clock: the answer stays on its way until advance(1000ms), which
    // leaves room to change the state in between.
    slow.delay = 1000ms;
    revaveServer.on("GET", "/api/mobile/zelto_rail.php", slow);
    auto running = testing_support::start(MenuStore::I().load());
    // The request has to be at the server before the store is cleared. Clearing earlier would test
    // a load that had not asked yet, not an answer that comes too late.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menuRequests().size() == 1; }));
    MenuStore::I().clear();
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
    EXPECT_FALSE(MenuStore::I().menu().value());

    // After the clear a plain load sends a request again, so the same delayed reply can be used
    // for the second case, a language change under way.
    auto second = testing_support::start(MenuStore::I().load());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menuRequests().size() == 2; }));
    // The answer on its way was asked for in Japanese. Publishing it now would show Japanese
    // labels to a user who reads English.
    AppLang::code().set(QStringLiteral("en"));
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return second.done(); }));
    EXPECT_FALSE(MenuStore::I().menu().value());
}

// A load has to check that it is still current after the 404 as well, before it falls back.
// Otherwise a cleared store would send one more request and could publish "screen:old" from the
// older menu.
TEST_F(MenuStoreTest, ARailMissingForALoadNoLongerCurrentAsksNoOlderMenu) {
    FakeResponse missing = FakeResponse::json(Json{{"error", "missing"}}, 404);
    missing.delay = 1000ms;
    revaveServer.on("GET", "/api/mobile/zelto_rail.php", missing);
    revaveServer.on("GET", "/api/mobile/menu.php", FakeResponse::json(railReply("screen:old")));
    auto running = testing_support::start(MenuStore::I().load());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menuRequests().size() == 1; }));
    MenuStore::I().clear();
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
    // Gives a request sent by mistake the chance to reach the server, so that the count of 1 below
    // means something.
    testing_support::pumpEvents();
    EXPECT_EQ(menuRequests().size(), 1) << "no request for the older menu";
    EXPECT_FALSE(MenuStore::I().menu().value());
    EXPECT_FALSE(MenuStore::I().error().value());
}

// Three loads overlap. The plain second one ends at once without a request, the forced one sends
// its own, and from then on only the forced one may publish, even though the first answer arrives
// last.
TEST_F(MenuStoreTest, ALoadWhileOneIsPendingSendsNothingAndAForcedOneAloneIsPublished) {
    FakeResponse slow = FakeResponse::json(railReply("screen:old"));
    slow.delay = 1000ms;
    FakeResponse newer = FakeResponse::json(railReply("screen:new"));
    newer.delay = 200ms;
    // Replies for one path are handed out in the order they were added: the first request gets the
    // old menu after 1000 ms, the second the new one after 200 ms.
    revaveServer.on("GET", "/api/mobile/zelto_rail.php", slow);
    revaveServer.on("GET", "/api/mobile/zelto_rail.php", newer);
    // Counts publications from here on. The final 1 shows that the late old answer was not even
    // published for a moment, which a look at the last value alone could miss.
    int published = 0;
    QObject context;
    MenuStore::I().menu().listen(&context, [&](const auto &) { ++published; });

    auto first = testing_support::start(MenuStore::I().load());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menuRequests().size() == 1; }));
    auto again = testing_support::start(MenuStore::I().load());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return again.done(); }));
    EXPECT_EQ(menuRequests().size(), 1);
    // The second load returned early, but the first is still waiting, so the flag must not have
    // been reset by it.
    EXPECT_TRUE(MenuStore::I().loading().value());

    auto forced = testing_support::start(MenuStore::I().load(true));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menuRequests().size() == 2; }));
    advance(200ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return forced.done(); }));
    ASSERT_TRUE(MenuStore::I().menu().value());
    EXPECT_EQ(MenuStore::I().menu().value()->sections[0].items[2].target, "screen:new");
    // The flag follows the newest load: it is off once the forced one is in, although the first
    // request is still open.
    EXPECT_FALSE(MenuStore::I().loading().value());
    // The first answer is due 1000 ms after its request; 200 ms have passed, so these 800 ms bring
    // it in.
    advance(800ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return first.done(); }));
    EXPECT_EQ(MenuStore::I().menu().value()->sections[0].items[2].target, "screen:new");
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(MenuStore::I().error().value());
}

TEST_F(MenuStoreTest, AnAnswerAfterASignOutOrANewAccountIsDropped) {
    FakeResponse slow = FakeResponse::json(railReply("screen:ai"));
    slow.delay = 1000ms;
    revaveServer.on("GET", "/api/mobile/zelto_rail.php", slow);
    auto running = testing_support::start(MenuStore::I().load());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menuRequests().size() == 1; }));
    // The user id alone is not enough to tell whether an answer still belongs to the signed-in
    // session, so a new token must make it stale too.
    signIn(QStringLiteral("tok-2"));  // same user id, another session
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
    EXPECT_FALSE(MenuStore::I().menu().value());

    // A failure that arrives for another account leaves no error either.
    FakeResponse failing = FakeResponse::json(Json{{"error", "down"}}, 500);
    failing.delay = 1000ms;
    revaveServer.on("GET", "/api/mobile/zelto_rail.php", failing);
    auto second = testing_support::start(MenuStore::I().load());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menuRequests().size() == 2; }));
    // This time the user id changes along with the token. The 500 that arrives afterwards belongs
    // to the account before and must not appear as an error to this one.
    signIn(QStringLiteral("tok-3"), 8);
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return second.done(); }));
    EXPECT_FALSE(MenuStore::I().error().value());
    EXPECT_FALSE(MenuStore::I().menu().value());
}

TEST_F(MenuStoreTest, BadgeCountersPublishOnlyChangesAndClearingTheMenuResetsThem) {
    // Counters come in mixed forms: the text "7" reads as 7, 2.9 is cut to 2, and "many" counts as
    // 0. A key that is unknown or empty also gives 0.
    revaveServer.on("GET", "/api/mobile/menu_badges.php",
                    FakeResponse::json(Json{{"counters", Json{{"tasks", "7"}, {"cases", 2.9}, {"odd", "many"}, {"none", nullptr}}}}));
    MenuBadges &badges = MenuBadges::I();
    int published = 0;
    QObject context;
    badges.counts().listen(&context, [&](const auto &) { ++published; });
    settle(badges.refresh());
    EXPECT_EQ(badges.of(QStringLiteral("tasks")), 7);
    EXPECT_EQ(badges.of(QStringLiteral("cases")), 2);
    EXPECT_EQ(badges.of(QStringLiteral("odd")), 0);
    EXPECT_EQ(badges.of(QString()), 0);
    // The same answer a second time gives the same counts, so listeners are not told again and
    // published stays at 1.
    settle(badges.refresh());
    EXPECT_EQ(published, 1);

    // The 30 s poll, then a 404 stops it for good until the menu is cleared.
    badges.start();
    // Whatever start() asks for must be finished before the requests are counted below, so that
    // the single extra one can only come from the 30 s poll.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !badges.refreshing(); }));
    const auto asked = [&] {
        return std::count_if(revaveServer.requests().begin(), revaveServer.requests().end(),
                             [](const RecordedRequest &r) { return r.path == QLatin1String("/api/mobile/menu_badges.php"); });
    };
    const auto before = asked();
    revaveServer.on("GET", "/api/mobile/menu_badges.php", FakeResponse::json(Json{{"error", "missing"}}, 404));
    advance(30s);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return badges.stoppedForGood(); }));
    EXPECT_EQ(asked(), before + 1);
    EXPECT_FALSE(badges.running());
    // Neither starting the poll nor asking by hand sends anything after the 404. The last known
    // count of 7 stays visible all the same.
    badges.start();
    settle(badges.refresh());
    EXPECT_EQ(asked(), before + 1);
    EXPECT_EQ(badges.of(QStringLiteral("tasks")), 7);

    // Clearing the menu store also clears the badges, which lifts the stop. The refresh below can
    // therefore reach the server again without a new MenuBadges object.
    MenuStore::I().clear();
    EXPECT_FALSE(badges.stoppedForGood());
    EXPECT_TRUE(badges.counts().value().isEmpty());
    revaveServer.on("GET", "/api/mobile/menu_badges.php", FakeResponse::json(Json{{"counters", Json{{"tasks", 1}}}}));
    settle(badges.refresh());
    EXPECT_EQ(badges.of(QStringLiteral("tasks")), 1);
}

TEST_F(MenuStoreTest, AnAnswerWithoutACounterObjectEmptiesTheBadgesAndAFailureKeepsThem) {
    const char *path = "/api/mobile/menu_badges.php";
    // The first reply of every row sets tasks to 3; `second` is what follows it. An accepted
    // answer without usable counters means there are none, so the badges go, while a refusal, a
    // web page or a 500 says nothing about them and the 3 stays.
    struct Case {
        const char *what;
        FakeResponse second;
        bool emptied;
    } cases[] = {
        {"an empty list, as PHP writes no counters", FakeResponse::json(Json{{"counters", Json::array()}}), true},
        {"null", FakeResponse::json(Json{{"counters", nullptr}}), true},
        {"no counters at all", FakeResponse::json(Json::object()), true},
        {"counters that are no object", FakeResponse::json(Json{{"counters", "many"}}), true},
        {"a refusal", FakeResponse::json(Json{{"ok", false}, {"error", "busy"}}), false},
        {"a web page", FakeResponse::text("<html>oops</html>", 200, "text/html"), false},
        {"a server failure", FakeResponse::json(Json{{"error", "down"}}, 500), false},
    };
    MenuBadges &badges = MenuBadges::I();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rows share one object, so each starts empty. Otherwise the 3 asserted below could be
        // left over from the row before.
        badges.clear();
        revaveServer.on("GET", path, FakeResponse::json(Json{{"counters", Json{{"tasks", 3}}}}));
        settle(badges.refresh());
        ASSERT_EQ(badges.of(QStringLiteral("tasks")), 3);
        revaveServer.on("GET", path, c.second);
        settle(badges.refresh());
        EXPECT_EQ(badges.counts().value().isEmpty(), c.emptied);
        EXPECT_EQ(badges.of(QStringLiteral("tasks")), c.emptied ? 0 : 3);
    }
}

TEST_F(MenuStoreTest, MissedCallsEvery30Seconds) {
    chatServer.on("GET", "/modules/chat_calls/history_v1.php", FakeResponse::json(Json{{"ok", true}, {"missed_unseen_count", 3}}));
    auto historyRequests = [&] {
        int n = 0;
        for (const RecordedRequest &r : chatServer.requests())
            if (r.path == QLatin1String("/modules/chat_calls/history_v1.php")) ++n;
        return n;
    };
    CallHistoryBadge &badge = CallHistoryBadge::I();
    badge.start();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return badge.count().value() == 3; }));
    ASSERT_EQ(historyRequests(), 1);
    const RecordedRequest first = chatServer.requests().back();
    EXPECT_EQ(first.queryValue("action"), "list");
    EXPECT_EQ(first.queryValue("limit"), "1");

    // This reply has no "ok" and gives the number as text; both are accepted.
    chatServer.on("GET", "/modules/chat_calls/history_v1.php", FakeResponse::json(Json{{"missed_unseen_count", "5"}}));
    // Checks the edge of the interval: nothing at 29 s, one request when the thirtieth second is
    // reached.
    advance(29s);
    EXPECT_EQ(historyRequests(), 1);
    advance(1s);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return badge.count().value() == 5; }));
    EXPECT_EQ(historyRequests(), 2);

    // A failure keeps the count; a new token starts from 0.
    chatServer.on("GET", "/modules/chat_calls/history_v1.php", FakeResponse::json(Json{{"error", "x"}}, 500));
    advance(30s);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return historyRequests() == 3; }));
    // The failed answer must be in before the token changes: a refresh asked
    // while one is on its way does nothing, and the clock moved below would
    // time the one on its way out.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !badge.busy(); }));
    EXPECT_EQ(badge.count().value(), 5);
    // Ends the poll, so that the refresh below is the only request left to count.
    badge.stop();
    signIn(QStringLiteral("tok-2"));
    // The server still answers 500 here, so the 0 cannot come from it: the count of 5 belonged to
    // the old token and is dropped with it.
    settle(badge.refresh());
    EXPECT_EQ(badge.count().value(), 0);
    // Two intervals pass without a request after stop(). The 4 are the one at the start, two polls
    // and the refresh by hand.
    advance(60s);
    EXPECT_EQ(historyRequests(), 4);
}

} // namespace
} // namespace zelto::test
