#pragma once
// Which users and conversations of the company directory are AI agents, and
// the agents screen's list: the conversations with agents, newest first,
// then the agents the user has not talked to yet.

#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/conversation.h"

#include <QList>

namespace zelto {

// Users by id, later ones replacing earlier ones with the same id.
using AgentDirectory = QList<ChatUser>;

// Call-test users and phone relays never; a user or directory entry flagged
// "is_ai_agent" false never; flagged true always; otherwise a user with
// "is_agent" or one the directory holds.
bool isAiDirectoryUser(const ChatUser &user, const AgentDirectory &directory);
// A direct conversation (not website, not business context) whose other user
// is an AI directory user.
bool isAgentConversation(const Conversation &conversation, const AgentDirectory &directory);

// The engine's agents, then the contacts with an "is_ai_agent" value or
// flagged "is_agent" or "is_phone_relay".
AgentDirectory agentDirectory(const QList<ChatUser> &agents, const QList<ChatUser> &contacts);

struct AgentRows {
    QList<Conversation> conversations;  // shown conversations, newest first
    QList<ChatUser> agents;             // shown agents without a conversation, by name
    bool empty() const { return conversations.isEmpty() && agents.isEmpty(); }
};

// `filter` is lower-cased and trimmed already; empty shows everything. An
// agent with a conversation is left out even when the filter hides that
// conversation.
AgentRows agentRows(const QList<ChatUser> &agents, const QList<ChatUser> &contacts,
                    const QList<Conversation> &conversations, const QString &filter);

} // namespace zelto
