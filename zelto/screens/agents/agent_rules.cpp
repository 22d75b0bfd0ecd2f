/*
 * Decides who counts as an AI agent and builds the agents screen's rows from that. agentRows first
 * merges agents and contacts into a directory, then tests each conversation and each directory
 * entry against it. The tests look up the user's own record and the directory's record by id,
 * since either may carry the deciding flag.
 */
#include "zelto/screens/agents/agent_rules.h"

#include <QSet>

#include <algorithm>

namespace zelto {

namespace {

// The pointer points into the directory's own storage, so it holds only until the directory is
// changed.
const ChatUser *entryOf(const AgentDirectory &directory, qint64 id) {
    for (const ChatUser &u : directory)
        if (u.id == id) return &u;
    return nullptr;
}

// A replaced user keeps the place of the earlier entry; a new id goes to the end.
void put(AgentDirectory &directory, const ChatUser &user) {
    for (ChatUser &u : directory)
        if (u.id == user.id) {
            u = user;
            return;
        }
    directory << user;
}

} // namespace

bool isAiDirectoryUser(const ChatUser &user, const AgentDirectory &directory) {
    const ChatUser *entry = entryOf(directory, user.id);
    if (user.isCallTest || user.isPhoneRelay || (entry && (entry->isCallTest || entry->isPhoneRelay))) return false;
    // isAiAgent may be unset, and an unset value does not equal false, so only an explicit false
    // rejects here.
    if (user.isAiAgent == false || (entry && entry->isAiAgent == false)) return false;
    if (user.isAiAgent == true) return true;
    if (entry && entry->isAiAgent) return *entry->isAiAgent;
    return user.isAgent || entry;
}

bool isAgentConversation(const Conversation &conversation, const AgentDirectory &directory) {
    if (conversation.isGroup() || conversation.isSite() || conversation.isContext() || !conversation.otherUser) return false;
    return isAiDirectoryUser(*conversation.otherUser, directory);
}

AgentDirectory agentDirectory(const QList<ChatUser> &agents, const QList<ChatUser> &contacts) {
    AgentDirectory directory;
    for (const ChatUser &u : agents) put(directory, u);
    // Phone relays are added although they are no agents: their entry makes isAiDirectoryUser
    // reject the same id elsewhere.
    for (const ChatUser &u : contacts)
        if (u.isAiAgent.has_value() || u.isAgent || u.isPhoneRelay) put(directory, u);
    return directory;
}

AgentRows agentRows(const QList<ChatUser> &agents, const QList<ChatUser> &contacts,
                    const QList<Conversation> &conversations, const QString &filter) {
    const AgentDirectory directory = agentDirectory(agents, contacts);
    QList<Conversation> agentConversations;
    for (const Conversation &c : conversations)
        if (isAgentConversation(c, directory)) agentConversations << c;
    // Conversations with equal times keep the order they came in.
    std::stable_sort(agentConversations.begin(), agentConversations.end(),
                     [](const Conversation &a, const Conversation &b) { return a.lastMessageAt > b.lastMessageAt; });
    // Collected before the filter is applied, so an agent whose conversation is filtered out does
    // not reappear as not yet talked to.
    QSet<qint64> talkedTo;
    for (const Conversation &c : agentConversations) talkedTo.insert(c.otherUser->id);

    AgentRows rows;
    for (const Conversation &c : agentConversations)
        if (filter.isEmpty() || c.displayName().toLower().contains(filter) ||
            c.lastMessagePreview.toLower().contains(filter))
            rows.conversations << c;
    // Directory entries are tested again because relays and contacts flagged false are in it too.
    for (const ChatUser &u : directory)
        if (isAiDirectoryUser(u, directory) && !talkedTo.contains(u.id) &&
            (filter.isEmpty() || u.name.toLower().contains(filter)))
            rows.agents << u;
    std::stable_sort(rows.agents.begin(), rows.agents.end(),
                     [](const ChatUser &a, const ChatUser &b) { return a.name < b.name; });
    return rows;
}

} // namespace zelto
