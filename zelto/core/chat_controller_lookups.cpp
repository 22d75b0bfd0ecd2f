// The engine's small lookups: the signed-in user, conversations and users by
// id, muted and shown conversations, the focused desktop panel and the
// per-conversation message lists.

#include "zelto/core/chat_controller.h"

#include "zelto/core/session.h"

#include "framework/task.h"

namespace zelto {

// Answers small questions from state held in the session and the controller's lists, mostly by
// scanning them for an id. The lookups return copies, or nothing when no entry matches; me gives a
// default user when nobody is signed in. setFocusedPanel and messagesFor are the ones that change
// state.
ChatUser ChatController::me() const {
    if (const auto &u = Session::I().user()) return *u;
    return ChatUser{};
}

// The first match wins, so an entry in conversations hides one with the same id in the other
// lists. A group is converted only when it matches.
std::optional<Conversation> ChatController::conversation(qint64 id) const {
    for (const Conversation &c : conversations.value())
        if (c.id == id) return c;
    for (const Conversation &c : contextConversations.value())
        if (c.id == id) return c;
    for (const GroupItem &g : groups.value())
        if (g.id() == id) return g.toConversation();
    return std::nullopt;
}

// The three user lists come first; the other party of a conversation is the fallback for people in
// none of them.
std::optional<ChatUser> ChatController::knownUser(qint64 id) const {
    for (const auto *list : {&contacts.value(), &agents.value(), &personalContacts.value()})
        for (const ChatUser &u : *list)
            if (u.id == id) return u;
    for (const Conversation &c : conversations.value())
        if (c.otherUser && c.otherUser->id == id) return c.otherUser;
    return std::nullopt;
}

bool ChatController::isMuted(qint64 id) const {
    if (mutedIds.value().contains(id)) return true;
    const auto c = conversation(id);
    return c && c->muted;
}

// Setting the same panel again does nothing. The new id is stored before canMarkRead is asked, and
// a sync starts only for unread messages.
void ChatController::setFocusedPanel(std::optional<qint64> id) {
    if (id == focusedPanelId) return;
    focusedPanelId = id;
    if (!id || !canMarkRead(*id)) return;
    const auto c = conversation(*id);
    if (c && c->unreadCount > 0) startSyncConversation(*id, true);
}

// A missing list is created empty, so callers that must not create one ask hasMessageList first.
// The shared pointer keeps the list alive for its holder even if the map lets go of it.
std::shared_ptr<ChatController::MessageList> ChatController::messagesFor(qint64 conversationId) {
    auto &slot = messageLists_[conversationId];
    if (!slot) slot = std::make_shared<MessageList>();
    return slot;
}

} // namespace zelto
