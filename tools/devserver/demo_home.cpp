/*
 * Answers the badge counters itself and passes every other request to the `next` handler, then
 * adds a badge key to matching entries of a menu answer on its way back. While the token is empty,
 * counter reads get 401 whatever header they carry.
 */
#include "tools/devserver/demo_home.h"

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;

namespace {
// The menu entries that carry a counter, by key.
const std::pair<const char *, const char *> kBadgeKeys[] = {{"tasks", "tasks_open"}, {"purchases", "purchases_pending"}};
} // namespace

FakeResponse DemoHome::revave(const RecordedRequest &request, const Next &next) {
    const bool authorized = !token_.isEmpty() && request.header("Authorization") == "Bearer " + token_.toUtf8();
    if (request.method == QLatin1String("GET") && request.path == QLatin1String("/api/mobile/menu_badges.php")) {
        if (!authorized) return FakeResponse::json(Json{{"ok", false}, {"error", "unauthorized"}}, 401);
        ++reads_;
        // The read count is raised first, so successive reads give tasks_open 4, 5, 3, 4 and so
        // on.
        return FakeResponse::json(
            Json{{"ok", true}, {"counters", Json{{"tasks_open", 3 + reads_ % 3}, {"purchases_pending", 1}}}});
    }
    FakeResponse answer = next(request);
    const bool menu = request.path == QLatin1String("/api/mobile/zelto_rail.php") ||
                      request.path == QLatin1String("/api/mobile/menu.php");
    if (!menu || answer.status != 200) return answer;
    Json body = Json::parse(answer.body.toStdString(), nullptr, false);
    // A body that fails to parse becomes a discarded value, which is no object, so it goes out
    // unchanged like a menu without sections.
    if (!body.is_object() || !body.contains("sections") || !body["sections"].is_array()) return answer;
    for (Json &section : body["sections"]) {
        if (!section.is_object() || !section.contains("items") || !section["items"].is_array()) continue;
        for (Json &item : section["items"])
            for (const auto &[key, badge] : kBadgeKeys)
                if (item.is_object() && item.value("key", "") == key) item["badge_key"] = badge;
    }
    FakeResponse out = FakeResponse::json(body, answer.status);
    // The body is rebuilt, so the handler's own headers have to be carried over.
    out.headers = answer.headers;
    return out;
}

} // namespace devserver
