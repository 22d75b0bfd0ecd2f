/*
 * Keeps the translation settings in memory in step with the server. A save changes the local
 * values and notifies at once, then sends only the changed fields; the summary in the reply goes
 * through apply, which replaces everything. If the save fails, its own changes are undone, unless
 * a summary arrived meanwhile. The counter summaries_ links the two paths: apply raises it, and a
 * save compares it before undoing anything.
 */
#include "zelto/core/translation_prefs.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

namespace zelto {

using json_fields::at;
using json_fields::has;

namespace {

// None when the session that asked ended meanwhile: its answer is the
// signed-out user's.
QCoro::Task<std::optional<Json>> translationCall(QString action, Json params) {
    params["ui_lang"] = utf8(TranslationPrefs::uiLang());
    return Api::chatOfSession(std::move(action), std::move(params));
}

// Sends a save and applies the summary it answers with; the user text of
// the failure, if any.
QCoro::Task<std::optional<QString>> sendTranslationSave(Json params) {
    // Yields none on success, and also when the session ended and there is no reply; in that case
    // nothing is applied and the local values stay as the save set them.
    std::exception_ptr failure;
    try {
        auto call = translationCall(QStringLiteral("translation_prefs_set"), std::move(params));
        const std::optional<Json> reply = co_await std::move(call);
        if (reply && has(*reply, "summary")) TranslationPrefs::I().apply(at(*reply, "summary"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return std::nullopt;
    co_return TranslationPrefs::errorText(failure);
}

// Puts `old` back where `current` still holds what the save set.
template <typename T>
void takeBack(T &current, const std::optional<T> &set, const T &old) {
    // If a save set true and a later change made it false, the value no longer equals what was set
    // and stays false. A field the save did not touch is skipped.
    if (set && current == *set) current = old;
}

} // namespace

ConvTranslation ConvTranslation::fromJson(const Json &json) {
    ConvTranslation c;
    const QString mode = asStr(at(json, "auto"));
    // Any other mode, a missing one included, leaves the default "global".
    if (mode == QLatin1String("always") || mode == QLatin1String("never")) c.autoMode = mode;
    c.targetLang = asStr(at(json, "target_lang"));
    c.sendAuto = asBool(at(json, "send_auto"));
    c.sendLang = asStr(at(json, "send_lang"));
    return c;
}

TranslationPrefs &TranslationPrefs::I() {
    static TranslationPrefs *instance = new TranslationPrefs();
    return *instance;
}

QString TranslationPrefs::uiLang() { return AppLang::baseCode(); }

// Conversations the summary does not list lose their local entry and fall back to the defaults.
// Without a summary both flags and languages are cleared too.
void TranslationPrefs::apply(const std::optional<Json> &summary) {
    const Json &m = summary ? asMap(*summary) : asMap(Json());
    const Json &global = asMap(at(m, "global"));
    globalAuto_ = asBool(at(global, "auto"));
    globalTargetLang_ = asStr(at(global, "target_lang"));
    QMap<qint64, ConvTranslation> next;
    for (const auto &[key, value] : asMap(at(m, "conversations")).items()) {
        // JSON object keys are text, so "12" has to be parsed into 12. Keys that are no number or
        // below 1, and values that are no object, are skipped without rejecting the rest.
        const auto id = parseIntText(QString::fromStdString(key));
        if (!id || *id < 1 || !value.is_object()) continue;
        next.insert(*id, ConvTranslation::fromJson(value));
    }
    conversations_ = std::move(next);
    // Raised before listeners run, so a save still waiting for its reply will see that its old
    // values are out of date.
    ++summaries_;
    notify();
}

QCoro::Task<void> TranslationPrefs::reload() {
    try {
        auto call = translationCall(QStringLiteral("translation_prefs"), Json{{"conversation_id", 0}});
        const std::optional<Json> reply = co_await std::move(call);
        if (reply && has(*reply, "summary")) I().apply(at(*reply, "summary"));
    } catch (const std::exception &) {
    }
}

// An unknown id gives a default ConvTranslation, which follows the global setting.
ConvTranslation TranslationPrefs::of(qint64 id) const { return conversations_.value(id); }

EffectiveTranslation TranslationPrefs::effective(qint64 id) const {
    const ConvTranslation c = of(id);
    EffectiveTranslation e;
    // "always" and "never" decide alone; only "global" looks at globalAuto_.
    e.autoTranslate = c.autoMode == QLatin1String("always") || (c.autoMode == QLatin1String("global") && globalAuto_);
    // The first language set wins: the conversation's, then the global one, then the app's. With
    // none for the conversation and "ja" globally, the result is "ja".
    e.targetLang = !c.targetLang.isEmpty() ? c.targetLang : !globalTargetLang_.isEmpty() ? globalTargetLang_ : uiLang();
    e.sendAuto = c.sendAuto;
    e.sendLang = c.sendLang;
    return e;
}

// Prefers the message in the server's reply and uses the general text for other failures or an
// empty message. The pointer must not be null, as rethrowing a null one is undefined.
QString TranslationPrefs::errorText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        const QString message = asStr(at(e.body, "message"));
        if (!message.isEmpty()) return message;
    } catch (...) {
    }
    return tr("Não deu para salvar. Tente de novo.", "保存できませんでした。もう一度お試しください。", "Could not save. Try again.");
}

QCoro::Task<std::optional<QString>> TranslationPrefs::saveGlobal(GlobalTranslationChange change) {
    TranslationPrefs &self = I();
    const bool oldAuto = self.globalAuto_;
    const QString oldTarget = self.globalTargetLang_;
    // The old values and the counter must be taken before the local change and the wait; read
    // later, they could not show what to restore or whether a summary came in.
    const std::uint64_t seen = self.summaries_;
    if (change.autoTranslate) self.globalAuto_ = *change.autoTranslate;
    if (change.targetLang) self.globalTargetLang_ = *change.targetLang;
    self.notify();
    Json params{{"scope", "global"}};
    if (change.autoTranslate) params["auto"] = *change.autoTranslate ? 1 : 0;
    if (change.targetLang) params["target_lang"] = utf8(*change.targetLang);
    auto send = sendTranslationSave(std::move(params));
    const std::optional<QString> failure = co_await std::move(send);
    if (!failure) co_return std::nullopt;
    // Only this save's own changes go back, and only while nothing newer replaced them.
    if (self.summaries_ == seen) {
        takeBack(self.globalAuto_, change.autoTranslate, oldAuto);
        takeBack(self.globalTargetLang_, change.targetLang, oldTarget);
    }
    // Listeners were already told of the new values, so they must be told again once those are
    // taken back.
    self.notify();
    co_return failure;
}

QCoro::Task<std::optional<QString>> TranslationPrefs::saveConversation(qint64 id, ConvTranslationChange change) {
    TranslationPrefs &self = I();
    // Remembers whether there was an entry at all, since of() returns the same defaults for a
    // missing entry as for one holding defaults.
    const bool hadOwn = self.conversations_.contains(id);
    const ConvTranslation old = self.of(id);
    const std::uint64_t seen = self.summaries_;
    ConvTranslation mine = old;
    if (change.autoMode) mine.autoMode = *change.autoMode;
    if (change.targetLang) mine.targetLang = *change.targetLang;
    if (change.sendAuto) mine.sendAuto = *change.sendAuto;
    if (change.sendLang) mine.sendLang = *change.sendLang;
    {
        auto next = self.conversations_;
        next.insert(id, mine);
        self.conversations_ = std::move(next);
    }
    self.notify();
    Json params{{"scope", "conversation"}, {"conversation_id", id}};
    if (change.autoMode) params["auto"] = utf8(*change.autoMode);
    if (change.targetLang) params["target_lang"] = utf8(*change.targetLang);
    if (change.sendAuto) params["send_auto"] = *change.sendAuto ? 1 : 0;
    if (change.sendLang) params["send_lang"] = utf8(*change.sendLang);
    auto send = sendTranslationSave(std::move(params));
    const std::optional<QString> failure = co_await std::move(send);
    if (!failure) co_return std::nullopt;
    // If the entry is gone, nothing is put back, so a failed save cannot bring it to life again.
    if (self.summaries_ == seen && self.conversations_.contains(id)) {
        ConvTranslation current = self.of(id);
        takeBack(current.autoMode, change.autoMode, old.autoMode);
        takeBack(current.targetLang, change.targetLang, old.targetLang);
        takeBack(current.sendAuto, change.sendAuto, old.sendAuto);
        takeBack(current.sendLang, change.sendLang, old.sendLang);
        auto next = self.conversations_;
        // An entry this save created is removed once it holds only defaults. If another pending
        // save has meanwhile set sendAuto, the entry differs from the defaults and stays with that
        // change.
        if (!hadOwn && current == ConvTranslation()) next.remove(id);
        else next.insert(id, current);
        self.conversations_ = std::move(next);
    }
    self.notify();
    co_return failure;
}

} // namespace zelto
