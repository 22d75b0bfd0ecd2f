// Website and portal conversations handled by staff: the status actions
// (take over, transfer, archive, resolve) shown at once, the pass-through of
// the visitor flows, opening a queued thread, leaving an outside
// conversation and reopening a closed website thread.

#include "zelto/core/chat_controller.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/texts.h"

#include "framework/task.h"

namespace zelto {

using json_fields::at;

namespace {

// The success text of a status action; empty for any other action.
QString siteSuccessText(const QString &action) {
    // Actions outside these four give an empty text, and siteAction then shows no toast when they
    // succeed.
    if (action == u"assign_conversation") return s(QStringLiteral("toast_site_assumed"));
    if (action == u"transfer_conversation") return s(QStringLiteral("toast_site_transferred"));
    if (action == u"archive_conversation") return s(QStringLiteral("toast_site_archived"));
    if (action == u"resolve_conversation") return s(QStringLiteral("toast_site_resolved"));
    return {};
}

// The toast of a failed open or leave: the server's message where it gave one.
QString outsideFailureText(std::exception_ptr error) {
    // An exception_ptr can only be told apart by throwing it again. An ApiException gives the
    // message from its body, or its own message where the body has none; any other failure goes
    // through describeError.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        const QString message = asStr(at(e.body, "message"));
        return message.isEmpty() ? e.message : message;
    } catch (...) {
        return framework::describeError(std::current_exception());
    }
}

} // namespace

// Shows the expected result in the conversation list first, then asks the server. An answer that
// carries a conversation goes through the same upsert and so corrects the local guess, and the
// workspace refresh afterwards brings the rest. With silent set, neither success nor failure shows
// a toast.
QCoro::Task<void> ChatController::siteAction(qint64 id, QString action, bool silent) {
    if (const auto c = conversation(id)) {
        Conversation::Changes change;
        const ChatUser user = me();
        if (action == u"assign_conversation") {
            change.assignedUserId = user.id;
            change.assignedUserName = user.name;
            change.assigneeAvatar = user.avatarUrl;
            // Only an empty status becomes "open". A thread that already has a status keeps it
            // here until the server answers.
            if (c->siteStatus.isEmpty()) change.siteStatus = QStringLiteral("open");
        } else if (action == u"transfer_conversation") {
            change.clearAssignee = true;
            change.assignedUserName = QString();
            change.assigneeAvatar = QString();
        } else if (action == u"archive_conversation") {
            change.siteStatus = QStringLiteral("archived");
        } else if (action == u"resolve_conversation") {
            change.siteStatus = QStringLiteral("resolved");
        }
        upsertConversation(c->copyWith(change));
    }
    const QString success = siteSuccessText(action);
    // Taken before the request and compared after it: an answer that arrives once the run has
    // changed must not touch the new run's conversations or show a toast there.
    const int run = runGeneration_;
    try {
        auto call = Api::I().chat(action, Json{{"conversation_id", id}, {"chat_id", id}});
        const Json answer = co_await std::move(call);
        throwIfRefused(answer);
        if (run != runGeneration_) co_return;
        if (const Json &c = asMap(at(answer, "conversation")); !c.empty()) upsertConversation(Conversation::fromJson(c));
        // The trimmed test keeps an action without a success text from showing an empty toast.
        if (!silent && !success.trimmed().isEmpty()) say(success);
        startRefreshWorkspace(true);
    } catch (...) {
        // The local change stays: the next workspace refresh brings the server's state.
        if (run == runGeneration_ && !silent) say(s(QStringLiteral("toast_site_action_pending"), {success}));
    }
}

// Takes over a website thread that staff just wrote in. A thread assigned to someone else is
// claimed too: with user 7 assigned and user 9 signed in, the request goes out; with user 9
// assigned, nothing is sent. It runs detached and silent, so sending a message neither waits for
// it nor shows its outcome.
void ChatController::claimAfterSend(qint64 id) {
    const auto c = conversation(id);
    if (!c || !c->isSite() || c->assignedUserId == me().id) return;
    framework::detach(siteAction(id, QStringLiteral("assign_conversation"), true), QStringLiteral("claim website chat"));
}

// Passes a visitor flow to the server and hands back the raw answer. There is no catch here and
// refusals are not checked, so the caller deals with both. Fields that are not an object are
// replaced by an empty one, and ui_lang overwrites a value the caller set.
QCoro::Task<Json> ChatController::siteFlow(QString action, Json fields) {
    Json params = fields.is_object() ? std::move(fields) : Json::object();
    params["ui_lang"] = utf8(AppLang::current());
    auto call = Api::I().chat(action, std::move(params));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<qint64>> ChatController::openExternal(ExternalQueueItem item) {
    // A participant with a known conversation needs no request: the id is returned at once.
    // Someone who is not a participant has to go through external_open even when the item already
    // names a conversation.
    const qint64 known = asInt(at(*item.raw, "conversation_id"));
    if (asBool(at(*item.raw, "is_participant")) && known > 0) co_return known;
    const int run = runGeneration_;
    try {
        auto call = Api::I().chat(QStringLiteral("external_open"),
                                  Json{{"thread_id", item.threadId()}, {"ui_lang", utf8(AppLang::current())}});
        const Json answer = co_await std::move(call);
        throwIfRefused(answer);
        if (run != runGeneration_) co_return std::nullopt;
        const qint64 id = asInt(at(answer, "conversation_id"));
        if (const Json &c = asMap(at(answer, "conversation")); !c.empty()) upsertConversation(Conversation::fromJson(c));
        // Detached, so that the caller gets the conversation id without waiting for the queue to
        // reload.
        framework::detach(refreshExternalQueue(true), QStringLiteral("visitor queue"));
        // An accepted answer without a usable id falls through to nullopt and shows no toast; only
        // a thrown failure does.
        if (id >= 1) co_return id;
    } catch (...) {
        if (run == runGeneration_) say(outsideFailureText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Unlike siteAction, nothing changes locally until the server has agreed: a failed request leaves
// the conversation in place, shows why and returns false. False also comes back when the run
// changed during the request, then without a toast.
QCoro::Task<bool> ChatController::leaveExternal(qint64 id) {
    const int run = runGeneration_;
    try {
        auto call = Api::I().chat(QStringLiteral("external_leave"),
                                  Json{{"conversation_id", id}, {"ui_lang", utf8(AppLang::current())}});
        const Json answer = co_await std::move(call);
        throwIfRefused(answer);
        if (run != runGeneration_) co_return false;
        removeConversationLocally(id);
        framework::detach(refreshExternalQueue(true), QStringLiteral("visitor queue"));
        co_return true;
    } catch (...) {
        if (run == runGeneration_) say(outsideFailureText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<void> ChatController::reopenSiteThread(Conversation conversation) {
    // A conversation without a thread id has nothing to name in the request, so the call ends
    // before anything is sent.
    if (conversation.threadId <= 0) co_return;
    const int run = runGeneration_;
    try {
        auto call = Api::I().chat(QStringLiteral("website_reopen"), Json{{"thread_id", conversation.threadId}});
        const Json answer = co_await std::move(call);
        throwIfRefused(answer);
        // No status is set by hand here. The reopened state reaches the list through this forced
        // refresh.
        if (run == runGeneration_) startRefreshWorkspace(true);
    } catch (...) {
        if (run == runGeneration_) say(failureText(std::current_exception()));
    }
}

} // namespace zelto
