#pragma once
// The wire forms of call signalling with the chat server: the action names
// and their fields, the signal records a poll returns, the active session of
// the bootstrap reply, and the shapes a session description or an ICE
// candidate may arrive in. Pure functions over JSON; none of them throws.

#include "zelto/core/models/json_read.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace zelto::call_signals {

// Actions of the call API (the `action` query parameter and form field).
inline constexpr const char *kBootstrap = "bootstrap";
inline constexpr const char *kPoll = "poll";
inline constexpr const char *kIceServers = "ice_servers";
inline constexpr const char *kCallOffer = "call_offer";
inline constexpr const char *kCallAnswer = "call_answer";
inline constexpr const char *kCallIce = "call_ice";
inline constexpr const char *kCallReceived = "call_received";
inline constexpr const char *kRespondCall = "respond_call";
inline constexpr const char *kCallReject = "call_reject";
inline constexpr const char *kCallEnd = "call_end";

// A map stays a map; a text whose first non-blank character is "{" and that
// parses to a map gives that map; anything else gives an empty map.
Json decodeMap(const Json &value);

// A signal id: an integer, a number (truncated) or a numeric text; else 0.
qint64 signalId(const Json &record);
// `signal_type`, else `type`, in lower case; empty when neither is set.
QString signalType(const Json &record);

// One signal record, decoded.
struct CallSignal {
    qint64 id = 0;
    QString type;           // lower case
    qint64 sessionId = 0;
    Json payload = Json::object();
    Json session = Json::object();  // payload's `session`
    Json data = Json::object();     // payload's `data`
    qint64 conversationId = 0;      // session's `conversation_id`
};
CallSignal readSignal(const Json &record);

// The session description a value carries: a text as it stands, unless it
// opens with "{" (then the `sdp` of its JSON); a map gives its `sdp`.
// Empty when there is none.
QString sdpOf(const Json &value);
// The SDP of an "offer" or "answer": `data.sdp`, else `payload.sdp`.
QString signalSdp(const CallSignal &signal);
// The candidate map of a value: a map, or the JSON text of one; none when
// that gives an empty map.
std::optional<Json> candidateOf(const Json &value);
// The candidate of an "ice-candidate"/"ice": `data.candidate`, else
// `payload.candidate`.
std::optional<Json> signalCandidate(const CallSignal &signal);

// What the receiving side does when a signal ends the call.
struct CallEnding {
    QString reason;    // teardown reason
    QString toastKey;  // empty: ends silently
};
// For "declined", "busy", "missed", "ended", "cancelled",
// "molvi_group_finished"; none for every other type.
std::optional<CallEnding> endingOf(const QString &type);

// The `active_session` of a bootstrap reply.
struct ActiveSession {
    qint64 id = 0;
    QString status;
    QString direction;
    qint64 conversationId = 0;
    QString otherName;
    bool video = false;
    bool empty = true;  // absent, not a map, or an empty map
};
ActiveSession readActiveSession(const Json &reply);

// The `ice_servers` of a reply as the engine takes them: maps of `urls`
// (non-empty texts; one text becomes a one-element list), `username` and
// `credential`. Servers without an address are left out.
QVariantList iceServers(const Json &reply);

// Request fields.
Json offerFields(qint64 conversationId, qint64 toUserId, const QString &sdp, bool video);
Json answerFields(qint64 sessionId, const QString &sdp);
// The candidate goes as JSON text.
Json iceFields(qint64 sessionId, const Json &candidate);
Json sessionFields(qint64 sessionId);
Json respondFields(qint64 sessionId);
// `reason` is sent only when given ("missed" or "failed" on a deadline).
Json endFields(qint64 sessionId, const QString &reason = QString());

// Whether an offer reply says the call was taken: `ok` true.
bool offerAccepted(const Json &reply);
// The error code of a refused offer: `error`, else `reason`.
QString offerErrorCode(const Json &reply);
// The refusal codes that end a call as busy.
bool isBusyCode(const QString &code);

} // namespace zelto::call_signals
