/*
 * Reads loosely typed JSON from the chat server into plain call structures and builds the JSON
 * fields of call requests. A nested value may come as a map or as the JSON text of one; decodeMap
 * settles which, and the readers look up fields in its result, so a missing or broken part becomes
 * an empty map instead of an error. No state is kept between calls, so the functions can be used
 * in any order.
 */
#include "zelto/calls/call_signals.h"

#include <QVariantMap>

namespace zelto::call_signals {

using json_fields::at;

namespace {

// Looks no further than the first non-blank character: "  {x" passes although it will not parse,
// while blank text, "[1]" and plain words do not.
bool opensObject(const QString &text) {
    for (const QChar c : text) {
        if (c.isSpace()) continue;
        return c == QLatin1Char('{');
    }
    return false;
}

Json parseObjectText(const QString &text) {
    if (!opensObject(text)) return Json::object();
    // The last argument turns exceptions off, so broken text comes back as a discarded value,
    // which the next line tests for.
    Json parsed = Json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return Json::object();
    return parsed;
}

} // namespace

// Unwraps one level of text. A text holding another quoted JSON text begins with a quote mark, so
// it gives an empty map.
Json decodeMap(const Json &value) {
    if (value.is_object()) return value;
    if (value.is_string()) return parseObjectText(QString::fromStdString(value.get<std::string>()));
    return Json::object();
}

qint64 signalId(const Json &record) { return asInt(at(record, "id")); }

// The lower-casing matters to endingOf, which compares the type exactly: "Declined" would match
// nothing there.
QString signalType(const Json &record) {
    QString type = asStr(at(record, "signal_type"));
    if (type.isEmpty()) type = asStr(at(record, "type"));
    return type.toLower();
}

CallSignal readSignal(const Json &record) {
    CallSignal signal;
    signal.id = signalId(record);
    signal.type = signalType(record);
    signal.sessionId = asInt(at(record, "session_id"));
    // The payload has to be decoded before the two lines below, which look inside it. Each of the
    // three may be text in its own right.
    signal.payload = decodeMap(at(record, "payload"));
    signal.session = decodeMap(at(signal.payload, "session"));
    signal.data = decodeMap(at(signal.payload, "data"));
    signal.conversationId = asInt(at(signal.session, "conversation_id"));
    return signal;
}

// Plain SDP begins with "v=", so an opening brace marks a JSON wrapper. A text like "{broken"
// therefore gives an empty result, not the text itself.
QString sdpOf(const Json &value) {
    if (value.is_object()) return asStr(at(value, "sdp"));
    if (!value.is_string()) return QString();
    const QString text = QString::fromStdString(value.get<std::string>());
    if (opensObject(text)) return asStr(at(parseObjectText(text), "sdp"));
    return text;
}

QString signalSdp(const CallSignal &signal) {
    const QString fromData = sdpOf(at(signal.data, "sdp"));
    return fromData.isEmpty() ? sdpOf(at(signal.payload, "sdp")) : fromData;
}

std::optional<Json> candidateOf(const Json &value) {
    Json map = decodeMap(value);
    if (map.empty()) return std::nullopt;
    return map;
}

std::optional<Json> signalCandidate(const CallSignal &signal) {
    // The choice goes by null, not by emptiness as in signalSdp: an empty map under `data` gives
    // no candidate, even if the payload has one.
    const Json &fromData = at(signal.data, "candidate");
    return candidateOf(fromData.is_null() ? at(signal.payload, "candidate") : fromData);
}

std::optional<CallEnding> endingOf(const QString &type) {
    if (type == u"declined") return CallEnding{QStringLiteral("declined"), QStringLiteral("call_declined")};
    if (type == u"busy") return CallEnding{QStringLiteral("busy"), QStringLiteral("call_busy")};
    if (type == u"missed") return CallEnding{QStringLiteral("missed"), QStringLiteral("call_missed")};
    if (type == u"ended" || type == u"cancelled" || type == u"molvi_group_finished")
        return CallEnding{QStringLiteral("remote"), QString()};
    return std::nullopt;
}

ActiveSession readActiveSession(const Json &reply) {
    ActiveSession active;
    const Json session = decodeMap(at(reply, "active_session"));
    // Leaving here keeps `empty` true and the other fields at their defaults.
    if (session.empty()) return active;
    active.empty = false;
    active.id = asInt(at(session, "id"));
    active.status = asStr(at(session, "status"));
    active.direction = asStr(at(session, "direction"));
    active.conversationId = asInt(at(session, "conversation_id"));
    active.otherName = asStr(at(asMap(at(session, "other_user")), "name"));
    active.video = asStr(at(session, "call_mode")) == u"video";
    return active;
}

QVariantList iceServers(const Json &reply) {
    QVariantList servers;
    for (const Json &entry : asList(at(reply, "ice_servers"))) {
        if (!entry.is_object()) continue;
        QStringList urls;
        const Json &given = at(entry, "urls");
        if (given.is_array()) {
            for (const Json &url : given) urls << asStr(url);
        } else {
            urls << asStr(given);
        }
        // Blank entries go before the emptiness test, so ["", "turn:b"] keeps one address and [""]
        // drops the server.
        urls.removeAll(QString());
        if (urls.isEmpty()) continue;
        servers << QVariantMap{{QStringLiteral("urls"), urls},
                               {QStringLiteral("username"), asStr(at(entry, "username"))},
                               {QStringLiteral("credential"), asStr(at(entry, "credential"))}};
    }
    return servers;
}

Json offerFields(qint64 conversationId, qint64 toUserId, const QString &sdp, bool video) {
    Json fields = {{"conversation_id", conversationId}};
    // Left out when zero or negative, so the offer then names just the conversation.
    if (toUserId > 0) fields["to_user_id"] = toUserId;
    fields["sdp"] = utf8(sdp);
    // Both fields carry the same choice but differ in the word for a call without video: "voice"
    // here, "audio" below. readActiveSession reads `call_mode`.
    fields["call_type"] = video ? "video" : "voice";
    fields["call_mode"] = video ? "video" : "audio";
    return fields;
}

Json answerFields(qint64 sessionId, const QString &sdp) { return {{"session_id", sessionId}, {"sdp", utf8(sdp)}}; }

Json iceFields(qint64 sessionId, const Json &candidate) {
    return {{"session_id", sessionId}, {"candidate", safeDump(candidate)}};
}

// The doubled braces make an object with one key. A single pair would make a two-element array.
Json sessionFields(qint64 sessionId) { return {{"session_id", sessionId}}; }

Json respondFields(qint64 sessionId) { return {{"session_id", sessionId}, {"decision", "accept"}}; }

Json endFields(qint64 sessionId, const QString &reason) {
    Json fields = sessionFields(sessionId);
    if (!reason.isEmpty()) fields["reason"] = utf8(reason);
    return fields;
}

bool offerAccepted(const Json &reply) {
    return asBool(at(reply, "ok"));
}

QString offerErrorCode(const Json &reply) {
    const QString error = asStr(at(reply, "error"));
    return error.isEmpty() ? asStr(at(reply, "reason")) : error;
}

bool isBusyCode(const QString &code) { return code == u"callee_busy" || code == u"caller_busy"; }

} // namespace zelto::call_signals
