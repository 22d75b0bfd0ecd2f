/*
 * Runs CallController against a scripted chat server and a fake call engine, and checks what it
 * sends to both and in what order. A test queues signals in the script, the controller fetches
 * them by polling, and the test compares the recorded actions, engine calls and state. The event
 * loop and the test clock both have to move for this, which `until` does in turns. The controller
 * and the engine hook are shared by the whole process, so the fixture resets them around a test,
 * and several tests with a table of cases reset the controller between cases as well.
 */
#include "zelto/calls/call_controller.h"

#include "framework/toast_host.h"
#include "zelto/calls/call_session_screen.h"
#include "zelto/calls/tests/fake_call_engine.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/desktop/desktop_window.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <map>

using namespace std::chrono_literals;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

namespace zelto::test {
namespace {

// The chat server's call API: signals queued per session id order, answered
// to "poll" above the client's last id; session ids handed out by
// "call_offer"; every action recorded with its fields.
struct CallApiScript {
    std::vector<Json> queued;                  // signal records, ids increasing
    Json bootstrap = {{"last_signal_id", 0}};
    Json offerReply = {{"ok", true}, {"session_id", 55}};
    std::chrono::milliseconds offerDelay{0};
    std::chrono::milliseconds pollDelay{0};
    std::chrono::milliseconds rejectDelay{0};
    int respondStatus = 200;                   // the status "respond_call" is answered with
    QStringList actions;                       // "call_offer conversation_id=8 ..."
    int polls = 0;
    std::vector<framework::TimePoint> pollTimes;  // clock time of each poll request

    // The first id is 1, above the bootstrap's default last_signal_id of 0, so a poll after that
    // bootstrap returns the first signal queued.
    qint64 nextId() const { return queued.empty() ? 1 : asInt(queued.back()["id"]) + 1; }
    void signal(const char *type, qint64 session, Json payload = Json::object()) {
        queued.push_back({{"id", nextId()}, {"signal_type", type}, {"session_id", session}, {"payload", payload}});
    }
};

class CallControllerTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        zelto_calls::ZeltoCalls::setEngine(&engine);
        zelto_calls::ZeltoCalls::setDesktopOverride(true);
        ChatController::I().resetForTesting();
        // startCall is given just a conversation id. The name Bruno that the transcript expects
        // comes from this entry.
        ChatController::I().conversations.force({Conversation::fromJson(Json{{"id", 8}, {"name", "Bruno"}})});
        CallController::I().resetForTesting();
        chatServer.setFallback([this](const RecordedRequest &r) { return answer(r); });
    }
    // The controller is reset and its pending events run while the fake engine is still set, so
    // that its clean-up does not meet a missing engine. The fake is a member of the fixture and
    // goes away after this.
    void TearDown() override {
        CallController::I().resetForTesting();
        testing_support::pumpEvents();
        ChatController::I().resetForTesting();
        zelto_calls::ZeltoCalls::setEngine(nullptr);
        zelto_calls::ZeltoCalls::setDesktopOverride(std::nullopt);
        ApiFixture::TearDown();
    }

    // Records the request, then answers it from the script. A recorded line is the action and its
    // fields, such as "call_end session_id=55 reason=missed". Polls are counted instead of listed,
    // because their number depends on timing and would make transcripts unstable.
    FakeResponse answer(const RecordedRequest &r) {
        const QString action = r.queryValue(QStringLiteral("action"));
        QStringList fields;
        for (const auto &[k, v] : r.form)
            if (k != u"action" && k != u"client_state") fields << k + u'=' + v;
        if (action != u"poll") script.actions << (QStringList{action} + fields).join(u' ');
        if (action == u"bootstrap") return FakeResponse::json(script.bootstrap);
        if (action == u"ice_servers")
            return FakeResponse::json({{"ice_servers", {{{"urls", "stun:stun.example"}}}}});
        if (action == u"call_offer") {
            // The delay holds back the reply alone. The action is recorded already, so a test can
            // wait for the request and act before its answer arrives.
            FakeResponse out = FakeResponse::json(script.offerReply);
            out.delay = script.offerDelay;
            return out;
        }
        if (action == u"poll") {
            ++script.polls;
            script.pollTimes.push_back(framework::Clock::I().now());
            const qint64 last = r.formValue(QStringLiteral("last_signal_id")).toLongLong();
            Json out = Json::array();
            // A signal is sent again on later polls until the client's last id has reached it,
            // which lets tests check how a repeated signal is treated.
            for (const Json &s : script.queued)
                if (asInt(s["id"]) > last) out.push_back(s);
            FakeResponse res = FakeResponse::json({{"signals", out}});
            res.delay = script.pollDelay;
            return res;
        }
        if (action == u"respond_call" && script.respondStatus != 200)
            return FakeResponse::json({{"ok", false}, {"error", "already_handled"}}, script.respondStatus);
        FakeResponse out = FakeResponse::json({{"ok", true}});
        if (action == u"call_reject") out.delay = script.rejectDelay;
        return out;
    }

    CallController &calls() { return CallController::I(); }
    // Lets the loop, the network and clock time run until `done`.
    bool until(const std::function<bool()> &done, framework::Duration step = 100ms) {
        // Up to 20 ms of real time for the loop and the network alternate with one step of the
        // test clock, for at most 2000 rounds. A test that has to act within a scripted delay
        // passes a small step such as 10ms, as a step of 100ms could carry the clock past the
        // moment. The condition is evaluated once more at the end, so one that came true in the
        // last round counts.
        for (int i = 0; i < 2000 && !done(); ++i) {
            testing_support::pumpUntil([&] { return done(); }, 20ms);
            if (!done()) advance(step);
        }
        return done();
    }
    QStringList actionsNamed(const QString &prefix) const {
        QStringList out;
        for (const QString &a : script.actions)
            if (a.startsWith(prefix)) out << a;
        return out;
    }
    // Signs in and places a voice call to Bruno (conversation 8): true once
    // the server's offer reply gave it session 55.
    [[nodiscard]] bool placeCall() {
        signIn();
        calls().attach();
        settle(calls().startCall(8, false));
        // The session id comes with the server's reply to this offer; until then startCall has
        // left it at 0.
        engine.send({{"type", "call_offer"}, {"sdp", "OFFER"}, {"call_type", "voice"}});
        return until([&] { return calls().sessionId() == 55; }, 10ms);
    }
    // The bootstrap belongs to attaching and not to a call, so the transcripts leave it out.
    QStringList callActions() const {
        QStringList out;
        for (const QString &a : script.actions)
            if (!a.startsWith(u"bootstrap")) out << a;
        return out;
    }

    FakeCallEngine engine;
    CallApiScript script;
};

// Signals carry this as an object, as text or nested under "data", and the tests expect the same
// dump at the engine for all three.
const Json kCandidate = {{"candidate", "candidate:1 1 UDP 2122 10.0.0.2 5000 typ host"},
                         {"sdpMid", "0"},
                         {"sdpMLineIndex", 0}};

// Follows a placed call from its start to the peer's hang-up and compares the complete server and
// engine transcripts.
TEST_F(CallControllerTest, PlacingACallTranscript) {
    signIn();
    calls().attach();
    settle(calls().startCall(8, false));
    ASSERT_TRUE(calls().active().value());
    EXPECT_EQ(calls().active().value()->name, "Bruno");
    EXPECT_EQ(calls().active().value()->callType, "voice");
    // The one server counted here is the single entry of the scripted ice_servers reply.
    EXPECT_EQ(engine.engineCalls(), (QStringList{"start video=0 servers=1", "createOffer"}));

    // An own candidate before the session id is held, then sent after the offer.
    engine.send({{"type", "call_ice"}, {"candidate", QVariantMap{{"candidate", "candidate:9"}, {"sdpMid", "0"},
                                                                 {"sdpMLineIndex", 0}}}});
    // Lets the candidate be handled while the session id is still 0, which is the case to cover.
    testing_support::pumpEvents();
    engine.send({{"type", "call_offer"}, {"sdp", "OFFER"}, {"call_type", "voice"}});
    // Waiting for the id alone is not enough, as the held candidate needs a request of its own
    // after the offer's reply.
    ASSERT_TRUE(until([&] { return calls().sessionId() == 55 && actionsNamed("call_ice").size() == 1; }));

    script.signal("received", 55);
    script.signal("accepted", 55);
    script.signal("answer", 55, {{"data", {{"sdp", "ANSWER"}}}});
    script.signal("ice-candidate", 55, {{"candidate", kCandidate.dump()}});
    // The candidate is the last of the four signals, so once it reaches the engine the flags set
    // by the earlier ones can be read.
    ASSERT_TRUE(until([&] { return engine.calls.contains("remoteIce " + QString::fromStdString(kCandidate.dump())); }));
    EXPECT_TRUE(calls().active().value()->delivered);
    EXPECT_TRUE(calls().active().value()->answered);
    engine.send({{"type", "connection"}, {"state", "CONNECTED"}});
    ASSERT_TRUE(until([&] { return calls().media().value().connectedAt.has_value(); }));

    script.signal("ended", 55);
    ASSERT_TRUE(until([&] { return !calls().active().value(); }));
    EXPECT_TRUE(calls().outcome().value());
    EXPECT_EQ(calls().sessionId(), 0);
    EXPECT_FALSE(calls().polling());
    // The list has no call_end: the peer ended this call, so there is nothing to tell the server.
    EXPECT_EQ(callActions(), (QStringList{"ice_servers",
                                          "call_offer conversation_id=8 sdp=OFFER call_type=voice call_mode=audio",
                                          R"(call_ice session_id=55 candidate={"candidate":"candidate:9","sdpMid":"0","sdpMLineIndex":0})"}));
    EXPECT_EQ(engine.engineCalls(), (QStringList{"start video=0 servers=1", "createOffer", "remoteAnswer ANSWER",
                                                 "remoteIce " + QString::fromStdString(kCandidate.dump()), "dispose"}));
    EXPECT_TRUE(engine.tones().contains("ringback"));
    EXPECT_EQ(engine.tones().last(), "ended");
}

TEST_F(CallControllerTest, ReceivingACallTranscript) {
    signIn();
    calls().attach();
    ASSERT_TRUE(until([&] { return calls().bootstrapped(); }));
    // The session is JSON text here, and so is the description in the offer below. Other tests
    // send an object and a plain sdp, so both shapes are covered.
    script.signal("invite", 66,
                  {{"session", R"({"conversation_id": 99, "call_mode": "video", "other_user": {"name": "Ana"}})"}});
    // The peer's candidate comes before its offer, and both before the answer here.
    script.signal("ice", 66, {{"data", {{"candidate", kCandidate}}}});
    script.signal("offer", 66, {{"sdp", R"({"type": "offer", "sdp": "OFFER"})"}});
    calls().drainSignals();
    ASSERT_TRUE(until([&] { return calls().incoming().value().has_value(); }));
    EXPECT_EQ(calls().incoming().value()->name, "Ana");
    EXPECT_TRUE(calls().incoming().value()->video);
    ASSERT_TRUE(until([&] { return actionsNamed("call_received").size() == 1; }));

    settle(calls().acceptIncomingCall());
    ASSERT_TRUE(calls().active().value());
    EXPECT_TRUE(calls().active().value()->answered);
    EXPECT_FALSE(calls().incoming().value());
    // The engine gets the offer first and the candidate second, though the signals came the other
    // way round.
    EXPECT_EQ(engine.engineCalls(), (QStringList{"start video=1 servers=1", "remoteOffer OFFER",
                                                 "remoteIce " + QString::fromStdString(kCandidate.dump())}));
    engine.send({{"type", "call_answer"}, {"sdp", "ANSWER"}});
    ASSERT_TRUE(until([&] { return actionsNamed("call_answer").size() == 1; }));

    // This side hangs up, so a call_end goes to the server, unlike in the transcript of the placed
    // call.
    calls().clearActiveCall();
    ASSERT_TRUE(until([&] { return actionsNamed("call_end").size() == 1; }));
    EXPECT_EQ(callActions(), (QStringList{"call_received session_id=66", "respond_call session_id=66 decision=accept",
                                          "ice_servers", "call_answer session_id=66 sdp=ANSWER",
                                          "call_end session_id=66"}));
    EXPECT_EQ(engine.disposed, 1);
}

// No invite is queued: the bootstrap's active_session alone makes the call ring. Its signals also
// hold an offer of session 81, which must be left out; if it were replayed, "remoteOffer OTHER"
// would show among the engine calls.
TEST_F(CallControllerTest, ABootstrapThatFindsACallRingingShowsItAndReplaysItsOffer) {
    script.bootstrap = {{"last_signal_id", 5},
                        {"active_session",
                         {{"id", 80}, {"status", "ringing"}, {"direction", "incoming"}, {"conversation_id", 99},
                          {"other_user", {{"name", "Ana"}}}, {"call_mode", "audio"}}},
                        {"signals",
                         {{{"id", 4}, {"type", "offer"}, {"session_id", 80}, {"payload", {{"sdp", "OFFER"}}}},
                          {{"id", 5}, {"type", "ice"}, {"session_id", 80}, {"payload", {{"candidate", kCandidate}}}},
                          {{"id", 3}, {"type", "offer"}, {"session_id", 81}, {"payload", {{"sdp", "OTHER"}}}}}}};
    signIn();
    calls().attach();
    ASSERT_TRUE(until([&] { return calls().bootstrapped(); }));
    ASSERT_TRUE(calls().incoming().value());
    EXPECT_EQ(calls().incoming().value()->name, "Ana");
    EXPECT_FALSE(calls().incoming().value()->video);
    EXPECT_EQ(calls().lastSignalId(), 4);  // the next poll fetches the newest signal again
    settle(calls().acceptIncomingCall());
    EXPECT_EQ(engine.engineCalls(), (QStringList{"start video=0 servers=1", "remoteOffer OFFER",
                                                 "remoteIce " + QString::fromStdString(kCandidate.dump())}));
}

// The bootstrap sets the signal position one back, so the next poll reads
// the newest signal, the invite, again: it is the call already answered.
TEST_F(CallControllerTest, AnAnsweredCallDoesNotRingAgainWhenItsInviteIsReadAgain) {
    // The offer gets id 1 and the invite id 2. A last_signal_id of 2 puts the position at 1, so
    // the next poll returns the invite once more.
    script.signal("offer", 80, {{"sdp", "OFFER"}});
    script.signal("invite", 80, {{"session", {{"conversation_id", 99}, {"other_user", {{"name", "Ana"}}}}}});
    script.bootstrap = {{"last_signal_id", 2},
                        {"active_session",
                         {{"id", 80}, {"status", "ringing"}, {"direction", "incoming"}, {"conversation_id", 99},
                          {"other_user", {{"name", "Ana"}}}, {"call_mode", "audio"}}},
                        {"signals", script.queued}};
    script.pollDelay = 500ms;  // the first poll answers after the call was answered
    signIn();
    calls().attach();
    ASSERT_TRUE(until([&] { return calls().bootstrapped(); }, 10ms));
    ASSERT_TRUE(calls().incoming().value());
    settle(calls().acceptIncomingCall());
    // The first poll's reply, held back for 500 ms, brings the repeated invite. The second poll is
    // asked after that reply was handled.
    ASSERT_TRUE(until([&] { return script.polls >= 2; }));
    EXPECT_FALSE(calls().incoming().value());
    ASSERT_TRUE(calls().active().value());
    EXPECT_EQ(calls().sessionId(), 80);
    // A second receipt would mean that the repeated invite was taken for a new call.
    EXPECT_EQ(actionsNamed("call_received").size(), 1);
}

// A peer's description that the engine takes only after the hang-up belongs
// to the call that ended: the next call's early candidates wait for its own.
TEST_F(CallControllerTest, ADescriptionSetAfterHangingUpDoesNotCountForTheNextCall) {
    ASSERT_TRUE(placeCall());
    // Two seconds are enough to hang up and place the next call while the engine is still taking
    // the answer of call 55.
    engine.remoteDelay = 2000ms;
    script.signal("answer", 55, {{"data", {{"sdp", "ANSWER"}}}});
    ASSERT_TRUE(until([&] { return engine.calls.contains("remoteAnswer ANSWER"); }, 10ms));

    calls().clearActiveCall();
    script.offerReply = {{"ok", true}, {"session_id", 56}};
    settle(calls().startCall(8, false));
    engine.send({{"type", "call_offer"}, {"sdp", "OFFER2"}, {"call_type", "voice"}});
    ASSERT_TRUE(until([&] { return calls().sessionId() == 56; }, 10ms));
    // Call 56 has no answer yet, so this candidate has to wait. If the late answer of call 55
    // counted for it, the candidate would go to the engine at once.
    script.signal("ice", 56, {{"candidate", kCandidate}});
    const int polls = script.polls;
    // Polls do not overlap, so the first new poll fetches the candidate and the second shows that
    // its reply has been handled. A check that nothing happened needs this wait, since it would
    // pass too early without it.
    ASSERT_TRUE(until([&] { return script.polls >= polls + 2; }));
    EXPECT_TRUE(engine.calls.filter(QStringLiteral("remoteIce")).isEmpty());
}

TEST_F(CallControllerTest, DecliningARingingCall) {
    signIn();
    // The call arrives by push and not through a polled signal. Its session id, 70, is the one
    // that the receipt and the reject must carry.
    calls().onPushIncoming(QStringLiteral("Ana"), 99, false, 70);
    ASSERT_TRUE(calls().incoming().value());
    settle(calls().declineIncomingCall());
    EXPECT_FALSE(calls().incoming().value());
    EXPECT_FALSE(calls().active().value());
    EXPECT_FALSE(calls().outcome().value());  // nothing was active
    ASSERT_TRUE(until([&] { return actionsNamed("call_reject").size() == 1 && actionsNamed("call_received").size() == 1; }));
    // The receipt goes out unawaited, so the two may reach the server in either order.
    QStringList sent = callActions();
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"call_received session_id=70", "call_reject session_id=70"}));
}

// The server is told of a decline before the call goes; a call that comes
// meanwhile is another one.
TEST_F(CallControllerTest, ACallThatComesWhileADeclineIsSentStays) {
    struct Case {
        const char *name;
        bool placed;  // else another call rings
    };
    const Case cases[] = {{"a call placed", true}, {"another call ringing", false}};
    signIn();
    // The reject is recorded at once and answered 2 s later, so the decline is still waiting when
    // the next call comes.
    script.rejectDelay = 2000ms;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls().resetForTesting();
        calls().attach();
        ASSERT_TRUE(until([&] { return calls().bootstrapped(); }, 10ms));
        script.actions.clear();
        calls().onPushIncoming(QStringLiteral("Ana"), 99, false, 70);
        bool declined = false;
        // The flag is passed as a parameter, not captured. A coroutine copies its parameters into
        // its frame, while captures live in the lambda object, which is gone once this statement
        // ends.
        framework::detach([](bool *declined) -> QCoro::Task<void> {
            co_await CallController::I().declineIncomingCall();
            *declined = true;
        }(&declined));
        // From here the server knows of the decline, but the controller has not had the reply.
        ASSERT_TRUE(until([&] { return actionsNamed("call_reject").size() == 1; }, 10ms));
        if (c.placed) settle(calls().startCall(8, false));
        else calls().onPushIncoming(QStringLiteral("Bruno"), 8, false, 71);
        ASSERT_TRUE(until([&] { return declined; }));
        if (c.placed) {
            // The decline that has just finished must leave the newly placed call and its engine
            // in place.
            ASSERT_TRUE(calls().active().value());
            EXPECT_TRUE(calls().engine().value());
        } else {
            // Had the finished decline cleared the state without regard to whose it was, call 71
            // would have lost its session id and its polling.
            ASSERT_TRUE(calls().incoming().value());
            EXPECT_EQ(calls().incoming().value()->sessionId, 71);
            EXPECT_EQ(calls().sessionId(), 71);
            EXPECT_TRUE(calls().polling());
        }
    }
}

// A call that rings in place of another one still ringing is answered with
// its own offer and only its own candidates, whether its offer comes before
// or after the answer.
TEST_F(CallControllerTest, ACallRingingInPlaceOfAnotherIsAnsweredWithItsOwnOfferAndCandidates) {
    struct Case {
        const char *name;
        bool offerBeforeAnswer;
    };
    const Case cases[] = {{"offer before the answer", true}, {"offer after the answer", false}};
    const Json candidateB = {{"candidate", "candidate:2 1 UDP 2122 10.0.0.3 5001 typ host"},
                             {"sdpMid", "0"},
                             {"sdpMLineIndex", 0}};
    signIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new script counts signal ids from 1 again, so the controller is reset with it. A
        // position kept from the previous case would lie above the new ids and hide them.
        script = CallApiScript{};
        calls().resetForTesting();
        // Runs what the reset left pending before the list is cleared, so that no engine call of
        // the last case lands in this one.
        testing_support::pumpEvents();
        engine.calls.clear();
        calls().attach();
        ASSERT_TRUE(until([&] { return calls().bootstrapped(); }, 10ms));
        script.signal("invite", 65, {{"session", {{"conversation_id", 99}, {"other_user", {{"name", "Ana"}}}}}});
        script.signal("offer", 65, {{"sdp", "OFFER-A"}});
        script.signal("ice", 65, {{"candidate", kCandidate}});
        calls().drainSignals();
        ASSERT_TRUE(until([&] { return calls().incoming().value() && calls().incoming().value()->sessionId == 65; }));
        // This invite has no name in its session, only conversation 8. It replaces the ringing
        // call 65, whose offer and candidate have been received by now.
        script.signal("invite", 66, {{"session", {{"conversation_id", 8}}}});
        const auto sendOfferB = [&] {
            script.signal("offer", 66, {{"sdp", "OFFER-B"}});
            script.signal("ice", 66, {{"candidate", candidateB}});
        };
        if (c.offerBeforeAnswer) sendOfferB();
        ASSERT_TRUE(until([&] { return calls().incoming().value() && calls().incoming().value()->sessionId == 66; }));
        // Every signal queued so far has been handled once a later poll is asked.
        int polls = script.polls;
        ASSERT_TRUE(until([&] { return script.polls > polls; }));

        settle(calls().acceptIncomingCall());
        if (!c.offerBeforeAnswer) sendOfferB();
        polls = script.polls;
        // Signals queued after the answer are fetched by the first new poll, and the second poll
        // follows once they have been handled.
        ASSERT_TRUE(until([&] { return script.polls >= polls + 2; }));
        // OFFER-A and its candidate came first and must not appear, and the engine must be started
        // just once.
        EXPECT_EQ(engine.engineCalls(), (QStringList{"start video=0 servers=1", "remoteOffer OFFER-B",
                                                     "remoteIce " + QString::fromStdString(candidateB.dump())}));
        EXPECT_EQ(actionsNamed("respond_call"), QStringList{"respond_call session_id=66 decision=accept"});
    }
}

// A candidate or an offer of a call that is over, read once it has gone,
// is not the next call's: the next call is answered with its own alone.
TEST_F(CallControllerTest, LateSignalsOfACallThatIsOverDoNotReachTheNextCall) {
    struct Case {
        const char *name;
        bool placed;  // else a ringing call is declined
        const char *lateType;
    };
    const Case cases[] = {
        {"declined, late candidate", false, "ice"},
        {"declined, late offer", false, "offer"},
        {"hung up, late candidate", true, "ice"},
        {"hung up, late offer", true, "offer"},
    };
    const Json candidateB = {{"candidate", "candidate:2 1 UDP 2122 10.0.0.3 5001 typ host"},
                             {"sdpMid", "0"},
                             {"sdpMLineIndex", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script = CallApiScript{};
        calls().resetForTesting();
        testing_support::pumpEvents();
        // The session that is over: 55 from the reply to the placed call's offer, or 65 from the
        // push below.
        qint64 over = 55;
        if (c.placed) {
            ASSERT_TRUE(placeCall());
            calls().clearActiveCall();
        } else {
            signIn();
            calls().attach();
            ASSERT_TRUE(until([&] { return calls().bootstrapped(); }, 10ms));
            over = 65;
            calls().onPushIncoming(QStringLiteral("Ana"), 99, false, over);
            settle(calls().declineIncomingCall());
        }
        ASSERT_FALSE(calls().incoming().value() || calls().active().value());
        // The first call's engine calls are dropped here, so the comparison at the end covers the
        // second call alone.
        engine.calls.clear();
        if (c.lateType == std::string("ice")) script.signal("ice", over, {{"candidate", kCandidate}});
        else script.signal("offer", over, {{"sdp", "OFFER-A"}});
        // The late signal stands before this invite in the queue, so it is read while no call
        // rings or runs. That is the moment when it could be kept by mistake for the call to come.
        script.signal("invite", 66, {{"session", {{"conversation_id", 8}}}});
        calls().drainSignals();
        ASSERT_TRUE(until([&] { return calls().incoming().value() && calls().incoming().value()->sessionId == 66; }));

        // Answered before its own offer comes: it waits for that offer.
        settle(calls().acceptIncomingCall());
        script.signal("offer", 66, {{"sdp", "OFFER-B"}});
        script.signal("ice", 66, {{"candidate", candidateB}});
        const int polls = script.polls;
        ASSERT_TRUE(until([&] { return script.polls >= polls + 2; }));
        // The order shows that the accepted call waited: the engine started, but took no
        // description until OFFER-B arrived.
        EXPECT_EQ(engine.engineCalls(), (QStringList{"start video=0 servers=1", "remoteOffer OFFER-B",
                                                     "remoteIce " + QString::fromStdString(candidateB.dump())}));
    }
}

TEST_F(CallControllerTest, AFailingSignalDoesNotCostTheRestOfItsBatch) {
    ASSERT_TRUE(placeCall());
    // The answer is signal 1 and the end signal 2, both in one poll's reply. The engine refuses
    // the first, yet the second must still end the call, and the position must move past both.
    engine.failRemoteAnswer = true;
    script.signal("answer", 55, {{"data", {{"sdp", "ANSWER"}}}});
    script.signal("ended", 55);
    ASSERT_TRUE(until([&] { return !calls().active().value(); }));
    EXPECT_TRUE(calls().outcome().value());
    EXPECT_EQ(calls().lastSignalId(), 2);
}

TEST_F(CallControllerTest, SignalsOfOtherSessionsAreIgnored) {
    struct Case {
        const char *type;
        qint64 session;
        bool ends;
    };
    // The call placed in each pass has session 55. An "ended" with session 0 names no other call
    // and counts for the current one, while session 56 is a different call and changes nothing.
    const Case cases[] = {
        {"ended", 56, false}, {"declined", 56, false}, {"invite", 56, false},
        {"ended", 0, true},   {"ended", 55, true},     {"missed", 55, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.session));
        script = CallApiScript{};
        script.bootstrap = {{"last_signal_id", 0}};
        calls().resetForTesting();
        ASSERT_TRUE(placeCall());
        script.signal(c.type, c.session, {{"session", {{"conversation_id", 9}}}});
        const int polls = script.polls;
        ASSERT_TRUE(until([&] { return script.polls >= polls + 2; }));
        EXPECT_EQ(!calls().active().value(), c.ends);
        EXPECT_FALSE(calls().incoming().value());
        // The invite of session 56 comes during a call: it must neither ring nor be confirmed to
        // the server as received.
        EXPECT_TRUE(actionsNamed("call_received").isEmpty());
    }
}

// An answering side has told the caller it accepts: a failed start also
// ends the call there.
TEST_F(CallControllerTest, AFailedEngineStartFreesTheDevicesAndEndsTheCall) {
    // The first loop below varies how the server replies to the acceptance, the second which side
    // starts the engine.
    struct Case {
        const char *name;
        bool answering;
        QStringList ends;
    };
    struct Refused {
        const char *name;
        int respondStatus;
        QStringList ends;
    };
    // A placed call whose engine does not start has made no offer, so the server has no session to
    // end. An answered one has session 70 from the push.
    const Case cases[] = {
        {"placing", false, {}},
        {"answering", true, {"call_end session_id=70"}},
    };
    signIn();
    // The server refuses the answer (taken on another device meanwhile): the
    // call is not this device's to end.
    const Refused refusals[] = {{"answer refused", 409, {}}, {"answer taken", 200, {"call_end session_id=70"}}};
    for (const Refused &r : refusals) {
        SCOPED_TRACE(r.name);
        calls().resetForTesting();
        script.actions.clear();
        script.respondStatus = r.respondStatus;
        engine.failStart = true;
        calls().onPushIncoming(QStringLiteral("Ana"), 99, false, 70);
        settle(calls().acceptIncomingCall());
        EXPECT_FALSE(calls().active().value());
        ASSERT_TRUE(until([&] { return actionsNamed("respond_call").size() == 1; }));
        // An end, when one goes, is sent at once: a short real wait sees it.
        testing_support::pumpUntil([&] { return !actionsNamed("call_end").isEmpty(); }, 500ms);
        EXPECT_EQ(actionsNamed("call_end"), r.ends);
    }
    script.respondStatus = 200;
    engine.failStart = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls().resetForTesting();
        script.actions.clear();
        engine.disposed = 0;
        if (c.answering) {
            calls().onPushIncoming(QStringLiteral("Ana"), 99, false, 70);
            settle(calls().acceptIncomingCall());
        } else {
            settle(calls().startCall(8, true));
        }
        EXPECT_FALSE(calls().active().value());
        // A start that failed still has to be followed by a dispose, exactly one, which is why the
        // count is set back in each pass.
        EXPECT_EQ(engine.disposed, 1);
        EXPECT_TRUE(calls().outcome().value());
        EXPECT_TRUE(until([&] { return actionsNamed("call_end") == c.ends; }));
    }
}

// A start that fails says why over the call screen: without the call engine
// (its module could not be loaded) no device was asked for, so the toast
// names the engine, not the microphone.
TEST_F(CallControllerTest, AFailedStartSaysWhyOverTheCallScreen) {
    struct Case {
        const char *name;
        bool engineMissing;
        const char *toast;
    };
    const Case cases[] = {
        {"a device fails", false, "Could not access the microphone or camera"},
        {"no call engine", true, "Calls are not available: the call engine could not be loaded"},
    };
    // The expected toasts are English, so the language is fixed.
    AppLang::code().set(QStringLiteral("en"));
    signIn();
    QWidget window;
    window.resize(420, 760);
    auto *toasts = new framework::ToastHost(&window);
    window.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One of the two faults is switched on in a pass and the other off, so the text can be
        // traced to a single cause.
        engine.failStart = !c.engineMissing;
        engine.engineMissing = c.engineMissing;
        auto *screen = new CallSessionScreen(&window);
        screen->resize(window.size());
        screen->show();
        settle(calls().startCall(8, true));
        EXPECT_FALSE(calls().active().value());
        ASSERT_TRUE(until([&] { return toasts->isShowing(); }));
        EXPECT_EQ(toasts->currentText(), QString::fromUtf8(c.toast));
        delete screen;
        // Takes down the queued toasts as well, so that the next case cannot match a text left
        // over from this one.
        toasts->hideCurrent();
        while (toasts->queuedCount() > 0) toasts->hideCurrent();
    }
}

TEST_F(CallControllerTest, HangingUpWhileTheEngineStartsDisposesItWhenItHasStarted) {
    signIn();
    // Holds the start for 2 s of clock time; the steps of 10 ms below let the hang-up fall inside
    // it.
    engine.startDelay = 2000ms;
    bool finished = false;
    framework::detach([](bool *finished) -> QCoro::Task<void> {
        co_await CallController::I().startCall(8, false);
        *finished = true;
    }(&finished));
    ASSERT_TRUE(until([&] { return engine.calls.size() >= 1 && !engine.engineCalls().isEmpty(); }, 10ms));
    calls().clearActiveCall();
    ASSERT_TRUE(until([&] { return finished; }));
    // There is no createOffer: when the start returns, the call is gone, and the engine is
    // disposed instead of being used.
    EXPECT_EQ(engine.engineCalls(), (QStringList{"start video=0 servers=1", "dispose"}));
    EXPECT_FALSE(calls().engine().value());
}

// The microphone switched off while the engine still starts stays off once
// it has started, for a call placed as for one answered here.
TEST_F(CallControllerTest, AMuteAskedForWhileTheEngineStartsReachesTheEngine) {
    struct Case {
        const char *name;
        bool placed;  // else a ringing call is answered
    };
    const Case cases[] = {{"placing", true}, {"answering", false}};
    signIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls().resetForTesting();
        testing_support::pumpEvents();
        engine.calls.clear();
        // The delay gives the mute a moment when the call exists and its engine has not finished
        // starting.
        engine.startDelay = 2000ms;
        calls().attach();
        ASSERT_TRUE(until([&] { return calls().bootstrapped(); }, 10ms));
        if (!c.placed) calls().onPushIncoming(QStringLiteral("Ana"), 99, false, 70);
        bool finished = false;
        framework::detach([](bool placed, bool *finished) -> QCoro::Task<void> {
            if (placed) co_await CallController::I().startCall(8, false);
            else co_await CallController::I().acceptIncomingCall();
            *finished = true;
        }(c.placed, &finished));
        ASSERT_TRUE(until([&] { return !engine.engineCalls().isEmpty(); }, 10ms));
        // The engine cannot take the mute yet, so the controller has to keep the wish and pass it
        // on after the start. Checking the muted flag alone would miss a wish that was kept but
        // did not arrive, hence the look at the engine calls below.
        calls().setMuted(true);
        ASSERT_TRUE(until([&] { return finished; }));
        testing_support::pumpEvents();
        ASSERT_TRUE(calls().engine().value());
        EXPECT_TRUE(calls().muted().value());
        EXPECT_TRUE(engine.engineCalls().contains("mute 1")) << engine.engineCalls().join(u',').toStdString();
    }
}

TEST_F(CallControllerTest, HangingUpBeforeTheOfferReplyEndsTheNewSession) {
    signIn();
    // The reply that names session 55 takes 3 s, so the hang-up comes while the server already has
    // the offer and the controller has no id.
    script.offerDelay = 3000ms;
    calls().attach();
    settle(calls().startCall(8, false));
    engine.send({{"type", "call_offer"}, {"sdp", "OFFER"}, {"call_type", "voice"}});
    ASSERT_TRUE(until([&] { return actionsNamed("call_offer").size() == 1; }, 10ms));
    calls().clearActiveCall();  // session id still 0: nothing to end yet
    // The end can go out only when the late reply has named the session. The controller must use
    // that id for the call_end without adopting it, so its own session id is still 0 at the end.
    ASSERT_TRUE(until([&] { return actionsNamed("call_end").size() == 1; }));
    EXPECT_EQ(actionsNamed("call_end"), QStringList{"call_end session_id=55"});
    EXPECT_EQ(calls().sessionId(), 0);
}

// Quitting the program during a call tells the peer the call is over before
// the program ends, so the peer's call does not hang on reconnecting.
TEST_F(CallControllerTest, QuittingDuringACallEndsItBeforeTheProgramEnds) {
    ASSERT_TRUE(placeCall());
    // The hook set below refers to locals of this test, so it is removed even when an assertion
    // leaves the test early.
    const auto restore = qScopeGuard([] { DesktopWindow::I().resetForTesting(); });
    QStringList endsAtExit;
    bool exited = false;
    DesktopWindow::I().exitHook = [&] {
        // Copied at the moment of exit. A call_end sent later would be missing from this copy,
        // which is how the order is proved.
        endsAtExit = actionsNamed("call_end");
        exited = true;
    };
    DesktopWindow::I().quit();
    EXPECT_FALSE(calls().active().value());
    EXPECT_TRUE(testing_support::pumpUntil([&] { return exited; }));
    EXPECT_EQ(endsAtExit, QStringList{"call_end session_id=55"});
}

TEST_F(CallControllerTest, DeadlinesEndCallsWithoutMedia) {
    ASSERT_TRUE(placeCall());
    // No answer was signalled, so the call runs into the deadline. The reason=missed in the
    // request tells this end from a hang-up, which sends the session id alone.
    advance(CallController::kNoAnswerDeadline);
    ASSERT_TRUE(until([&] { return actionsNamed("call_end").size() == 1; }));
    EXPECT_EQ(actionsNamed("call_end"), QStringList{"call_end session_id=55 reason=missed"});
    EXPECT_FALSE(calls().active().value());
}

TEST_F(CallControllerTest, SignOutMidCallTearsDownAndBootstrapsAfresh) {
    signIn();
    calls().attach();
    settle(calls().startCall(8, false));
    ASSERT_TRUE(calls().bootstrapped());
    ASSERT_TRUE(ChatController::sessionEndHook);
    // Calls the sign-out hook directly, without a real sign-out, so the checks below see what the
    // hook does by itself.
    ChatController::sessionEndHook();
    EXPECT_FALSE(calls().active().value());
    // A sign-out leaves no outcome, unlike a call that ended in another way, and it forgets the
    // signal position, so the next session starts from its own bootstrap.
    EXPECT_FALSE(calls().outcome().value());
    EXPECT_FALSE(calls().bootstrapped());
    EXPECT_EQ(calls().lastSignalId(), 0);
    EXPECT_EQ(engine.disposed, 1);
}

// Signing out during a call ends it for the peer and the server too, with
// the token it was made with; a call that only rings is left to the other
// devices.
TEST_F(CallControllerTest, SigningOutDuringACallEndsItOnTheServer) {
    struct Case {
        const char *name;
        bool placed;  // else a call rings
        QStringList ends;
    };
    const Case cases[] = {{"in a call", true, {"call_end session_id=55"}}, {"ringing", false, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script = CallApiScript{};
        calls().resetForTesting();
        testing_support::pumpEvents();
        if (c.placed) {
            ASSERT_TRUE(placeCall());
        } else {
            signIn();
            calls().attach();
            ASSERT_TRUE(until([&] { return calls().bootstrapped(); }, 10ms));
            calls().onPushIncoming(QStringLiteral("Ana"), 99, false, 70);
        }
        script.actions.clear();
        // The hook runs before the logout, so the end of the call is started while the account is
        // still signed in.
        ChatController::sessionEndHook();
        settle(Session::I().logout());
        EXPECT_FALSE(calls().active().value() || calls().incoming().value());
        // The result is not asserted. With no end expected this holds at once, and the comparison
        // below decides in both cases.
        until([&] { return actionsNamed("call_end").size() >= c.ends.size(); }, 10ms);
        testing_support::pumpEvents();
        // Rejects are included, so a sign-out that declined the ringing call, and so silenced the
        // other devices, would fail here.
        QStringList ends = actionsNamed("call_end") + actionsNamed("call_reject");
        EXPECT_EQ(ends, c.ends);
    }
}

TEST_F(CallControllerTest, PollsNeverOverlapWhateverWakesThem) {
    // 800 ms is longer than the 300 ms between the wake-ups below, so some of them fall while a
    // poll is waiting for its reply. With 0 ms the replies come without a delay.
    for (const auto delay : {0ms, 800ms}) {
        SCOPED_TRACE(delay.count());
        script = CallApiScript{};
        script.pollDelay = delay;
        signIn();
        calls().resetForTesting();
        calls().attach();
        ASSERT_TRUE(until([&] { return calls().bootstrapped(); }));
        calls().onPushIncoming(QStringLiteral("Ana"), 99, false, 71);  // the 1.2 s loop runs
        // Both hooks fire five times over 1.5 s of clock time, on top of the running loop, to
        // provoke a second poll beside one in flight.
        for (int i = 0; i < 5; ++i) {
            ChatController::callEventHook();
            ChatController::foregroundHook();
            advance(300ms);
        }
        ASSERT_TRUE(until([&] { return script.polls >= 12; }));
        // Each poll was asked only after the one before had its answer.
        for (std::size_t i = 1; i < script.pollTimes.size(); ++i)
            EXPECT_GE(script.pollTimes[i] - script.pollTimes[i - 1], delay);
        // Ends the polling before the next pass replaces the script, so that no poll of this pass
        // is counted in it.
        calls().teardown();
    }
}

} // namespace
} // namespace zelto::test
