/*
 * Answers call-history requests from a list of records that is read afresh each time, so a test
 * may change it between two requests. Each request is logged, then a scripted answer queued for
 * its action is used, and otherwise the records are filtered, searched or counted. The seen mark
 * links two actions: "seen" raises it and "list" counts the missed calls above it. The installed
 * handler captures this object, which must therefore live as long as the server may call it.
 */
#include "testing/fake_call_history.h"

#include <algorithm>

namespace testing_support {

namespace {

qint64 callHistoryInt(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toLongLong();
    return 0;
}

// A missing key reads as 0, the same as "not set", which is why stored ids have to be above 0.
qint64 callField(const Json &record, const char *key) {
    const auto it = record.find(key);
    return it == record.end() ? 0 : callHistoryInt(*it);
}

// A missing or non-text value reads as an empty string, so a record without a source does not
// count as "phone".
QString callText(const Json &record, const char *key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// A peer id of 0 marks a group call, and "missed" follows from the disposition, so the two cannot
// disagree. An empty start time becomes a fixed one.
Json FakeCallHistory::call(qint64 id, qint64 conversationId, qint64 peerId, const QString &name,
                           const QString &disposition, const QString &startedAt, const QString &mode,
                           const QString &source, int durationSeconds) {
    return Json{{"id", id},
                {"conversation_id", conversationId},
                {"peer_user_id", peerId},
                {"peer_name", name.toStdString()},
                {"peer_avatar", ""},
                {"started_at", (startedAt.isEmpty() ? QStringLiteral("2026-12-01T09:00:00") : startedAt).toStdString()},
                {"disposition", disposition.toStdString()},
                {"mode", mode.toStdString()},
                {"source", source.toStdString()},
                {"missed", disposition == QLatin1String("missed")},
                {"is_group", peerId == 0},
                {"duration_seconds", durationSeconds}};
}

void FakeCallHistory::install(FakeServer &server, FakeServer::Handler other) {
    server.setFallback([this, other = std::move(other)](const RecordedRequest &r) {
        if (r.path == kPath) return answer(r);
        if (other) return other(r);
        return FakeResponse::json(Json{{"error", "unknown"}}, 404);
    });
}

QList<RecordedRequest> FakeCallHistory::requests(const QString &action) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : requests_)
        if (r.queryValue(QStringLiteral("action")) == action) out << r;
    return out;
}

// A "can_call" stored in the record wins, then the canCall hook, then the default rule: no group,
// not from "phone", and a conversation id above 0.
Json FakeCallHistory::itemOf(const Json &record) const {
    Json item = record;
    if (!item.contains("can_call")) {
        const bool callable = canCall ? canCall(record)
                                      : !item.value("is_group", false) && callText(record, "source") != u"phone" &&
                                            callField(record, "conversation_id") > 0;
        item["can_call"] = callable;
    }
    return item;
}

FakeResponse FakeCallHistory::list(const RecordedRequest &r) const {
    // A missing, unreadable or negative limit becomes 1.
    const int limit = std::max(1, r.queryValue(QStringLiteral("limit")).toInt());
    const QString q = r.queryValue(QStringLiteral("q")).trimmed().toLower();
    const qint64 before = r.queryValue(QStringLiteral("before_id")).toLongLong();
    const qint64 conversation = r.queryValue(QStringLiteral("conversation_id")).toLongLong();
    QList<Json> matching;
    for (const Json &record : records) {
        if (!q.isEmpty() && !callText(record, "peer_name").toLower().contains(q)) continue;
        if (conversation > 0 && callField(record, "conversation_id") != conversation) continue;
        // The cursor itself is excluded. With ids 5, 4, 3, 2 and a limit of 2, the first page is
        // 5, 4 with cursor 4, and asking below 4 gives 3, 2 with nothing more.
        if (before > 0 && callField(record, "id") >= before) continue;
        matching << record;
    }
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Json &a, const Json &b) { return callField(a, "id") > callField(b, "id"); });
    Json items = Json::array();
    for (int i = 0; i < std::min<int>(limit, matching.size()); ++i) items.push_back(matching[i]);
    qint64 missed = 0;
    // Counts over all records, whatever the filters and the page: with the mark at 5, missed calls
    // 4, 6 and 7 give 2.
    for (const Json &record : records)
        if (callField(record, "id") > seenThrough && record.value("missed", false)) ++missed;
    Json reply{{"ok", true},
               {"items", items},
               {"next_cursor", items.empty() ? 0 : callField(items.back(), "id")},
               {"has_more", matching.size() > limit},
               {"missed_unseen_count", missed}};
    if (canStartCall) reply["can_start_call"] = *canStartCall;
    return FakeResponse::json(reply);
}

FakeResponse FakeCallHistory::answer(const RecordedRequest &r) {
    requests_ << r;
    const QString action = r.queryValue(QStringLiteral("action"));
    FakeResponse out;
    auto script = scripts_.find(action);
    // A used-up queue stays in the map, hence the check for empty. A scripted answer replaces the
    // whole action, so a scripted "seen" does not move the mark.
    if (script != scripts_.end() && !script->empty()) {
        out = std::move(script->front());
        script->pop_front();
    } else if (action == u"list") {
        out = list(r);
    } else if (action == u"detail" || action == u"contact") {
        const bool detail = action == u"detail";
        const qint64 wanted = r.queryValue(detail ? QStringLiteral("id") : QStringLiteral("conversation_id")).toLongLong();
        std::optional<Json> found;
        for (const Json &record : records) {
            if (callField(record, detail ? "id" : "conversation_id") != wanted) continue;
            // Several calls can share a conversation; the one with the highest id wins, wherever
            // it stands in the list.
            if (!found || callField(record, "id") > callField(*found, "id")) found = record;
        }
        if (found) {
            Json item = itemOf(*found);
            if (!detail) item.erase("id");  // the party, not one of its calls
            out = FakeResponse::json(Json{{"ok", true}, {"item", item}});
        } else if (!detail && wanted > 0) {
            Json item = party ? party(wanted) : Json::object();
            if (!item.is_object()) item = Json::object();
            // Set after the party's fields, so the id asked for holds even if the hook gave
            // another, and itemOf() judges by it.
            item["conversation_id"] = wanted;
            out = FakeResponse::json(Json{{"ok", true}, {"item", itemOf(item)}});
        } else {
            out = FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}});
        }
    } else if (action == u"seen" && r.method == u"POST") {
        const qint64 through = r.json ? callField(*r.json, "through_id") : 0;
        // The mark only rises: at 7, a request for 5 leaves it at 7.
        seenThrough = std::max(seenThrough, through);
        out = FakeResponse::json(Json{{"ok", true}});
    } else {
        out = FakeResponse::json(Json{{"ok", false}, {"error", "unknown action"}}, 400);
    }
    // Zero means "not set", so a scripted answer with its own delay keeps it and the others take
    // the common one.
    if (out.delay.count() == 0) out.delay = delay;
    return out;
}

} // namespace testing_support
