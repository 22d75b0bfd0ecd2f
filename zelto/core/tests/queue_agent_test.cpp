/*
 * Feeds handwritten JSON to the fromJson parsers of three models and checks the values that come
 * out, without a server or an event loop. The parsers are lenient: numbers may come as strings,
 * and input of the wrong shape gives an empty optional instead of an error. Several tests also
 * send toJson back through fromJson, so that a stored copy reads the same as the first one.
 */
#include "zelto/core/models/assistant_agent.h"
#include "zelto/core/models/external_queue.h"
#include "zelto/core/models/realtime_config.h"

#include <gtest/gtest.h>

namespace {

using zelto::AssistantAgent;
using zelto::ExternalQueue;
using zelto::Json;
using zelto::RealtimeConfig;

TEST(ExternalQueue, NoneForAnEmptyOrMissingQueue) {
    // The top level must be a map with something in it, so even a list that wraps a valid-looking
    // map gives no queue. A lone pending_extra is enough to make one, with an empty item list.
    for (const char *json : {"null", "{}", "[]", "[{\"items\": []}]", "\"queue\"", "0"})
        EXPECT_FALSE(ExternalQueue::fromJson(Json::parse(json)).has_value()) << json;
    const auto q = ExternalQueue::fromJson(Json::parse(R"({"pending_extra": "3"})"));
    ASSERT_TRUE(q.has_value());
    EXPECT_TRUE(q->items.isEmpty());
    EXPECT_EQ(q->pendingExtra, 3);
}

// Six entries go in and two maps come out, still in their order; the number, the string, the null
// and the inner list are dropped.
TEST(ExternalQueue, KeepsOnlyMapItemsInOrder) {
    const auto q = ExternalQueue::fromJson(
        Json::parse(R"({"items": [7, "x", {"thread_id": 1}, null, {"thread_id": "2"}, []]})"));
    ASSERT_TRUE(q.has_value());
    ASSERT_EQ(q->items.size(), 2);
    EXPECT_EQ(q->items[0].threadId(), 1);
    EXPECT_EQ(q->items[1].threadId(), 2);
    EXPECT_EQ(q->pendingExtra, 0);
    // A map in place of the list is not taken as a single item. The queue still exists, just
    // without items.
    const auto notList = ExternalQueue::fromJson(Json::parse(R"({"items": {"thread_id": 1}})"));
    ASSERT_TRUE(notList.has_value());
    EXPECT_TRUE(notList->items.isEmpty());
}

TEST(ExternalQueue, ItemGetters) {
    // Ids, flags and the badge arrive partly as strings, as in "12" or "1". The second item is an
    // empty map, which is kept and falls back to 0 and false.
    const auto q = ExternalQueue::fromJson(Json::parse(R"({"items": [{"thread_id": 31, "conversation_id": "12",
        "kind": "site", "is_participant": "1", "pending": true, "last_message_at": "2024-05-01 09:00:00",
        "assigned_user_id": 4, "site_status": "", "status": "open", "badge": "2"}, {}]})"));
    ASSERT_TRUE(q.has_value());
    const auto &a = q->items[0];
    EXPECT_EQ(a.threadId(), 31);
    EXPECT_EQ(a.conversationId(), 12);
    EXPECT_EQ(a.kind(), QStringLiteral("site"));
    EXPECT_TRUE(a.isParticipant());
    EXPECT_TRUE(a.pending());
    EXPECT_EQ(a.lastMessageAt(), QStringLiteral("2024-05-01 09:00:00"));
    EXPECT_EQ(a.assignedUserId(), 4);
    // The empty site_status gives way to status, hence "open".
    EXPECT_EQ(a.siteStatus(), QStringLiteral("open"));
    EXPECT_EQ(a.badge(), 2);
    const auto &b = q->items[1];
    EXPECT_EQ(b.threadId(), 0);
    EXPECT_EQ(b.conversationId(), 0);
    EXPECT_FALSE(b.isParticipant());
    EXPECT_FALSE(b.pending());
}

TEST(ExternalQueue, ItemFlowBucket) {
    // Site threads take a closed or archived state from site_status, or from status when that is
    // empty, and "closed" becomes "resolved". Otherwise the assignee decides: pending is true in
    // the last row, yet assigned user 3 makes it active. Portal threads follow the pending flag
    // alone.
    const std::pair<const char *, const char *> rows[] = {
        {R"({"kind": "site", "site_status": "", "status": "closed"})", "resolved"},
        {R"({"kind": "site", "site_status": "archived", "status": "closed"})", "archived"},
        {R"({"kind": "portal", "pending": false})", "active"},
        {R"({"kind": "portal", "pending": "1"})", "pending"},
        {R"({"pending": true})", "pending"},  // no kind: a portal thread
        {R"({"kind": "site", "pending": false})", "pending"},
        {R"({"kind": "site", "pending": true, "assigned_user_id": 3})", "active"},
    };
    for (const auto &[json, bucket] : rows) {
        const auto q = ExternalQueue::fromJson(Json{{"items", Json::array({Json::parse(json)})}});
        ASSERT_TRUE(q.has_value());
        EXPECT_EQ(q->items[0].flowBucket(), QString::fromLatin1(bucket)) << json;
    }
}

TEST(ExternalQueue, ItemsShareTheQueueMapAndRoundTrip) {
    const Json in = Json::parse(R"({"items": [{"thread_id": 1, "x": [1, 2]}, 5, {"thread_id": 2}],
        "pending_extra": 4, "other": true})");
    // This overload takes the map through a shared pointer. Nested data such as "x" survives,
    // while the stray 5 and the unknown key "other" are left out of toJson.
    const auto q = ExternalQueue::fromJson(std::make_shared<const Json>(in));
    ASSERT_TRUE(q.has_value());
    const Json out = q->toJson();
    EXPECT_EQ(out, Json::parse(R"({"items": [{"thread_id": 1, "x": [1, 2]}, {"thread_id": 2}], "pending_extra": 4})"));
    const auto back = ExternalQueue::fromJson(out);
    ASSERT_TRUE(back.has_value());
    // The output is already in its reduced form, so a second pass must not change it.
    EXPECT_EQ(back->toJson(), out);
}

TEST(AssistantAgent, NeedsAPositiveUserId) {
    // A 0 on the right means no agent is expected. Fractions are cut, so 3.9 gives 3, and a bare
    // "12" fails because it is no map.
    const std::pair<const char *, qint64> rows[] = {
        {R"({"user_id": 0, "name": "A"})", 0}, {R"({"user_id": -4})", 0}, {R"({"user_id": null})", 0},
        {R"({"name": "A"})", 0},               {R"("12")", 0},            {R"({"user_id": "12"})", 12},
        {R"({"user_id": 3.9})", 3},
    };
    for (const auto &[json, id] : rows) {
        const auto a = AssistantAgent::fromJson(Json::parse(json));
        EXPECT_EQ(a ? a->userId : 0, id) << json;
    }
    const auto a = AssistantAgent::fromJson(Json::parse(R"({"user_id": 12, "name": "Sora"})"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->name, QStringLiteral("Sora"));
    const auto back = AssistantAgent::fromJson(a->toJson());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->userId, 12);
    EXPECT_EQ(back->name, QStringLiteral("Sora"));
}

TEST(RealtimeConfig, AddressTokenAndLifetime) {
    struct Row {
        const char *json;
        const char *url;  // nullptr: none
        qint64 ttl;
    };
    // A null node_url falls back to url, but an empty one does not and leaves no config. The token
    // text "null" counts as no token. The lifetime is 3600 when absent, null or not a number,
    // while an explicit 0 stays 0.
    const Row rows[] = {
        {R"({"url": "wss://a", "token": "t"})", "wss://a", 3600},
        {R"({"node_url": "wss://n", "url": "wss://a", "token": "t"})", "wss://n", 3600},
        {R"({"node_url": null, "url": "wss://a", "token": "t"})", "wss://a", 3600},
        {R"({"node_url": "", "url": "wss://a", "token": "t"})", nullptr, 0},
        {R"({"url": "wss://a"})", nullptr, 0},
        {R"({"url": "wss://a", "token": ""})", nullptr, 0},
        {R"({"url": "wss://a", "token": "null"})", nullptr, 0},
        {R"({"url": "wss://a", "token": "t", "token_ttl_seconds": "900"})", "wss://a", 900},
        {R"({"url": "wss://a", "token": "t", "token_ttl_seconds": 0})", "wss://a", 0},
        {R"({"url": "wss://a", "token": "t", "token_ttl_seconds": "soon"})", "wss://a", 3600},
        {R"({"url": "wss://a", "token": "t", "token_ttl_seconds": null})", "wss://a", 3600},
        {R"(["wss://a", "t"])", nullptr, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.json);
        const auto c = RealtimeConfig::fromJson(Json::parse(r.json));
        ASSERT_EQ(c.has_value(), r.url != nullptr);
        // Rows without a config end here; their url is a null pointer and there is nothing to
        // compare.
        if (!c) continue;
        EXPECT_EQ(c->url, QString::fromLatin1(r.url));
        EXPECT_EQ(c->tokenTtlSeconds, r.ttl);
        const auto back = RealtimeConfig::fromJson(c->toJson());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->url, c->url);
        EXPECT_EQ(back->token, c->token);
        // The row with lifetime 0 matters most here: it must come back as 0 and not turn into the
        // default 3600.
        EXPECT_EQ(back->tokenTtlSeconds, c->tokenTtlSeconds);
    }
}

} // namespace
