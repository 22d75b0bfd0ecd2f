// What the last replacement of each conversation's message list changed.

#include "zelto/core/chat_controller.h"

namespace zelto {

const MessageListChange *ChatController::messageChange(qint64 conversationId) const {
    const auto it = messageChanges_.constFind(conversationId);
    return it == messageChanges_.constEnd() ? nullptr : &*it;
}

void ChatController::publishMessages(qint64 conversationId, QList<Message> next, MessageListChange::Kind kind,
                                     qsizetype index) {
    auto list = messagesFor(conversationId);
    // The report goes first: the list's listeners read it.
    MessageListChange &change = messageChanges_[conversationId];
    change.kind = kind;
    change.index = index;
    change.before = list->value().constData();
    change.beforeSize = list->value().size();
    change.after = kind == MessageListChange::Kind::Other ? QList<Message>() : next;
    list->force(std::move(next));
}

} // namespace zelto
