// The fake call server as both sides see it: each user's own signal queue
// with its ids, sessions numbered here, busy callers and callees, the
// bootstrap of a ringing callee, listeners that act again from a signal, and
// strangers refused.

#include "testing/fake_call_server.h"

#include <gtest/gtest.h>

namespace {

using testing_support::FakeCallServer;
using testing_support::Json;

// Keeps queue order and repeats, so a test can compare a whole queue with one literal list. Each
// signal must hold a string signal_type.
QStringList types(const std::vector<Json> &signals_) {
    QStringList out;
    for (const Json &s : signals_) out << QString::fromStdString(s["signal_type"].get<std::string>());
    return out;
}

// Both conversations include user 2. A call in 10 therefore makes user 2 busy for an offer by user
// 3 in 11, without further setup.
class FakeCallServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.addUser(1, QStringLiteral("tok-a"), "Ana");
        server.addUser(2, QStringLiteral("tok-b"), "Bruno", "https://x/b.png");
        server.addUser(3, QStringLiteral("tok-c"), "Caio");
        server.addConversation(10, 1, 2);
        server.addConversation(11, 3, 2);
        // The next session gets 40 + 1 = 41, a number that cannot be mistaken for a signal id or a
        // count in these tests.
        server.setLastSessionId(40);
    }
    // Returns the new session's id, or 0 when the server refuses the offer. Ids start above 40
    // here, so 0 never stands for a real call.
    qint64 call(qint64 from, qint64 conversation) {
        const Json reply = server.act(from, QStringLiteral("call_offer"),
                                      {{QStringLiteral("conversation_id"), QString::number(conversation)},
                                       {QStringLiteral("sdp"), QStringLiteral("OFFER")},
                                       {QStringLiteral("call_type"), QStringLiteral("video")}});
        return reply.value("ok", false) ? reply["session_id"].get<qint64>() : 0;
    }
    // Puts session_id in front of the caller's fields; more is a copy, so the caller's list stays
    // as it was. The reply is dropped, so a refused action shows only in the queues or in
    // sessionOf.
    void act(qint64 user, const char *action, qint64 session, FakeCallServer::Fields more = {}) {
        more.prepend({QStringLiteral("session_id"), QString::number(session)});
        server.act(user, QLatin1String(action), more);
    }
    FakeCallServer server;
};

TEST_F(FakeCallServerTest, ACallFromOfferToEndQueuesEachSideItsOwnSignals) {
    const qint64 session = call(1, 10);
    EXPECT_EQ(session, 41);
    EXPECT_EQ(types(server.queued(2)), (QStringList{"invite", "offer"}));
    const Json invite = server.queued(2)[0];
    // Signal ids count per user and start at 1, so they say nothing about the other side's queue.
    EXPECT_EQ(invite["id"], 1);
    EXPECT_EQ(invite["payload"]["session"]["other_user"]["name"], "Ana");
    EXPECT_EQ(invite["payload"]["session"]["call_mode"], "video");
    EXPECT_EQ(server.queued(2)[1]["payload"]["data"]["sdp"], "OFFER");

    // A ringing callee's bootstrap finds the call and replays its signals.
    const Json boot = server.act(2, QStringLiteral("bootstrap"));
    EXPECT_EQ(boot["last_signal_id"], 2);
    EXPECT_EQ(boot["active_session"]["status"], "ringing");
    EXPECT_EQ(boot["active_session"]["direction"], "incoming");
    EXPECT_EQ(boot["signals"].size(), 2u);
    // The caller is in the same ringing call, yet its bootstrap reports no active session; only
    // the callee is told of one.
    EXPECT_TRUE(server.act(1, QStringLiteral("bootstrap"))["active_session"].empty());

    act(2, "call_received", session);
    act(2, "respond_call", session, {{QStringLiteral("decision"), QStringLiteral("accept")}});
    act(2, "call_answer", session, {{QStringLiteral("sdp"), QStringLiteral("ANSWER")}});
    act(2, "call_ice", session, {{QStringLiteral("candidate"), QStringLiteral(R"({"candidate":"c","sdpMid":"0","sdpMLineIndex":0})")}});
    // A candidate that does not parse as JSON queues nothing, which is why five actions leave four
    // signals below.
    act(2, "call_ice", session, {{QStringLiteral("candidate"), QStringLiteral("not json")}});
    EXPECT_EQ(types(server.queued(1)), (QStringList{"received", "accepted", "answer", "ice-candidate"}));
    EXPECT_EQ(server.queued(1)[3]["payload"]["data"]["candidate"]["sdpMid"], "0");
    // User 1's queue holds ids 1 to 4, and a poll returns those above last_signal_id: with 2 it
    // gives 3 and 4, the answer and the candidate.
    const Json poll = server.act(1, QStringLiteral("poll"), {{QStringLiteral("last_signal_id"), QStringLiteral("2")}});
    EXPECT_EQ(poll["signals"].size(), 2u);

    // Another session's id changes nothing; the right one ends the call.
    act(1, "call_end", session + 1);
    EXPECT_TRUE(server.sessionOf(1));
    act(1, "call_end", session);
    // One side's call_end clears the session for both, and the callee learns of it from the last
    // signal in its queue.
    EXPECT_FALSE(server.sessionOf(2));
    EXPECT_EQ(types(server.queued(2)).last(), "ended");
}

TEST_F(FakeCallServerTest, BusyRefusedAndCancelledCalls) {
    const qint64 first = call(1, 10);
    ASSERT_GT(first, 0);
    // User 3 has no call, but user 2 is taken as soon as the first call rings; it need not be
    // accepted.
    EXPECT_EQ(server.act(3, QStringLiteral("call_offer"), {{QStringLiteral("conversation_id"), QStringLiteral("11")}})["error"],
              "callee_busy");
    // User 1 still has the first call at this point, yet the error names the missing conversation.
    EXPECT_EQ(server.act(1, QStringLiteral("call_offer"), {{QStringLiteral("conversation_id"), QStringLiteral("99")}})["error"],
              "not_found");
    // A rejection frees both users. Without it the next offer from user 1 could not open a
    // session.
    act(2, "call_reject", first);
    EXPECT_EQ(types(server.queued(1)).last(), "declined");

    const qint64 second = call(1, 10);
    // The two refused offers used up no session number.
    EXPECT_EQ(second, first + 1);
    // Ending a call that still rings queues "cancelled" for the callee, not "ended"; a reason
    // field replaces that, as the third call shows with "missed".
    act(1, "call_end", second);
    EXPECT_EQ(types(server.queued(2)).last(), "cancelled");
    const qint64 third = call(1, 10);
    act(1, "call_end", third, {{QStringLiteral("reason"), QStringLiteral("missed")}});
    EXPECT_EQ(types(server.queued(2)).last(), "missed");
}

TEST_F(FakeCallServerTest, ListenersHearSignalsInOrderAndMayActFromThem) {
    QStringList heard;
    server.listen(2, [&](const Json &s) {
        // The id comes from the signal because call() has not returned yet and session below does
        // not exist. The type is noted before acting, so heard keeps the order of arrival.
        heard << QString::fromStdString(s["signal_type"].get<std::string>());
        // The callee's device acknowledges at once, from inside the offer.
        if (s["signal_type"] == "invite") act(2, "call_received", s["session_id"].get<qint64>());
    });
    const qint64 session = call(1, 10);
    // Acting inside "invite" neither loses nor repeats the "offer" that follows it.
    EXPECT_EQ(heard, (QStringList{"invite", "offer"}));
    EXPECT_EQ(types(server.queued(1)), QStringList{"received"});
    EXPECT_EQ(server.queued(1)[0]["session_id"], session);
}

TEST_F(FakeCallServerTest, HttpRequestsNeedAKnownTokenAndWaitTheDelay) {
    server.setDelay(std::chrono::milliseconds(700));
    testing_support::RecordedRequest r;
    r.method = QStringLiteral("POST");
    r.path = QStringLiteral("/modules/chat_calls/api");
    r.query = {{QStringLiteral("action"), QStringLiteral("poll")}};
    r.form = {{QStringLiteral("action"), QStringLiteral("poll")}, {QStringLiteral("last_signal_id"), QStringLiteral("0")}};
    // tok-b belongs to user 2, which is where the 2 in the "2 poll" entry at the end comes from.
    r.headers = {{"Authorization", "Bearer tok-b"}};
    auto answer = server.answer(r);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The delay is only written into the answer; answer() itself returns without waiting.
    EXPECT_EQ(answer->delay, std::chrono::milliseconds(700));
    r.headers = {{"Authorization", "Bearer nope"}};
    EXPECT_EQ(server.answer(r)->status, 401);
    r.path = QStringLiteral("/modules/chat/api");
    // An unknown token still gets an answer, a 401, but a path outside the calls API gets none.
    // Neither is added to actions().
    EXPECT_FALSE(server.answer(r));
    EXPECT_EQ(server.actions(), QStringList{"2 poll"});
}

} // namespace
