// A loopback video call between two call engines of this process with test
// pictures: the caller's page, the peer's picture filling it and the own
// one (mirrored) in a corner, with the connection state. Then the call
// screens on states published on the call controller: the incoming call,
// a call being placed, a connected voice call and a video call whose
// pictures come from the loopback.

#include "tools/screenshots/shots.h"

#include "zelto/calls/call_controller.h"
#include "zelto/calls/call_session_screen.h"
#include "zelto/calls/incoming_call_screen.h"
#include "zelto_calls/call_loopback.h"

namespace shots {

namespace {

// Shoots call screens without a real camera, microphone or second device. callSources describes
// GStreamer test inputs for the two ends of a loopback call, and shootLoopbackCall waits until it
// is connected and pictures flow both ways. It then lends the caller's engine to shootCallScreens,
// which forces states onto the shared CallController and lets shootCallScreen build each screen
// from them. The loop is stopped only after that, and the controller is cleared after each size.
zelto_calls::CallMediaSources callSources(const char *pattern) {
    zelto_calls::CallMediaSources s;
    s.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.2");
    s.videoSource = QStringLiteral("videotestsrc is-live=true pattern=%1 ! video/x-raw,width=640,height=480,framerate=15/1")
                        .arg(QLatin1String(pattern));
    s.audioSink = QStringLiteral("fakesink sync=false async=false");
    return s;
}

} // namespace

void shootLoopbackCall(Shooter &shots) {
    // Two different patterns, so that the own picture and the peer's can be told apart.
    zelto_calls::CallLoopback loop(callSources("pinwheel"), callSources("smpte"));
    QString state = QStringLiteral("NEW");
    // Registered before start(), so connection events sent during the start are seen as well. The
    // listener writes to the local state, which the wait and the caption read.
    auto sub = loop.caller().events().listen([&](const QVariantMap &e) {
        if (e.value(QStringLiteral("type")) == QLatin1String("connection")) state = e.value(QStringLiteral("state")).toString();
    });
    try {
        testing_support::await(loop.start(true), 120s);
    } catch (const std::exception &e) {
        shots.fail(QStringLiteral("loopback call did not start: %1").arg(QString::fromUtf8(e.what())));
        // The call screens do not depend on the loopback, so they are still shot; without an
        // engine no video view factory is installed.
        shootCallScreens(shots, nullptr);
        return;
    }
    // A renderer can still be null early in the call. More than 3 frames on each side shows that
    // pictures keep coming, not just that the connection is up.
    const auto framesIn = [&] {
        const auto *remote = loop.caller().renderer(false);
        const auto *own = loop.caller().renderer(true);
        return remote && own && remote->frameCount() > 3 && own->frameCount() > 3;
    };
    // A timeout is recorded but does not stop the run; the pictures are still taken, with the last
    // state in the caption.
    if (!pumpUntil([&] { return state == QLatin1String("CONNECTED") && framesIn(); }, 120s))
        shots.fail(QStringLiteral("loopback call did not connect (%1)").arg(state));
    for (const Size &size : kSizes) {
        QWidget window;
        window.resize(size.width, size.height);
        window.setStyleSheet(QStringLiteral("background: #0f172a; color: #e2e8f0;"));
        auto *layout = new QVBoxLayout(&window);
        auto *caption = new QLabel(QStringLiteral("Loopback call · %1").arg(state));
        caption->setObjectName(QStringLiteral("call-loopback-state"));
        layout->addWidget(caption);
        auto *remote = new zelto_calls::ZeltoCallVideoView(false, nullptr, &loop.caller());
        remote->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(remote, 1);
        auto *own = new zelto_calls::ZeltoCallVideoView(true, remote, &loop.caller());
        // The own picture is a quarter of the window's width at 4:3, placed in the coordinates of
        // the remote view, its parent. For 1280 that is 320x240 at x = 928; for 420 it is 105x78
        // at x = 283, the height being rounded down.
        const int w = size.width / 4;
        own->setGeometry(size.width - w - 32, 16, w, w * 3 / 4);
        window.show();
        pumpUntil([] { return false; }, 500ms);
        own->raise();
        shots.shoot(&window, size, QStringLiteral("call-loopback"));
    }
    shootCallScreens(shots, &loop.caller());
    // Must follow shootCallScreens, whose video call draws from this engine.
    testing_support::await(loop.stop(), 120s);
}

namespace {

zelto::ActiveCallSession demoCall(const char *type) {
    zelto::ActiveCallSession c;
    c.conversationId = 101;
    c.name = QStringLiteral("Aiko Tanaka");
    c.callType = QLatin1String(type);
    return c;
}

// A call screen in a window of `size`, shot once its fades are over.
template <typename Screen>
void shootCallScreen(Shooter &shots, const Size &size, const QString &name) {
    QWidget window;
    window.resize(size.width, size.height);
    auto *screen = new Screen(&window);
    screen->setGeometry(window.rect());
    window.show();
    pumpUntil([] { return false; }, 700ms);
    shots.shoot(&window, size, name);
}

} // namespace

void shootCallScreens(Shooter &shots, zelto_calls::CallMediaEngine *videoEngine) {
    zelto::CallController &calls = zelto::CallController::I();
    for (const Size &size : kSizes) {
        calls.incoming().force(zelto::IncomingCall{901, 101, QStringLiteral("Aiko Tanaka"), QString(), false});
        shootCallScreen<zelto::IncomingCallScreen>(shots, size, QStringLiteral("call-incoming"));
        // The incoming call is withdrawn before an active one is published, so the session screens
        // do not start with both present.
        calls.incoming().force(std::nullopt);

        calls.active().force(demoCall("voice"));
        // A default media state has no start time, which fits a call that nobody has answered yet.
        calls.media().force(zelto::CallMediaState{});
        shootCallScreen<zelto::CallSessionScreen>(shots, size, QStringLiteral("call-session-calling"));

        zelto::ActiveCallSession answered = demoCall("voice");
        answered.answered = true;
        calls.active().force(answered);
        // Puts the start 247 seconds back, a call of 4 minutes 7 seconds. It is worked out anew
        // for each size, so both pictures show about the same duration.
        calls.media().force(zelto::CallMediaState{framework::Clock::I().wallNow().addSecs(-247), false});
        calls.audioRoutes().force(zelto::CallAudioRoutes{{zelto::CallAudioRoute{QStringLiteral("system"), QStringLiteral("speaker"), QStringLiteral("System")}},
                                                         QStringLiteral("system")});
        shootCallScreen<zelto::CallSessionScreen>(shots, size, QStringLiteral("call-session-voice"));

        // Only the active call and the engine state are replaced; the start time and audio route
        // of the voice call above stay in force for the video call.
        zelto::ActiveCallSession video = demoCall("video");
        video.answered = true;
        calls.active().force(video);
        zelto::CallEngineState both;
        both.video = both.localVideo = both.remoteVideo = true;
        calls.engine().force(both);
        if (videoEngine)
            zelto_calls::ZeltoCalls::setVideoViewFactory([videoEngine](bool local, QWidget *parent) -> QWidget * {
                return new zelto_calls::ZeltoCallVideoView(local, parent, videoEngine);
            });
        shootCallScreen<zelto::CallSessionScreen>(shots, size, QStringLiteral("call-session-video"));
        // The factory holds a bare pointer to an engine owned by the caller's loopback, so it is
        // removed right after the shot, before that engine can go away.
        zelto_calls::ZeltoCalls::setVideoViewFactory({});

        // The controller is shared by the whole process, so everything forced above is cleared;
        // otherwise the next size, or a later shot, would start in the middle of a call.
        calls.engine().force(std::nullopt);
        calls.audioRoutes().force(std::nullopt);
        calls.media().force(zelto::CallMediaState{});
        calls.active().force(std::nullopt);
    }
}

} // namespace shots


