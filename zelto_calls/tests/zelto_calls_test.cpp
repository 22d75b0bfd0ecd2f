#include "zelto_calls/zelto_calls.h"

#include "framework/method_channel.h"
#include "platform/on_demand.h"
#include "testing/fixtures.h"
#include "zelto_calls/tests/call_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QWidget>

using zelto_calls::CallAudioRoute;
using zelto_calls::CallAudioRoutes;
using zelto_calls::ZeltoCalls;

using zelto_calls_testing::failureOf;
using zelto_calls_testing::failureText;
using zelto_calls_testing::kMediaWait;

namespace {

// Writes down every engine call with its arguments.
class RecordingEngine final : public zelto_calls::CallEngine {
public:
    QStringList calls;
    QVariantMap startReply{{QStringLiteral("localVideo"), true}, {QStringLiteral("front"), true}};
    framework::Broadcast<QVariantMap> stream;

    static QString text(const QVariant &v) {
        if (v.typeId() == QMetaType::QVariantMap)
            return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
        return v.toString();
    }

    QCoro::Task<QVariantMap> start(QVariantMap arguments) override {
        calls << QStringLiteral("start ") + text(arguments);
        const QVariantMap reply = startReply;  // g++ 12 moves a member named in co_return
        co_return reply;
    }
    QCoro::Task<void> createOffer() override {
        calls << QStringLiteral("createOffer");
        co_return;
    }
    QCoro::Task<void> remoteOffer(QString sdp) override {
        calls << QStringLiteral("remoteOffer ") + sdp;
        co_return;
    }
    QCoro::Task<void> remoteAnswer(QString sdp) override {
        calls << QStringLiteral("remoteAnswer ") + sdp;
        co_return;
    }
    QCoro::Task<void> remoteIce(QVariant candidate) override {
        calls << QStringLiteral("remoteIce ") + QString::fromLatin1(candidate.typeName()) + QLatin1Char(' ') +
                     text(candidate);
        co_return;
    }
    void mute(bool muted) override { calls << QStringLiteral("mute %1").arg(muted); }
    void camera(bool enabled) override { calls << QStringLiteral("camera %1").arg(enabled); }
    QCoro::Task<void> tone(QString kind) override {
        calls << QStringLiteral("tone ") + kind;
        co_return;
    }
    QCoro::Task<void> dispose() override {
        calls << QStringLiteral("dispose");
        co_return;
    }
    framework::Broadcast<QVariantMap> &events() override { return stream; }
};


class ZeltoCallsFacade : public ::testing::Test {
protected:
    void SetUp() override { ZeltoCalls::setEngine(&engine); }
    void TearDown() override {
        ZeltoCalls::setEngine(nullptr);
        ZeltoCalls::setDesktopOverride(std::nullopt);
    }
    RecordingEngine engine;
};

TEST_F(ZeltoCallsFacade, OperationsReachTheDesktopEngineWithTheirArguments) {
    using Step = std::function<void()>;
    struct Case {
        const char *name;
        Step call;
        QString recorded;  // empty: the engine is not called
    };
    const QVariantList servers{QVariantMap{{QStringLiteral("urls"), QVariantList{QStringLiteral("stun:s.example:3478")}},
                                           {QStringLiteral("username"), QString()},
                                           {QStringLiteral("credential"), QString()}}};
    const QVariantMap candidate{{QStringLiteral("candidate"), QStringLiteral("candidate:1 1 UDP 1 10.0.0.1 5000 typ host")},
                                {QStringLiteral("sdpMid"), QStringLiteral("0")},
                                {QStringLiteral("sdpMLineIndex"), 0}};
    const std::vector<Case> cases{
        {"start", [&] { testing_support::await(ZeltoCalls::start(true, servers, true)); },
         QStringLiteral("start {\"callkit\":true,\"forceRelay\":false,\"iceServers\":[{\"credential\":\"\","
                        "\"urls\":[\"stun:s.example:3478\"],\"username\":\"\"}],\"isVideo\":true}")},
        {"createOffer", [] { testing_support::await(ZeltoCalls::createOffer()); }, QStringLiteral("createOffer")},
        {"onRemoteOffer", [] { testing_support::await(ZeltoCalls::onRemoteOffer(QStringLiteral("v=0 offer"))); },
         QStringLiteral("remoteOffer v=0 offer")},
        {"onRemoteAnswer", [] { testing_support::await(ZeltoCalls::onRemoteAnswer(QStringLiteral("v=0 answer"))); },
         QStringLiteral("remoteAnswer v=0 answer")},
        {"onRemoteIce map", [&] { testing_support::await(ZeltoCalls::onRemoteIce(candidate)); },
         QStringLiteral("remoteIce QString {\"candidate\":\"candidate:1 1 UDP 1 10.0.0.1 5000 typ host\","
                        "\"sdpMLineIndex\":0,\"sdpMid\":\"0\"}")},
        {"onRemoteIce text", [] { testing_support::await(ZeltoCalls::onRemoteIce(QStringLiteral("{\"candidate\":1}"))); },
         QStringLiteral("remoteIce QString {\"candidate\":1}")},
        {"toggleMute", [] { testing_support::await(ZeltoCalls::toggleMute(true)); }, QStringLiteral("mute 1")},
        {"toggleMute off", [] { testing_support::await(ZeltoCalls::toggleMute(false)); }, QStringLiteral("mute 0")},
        {"toggleCamera", [] { testing_support::await(ZeltoCalls::toggleCamera(false)); }, QStringLiteral("camera 0")},
        {"callTone", [] { testing_support::await(ZeltoCalls::callTone(QStringLiteral("ringback"))); },
         QStringLiteral("tone ringback")},
        {"dispose", [] { testing_support::await(ZeltoCalls::dispose()); }, QStringLiteral("dispose")},
        {"switchCamera", [] { EXPECT_TRUE(testing_support::await(ZeltoCalls::switchCamera())); }, QString()},
        {"toggleSpeaker", [] { EXPECT_FALSE(testing_support::await(ZeltoCalls::invokeMethod(QStringLiteral("toggleSpeaker"))).isValid()); }, QString()},
        {"requestBluetoothPermission",
         [] { EXPECT_EQ(testing_support::await(ZeltoCalls::invokeMethod(QStringLiteral("requestBluetoothPermission"))), QVariant(true)); },
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine.calls.clear();
        c.call();
        EXPECT_EQ(engine.calls, c.recorded.isEmpty() ? QStringList{} : QStringList{c.recorded});
    }
}

TEST_F(ZeltoCallsFacade, DesktopAnswersWithoutTheEngine) {
    const auto perms = testing_support::await(ZeltoCalls::requestPermissions(true));
    EXPECT_TRUE(perms.audio);
    EXPECT_EQ(testing_support::await(ZeltoCalls::invokeMethod(QStringLiteral("hasPermissions"))).toMap(),
              (QVariantMap{{QStringLiteral("audio"), true}, {QStringLiteral("camera"), true}}));

    const CallAudioRoutes routes = testing_support::await(ZeltoCalls::audioRoutes());
    EXPECT_EQ(routes.routes, (QList<CallAudioRoute>{{"system", "speaker", "System"}}));
    EXPECT_EQ(routes.current, std::optional<QString>(QStringLiteral("system")));
    EXPECT_TRUE(testing_support::await(ZeltoCalls::setAudioRoute(QStringLiteral("system"))));
    EXPECT_FALSE(testing_support::await(ZeltoCalls::setAudioRoute(QStringLiteral("bluetooth"))));
    EXPECT_FALSE(testing_support::await(ZeltoCalls::setAudioRoute(QString())));
    EXPECT_TRUE(engine.calls.isEmpty());

    // The engine's reply comes back as it is; none reads as an empty map.
    const QVariantMap reply = testing_support::await(ZeltoCalls::start(false, {}, false));
    EXPECT_EQ(reply, engine.startReply);
    engine.startReply = {};
    EXPECT_EQ(testing_support::await(ZeltoCalls::start(false, {}, false)), QVariantMap{});
}

TEST_F(ZeltoCallsFacade, BadCallsFailWithTheirText) {
    EXPECT_EQ(failureOf(ZeltoCalls::invokeMethod(QStringLiteral("toggleSpeakerphone"))),
              "Desktop call method: toggleSpeakerphone");
    EXPECT_EQ(failureOf(ZeltoCalls::callkitAnswer(QStringLiteral("u-1"))), "Desktop call method: callkitAnswer");
    // Arguments the desktop needs as text, or at all.
    const QVariantMap noSdp{{QStringLiteral("sdp"), 5}};
    EXPECT_NE(failureOf(ZeltoCalls::invokeMethod(QStringLiteral("onRemoteOffer"), noSdp)), "");
    EXPECT_NE(failureOf(ZeltoCalls::invokeMethod(QStringLiteral("onRemoteIce"), QVariantMap{})), "");
    EXPECT_NE(failureOf(ZeltoCalls::invokeMethod(QStringLiteral("callTone"))), "");
    EXPECT_TRUE(engine.calls.isEmpty());
}

TEST_F(ZeltoCallsFacade, EngineFailuresPassThroughUnchanged) {
    struct Failing final : zelto_calls::CallEngine {
        framework::Broadcast<QVariantMap> stream;
        QCoro::Task<QVariantMap> start(QVariantMap) override { throw std::runtime_error("No microphone"); co_return {}; }
        QCoro::Task<void> createOffer() override { throw std::runtime_error("call_not_started"); co_return; }
        QCoro::Task<void> remoteOffer(QString) override { co_return; }
        QCoro::Task<void> remoteAnswer(QString) override { co_return; }
        QCoro::Task<void> remoteIce(QVariant) override { co_return; }
        void mute(bool) override {}
        void camera(bool) override {}
        QCoro::Task<void> tone(QString) override { co_return; }
        QCoro::Task<void> dispose() override { co_return; }
        framework::Broadcast<QVariantMap> &events() override { return stream; }
    } failing;
    ZeltoCalls::setEngine(&failing);
    EXPECT_EQ(failureOf(ZeltoCalls::start(false, {}, true)), "No microphone");
    EXPECT_EQ(failureOf(ZeltoCalls::createOffer()), "call_not_started");
    ZeltoCalls::setEngine(&engine);
}

TEST_F(ZeltoCallsFacade, EventsComeFromTheEngineOnTheDesktopAndNowhereElse) {
    QList<QVariantMap> seen;
    auto sub = ZeltoCalls::events().listen([&](const QVariantMap &e) { seen << e; });
    engine.stream.add({{QStringLiteral("type"), QStringLiteral("connection")}, {QStringLiteral("state"), QStringLiteral("CONNECTED")}});
    testing_support::pumpEvents();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].value(QStringLiteral("state")), QStringLiteral("CONNECTED"));

    // Off the desktop the calls go to the channel, which has no handler here.
    ZeltoCalls::setDesktopOverride(false);
    QList<QVariantMap> channel;
    auto sub2 = ZeltoCalls::events().listen([&](const QVariantMap &e) { channel << e; });
    engine.stream.add({{QStringLiteral("type"), QStringLiteral("remote_video")}});
    testing_support::pumpEvents();
    EXPECT_TRUE(channel.isEmpty());
    bool missing = false;
    try {
        testing_support::await(ZeltoCalls::start(false, {}, true));
    } catch (const framework::MissingPluginException &e) {
        missing = e.channel() == QLatin1String("zelto_calls") && e.method() == QLatin1String("start");
    }
    EXPECT_TRUE(missing);
    EXPECT_TRUE(engine.calls.isEmpty());
}

TEST(CallAudioRoutesRead, KeepsUsableRoutesInOrder) {
    struct Case {
        const char *name;
        QVariantMap map;
        CallAudioRoutes want;
    };
    const std::vector<Case> cases{
        {"empty", {}, {}},
        {"routes not a list", {{"routes", QStringLiteral("x")}, {"current", 3}}, {}},
        {"type falls back to id, name trimmed, bad elements skipped",
         {{"routes", QVariantList{QVariantMap{{"id", "bt"}, {"name", "  Buds \n"}}, QStringLiteral("noise"),
                                  QVariantMap{{"id", ""}, {"name", "nameless"}}, QVariantMap{{"name", "no id"}},
                                  QVariantMap{{"id", "earpiece"}, {"type", "earpiece"}}}},
          {"current", "bt"},
          {"btNamePermission", true}},
         {{{"bt", "bt", "Buds"}, {"earpiece", "earpiece", ""}}, QStringLiteral("bt")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallAudioRoutes::fromMap(c.map), c.want);
    }
}

} // namespace

// This test program has no media module beside it: the facade then stands
// in an engine that fails every call with the loader's reason, and the
// teardown of a sign-out (ending, stopping the tone) never tries to load it.
TEST(ZeltoCallsWithoutTheModule, CallsFailWithTheReasonAndEndingOneLoadsNothing) {
    if (QFile::exists(platform::onDemandModulePath(platform::mediaModule())))
        GTEST_SKIP() << "a media module stands beside this program";
    ZeltoCalls::setEngine(nullptr);
    ZeltoCalls::setDesktopOverride(true);
    QList<QVariantMap> seen;
    auto sub = ZeltoCalls::events().listen([&](const QVariantMap &e) { seen << e; });
    EXPECT_EQ(failureOf(ZeltoCalls::dispose()), "");
    EXPECT_EQ(failureOf(ZeltoCalls::callTone(QStringLiteral("stop"))), "");
    EXPECT_EQ(failureOf(ZeltoCalls::toggleMute(true)), "");
    EXPECT_EQ(failureOf(ZeltoCalls::requestPermissions(true)), "");
    EXPECT_TRUE(platform::onDemandError(platform::mediaModule()).isEmpty()) << "the module was asked for";

    bool missing = false;
    try {
        testing_support::await(ZeltoCalls::start(false, {}, true), kMediaWait);
    } catch (const zelto_calls::CallEngineMissing &e) {
        missing = QString::fromUtf8(e.what()).contains(QLatin1String("libzelto_media"));
    }
    EXPECT_TRUE(missing) << "start must fail with CallEngineMissing naming the module";
    EXPECT_NE(failureOf(ZeltoCalls::createOffer()), "");
    EXPECT_EQ(failureOf(ZeltoCalls::dispose()), "");
    // The in-call screen's video layers get empty boxes.
    QWidget parent;
    QWidget *view = ZeltoCalls::videoView(false, &parent);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parent(), &parent);
    EXPECT_EQ(view->maximumSize(), QSize(0, 0));
    testing_support::pumpEvents();
    EXPECT_TRUE(seen.isEmpty());
    ZeltoCalls::setDesktopOverride(std::nullopt);
}
