#include "zelto/core/conversation_notifications.h"

#include "platform/notifications.h"

namespace zelto {

QCoro::Task<void> cancelConversationNotification(qint64 conversationId) {
    // The desktop notifier shows a conversation's notification under the conversation's id.
    auto cancel = platform::Notifications::I().cancel(conversationId);
    co_await std::move(cancel);
}

} // namespace zelto
