#pragma once
// The visitor menu of a website or portal conversation and the asking forms
// of its steps: each confirms with the shared dialog, runs the engine's
// operation and toasts its success. The sheets it opens are in
// visitor_sheets.h.

#include "zelto/core/models/conversation.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/screens/visitor_sheets.h"
#include "zelto/widgets/adaptive_menu.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zelto {

// Leaves the conversation's service group; true when the user confirmed and left.
QCoro::Task<bool> confirmAndLeaveExternal(QWidget *context, Conversation conversation);
// Deletes the conversation for everyone; true when the user confirmed and it was deleted.
QCoro::Task<bool> confirmAndDeleteConversation(QWidget *context, Conversation conversation);

// The entries of the visitor menu of `c`, in order: the client's profile and
// lead, a group, the transcript, a task (with the permission), the two tags
// (ticked and answering "unmark" for the visitor's kind), leave (when
// canLeaveExternal), archive while open or reopen a closed thread, delete
// (when `mayDelete`).
QList<MenuEntry> siteMoreEntries(const Conversation &c, const SiteMenuFacts &facts, bool mayDelete);

// The visitor menu, titled with the conversation's name and anchored at
// `anchor` (a popover on a wide window, else a bottom sheet). First asks the
// server what the user may do ("website_profile"; a failure offers the
// entries that need no permission), then runs the chosen step; after a leave
// or delete that went through, closes the page showing `context` when its
// navigator can. The profile and group sheets open conversations with
// `openConversation`. Completes when the step has finished.
QCoro::Task<void> showSiteMoreMenu(QWidget *context, Conversation conversation, QPointer<QWidget> anchor,
                                   std::function<void(qint64)> openConversation);

} // namespace zelto
