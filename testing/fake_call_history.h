#pragma once
// The call-history endpoint of a fake chat server
// ("modules/chat_calls/history_v1.php") over a list of call records:
// "list" pages them newest first (by id, below `before_id`), filters by `q`
// (the party's name, any letter case) and `conversation_id`, and counts the
// missed calls above the seen mark; "detail" answers one record with
// `can_call`, or {"ok": false} when there is none; "contact" answers the party
// of a conversation (its newest call without the call's id); "seen" moves the mark.
// Answers of an action can be scripted ahead (delays, refusals, failures):
// they are used in order before the records answer again. The demo server
// serves its call history through the same class.

#include "testing/fake_server.h"

#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace testing_support {

class FakeCallHistory {
public:
    static inline const QString kPath = QStringLiteral("/modules/chat_calls/history_v1.php");

    // Handles the endpoint on `server` and sends everything else to `other`
    // (404 without it).
    void install(FakeServer &server, FakeServer::Handler other = {});
    // The answer to a request of the endpoint (any action).
    FakeResponse answer(const RecordedRequest &request);

    // A record map with the keys the server gives.
    static Json call(qint64 id, qint64 conversationId, qint64 peerId, const QString &name,
                     const QString &disposition = QStringLiteral("incoming"), const QString &startedAt = {},
                     const QString &mode = QStringLiteral("voice"), const QString &source = QStringLiteral("zelto"),
                     int durationSeconds = 0);

    // Records in any order; stored calls have ids above 0.
    QList<Json> records;
    // `can_start_call` of every "list" reply; absent when none.
    std::optional<Json> canStartCall;
    // Whether a party can be called (default: a person of this system with a conversation).
    std::function<bool(const Json &record)> canCall;
    // "contact" for a conversation without calls: the party's fields (name,
    // peer, group flag); none gives a record with the conversation id alone.
    std::function<Json(qint64 conversationId)> party;
    // Every answer of an action waits this long on the clock.
    std::chrono::milliseconds delay{0};
    // Answers used, in order, before the records answer.
    void script(const QString &action, FakeResponse answer) { scripts_[action].push_back(std::move(answer)); }
    qint64 seenThrough = 0;

    // Requests of the endpoint, by action, in order.
    QList<RecordedRequest> requests(const QString &action) const;
    int asked(const QString &action) const { return static_cast<int>(requests(action).size()); }
    void clearRequests() { requests_.clear(); }

private:
    Json itemOf(const Json &record) const;
    FakeResponse list(const RecordedRequest &request) const;

    QHash<QString, std::deque<FakeResponse>> scripts_;
    QList<RecordedRequest> requests_;
};

} // namespace testing_support
