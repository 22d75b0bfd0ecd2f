// Transcripts of the workspace menu and the missed-call count: what is sent,
// the 404 fallback, replies that are not a menu, stale loads, the 30 s poll.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/calls/call_history_badge.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/menu_store.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

Json railReply(const char *firstTarget) {
    return Json{{"sections",
                 Json::array({Json{{"id", "main"},
                                   {"label", "Main"},
                                   {"items", Json::array({Json{{"key", "chats"}, {"label", "Chats"}, {"target", "chat:0"}},
                                                          Json{{"key", "first"}, {"target", firstTarget}}, 7})}},
                              Json{{"id", "empty"}, {"items", Json::array()}}, "not a section"})},
                {"footer", Json::array({Json{{"key", "help"}, {"target", "web:https://help.test"}, {"placement", ""}}})}};
}

class MenuStoreTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        MenuStore::I().clear();
        CallHistoryBadge::I().resetForTesting();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("ja"));
        signIn();
    }
    void TearDown() override {
        MenuStore::I().clear();
        CallHistoryBadge::I().resetForTesting();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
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
    EXPECT_EQ(r.query, (QList<QPair<QString, QString>>{{"ui_lang", "jp"}, {"caps", MenuStore::kCaps}}));
    EXPECT_FALSE(r.header("Authorization").isEmpty());

    const auto &menu = MenuStore::I().menu().value();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->sections.size(), 1);  // the empty section and the non-map are dropped
    const QList<MenuItemData> &items = menu->sections[0].items;
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].target, "chat:0");
    EXPECT_EQ(items[1].target, "screen:calls");
    EXPECT_EQ(items[1].key, "calls");
    EXPECT_EQ(items[1].label, "通話");
    EXPECT_EQ(items[2].target, "screen:ai");
    ASSERT_EQ(menu->footer.size(), 1);
    EXPECT_EQ(menu->footer[0].placement, "main");
    EXPECT_FALSE(MenuStore::I().loading().value());

    // Loaded for this account and language: nothing is asked again, unless forced.
    settle(MenuStore::I().load());
    EXPECT_EQ(menuRequests().size(), 1);
    settle(MenuStore::I().load(true));
    EXPECT_EQ(menuRequests().size(), 2);
}

TEST_F(MenuStoreTest, FallsBackOn404AndKeepsTheMenuOnAReplyThatIsNoMenu) {
    revaveServer.on("GET", "/api/mobile/zelto_rail.php", FakeResponse::json(Json{{"error", "missing"}}, 404));
    revaveServer.on("GET", "/api/mobile/menu.php", FakeResponse::json(railReply("tab:1")));
    settle(MenuStore::I().load());
    ASSERT_EQ(menuRequests().size(), 2);
    EXPECT_EQ(menuRequests()[1].path, "/api/mobile/menu.php");
    EXPECT_EQ(menuRequests()[1].query, menuRequests()[0].query);
    const auto shown = MenuStore::I().menu().value();
    ASSERT_TRUE(shown);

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
    slow.delay = 1000ms;
    revaveServer.on("GET", "/api/mobile/zelto_rail.php", slow);
    auto running = testing_support::start(MenuStore::I().load());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menuRequests().size() == 1; }));
    MenuStore::I().clear();
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
    EXPECT_FALSE(MenuStore::I().menu().value());

    auto second = testing_support::start(MenuStore::I().load());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menuRequests().size() == 2; }));
    AppLang::code().set(QStringLiteral("en"));
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return second.done(); }));
    EXPECT_FALSE(MenuStore::I().menu().value());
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

    chatServer.on("GET", "/modules/chat_calls/history_v1.php", FakeResponse::json(Json{{"missed_unseen_count", "5"}}));
    advance(29s);
    EXPECT_EQ(historyRequests(), 1);
    advance(1s);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return badge.count().value() == 5; }));
    EXPECT_EQ(historyRequests(), 2);

    // A failure keeps the count; a new token starts from 0.
    chatServer.on("GET", "/modules/chat_calls/history_v1.php", FakeResponse::json(Json{{"error", "x"}}, 500));
    advance(30s);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return historyRequests() == 3; }));
    testing_support::pumpEvents();
    EXPECT_EQ(badge.count().value(), 5);
    badge.stop();
    signIn(QStringLiteral("tok-2"));
    settle(badge.refresh());
    EXPECT_EQ(badge.count().value(), 0);
    advance(60s);
    EXPECT_EQ(historyRequests(), 4);
}

} // namespace
} // namespace zelto::test
