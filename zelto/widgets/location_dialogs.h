#pragma once
// The choice dialog of location access (LocationAccess::Question): a blue
// icon, the title, the message, "Not now" (false) and the confirm button
// (true); closing it any other way answers false.
//
// Children for widget tests: "loc-ask" (the content), "loc-ask-title",
// "loc-ask-message", "loc-ask-not-now", "loc-ask-confirm".

#include "zelto/core/precise_location.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace zelto {

// The dialog's content, as it is shown (also for the screenshot tool).
QWidget *buildLocationQuestion(const LocationAccess::Question &question, int width = 360);
// Shows the dialog over `context`; false when the context is gone.
QCoro::Task<bool> askLocationChoice(QPointer<QWidget> context, LocationAccess::Question question);
// The company's connection-location notice over `context`; finishes when closed.
QCoro::Task<void> showConnectionLocationNotice(QWidget *context, int intervalMin, int retentionDays);
// Makes askLocationChoice the dialog of LocationAccess, and the notice above
// (over the root navigator) the one of ConnectionLocation.
void installLocationDialogs();

} // namespace zelto
