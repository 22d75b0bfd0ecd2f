/*
 * Checks the rules that keep a conversation list consistent: merging a partial update into a known
 * record, sorting by last activity, counting unread chats and mentions, and ordering messages
 * inside a chat. Records are built from JSON through fromJson, so the tests also depend on how
 * missing, null and text values are parsed. The rules are called as free functions on values made
 * in each test, with no server or engine involved.
 */
#include "zelto/core/conversation_list.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

Conversation conv(Json m) { return Conversation::fromJson(std::move(m)); }

// A candidate is shorter only when it is a non-empty, case-sensitive beginning of the known name.
// "Team" ends "Sales Team" but does not begin it, and equal names are not shorter.
TEST(ConversationListRules, ShorterNameTest) {
    const struct {
        const char *candidate;
        const char *known;
        bool shorter;
    } cases[] = {
        {"Sales", "Sales Team", true},  {"Sales Team", "Sales", false}, {"", "Sales", false},
        {"Sales", "Sales", false},      {"sales", "Sales Team", false}, {"Sales ", "Sales Team", true},
        {"Team", "Sales Team", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isShorterName(QString::fromUtf8(c.candidate), QString::fromUtf8(c.known)), c.shorter)
            << c.candidate << " / " << c.known;
}

TEST(ConversationListRules, MergeKeepsWhatAPartialUpdateLacks) {
    // This record is the known side of each merge below. Keys such as presence_since are looked up
    // in the raw JSON afterwards, so a merge that handled only the parsed fields would lose them.
    const Json known = {{"id", 5},
                        {"type", "direct"},
                        {"source", "site"},
                        {"name", "Sales Team"},
                        {"last_message_preview", "old preview"},
                        {"last_message_at", "2026-01-01 10:00:00"},
                        {"group_photo_url", "https://x.test/g.png"},
                        {"group", {{"name", "Group G"}}},
                        {"other_user", {{"id", 9}, {"name", "Aiko Tanaka"}, {"presence_since", "yesterday"}}}};
    struct Case {
        const char *name;
        Json update;
        std::function<void(const Conversation &)> check;
    };
    const Case cases[] = {
        {"empty preview, source and name keep the known ones",
         {{"id", 5}, {"last_message_at", "2026-01-02 10:00:00"}, {"unread_count", 2}},
         [](const Conversation &c) {
             EXPECT_EQ(c.lastMessagePreview, "old preview");
             EXPECT_EQ(c.source, "site");
             EXPECT_EQ(c.name, "Sales Team");
             EXPECT_EQ(c.lastMessageAt, "2026-01-02 10:00:00");
             EXPECT_EQ(c.unreadCount, 2);
             EXPECT_EQ(c.groupPhotoUrl, "https://x.test/g.png");
             EXPECT_EQ(asStr(json_fields::at(json_fields::at(*c.raw, "group"), "name")), "Group G");
             ASSERT_TRUE(c.otherUser);
             EXPECT_EQ(c.otherUser->name, "Aiko Tanaka");
         }},
        {"a shortened name keeps the longer one",
         {{"id", 5}, {"name", "Sales"}, {"last_message_preview", "new"}},
         [](const Conversation &c) {
             EXPECT_EQ(c.name, "Sales Team");
             EXPECT_EQ(c.lastMessagePreview, "new");
         }},
        {"a longer name wins",
         {{"id", 5}, {"name", "Sales Team Tokyo"}},
         [](const Conversation &c) { EXPECT_EQ(c.name, "Sales Team Tokyo"); }},
        {"an other user without a name keeps the whole known one, raw keys too",
         {{"id", 5}, {"other_user", {{"id", 9}, {"name", "  "}}}},
         [](const Conversation &c) {
             // The name of two spaces counts as missing, so the known user is kept as a whole,
             // together with raw keys that the update did not send.
             ASSERT_TRUE(c.otherUser);
             EXPECT_EQ(c.otherUser->name, "Aiko Tanaka");
             EXPECT_EQ(asStr(json_fields::at(json_fields::at(*c.raw, "other_user"), "presence_since")), "yesterday");
         }},
        {"a shortened other user's name keeps the known name, the rest is new",
         {{"id", 5}, {"other_user", {{"id", 9}, {"name", "Aiko"}, {"email", "a@x.test"}}}},
         [](const Conversation &c) {
             ASSERT_TRUE(c.otherUser);
             // Here the name and the rest part ways: "Aiko" begins "Aiko Tanaka" and is taken as a
             // cut name, while the new email is accepted. "Aiko Sato" in the next case is no such
             // beginning, so it replaces the known name.
             EXPECT_EQ(c.otherUser->name, "Aiko Tanaka");
             EXPECT_EQ(c.otherUser->email, "a@x.test");
         }},
        {"a new other user's name wins",
         {{"id", 5}, {"other_user", {{"id", 9}, {"name", "Aiko Sato"}}}},
         [](const Conversation &c) { EXPECT_EQ(c.otherUser->name, "Aiko Sato"); }},
        {"a new group photo wins", {{"id", 5}, {"group_photo_url", "https://x.test/h.png"}},
         [](const Conversation &c) { EXPECT_EQ(c.groupPhotoUrl, "https://x.test/h.png"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The known record goes first and the update second; swapped, the old values would win.
        c.check(mergeConversationUpdate(conv(known), conv(c.update)));
    }
}

TEST(ConversationListRules, OrderIsNewestFirstWithEmptyTimesLast) {
    // The input runs from the empty time to the newest one, so the expected 3, 2, 1 is a full
    // reversal, and a sort that left the list alone would fail.
    const QList<Conversation> sorted = sortConversations({conv({{"id", 1}, {"last_message_at", ""}}),
                                                          conv({{"id", 2}, {"last_message_at", "2026-01-01 09:00:00"}}),
                                                          conv({{"id", 3}, {"last_message_at", "2026-01-02 08:00:00"}})});
    QList<qint64> ids;
    for (const auto &c : sorted) ids << c.id;
    EXPECT_EQ(ids, (QList<qint64>{3, 2, 1}));
}

// Equal times keep the order they came in, whatever the size of the list;
// the records come out whole.
TEST(ConversationListRules, OrderKeepsTiesInArrivalOrder) {
    QList<Conversation> list;
    QList<Conversation> expected;
    for (int i = 0; i < 300; ++i) {
        // The day runs 1, 3, 5, 2, 4 and repeats, since i * 7 % 5 gives 0, 2, 4, 1, 3. Each of the
        // five times is thus shared by 60 chats scattered over the list, which gives an unstable
        // sort many chances to show.
        const std::string at = "2026-01-0" + std::to_string(1 + (i * 7) % 5) + " 09:00:00";
        list << conv({{"id", i}, {"name", "Chat " + std::to_string(i)}, {"last_message_at", at}});
    }
    expected = list;
    std::stable_sort(expected.begin(), expected.end(), newerActivity);
    const QList<Conversation> sorted = sortConversations(list);
    ASSERT_EQ(sorted.size(), expected.size());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(sorted[i].id, expected[i].id) << "at " << i;
        EXPECT_EQ(sorted[i].name, expected[i].name) << "at " << i;
        // Comparing the whole JSON catches a record whose id moved while its other data stayed
        // behind.
        EXPECT_EQ(sorted[i].toJson(), expected[i].toJson()) << "at " << i;
    }
}

TEST(ConversationListRules, UnreadRecount) {
    struct Case {
        const char *name;
        Json conversation;
        QSet<qint64> before;
        bool inSet;
    };
    // The mention markers are tried in a fixed order and the first that is not null decides:
    // unread_mention_count 0 beats mention_unread_count 5. The has_unread_mention flag can still
    // mark the chat when that count is 0. Counts are cut to whole numbers, so 1.5 marks and 0.5
    // does not. With no marker at all the earlier mark stays, but a chat with nothing unread loses
    // it whatever the flag says.
    const Case cases[] = {
        {"a text count marks a mention", {{"id", 1}, {"unread_count", 3}, {"mention_unread_count", "2"}}, {}, true},
        {"the first non-null marker decides",
         {{"id", 1}, {"unread_count", 3}, {"unread_mention_count", 0}, {"mention_unread_count", 5}}, {}, false},
        {"the flag marks one too",
         {{"id", 1}, {"unread_count", 3}, {"unread_mention_count", 0}, {"has_unread_mention", true}}, {}, true},
        {"a real whose integer part is positive", {{"id", 1}, {"unread_count", 1}, {"unread_mentions", 1.5}}, {}, true},
        {"a real below one", {{"id", 1}, {"unread_count", 1}, {"unread_mentions", 0.5}}, {}, false},
        {"a null marker is skipped", {{"id", 1}, {"unread_count", 1}, {"unread_mention_count", nullptr}, {"unread_mentions", "4"}}, {}, true},
        {"no marker keeps an earlier mark", {{"id", 1}, {"unread_count", 2}}, {1}, true},
        {"read leaves the set", {{"id", 1}, {"unread_count", 0}, {"has_unread_mention", true}}, {1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const UnreadCount r = countUnread({conv(c.conversation)}, c.before, 0);
        EXPECT_EQ(r.mentionIds.contains(1), c.inSet);
    }
    // The last argument is added to the sum of the chats: 3 + 4 + 0 + 5 = 12.
    const UnreadCount r = countUnread({conv({{"id", 1}, {"unread_count", 3}}), conv({{"id", 2}, {"unread_count", 4}}),
                                       conv({{"id", 3}, {"unread_count", 0}})},
                                      {77}, 5);
    EXPECT_EQ(r.total, 12);
    EXPECT_TRUE(r.mentionIds.contains(77)) << "ids no longer listed keep their mark";
}

TEST(ConversationListRules, MessageOrderPutsTheOutboxLast) {
    const auto msg = [](qint64 id, const char *at, const char *client, const char *state) {
        Json m = {{"id", id}, {"created_at", at}, {"client_msg_id", client}, {"is_mine", true}};
        // An empty state leaves the key out altogether, as in a message that came from the server.
        if (*state) m["_send_state"] = state;
        return Message::fromJson(m);
    };
    const Message sent1 = msg(10, "2026-01-01 10:00:00", "", "");
    const Message sent2 = msg(11, "2026-01-01 10:00:00", "", "");
    // A local message has id 0, so comparing ids alone would put it before 10 and 11. Its state is
    // "sent", which means it no longer waits and is still placed by its time.
    const Message local = msg(0, "2026-01-01 10:00:00", "abc-1", "sent");
    const Message waitingOld = msg(0, "2026-01-01 09:00:00", "abc-2", "pending");
    const Message waitingNew = msg(0, "2026-01-01 11:00:00", "abc-3", "failed");
    // With equal times the lower id comes first.
    EXPECT_LT(compareMessages(sent1, sent2), 0);
    EXPECT_GT(compareMessages(local, sent2), 0) << "a local message after a server one of the same second";
    // The pending message is an hour older than sent2 and still sorts after it; among waiting
    // messages time decides again.
    EXPECT_GT(compareMessages(waitingOld, sent2), 0) << "waiting messages after every other";
    EXPECT_LT(compareMessages(waitingOld, waitingNew), 0);
    EXPECT_EQ(compareMessages(sent1, sent1), 0);
}

} // namespace
} // namespace zelto::test
