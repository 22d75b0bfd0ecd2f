#pragma once
// Sending what the composer holds. Send hands the message to a send job and
// the page closes: the job waits 6 s behind an undo bar (Undo brings the
// message back in a new page), then delivers it as one multipart send whose
// files stream from disk, reports the outcome in snack bars (a failure
// offers to open the message again) and offers to save the first new
// recipient as a contact. A job outlives its page and is refused, when it
// starts or when it delivers, if the mailbox or the sign-in changed since
// Send. Several jobs may wait at once; quitting delivers the waiting ones at
// once and waits for them, and saves the pending drafts of open pages.
// Without a snack-bar host the message goes at once, the page showing the
// upload's progress. Schedule asks for a time and hands the message, without
// its files, to the service's scheduled sending.
//
// Children for widget tests: the footer's "ormail-compose-attach" and
// "ormail-compose-schedule"; the attachment chips of compose_attachments.h.
// Snack bars: the undo bar "ormail-send-undo", the failure bar
// "ormail-send-failed" and the contact offer "ormail-send-contact", each with
// its action button named after it plus "-action"; the other notices are the
// kit's toasts. A bar still waiting for the user about a message (Undo,
// Open) is not taken away by another job: a failure bar waits behind it, the
// other notices give way to it, and a new job's undo bar that hides a failure
// bar brings it back when it goes.

#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/widgets/recipient_field.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <vector>

namespace framework {
class ToastHost;
}

namespace ormail_kit {

class ComposeScreen;

inline constexpr framework::Duration kUndoWindow{6000};
inline constexpr framework::Duration kSendDrainBound{30000};

// Plugs the draft autosave, the attachments, Send and Schedule into `page`.
void installComposeFlows(ComposeScreen *page);

// The text after "Failed to send: " of an immediate send that failed.
QString _sendError(const L &l, std::exception_ptr failure);

// After a delivered send: offers, on `host`, to save the first of
// `recipients` who is neither the signed-in mailbox nor a saved contact.
QCoro::Task<void> _offerAddContacts(std::vector<Recipient> recipients, QPointer<framework::ToastHost> host, L l);

// Send jobs waiting for their undo window or delivering now.
int pendingSendJobs();
// Every waiting job delivers at once, and a nested event loop waits until
// every delivery ended or `bound` passed; true when all ended.
bool drainSendJobsForShutdown(framework::Duration bound = kSendDrainBound);
// What quitting runs: the same, while every open page also makes at once the
// draft save still pending and ends the one under way.
bool drainComposeForShutdown(framework::Duration bound = kSendDrainBound);

} // namespace ormail_kit
