/*
 * Keeps the reply modes known to the client and syncs them with the server. Loads and saves go
 * through replyModeCall, and their answers pass through apply and applyOptions, which replace the
 * cached state before listeners are told. A save shows its new mode at once, then waits; on
 * failure it restores the old mode only if summaries_ has not moved and its own value still
 * stands. Choosing a mode for a conversation combines two sources: localBlock rules out what the
 * client can judge, and option asks the cached server options for the rest.
 */
#include "zelto/core/reply_mode_prefs.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/models/conversation.h"
#include "zelto/l10n/tr.h"

#include <QRegularExpression>

namespace zelto {

using json_fields::at;
using json_fields::has;

QString replyModeName(ReplyMode mode) {
    switch (mode) {
    case ReplyMode::manual: return QStringLiteral("manual");
    case ReplyMode::suggest: return QStringLiteral("suggest");
    case ReplyMode::agent: return QStringLiteral("agent");
    }
    // Reached only by a value outside the enum; the fallback is the mode without AI.
    return QStringLiteral("manual");
}

// Compares against replyModeName, so both directions share one list of names. The match is exact,
// including letter case.
std::optional<ReplyMode> replyModeFromName(const QString &name) {
    for (ReplyMode m : {ReplyMode::manual, ReplyMode::suggest, ReplyMode::agent})
        if (name == replyModeName(m)) return m;
    return std::nullopt;
}

QString replyModeLabel(ReplyMode mode) {
    switch (mode) {
    case ReplyMode::manual: return tr("Minha resposta", "自分で返信", "My reply");
    case ReplyMode::suggest: return tr("Sugestões", "返信候補", "Suggestions");
    case ReplyMode::agent: return tr("Agente de IA", "AIエージェント", "AI agent");
    }
    return {};
}

QString replyModeDescription(ReplyMode mode) {
    switch (mode) {
    case ReplyMode::manual:
        return tr("Sem IA: você escreve e envia.", "AIなし：自分で書いて送信します。", "No AI: you write and send.");
    case ReplyMode::suggest:
        return tr("A TIVRA sugere respostas; você escolhe, edita e envia.",
                  "TIVRA が返信候補を出し、あなたが選んで編集・送信します。",
                  "TIVRA suggests replies; you pick, edit and send.");
    case ReplyMode::agent:
        return tr("A TIVRA responde sozinha nesta conversa. As mensagens saem marcadas como IA.",
                  "この会話では TIVRA が自動で返信します。メッセージには AI の表示が付きます。",
                  "TIVRA replies on its own in this conversation. Messages are marked as AI.");
    }
    return {};
}

namespace {

QString saveFailedText() {
    return tr("Não deu para salvar. Tente de novo.", "保存できませんでした。もう一度お試しください。", "Could not save. Try again.");
}

// Saves answer with a summary and, for a conversation, its options; a 2xx
// answer holding "ok": false is a refusal like any other. None when the
// session that asked ended meanwhile: its answer is the signed-out user's.
QCoro::Task<std::optional<Json>> replyModeCall(QString action, Json params, std::optional<Duration> timeout = std::nullopt) {
    // Added here so that loads and saves both carry the app language; messages in the answers can
    // be shown to the user as they come.
    params["ui_lang"] = utf8(AppLang::apiLang());
    return Api::chatOfSession(std::move(action), std::move(params), timeout);
}

} // namespace

QString replyModeReasonText(const QString &reason, const QString &message) {
    const QString m = message.trimmed();
    if (!m.isEmpty()) return m;
    if (reason == QLatin1String("permission"))
        return tr("Sem permissão nesta conversa", "この会話では権限がありません", "No permission in this conversation");
    if (reason == QLatin1String("group"))
        return tr("Não disponível em conversa de grupo", "グループ会話では使えません", "Not available in group chats");
    if (reason == QLatin1String("protected") || reason == QLatin1String("ceo"))
        return tr("Conversa protegida: a IA não responde aqui", "保護された会話：AI はここでは返信しません",
                  "Protected conversation: AI doesn't reply here");
    if (reason == QLatin1String("bot"))
        return tr("Esta conversa já é com um assistente de IA", "この会話の相手はすでに AI アシスタントです",
                  "This conversation is already with an AI assistant");
    if (reason == QLatin1String("external"))
        return tr("Não disponível em atendimento externo", "外部対応の会話では使えません",
                  "Not available in external conversations");
    if (reason == QLatin1String("role"))
        return tr("Seu cargo não permite este modo", "あなたの役割ではこのモードを使えません", "Your role doesn't allow this mode");
    if (reason == QLatin1String("offline")) return tr("Sem conexão agora", "現在オフラインです", "Offline right now");
    // Also the text for any unknown code, among them "server", which option() and errorText() pass
    // on purpose.
    return tr("Ainda não liberado no servidor", "サーバー側でまだ有効になっていません", "Not enabled on the server yet");
}

ConvReplyMode ConvReplyMode::fromJson(const Json &json) {
    ConvReplyMode c;
    const QString mode = asStr(at(json, "mode"));
    // An unknown mode name leaves the field empty, which makes the conversation follow the global
    // mode.
    if (replyModeFromName(mode)) c.mode = mode;
    c.setByName = asStr(at(json, "set_by_name"));
    c.setAt = asStr(at(json, "set_at"));
    return c;
}

QString ReplyModeOption::reasonText() const { return available ? QString() : replyModeReasonText(reason, message); }

ReplyModePrefs &ReplyModePrefs::I() {
    // Never deleted, so coroutines may keep a reference to it across their waits.
    static ReplyModePrefs *instance = new ReplyModePrefs();
    return *instance;
}

void ReplyModePrefs::reset() {
    globalMode_ = ReplyMode::manual;
    conversations_ = {};
    options_ = {};
    serverReady_ = false;
    // Counts as a newer state, so a save still under way cannot put its old value back after the
    // reset.
    ++summaries_;
}

void ReplyModePrefs::apply(const std::optional<Json> &summary) {
    if (!summary || summary->is_null()) {
        reset();
        notify();
        return;
    }
    const Json &m = asMap(*summary);
    // Leaves before the counter moves, so an ignored summary does not stop a failed save from
    // restoring its old value.
    if (m.empty()) return;
    serverReady_ = true;
    const auto global = replyModeFromName(asStr(at(asMap(at(m, "global")), "mode")));
    // Keeps globalMode_ from ever being agent: that mode, or an unknown name, becomes manual.
    globalMode_ = global && *global != ReplyMode::agent ? *global : ReplyMode::manual;
    // Built from nothing rather than merged, so a conversation absent from the summary loses its
    // own mode and follows the global one.
    QMap<qint64, ConvReplyMode> next;
    for (const auto &[key, value] : asMap(at(m, "conversations")).items()) {
        const auto id = parseIntText(QString::fromStdString(key));
        if (!id || *id == 0 || !value.is_object()) continue;
        next.insert(*id, ConvReplyMode::fromJson(value));
    }
    conversations_ = std::move(next);
    ++summaries_;
    notify();
}

QCoro::Task<void> ReplyModePrefs::reload() {
    try {
        auto call = replyModeCall(QStringLiteral("reply_mode"), Json{{"conversation_id", 0}});
        const std::optional<Json> reply = co_await std::move(call);
        // The key is checked first because apply() takes a null summary as a reset, and an answer
        // without one must not wipe the state.
        if (reply && has(*reply, "summary")) I().apply(at(*reply, "summary"));
    } catch (const std::exception &) {
    }
}

// Leaves telling the listeners to the caller. An empty answer keeps the earlier options; a mode
// missing from a filled one gets no entry, and option() then reports it as "server".
void ReplyModePrefs::applyOptions(qint64 id, const Json &raw) {
    const Json &m = asMap(raw);
    if (m.empty()) return;
    Options options;
    for (ReplyMode mode : {ReplyMode::manual, ReplyMode::suggest, ReplyMode::agent}) {
        const Json &o = at(m, utf8(replyModeName(mode)));
        if (!o.is_object()) continue;
        options.insert(mode, ReplyModeOption{asBool(at(o, "available")), asStr(at(o, "reason")), asStr(at(o, "message"))});
    }
    auto next = options_;
    next.insert(id, std::move(options));
    options_ = std::move(next);
}

QCoro::Task<void> ReplyModePrefs::loadConversation(qint64 id) {
    ReplyModePrefs &self = I();
    // Old options go before the request, so until the answer arrives option() offers no stale
    // permission.
    if (self.options_.contains(id)) {
        auto next = self.options_;
        next.remove(id);
        self.options_ = std::move(next);
    }
    self.notify();
    try {
        auto call = replyModeCall(QStringLiteral("reply_mode"), Json{{"conversation_id", id}}, kLoadTimeout);
        const std::optional<Json> reply = co_await std::move(call);
        if (!reply) co_return;
        if (has(*reply, "summary")) self.apply(at(*reply, "summary"));
        self.applyOptions(id, at(*reply, "options"));
        self.notify();
    } catch (const ApiException &e) {
        // Clears the options of all conversations, not just this one, since the failure concerns
        // the server as a whole. The modes themselves stay. Other failures change nothing further.
        if (unsupported(e)) {
            self.serverReady_ = false;
            self.options_ = {};
            self.notify();
        }
    } catch (const std::exception &) {
    }
}

ConvReplyMode ReplyModePrefs::of(qint64 id) const { return conversations_.value(id); }

// A conversation's own "agent" counts here even though the global mode can never be agent; an
// empty own mode gives globalMode_.
ReplyMode ReplyModePrefs::effective(qint64 id) const { return replyModeFromName(of(id).mode).value_or(globalMode_); }

bool ReplyModePrefs::followsGlobal(qint64 id) const { return of(id).mode.isEmpty(); }

bool ReplyModePrefs::showSelector(const Conversation *c) {
    if (!c || c->isSelf()) return false;
    return !(c->otherUser && c->otherUser->isBot);
}

// The first matching reason wins. Suggest leaves halfway, so the group and external rules bind
// agent alone: for a participant in a group without a bot, suggest gives an empty text and agent
// gives "group".
QString ReplyModePrefs::localBlock(ReplyMode mode, const Conversation *c) {
    if (mode == ReplyMode::manual) return {};
    if (!c) return QStringLiteral("permission");
    // Site conversations are let through without taking part in them; for agent they end at
    // "external" further down, or at "group".
    if (!c->isParticipant && c->source != QLatin1String("site")) return QStringLiteral("permission");
    if (c->otherUser && c->otherUser->isBot) return QStringLiteral("bot");
    if (mode == ReplyMode::suggest) return {};
    if (c->isGroup() || c->source == QLatin1String("context")) return QStringLiteral("group");
    if (c->source == QLatin1String("site") || c->isPortal() || c->isExternal()) return QStringLiteral("external");
    return {};
}

ReplyModeOption ReplyModePrefs::option(ReplyMode mode, const Conversation *c) const {
    const QString blocked = localBlock(mode, c);
    if (!blocked.isEmpty()) return ReplyModeOption{false, blocked, {}};
    // Manual needs no server answer. This return, with the one above, also guards c: a null
    // conversation never reaches c->id below.
    if (mode == ReplyMode::manual) return ReplyModeOption{true, {}, {}};
    if (const auto it = options_.constFind(c->id); it != options_.cend())
        if (const auto o = it->constFind(mode); o != it->cend()) return *o;
    return ReplyModeOption{false, QStringLiteral("server"), {}};
}

// A 404 is enough by itself, but a 400 counts only when its code or message holds one of the
// words, as in "Unknown action". Other statuses never count.
bool ReplyModePrefs::unsupported(const ApiException &failure) {
    if (failure.status == 404) return true;
    if (failure.status != 400) return false;
    static const QRegularExpression words(QStringLiteral("action|unknown|invalid"), QRegularExpression::CaseInsensitiveOption);
    return (failure.code() + QLatin1Char(' ') + failure.message).contains(words);
}

// `failure` must not be null, as rethrowing is how its type is found. The server's message comes
// before its reason code, and both before guesses from the status; anything else gets the general
// text.
QString ReplyModePrefs::errorText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        const QString message = asStr(at(e.body, "message"));
        if (!message.isEmpty()) return message;
        const QString reason = asStr(at(e.body, "reason"));
        if (!reason.isEmpty()) return replyModeReasonText(reason);
        if (unsupported(e)) return replyModeReasonText(QStringLiteral("server"));
        if (e.status == 0) return replyModeReasonText(QStringLiteral("offline"));
    } catch (...) {
    }
    return saveFailedText();
}

QCoro::Task<std::optional<QString>> ReplyModePrefs::save(Json params, std::optional<qint64> optionsOf) {
    std::exception_ptr failure;
    try {
        auto call = replyModeCall(QStringLiteral("reply_mode_set"), std::move(params));
        const std::optional<Json> reply = co_await std::move(call);
        // The session ended, so nothing is applied. Callers get the same none as on success and
        // therefore restore nothing.
        if (!reply) co_return std::nullopt;
        ReplyModePrefs &self = I();
        if (has(*reply, "summary")) self.apply(at(*reply, "summary"));
        if (optionsOf) {
            self.applyOptions(*optionsOf, at(*reply, "options"));
            self.notify();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return std::nullopt;
    co_return errorText(failure);
}

QCoro::Task<std::optional<QString>> ReplyModePrefs::setGlobal(ReplyMode mode) {
    // Agent can only be set for single conversations; the call returns none without changing or
    // sending anything.
    if (mode == ReplyMode::agent) co_return std::nullopt;
    ReplyModePrefs &self = I();
    const ReplyMode old = self.globalMode_;
    // Taken before the wait. Going from manual to suggest at count 5, a failure still at 5
    // restores manual; a summary arriving meanwhile makes it 6 and its value stays. A second save
    // that set another mode is likewise left alone.
    const std::uint64_t seen = self.summaries_;
    self.globalMode_ = mode;
    self.notify();
    auto send = save(Json{{"scope", "global"}, {"mode", utf8(replyModeName(mode))}}, std::nullopt);
    const std::optional<QString> failure = co_await std::move(send);
    if (!failure) co_return std::nullopt;
    // Only this save's own change goes back, and only while nothing newer replaced it.
    if (self.summaries_ == seen && self.globalMode_ == mode) self.globalMode_ = old;
    self.notify();
    co_return failure;
}

QCoro::Task<std::optional<QString>> ReplyModePrefs::setConversation(qint64 id, std::optional<ReplyMode> mode) {
    ReplyModePrefs &self = I();
    // None stands for no entry, so a restore removes the entry instead of leaving an empty one.
    const std::optional<ConvReplyMode> old =
        self.conversations_.contains(id) ? std::optional<ConvReplyMode>(self.conversations_.value(id)) : std::nullopt;
    // The name and time stay empty until a summary supplies them.
    const std::optional<ConvReplyMode> mine =
        mode ? std::optional<ConvReplyMode>(ConvReplyMode{replyModeName(*mode), {}, {}}) : std::nullopt;
    const std::uint64_t seen = self.summaries_;
    const auto put = [&self, id](const std::optional<ConvReplyMode> &entry) {
        auto next = self.conversations_;
        if (entry) next.insert(id, *entry);
        else next.remove(id);
        self.conversations_ = std::move(next);
    };
    put(mine);
    self.notify();
    // On the wire "global" means dropping the conversation's own mode, so it matches the removed
    // entry here.
    Json params{{"scope", "conversation"}, {"conversation_id", id}, {"mode", mode ? utf8(replyModeName(*mode)) : std::string("global")}};
    auto send = save(std::move(params), id);
    const std::optional<QString> failure = co_await std::move(send);
    if (!failure) co_return std::nullopt;
    const auto current =
        self.conversations_.contains(id) ? std::optional<ConvReplyMode>(self.conversations_.value(id)) : std::nullopt;
    // Compares whole entries, and none equals none, so a failed return to the global mode is
    // undone as well.
    if (self.summaries_ == seen && current == mine) put(old);
    self.notify();
    co_return failure;
}

} // namespace zelto
