/*
 * Checks how call signalling JSON is turned into plain values and how the fields of outgoing
 * requests are built. Incoming records go through readSignal, and the CallSignal it returns is
 * passed on to signalSdp or signalCandidate, so those tests cover both steps together. The helpers
 * for endings, the active session, ICE servers, offers and their replies are called directly on
 * hand-made input. No state is shared between the tests, so they can run in any order.
 */
#include "zelto/calls/call_signals.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace zelto {
namespace {

using namespace call_signals;

TEST(CallSignalsTest, PayloadSessionAndDataReadTheSameAsObjectsOrText) {
    const Json asObjects = {{"id", 7},
                            {"signal_type", "offer"},
                            {"session_id", 12},
                            {"payload", {{"session", {{"conversation_id", 101}}}, {"data", {{"sdp", "v=0 A"}}}}}};
    // Here JSON text is nested twice: the payload is text with leading blanks, and its session and
    // data members are text again. The ids are digit strings. The reader has to decode at both
    // levels to reach conversation 101.
    const Json asText = {
        {"id", "7"},
        {"signal_type", "offer"},
        {"session_id", "12"},
        {"payload", R"(  {"session": "{\"conversation_id\": 101}", "data": "{\"sdp\": \"v=0 A\"}"})"}};
    for (const Json &record : {asObjects, asText}) {
        SCOPED_TRACE(record.dump());
        const CallSignal signal = readSignal(record);
        EXPECT_EQ(signal.id, 7);
        EXPECT_EQ(signal.type, "offer");
        EXPECT_EQ(signal.sessionId, 12);
        EXPECT_EQ(signal.conversationId, 101);
        EXPECT_EQ(signalSdp(signal), "v=0 A");
    }
}

TEST(CallSignalsTest, IdsTypesAndBadPayloads) {
    struct Case {
        Json record;
        qint64 id;
        QString type;
        bool emptyPayload;
    };
    // A fractional id is cut, not rounded (5.9 gives 5), and a word, a boolean or no id gives 0.
    // Types come out in lower case. signal_type wins over type, so "Ended" beats "offer", but a
    // null signal_type falls back to type and the text "null" counts as no type. A payload that is
    // broken text, an array or a number ends up empty without spoiling the id or type.
    const Case cases[] = {
        {{{"id", 5.9}, {"type", "ANSWER"}}, 5, "answer", true},
        {{{"id", "x"}, {"signal_type", "Ended"}, {"type", "offer"}}, 0, "ended", true},
        {{{"id", true}, {"signal_type", nullptr}, {"type", "ice"}}, 0, "ice", true},
        {{{"signal_type", "null"}}, 0, "", true},
        {{{"id", 3}, {"type", "busy"}, {"payload", "not json"}}, 3, "busy", true},
        {{{"id", 3}, {"type", "busy"}, {"payload", "{broken"}}, 3, "busy", true},
        {{{"id", 3}, {"type", "busy"}, {"payload", "[1,2]"}}, 3, "busy", true},
        {{{"id", 3}, {"type", "busy"}, {"payload", 42}}, 3, "busy", true},
        {{{"id", 4}, {"type", "busy"}, {"payload", {{"a", 1}}}}, 4, "busy", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record.dump());
        const CallSignal signal = readSignal(c.record);
        EXPECT_EQ(signal.id, c.id);
        EXPECT_EQ(signal.type, c.type);
        EXPECT_EQ(signal.payload.empty(), c.emptyPayload);
        // Both stay objects even when the payload is unusable, so callers can look up keys without
        // testing the kind first.
        EXPECT_TRUE(signal.session.is_object());
        EXPECT_TRUE(signal.data.is_object());
    }
}

TEST(CallSignalsTest, SessionDescriptionShapes) {
    struct Case {
        Json value;
        QString sdp;
    };
    // Plain text is taken as the SDP itself, while an object or its JSON text gives its sdp
    // member. In the raw string the \r\n are JSON escapes that become real line breaks only when
    // parsed. Text that opens like an object but does not parse gives an empty SDP and is not
    // passed on as if it were one.
    const Case cases[] = {
        {"v=0\r\no=- 1", "v=0\r\no=- 1"},
        {{{"sdp", "v=0\r\no=- 1"}, {"type", "offer"}}, "v=0\r\no=- 1"},
        {R"(  {"sdp": "v=0\r\no=- 1"})", "v=0\r\no=- 1"},
        {R"({"sdp": )", ""},
        {nullptr, ""},
        {12, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(sdpOf(c.value), c.sdp);
    }
    // `data` wins over the payload's own sdp.
    const CallSignal both = readSignal({{"payload", {{"sdp", "outer"}, {"data", {{"sdp", "inner"}}}}}});
    EXPECT_EQ(signalSdp(both), "inner");
    const CallSignal outer = readSignal({{"payload", {{"sdp", "outer"}}}});
    EXPECT_EQ(signalSdp(outer), "outer");
}

TEST(CallSignalsTest, CandidatesAsObjectOrTextReachTheEngineAlike) {
    const Json candidate = {{"candidate", "candidate:1 1 UDP 2 10.0.0.1 5000 typ host"},
                            {"sdpMid", "0"},
                            {"sdpMLineIndex", 0}};
    // The two signals differ in place as well as shape: an object under data, and text directly in
    // the payload. Equal results show that neither matters.
    const auto fromObject = signalCandidate(readSignal({{"payload", {{"data", {{"candidate", candidate}}}}}}));
    const auto fromText = signalCandidate(readSignal({{"payload", {{"candidate", candidate.dump()}}}}));
    // The lines below dereference both optionals, so the test has to stop here if either is empty.
    ASSERT_TRUE(fromObject && fromText);
    EXPECT_EQ(*fromObject, *fromText);
    // The candidate is sent as JSON text, not as a nested object, and has to match the dump
    // character for character.
    EXPECT_EQ(iceFields(9, *fromObject)["candidate"].get<std::string>(), candidate.dump());

    // A bare candidate line is refused even though a bare SDP is accepted above. An empty object
    // fails too, so being an object is not enough.
    for (const Json &bad : {Json("candidate:1 1 UDP"), Json("{oops"), Json::object(), Json(nullptr), Json(3)}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_FALSE(signalCandidate(readSignal({{"payload", {{"candidate", bad}}}})));
    }
}

TEST(CallSignalsTest, EndingsOfTheTerminalTypes) {
    struct Case {
        QString type;
        std::optional<QString> reason;
        QString toast;
    };
    // No reason means that the type does not end a call, as with "accepted" or an unknown type.
    // The first three types keep their own name as the reason and have a toast, while the other
    // endings become "remote" with an empty toast key.
    const Case cases[] = {
        {"declined", "declined", "call_declined"}, {"busy", "busy", "call_busy"},
        {"missed", "missed", "call_missed"},       {"ended", "remote", ""},
        {"cancelled", "remote", ""},               {"molvi_group_finished", "remote", ""},
        {"accepted", std::nullopt, ""},            {"weird", std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        const auto ending = endingOf(c.type);
        ASSERT_EQ(ending.has_value(), c.reason.has_value());
        if (!ending) continue;
        EXPECT_EQ(ending->reason, *c.reason);
        EXPECT_EQ(ending->toastKey, c.toast);
    }
}

TEST(CallSignalsTest, ActiveSessionOfTheBootstrap) {
    // A missing, an empty and a null session all read as empty, so callers need one check only.
    EXPECT_TRUE(readActiveSession(Json::object()).empty);
    EXPECT_TRUE(readActiveSession({{"active_session", Json::object()}}).empty);
    EXPECT_TRUE(readActiveSession({{"active_session", nullptr}}).empty);
    const ActiveSession active = readActiveSession({{"active_session",
                                                     {{"id", "44"},
                                                      {"status", "ringing"},
                                                      {"direction", "incoming"},
                                                      {"conversation_id", 101},
                                                      {"other_user", {{"name", "Ana"}}},
                                                      {"call_mode", "video"}}}});
    EXPECT_FALSE(active.empty);
    EXPECT_EQ(active.id, 44);
    EXPECT_EQ(active.status, "ringing");
    EXPECT_EQ(active.direction, "incoming");
    EXPECT_EQ(active.conversationId, 101);
    EXPECT_EQ(active.otherName, "Ana");
    EXPECT_TRUE(active.video);
}

TEST(CallSignalsTest, IceServersForTheEngine) {
    // Two of the five entries survive. The blank URL is dropped from the first list, a single
    // string becomes a list of one, and entries left without a URL or that are not objects are
    // skipped.
    const Json reply = {{"ice_servers",
                         {{{"urls", {"stun:a", "", "turn:b"}}, {"username", "u"}, {"credential", "c"}},
                          {{"urls", "stun:single"}},
                          {{"urls", Json::array()}},
                          {{"urls", ""}},
                          "junk"}}};
    const QVariantList servers = iceServers(reply);
    ASSERT_EQ(servers.size(), 2);
    const QVariantMap first = servers[0].toMap();
    EXPECT_EQ(first["urls"].toStringList(), (QStringList{"stun:a", "turn:b"}));
    EXPECT_EQ(first["username"].toString(), "u");
    EXPECT_EQ(first["credential"].toString(), "c");
    const QVariantMap second = servers[1].toMap();
    EXPECT_EQ(second["urls"].toStringList(), QStringList{"stun:single"});
    // Reading an absent key of a const QVariantMap gives an invalid QVariant, whose text is empty,
    // so this holds whether the key is missing or blank.
    EXPECT_EQ(second["username"].toString(), "");
    EXPECT_TRUE(iceServers(Json::object()).isEmpty());
}

TEST(CallSignalsTest, OfferFieldsAndReplies) {
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(offerFields(101, 7, "sdp", true),
              (Json{{"conversation_id", 101}, {"to_user_id", 7}, {"sdp", "sdp"}, {"call_type", "video"},
                    {"call_mode", "video"}}));
    // A user id of 0 leaves to_user_id out altogether. Without video the two keys use different
    // words, "voice" for call_type and "audio" for call_mode.
    EXPECT_EQ(offerFields(101, 0, "sdp", false),
              (Json{{"conversation_id", 101}, {"sdp", "sdp"}, {"call_type", "voice"}, {"call_mode", "audio"}}));
    EXPECT_EQ(endFields(5), (Json{{"session_id", 5}}));
    EXPECT_EQ(endFields(5, "missed"), (Json{{"session_id", 5}, {"reason", "missed"}}));
    EXPECT_EQ(respondFields(5), (Json{{"session_id", 5}, {"decision", "accept"}}));

    EXPECT_TRUE(offerAccepted({{"ok", true}, {"session_id", 3}}));
    // A session id alone does not count as acceptance; ok has to be there and true.
    EXPECT_FALSE(offerAccepted({{"session_id", 3}}));
    EXPECT_FALSE(offerAccepted({{"ok", false}}));
    // error is preferred to reason, which is read only as the fallback in the next check.
    EXPECT_EQ(offerErrorCode({{"error", "callee_busy"}, {"reason", "x"}}), "callee_busy");
    EXPECT_EQ(offerErrorCode({{"reason", "caller_busy"}}), "caller_busy");
    EXPECT_TRUE(isBusyCode("callee_busy"));
    EXPECT_TRUE(isBusyCode("caller_busy"));
    EXPECT_FALSE(isBusyCode("no_route"));
}

} // namespace
} // namespace zelto
