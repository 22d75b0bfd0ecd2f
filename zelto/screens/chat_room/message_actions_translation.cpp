/*
 * Keeps the translations shown under messages in one process-wide table and turns an entry into
 * the panel a bubble draws. A toggle first looks for a stored state, then for the translation that
 * came with the message, and asks the server only when neither helps or the last try failed. The
 * panel function reads the same table and lays the conversation's automatic-translation preference
 * over it, without writing anything back. Both sides must build the same key from conversation,
 * message, body and target language, or a stored result is not found.
 */
#include "zelto/screens/chat_room/message_actions_translation.h"

#include "zelto/l10n/tr.h"
#include "zelto/core/translate_queue.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/core/visitor_flow.h"

#include "framework/task.h"

namespace zelto {

TranslationStore &TranslationStore::I() {
    static TranslationStore store;
    return store;
}

// The body's hash is part of the key, so an edit makes earlier entries unreachable without
// deleting them. Message 42 in conversation 7 for "en" gives "7:42:en:" followed by the hash.
QString TranslationStore::key(qint64 conversationId, const Message &m, const QString &target) {
    return QStringLiteral("%1:%2:%3:%4").arg(conversationId).arg(m.id).arg(target).arg(qHash(m.body));
}

std::optional<TranslationState> TranslationStore::serverOf(const Message &m, const QString &target) {
    const Json &pre = m.pretranslation;
    if (!pre.is_object()) return std::nullopt;
    const QString text = asStr(json_fields::at(pre, "translated_text"));
    // The translation counts only if it was made from the present body, compared after trimming,
    // and for this target. After an edit the source text differs and the message is treated as
    // untranslated.
    if (asStr(json_fields::at(pre, "source_text")) != m.body.trimmed() ||
        asStr(json_fields::at(pre, "target_lang")) != target || text.isEmpty())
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
    // The table is copied, changed and set as a whole, so the observable receives one complete new
    // value.
    QHash<QString, TranslationState> next = states.value();
    next.insert(k, state);
    states.set(std::move(next));
}

// The message is taken by value because the coroutine still exists after the caller's own copy may
// be gone.
QCoro::Task<void> TranslationStore::toggle(qint64 conversationId, Message m, std::optional<QString> wanted) {
    const QString target = wanted && !wanted->isEmpty() ? *wanted : targetFor(conversationId);
    const QString k = key(conversationId, m, target);
    const std::optional<TranslationState> now = stateOf(conversationId, m, target);
    if (!now) {
        if (auto server = serverOf(m, target)) {
            // With automatic translation on the view shows it already: the user hides it.
            server->visible = !TranslationPrefs::I().effective(conversationId).autoTranslate;
            server->automatic = false;
            put(k, *server);
            co_return;
        }
    }
    // A second press while a request is running does nothing, so no duplicate request is queued.
    if (now && now->loading) co_return;
    // Only a finished state without an error is flipped. A failed one falls through to a new
    // request, which makes the same action a retry.
    if (now && now->error.isEmpty()) {
        TranslationState flipped = *now;
        flipped.visible = !flipped.visible;
        flipped.automatic = false;
        put(k, flipped);
        co_return;
    }
    TranslationState loading;
    loading.loading = loading.visible = true;
    // Stored before the first wait, so the panel shows progress and a further toggle sees the
    // loading state.
    put(k, loading);
    const Json fields{{"conversation_id", conversationId}, {"message_id", m.id}, {"target_lang", utf8(target)}};
    TranslationState done;
    done.visible = true;
    try {
        auto queued = TranslateQueue::I().run<Json>([fields] { return siteRequest(QStringLiteral("translate_message"), fields); });
        const Json reply = co_await std::move(queued);
        done.translatedText = asStr(json_fields::at(reply, "translated_text"));
        done.sourceLang = asStr(json_fields::at(reply, "source_lang"));
        done.sameLanguage = asBool(json_fields::at(reply, "same_language"));
    } catch (...) {
        done.error = siteErrorText(std::current_exception());
    }
    // The store lives for the whole process: nothing to guard here.
    TranslationStore::I().put(k, done);
}

std::optional<BubbleTranslation> translationPanelOf(qint64 conversationId, const Message &m) {
    if (m.id <= 0 || m.deleted || m.body.trimmed().isEmpty() || m.isNotification()) return std::nullopt;
    const QString target = TranslationStore::targetFor(conversationId);
    std::optional<TranslationState> s = TranslationStore::I().stateOf(conversationId, m, target);
    const bool automatic = TranslationPrefs::I().effective(conversationId).autoTranslate;
    // A state left by the user's own toggle has `automatic` false and wins over the message's
    // translation, so a hidden one stays hidden.
    if (automatic && (!s || s->automatic))
        if (auto server = TranslationStore::serverOf(m, target)) s = server;
    if (!s) return std::nullopt;
    if (!automatic && s->automatic) return std::nullopt;
    if (s->automatic && s->sameLanguage) return std::nullopt;
    if (!s->visible) return std::nullopt;
    BubbleTranslation panel;
    if (s->loading) {
        panel.state = BubbleTranslation::State::Loading;
        panel.text = zelto::tr("Traduzindo…", "翻訳中…", "Translating…");
        return panel;
    }
    if (!s->error.isEmpty()) {
        panel.state = BubbleTranslation::State::Failed;
        panel.text = zelto::tr("Não deu para traduzir agora. Tente de novo.", "今は翻訳できませんでした。もう一度お試しください。",
                               "Could not translate now. Try again.");
        return panel;
    }
    if (s->sameLanguage) {
        panel.state = BubbleTranslation::State::Same;
        panel.text = zelto::tr("Já está no seu idioma.", "すでにあなたの言語です。", "Already in your language.");
        return panel;
    }
    panel.state = BubbleTranslation::State::Done;
    panel.text = s->translatedText;
    panel.footer = !s->sourceLang.isEmpty()
                       ? zelto::tr("Traduzido do {lang}", "{lang}から翻訳", "Translated from {lang}")
                             .replace(QStringLiteral("{lang}"), langName(s->sourceLang))
                       : zelto::tr("Traduzido para o {lang}", "{lang}に翻訳", "Translated to {lang}")
                             .replace(QStringLiteral("{lang}"), langName(target));
    return panel;
}

} // namespace zelto
