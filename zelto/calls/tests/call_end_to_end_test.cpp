// One call end to end: the call controller with the desktop engine against a
// second real engine, a fake peer on the fake call server, over loopback.
// The clock is a FakeClock that only the peer's pick-up moves (so no poll
// timer and no deadline runs); the server wakes the controller whenever it
// queues a signal for it, as the realtime connection does. Waits on
// GStreamer's own threads are real time, with generous limits.

#include "zelto/calls/call_controller.h"

#include "testing/fake_call_peer.h"
#include "testing/fake_call_server.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto_calls/desktop_calls.h"
#include "zelto_calls/tests/call_test_support.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::RecordedRequest;
using zelto_calls::CallMediaEngine;
using zelto_calls::CallMediaStream;
using zelto_calls::DesktopCalls;
using zelto_calls_testing::kMediaWait;

namespace zelto::test {
namespace {

constexpr qint64 kMe = 7;
constexpr qint64 kPeer = 2;
constexpr qint64 kConversation = 8;

class SilentTones final : public zelto_calls::TonePlayer {
public:
    void playLooped(const QByteArray &, const QString &) override {}
    void stop() override {}
};

class CallEndToEndTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The engine linked into the test, as the media module hands it to the program.
        zelto_calls::ZeltoCalls::setEngine(&zelto_calls::desktopCallEngine());
        zelto_calls::ZeltoCalls::setDesktopOverride(true);
        savedSources = DesktopCalls::I().mediaSources();
        DesktopCalls::I().setMediaSources(zelto_calls_testing::testSources());
        DesktopCalls::I().setTonePlayer(std::make_unique<SilentTones>());
        peerEngine.setMediaSources(zelto_calls_testing::testSources());
        peerEngine.setTonePlayer(std::make_unique<SilentTones>());
        ChatController::I().resetForTesting();
        ChatController::I().conversations.force(
            {Conversation::fromJson(Json{{"id", kConversation}, {"name", "Bruno"}})});
        CallController::I().resetForTesting();

        server.addUser(kMe, QStringLiteral("tok-1"), "Aiko");
        server.addUser(kPeer, {}, "Bruno");
        server.addConversation(kConversation, kMe, kPeer);
        server.listen(kMe, [](const Json &) { CallController::I().drainSignals(); });
        chatServer.setFallback([this](const RecordedRequest &r) {
            if (auto a = server.answer(r)) return *a;
            return testing_support::FakeResponse::json({{"ok", false}}, 404);
        });
        peer.answerAfter = 500ms;
        signIn(QStringLiteral("tok-1"), kMe);
        CallController::I().attach();
        ASSERT_TRUE(wait([] { return CallController::I().bootstrapped(); }));
    }
    void TearDown() override {
        CallController::I().resetForTesting();
        testing_support::await(peerEngine.dispose(), kMediaWait);
        testing_support::await(DesktopCalls::dispose(), kMediaWait);
        testing_support::pumpEvents();
        EXPECT_EQ(CallMediaStream::liveCount(), 0) << "a stream still holds its devices";
        ChatController::I().resetForTesting();
        DesktopCalls::I().setCapture({});
        DesktopCalls::I().setMediaSources(savedSources);
        DesktopCalls::I().setTonePlayer(zelto_calls::newAudioTonePlayer());
        zelto_calls::ZeltoCalls::setDesktopOverride(std::nullopt);
        zelto_calls::ZeltoCalls::setEngine(nullptr);
        ApiFixture::TearDown();
    }

    static bool wait(const std::function<bool()> &done) { return testing_support::pumpUntil(done, kMediaWait); }
    CallController &calls() { return CallController::I(); }
    bool connectedBothWays() {
        return calls().media().value().connectedAt.has_value() && peer.connectionStates().contains(u"CONNECTED");
    }
    // The actions of both users but the polls and the candidates, whose
    // number is the network's.
    QStringList transcript() const {
        QStringList out;
        for (const QString &a : server.actions())
            if (!a.endsWith(u" poll") && !a.endsWith(u" bootstrap") && !a.endsWith(u" call_ice")) out << a;
        return out;
    }

    zelto_calls::CallMediaSources savedSources;
    testing_support::FakeCallServer server;
    CallMediaEngine peerEngine;
    testing_support::FakeCallPeer peer{server, kPeer, &peerEngine};
};

TEST_F(CallEndToEndTest, APlacedCallConnectsAndEndsWhenTheCallerHangsUp) {
    testing_support::await(calls().startCall(kConversation, true), kMediaWait);
    ASSERT_TRUE(calls().active().value());
    ASSERT_TRUE(wait([&] { return peer.inCall() && calls().active().value()->delivered; }));
    EXPECT_FALSE(calls().active().value()->answered);

    advance(peer.answerAfter);
    ASSERT_TRUE(wait([&] { return connectedBothWays(); }));
    EXPECT_TRUE(calls().active().value()->answered);
    ASSERT_TRUE(calls().engine().value());
    EXPECT_TRUE(calls().engine().value()->video);
    EXPECT_TRUE(wait([] { return DesktopCalls::I().renderer(false) && DesktopCalls::I().renderer(false)->frameCount() > 3; }));

    calls().clearActiveCall();
    ASSERT_TRUE(wait([&] { return !calls().active().value() && !peer.inCall(); }));
    EXPECT_TRUE(calls().outcome().value());
    EXPECT_EQ(calls().sessionId(), 0);
    EXPECT_FALSE(server.sessionOf(kMe));
    EXPECT_TRUE(wait([] { return CallMediaStream::liveCount() == 0; }));
    EXPECT_EQ(transcript(), (QStringList{"7 ice_servers", "7 call_offer", "2 call_received", "2 respond_call",
                                         "2 call_answer", "7 call_end"}));
    EXPECT_EQ(server.queued(kPeer).back()["signal_type"], "ended");
}

TEST_F(CallEndToEndTest, AReceivedCallConnectsAndEndsWhenThePeerHangsUp) {
    peer.call(kConversation, false);
    ASSERT_TRUE(wait([&] { return calls().incoming().value().has_value(); }));
    EXPECT_EQ(calls().incoming().value()->name, "Bruno");
    EXPECT_FALSE(calls().incoming().value()->video);

    testing_support::await(calls().acceptIncomingCall(), kMediaWait);
    ASSERT_TRUE(calls().active().value());
    EXPECT_FALSE(calls().incoming().value());
    ASSERT_TRUE(wait([&] { return connectedBothWays(); }));
    EXPECT_FALSE(calls().engine().value()->video);

    peer.hangUp();
    ASSERT_TRUE(wait([&] { return !calls().active().value(); }));
    EXPECT_TRUE(calls().outcome().value());
    EXPECT_TRUE(wait([] { return CallMediaStream::liveCount() == 0; }));
    EXPECT_EQ(transcript(), (QStringList{"2 call_offer", "7 call_received", "7 respond_call", "7 ice_servers",
                                         "7 call_answer", "2 call_end"}));
    EXPECT_EQ(server.queued(kMe).back()["signal_type"], "ended");
}

// Hanging up while the devices are still being opened and calling again at
// once: the second start cancels the first, whose failure must not end the
// second call.
TEST_F(CallEndToEndTest, CallingAgainWhileTheFirstCallStillStartsKeepsTheSecondCall) {
    // Each capture waits on the clock, the first one the shorter time.
    int captures = 0;
    DesktopCalls::I().setCapture([&captures](bool video) -> QCoro::Task<std::unique_ptr<CallMediaStream>> {
        const int nth = ++captures;
        co_await framework::sleepFor(framework::Duration(nth * 1000));
        co_return co_await CallMediaStream::open(zelto_calls_testing::testSources(), video);
    });
    bool firstDone = false;
    bool secondDone = false;
    const auto place = [](bool *done) -> QCoro::Task<void> {
        co_await CallController::I().startCall(kConversation, false);
        *done = true;
    };
    framework::detach(place(&firstDone));
    ASSERT_TRUE(wait([&] { return captures == 1; }));
    calls().clearActiveCall();
    framework::detach(place(&secondDone));
    ASSERT_TRUE(wait([&] { return captures == 2; }));

    advance(framework::Duration(1000));  // the first capture answers, cancelled
    ASSERT_TRUE(wait([&] { return firstDone; }));
    EXPECT_TRUE(calls().active().value());
    advance(framework::Duration(1000));  // the second one
    ASSERT_TRUE(wait([&] { return secondDone; }));
    ASSERT_TRUE(calls().active().value());
    EXPECT_TRUE(calls().engine().value());
    EXPECT_TRUE(DesktopCalls::I().hasCall());
    EXPECT_TRUE(wait([&] { return server.sessionOf(kMe).has_value(); }));
    calls().clearActiveCall();
    EXPECT_TRUE(wait([] { return CallMediaStream::liveCount() == 0; }));
}

} // namespace
} // namespace zelto::test
