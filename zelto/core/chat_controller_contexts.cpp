// Conversations attached to back-office records (the context tab): the list
// with its offline copy, the search for a record to attach and the creation
// of a record's conversation.

#include "zelto/core/chat_controller.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/offline_snapshots.h"
#include "zelto/core/session.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {

// Loads the list of record conversations, searches for records and creates a record's
// conversation. refreshContext can show an offline copy first and then the server's answer, with
// contextLoadSeq_ deciding which of several overlapping loads may touch the shared state. It
// reports failures through contextError, while contextSearch and contextCreate let them reach the
// caller. contextCreate also puts its result at the front of the same list.
Q_LOGGING_CATEGORY(lcContexts, "zelto-contexts")

namespace {

QList<Conversation> contextItems(const Json &answer) {
    QList<Conversation> out;
    for (const Json &v : asList(json_fields::at(answer, "items")))
        if (v.is_object()) out.push_back(Conversation::fromJson(v));
    return out;
}

// Rethrowing is how the stored exception gets its type back. The pointer must not be null, as
// std::rethrow_exception requires.
QString contextFailureText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.toString();
    } catch (...) {
        return framework::describeError(error);
    }
}

// A 2xx answer with "ok": false is a refusal: it fails with the server's own
// message (empty when it sent none) and its code in the body.
void throwIfContextRefused(const Json &answer) {
    // The status is 200 because the request itself succeeded and only the answer's content refuses
    // it.
    if (answerRefused(answer)) throw ApiException(200, asStr(json_fields::at(answer, "message")), answer);
}

} // namespace

// The arguments are taken by value because the coroutine can outlive the caller's own strings.
QCoro::Task<void> ChatController::refreshContext(QString q, QString filter, QString sector, QString scope,
                                                 QString audience) {
    if (Session::I().token().isEmpty()) co_return;
    // If loads 1 and 2 overlap and the answer to 1 comes last, 1 no longer equals the counter, so
    // it changes neither the list, the error nor the loading flag.
    const int load = ++contextLoadSeq_;
    // Only the newest load started in this run may change the list.
    const auto newest = [this, load] { return load == contextLoadSeq_; };
    contextLoading.set(true);

    Json fields{{"q", utf8(q)},           {"filter", utf8(filter)},     {"sector", utf8(sector)},
                {"scope", utf8(scope)},   {"audience", utf8(audience)}, {"limit", 30}};
    // The request fields are part of the key, so each combination of search and filters has its
    // own offline copy.
    const QString key = OfflineSnapshots::key(QStringLiteral("chat:context_list"), fields);
    OfflineSnapshots::Fetch fetch = [fields] { return Api::I().chat(QStringLiteral("context_list"), fields); };
    OfflineSnapshots::OnCached onCached = [this, load](const Json &cached) {
        if (load != contextLoadSeq_) return;
        // The cached copy fills only an empty list; rows already shown stay until the server
        // answers.
        if (contextConversations.value().isEmpty()) contextConversations.force(contextItems(cached));
        contextLoaded.set(true);
    };
    try {
        auto loading = OfflineSnapshots::load(key, std::move(fetch), std::move(onCached));
        const Json answer = co_await std::move(loading);
        // An answer without an items array counts as a failure, otherwise it would empty the list.
        // The exception is caught just below.
        if (answerRefused(answer) || !json_fields::at(answer, "items").is_array())
            throw ApiException(200, asStr(json_fields::firstPresent(answer, {"message", "error"})), answer);
        if (newest()) {
            contextConversations.force(contextItems(answer));
            contextLoaded.set(true);
            contextError.set(std::nullopt);
        }
    } catch (...) {
        qCDebug(lcContexts) << "context list failed:" << framework::describeError(std::current_exception());
        // The list keeps its rows on failure, so the error can be shown beside older content.
        if (newest()) contextError.set(contextFailureText(std::current_exception()));
    }
    // An older load must not clear the flag while a newer one is still running.
    if (newest()) contextLoading.set(false);
}

// Returns the raw record objects, skips items that are not objects, and leaves the context list
// untouched.
QCoro::Task<QList<Json>> ChatController::contextSearch(QString q, QString sector) {
    auto call = Api::I().chat(QStringLiteral("context_search"), Json{{"q", utf8(q)}, {"sector", utf8(sector)}, {"limit", 20}});
    const Json answer = co_await std::move(call);
    throwIfContextRefused(answer);
    QList<Json> out;
    for (const Json &v : asList(json_fields::at(answer, "items")))
        if (v.is_object()) out.push_back(v);
    co_return out;
}

QCoro::Task<std::optional<qint64>> ChatController::contextCreate(QString contextType, qint64 contextId,
                                                                 QList<qint64> memberUserIds) {
    Json fields{{"context_type", utf8(contextType)}, {"context_id", contextId}};
    // The member list is sent only when the caller chose someone.
    if (!memberUserIds.isEmpty()) {
        Json ids = Json::array();
        for (qint64 id : memberUserIds) ids.push_back(id);
        fields["member_user_ids"] = std::move(ids);
    }
    auto call = Api::I().chat(QStringLiteral("context_create"), std::move(fields));
    const Json answer = co_await std::move(call);
    throwIfContextRefused(answer);
    const Json &map = asMap(json_fields::at(answer, "conversation"));
    // An accepted answer without a usable conversation gives an empty result instead of an
    // exception, and the list stays as it was.
    if (map.empty()) co_return std::nullopt;
    const Conversation created = Conversation::fromJson(map);
    if (created.id <= 0) co_return std::nullopt;
    // The new conversation goes first and any older row with its id is dropped: creating 7 over 5,
    // 7, 9 gives 7, 5, 9.
    QList<Conversation> next{created};
    for (const Conversation &c : contextConversations.value())
        if (c.id != created.id) next.push_back(c);
    contextConversations.force(std::move(next));
    co_return created.id;
}

} // namespace zelto
