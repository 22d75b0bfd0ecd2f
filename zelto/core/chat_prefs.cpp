/*
 * Turns preference summaries from the server into one published State per singleton. A summary
 * comes in through apply() directly or through reload(), which asks the chat API and hands the
 * reply's "summary" to apply(). An accepted summary builds a fresh State that replaces the old one
 * whole, so a conversation it leaves out loses its entry.
 */
#include "zelto/core/chat_prefs.h"

#include "zelto/core/api.h"
#include "zelto/core/app_lang.h"
#include "zelto/core/models/json_read.h"

namespace zelto {

using json_fields::at;

TranslationPrefs &TranslationPrefs::I() {
    // Allocated once and not deleted, so references to it stay valid while other statics are
    // destroyed at exit.
    static TranslationPrefs *instance = new TranslationPrefs();
    return *instance;
}

void TranslationPrefs::apply(const std::optional<Json> &summary) {
    const Json &m = summary ? asMap(*summary) : asMap(Json());
    State next;
    const Json &global = asMap(at(m, "global"));
    next.autoTranslate = asBool(at(global, "auto"));
    next.targetLang = asStr(at(global, "target_lang"));
    for (const auto &[key, value] : asMap(at(m, "conversations")).items()) {
        // Keys are conversation ids as text; one that does not parse as an integer is skipped.
        const auto id = parseIntText(QString::fromStdString(key));
        if (id) next.conversations.insert(*id, value);
    }
    state_.force(std::move(next));
}

QCoro::Task<void> TranslationPrefs::reload() {
    const QString code = AppLang::current();
    // Only "ja" and "en" are passed on; another app language is requested as "pt".
    const QString lang = (code == QLatin1String("ja") || code == QLatin1String("en")) ? code : QStringLiteral("pt");
    try {
        Json params{{"conversation_id", 0}, {"ui_lang", lang.toStdString()}};
        auto call = Api::I().chat(QStringLiteral("translation_prefs"), std::move(params));
        const Json reply = co_await std::move(call);
        // Without this check a reply lacking "summary" would reset the preferences instead of
        // leaving them alone.
        if (json_fields::has(reply, "summary")) I().apply(at(reply, "summary"));
    } catch (const std::exception &) {
    }
}

ReplyModePrefs &ReplyModePrefs::I() {
    static ReplyModePrefs *instance = new ReplyModePrefs();
    return *instance;
}

QString ReplyModePrefs::normalise(const QString &mode) {
    // " Suggest " gives "suggest"; "agent" or an empty string gives "manual".
    return mode.trimmed().toLower() == QLatin1String("suggest") ? QStringLiteral("suggest") : QStringLiteral("manual");
}

void ReplyModePrefs::apply(const std::optional<Json> &summary) {
    if (!summary || summary->is_null()) {
        state_.force(State{});
        return;
    }
    const Json &m = asMap(*summary);
    if (m.empty()) return;
    State next;
    next.mode = normalise(asStr(at(asMap(at(m, "global")), "mode")));
    for (const auto &[key, value] : asMap(at(m, "conversations")).items()) {
        const auto id = parseIntText(QString::fromStdString(key));
        if (!id) continue;
        // An entry may be a map such as {"mode": "suggest"} or the bare string "suggest"; both
        // store the same mode.
        const QString mode = value.is_object() ? asStr(at(value, "mode")) : asStr(value);
        next.conversations.insert(*id, normalise(mode));
    }
    state_.force(std::move(next));
}

QCoro::Task<void> ReplyModePrefs::reload() {
    try {
        Json params{{"conversation_id", 0}, {"ui_lang", AppLang::apiLang().toStdString()}};
        auto call = Api::I().chat(QStringLiteral("reply_mode"), std::move(params));
        const Json reply = co_await std::move(call);
        if (json_fields::has(reply, "summary")) I().apply(at(reply, "summary"));
    } catch (const std::exception &) {
    }
}

} // namespace zelto
