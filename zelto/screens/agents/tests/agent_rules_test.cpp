// Who counts as an AI agent, and the agents list: conversations newest
// first, then the agents not talked to, filtered by the search text.

#include "zelto/screens/agents/agent_rules.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// The flags are copied first and id and name written over them, so a case's flags can add fields
// but never change which user this is.
ChatUser agentUser(qint64 id, const char *name, Json flags = Json::object()) {
    Json m = flags;
    m["id"] = id;
    m["name"] = name;
    return ChatUser::fromJson(m, false);
}

// With the defaults this is a direct chat with an empty source. Every conversation built here has
// the preview "hello there", which the search for "there" below relies on.
Conversation agentChat(qint64 id, const ChatUser &other, const char *at, const char *source = "", const char *type = "direct") {
    return Conversation::fromJson(Json{{"id", id}, {"type", type}, {"source", source}, {"name", other.name.toStdString()},
                                       {"other_user", other.toJson()}, {"other_user_id", other.id},
                                       {"last_message_at", at}, {"last_message_preview", "hello there"}});
}

TEST(AgentRules, FlagCombinations) {
    // An entry has three states: nullopt means that user 7 is not in the directory, an empty
    // object that the user is listed without flags, and anything else that the listing has flags
    // of its own.
    struct FlagCase {
        const char *name;
        Json user;
        std::optional<Json> entry;  // the directory's user with the same id
        bool want;
    };
    // The rows pin an order of precedence. A call test or phone relay mark on either side rules
    // the user out, then the entry's is_ai_agent beats the user's, and the user's is_ai_agent
    // beats is_agent. With no flags at all, being listed is enough. The relay mark given as the
    // string "1" has to count as set.
    const std::vector<FlagCase> cases = {
        {"no flags, not in the directory", Json::object(), std::nullopt, false},
        {"no flags, in the directory", Json::object(), Json::object(), true},
        {"is_agent alone", Json{{"is_agent", true}}, std::nullopt, true},
        {"is_ai_agent true", Json{{"is_ai_agent", true}}, std::nullopt, true},
        {"is_ai_agent false beats is_agent", Json{{"is_ai_agent", false}, {"is_agent", true}}, std::nullopt, false},
        {"entry's is_ai_agent false beats the user's true", Json{{"is_ai_agent", true}}, Json{{"is_ai_agent", false}}, false},
        {"entry's is_ai_agent true", Json::object(), Json{{"is_ai_agent", true}}, true},
        {"call test", Json{{"is_ai_agent", true}, {"is_call_test", true}}, std::nullopt, false},
        {"phone relay", Json{{"is_agent", true}, {"is_phone_relay", true}}, std::nullopt, false},
        {"entry is a call test", Json{{"is_ai_agent", true}}, Json{{"is_call_test", true}}, false},
        {"entry is a phone relay", Json{{"is_agent", true}}, Json{{"is_phone_relay", "1"}}, false},
    };
    for (const FlagCase &c : cases) {
        // All cases share one EXPECT line, so the name is what tells a failing row apart.
        SCOPED_TRACE(c.name);
        AgentDirectory directory;
        if (c.entry) directory << agentUser(7, "Entry", *c.entry);
        // User 8 is in the directory in every case, so the lookup has to match by id: this entry's
        // false must not decide for user 7.
        directory << agentUser(8, "Someone else", Json{{"is_ai_agent", false}});
        EXPECT_EQ(isAiDirectoryUser(agentUser(7, "User", c.user), directory), c.want);
    }

    // The same bot passes or fails by the conversation alone: it must be direct and have an empty
    // source. The time "x" is no date, as this check does not depend on one.
    const ChatUser bot = agentUser(7, "Bot", Json{{"is_ai_agent", true}});
    const AgentDirectory none;
    EXPECT_TRUE(isAgentConversation(agentChat(1, bot, "x"), none));
    EXPECT_FALSE(isAgentConversation(agentChat(1, bot, "x", "site"), none));
    EXPECT_FALSE(isAgentConversation(agentChat(1, bot, "x", "context"), none));
    EXPECT_FALSE(isAgentConversation(agentChat(1, bot, "x", "", "group"), none));
    // A direct conversation without another user has to give false, not fail.
    EXPECT_FALSE(isAgentConversation(Conversation::fromJson(Json{{"id", 1}, {"type", "direct"}}), none));
}

TEST(AgentRules, ConversationsFirstThenAgentsWithoutOne) {
    const ChatUser ada = agentUser(1, "Ada", Json{{"is_ai_agent", true}});
    // bea has no flags and counts as an agent only by being in the agents list.
    const ChatUser bea = agentUser(2, "bea");
    const ChatUser cid = agentUser(3, "Cid", Json{{"agent_specialty", "Sales"}});
    const ChatUser dan = agentUser(4, "Dan");
    const ChatUser relay = agentUser(5, "Relay", Json{{"is_phone_relay", true}});
    const ChatUser person = agentUser(6, "Person");
    // The contacts list names Dan as no agent: he is never one.
    const QList<ChatUser> contacts = {agentUser(4, "Dan", Json{{"is_ai_agent", false}}), person, relay};
    const QList<ChatUser> agents = {ada, bea, cid, dan};
    // Of the five, 12 drops out for its source, 13 because Person is no agent and 14 because of
    // Dan's entry in the contacts. That leaves 11 from 3 January before 10 from 1 January, though
    // they are given the other way round.
    const QList<Conversation> conversations = {
        agentChat(10, ada, "2026-01-01 10:00:00"), agentChat(11, cid, "2026-01-03 10:00:00"),
        agentChat(12, ada, "2026-01-02 10:00:00", "site"), agentChat(13, person, "2026-01-04 10:00:00"),
        agentChat(14, dan, "2026-01-05 10:00:00")};

    AgentRows rows = agentRows(agents, contacts, conversations, {});
    // ASSERT stops the test here on a wrong size, as the indexing below would otherwise read past
    // the end.
    ASSERT_EQ(rows.conversations.size(), 2);
    EXPECT_EQ(rows.conversations[0].id, 11);
    EXPECT_EQ(rows.conversations[1].id, 10);
    ASSERT_EQ(rows.agents.size(), 1);  // Ada and Cid have conversations; Dan and the relay are no agents
    EXPECT_EQ(rows.agents[0].name, "bea");

    // A filter that hides Ada's conversation still keeps her out of the agents.
    rows = agentRows(agents, contacts, conversations, QStringLiteral("cid"));
    ASSERT_EQ(rows.conversations.size(), 1);
    EXPECT_EQ(rows.conversations[0].id, 11);
    EXPECT_TRUE(rows.agents.isEmpty());
    // No name contains "there", so both conversations can only match by their preview.
    rows = agentRows(agents, contacts, conversations, QStringLiteral("there"));  // the preview
    EXPECT_EQ(rows.conversations.size(), 2);
    rows = agentRows(agents, contacts, conversations, QStringLiteral("zzz"));
    EXPECT_TRUE(rows.empty());

    // Names sort in plain code-unit order: upper case first.
    rows = agentRows({bea, agentUser(9, "Zed", Json{{"is_agent", true}})}, {}, {}, {});
    ASSERT_EQ(rows.agents.size(), 2);
    // 'Z' is 0x5A and 'b' is 0x62, so Zed comes before bea; an order that ignores case would put
    // bea first.
    EXPECT_EQ(rows.agents[0].name, "Zed");
}

} // namespace
} // namespace zelto::test
