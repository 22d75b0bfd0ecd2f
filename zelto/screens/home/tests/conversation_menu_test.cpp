/*
 * Checks which actions the conversation menu offers and how each one is presented, by calling
 * conversationMenuEntries directly with a conversation parsed from JSON and a hand-made state. The
 * fixture signs in before each test, because some entries depend on who the signed-in user is. One
 * test compares ordered entry ids over a table of conversation shapes; the other looks at the
 * label, subtitle, icon and danger mark of the entries of one conversation.
 */
#include "zelto/screens/home/conversation_menu.h"

#include "zelto/core/tests/api_fixture.h"
#include "zelto/core/visitor_flow.h"

namespace zelto {
namespace {

QStringList ids(const std::vector<SheetAction> &entries) {
    QStringList out;
    for (const SheetAction &a : entries) out << a.id;
    return out;
}

class ConversationMenuTest : public test::ApiFixture {
protected:
    void SetUp() override {
        test::ApiFixture::SetUp();
        signIn(QStringLiteral("tok-7"), 7);
    }
};

TEST_F(ConversationMenuTest, EntriesFollowTheConversationsShape) {
    struct Case {
        const char *what;
        Json conversation;
        ConversationMenuState state;
        QStringList ids;
    };
    const ConversationMenuState plain;
    ConversationMenuState wide;
    wide.wide = true;
    // Copied from the wide state, so the panel already holding conversation 1 is the only reason
    // left for open_beside to be missing.
    ConversationMenuState inPanel = wide;
    inPanel.panels = {1};
    ConversationMenuState deletable;
    deletable.canDeleteConversations = true;
    ConversationMenuState pinnedMuted;
    pinnedMuted.pinned = {1};
    pinnedMuted.muted = true;
    // Order counts, as whole id lists are compared. The site rows show the rule: with no assignee
    // and no status both site_assign and site_resolve appear, an assignee of 9 removes the first,
    // the status "resolved" removes the second, and site_archive stays throughout.
    const Case cases[] = {
        {"direct", {{"id", 1}, {"type", "direct"}}, plain, {"open", "pin", "mute", "archive_for_me"}},
        {"self-memo, wide", {{"id", 1}, {"type", "self"}}, wide, {"open", "open_beside"}},
        {"self-memo, deletable", {{"id", 1}, {"is_self", true}}, deletable, {"open"}},
        {"already in a panel", {{"id", 1}}, inPanel, {"open", "pin", "mute", "archive_for_me"}},
        {"pinned and muted", {{"id", 1}}, pinnedMuted, {"open", "pin", "unmute", "archive_for_me"}},
        {"not a participant", {{"id", 1}, {"is_participant", false}}, deletable, {"open", "pin"}},
        {"deletable", {{"id", 1}}, deletable, {"open", "pin", "mute", "archive_for_me", "delete"}},
        {"site, unassigned, no status",
         {{"id", 1}, {"source", "site"}},
         plain,
         {"open", "pin", "mute", "site_assign", "site_resolve", "site_archive"}},
        {"site, assigned, resolved",
         {{"id", 1}, {"source", "site"}, {"assigned_user_id", 9}, {"site_status", "resolved"}},
         plain,
         {"open", "pin", "mute", "site_archive"}},
        {"site, open", {{"id", 1}, {"source", "site"}, {"assigned_user_id", 9}, {"site_status", "open"}}, plain,
         {"open", "pin", "mute", "site_resolve", "site_archive"}},
        {"context with a link",
         {{"id", 1}, {"source", "context"}, {"context", {{"code", "Q-1"}, {"entity_url", "https://x.test/q/1"}}}},
         plain,
         {"open", "open_link", "pin", "mute", "archive_for_me"}},
        {"context without a link", {{"id", 1}, {"source", "context"}, {"context", {{"code", "Q-1"}}}}, plain,
         {"open", "pin", "mute", "archive_for_me"}},
        {"hand-off group, someone else in charge",
         {{"id", 1}, {"external", {{"has_group", true}, {"assigned_user_id", 9}}}},
         plain,
         {"open", "pin", "mute", "archive_for_me", "leave"}},
        {"hand-off group, I am in charge",
         {{"id", 1}, {"external", {{"has_group", true}, {"assigned_user_id", 7}}}},
         plain,
         {"open", "pin", "mute", "archive_for_me"}},
        {"hand-off group, in charge through the conversation",
         {{"id", 1}, {"assigned_user_id", 7}, {"external", {{"has_group", true}}}},
         plain,
         {"open", "pin", "mute", "archive_for_me"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Conversation conv = Conversation::fromJson(c.conversation);
        EXPECT_EQ(ids(conversationMenuEntries(conv, c.state)), c.ids);
    }
}

TEST_F(ConversationMenuTest, TextsHintsAndTheDangerEntry) {
    ConversationMenuState state;
    state.wide = true;
    // With wide also on, this conversation should get both open_beside and delete, the two entries
    // the checks below single out.
    state.canDeleteConversations = true;
    const auto entries = conversationMenuEntries(Conversation::fromJson(Json{{"id", 3}}), state);
    for (const SheetAction &a : entries) {
        SCOPED_TRACE(a.id.toStdString());
        EXPECT_FALSE(a.label.isEmpty());
        EXPECT_FALSE(a.label.startsWith(u'_')) << a.label.toStdString();  // a text, not a missing key
        EXPECT_EQ(a.danger, a.id == u"delete");
        // Cuts both ways: open_beside must have a subtitle and every other entry must have none.
        EXPECT_EQ(a.subtitle.isEmpty(), a.id != u"open_beside");
        EXPECT_TRUE(a.icon.has_value());
    }
    // An unknown kind falls back to the label of "portal".
    EXPECT_EQ(externalKindLabel(QStringLiteral("anything")), externalKindLabel(QStringLiteral("portal")));
}

} // namespace
} // namespace zelto
