/*
 * Sends a contact action through the chat API and turns replies that report a refusal into an
 * ApiException, so callers handle both kinds of failure in one catch.
 */
#include "zelto/screens/contacts/contact_calls.h"

#include "zelto/core/answer_checks.h"
#include "zelto/l10n/texts.h"

namespace zelto {

using json_fields::at;
using json_fields::has;

QCoro::Task<Json> contactCall(QString action, Json fields) {
    // Anything but an object is replaced by an empty one, as the language is added by key.
    Json sent = fields.is_object() ? std::move(fields) : Json::object();
    const Json lang = Api::I().langQuery();
    // Written last, so the language wins over a field of the same name.
    for (auto it = lang.begin(); it != lang.end(); ++it) sent[it.key()] = it.value();
    auto call = Api::I().chat(std::move(action), std::move(sent));
    Json reply = co_await std::move(call);
    throwIfNotAccepted(reply);
    co_return reply;
}

void throwIfNotAccepted(const Json &reply) {
    if (has(reply, "_raw")) throw ApiException(200, s(QStringLiteral("toast_could_not_complete")), reply);
    if (!answerRefused(reply)) return;
    // The first text that is not empty is used.
    QString message = asStr(at(reply, "message"));
    if (message.isEmpty()) message = asStr(at(reply, "error"));
    if (message.isEmpty()) message = s(QStringLiteral("toast_could_not_complete"));
    throw ApiException(200, message, reply);
}

QString contactFailureText(const ApiException &error) {
    if (has(error.body, "_raw") && !has(error.body, "message")) return s(QStringLiteral("toast_could_not_complete"));
    return error.toString();
}

} // namespace zelto
