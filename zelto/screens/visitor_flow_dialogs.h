#pragma once
// The asking forms of the visitor-flow operations: each confirms with the
// shared dialog, runs the engine's operation and toasts its success.

#include "zelto/core/models/conversation.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace zelto {

// Leaves the conversation's service group; true when the user confirmed and left.
QCoro::Task<bool> confirmAndLeaveExternal(QWidget *context, Conversation conversation);
// Deletes the conversation for everyone; true when the user confirmed and it was deleted.
QCoro::Task<bool> confirmAndDeleteConversation(QWidget *context, Conversation conversation);

} // namespace zelto
