// Properties over a bootstrap-sized server reply (testing/fixtures, made by
// make_bootstrap.py) and over hostile inputs.

#include "testing/build_paths.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/models/assistant_agent.h"
#include "zelto/core/models/external_queue.h"
#include "zelto/core/models/realtime_config.h"
#include "zelto/core/tests/record_describe.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using zelto::Json;
using record_test::describe;
using record_test::keysOf;

// Read and parsed once, on the first call, then shared by the tests, which is why a test that
// changes a record works on a copy. A file that cannot be opened gives null, which SetUp turns
// into a failure.
const Json &bootstrap() {
    static const Json reply = [] {
        QFile f(testing_support::fixturePath(QStringLiteral("bootstrap_reply.json")));
        if (!f.open(QIODevice::ReadOnly)) return Json();
        return Json::parse(f.readAll().toStdString());
    }();
    return reply;
}

class RecordsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the bodies can index the
        // reply without a check of their own.
        ASSERT_TRUE(bootstrap().is_object()) << "missing fixture " << testing_support::fixturePath(QStringLiteral("bootstrap_reply.json")).toStdString();
        saved_ = zelto::AppLang::current();
        // The language is one setting for the whole process; pinning it keeps derived labels
        // independent of the machine, and TearDown puts the old value back.
        zelto::AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override { zelto::AppLang::code().set(saved_); }
    QString saved_;
};

using ConversationFixture = RecordsFixture;
using ChatUserFixture = RecordsFixture;
using TaskItemFixture = RecordsFixture;
using CalendarEventFixture = RecordsFixture;
using ExternalQueueFixture = RecordsFixture;

TEST_F(ConversationFixture, ReadingTheWrittenMapGivesTheSameRecord) {
    const Json &list = bootstrap()["conversations"];
    // Guards against a loop that passes because it has little to go through.
    ASSERT_GE(list.size(), 200u);
    // Ids divisible by three count as pending: 6 would be in the set and 7 not, so flowBucket is
    // read with both kinds.
    QSet<qint64> pending;
    for (const Json &m : list)
        if (const qint64 id = zelto::Conversation::fromJson(m).id; id % 3 == 0) pending.insert(id);
    for (const Json &m : list) {
        const auto first = zelto::Conversation::fromJson(m);
        const Json written = first.toJson();
        SCOPED_TRACE(zelto::safeDump(m));
        const auto second = zelto::Conversation::fromJson(written);
        EXPECT_EQ(describe(second, pending), describe(first, pending));
        // Writing again changes nothing, and the raw keys keep their places.
        EXPECT_EQ(second.toJson(), written);
        const auto rawKeys = keysOf(m);
        const auto outKeys = keysOf(written);
        // Checked first because std::equal reads as many output keys as there are raw ones. With
        // raw keys a, b the output may be a, b, c but not b, a, c: added keys follow the given
        // ones.
        ASSERT_GE(outKeys.size(), rawKeys.size());
        EXPECT_TRUE(std::equal(rawKeys.begin(), rawKeys.end(), outKeys.begin()));
    }
}

// The round-trip test is worth only as much as the variety of its input, so this pins the variety
// of the fixture. The sets are compared whole, so an unknown tab or bucket fails as well as an
// absent one.
TEST_F(ConversationFixture, FixtureCoversEveryTabAndBucket) {
    QSet<QString> tabs, buckets;
    for (const Json &m : bootstrap()["conversations"]) {
        const auto c = zelto::Conversation::fromJson(m);
        tabs.insert(c.listTab());
        if (c.isExternal() || c.isSite()) buckets.insert(c.flowBucket());
    }
    EXPECT_EQ(tabs, (QSet<QString>{"site", "context", "groups", "chats"}));
    EXPECT_EQ(buckets, (QSet<QString>{"pending", "active", "resolved", "archived"}));
}

TEST_F(ChatUserFixture, ReadingTheWrittenMapGivesTheSameRecord) {
    const Json &list = bootstrap()["contacts"];
    ASSERT_GE(list.size(), 300u);
    for (const Json &m : list) {
        SCOPED_TRACE(zelto::safeDump(m));
        const auto first = zelto::ChatUser::fromJson(m, false);
        const Json written = first.toJson();
        const auto second = zelto::ChatUser::fromJson(written, false);
        // lastSeenAt is left out on both sides, since the written map does not carry it.
        EXPECT_EQ(describe(second, false), describe(first, false));
        EXPECT_EQ(second.toJson(), written);
    }
}

TEST_F(TaskItemFixture, ReadingTheWrittenMapGivesTheSameRecord) {
    int index = 0;
    for (const Json &m : bootstrap()["tasks"]) {
        SCOPED_TRACE(zelto::safeDump(m));
        const auto first = zelto::TaskItem::fromJson(m, index++);
        // The reread gets a fixed 99 instead of the running index, so a value that comes from the
        // position rather than from the written map shows up as a difference.
        const auto second = zelto::TaskItem::fromJson(first.toJson(), 99);
        EXPECT_EQ(describe(second), describe(first));
    }
}

TEST_F(CalendarEventFixture, ReadingTheWrittenMapGivesTheSameRecord) {
    int index = 0;
    for (const Json &m : bootstrap()["events"]) {
        SCOPED_TRACE(zelto::safeDump(m));
        const auto first = zelto::CalendarEvent::fromJson(m, index++);
        const auto second = zelto::CalendarEvent::fromJson(first.toJson(), 99);
        EXPECT_EQ(describe(second), describe(first));
    }
}

TEST_F(ExternalQueueFixture, QueueAgentAndRealtimeOfTheReply) {
    const auto q = zelto::ExternalQueue::fromJson(bootstrap()["external_queue"]);
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->items.size() + 1, bootstrap()["external_queue"]["items"].size());  // the stray scalar is dropped
    EXPECT_EQ(q->pendingExtra, 2);
    const auto back = zelto::ExternalQueue::fromJson(q->toJson());
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->items.size(), q->items.size());
    for (int i = 0; i < q->items.size(); ++i) {
        EXPECT_EQ(back->items[i].threadId(), q->items[i].threadId());
        EXPECT_EQ(back->items[i].flowBucket(), q->items[i].flowBucket());
    }
    const auto agent = zelto::AssistantAgent::fromJson(bootstrap()["assistant_agent"]);
    ASSERT_TRUE(agent.has_value());
    // These literals belong to the fixture: making it anew has to keep user 12, the 900 s
    // lifetime, the address and the pending_extra of 2.
    EXPECT_EQ(agent->userId, 12);
    const auto rt = zelto::RealtimeConfig::fromJson(bootstrap()["realtime"]);
    ASSERT_TRUE(rt.has_value());
    EXPECT_EQ(rt->url, QStringLiteral("wss://rt.example.com/ws"));
    EXPECT_EQ(rt->tokenTtlSeconds, 900);
}

// ---- Hostile inputs ---------------------------------------------------------

std::vector<Json> hostileValues() {
    // Inputs that strain conversions: bytes that are not UTF-8, digits beyond 64 bits, an unsigned
    // maximum that does not fit qint64, doubles outside the range of 64-bit integers, NaN and
    // infinity, and containers where a scalar is expected. Some strings only look like numbers or
    // null.
    return {
        nullptr,
        "null",
        "",
        "   ",
        std::string("\xff\xfe\xc3(invalid utf-8"),
        std::string("emoji \xf0\x9f\x98"),  // cut in the middle
        "9999999999999999999999999",
        "-0x",
        "0x7fffffffffffffff0",
        std::numeric_limits<qint64>::min(),
        std::numeric_limits<quint64>::max(),
        1e308,
        -1e308,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        true,
        Json::array(),
        Json::object(),
        Json::parse(R"([{"a": [null, {"b": {"c": [[[]]]}}]}, "x", 3])"),
        Json::parse(R"({"id": {"id": {"id": "1"}}, "name": [1], "kind": {"x": null}})"),
        std::string(5000, 'T'),
    };
}

// Every key of `base` in turn, and every key at once, replaced by each hostile value.
template <typename Fn>
void forEachMutation(const Json &base, Fn fn) {
    for (const Json &bad : hostileValues()) {
        // The bare value takes the place of the whole record, so a reader also gets input that
        // need not be an object.
        fn(bad);
        Json all = base;
        for (auto &[k, v] : all.items()) v = bad;
        fn(all);
        // Walks base while changing a copy, so the iterator stays valid and each mutation starts
        // from the intact record.
        for (auto it = base.begin(); it != base.end(); ++it) {
            Json m = base;
            m[it.key()] = bad;
            fn(m);
        }
    }
}

using ConversationHostile = RecordsFixture;

TEST_F(ConversationHostile, NothingThrows) {
    Json base = bootstrap()["conversations"][0];
    // A map holding every key any getter reads.
    for (const char *k : {"id", "conversation_id", "type", "source", "name", "other_user", "last_message_at",
                          "updated_at", "last_message_preview", "last_message", "unread_count", "muted",
                          "is_participant", "other_last_read_message_id", "site_status", "thread_id",
                          "assigned_user_id", "assigned_user_name", "assignee_avatar", "assignee", "department_name",
                          "group_photo_url", "group_photo_media_url", "group", "group_name", "is_group", "is_self",
                          "context", "visitor", "external", "list_tab"})
        if (!base.contains(k)) base[k] = "x";
    // Set outright, over the fixture's value or the "x" from above, so that getters that look
    // inside external meet a real object while another key is being replaced.
    base["external"] = {{"kind", "portal"}, {"role_labels", {{"en", "x"}}}, {"assigned_user_id", 3}};
    const QSet<qint64> pending{1, 2, 3};
    int count = 0;
    forEachMutation(base, [&](const Json &m) {
        ++count;
        // The record is taken through the whole path: read, described, written, dumped and read
        // again, so a bad value that survives the first reading meets the second as well. A throw
        // is reported and the loop goes on.
        EXPECT_NO_THROW({
            const auto c = zelto::Conversation::fromJson(m);
            (void)describe(c, pending);
            const Json written = c.toJson();
            (void)zelto::safeDump(written);
            (void)describe(zelto::Conversation::fromJson(written), pending);
            (void)c.copyWith({.unreadCount = 1, .clearAssignee = true});
        });
    });
    // Shows that the mutations really ran. There are 21 hostile values, each giving 2 + k calls
    // for k keys; the 31 keys listed above give at least 21 * 33 = 693.
    EXPECT_GT(count, 500);
}

using ChatUserHostile = RecordsFixture;

TEST_F(ChatUserHostile, NothingThrows) {
    Json base = bootstrap()["contacts"][0];
    for (const char *k : {"id", "user_id", "name", "full_name", "role", "presence", "manual_status",
                          "manual_presence", "is_bot", "is_ai_agent", "role_labels", "avatar_decoration",
                          "avatar_ring", "custom_status", "banner", "conversation_id", "contact_scope"})
        if (!base.contains(k)) base[k] = "x";
    forEachMutation(base, [&](const Json &m) {
        EXPECT_NO_THROW({
            const auto u = zelto::ChatUser::fromJson(m, true);
            (void)describe(u);
            (void)zelto::safeDump(u.toJson());
            (void)describe(zelto::ChatUser::fromJson(u.toJson(), false));
        });
    });
}

using TaskItemHostile = RecordsFixture;

TEST_F(TaskItemHostile, NothingThrowsForTasksAndEvents) {
    Json base = Json::parse(R"({"id": 1, "title": "t", "status": "done", "assigned_user_id": 4,
        "created_by": 2, "startAt": "2024-05-01T09:00:00", "endAt": "2024-05-01T18:00:00", "dateKey": "d",
        "is_mine": true, "date": "2024-05-01"})");
    // One map serves both readers, so a key that means something to just one of them is also tried
    // on the other.
    forEachMutation(base, [&](const Json &m) {
        EXPECT_NO_THROW({
            const auto t = zelto::TaskItem::fromJson(m, 1);
            (void)zelto::safeDump(zelto::TaskItem::fromJson(t.toJson()).toJson());
            const auto e = zelto::CalendarEvent::fromJson(m, 1);
            (void)zelto::safeDump(zelto::CalendarEvent::fromJson(e.toJson()).toJson());
        });
    });
}

void exerciseQueue(const Json &m) {
    // m is tried inside a queue, as both items and as pending_extra, and then as the queue itself.
    for (const Json &q : {Json{{"items", Json::array({m, m})}, {"pending_extra", m}}, m}) {
        const auto queue = zelto::ExternalQueue::fromJson(q);
        // Refusing the input is a valid result; the test is about exceptions.
        if (!queue) continue;
        for (const auto &i : queue->items) {
            (void)i.threadId();
            (void)i.conversationId();
            (void)i.badge();
            (void)i.assignedUserId();
            (void)i.flowBucket();
            (void)i.lastMessageAt();
            (void)i.isParticipant();
        }
        (void)zelto::safeDump(queue->toJson());
    }
    (void)zelto::AssistantAgent::fromJson(m);
    (void)zelto::RealtimeConfig::fromJson(m);
}

using ExternalQueueHostile = RecordsFixture;

TEST_F(ExternalQueueHostile, NothingThrowsForQueueAgentAndRealtime) {
    const Json item = Json::parse(R"({"thread_id": 1, "conversation_id": 2, "kind": "site", "pending": true,
        "assigned_user_id": 3, "site_status": "open", "status": "x", "badge": 1, "is_participant": true})");
    forEachMutation(item, [&](const Json &m) { EXPECT_NO_THROW(exerciseQueue(m)); });
    // A null pointer is a separate input from a JSON null and must not throw either.
    EXPECT_NO_THROW(zelto::ExternalQueue::fromJson(zelto::JsonPtr()));
}

} // namespace
