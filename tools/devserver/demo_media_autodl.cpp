/*
 * Answers the demo's reads and saves of the media download rules, and puts the same summary into
 * the bootstrap answer. demoMediaAutodl() chooses by action; a save runs through autodlSet(),
 * which changes the one static state behind autodl(), so the next summary shows the change
 * whichever way it is asked for.
 */
#include "tools/devserver/demo_media_autodl.h"
#include "tools/devserver/demo_replies.h"
#include "tools/devserver/demo_room.h"

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

struct AutodlState {
    Json global = {{"mobile", Json::array({"photo"})},
                   {"wifi", Json::array({"photo", "audio", "video", "document"})},
                   {"roaming", Json::array()}};
    Json conversations = {{std::to_string(DemoRoom::kKindsId), "off"}};
};

AutodlState &autodl() {
    static AutodlState s;
    return s;
}

Json autodlSummary() { return Json{{"global", autodl().global}, {"conversations", autodl().conversations}}; }

// Keeps only the four known kinds, in the order given: "photo,,gif" gives ["photo"], and an empty
// text gives an empty array.
Json kindsOf(const QString &joined) {
    Json out = Json::array();
    for (const QString &k : joined.split(u',', Qt::SkipEmptyParts))
        if (k == u"photo" || k == u"audio" || k == u"video" || k == u"document") out.push_back(k.toStdString());
    return out;
}

FakeResponse autodlSet(const RecordedRequest &r) {
    if (qEnvironmentVariableIntValue("ZELTO_DEMO_AUTODL_REFUSE") == 1)
        return FakeResponse::json(Json{{"ok", false}, {"message", "A política de mídia está bloqueada nesta demonstração."}});
    const QString scope = formField(r, "scope");
    if (scope == u"global") {
        // Looping over the form's fields tells an absent network from an empty one: an absent
        // network keeps its list, an empty value clears it.
        for (const char *network : {"mobile", "wifi", "roaming"})
            for (const auto &field : r.form)
                if (field.first == QLatin1String(network)) autodl().global[network] = kindsOf(field.second);
        return FakeResponse::json(Json{{"ok", true}, {"summary", autodlSummary()}});
    }
    const qint64 id = formField(r, "conversation_id").toLongLong();
    // toLongLong() gives 0 for a missing or non-numeric id, so such a request ends here too.
    if (scope != u"conversation" || id <= 0)
        return FakeResponse::json(Json{{"ok", false}, {"message", "Invalid scope."}}, 400);
    const QString mode = formField(r, "mode");
    // Any mode other than "on" or "off" removes the conversation's own entry from the summary.
    if (mode == u"on" || mode == u"off") autodl().conversations[std::to_string(id)] = mode.toStdString();
    else autodl().conversations.erase(std::to_string(id));
    return FakeResponse::json(Json{{"ok", true}, {"summary", autodlSummary()}});
}

} // namespace

std::optional<FakeResponse> demoMediaAutodl(const QString &action, const RecordedRequest &request) {
    if (action == u"media_autodl_prefs") return FakeResponse::json(Json{{"ok", true}, {"summary", autodlSummary()}});
    if (action == u"media_autodl_prefs_set") return autodlSet(request);
    return std::nullopt;
}

void addDemoMediaAutodl(Json &bootstrap) { bootstrap["media_autodl_prefs"] = autodlSummary(); }

} // namespace devserver
