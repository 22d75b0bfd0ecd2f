/*
 * Decides its answer from the request and two environment variables alone, so nothing is
 * remembered between calls. A path with another ending, or a method other than GET and POST,
 * yields none.
 */
#include "tools/devserver/demo_account.h"

namespace devserver {

using testing_support::FakeResponse;
using Json = nlohmann::ordered_json;

namespace {

// Both codes count as Japanese; any other value, or no ui_lang, gives the English text.
bool japanese(const testing_support::RecordedRequest &request) {
    const QString lang = request.queryValue(QStringLiteral("ui_lang"));
    return lang == u"jp" || lang == u"ja";
}

} // namespace

std::optional<FakeResponse> demoAccountDeletion(const testing_support::RecordedRequest &request) {
    if (!request.path.endsWith(QLatin1String("/api/mobile/zelto_account.php"))) return std::nullopt;
    if (request.method == u"GET") {
        // Read again on each request; an unset or non-numeric variable counts as 0.
        if (qEnvironmentVariableIntValue("ZELTO_DEMO_ACCOUNT_KEEP") == 1)
            return FakeResponse::json(Json{
                {"ok", true},
                {"can_delete", false},
                {"message", japanese(request) ? "会社の唯一の管理者は、先に別の管理者を指名してください。"
                                              : "You are the company's only administrator: name another one first."}});
        return FakeResponse::json(Json{{"ok", true}, {"can_delete", true}});
    }
    if (request.method != u"POST") return std::nullopt;
    // A POST without JSON becomes an empty object, so it fails the check below with a 400.
    const Json body = request.json.value_or(Json::object());
    if (body.value("action", "") != "delete" || body.value("confirm", "") != "DELETE")
        return FakeResponse::json(Json{{"ok", false}, {"message", "Unknown request."}}, 400);
    // Checked after the body, so a malformed request gets 400 even while refusal is switched on.
    if (qEnvironmentVariableIntValue("ZELTO_DEMO_ACCOUNT_REFUSE") == 1)
        return FakeResponse::json(Json{{"ok", false}, {"message", "The account could not be deleted now."}}, 409);
    return FakeResponse::json(Json{{"ok", true}});
}

} // namespace devserver
