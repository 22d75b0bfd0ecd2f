#include "tools/devserver/demo_prefs.h"
#include "tools/devserver/demo_replies.h"

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

struct PrefsState {
    QString globalMode = QStringLiteral("manual");
    Json replyConversations = Json::object();  // id -> {mode, set_by_name, set_at}
    bool translateAuto = false;
    QString translateTarget;
    // id -> {auto, target_lang, send_auto, send_lang}; what Bruno is sent goes out in Portuguese.
    Json translateConversations = Json{{"102", {{"auto", "global"}, {"target_lang", ""}, {"send_auto", true}, {"send_lang", "pt"}}}};
};

PrefsState &prefs() {
    static PrefsState s;
    return s;
}

FakeResponse refusedPrefs(const char *reason, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"reason", reason}, {"message", message}}, 400);
}

Json replySummary() { return Json{{"global", {{"mode", prefs().globalMode.toStdString()}}}, {"conversations", prefs().replyConversations}}; }

// The demo offers the assistant's own answers in no conversation: the demo user's role does not allow it.
Json replyOptions() {
    return Json{{"manual", {{"available", true}, {"reason", ""}, {"message", ""}}},
                {"suggest", {{"available", true}, {"reason", ""}, {"message", ""}}},
                {"agent", {{"available", false}, {"reason", "role"}, {"message", ""}}}};
}

FakeResponse replyAnswer(qint64 conversation) {
    Json body{{"summary", replySummary()}};
    if (conversation > 0) body["options"] = replyOptions();
    return ok(body);
}

FakeResponse replyModeSet(const RecordedRequest &r) {
    const QString scope = formField(r, "scope");
    const QString mode = formField(r, "mode");
    if (scope == QLatin1String("global")) {
        if (mode != QLatin1String("manual") && mode != QLatin1String("suggest"))
            return refusedPrefs("invalid", "Invalid mode.");
        prefs().globalMode = mode;
        return replyAnswer(0);
    }
    const qint64 id = formField(r, "conversation_id").toLongLong();
    if (scope != QLatin1String("conversation") || id <= 0) return refusedPrefs("invalid", "Invalid scope.");
    const std::string key = std::to_string(id);
    if (mode == QLatin1String("global")) {
        prefs().replyConversations.erase(key);
    } else if (mode == QLatin1String("manual") || mode == QLatin1String("suggest")) {
        prefs().replyConversations[key] = {{"mode", mode.toStdString()}, {"set_by_name", "Demo"}, {"set_at", "2026-01-15 19:00:00"}};
    } else if (mode == QLatin1String("agent")) {
        return refusedPrefs("role", "");
    } else {
        return refusedPrefs("invalid", "Invalid mode.");
    }
    return replyAnswer(id);
}

Json translationSummary() {
    return Json{{"global", {{"auto", prefs().translateAuto}, {"target_lang", prefs().translateTarget.toStdString()}}},
                {"conversations", prefs().translateConversations}};
}

FakeResponse translationSet(const RecordedRequest &r) {
    const QString scope = formField(r, "scope");
    const auto given = [&r](const char *name) {
        for (const auto &f : r.form)
            if (f.first == QLatin1String(name)) return true;
        return false;
    };
    if (scope == QLatin1String("global")) {
        if (given("auto")) prefs().translateAuto = formField(r, "auto") == QLatin1String("1");
        if (given("target_lang")) prefs().translateTarget = formField(r, "target_lang");
        return ok(Json{{"summary", translationSummary()}});
    }
    const qint64 id = formField(r, "conversation_id").toLongLong();
    if (scope != QLatin1String("conversation") || id <= 0) return refusedPrefs("invalid", "Invalid scope.");
    Json &c = prefs().translateConversations[std::to_string(id)];
    if (!c.is_object()) c = {{"auto", "global"}, {"target_lang", ""}, {"send_auto", false}, {"send_lang", ""}};
    if (given("auto")) c["auto"] = formField(r, "auto").toStdString();
    if (given("target_lang")) c["target_lang"] = formField(r, "target_lang").toStdString();
    if (given("send_auto")) c["send_auto"] = formField(r, "send_auto") == QLatin1String("1");
    if (given("send_lang")) c["send_lang"] = formField(r, "send_lang").toStdString();
    return ok(Json{{"summary", translationSummary()}});
}

} // namespace

std::optional<FakeResponse> demoPrefs(const QString &action, const RecordedRequest &request) {
    if (action == QLatin1String("reply_mode")) return replyAnswer(formField(request, "conversation_id").toLongLong());
    if (action == QLatin1String("reply_mode_set")) return replyModeSet(request);
    if (action == QLatin1String("translation_prefs")) return ok(Json{{"summary", translationSummary()}});
    if (action == QLatin1String("translation_prefs_set")) return translationSet(request);
    return std::nullopt;
}

void addDemoPrefs(Json &bootstrap) {
    bootstrap["reply_mode"] = replySummary();
    bootstrap["translation_prefs"] = translationSummary();
}

} // namespace devserver
