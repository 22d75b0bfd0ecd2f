/*
 * Loads and saves one preference document through the GET and POST helpers of Api, passing both
 * answers through the same refusal check, so a caller gets a document or an exception and needs no
 * check of "ok"; the permission coroutines finish at once.
 */
#include "zelto/core/account_notify_backend.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"

namespace zelto {

namespace {

// A 2xx answer holding "ok": false is a refusal, not the document.
const Json &prefsDocument(const Json &answer) {
    // The status is 200 because the HTTP exchange itself succeeded. The answer travels along as
    // the body, so code() can still read its "error" or "reason".
    if (answerRefused(answer)) throw ApiException(200, asStr(json_fields::at(answer, "message")), answer);
    return answer;
}

} // namespace

QCoro::Task<Json> ZeltoAccountNotifyBackend::prefs() {
    Api::GetOptions options;
    options.query = Json{{"ui_lang", AppLang::apiLang().toStdString()}};
    auto request = Api::I().revaveGet(kPath, std::move(options));
    co_return prefsDocument(co_await std::move(request));
}

QCoro::Task<Json> ZeltoAccountNotifyBackend::savePrefs(Json changes, QString lang) {
    Api::PostOptions options;
    Json body = Json::object();
    body["changes"] = std::move(changes);
    body["lang"] = lang.toStdString();
    options.json = std::move(body);
    auto request = Api::I().revavePost(kPath, std::move(options));
    co_return prefsDocument(co_await std::move(request));
}

QCoro::Task<std::optional<QString>> zeltoPushPermission() { co_return std::nullopt; }

QCoro::Task<void> zeltoRequestPushPermission() { co_return; }

} // namespace zelto
