// The demo's call API: signals queued for the demo user with increasing ids,
// sessions numbered here, the colleague who answers and who calls. Without
// media, so her descriptions are fixed texts.

#include "tools/devserver/demo_calls.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace {

using devserver::DemoCalls;
using testing_support::RecordedRequest;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Exercises DemoCalls by handing it recorded requests and reading back its signal queue. Each post
// carries the token and returns the parsed reply, while poll reduces a reply to the types of the
// signals after a given id. Time comes from the fake clock, so the colleague's answer and her
// giving up happen when a test advances it. The tests depend on signal ids counting up from 1
// within one fixture, which is why the ids passed to poll must follow the order of the calls
// before them.
class DevserverCallsTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        calls.setToken(QStringLiteral("tok"));
        calls.setMedia(false);
    }
    // The action is sent both in the query and in the form, followed by the caller's fields. The
    // default token matches the one set in SetUp; another value makes the request a stranger's.
    Json post(const char *action, QList<QPair<QString, QString>> fields = {}, const QByteArray &token = "tok") {
        RecordedRequest r;
        r.method = QStringLiteral("POST");
        r.path = QStringLiteral("/modules/chat_calls/api");
        r.query = {{QStringLiteral("action"), QLatin1String(action)}};
        r.headers = {{"Authorization", "Bearer " + token}};
        r.form = {{QStringLiteral("action"), QLatin1String(action)}};
        r.form += fields;
        const auto answer = calls.answer(r);
        // An empty answer means the request is not one for the call API, as the /modules/chat/api
        // case in the last test shows.
        EXPECT_TRUE(answer);
        lastStatus = answer->status;
        return Json::parse(answer->body.toStdString(), nullptr, false);
    }
    // The types of the signals a poll after `last` gives.
    QStringList poll(qint64 last) {
        QStringList out;
        const Json reply = post("poll", {{QStringLiteral("last_signal_id"), QString::number(last)}});
        // The order of the queue is kept, so the tests can compare whole lists of types.
        for (const Json &s : reply["signals"])
            out << QString::fromStdString(s["signal_type"].get<std::string>());
        return out;
    }

    DemoCalls calls;
    int lastStatus = 0;
};

TEST_F(DevserverCallsTest, TheColleagueAnswersACallOfTheDemoUser) {
    EXPECT_EQ(post("bootstrap")["last_signal_id"], 0);
    const Json offer = post("call_offer", {{QStringLiteral("conversation_id"), QStringLiteral("101")},
                                           {QStringLiteral("sdp"), QStringLiteral("v=0 mine")},
                                           {QStringLiteral("call_type"), QStringLiteral("video")}});
    ASSERT_EQ(offer["ok"], true);
    const qint64 session = offer["session_id"].get<qint64>();
    EXPECT_GT(session, 0);
    // Polling from 0 gives the queue from its start. This signal takes id 1, which is why the next
    // poll asks for what follows 1.
    EXPECT_EQ(poll(0), QStringList{"received"});
    // A second call while one runs is refused as busy.
    EXPECT_EQ(post("call_offer", {{QStringLiteral("conversation_id"), QStringLiteral("101")}})["error"], "callee_busy");
    // Advancing by exactly the delay is enough for her answer to be due.
    advance(DemoCalls::kAnswerAfter);
    EXPECT_EQ(poll(1), (QStringList{"accepted", "answer"}));
    const Json all = post("poll", {{QStringLiteral("last_signal_id"), QStringLiteral("0")}});
    // Index 2 is the answer: received, accepted and answer hold ids 1, 2 and 3. Asking from 0
    // again shows that a poll does not remove signals.
    EXPECT_EQ(all["signals"][2]["session_id"], session);
    EXPECT_EQ(all["signals"][2]["payload"]["data"]["sdp"], "v=0 demo answer");
    // The video call_type of the offer comes back as the session's call_mode.
    EXPECT_EQ(all["signals"][2]["payload"]["session"]["call_mode"], "video");
    post("call_end", {{QStringLiteral("session_id"), QString::number(session)}});
    EXPECT_FALSE(calls.inCall());
    // The demo user's own hang-up queues no signal for the demo user, so nothing follows id 3.
    EXPECT_TRUE(poll(3).isEmpty());
}

TEST_F(DevserverCallsTest, TheColleagueCallsAndIsAnsweredDeclinedOrGivesUp) {
    calls.colleagueCalls(false);
    // A client that starts now finds the call ringing in its bootstrap.
    const Json boot = post("bootstrap");
    EXPECT_EQ(boot["active_session"]["status"], "ringing");
    EXPECT_EQ(boot["active_session"]["direction"], "incoming");
    EXPECT_EQ(boot["active_session"]["conversation_id"], DemoCalls::kColleagueConversation);
    // The two waiting signals come with the bootstrap and can still be polled afterwards.
    EXPECT_EQ(boot["signals"].size(), 2u);
    EXPECT_EQ(poll(0), (QStringList{"invite", "offer"}));
    const qint64 session = boot["active_session"]["id"].get<qint64>();
    post("call_received", {{QStringLiteral("session_id"), QString::number(session)}});
    post("respond_call", {{QStringLiteral("session_id"), QString::number(session)}, {QStringLiteral("decision"), QStringLiteral("accept")}});
    post("call_answer", {{QStringLiteral("session_id"), QString::number(session)}, {QStringLiteral("sdp"), QStringLiteral("v=0 mine")}});
    // Answered: she no longer gives up, and ends it herself.
    advance(DemoCalls::kGiveUpAfter);
    EXPECT_TRUE(calls.inCall());
    calls.colleagueHangsUp();
    // The invite and the offer were ids 1 and 2. The user's own received, accept and answer posts
    // added none, so her hang-up is the single signal after 2.
    EXPECT_EQ(poll(2), QStringList{"ended"});

    calls.colleagueCalls(true);
    const qint64 declined = post("bootstrap")["active_session"]["id"].get<qint64>();
    // A new call gets a new session number, so a late request for the old one cannot be taken for
    // it.
    EXPECT_NE(declined, session);
    post("call_reject", {{QStringLiteral("session_id"), QString::number(declined)}});
    EXPECT_FALSE(calls.inCall());

    // The command is matched without regard to case or surrounding white space, and an unknown
    // word returns false. The accepted one starts a call, which the next lines let run out.
    EXPECT_TRUE(calls.command(QStringLiteral(" Call\n")));
    EXPECT_FALSE(calls.command(QStringLiteral("dance")));
    advance(DemoCalls::kGiveUpAfter);
    EXPECT_FALSE(calls.inCall());
    // Only the last type is compared, because signals from earlier in this call may stand before
    // it.
    EXPECT_EQ(poll(5).last(), QStringLiteral("missed"));
}

TEST_F(DevserverCallsTest, StrangersAndOtherSessionsChangeNothing) {
    post("poll", {}, "wrong");
    EXPECT_EQ(lastStatus, 401);
    calls.colleagueCalls(false);
    // The number belongs to no running session, so the colleague's call must go on.
    post("call_end", {{QStringLiteral("session_id"), QStringLiteral("12345")}});
    EXPECT_TRUE(calls.inCall());
    RecordedRequest other;
    other.method = QStringLiteral("POST");
    other.path = QStringLiteral("/modules/chat/api");
    EXPECT_FALSE(calls.answer(other));
}

} // namespace
