/*
 * Reads call records out of the chat server's JSON and turns them into the texts and groups that
 * the call views show. A CallRecord keeps the JSON object itself and looks a field up at each
 * call, so the rules for missed, callable and direction are worked out on demand from the same
 * data. The free functions build on those accessors.
 */
#include "zelto/calls/call_history.h"

#include "zelto/core/models/json_read.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/call_history_strings.h"

#include <QLocale>

namespace zelto {

namespace {
// Returns a reference, so a missing key needs a null value that outlives the call; hence the
// static.
const Json &callField(const Json &map, const char *key) {
    static const Json none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}
} // namespace

// Anything but an object becomes an empty object, so the accessors can rely on having a map to
// search.
CallRecord::CallRecord(Json map) : map_(map.is_object() ? std::move(map) : Json::object()) {}

qint64 CallRecord::id() const { return asInt(callField(map_, "id")); }
qint64 CallRecord::conversationId() const { return asInt(callField(map_, "conversation_id")); }
qint64 CallRecord::peerId() const { return asInt(callField(map_, "peer_user_id")); }
QString CallRecord::name() const { return asStr(callField(map_, "peer_name")); }
QString CallRecord::avatar() const { return asStr(callField(map_, "peer_avatar")); }
QString CallRecord::started() const { return asStr(callField(map_, "started_at")); }
QString CallRecord::disposition() const { return asStr(callField(map_, "disposition")); }
QString CallRecord::source() const { return asStr(callField(map_, "source")); }
bool CallRecord::isGroup() const { return asBool(callField(map_, "is_group")); }
bool CallRecord::isVideo() const { return asStr(callField(map_, "mode")) == QLatin1String("video"); }
qint64 CallRecord::durationSeconds() const { return asInt(callField(map_, "duration_seconds")); }

// Either sign is enough: the flag or the disposition.
bool CallRecord::missed() const {
    return asBool(callField(map_, "missed")) || disposition() == QLatin1String("missed");
}

// The server's "can_call" decides whenever it is present, even against the rule below. Without it,
// only a one-to-one, non-phone record with a conversation can be called.
bool CallRecord::canCall() const {
    if (map_.contains("can_call")) return asBool(map_["can_call"]);
    return !isGroup() && !isPhone() && conversationId() > 0;
}

// Changes a copy; this record stays as it was and all other fields carry over.
CallRecord CallRecord::withConversationId(qint64 conversationId) const {
    Json copy = map_;
    copy["conversation_id"] = conversationId;
    return CallRecord(std::move(copy));
}

// Joins only neighbours with the same conversation, peer and source, keeping the order. Calls with
// A, A, B, A give three groups of 2, 1 and 1, as the last A does not rejoin the first.
QList<QList<CallRecord>> groupConsecutiveCalls(const QList<CallRecord> &records) {
    const auto key = [](const CallRecord &r) {
        return QStringLiteral("%1:%2:%3").arg(r.conversationId()).arg(r.peerId()).arg(r.source());
    };
    QList<QList<CallRecord>> groups;
    for (const CallRecord &r : records) {
        if (!groups.isEmpty() && key(groups.last().first()) == key(r))
            groups.last().append(r);
        else
            groups.append(QList<CallRecord>{r});
    }
    return groups;
}

// A reply without the field counts as permission; only an explicit value can refuse.
bool callHistoryCanStartCall(const Json &reply) {
    if (reply.is_object() && reply.contains("can_start_call")) return asBool(reply["can_start_call"]);
    return true;
}

QList<CallRecord> callRecordsOf(const Json &reply) {
    QList<CallRecord> out;
    const Json &items = reply.is_object() && reply.contains("items") ? asList(reply["items"]) : asList(Json());
    for (const Json &item : items)
        if (item.is_object()) out.append(CallRecord(item));
    return out;
}

QString callDateText(const CallRecord &record) {
    const QString raw = record.started();
    const std::optional<QDateTime> at = parseIsoDateTime(raw);
    // A start time that cannot be parsed is shown as the server sent it.
    if (!at) return raw;
    return QLocale(AppLang::intlLocale()).toString(*at, QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Minutes are not carried into hours: 125 seconds read 2:05 and 3725 read 62:05. A negative
// duration reads 0:00.
QString callDurationText(const CallRecord &record) {
    const qint64 seconds = std::max<qint64>(0, record.durationSeconds());
    return ch(QStringLiteral("duration")) + QStringLiteral(": ") + QString::number(seconds / 60) + u':' +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString callKindText(const CallRecord &record, bool withPhone) {
    QString text = ch(record.disposition()) + QStringLiteral(" · ") +
                   ch(record.isVideo() ? QStringLiteral("video") : QStringLiteral("audio"));
    if (withPhone && record.isPhone()) text += QStringLiteral(" · ") + ch(QStringLiteral("phone"));
    return text;
}

// Missed is tested first, so an outgoing record flagged as missed counts as Missed. Any
// disposition other than "outgoing" falls to Incoming.
CallDirection callDirection(const CallRecord &record) {
    if (record.missed()) return CallDirection::Missed;
    return record.disposition() == QLatin1String("outgoing") ? CallDirection::Outgoing : CallDirection::Incoming;
}

} // namespace zelto
