/*
 * Keeps a translation state for each message and target, and derives from it what appears under a
 * bubble. of(), tap() and scheduleAuto() all start from shownTranslationOf(), which combines the
 * conversation's setting, the stored state and the translation delivered with the message. Changes
 * go to TranslationStore, whose coroutines store a loading state before they wait for the request
 * and the outcome afterwards. That order lets a second call for the same key see that work is
 * already under way.
 */
#include "zelto/widgets/message_translation.h"

#include "zelto/core/text_lang.h"
#include "zelto/core/translate_queue.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/l10n/tr.h"

#include "framework/clock.h"
#include "framework/task.h"

namespace zelto {
namespace {

// What the view under a message works from: the target, the setting, and
// the state it shows (the stored one, or the message's own translation).
struct ShownTranslation {
    QString target;
    bool automatic = false;
    std::optional<TranslationState> state;
    bool visible = false;
};

// Shared by of(), scheduleAuto() and tap(), so a tap can't act on a message that shows nothing
// underneath.
bool translationHidden(const Message &m) {
    return m.id <= 0 || m.deleted || m.body.trimmed().isEmpty() || m.isNotification() || m.isSystemLine() || m.isLegacyMissing();
}

ShownTranslation shownTranslationOf(qint64 conversationId, const Message &m) {
    ShownTranslation s;
    const EffectiveTranslation eff = TranslationPrefs::I().effective(conversationId);
    s.target = eff.targetLang;
    s.automatic = eff.autoTranslate;
    s.state = TranslationStore::I().stateOf(conversationId, m, s.target);
    // The message's own translation replaces a missing or automatic state, but not one the user
    // chose. That is why user actions store `automatic` as false: a translation the user hid stays
    // hidden.
    if (s.automatic && (!s.state || s.state->automatic))
        if (auto server = TranslationStore::serverOf(m, s.target)) s.state = server;
    // An automatic translation is not shown while the setting is off, yet its state stays stored
    // and shows again when the setting returns.
    s.visible = s.state && s.state->visible && !(!s.automatic && s.state->automatic);
    return s;
}

// The target is taken by value so that it lives in the coroutine frame. The queue gets a function
// with its own copy of the fields, so it can start the request later.
QCoro::Task<Json> translateMessageRequest(qint64 conversationId, qint64 messageId, QString target, bool automatic) {
    Json fields{{"conversation_id", conversationId}, {"message_id", messageId}, {"target_lang", utf8(target)}};
    if (automatic) fields["auto"] = 1;
    auto queued = TranslateQueue::I().run<Json>([fields] { return siteRequest(QStringLiteral("translate_message"), fields); });
    co_return co_await std::move(queued);
}

// Leaves `visible` and `automatic` at false; the callers set them after the assignment.
TranslationState outcomeOf(const Json &reply) {
    TranslationState done;
    done.translatedText = asStr(json_fields::at(reply, "translated_text"));
    done.sourceLang = asStr(json_fields::at(reply, "source_lang"));
    done.sameLanguage = asBool(json_fields::at(reply, "same_language"));
    return done;
}

} // namespace

// Without `a` the automatic flag is kept; passing false marks the state as the user's choice.
TranslationState TranslationState::copyWith(bool v, std::optional<bool> a) const {
    TranslationState copy = *this;
    copy.visible = v;
    if (a) copy.automatic = *a;
    return copy;
}

TranslationStore &TranslationStore::I() {
    static TranslationStore store;
    return store;
}

QString TranslationStore::key(qint64 conversationId, const Message &m, const QString &target) {
    // Message 42 in conversation 7 with target "en" gives "7:42:en:" and then the body's hash. The
    // body is hashed untrimmed, so a change in outer whitespace also gives a new key.
    return QStringLiteral("%1:%2:%3:%4").arg(conversationId).arg(m.id).arg(target).arg(qHash(m.body));
}

std::optional<TranslationState> TranslationStore::serverOf(const Message &m, const QString &target) {
    const Json &pre = m.pretranslation;
    if (!pre.is_object()) return std::nullopt;
    const QString text = asStr(json_fields::at(pre, "translated_text"));
    // Comparing the source text with the trimmed body rejects a translation made for an earlier
    // wording of the message.
    if (asStr(json_fields::at(pre, "source_text")) != m.body.trimmed() || asStr(json_fields::at(pre, "target_lang")) != target ||
        text.isEmpty())
        return std::nullopt;
    TranslationState s;
    s.visible = s.automatic = true;
    s.translatedText = text;
    s.sourceLang = asStr(json_fields::at(pre, "source_lang"));
    return s;
}

QString TranslationStore::targetFor(qint64 conversationId) { return TranslationPrefs::I().effective(conversationId).targetLang; }

std::optional<TranslationState> TranslationStore::stateOf(qint64 conversationId, const Message &m, const QString &target) const {
    const auto &all = states.value();
    const auto it = all.constFind(key(conversationId, m, target));
    if (it == all.cend()) return std::nullopt;
    return *it;
}

void TranslationStore::put(const QString &k, const TranslationState &state) {
    // Edits a copy and hands it to set(), so the observable receives a whole new value.
    QHash<QString, TranslationState> next = states.value();
    next.insert(k, state);
    states.set(std::move(next));
}

// Handles, in this order, a translation that came with the message, a running request, a finished
// state, and finally a new request. The message is taken by value because the caller's copy may be
// gone after the wait.
QCoro::Task<void> TranslationStore::toggle(qint64 conversationId, Message m, std::optional<QString> wanted) {
    const QString target = wanted && !wanted->isEmpty() ? *wanted : targetFor(conversationId);
    const QString k = key(conversationId, m, target);
    const std::optional<TranslationState> now = stateOf(conversationId, m, target);
    if (!now) {
        if (auto server = serverOf(m, target)) {
            // With automatic translation on the view shows it already: the user hides it.
            put(k, server->copyWith(!TranslationPrefs::I().effective(conversationId).autoTranslate, false));
            co_return;
        }
    }
    // A second tap during the request must not start another one for the same key.
    if (now && now->loading) co_return;
    // A finished state only flips its visibility. One with an error falls through to a new
    // request, which is how a retry works.
    if (now && now->error.isEmpty()) {
        // While automatic translation is off its translations are drawn hidden: the tap shows them.
        const bool shown = now->visible && !(now->automatic && !TranslationPrefs::I().effective(conversationId).autoTranslate);
        put(k, now->copyWith(!shown, false));
        co_return;
    }
    TranslationState loading;
    loading.loading = loading.visible = true;
    put(k, loading);
    TranslationState done;
    try {
        auto request = translateMessageRequest(conversationId, m.id, target, false);
        done = outcomeOf(co_await std::move(request));
    } catch (...) {
        // The failure becomes part of the state instead of leaving the coroutine.
        done.error = siteErrorText(std::current_exception());
    }
    // Set on failure too, so that of() shows the error with its retry action.
    done.visible = true;
    // The store lives for the whole process; an edited message has another key.
    TranslationStore::I().put(k, done);
}

QCoro::Task<void> TranslationStore::autoRun(qint64 conversationId, Message m, QString target) {
    const QString k = key(conversationId, m, target);
    // Any state stops the run, even a failed one, so rebuilding the room doesn't repeat a failed
    // request. Nothing suspends between this check and put(), so two scheduled runs for one key
    // send one request.
    if (states.value().contains(k)) co_return;
    TranslationState loading;
    loading.loading = loading.visible = loading.automatic = true;
    put(k, loading);
    TranslationState done;
    done.automatic = true;
    try {
        auto request = translateMessageRequest(conversationId, m.id, target, true);
        done = outcomeOf(co_await std::move(request));
        // outcomeOf() replaced the whole state, so the flag set before the request must be set
        // again. On failure `visible` stays false, and an automatic error shows no error panel.
        done.automatic = done.visible = true;
    } catch (...) {
        done.error = siteErrorText(std::current_exception());
    }
    TranslationStore::I().put(k, done);
}

void TranslationStore::showOriginal(qint64 conversationId, const Message &m, const QString &target, const TranslationState &shown) {
    // `shown` may come straight from the message and not be stored yet. Storing it hidden and
    // non-automatic keeps shownTranslationOf() from bringing it back.
    put(key(conversationId, m, target), shown.copyWith(false, false));
}

bool autoTranslateCandidate(const Message &m, const QString &target) {
    if (m.isMine || m.deleted || m.id <= 0 || m.body.trimmed().isEmpty() || m.isNotification() || m.isSystemLine() ||
        m.isLocation())
        return false;
    return worthAutoTranslate(m.body, target);
}

std::optional<BubbleTranslation> MessageTranslation::of(qint64 conversationId, const Message &m) {
    if (translationHidden(m)) return std::nullopt;
    const ShownTranslation s = shownTranslationOf(conversationId, m);
    // An automatic request that finds the text already in the target language shows nothing; only
    // a user who asked gets the "already in your language" panel.
    if (s.state && s.state->automatic && s.state->sameLanguage) return std::nullopt;
    BubbleTranslation panel;
    if (!s.visible) {
        if (m.isMine) return std::nullopt;
        // Without a state the link appears only where a translation seems worthwhile; once a state
        // exists, the link stays.
        if (!s.state && !worthAutoTranslate(m.body, s.target)) return std::nullopt;
        panel.state = BubbleTranslation::State::Link;
        // A finished state needs no new request, so the link offers to show it. After a hidden
        // failure the link offers to translate again.
        const bool finished = s.state && !s.state->loading && s.state->error.isEmpty();
        panel.text = finished ? zelto::tr("Ver tradução", "翻訳を表示", "Show translation") : zelto::tr("Traduzir", "翻訳", "Translate");
        return panel;
    }
    const TranslationState &t = *s.state;
    if (t.loading) {
        panel.state = BubbleTranslation::State::Loading;
        panel.text = zelto::tr("Traduzindo…", "翻訳中…", "Translating…");
        return panel;
    }
    if (!t.error.isEmpty()) {
        panel.state = BubbleTranslation::State::Failed;
        panel.text = zelto::tr("Não deu para traduzir agora. Tente de novo.", "今は翻訳できませんでした。もう一度お試しください。",
                               "Could not translate now. Try again.");
        panel.action = zelto::tr("Tentar de novo", "再試行", "Retry");
        return panel;
    }
    panel.action = zelto::tr("Ver original", "原文を表示", "See original");
    if (t.sameLanguage) {
        panel.state = BubbleTranslation::State::Same;
        panel.text = zelto::tr("Já está no seu idioma.", "すでにあなたの言語です。", "Already in your language.");
        return panel;
    }
    panel.state = BubbleTranslation::State::Done;
    panel.text = t.translatedText;
    // Names the source language when the reply gave one, otherwise the target. The placeholder is
    // replaced after the text is chosen, so each language can put the name where it belongs.
    panel.footer = !t.sourceLang.isEmpty()
                       ? zelto::tr("Traduzido do {lang}", "{lang}から翻訳", "Translated from {lang}")
                             .replace(QStringLiteral("{lang}"), langName(t.sourceLang))
                       : zelto::tr("Traduzido para o {lang}", "{lang}に翻訳", "Translated to {lang}")
                             .replace(QStringLiteral("{lang}"), langName(s.target));
    return panel;
}

void MessageTranslation::scheduleAuto(qint64 conversationId, const Message &m) {
    if (translationHidden(m)) return;
    const ShownTranslation s = shownTranslationOf(conversationId, m);
    // A state of any kind, including one built from the message's own translation, makes a request
    // unnecessary.
    if (!s.automatic || s.state || !autoTranslateCandidate(m, s.target)) return;
    const QString target = s.target;
    // The callback captures copies because it runs later, when the caller's message may no longer
    // exist.
    framework::Clock::I().schedule(framework::Duration{0}, [conversationId, m, target] {
        framework::detach(TranslationStore::I().autoRun(conversationId, m, target), QStringLiteral("auto translation"));
    });
}

void MessageTranslation::tap(qint64 conversationId, const Message &m) {
    if (translationHidden(m)) return;
    const ShownTranslation s = shownTranslationOf(conversationId, m);
    if (s.visible && s.state->loading) return;
    if (s.visible && s.state->error.isEmpty()) {
        TranslationStore::I().showOriginal(conversationId, m, s.target, *s.state);
        return;
    }
    // Reached from the link and from a failed panel. Passing the same target makes toggle() work
    // on the key that was shown.
    framework::detach(TranslationStore::I().toggle(conversationId, m, s.target), QStringLiteral("translate"));
}

} // namespace zelto
