/*
 * Checks how a ChatUser is built from server JSON and written back to it. Most tests are tables: a
 * JSON text goes through readUser, and one value of the result is compared with the row's
 * expectation. The writing side rests on three linked tests: the key order of toJson, the text of
 * appendJson against the text of toJson, and a second reading of the written map. readUser passes
 * false to fromJson, which keeps its users out of the shared AvatarRings registry; the one test
 * that lets users in empties that registry before and after itself.
 */
#include "zelto/core/models/chat_user.h"

#include "zelto/core/tests/record_describe.h"
#include "zelto/core/avatar_ring.h"

#include <gtest/gtest.h>

namespace {

using zelto::ChatUser;
using zelto::Json;
using record_test::describe;
using record_test::keysOf;

ChatUser readUser(const char *json) { return ChatUser::fromJson(Json::parse(json), false); }

// Which key of several wins, for each field read from more than one key.
struct AliasRow {
    const char *json;
    // A key of what describe returns, so avatarUrl or roleLabels, not the JSON key avatar_url or
    // role_labels.
    const char *field;
    // Null stands for a field without a value, as in the isAiAgent rows, where a missing or null
    // key must stay distinct from false.
    Json expected;
};

// An alias takes over when the key before it is missing or null; an empty name counts as present,
// so full_name is not asked. The text "null" also ends the search but reads as empty.
// manual_status differs: an empty one does hand over to manual_presence, so "offline" there is
// read and becomes "invisible".
TEST(ChatUser, AliasPrecedence) {
    // isBot joins two sources instead of ranking them: a true flag or a bot role is enough, so
    // is_bot false with role "Bot" is still a bot. The role is matched without regard to case but
    // is not trimmed, which is why " bot" gives false.
    const AliasRow rows[] = {
        {R"({"user_id": 7})", "id", 7},
        {R"({"id": 3, "user_id": 7})", "id", 3},
        {R"({"id": "", "user_id": 7})", "id", 0},  // an empty text is present and reads 0
        {R"({"id": null, "user_id": 7})", "id", 7},
        {R"({"id": "12"})", "id", 12},
        {R"({"full_name": "Ana", "display_name": "A."})", "name", "Ana"},
        {R"({"name": null, "display_name": "A."})", "name", "A."},
        {R"({"name": "", "full_name": "Ana"})", "name", ""},
        {R"({"name": "null", "full_name": "Ana"})", "name", ""},
        {R"({"avatar": "b.png", "avatarUrl": "c.png"})", "avatarUrl", "b.png"},
        {R"({"avatarUrl": "c.png"})", "avatarUrl", "c.png"},
        {R"({"avatar_url": "a.png", "avatar": "b.png"})", "avatarUrl", "a.png"},
        {R"({"status": "away"})", "presence", "away"},
        {R"({"presence": "busy", "status": "away"})", "presence", "busy"},
        {R"({"presence_updated_at": "2024-05-01 09:00:00"})", "lastSeenAt", "2024-05-01 09:00:00"},
        {R"({"last_seen_at": "x", "presence_updated_at": "y"})", "lastSeenAt", "x"},
        {R"({"handle": "ana.k"})", "contactHandle", "ana.k"},
        {R"({"contact_handle": "ana", "handle": "ana.k"})", "contactHandle", "ana"},
        {R"({"manual_status": " Online ", "manual_presence": "busy"})", "manualPresence", "available"},
        {R"({"manual_status": "", "manual_presence": "offline"})", "manualPresence", "invisible"},
        {R"({"manual_status": null, "manual_presence": "BUSY"})", "manualPresence", "busy"},
        {R"({"manual_presence": "Focus"})", "manualPresence", "focus"},
        {R"({"is_bot": false, "role": "Bot"})", "isBot", true},
        {R"({"is_bot": "1", "role": "staff"})", "isBot", true},
        {R"({"role": " bot"})", "isBot", false},
        {R"({})", "isAiAgent", nullptr},
        {R"({"is_ai_agent": null})", "isAiAgent", nullptr},
        {R"({"is_ai_agent": false})", "isAiAgent", false},
        {R"({"is_ai_agent": "true"})", "isAiAgent", true},
        {R"({"role_labels": {"jp": 5, "en": null}})", "roleLabels", {{"en", ""}, {"jp", "5"}}},
        {R"({"role_labels": "admin"})", "roleLabels", Json::object()},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.json);
        EXPECT_EQ(describe(readUser(r.json))[r.field], r.expected) << r.field;
    }
}

// Blanks and case go first, then online becomes available and offline becomes invisible; another
// word passes through, so " Away\t" gives "away". Null and the text "null" both end as empty text,
// and a number is taken as its digits.
TEST(ChatUser, ClientManualPresence) {
    const std::pair<Json, const char *> rows[] = {
        {"online", "available"}, {" ONLINE ", "available"}, {"offline", "invisible"},
        {"busy", "busy"},        {"", ""},                   {nullptr, ""},
        {"null", ""},            {3, "3"},                   {" Away\t", "away"},
    };
    for (const auto &[in, out] : rows) EXPECT_EQ(ChatUser::clientManualPresence(in), QString::fromUtf8(out)) << in;
}

// Case is ignored here but blanks are not trimmed, so " online" is an unknown word, and unknown
// words count as offline. Empty text is the one input that gives no state, which keeps "not told"
// apart from offline.
TEST(ChatUser, PresenceState) {
    const std::pair<const char *, const char *> rows[] = {
        {"online", "online"},   {"Available", "online"}, {"away", "away"},         {"Ausente", "away"},
        {"BUSY", "busy"},       {"invisible", "offline"}, {"offline", "offline"},  {" online", "offline"},
        {"anything", "offline"}, {"", nullptr},
    };
    for (const auto &[in, out] : rows) {
        ChatUser u;
        u.presence = QString::fromUtf8(in);
        const auto state = u.presenceState();
        if (!out) {
            EXPECT_FALSE(state.has_value()) << in;
        } else {
            // The marker stands in for a missing state, so such a row fails with a readable text
            // instead of reading an empty optional.
            EXPECT_EQ(state.value_or(QStringLiteral("<none>")), QString::fromUtf8(out)) << in;
        }
    }
}

// The search goes from the asked language to en, then pt, then ends with empty text: "fil" with
// only a pt label gives "Administrador". Asking for ja looks under jp, so in the second row the
// label filed under ja is passed over and "Admin" comes back.
TEST(ChatUser, RoleLabelFallsBackToEnglishThenPortuguese) {
    struct Row {
        const char *labels;
        const char *lang;
        const char *expected;
    };
    const Row rows[] = {
        {R"({"jp": "管理者", "en": "Admin", "pt": "Administrador"})", "ja", "管理者"},
        {R"({"ja": "管理者", "en": "Admin"})", "ja", "Admin"},  // Japanese is stored under "jp"
        {R"({"en": "Admin", "pt": "Administrador"})", "fil", "Admin"},
        {R"({"pt": "Administrador"})", "fil", "Administrador"},
        {R"({"pt": "Administrador"})", "pt", "Administrador"},
        {R"({"es": "", "en": "Admin"})", "es", ""},  // present but empty: no fall-back
        {R"({})", "en", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.labels) + " " + r.lang);
        Json m = {{"id", 1}, {"role_labels", Json::parse(r.labels)}};
        EXPECT_EQ(ChatUser::fromJson(m, false).roleLabel(QString::fromLatin1(r.lang)), QString::fromUtf8(r.expected));
    }
}

// The decoration is tried first, and avatar_ring takes over when it is empty, missing or not a
// known name. Neither "glitter" nor "pink" is known, so a user with just those two ends without a
// ring. Known names come out in lower case, whichever key they came from.
TEST(ChatUser, AvatarRingPrefersAKnownDecoration) {
    const std::pair<const char *, const char *> rows[] = {
        {R"({"avatar_decoration": " Aurora ", "avatar_ring": "ocean"})", "aurora"},
        {R"({"avatar_decoration": "glitter", "avatar_ring": "Ocean"})", "ocean"},
        {R"({"avatar_decoration": "", "avatar_ring": "mint"})", "mint"},
        {R"({"avatar_ring": "mint"})", "mint"},
        {R"({"avatar_decoration": "glitter", "avatar_ring": "pink"})", ""},
        {R"({"avatar_decoration": 5})", ""},
    };
    for (const auto &[json, ring] : rows) EXPECT_EQ(readUser(json).avatarRing, QString::fromLatin1(ring)) << json;
}

// A fixed set of keys is written even when the values are empty, such as phone; the others appear
// only when the user has them. Optional keys are slotted between the fixed ones, not appended:
// is_agent follows is_bot directly. A new key therefore needs its place in both lists.
TEST(ChatUser, ToJsonKeyOrderAndOptionalKeys) {
    const ChatUser plain = readUser(R"({"id": 4, "name": "Ana"})");
    EXPECT_EQ(keysOf(plain.toJson()),
              (std::vector<std::string>{"id", "name", "email", "avatar_url", "role", "presence", "manual_presence",
                                        "is_bot", "is_guest", "role_labels", "department_name", "phone",
                                        "agent_icon", "agent_specialty", "conversation_id"}));

    // is_ai_agent is false here and must still be written, because the record tells false from not
    // given. The alias handle comes out as contact_handle.
    const ChatUser full = readUser(R"({"id": 4, "name": "Ana", "is_agent": 1, "is_call_test": true,
        "is_ai_agent": false, "is_phone_relay": "true", "contact_scope": "personal", "contact_status": "accepted",
        "handle": "ana", "company_name": "Orvane", "avatar_decoration": "sakura", "role": "bot"})");
    const Json j = full.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{
                             "id", "name", "email", "avatar_url", "role", "presence", "manual_presence", "is_bot",
                             "is_agent", "is_call_test", "is_ai_agent", "is_phone_relay", "is_guest", "role_labels",
                             "department_name", "phone", "agent_icon", "agent_specialty", "conversation_id",
                             "contact_scope", "contact_status", "contact_handle", "company_name",
                             "avatar_decoration"}));
    // No is_bot key went in; the true comes from the role.
    EXPECT_EQ(j["is_bot"], true);
    EXPECT_EQ(j["is_ai_agent"], false);
    EXPECT_TRUE(full.isPersonal());

    // "slate" goes back under avatar_ring, while "sakura" above went back under avatar_decoration.
    // An unknown name is dropped on reading, so no key is left to write.
    EXPECT_EQ(readUser(R"({"id": 4, "avatar_ring": "slate"})").toJson()["avatar_ring"], "slate");
    EXPECT_FALSE(readUser(R"({"id": 4, "avatar_ring": "glitter"})").toJson().contains("avatar_ring"));
}

// The text written for the cache is the text of toJson, byte for byte.
TEST(ChatUser, AppendJsonWritesTheTextOfToJson) {
    // This user carries quotes, a line feed, a tab and letters outside ASCII, the places where
    // directly written text could differ from that of dump.
    ChatUser edited = readUser(R"({"id": 4})");
    edited.name = QStringLiteral("Zoë \"Zé\"\n\u65e5\u672c");
    // ja goes in before en, so the writer has to visit the labels in the same order as toJson.
    edited.roleLabels.insert(QStringLiteral("ja"), QStringLiteral("\u55b6\u696d"));
    edited.roleLabels.insert(QStringLiteral("en"), QStringLiteral("Sales\t"));
    const ChatUser cases[] = {
        ChatUser{},
        edited,
        readUser(R"({"id": 4, "name": "Ana", "is_agent": 1, "is_call_test": true, "is_ai_agent": false,
            "is_phone_relay": "true", "contact_scope": "personal", "contact_status": "accepted", "handle": "ana",
            "company_name": "Orvane", "avatar_decoration": "sakura", "role": "bot", "conversation_id": -3})"),
        readUser(R"({"id": 9, "avatar_ring": "slate", "role_labels": {"pt": "Vendas", "jp": "営業"}})"),
    };
    for (const ChatUser &u : cases) {
        // Starting from a filled string shows that appendJson adds to the text and does not
        // replace it.
        std::string text = "prefix";
        u.appendJson(text);
        EXPECT_EQ(text, "prefix" + u.toJson().dump());
    }
}

// Aliases go in and the main keys come out, so the second reading takes another path than the
// first: "9" under user_id returns as 9 under id. Normalising must also be stable: "Online" is
// written as "available", which has to read as "available" again.
TEST(ChatUser, ReadingTheWrittenMapGivesTheSameUser) {
    const ChatUser u = readUser(R"({"user_id": "9", "full_name": "Bo", "email": "bo@x", "avatar": "b.png",
        "role": "BOT", "status": "Ausente", "manual_status": "Online", "is_agent": "1", "is_ai_agent": 0,
        "is_guest": "true", "role_labels": {"jp": "営業", "en": "Sales", "pt": 3}, "department_name": "Vendas",
        "phone": "+55", "agent_icon": "bolt", "agent_specialty": "quotes", "last_seen_at": "2024-05-01",
        "conversation_id": "44", "contact_scope": "personal", "contact_status": "outgoing",
        "contact_handle": "bo", "company_name": "ACME", "avatar_ring": "coral"})");
    const ChatUser back = ChatUser::fromJson(u.toJson(), false);
    // The false has to leave lastSeenAt out of the comparison, since u holds "2024-05-01" and back
    // holds nothing.
    EXPECT_EQ(describe(back, false), describe(u, false));
    EXPECT_TRUE(back.lastSeenAt.isEmpty());  // not part of the written map
}

TEST(ChatUser, CopyWithReplacesOnlyWhatIsGiven) {
    const ChatUser u = readUser(R"({"id": 1, "presence": "online", "manual_status": "busy", "avatar_ring": "mint"})");
    const ChatUser p = u.copyWith({.presence = QStringLiteral("away")});
    EXPECT_EQ(p.presence, QStringLiteral("away"));
    EXPECT_EQ(p.manualPresence, QStringLiteral("busy"));
    EXPECT_EQ(p.avatarRing, QStringLiteral("mint"));
    // An empty QString that is given clears the field, while a field left out keeps its old value,
    // so the argument must tell the two apart.
    const ChatUser r = u.copyWith({.manualPresence = QString(), .avatarRing = QStringLiteral("gold")});
    EXPECT_EQ(r.presence, QStringLiteral("online"));
    EXPECT_EQ(r.manualPresence, QString());
    EXPECT_EQ(r.avatarRing, QStringLiteral("gold"));
}

TEST(ChatUser, NotingFeedsTheAvatarRingRegistry) {
    auto &rings = zelto::AvatarRings::I();
    rings.resetForTesting();
    const Json m = Json::parse(R"({"id": 31, "avatar_decoration": "neon", "banner": {"color": "#1e293b"}})");
    (void)ChatUser::fromJson(m, false);
    // The same map is read twice: with false nothing may be noted, and with the default argument
    // user 31 must appear with style and banner.
    EXPECT_EQ(rings.styleFor(31), QString());
    (void)ChatUser::fromJson(m);
    EXPECT_EQ(rings.styleFor(31), QStringLiteral("neon"));
    EXPECT_TRUE(rings.bannerFor(31).has_value());
    (void)ChatUser::fromJson(Json::parse(R"({"avatar_ring": "mint"})"));  // no id: ignored
    // An exact count, which is why the registry had to be empty at the start: a ring left by
    // another test would raise it.
    EXPECT_EQ(rings.rings().value().size(), 1);
    rings.resetForTesting();
}

TEST(ChatUser, DefaultRecordStandsForNoUser) {
    const ChatUser none;
    EXPECT_EQ(none.id, 0);
    EXPECT_TRUE(none.name.isEmpty());
    EXPECT_FALSE(none.isAiAgent.has_value());
    EXPECT_EQ(describe(ChatUser::fromJson(Json::object(), false)), describe(none));
    // An array has no keys to look up, and must read as the empty user instead of failing.
    EXPECT_EQ(describe(ChatUser::fromJson(Json::array(), false)), describe(none));
}

} // namespace
