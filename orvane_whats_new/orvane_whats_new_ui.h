#pragma once
// The screens' side of the what's-new controller: offering due notes over a
// screen, and showing a list of releases in the release dialog.

#include "orvane_whats_new/orvane_whats_new.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace orvane_whats_new {

// Checks and, when notes are due, shows them over `context` and then records
// the running version as seen; true when the dialog was shown. A decision
// without notes (first install, opted out, nothing new) records the version
// too. A failing check throws and marks nothing, and a context gone before
// the notes show marks nothing either: the next run tries again.
QCoro::Task<bool> maybeShow(OrvaneWhatsNew &controller, QWidget *context);

// Shows the releases in the dialog over `context` and stores the opt-out
// when the user ticked the box.
QCoro::Task<void> show(OrvaneWhatsNew &controller, QWidget *context, QList<WhatsNewRelease> releases);

} // namespace orvane_whats_new
