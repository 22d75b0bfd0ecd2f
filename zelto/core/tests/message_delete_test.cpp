/*
 * Checks the rules for deleting messages and the limits on their length, mostly as tables of JSON
 * replies and the values expected from them. Policy and limits are static state that a reply
 * changes in part, so what came before a reply matters: most tables apply a full baseline before
 * each row, and the fixture resets both around each test. The remaining tests cover what is left
 * of a deleted message, which ids a delete event names, and how the placeholder text of a deleted
 * message is put into the user's language.
 */
#include "zelto/core/message_delete.h"

#include "zelto/l10n/tests/language_fixture.h"

#include "framework/clock.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// The fake clock stands still until a test advances it, so server times can be compared exactly,
// to the second.
class MessageRulesTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        MessageDeletePolicy::resetForTesting();
        MessageLimits::resetForTesting();
    }
    void TearDown() override {
        MessageDeletePolicy::resetForTesting();
        MessageLimits::resetForTesting();
        FakeClockTest::TearDown();
    }
};

// A missing key and an unreadable one differ for the flag: without for_everyone it stays on, but
// null or "true" turns it off, as only true, 1 and "1" are shown to count as yes. Minutes keep the
// old 60 when they cannot be read, as with "soon" or [5], and 12.9 is cut to 12. A reply that is
// no object changes nothing.
TEST_F(MessageRulesTest, DeletePolicyFollowsTheServerAndKeepsWhatIsMissing) {
    struct Case {
        const char *value;
        bool forEveryone;
        qint64 minutes;
    };
    // Each row starts from for_everyone on and a 60-minute window.
    const Case cases[] = {
        {R"({"for_everyone":true,"for_everyone_minutes":15})", true, 15},
        {R"({"for_everyone":1})", true, 60},
        {R"({"for_everyone":"1"})", true, 60},
        {R"({"for_everyone":"true"})", false, 60},
        {R"({"for_everyone":null})", false, 60},
        {R"({"for_everyone":0,"for_everyone_minutes":"30"})", false, 30},
        {R"({"for_everyone_minutes":12.9})", true, 12},
        {R"({"for_everyone_minutes":"soon"})", true, 60},
        {R"({"for_everyone_minutes":[5]})", true, 60},
        {R"({})", true, 60},
        {R"("for_everyone")", true, 60},
        {R"([{"for_everyone":false}])", true, 60},
        {R"(null)", true, 60},
    };
    for (const Case &c : cases) {
        // Puts the baseline back, since the row before may have changed either value.
        MessageDeletePolicy::apply(Json{{"for_everyone", true}, {"for_everyone_minutes", 60}});
        MessageDeletePolicy::apply(Json::parse(c.value));
        EXPECT_EQ(MessageDeletePolicy::forEveryone, c.forEveryone) << c.value;
        EXPECT_EQ(MessageDeletePolicy::forEveryoneMinutes, c.minutes) << c.value;
    }
}

TEST_F(MessageRulesTest, ServerTimeSetsTheOffsetOnlyWhenReadable) {
    const qint64 local = clock.wallMicros() / 1'000'000;
    // The offset is the server's time minus the local one, here 120 s. It is added to the running
    // local clock, so 10 s later serverNow() is local + 130.
    MessageDeletePolicy::apply(Json{{"server_time", local + 120}});
    EXPECT_EQ(MessageDeletePolicy::serverOffset, 120);
    EXPECT_EQ(MessageDeletePolicy::serverNow(), local + 120);
    advance(std::chrono::seconds(10));
    EXPECT_EQ(MessageDeletePolicy::serverNow(), local + 130);
    // Zero, negative, unreadable or missing times must not disturb the offset already known.
    for (const char *bad : {R"({"server_time":0})", R"({"server_time":"x"})", R"({"server_time":-5})", R"({})"}) {
        MessageDeletePolicy::apply(Json::parse(bad));
        EXPECT_EQ(MessageDeletePolicy::serverOffset, 120) << bad;
    }
    // The local clock has moved on by 10 s, so a server time of local + 10 - 60 gives an offset of
    // -60. It shows that text is read as a number and that the server may be behind.
    MessageDeletePolicy::apply(Json{{"server_time", std::to_string(local + 10 - 60)}});
    EXPECT_EQ(MessageDeletePolicy::serverOffset, -60);
}

// Values outside 1 to 100 are moved to the nearer end: 0 becomes 1 and 5000 becomes 100. The rows
// build on each other, so their order matters: "many" and the empty object expect 7 because the
// row before them set it.
TEST_F(MessageRulesTest, MaxPerRequestIsBounded) {
    const std::pair<const char *, qint64> cases[] = {
        {R"({"max_per_request":50})", 50}, {R"({"max_per_request":0})", 1},       {R"({"max_per_request":5000})", 100},
        {R"({"max_per_request":"7"})", 7}, {R"({"max_per_request":"many"})", 7}, {R"({})", 7},
    };
    for (const auto &[value, expected] : cases) {
        MessageDeletePolicy::apply(Json::parse(value));
        EXPECT_EQ(MessageDeletePolicy::maxPerRequest, expected) << value;
    }
}

// Unlike the maximum per request, a value out of range is ignored, not moved to the nearest bound:
// 400 characters and 0 parts leave 2000 and 3. Each key is judged by itself, 999.7 is cut to 999,
// and true is not taken as a number of parts.
TEST_F(MessageRulesTest, LimitsTakeOnlyValuesInRange) {
    struct Case {
        const char *value;
        qint64 chars;
        qint64 parts;
    };
    // Each row starts from 2000 characters and 3 parts.
    const Case cases[] = {
        {R"({"max_chars":500,"max_parts":1})", 500, 1},
        {R"({"max_chars":400,"max_parts":0})", 2000, 3},
        {R"({"max_chars":"8000","max_parts":"5"})", 8000, 5},
        {R"({"max_chars":999.7})", 999, 3},
        {R"({"max_chars":"lots","max_parts":-2})", 2000, 3},
        {R"({"max_chars":null,"max_parts":true})", 2000, 3},
        {R"([500])", 2000, 3},
        {R"("max_chars")", 2000, 3},
    };
    for (const Case &c : cases) {
        MessageLimits::apply(Json{{"max_chars", 2000}, {"max_parts", 3}});
        MessageLimits::apply(Json::parse(c.value));
        EXPECT_EQ(MessageLimits::maxChars, c.chars) << c.value;
        EXPECT_EQ(MessageLimits::maxParts, c.parts) << c.value;
    }
}

Message policyMessage(const char *json) { return Message::fromJson(Json::parse(json), 5); }

TEST_F(MessageRulesTest, WhatMayBeDeleted) {
    const qint64 now = MessageDeletePolicy::serverNow();
    MessageDeletePolicy::apply(Json{{"for_everyone", true}});
    // The deadline travels in the message itself, as a server time; this one leaves 60 s.
    const Message own = policyMessage(
        (R"({"id":4,"is_mine":true,"body":"hi","delete_all_until":)" + std::to_string(now + 60) + "}").c_str());
    EXPECT_TRUE(MessageDeletePolicy::canDelete(own));
    EXPECT_TRUE(MessageDeletePolicy::canDeleteForEveryone(own));

    // A message with id 0 is not known to the server yet, and a call log entry is no message of
    // the chat, so neither can be deleted even for oneself.
    EXPECT_FALSE(MessageDeletePolicy::canDelete(policyMessage(R"({"id":0,"client_msg_id":"abc-1","is_mine":true})")));
    EXPECT_FALSE(MessageDeletePolicy::canDelete(policyMessage(R"({"id":9,"source":"call_log"})")));

    // One second past the deadline of now + 60.
    advance(std::chrono::seconds(61));
    EXPECT_FALSE(MessageDeletePolicy::canDeleteForEveryone(own)) << "the window has passed";
    // The message below still has 539 of its 600 s left, so the refusal comes from the policy
    // alone: both the switch and the deadline must allow it.
    MessageDeletePolicy::apply(Json{{"for_everyone", false}});
    EXPECT_FALSE(MessageDeletePolicy::canDeleteForEveryone(
        policyMessage((R"({"id":4,"is_mine":true,"delete_all_until":)" + std::to_string(now + 600) + "}").c_str())));
}

TEST(DeletedForm, ClearsContentAndStaysFinal) {
    const Message m = Message::fromJson(Json::parse(R"({"id":4,"conversation_id":5,"body":"secret","sender_id":3,
        "attachment_url":"https://x/y.png","attachment_name":"y.png","reactions":[{"emoji":"👍","count":2}],
        "reply_to_message_id":2,"_pinned":true,"delete_all_until":99})"));
    const Message d = deletedForm(m, 5);
    EXPECT_TRUE(d.deleted);
    EXPECT_EQ(d.id, 4);
    EXPECT_EQ(d.conversationId, 5);
    EXPECT_EQ(d.senderId, 3);
    EXPECT_TRUE(d.body.isEmpty());
    EXPECT_TRUE(d.attachmentUrl.isEmpty());
    EXPECT_TRUE(d.attachmentName.isEmpty());
    EXPECT_TRUE(d.reactions.isEmpty());
    EXPECT_EQ(d.replyToMessageId, 0);
    EXPECT_FALSE(d.isPinned);
    EXPECT_EQ(d.deleteAllUntil, 0);
    // Applying it to a message already deleted gives the same JSON, so a delete that is reported
    // twice does no harm.
    EXPECT_EQ(deletedForm(d, 5).toJson(), d.toJson());
}

TEST(DeletedEventIds, OnlyAListOfPositiveIds) {
    // Ids are read one by one: "4" counts as 4, 5.9 is cut to 5, the second 3 vanishes in the set,
    // and -1, 0, "x" and null are skipped. A list at the top wins over the one in data, and a
    // single number or text is not taken as a list.
    const std::pair<const char *, QSet<qint64>> cases[] = {
        {R"({"message_ids":[3,"4",-1,0,"x",null,5.9,3]})", {3, 4, 5}},
        {R"({"data":{"message_ids":[7]}})", {7}},
        {R"({"message_ids":[8],"data":{"message_ids":[7]}})", {8}},
        {R"({"message_ids":8})", {}},
        {R"({"message_ids":"8"})", {}},
        {R"({})", {}},
    };
    for (const auto &[event, expected] : cases) {
        const Json e = Json::parse(event);
        EXPECT_EQ(deletedEventIds(e, asMap(json_fields::at(e, "data"))), expected) << event;
    }
}

class DeletedPreviewTest : public LanguageRestoringTest {};

TEST_F(DeletedPreviewTest, PlaceholdersOfEveryClientReadInTheUsersLanguage) {
    // The text may hold several languages at once or have blanks around it. Whatever language it
    // was written in, the result depends only on the app language.
    const QString placeholders[] = {
        QStringLiteral("🚫 Mensagem apagada · メッセージは削除されました · Message deleted"),
        QStringLiteral("  🚫 This message was deleted \n"),
        QStringLiteral("🚫 Binura ang mensaheng ito"),
        QStringLiteral("🚫 此消息已被删除"),
        QStringLiteral("🚫 Se eliminó este mensaje"),
    };
    const std::pair<const char *, QString> languages[] = {
        {"pt", QStringLiteral("🚫 Esta mensagem foi apagada")},
        {"ja", QStringLiteral("🚫 このメッセージは削除されました")},
        {"en", QStringLiteral("🚫 This message was deleted")},
    };
    for (const auto &[code, expected] : languages) {
        AppLang::code().set(QString::fromLatin1(code));
        for (const QString &p : placeholders) EXPECT_EQ(localizeDeletedPreview(p), expected) << code << p.toStdString();
    }
    AppLang::code().set(QStringLiteral("en"));
    // Only the exact placeholder with its sign is replaced. Without the sign, or with one more
    // "!", it may be something a person typed, so it comes back unchanged, including the blanks
    // around "  hello  ".
    for (const QString &other : {QStringLiteral("  hello  "), QStringLiteral("This message was deleted"),
                                 QStringLiteral("🚫 This message was deleted!"), QString()})
        EXPECT_EQ(localizeDeletedPreview(other), other);
}

} // namespace
} // namespace zelto::test
