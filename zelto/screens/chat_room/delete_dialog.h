#pragma once
// The question asked before messages are deleted: only from the user's own
// view ("me") or for everyone in the conversation ("all"). Messages that
// cannot be deleted are left out first; "for everyone" is offered only when
// every remaining message still allows it by the server's clock, and the
// explanation names the rule that applies.
//
// Children for widget tests: "delete-dialog", "delete-title",
// "delete-explanation", and the buttons "delete-all", "delete-me",
// "delete-cancel".

#include "zelto/core/models/message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace zelto {

// What the dialog offers for a selection, decided before it is shown.
struct DeleteChoice {
    QList<Message> kept;      // the messages that can be deleted
    bool everyone = false;    // every kept message may be deleted for everyone
    bool ownTooOld = false;   // an own message is past the window (and not everyone)
    QString title;
    QString explanation;      // empty: none

    // Reads the policy (and the server's clock) once.
    static DeleteChoice of(const QList<Message> &messages);
};

// Asks how to delete `messages`: "all", "me", or none when nothing can be
// deleted (no dialog) or the user cancelled.
QCoro::Task<std::optional<QString>> showDeleteMessagesDialog(QWidget *context, QList<Message> messages);

} // namespace zelto
