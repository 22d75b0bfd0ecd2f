#pragma once
// Shown notifications of a conversation.

#include <QCoro/QCoroTask>
#include <QtGlobal>

namespace zelto {

// Withdraws the shown notification of the conversation, if any.
QCoro::Task<void> cancelConversationNotification(qint64 conversationId);

} // namespace zelto
