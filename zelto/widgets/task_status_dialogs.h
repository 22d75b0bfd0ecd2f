#pragma once
// The dialogs around completing a work task: the confirmation before
// completing, the failure (a toast, or a dialog that offers the task's source)
// and the notice that a linked task completes at its source.
//
// Buttons carry their keys as object names: "task-complete-cancel",
// "task-complete-confirm", "task-open-source", "task-dialog-close".

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace zelto {

// Opens an address outside the application (by default Nav::openExternal,
// which hands only http, https, mailto and tel to the system); tests record here.
using ExternalOpener = std::function<void(const QString &url)>;
void setTaskSourceOpener(ExternalOpener opener);

// The failure as a dialog offering its source when it names one and
// `context` is still shown, else as a toast. Completes when it is closed.
QCoro::Task<void> showTaskStatusError(QWidget *context, std::exception_ptr failure);
// True only when the user confirms.
QCoro::Task<bool> confirmTaskComplete(QWidget *context, QString taskId, QString taskTitle);
// The linked-task notice; its button opens the source address when there is
// one, else runs `openTask`. Completes when it is closed.
QCoro::Task<void> showTaskCompletesAtSource(QWidget *context, QString taskId, QString message,
                                            std::function<void()> openTask, QString sourceUrl, QString taskTitle);

} // namespace zelto
