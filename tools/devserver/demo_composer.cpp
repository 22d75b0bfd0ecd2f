/*
 * Answers two composer actions from the demo workspace's JSON and returns none for others, so the
 * caller can go on looking. Mention candidates are worked out from the `bootstrap` answer, so they
 * follow the groups and contacts defined there.
 */
#include "tools/devserver/demo_composer.h"
#include "tools/devserver/demo_replies.h"

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;

Json demoAgent() { return Json{{"id", 90}, {"name", "TIVRA Assistant"}, {"is_agent", true}, {"is_bot", true}}; }

// The members of a demo conversation besides the demo user.
Json peopleOf(qint64 id, const Json &bootstrap) {
    Json contacts = bootstrap.value("contacts", Json::array());
    Json out = Json::array();
    // Gives null for an id that is not among the contacts; the callers below leave such members
    // out.
    const auto byId = [&contacts](qint64 user) -> Json {
        for (const Json &c : contacts)
            if (c.is_object() && c.value("id", Json(0)) == user) return c;
        return Json();
    };
    // Groups are searched first, and a match ends the search even when no member is found. Only
    // then is the id tried as a one-to-one conversation, whose sole other member is
    // `other_user_id`.
    for (const Json &g : bootstrap.value("groups", Json::array()))
        if (g.is_object() && g.value("conversation_id", Json(0)) == id) {
            for (const Json &m : g.value("member_ids", Json::array()))
                if (m.is_number_integer() && m.get<qint64>() != 1)
                    if (Json c = byId(m.get<qint64>()); !c.is_null()) out.push_back(c);
            return out;
        }
    for (const Json &c : bootstrap.value("conversations", Json::array()))
        if (c.is_object() && c.value("id", Json(0)) == id)
            if (Json u = byId(c.value("other_user_id", qint64(0))); !u.is_null()) out.push_back(u);
    return out;
}

} // namespace

std::optional<FakeResponse> demoComposer(const QString &action, const testing_support::RecordedRequest &request,
                                         const Json &workspace) {
    if (action == QLatin1String("mention_candidates")) {
        const qint64 id = formField(request, "conversation_id").toLongLong();
        // `workspace` is const, so operator[] cannot add a missing key: `chat`, `actions` and
        // `bootstrap` must all be there.
        const Json &bootstrap = workspace["chat"]["actions"]["bootstrap"];
        Json agents = Json::array({demoAgent()});
        Json people = peopleOf(id, bootstrap);
        // In this group contact 4 is added to the agents and stays in the people, so a client has
        // to cope with the same id in both lists.
        if (id == 201)
            for (const Json &p : people)
                if (p.value("id", Json(0)) == 4) agents.push_back(p);
        return FakeResponse::json(Json{{"ok", true}, {"people", people}, {"agents", agents}});
    }
    if (action == QLatin1String("translate_text")) {
        const QString text = formField(request, "text").trimmed();
        const QString target = formField(request, "target_lang");
        if (text.isEmpty()) return FakeResponse::json(Json{{"ok", false}, {"message", "Nothing to translate."}}, 422);
        // With target "ja" and text "Hello" the result is "[ja] Hello".
        const QString out = QStringLiteral("[%1] %2").arg(target, text);
        FakeResponse r = FakeResponse::json(Json{{"ok", true}, {"translated_text", out.toStdString()}});
        r.delay = std::chrono::milliseconds(400);
        return r;
    }
    return std::nullopt;
}

} // namespace devserver
