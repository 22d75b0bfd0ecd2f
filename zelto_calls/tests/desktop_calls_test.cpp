// The desktop call engine against real GStreamer: two engines in this
// process call each other over loopback with host candidates and test
// sources. Waits on GStreamer's own threads (connecting, frames) are real
// time, with generous limits; nothing here relies on them being short.

#include "zelto_calls/call_loopback.h"
#include "zelto_calls/desktop_calls.h"
#include "zelto_calls/tests/call_test_support.h"

#include "framework/clock.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>

using namespace std::chrono_literals;
using zelto_calls::CallMediaEngine;
using zelto_calls::CallMediaStream;
using zelto_calls::CallTrack;

using zelto_calls_testing::failureOf;
using zelto_calls_testing::failureText;
using zelto_calls_testing::kMediaWait;

namespace {


QVariantMap startArgs(bool video, QVariantList servers = {}) {
    return {{QStringLiteral("isVideo"), video}, {QStringLiteral("iceServers"), servers},
            {QStringLiteral("forceRelay"), false}, {QStringLiteral("callkit"), false}};
}

// The events an engine emitted, and what the tests read of it.
struct Recorder {
    CallMediaEngine &engine;
    QList<QVariantMap> events;
    framework::Subscription sub;
    explicit Recorder(CallMediaEngine &e) : engine(e) {
        sub = engine.events().listen([this](const QVariantMap &ev) { events << ev; });
    }
    QList<QVariantMap> ofType(const char *type) const {
        QList<QVariantMap> out;
        for (const auto &e : events)
            if (e.value(QStringLiteral("type")) == QLatin1String(type)) out << e;
        return out;
    }
    bool sawState(const char *type, QStringList states) const {
        for (const auto &e : ofType(type))
            if (states.contains(e.value(QStringLiteral("state")).toString())) return true;
        return false;
    }
    quint64 remoteFrames() const {
        const auto *r = engine.renderer(false);
        return r ? r->frameCount() : 0;
    }
    const CallTrack *track(CallTrack::Kind kind) const {
        if (const auto *tracks = engine.localTracks())
            for (const auto &t : *tracks)
                if (t->kind() == kind) return t.get();
        return nullptr;
    }
};

// An engine of its own with test sources (the engine is made before the
// recorder listens to it).
struct OwnEngine {
    CallMediaEngine own;
};
struct Side : OwnEngine, Recorder {
    Side() : Recorder(own) { own.setMediaSources(zelto_calls_testing::testSources()); }
};

// Pumps events for `d` of real time.
void pumpFor(std::chrono::milliseconds d) {
    QElapsedTimer t;
    t.start();
    testing_support::pumpUntil([&] { return t.elapsed() >= d.count(); }, d + 1s);
}

class DesktopCallsTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(CallMediaStream::liveCount(), 0) << "a stream still holds its devices"; }
};

TEST_F(DesktopCallsTest, TwoEnginesCallEachOtherOverLoopback) {
    zelto_calls::CallLoopback loop(zelto_calls_testing::testSources());
    Recorder caller(loop.caller()), callee(loop.callee());

    testing_support::await(loop.start(true), kMediaWait);
    EXPECT_EQ(CallMediaStream::liveCount(), 2);
    testing_support::pumpEvents();
    ASSERT_EQ(caller.ofType("local_video").size(), 1);
    EXPECT_EQ(caller.ofType("local_video")[0].value(QStringLiteral("front")), QVariant(true));
    ASSERT_EQ(caller.ofType("call_offer").size(), 1);
    const QVariantMap offer = caller.ofType("call_offer")[0];
    EXPECT_EQ(offer.value(QStringLiteral("call_type")), QStringLiteral("video"));
    EXPECT_TRUE(offer.value(QStringLiteral("sdp")).toString().contains(QLatin1String("m=video")));
    EXPECT_TRUE(offer.value(QStringLiteral("sdp")).toString().contains(QLatin1String("m=audio")));

    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return caller.sawState("connection", {"CONNECTED"}) && callee.sawState("connection", {"CONNECTED"}); },
        kMediaWait));
    EXPECT_EQ(callee.ofType("call_answer").size(), 1);
    EXPECT_TRUE(caller.sawState("ice_state", {"CONNECTED", "COMPLETED"}));
    for (const Recorder *s : {&caller, &callee}) {
        ASSERT_FALSE(s->ofType("call_ice").isEmpty());
        const QVariantMap c = s->ofType("call_ice")[0].value(QStringLiteral("candidate")).toMap();
        EXPECT_TRUE(c.value(QStringLiteral("candidate")).toString().startsWith(QLatin1String("candidate:")));
        EXPECT_EQ(c.value(QStringLiteral("sdpMLineIndex")).typeId(), QMetaType::Int);
        EXPECT_TRUE(c.contains(QStringLiteral("sdpMid")));
    }

    // Pictures reach both remote views.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return caller.remoteFrames() > 5 && callee.remoteFrames() > 5; },
                                           kMediaWait));
    EXPECT_FALSE(caller.ofType("remote_video").isEmpty());
    EXPECT_FALSE(callee.ofType("remote_video").isEmpty());
    EXPECT_EQ(callee.engine.renderer(false)->frame().size(), QSize(160, 120));
    EXPECT_GT(caller.engine.renderer(true)->frameCount(), 0u);

    // The camera off: the track stays, its pictures stop; on again: they come back.
    callee.engine.camera(false);
    EXPECT_FALSE(callee.track(CallTrack::Kind::video)->enabled());
    pumpFor(3s);  // what was already on the way
    const quint64 stopped = caller.remoteFrames();
    pumpFor(2s);
    EXPECT_LE(caller.remoteFrames(), stopped + 1);
    callee.engine.camera(true);
    EXPECT_TRUE(callee.track(CallTrack::Kind::video)->enabled());
    EXPECT_TRUE(testing_support::pumpUntil([&] { return caller.remoteFrames() > stopped + 5; }, kMediaWait));

    caller.engine.mute(true);
    EXPECT_FALSE(caller.track(CallTrack::Kind::audio)->enabled());
    EXPECT_TRUE(caller.track(CallTrack::Kind::video)->enabled());
    caller.engine.mute(false);
    EXPECT_TRUE(caller.track(CallTrack::Kind::audio)->enabled());

    const quint64 gen = caller.engine.generation();
    testing_support::await(loop.stop(), kMediaWait);
    EXPECT_EQ(caller.engine.generation(), gen + 1);
    EXPECT_FALSE(caller.engine.hasCall());
    EXPECT_EQ(caller.engine.renderer(false), nullptr);
    EXPECT_EQ(caller.engine.renderer(true), nullptr);
    // Nothing of the ended call is reported any more.
    caller.events.clear();
    pumpFor(500ms);
    EXPECT_TRUE(caller.events.isEmpty());
}

TEST_F(DesktopCallsTest, DisposeWhileStartWaitsCancelsIt) {
    framework::FakeClock clock;
    framework::Clock::install(&clock);
    Side side;
    // Capture answers only when the fake clock says so.
    side.engine.setCapture([](bool video) -> QCoro::Task<std::unique_ptr<CallMediaStream>> {
        co_await framework::sleepFor(framework::Duration(500));
        co_return co_await CallMediaStream::open(zelto_calls_testing::testSources(), video);
    });
    auto running = testing_support::start(side.engine.start(startArgs(true)));
    testing_support::pumpEvents();
    const quint64 gen = side.engine.generation();
    testing_support::await(side.engine.dispose(), kMediaWait);
    EXPECT_EQ(side.engine.generation(), gen + 1);
    clock.advance(framework::Duration(500));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }, kMediaWait));
    EXPECT_EQ(failureText(running.error()), "call_cancelled");
    EXPECT_FALSE(side.engine.hasCall());
    EXPECT_EQ(CallMediaStream::liveCount(), 0);
    EXPECT_TRUE(side.ofType("local_video").isEmpty());

    // The other order: start has finished when dispose comes.
    auto second = testing_support::start(side.engine.start(startArgs(false)));
    clock.advance(framework::Duration(500));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return second.done(); }, kMediaWait));
    EXPECT_FALSE(second.error());
    EXPECT_TRUE(side.engine.hasCall());
    testing_support::await(side.engine.dispose(), kMediaWait);
    EXPECT_FALSE(side.engine.hasCall());
    framework::Clock::install(nullptr);
}

// A call ended without waiting for its end (the controller does not wait)
// and the next call started at once: the next call asks for the devices only
// once the ended one has let go of them.
TEST_F(DesktopCallsTest, ANewCallWaitsForTheDevicesOfTheCallJustEnded) {
    Side side;
    testing_support::await(side.engine.start(startArgs(true)), kMediaWait);
    ASSERT_EQ(CallMediaStream::liveCount(), 1);
    std::optional<int> heldAtCapture;
    side.engine.setCapture([&heldAtCapture](bool video) -> QCoro::Task<std::unique_ptr<CallMediaStream>> {
        heldAtCapture = CallMediaStream::liveCount();
        co_return co_await CallMediaStream::open(zelto_calls_testing::testSources(), video);
    });
    auto ending = testing_support::start(side.engine.dispose());
    auto next = testing_support::start(side.engine.start(startArgs(true)));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return ending.done() && next.done(); }, kMediaWait));
    EXPECT_FALSE(next.error()) << failureText(next.error());
    ASSERT_TRUE(heldAtCapture);
    EXPECT_EQ(*heldAtCapture, 0) << "the ended call still held its devices";
    EXPECT_TRUE(side.engine.hasCall());
    testing_support::await(side.engine.dispose(), kMediaWait);

    // Ended while it waits for them: it gives up and takes none.
    testing_support::await(side.engine.start(startArgs(false)), kMediaWait);
    heldAtCapture.reset();
    auto ending2 = testing_support::start(side.engine.dispose());
    auto overtaken = testing_support::start(side.engine.start(startArgs(false)));
    auto endedToo = testing_support::start(side.engine.dispose());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return ending2.done() && overtaken.done() && endedToo.done(); },
                                           kMediaWait));
    EXPECT_EQ(failureText(overtaken.error()), "call_cancelled");
    EXPECT_FALSE(heldAtCapture);
    EXPECT_FALSE(side.engine.hasCall());
}

TEST_F(DesktopCallsTest, DisposeWhileAnOfferIsMadeDropsIt) {
    Side side;
    testing_support::await(side.engine.start(startArgs(true)), kMediaWait);
    auto offer = testing_support::start(side.engine.createOffer());
    testing_support::await(side.engine.dispose(), kMediaWait);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return offer.done(); }, kMediaWait));
    EXPECT_EQ(failureText(offer.error()), "");
    testing_support::pumpEvents();
    EXPECT_TRUE(side.ofType("call_offer").isEmpty());
    // Nothing of the ended call is left to answer to.
    EXPECT_EQ(failureOf(side.engine.remoteOffer(QStringLiteral("v=0"))), "call_not_started");
}

TEST_F(DesktopCallsTest, StartingAgainEndsTheFirstCallAndAVoiceCallHasNoOwnPicture) {
    Side side;
    testing_support::await(side.engine.start(startArgs(true)), kMediaWait);
    EXPECT_NE(side.engine.renderer(true), nullptr);
    EXPECT_EQ(testing_support::await(side.engine.start(startArgs(false)), kMediaWait),
              (QVariantMap{{QStringLiteral("localVideo"), false}, {QStringLiteral("front"), true}}));
    EXPECT_EQ(CallMediaStream::liveCount(), 1);
    EXPECT_EQ(side.engine.renderer(true), nullptr);
    ASSERT_NE(side.engine.renderer(false), nullptr);
    EXPECT_EQ(side.engine.localTracks()->size(), 1u);

    std::unique_ptr<QWidget> own(side.engine.video(true));
    EXPECT_EQ(own->size(), QSize(0, 0));
    EXPECT_EQ(own->maximumSize(), QSize(0, 0));
    std::unique_ptr<QWidget> peer(side.engine.video(false));
    EXPECT_EQ(peer->objectName(), QStringLiteral("call-video-remote"));

    testing_support::await(side.engine.createOffer(), kMediaWait);
    testing_support::pumpEvents();
    ASSERT_EQ(side.ofType("call_offer").size(), 1);
    EXPECT_EQ(side.ofType("call_offer")[0].value(QStringLiteral("call_type")), QStringLiteral("voice"));
    testing_support::await(side.engine.dispose(), kMediaWait);
}

TEST_F(DesktopCallsTest, VideoViewsFollowTheCall) {
    Side side;
    zelto_calls::ZeltoCallVideoView remote(false, nullptr, &side.engine), own(true, nullptr, &side.engine);
    EXPECT_EQ(remote.findChild<QWidget *>(QStringLiteral("call-video-remote")), nullptr);
    testing_support::await(side.engine.start(startArgs(true)), kMediaWait);
    testing_support::pumpEvents();
    EXPECT_NE(remote.findChild<QWidget *>(QStringLiteral("call-video-remote")), nullptr);
    EXPECT_NE(own.findChild<QWidget *>(QStringLiteral("call-video-local")), nullptr);
    // The own picture arrives and is painted, mirrored, without a crash.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return side.engine.renderer(true)->frameCount() > 0; }, kMediaWait));
    own.resize(80, 60);
    EXPECT_FALSE(own.grab().isNull());
    testing_support::await(side.engine.dispose(), kMediaWait);
    testing_support::pumpEvents();
    EXPECT_EQ(remote.findChild<QWidget *>(QStringLiteral("call-video-remote")), nullptr);
    EXPECT_EQ(own.findChild<QWidget *>(QStringLiteral("call-video-local")), nullptr);
}

TEST_F(DesktopCallsTest, BadInputFailsOrIsIgnoredAndHoldsNoDevice) {
    Side side;
    // Without a call.
    EXPECT_EQ(failureOf(side.engine.createOffer()), "call_not_started");
    EXPECT_EQ(failureOf(side.engine.remoteOffer(QStringLiteral("v=0"))), "call_not_started");
    EXPECT_EQ(failureOf(side.engine.remoteAnswer(QStringLiteral("v=0"))), "");
    EXPECT_EQ(failureOf(side.engine.remoteIce(QStringLiteral("{\"candidate\":\"candidate:1 1 UDP 1 1.2.3.4 9 typ host\"}"))), "");
    side.engine.mute(true);
    side.engine.camera(false);

    testing_support::await(side.engine.start(startArgs(true)), kMediaWait);
    // Candidates that are not JSON, not maps, or lack fields are dropped.
    for (const QVariant &c : {QVariant(QStringLiteral("not json")), QVariant(QStringLiteral("[1,2]")), QVariant(42),
                              QVariant(QVariantMap{}), QVariant(QVariantMap{{"candidate", QVariantMap{}}}),
                              QVariant(QVariantMap{{"candidate", "candidate:1 1 UDP 1 1.2.3.4 9 typ host"}}),
                              QVariant(QVariantMap{{"candidate", "candidate:1 1 UDP 1 1.2.3.4 9 typ host"},
                                                   {"sdpMLineIndex", "zero"}, {"sdpMid", 7}})})
        EXPECT_EQ(failureOf(side.engine.remoteIce(c)), "");
    // A description that does not parse, and an answer without an offer.
    EXPECT_NE(failureOf(side.engine.remoteOffer(QStringLiteral("this is no SDP"))), "");
    EXPECT_NE(failureOf(side.engine.remoteAnswer(QStringLiteral("v=0\r\n"))), "");
    Side other;
    testing_support::await(other.engine.start(startArgs(true)), kMediaWait);
    testing_support::await(other.engine.createOffer(), kMediaWait);
    testing_support::pumpEvents();
    ASSERT_EQ(other.ofType("call_offer").size(), 1);
    const QString validSdp = other.ofType("call_offer")[0].value(QStringLiteral("sdp")).toString();
    EXPECT_NE(failureOf(side.engine.remoteAnswer(validSdp)), "") << "an answer to an offer never made";
    testing_support::await(other.engine.dispose(), kMediaWait);
    EXPECT_TRUE(side.engine.hasCall());
    // The call still works after all that.
    testing_support::await(side.engine.createOffer(), kMediaWait);
    testing_support::pumpEvents();
    EXPECT_EQ(side.ofType("call_offer").size(), 1);
    testing_support::await(side.engine.dispose(), kMediaWait);
}

TEST_F(DesktopCallsTest, AFailedStartReleasesWhatItCaptured) {
    Side side;
    // The devices open, then the connection cannot be made.
    const QVariantList bad{QVariantMap{{"urls", QVariantList{"ftp://relay.example"}}, {"username", "u"}, {"credential", "secret"}}};
    const std::string error = failureOf(side.engine.start(startArgs(true, bad)));
    EXPECT_EQ(error, "Invalid ICE server address: ftp://relay.example");
    // An address that carries a secret is not repeated.
    const QVariantList withSecret{QVariantMap{{"urls", QVariantList{"turn:ann:secret@relay.example"}}}};
    EXPECT_EQ(failureOf(side.engine.start(startArgs(false, withSecret))), "Invalid ICE server address");
    EXPECT_FALSE(side.engine.hasCall());
    EXPECT_EQ(side.engine.localTracks(), nullptr);
    EXPECT_EQ(CallMediaStream::liveCount(), 0);

    // A device that cannot be opened: the platform's error, nothing held.
    auto sources = zelto_calls_testing::testSources();
    sources.audioSource = QStringLiteral("filesrc location=/nonexistent/microphone ! rawaudioparse");
    side.engine.setMediaSources(sources);
    EXPECT_NE(failureOf(side.engine.start(startArgs(false))), "");
    EXPECT_FALSE(side.engine.hasCall());
    EXPECT_EQ(CallMediaStream::liveCount(), 0);
    sources.audioSource = QStringLiteral("nosuchelement");
    side.engine.setMediaSources(sources);
    EXPECT_NE(failureOf(side.engine.start(startArgs(false))), "");
    EXPECT_EQ(CallMediaStream::liveCount(), 0);

    // The real microphone source with no sound server to reach.
    qputenv("PULSE_SERVER", "unix:/nonexistent/zelto-test-pulse");
    side.engine.setMediaSources(zelto_calls::CallMediaSources{});
    const std::string noMicrophone = failureOf(side.engine.start(startArgs(true)));
    qunsetenv("PULSE_SERVER");
    EXPECT_NE(noMicrophone, "");
    EXPECT_FALSE(side.engine.hasCall());
    EXPECT_EQ(CallMediaStream::liveCount(), 0);
}

TEST(CallIceServerUri, AddressesBecomeWebrtcbinForm) {
    struct Case {
        const char *url, *user, *credential, *want;
    };
    for (const Case c : {Case{"stun:stun.example.org:3478", "", "", "stun://stun.example.org:3478"},
                         Case{"turn:t.example:3478?transport=udp", "ann", "p@ss:w/rd",
                              "turn://ann:p%40ss%3Aw%2Frd@t.example:3478?transport=udp"},
                         Case{"turns:t.example:5349", "a", "b", "turns://a:b@t.example:5349"},
                         Case{"http://x", "", "", ""}, Case{"stun:", "", "", ""},
                         Case{"stun:evil@host", "", "", ""}}) {
        EXPECT_EQ(zelto_calls::gstIceServerUri(QString::fromLatin1(c.url), QString::fromLatin1(c.user),
                                               QString::fromLatin1(c.credential)),
                  QString::fromLatin1(c.want))
            << c.url;
    }
}

} // namespace
