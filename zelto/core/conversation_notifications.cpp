#include "zelto/core/conversation_notifications.h"

namespace zelto {

QCoro::Task<void> cancelConversationNotification(qint64 conversationId) {
    Q_UNUSED(conversationId);
    co_return;
}

} // namespace zelto
