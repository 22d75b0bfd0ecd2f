#pragma once
// The chat actions of the personal-contact screens. Every one carries the
// interface language ("ui_lang") after its own fields, and a 2xx answer that
// is no acceptance (an "ok" of false, or a page that is not JSON, such as a
// proxy's error page) fails like any refusal, so no caller reports it as done.

#include "zelto/core/api.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zelto {

// Sends `action` with `fields` and "ui_lang"; the reply map. Throws
// ApiException for refusals, also those of a 2xx answer (status 200, the
// reply's message, else its error, else a general text).
QCoro::Task<Json> contactCall(QString action, Json fields = Json::object());

// Throws the ApiException contactCall throws for a 2xx reply that is no
// acceptance ("ok" false, or not JSON); nothing for any other reply.
void throwIfNotAccepted(const Json &reply);

// The text to show for a failed contact call: the server's message, or a
// general text when the answer was a page rather than a reply.
QString contactFailureText(const ApiException &error);

} // namespace zelto
