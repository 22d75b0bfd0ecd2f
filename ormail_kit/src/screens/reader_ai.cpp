/*
 * Runs the reader's assistant panel: it sends the shown message to the mail API to be summarized,
 * translated or answered, and keeps translations in a cache. A loadBegan signal resets the panel,
 * and messageArrived may start an automatic translation, from the cache when possible. Two
 * counters guard against late answers: panelGen_ ties one to the message it was asked for, and the
 * send generation ties a cached entry to the signed-in mailbox. State is changed first and then
 * announced with changed.
 */
#include "ormail_kit/src/screens/reader_ai.h"

#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/screens/reader_controller.h"

#include "framework/task.h"

#include <algorithm>

namespace ormail_kit {

// ---- the translation cache

TranslationCache &TranslationCache::I() {
    static TranslationCache cache;
    return cache;
}

QString TranslationCache::key(const QString &scope, const QString &folder, qint64 uid, const QString &target) {
    return scope + QLatin1Char('|') + folder + QLatin1Char('|') + QString::number(uid) + QLatin1Char('|') + target;
}

// Empties the cache when the app state object or its send generation is no longer the one seen
// last. find and put both call it before they touch entries_, so no entry is served past its
// generation.
void TranslationCache::follow() {
    AppState &state = AppState::I();
    if (state_ == &state && generation_ == state.sendGeneration()) return;
    entries_.clear();
    state_ = &state;
    generation_ = state.sendGeneration();
}

std::optional<AiResult> TranslationCache::find(const QString &key) {
    follow();
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

// `generation` is the one read before the request was sent. Asked at 3 and answered at 4, the
// result is dropped, because follow has just set generation_ to 4.
void TranslationCache::put(const QString &key, AiResult result, int generation) {
    follow();
    if (generation != generation_) return;  // asked for by a mailbox that is no longer the one signed in
    entries_[key] = std::move(result);
}

// ---- the pure parts

const std::vector<ReaderAi::Target> &ReaderAi::targets() {
    static const std::vector<Target> all{{QStringLiteral("pt"), QStringLiteral("Português")},
                                         {QStringLiteral("jp"), QStringLiteral("日本語")},
                                         {QStringLiteral("en"), QStringLiteral("English")},
                                         {QStringLiteral("tl"), QStringLiteral("Tagalog")}};
    return all;
}

// Maps the app's language codes to those in targets(): "ja" becomes "jp" and "fil" becomes "tl".
// The match is exact, and anything else, such as "de", gives "pt".
QString ReaderAi::_target(const QString &languageCode) {
    if (languageCode == QLatin1String("ja")) return QStringLiteral("jp");
    if (languageCode == QLatin1String("fil")) return QStringLiteral("tl");
    if (languageCode == QLatin1String("en")) return QStringLiteral("en");
    return QStringLiteral("pt");
}

QString ReaderAi::_targetLabel(const QString &target) {
    for (const Target &t : targets())
        if (t.code == target) return t.label;
    return QStringLiteral("Português");
}

// An empty result means undecided, which _maybeAutoTranslate does not take for the target
// language, so it goes on to translate.
QString ReaderAi::_guessLang(const MailMessage &m) {
    QString s = m.subject + QLatin1Char('\n') + m.text;
    if (s.size() > kGuessChars) s.truncate(kGuessChars);
    if (s.trimmed().isEmpty()) return {};
    qsizetype cjk = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // Hiragana and katakana, then the CJK ideographs, counted per UTF-16 unit.
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF)) ++cjk;
    }
    // 2.5 percent of the text, but at least 2: up to 80 characters two are enough, and 400
    // characters need 10.
    if (double(cjk) >= std::max(2.0, 0.025 * double(s.size()))) return QStringLiteral("jp");
    // The added spaces let a word at the very start or end match, as the lists hold words with a
    // space on both sides. A listed word counts once however often it occurs.
    const QString t = QLatin1Char(' ') + s.toLower() + QLatin1Char(' ');
    auto score = [&t](std::initializer_list<const char *> words) {
        int n = 0;
        for (const char *w : words)
            if (t.contains(QString::fromUtf8(w))) ++n;
        return n;
    };
    int pt = score({" não ", " você ", " obrigado ", " obrigada ", " prezado ", " bom dia ", " boa tarde ", " segue ", " anexo ",
                    " estamos ", " para ", " que ", " de "});
    static const QString accents = QStringLiteral("ãõçáéíóúÃÕÇÁÉÍÓÚ");
    // One accented letter alone is worth 2, which reaches the threshold at the end.
    if (std::any_of(s.begin(), s.end(), [](QChar c) { return accents.contains(c); })) pt += 2;
    const int en = score({" the ", " and ", " your ", " you ", " please ", " attached ", " regards ", " hello ", " this ", " is ",
                          " are ", " with "});
    const int tl = score({" mga ", " ang ", " ng ", " sa ", " ay ", " ito ", " salamat ", " po ", " kayo ", " para sa ", " namin ",
                          " ninyo "});
    QString best = QStringLiteral("pt");
    int top = pt;
    // Strict comparisons, so in a tie for the top pt wins over en and tl, and en wins over tl. "
    // para sa " also contains " para " and so scores for both tl and pt.
    if (en > top) {
        best = QStringLiteral("en");
        top = en;
    }
    if (tl > top) {
        best = QStringLiteral("tl");
        top = tl;
    }
    // A single matching word, such as one " the ", is too little and leaves the language
    // undecided.
    return top >= 2 ? best : QString();
}

QString ReaderAi::_threadText(const MailMessage &m) {
    QString out = QStringLiteral("Assunto: ") + m.subject;
    out += QStringLiteral("\nDe: ") + m.fromName + QStringLiteral(" <") + m.fromAddr + QLatin1Char('>');
    if (!m.to.isEmpty()) out += QStringLiteral("\nPara: ") + m.to;
    if (!m.cc.isEmpty()) out += QStringLiteral("\nCc: ") + m.cc;
    out += QStringLiteral("\nData: ");
    if (m.date) out += m.date->toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    out += QStringLiteral("\n\n") + m.text;
    return out;
}

Json ReaderAi::_refs(const std::vector<MailRow> &conv, const QString &readerFolder, const MailMessage &m) {
    std::vector<std::pair<QString, qint64>> list;
    // The conversation is shown oldest first; the references go in the service's order.
    for (auto it = conv.rbegin(); it != conv.rend(); ++it)
        list.emplace_back(it->folder.isEmpty() ? readerFolder : it->folder, it->uid);
    // Resolved like the rows above, so that an empty folder and the reader's own name compare as
    // equal.
    const QString own = m.folder.isEmpty() ? readerFolder : m.folder;
    if (std::none_of(list.begin(), list.end(), [&](const auto &e) { return e.first == own && e.second == m.uid; }))
        list.emplace_back(own, m.uid);
    Json out = Json::array();
    // Keeps the last kMaxRefs entries, so one appended just above is kept. The comparison comes
    // first because the unsigned subtraction would wrap for a shorter list.
    const size_t from = list.size() > size_t(kMaxRefs) ? list.size() - size_t(kMaxRefs) : 0;
    for (size_t i = from; i < list.size(); ++i) out.push_back(Json{{"folder", list[i].first.toStdString()}, {"uid", list[i].second}});
    return out;
}

// ---- the panel

ReaderAi::ReaderAi(ReaderController *reader, QObject *parent) : QObject(parent ? parent : reader), reader_(reader) {
    connect(reader_, &ReaderController::messageArrived, this, [this](const MailMessage &m) { _maybeAutoTranslate(m); });
    connect(reader_, &ReaderController::loadBegan, this, [this] { reset(); });
}

QString ReaderAi::cacheKey(const MailMessage &m, const QString &target) const {
    // Uids are per folder: a message without its folder is the reader's folder's.
    return TranslationCache::key(AppState::I().cacheScope(), m.folder.isEmpty() ? reader_->folder() : m.folder, m.uid, target);
}

// Leaves panelGen_ alone, so a running request still fills in its text, but the panel stays
// closed.
void ReaderAi::closePanel() {
    if (!aiOpen_) return;
    aiOpen_ = false;
    emit changed();
}

void ReaderAi::reset() {
    // Makes _ai calls already running see an outdated panel and leave the state set here alone.
    ++panelGen_;
    aiOpen_ = false;
    aiBusy_ = false;
    aiCanDraft_ = false;
    aiText_.clear();
    aiError_.clear();
    emit changed();
}

QCoro::Task<void> ReaderAi::_ai(QString action, bool autoMode, std::optional<QString> instruction, std::optional<QString> target) {
    QPointer<ReaderAi> self(this);
    if (!reader_->msg()) co_return;
    // A copy, since the reader may load another message while this call waits.
    const MailMessage m = *reader_->msg();
    aiOpen_ = true;
    aiBusy_ = true;
    aiAuto_ = autoMode;
    aiCanDraft_ = false;
    aiText_.clear();
    aiError_.clear();
    aiEngine_.clear();
    aiBusyText_ = l_.t(action == QLatin1String("summarize")   ? "ai_busy_summary"
                       : action == QLatin1String("translate") ? "ai_busy_translate"
                                                              : "ai_busy_reply");
    emit changed();

    const QString keyFor = target ? cacheKey(m, *target) : QString();
    const int generation = AppState::I().sendGeneration();
    const int panel = panelGen_;
    AiResult result;
    try {
        auto asking = MailApi(AppState::I()).ai(action, _threadText(m), instruction, target, _refs(reader_->conv(), reader_->folder(), m),
                                                [self] { return !self.isNull(); });
        result = co_await std::move(asking);
    } catch (...) {
        if (!self || panel != panelGen_) co_return;
        const std::exception_ptr failure = std::current_exception();
        aiBusy_ = false;
        aiError_ = errText(l_, failure);
        // Rethrown to sort by type: a timeout gets its own text, and an ApiError with a 2xx status
        // is worded below. For other exceptions the text from errText stands.
        try {
            std::rethrow_exception(failure);
        } catch (const ApiError &e) {
            if (e.code == QLatin1String("ai_timeout")) aiError_ = l_.t("ai_timeout");
            // The service's own refusal ("ok": false): its text, else the generic one.
            if (e.status >= 200 && e.status <= 299) {
                const QString error = _s(member(e.extra, "error"));
                aiError_ = error.isEmpty() ? l_.t("app_err_generic") : error;
            }
        } catch (...) {
        }
        emit changed();
        co_return;
    }
    if (!self) co_return;
    // Stored before the panel check, so a translation that comes after the reader has moved on is
    // there when the message is opened again.
    if (action == QLatin1String("translate") && target && result.ok) TranslationCache::I().put(keyFor, result, generation);
    if (panel != panelGen_) co_return;  // the message it was for is no longer shown
    if (!result.ok) {
        aiBusy_ = false;
        aiError_ = result.error.isEmpty() ? l_.t("app_err_generic") : result.error;
        emit changed();
        co_return;
    }
    aiBusy_ = false;
    aiText_ = result.text;
    aiEngine_ = result.engine;
    aiCanDraft_ = action == QLatin1String("reply") && !result.text.trimmed().isEmpty();
    emit changed();
}

void ReaderAi::_maybeAutoTranslate(const MailMessage &m) {
    const std::optional<Me> &me = AppState::I().me();
    if (!me || !me->aiEnabled || !me->autoTranslate) return;
    const QString to = target();
    if ((m.subject + QLatin1Char(' ') + m.text).trimmed().size() < kAutoMinChars) return;
    const QString lang = _guessLang(m);
    if (!lang.isEmpty() && lang == to) return;
    // A cached translation is shown at once, without the busy state or a request.
    if (const std::optional<AiResult> cached = TranslationCache::I().find(cacheKey(m, to))) {
        aiOpen_ = true;
        aiBusy_ = false;
        aiAuto_ = true;
        aiCanDraft_ = false;
        aiError_.clear();
        aiText_ = cached->text;
        aiEngine_ = cached->engine;
        emit changed();
        return;
    }
    framework::detach(_ai(QStringLiteral("translate"), true, std::nullopt, to), QStringLiteral("mail automatic translation"));
}

QCoro::Task<void> ReaderAi::_toggleAutoTranslate() {
    QPointer<ReaderAi> self(this);
    const std::optional<Me> &me = AppState::I().me();
    // With no account loaded the setting counts as off, so the toggle turns it on.
    const bool next = !(me && me->autoTranslate);
    try {
        auto saving = MailApi(AppState::I()).saveSettings(Json{{"ai", Json{{"autoTranslate", next}}}});
        co_await std::move(saving);
        // The account is read again before the last step, since _maybeAutoTranslate checks the
        // autoTranslate held there.
        auto reloading = AppState::I().refreshMe();
        co_await std::move(reloading);
    } catch (...) {
        if (self) emit failed(std::current_exception());
        co_return;
    }
    if (!self) co_return;
    emit changed();
    emit notice(next ? QStringLiteral("ai_auto_on") : QStringLiteral("ai_auto_off"));
    if (next && reader_->msg()) _maybeAutoTranslate(*reader_->msg());
}

} // namespace ormail_kit
