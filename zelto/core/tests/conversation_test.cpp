/*
 * Checks how a conversation is read from JSON, what it answers about itself, and how it is written
 * back. The table tests feed JSON texts to readConversation or to a free function and compare a
 * single value per row, so one row does not depend on another. A conversation that was read keeps
 * its input map in raw beside the parsed fields. toJson and appendJson lay the fields over that
 * map, which lets keys unknown to the model survive a merge. Fallback names and server labels
 * depend on the language in AppLang, which is shared state, so it must be set before the call that
 * reads it.
 */
#include "zelto/core/models/conversation.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/tests/english_texts_fixture.h"
#include "zelto/core/tests/record_describe.h"

#include <gtest/gtest.h>

namespace {

using zelto::AppLang;
using zelto::Conversation;
using zelto::Json;
using record_test::describe;
using record_test::keysOf;

Conversation readConversation(const char *json) { return Conversation::fromJson(Json::parse(json)); }

// The texts of these tests are the English ones.
using ConversationTest = zelto::test::EnglishTextsTest;

// One input and the single value expected from it. The expected value is Json rather than text, so
// a row can tell a null assignee from an assignee of 0, and the number 17 from the text "17".
struct Row {
    const char *json;
    const char *field;
    Json expected;
};

// Reads each row afresh and looks up its field by key in the output of describe, so field must be
// spelled as describe writes it (lastMessageAt, not last_message_at). A failed EXPECT does not
// stop the loop, so one run reports every wrong row.
void checkRows(const std::vector<Row> &rows) {
    for (const auto &r : rows) {
        SCOPED_TRACE(r.json);
        EXPECT_EQ(describe(readConversation(r.json))[r.field], r.expected) << r.field;
    }
}

// For most fields a missing or null key gives way to its alias, while a present value ends the
// search even when it is empty or unreadable. An id of null with conversation_id 17 reads as 17,
// but an assigned_user_id of "abc" reads as 0 and does not fall back to the assignee's 5. The name
// differs: an empty one gives way to group_name, though one made of two spaces is kept.
TEST_F(ConversationTest, AliasPrecedence) {
    // The type treats the text "null" like a real null and becomes "direct", yet an empty text
    // stays empty. A map field holding something else is dropped in one of two ways: a visitor
    // given as a list becomes an empty object, while other_user or context given as text becomes
    // null.
    checkRows({
        {R"({})", "id", 0},
        {R"({"conversation_id": "17"})", "id", 17},
        {R"({"id": 3, "conversation_id": 17})", "id", 3},
        {R"({"id": null, "conversation_id": 17})", "id", 17},
        {R"({})", "type", "direct"},
        {R"({"type": null})", "type", "direct"},
        {R"({"type": "null"})", "type", "direct"},
        {R"({"type": ""})", "type", ""},
        {R"({"name": "", "group_name": "Sales"})", "name", "Sales"},
        {R"({"name": "  ", "group_name": "Sales"})", "name", "  "},
        {R"({"updated_at": "u"})", "lastMessageAt", "u"},
        {R"({"last_message_at": "", "updated_at": "u"})", "lastMessageAt", ""},
        {R"({"last_message": "hi"})", "lastMessagePreview", "hi"},
        {R"({"last_message_preview": "a", "last_message": "hi"})", "lastMessagePreview", "a"},
        {R"({"unread_count": "4"})", "unreadCount", 4},
        {R"({"muted": "1"})", "muted", true},
        {R"({"assigned_user_id": "abc", "assignee": {"id": 5}})", "assignedUserId", 0},
        {R"({"assignee": {"id": 5}})", "assignedUserId", 5},
        {R"({"assigned_user_id": null, "assignee": {"id": "6"}})", "assignedUserId", 6},
        {R"({"assignee": "5"})", "assignedUserId", nullptr},
        {R"({})", "assignedUserId", nullptr},
        {R"({"assignee": {"name": "Rui", "avatar_url": "r.png"}})", "assignedUserName", "Rui"},
        {R"({"assigned_user_name": "", "assignee": {"name": "Rui"}})", "assignedUserName", ""},
        {R"({"assignee": {"avatar_url": "r.png"}})", "assigneeAvatar", "r.png"},
        {R"({"assignee_avatar": "a.png", "assignee": {"avatar_url": "r.png"}})", "assigneeAvatar", "a.png"},
        {R"({"visitor": [1]})", "visitor", Json::object()},
        {R"({"visitor": {"ip": "1.2.3.4"}})", "visitor", {{"ip", "1.2.3.4"}}},
        {R"({"other_user": "Ana"})", "otherUser", nullptr},
        {R"({"context": "case"})", "context", nullptr},
    });
}

// Doubt counts as taking part: a missing key, null and an unreadable "maybe" all read as true.
// Among these rows the values that turn it off are 0, "0", "false" and the empty text, so an empty
// text here is not the same as a missing key.
TEST_F(ConversationTest, IsParticipantDefaultsToTrue) {
    const std::pair<const char *, bool> rows[] = {
        {R"({})", true},       {R"({"is_participant": null})", true}, {R"({"is_participant": "maybe"})", true},
        {R"({"is_participant": "false"})", false}, {R"({"is_participant": "0"})", false},
        {R"({"is_participant": 0})", false},       {R"({"is_participant": ""})", false},
        {R"({"is_participant": "TRUE"})", true},
    };
    for (const auto &[json, expected] : rows) EXPECT_EQ(readConversation(json).isParticipant, expected) << json;
}

// The candidates are tried in order, trimmed, and an empty result or the text "null" passes on to
// the next one. The other user's group_photo_url is taken as it is, but a plain avatar_url counts
// only when that map stands for a group, shown by a negative id or is_group. So id 4 with an
// avatar gives no photo, while id -4 with the same avatar gives "o.png".
TEST_F(ConversationTest, GroupPhotoCandidates) {
    const std::pair<const char *, const char *> rows[] = {
        {R"({"group_photo_url": " a.png ", "group_photo_media_url": "b.png"})", "a.png"},
        {R"({"group_photo_url": "null", "group_photo_media_url": "b.png"})", "b.png"},
        {R"({"group": {"avatar_url": "g.png"}})", "g.png"},
        {R"({"group": {"group_photo_media_url": "gm.png", "avatar_url": "g.png"}})", "gm.png"},
        {R"({"other_user": {"id": 4, "group_photo_url": "o.png"}})", "o.png"},
        {R"({"other_user": {"id": 4, "avatar_url": "o.png"}})", ""},
        {R"({"other_user": {"id": -4, "avatar_url": "o.png"}})", "o.png"},
        {R"({"other_user": {"id": 4, "is_group": "true", "avatar_url": "o.png"}})", "o.png"},
        {R"({"group": "x", "other_user": [1]})", ""},
    };
    for (const auto &[json, photo] : rows) {
        // The free function works on the bare map and the model stores its own field. Both are
        // held to the same answer, so a change to one must not leave the other behind.
        EXPECT_EQ(zelto::groupPhotoFrom(Json::parse(json)), QString::fromUtf8(photo)) << json;
        EXPECT_EQ(readConversation(json).groupPhotoUrl, QString::fromUtf8(photo)) << json;
    }
}

// The same group test applies to names: the other user's name is a person's name for id 4 and is
// left out, but counts for id -4 or with is_group 1. Inside a nested map group_name goes before
// name, so "TG" wins over "Team".
TEST_F(ConversationTest, GroupNameCandidates) {
    const std::pair<const char *, const char *> rows[] = {
        {R"({"group_name": " Sales "})", "Sales"},
        {R"({"group_name": "null", "group": {"name": "Ops"}})", "Ops"},
        {R"({"group": {"group_name": "G", "name": "Ops"}})", "G"},
        {R"({"other_user": {"id": 4, "name": "Ana"}})", ""},
        {R"({"other_user": {"id": -4, "name": "Team"}})", "Team"},
        {R"({"other_user": {"is_group": 1, "group_name": "TG", "name": "Team"}})", "TG"},
    };
    for (const auto &[json, name] : rows) EXPECT_EQ(zelto::groupNameFrom(Json::parse(json)), QString::fromUtf8(name)) << json;
}

// The text in the current language comes first, then English, then another language that has a
// usable text. Blank texts and the text "null" are skipped, so Japanese with "null" and a blank
// English text ends at "Dono". For the code "es" the Spanish text is not looked at: with "es" and
// "pt" present the result is the Portuguese one.
TEST_F(ConversationTest, PickServerLabelPrefersTheCurrentLanguage) {
    struct LabelRow {
        const char *lang;
        const char *labels;
        const char *expected;
    };
    const LabelRow rows[] = {
        {"ja", R"({"ja": "担当", "en": "Owner", "pt": "Dono"})", "担当"},
        {"pt", R"({"ja": "担当", "en": "Owner", "pt": "Dono"})", "Dono"},
        {"en", R"({"ja": "担当", "en": "Owner", "pt": "Dono"})", "Owner"},
        {"es", R"({"ja": "担当", "en": "Owner", "pt": "Dono"})", "Owner"},
        {"es", R"({"es": "Dueño", "pt": "Dono"})", "Dono"},
        {"ja", R"({"ja": "null", "en": " ", "pt": "Dono"})", "Dono"},
        {"pt", R"({"ja": "担当"})", "担当"},
        {"en", R"({})", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.lang) + " " + r.labels);
        // pickServerLabel takes no language argument, so the row's language has to be in place
        // before the call.
        AppLang::code().set(QString::fromLatin1(r.lang));
        EXPECT_EQ(zelto::pickServerLabel(Json::parse(r.labels)), QString::fromUtf8(r.expected));
    }
}

// The three answers are worked out separately and need not exclude each other. With is_self "1"
// and no type, the type defaults to "direct", so self and direct are both true; with an empty type
// none of the three is. A group_name key marks a group even when its text is empty, but not when
// it is null, and an other_user outweighs it. An explicit is_group outweighs the other_user in
// turn.
TEST_F(ConversationTest, Kinds) {
    struct KindRow {
        const char *json;
        bool self, group, direct;
    };
    const KindRow rows[] = {
        {R"({})", false, false, true},
        {R"({"type": "self"})", true, false, false},
        {R"({"is_self": "1"})", true, false, true},
        {R"({"type": "group"})", false, true, false},
        {R"({"group_name": ""})", false, true, false},
        {R"({"group_name": null})", false, false, true},
        {R"({"group_name": "", "other_user": {"id": 2}})", false, false, true},
        {R"({"is_group": true, "other_user": {"id": 2}})", false, true, false},
        {R"({"type": ""})", false, false, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.json);
        const Conversation c = readConversation(r.json);
        EXPECT_EQ(c.isSelf(), r.self);
        EXPECT_EQ(c.isGroup(), r.group);
        EXPECT_EQ(c.isDirect(), r.direct);
    }
}

// The accessors read the external map with the same leniency as the top-level fields: names are
// trimmed, the assignee "8" becomes a number and "1" counts as true. The role label goes through
// the language choice, which is why the English text is expected here.
TEST_F(ConversationTest, ExternalParty) {
    const Conversation c = readConversation(R"({"id": 5, "external": {"kind": "portal", "party": "customer",
        "person": " Ana ", "display_name": " ACME / Ana ", "portal_url": "https://p/1", "assigned_user_id": "8",
        "has_group": "1", "role_labels": {"en": "Customer", "pt": "Cliente"}}})");
    EXPECT_TRUE(c.isExternal());
    EXPECT_TRUE(c.isPortal());
    EXPECT_EQ(c.externalKind(), QStringLiteral("portal"));
    EXPECT_EQ(c.externalParty(), QStringLiteral("customer"));
    EXPECT_EQ(c.externalPerson(), QStringLiteral("Ana"));
    EXPECT_EQ(c.externalDisplayName(), QStringLiteral("ACME / Ana"));
    EXPECT_EQ(c.portalUrl(), QStringLiteral("https://p/1"));
    EXPECT_EQ(c.externalAssigneeId(), 8);
    EXPECT_TRUE(c.hasHandoffGroup());
    EXPECT_EQ(c.externalRoleLabel(), QStringLiteral("Customer"));
    // A list in place of the map does not make a conversation external. An empty map is not a
    // portal either, whereas FlowStatusAndBucket shows that a filled map without a kind is handled
    // as one.
    EXPECT_FALSE(readConversation(R"({"external": {"kind": "site"}})").isPortal());
    EXPECT_FALSE(readConversation(R"({"external": []})").isExternal());
    EXPECT_FALSE(readConversation(R"({"external": {}})").isPortal());
}

// The name is the first that fits: the notes label for a self chat, even over a given name; the
// context title, if the source is "context" and the title is not empty; the conversation's own
// name, blanks included; the other user's name; the group's name; and last a general word for the
// kind of chat.
TEST_F(ConversationTest, DisplayName) {
    // The avatar rows follow other rules than the name. A self chat takes its avatar name and seed
    // from the other user when there is one, so id 3 with user 9 gives seed 9, while a direct chat
    // with the same ids keeps 3. A group photo goes before the user's avatar, and counterpartId is
    // null for groups and self chats even when other_user is filled.
    checkRows({
        {R"({"type": "self", "name": "x", "other_user": {"id": 1, "name": "Ana"}})", "displayName", "Me (notes)"},
        {R"({"source": "context", "name": "n", "context": {"title": "Case 12"}})", "displayName", "Case 12"},
        {R"({"source": "context", "name": "n", "context": {"title": ""}})", "displayName", "n"},
        {R"({"source": "", "name": "n", "context": {"title": "Case 12"}})", "displayName", "n"},
        {R"({"name": "  "})", "displayName", "  "},
        {R"({"other_user": {"id": 2, "name": "Ana"}})", "displayName", "Ana"},
        {R"({"other_user": {"id": 2, "name": ""}, "group": {"name": "Ops"}})", "displayName", "Ops"},
        {R"({"type": "group"})", "displayName", "Group"},
        {R"({})", "displayName", "Conversation"},
        {R"({"type": "self", "other_user": {"id": 9, "name": "Ana"}})", "avatarName", "Ana"},
        {R"({"type": "self", "other_user": {"id": 9, "name": ""}})", "avatarName", "Me (notes)"},
        {R"({"id": 3, "type": "self", "other_user": {"id": 9}})", "avatarSeed", 9},
        {R"({"id": 3, "type": "self"})", "avatarSeed", 3},
        {R"({"id": 3, "other_user": {"id": 9}})", "avatarSeed", 3},
        {R"({"other_user": {"id": 9, "avatar_url": "a.png"}})", "avatarUrl", "a.png"},
        {R"({"type": "group", "group_photo_url": "g.png", "other_user": {"id": 9, "avatar_url": "a.png"}})",
         "avatarUrl", "g.png"},
        {R"({"other_user": {"id": 9}})", "counterpartId", 9},
        {R"({"type": "group", "other_user": {"id": 9}})", "counterpartId", nullptr},
        {R"({"type": "self", "other_user": {"id": 9}})", "counterpartId", nullptr},
        {R"({})", "counterpartId", nullptr},
    });
    // The general words are translated, so the same empty input that gave "Conversation" above
    // gives "Conversa" once the code is "pt". The memo badge is read while that code is still set.
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(readConversation(R"({"type": "group"})").displayName(), QStringLiteral("グループ"));
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(readConversation(R"({})").displayName(), QStringLiteral("Conversa"));
    EXPECT_EQ(zelto::selfMemoBadge(), QStringLiteral("memo"));
}

// The status decides first: archived, then resolved or closed, in upper or lower case but without
// trimming. So " closed" is not recognised and falls through to the later rules. After that a
// portal thread goes by the pending flag, and other threads go by the assignee, where an id of 0
// or below means nobody: "open" with -2 is pending, with 1 it is active even if the flag is set.
TEST_F(ConversationTest, SiteFlowBucket) {
    struct BucketRow {
        const char *status;
        qint64 assignee;
        bool pending, portal;
        const char *bucket;
    };
    const BucketRow rows[] = {
        {"archived", 0, false, false, "archived"}, {"ARCHIVED", 5, true, true, "archived"},
        {"resolved", 0, false, false, "resolved"}, {"Closed", 0, false, false, "resolved"},
        {" closed", 0, false, false, "pending"},   {" closed", 3, false, false, "active"},
        {"open", 0, false, false, "pending"},      {"open", 1, true, false, "active"},
        {"open", -2, false, false, "pending"},     {"", 0, true, true, "pending"},
        {"", 9, false, true, "active"},            {"", 0, false, true, "active"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(zelto::siteFlowBucket(QString::fromLatin1(r.status), r.assignee, r.pending, r.portal),
                  QString::fromLatin1(r.bucket))
            << r.status << " " << r.assignee << " " << r.pending << " " << r.portal;
}

// The status comes from the top-level site_status, then the external map's site_status, then its
// status, with empty texts skipped. Its case is kept, so "Closed" is returned unchanged although
// it lands in the resolved bucket.
TEST_F(ConversationTest, FlowStatusAndBucket) {
    // The set holds conversation ids, not user ids. Portal thread 5 moves from active to pending
    // when the set is passed, although user 7 is assigned, and thread 6 stays active because it is
    // not in the set.
    const QSet<qint64> pending{5};
    struct FlowRow {
        const char *json;
        const char *status, *bucket, *bucketWithSet;
    };
    // A top-level assignee of 0 does not hide the external one: with 4 in the external map the
    // site thread is active, where a site thread without any assignee is pending.
    const FlowRow rows[] = {
        {R"({"id": 5, "site_status": "Closed", "external": {"status": "open"}})", "Closed", "resolved", "resolved"},
        {R"({"id": 5, "external": {"site_status": "", "status": "archived"}})", "archived", "archived", "archived"},
        // An external map without a kind is a portal thread.
        {R"({"id": 5, "external": {"site_status": "open", "status": "archived"}})", "open", "active", "pending"},
        {R"({"id": 5, "external": {"kind": "site", "assigned_user_id": 4}})", "", "active", "active"},
        {R"({"id": 5, "assigned_user_id": 0, "external": {"kind": "site", "assigned_user_id": 4}})", "", "active",
         "active"},
        {R"({"id": 5, "assigned_user_id": 7, "external": {"kind": "portal"}})", "", "active", "pending"},
        {R"({"id": 6, "assigned_user_id": 7, "external": {"kind": "portal"}})", "", "active", "active"},
        {R"({"id": 5, "source": "site"})", "", "pending", "pending"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.json);
        const Conversation c = readConversation(r.json);
        EXPECT_EQ(c.flowStatus(), QString::fromLatin1(r.status));
        EXPECT_EQ(c.flowBucket(), QString::fromLatin1(r.bucket));
        EXPECT_EQ(c.flowBucket(&pending), QString::fromLatin1(r.bucketWithSet));
    }
}

// A list_tab of "groups" wins over everything else, but unknown values such as "archive", or
// "Chats" with a capital, are ignored and the tab is worked out. Site is tested before context,
// and context before group, so a portal thread of type group lands in "context". An empty context
// map is enough for that tab, since its presence counts and not its content.
TEST_F(ConversationTest, ListTab) {
    const std::pair<const char *, const char *> rows[] = {
        {R"({"list_tab": "groups", "source": "site"})", "groups"},
        {R"({"list_tab": "Chats", "type": "group"})", "groups"},
        {R"({"list_tab": "archive"})", "chats"},
        {R"({"source": "site", "context": {"id": 1}})", "site"},
        {R"({"external": {"kind": "site"}, "source": "context"})", "site"},
        {R"({"source": "context"})", "context"},
        {R"({"external": {"kind": "portal"}, "type": "group"})", "context"},
        {R"({"context": {"id": 1}})", "context"},
        {R"({"context": {}})", "context"},
        {R"({"group_name": "Ops"})", "groups"},
        {R"({"other_user": {"id": 2}})", "chats"},
    };
    for (const auto &[json, tab] : rows) EXPECT_EQ(readConversation(json).listTab(), QString::fromLatin1(tab)) << json;
}

// A default conversation has no input map, so the output is built from the fields alone. Optional
// maps such as other_user are left out, but an absent assignee is still written, as null.
// Comparing vectors checks the order of the keys as well.
TEST_F(ConversationTest, ToJsonWithoutRawHoldsOnlyTheModelledKeys) {
    Conversation c;
    c.id = 4;
    c.assignedUserId = 9;
    const std::vector<std::string> keys{"id", "type", "source", "name", "last_message_at", "last_message_preview",
                                        "unread_count", "muted", "site_status", "assigned_user_id",
                                        "assigned_user_name", "assignee_avatar", "group_photo_url"};
    EXPECT_EQ(keysOf(c.toJson()), keys);
    EXPECT_EQ(c.toJson()["assigned_user_id"], 9);
    EXPECT_TRUE(readConversation(R"({})").toJson()["assigned_user_id"].is_null());
    EXPECT_EQ(keysOf(readConversation(R"({})").toJson()), keys);
}

// Keys of the input keep their places and the modelled keys it lacked are appended after them.
// That is why name stays second while id comes after thread_id, and why conversation_id remains
// beside the id derived from it.
TEST_F(ConversationTest, ToJsonOverlaysRawInItsOrder) {
    const Conversation c = readConversation(R"({"external": {"kind": "site"}, "name": "", "conversation_id": 8,
        "other_user": {"id": 2, "name": "Ana", "last_seen_at": "x", "custom": 1}, "is_participant": false,
        "group_name": "Ops", "thread_id": 77})");
    const Json j = c.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"external", "name", "conversation_id", "other_user",
                                                    "is_participant", "group_name", "thread_id", "id", "type",
                                                    "source", "last_message_at", "last_message_preview",
                                                    "unread_count", "muted", "site_status", "assigned_user_id",
                                                    "assigned_user_name", "assignee_avatar", "group_photo_url"}));
    // The input's name was empty, so reading took "Ops" from group_name. The field then replaces
    // the empty text in the key's old place.
    EXPECT_EQ(j["name"], "Ops");
    EXPECT_EQ(j["id"], 8);
    EXPECT_EQ(j["external"], Json({{"kind", "site"}}));
    // The other user is the user's own map: keys it does not model are gone.
    EXPECT_FALSE(j["other_user"].contains("custom"));
    EXPECT_FALSE(j["other_user"].contains("last_seen_at"));
    // The input map itself is untouched.
    EXPECT_EQ((*c.raw)["name"], "");
}

// The text written for the cache is the text of toJson, byte for byte.
TEST_F(ConversationTest, AppendJsonWritesTheTextOfToJson) {
    // After these edits the fields and the kept input map disagree: the map still says "3" and
    // "Old". Both writers must prefer the fields. The quotes, the line break and the accented
    // letter in the new name also exercise the escaping.
    Conversation edited = readConversation(R"({"id": 5, "unread_count": "3", "name": "Old"})");
    edited.unreadCount = 0;
    edited.name = QStringLiteral("Nova \"sala\"\n\u00e9");
    const Conversation cases[] = {
        Conversation{},
        readConversation(R"({})"),
        readConversation(R"({"external": {"kind": "site"}, "name": "", "conversation_id": 8,
            "other_user": {"id": 2, "name": "Ana", "custom": 1}, "group_name": "Ops", "thread_id": 77,
            "odd \"key\"\t": [1, 2.5, null, "\u0001"], "muted": 1})"),
        edited,
    };
    for (const Conversation &c : cases) {
        // Starting from a filled string shows that appendJson adds to the end and does not clear
        // what its caller has already written.
        std::string text = "prefix";
        c.appendJson(text);
        EXPECT_EQ(text, "prefix" + c.toJson().dump());
    }
}

TEST_F(ConversationTest, MergeByOverlayKeepsUnmodelledKeys) {
    const Conversation old = readConversation(R"({"id": 3, "name": "Ops", "type": "group", "pinned_at": "p", "unread_count": 2})");
    // toJson brings along the unmodelled keys as well as the current field values, so pinned_at is
    // already in the map before the update is laid over it.
    Json merged = old.toJson();
    const Json update = Json::parse(R"({"id": 3, "unread_count": 0, "last_message_preview": "hey"})");
    // The overlay works on whole top-level keys. Those missing from the update, like name, keep
    // their old value; a nested map in an update would replace the old one entirely.
    for (auto it = update.begin(); it != update.end(); ++it) merged[it.key()] = it.value();
    const Conversation now = Conversation::fromJson(merged);
    EXPECT_EQ(now.unreadCount, 0);
    EXPECT_EQ(now.name, QStringLiteral("Ops"));
    EXPECT_EQ(now.lastMessagePreview, QStringLiteral("hey"));
    EXPECT_EQ((*now.raw)["pinned_at"], "p");
}

// An option left unset means "keep the old value", which is why a count of 0 must be told apart
// from no count at all: 0 replaces the 4 here.
TEST_F(ConversationTest, CopyWith) {
    const Conversation c = readConversation(R"({"id": 3, "assigned_user_id": 5, "unread_count": 4, "site_status": "open",
        "context": {"title": "T"}, "visitor": {"ip": "x"}})");
    const Conversation zero = c.copyWith({.unreadCount = 0});
    EXPECT_EQ(zero.unreadCount, 0);
    EXPECT_EQ(zero.assignedUserId, 5);
    EXPECT_EQ(zero.raw, c.raw);  // shared, not copied
    EXPECT_EQ(zero.context->raw, c.context->raw);
    // Passing nullopt is the same as leaving the option out, so it keeps assignee 5. Removing the
    // assignee takes the separate clearAssignee flag.
    EXPECT_EQ(c.copyWith({.assignedUserId = std::nullopt}).assignedUserId, 5);
    EXPECT_FALSE(c.copyWith({.clearAssignee = true}).assignedUserId.has_value());
    EXPECT_EQ(c.copyWith({.assignedUserId = 8}).assignedUserId, 8);
    zelto::ChatUser ana;
    ana.id = 4;
    const Conversation other =
        c.copyWith({.muted = true, .otherUser = ana, .siteStatus = QStringLiteral("resolved")});
    EXPECT_TRUE(other.muted);
    EXPECT_EQ(other.otherUser->id, 4);
    // The bucket is worked out from the copied fields: with "open" and assignee 5 it would be
    // active, and the new status moves it to resolved.
    EXPECT_EQ(other.flowBucket(), QStringLiteral("resolved"));
    EXPECT_EQ(other.unreadCount, 4);
}

TEST(ChatContext, ReadsTheContextMap) {
    const Conversation c = readConversation(R"({"id": 1, "source": "context", "context": {"id": "42", "type": "case",
        "title": "Broken pump", "code": "cs-42", "entity_url": "https://bo/cases/42", "client_name": "ACME",
        "due_date": "2024-06-01", "status": "open", "participant_count": "3", "audience": "external",
        "sector": "dx"}})");
    // ASSERT leaves the test here if the context is empty; reading through an empty optional on
    // the next line would be undefined behaviour.
    ASSERT_TRUE(c.context.has_value());
    const auto &x = *c.context;
    EXPECT_EQ(x.id(), 42);
    EXPECT_EQ(x.type(), QStringLiteral("case"));
    EXPECT_EQ(x.title(), QStringLiteral("Broken pump"));
    EXPECT_EQ(x.code(), QStringLiteral("cs-42"));
    EXPECT_EQ(x.entityUrl(), QStringLiteral("https://bo/cases/42"));
    EXPECT_EQ(x.clientName(), QStringLiteral("ACME"));
    EXPECT_EQ(x.dueDate(), QStringLiteral("2024-06-01"));
    EXPECT_EQ(x.status(), QStringLiteral("open"));
    EXPECT_EQ(x.participantCount(), 3);
    EXPECT_EQ(x.audience(), QStringLiteral("external"));
    EXPECT_EQ(x.sector(), QStringLiteral("dx"));
    // The context shares the conversation's map.
    EXPECT_EQ(&*x.raw, &(*c.raw)["context"]);

    // Values of the wrong kind do not make the context unusable. An id or count that cannot be
    // read becomes 0, and a number given as the title becomes its text. The last check covers a
    // context with no map behind it, whose title is an empty string.
    const Conversation bad = readConversation(R"({"context": {"id": "x42", "title": 5, "participant_count": [1]}})");
    EXPECT_EQ(bad.context->id(), 0);
    EXPECT_EQ(bad.context->title(), QStringLiteral("5"));
    EXPECT_EQ(bad.context->participantCount(), 0);
    EXPECT_EQ(zelto::ChatContext{}.title(), QString());
}

} // namespace
