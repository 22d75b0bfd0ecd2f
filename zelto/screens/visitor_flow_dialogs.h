#pragma once
// The asking forms of the visitor-flow operations: each confirms with the
// shared dialog, runs the engine's operation and toasts its success.

#include "zelto/core/models/conversation.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zelto {

// Leaves the conversation's service group; true when the user confirmed and left.
QCoro::Task<bool> confirmAndLeaveExternal(QWidget *context, Conversation conversation);
// Deletes the conversation for everyone; true when the user confirmed and it was deleted.
QCoro::Task<bool> confirmAndDeleteConversation(QWidget *context, Conversation conversation);

// The hand-off sheet: says that the conversation goes back to the team
// without an assignee and, when the user goes ahead, transfers it through the
// engine (which refreshes the lists). Completes when the sheet has closed and
// the transfer has run. Children: "site-transfer-sheet", "site-transfer-text",
// "site-transfer-cancel", "site-transfer-confirm".
QCoro::Task<void> showSiteTransfer(QWidget *context, Conversation conversation);

// The visitor menu of a website or portal conversation, titled with its
// name and anchored at `anchor` (a popover on a wide window, else a bottom
// sheet): leave the service group (when canLeaveExternal), archive it while
// open or reopen its closed thread, delete it (when the user may). Runs the
// chosen step; after a leave or delete that went through, closes the page
// showing `context` when its navigator can. `openConversation` is what a
// step that leads to another conversation opens it with. Completes when the
// step has finished.
QCoro::Task<void> showSiteMoreMenu(QWidget *context, Conversation conversation, QPointer<QWidget> anchor,
                                   std::function<void(qint64)> openConversation);

} // namespace zelto
