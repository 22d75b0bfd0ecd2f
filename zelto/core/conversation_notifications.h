#pragma once
// Shown notifications of a conversation.

#include <QCoro/QCoroTask>
#include <QtGlobal>

namespace zelto {

// Withdraws a shown notification of the conversation; this build shows none,
// so it completes at once.
QCoro::Task<void> cancelConversationNotification(qint64 conversationId);

} // namespace zelto
