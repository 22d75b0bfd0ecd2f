// The call screens and the overlay host, driven offscreen by states the test
// publishes on the call controller's observable values, as the controller
// would: no network, a recording engine.

#include "zelto/calls/call_overlay_host.h"
#include "zelto/calls/call_session_screen.h"
#include "zelto/calls/incoming_call_screen.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"
#include "testing/fixtures.h"
#include "zelto/calls/tests/fake_call_engine.h"
#include "zelto/core/chat_controller.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/ring_clock.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using testing_support::pumpEvents;

// Puts the call screens and the overlay host through call states without a real call. A test
// forces values onto the CallController singleton, the widgets follow them, and the test reads
// back texts, child widgets, routes or pixels, while FakeCallEngine records the commands that
// reach it. Durations and animations move only when the test advances the fake clock, and
// pumpEvents lets queued work run before a result is read. Controller, engine, desktop override
// and reduced motion are process-wide, so what a test changes has to be undone in TearDown.
class CallScreensTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        zelto_calls::ZeltoCalls::setEngine(&engine);
        zelto_calls::ZeltoCalls::setDesktopOverride(true);
        // The controller outlives each test, so whatever an earlier one left in it is dropped
        // before any widget looks at it.
        CallController::I().resetForTesting();
        window.resize(420, 760);
        nav = new framework::Navigator(&window);
        nav->resize(window.size());
        nav->makeRoot();
        toasts = new framework::ToastHost(&window);
        home = new QLabel(QStringLiteral("home"));
        // The home page is the bottom of the stack, which is why a depth of 1 means no call page
        // in the tests below.
        framework::detach(nav->push(home, QStringLiteral("/")));
    }
    void TearDown() override {
        // The host goes first, while the controller it follows and the navigator it puts pages on
        // still exist. In tests without a host the pointer is null and this does nothing.
        delete host;
        CallController::I().resetForTesting();
        // Lets work queued by the deletion and the reset run while the navigator is still there.
        pumpEvents();
        // Deleting a child takes it off its Qt parent, so the window's own destructor does not
        // delete it a second time.
        delete nav;
        pumpEvents();
        // Covers a test that stopped between turning reduced motion on and turning it off again.
        RingClock::setReduceMotion(false);
        // The engine is a member of this fixture and dies with it, so the global pointer must not
        // outlast the test.
        zelto_calls::ZeltoCalls::setEngine(nullptr);
        zelto_calls::ZeltoCalls::setDesktopOverride(std::nullopt);
        FakeClockTest::TearDown();
    }

    CallController &calls() { return CallController::I(); }
    // The defaults describe a call that is neither delivered nor answered, the state that reads
    // "Calling…".
    static ActiveCallSession call(const char *type, bool answered = false, bool delivered = false) {
        ActiveCallSession c;
        c.conversationId = 8;
        c.name = QStringLiteral("Bruno Tavares");
        c.callType = QLatin1String(type);
        c.answered = answered;
        c.delivered = delivered;
        return c;
    }
    // The connection time is taken back from the fake wall clock, so 247 seconds ago reads 04:07
    // at once. A negative argument puts it in the future.
    void connected(int secondsAgo = 0, bool reconnecting = false) {
        calls().media().force(CallMediaState{clock.wallNow().addSecs(-secondsAgo), reconnecting});
    }
    static CallEngineState engineState(bool localVideo, bool remoteVideo) {
        CallEngineState e;
        e.video = true;
        e.localVideo = localVideo;
        e.remoteVideo = remoteVideo;
        return e;
    }
    // Build the state first when a test is about how a screen starts: the screen is shown and its
    // events are run before this returns. A screen the test does not delete goes with the window.
    CallSessionScreen *session() {
        auto *screen = new CallSessionScreen(&window);
        screen->resize(window.size());
        screen->show();
        pumpEvents();
        return screen;
    }
    void showHost() {
        host = new CallOverlayHost(new QLabel(QStringLiteral("list")), &window);
        host->show();
        window.show();
        pumpEvents();
    }
    // Null when the top page is of another type, so asserting on it checks that the call page
    // exists and that it is on top.
    CallPage *topCallPage() const { return qobject_cast<CallPage *>(nav->currentPage()); }
    // Presses a quarter of the height above the centre, because a round button carries its caption
    // below the circle. With a null widget the assertion leaves only this helper; the calling test
    // goes on.
    static void click(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center() - QPoint(0, w->height() / 4));
    }

    // Declared before the window, so it is destroyed after it and outlives any screen the window
    // still owns.
    FakeCallEngine engine;
    QWidget window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *toasts = nullptr;
    QWidget *home = nullptr;
    CallOverlayHost *host = nullptr;
};

TEST_F(CallScreensTest, PhaseAndStatusTextFollowTheCallAndMedia) {
    struct Case {
        bool answered, delivered;
        // Without a value the row has no media connection at all, which differs from a connection
        // made 0 seconds ago.
        std::optional<int> connectedSecondsAgo;
        bool reconnecting;
        CallPhase phase;
        QString text;
    };
    // Delivery turns calling into ringing, an answer without media is connecting, and a connection
    // time makes the call active. Hours appear only from 3600 s on: 3599 is 59:59, while 3729 is
    // 3600 + 2 * 60 + 9 and reads 1:02:09. Reconnecting takes the place of the duration.
    const Case cases[] = {
        {false, false, std::nullopt, false, CallPhase::calling, QStringLiteral("Calling…")},
        {false, true, std::nullopt, false, CallPhase::ringing, QStringLiteral("Ringing…")},
        {true, true, std::nullopt, false, CallPhase::connecting, QStringLiteral("Connecting…")},
        {true, false, 247, false, CallPhase::active, QStringLiteral("04:07")},
        {true, false, 3599, false, CallPhase::active, QStringLiteral("59:59")},
        {true, false, 3600, false, CallPhase::active, QStringLiteral("1:00:00")},
        {true, false, 3729, false, CallPhase::active, QStringLiteral("1:02:09")},
        {true, false, -30, false, CallPhase::active, QStringLiteral("00:00")},  // a connection time ahead of now
        {true, false, 10, true, CallPhase::reconnecting, QStringLiteral("Reconnecting…")},
    };
    calls().active().force(call("voice"));
    // One screen lives through all the rows, so the line is tested on changing from state to state
    // and not only on how it starts.
    CallSessionScreen *screen = session();
    auto *status = screen->findChild<CallStatusLine *>(QStringLiteral("call-status-line"));
    ASSERT_TRUE(status);
    for (const Case &c : cases) {
        calls().active().force(call("voice", c.answered, c.delivered));
        // Rows without a connection must force an empty media state, or the connection time of an
        // earlier row would remain.
        if (c.connectedSecondsAgo) connected(*c.connectedSecondsAgo, c.reconnecting);
        else calls().media().force(CallMediaState{});
        // No events are run in between: the status line has to follow the controller's values at
        // once.
        EXPECT_EQ(status->phase(), c.phase) << c.text.toStdString();
        EXPECT_EQ(status->text(), c.text);
    }
    // The header names the kind; the name is the peer's.
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("call-session-header"))->text(), QStringLiteral("Voice call"));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("call-session-name"))->text(), QStringLiteral("Bruno Tavares"));
}

TEST_F(CallScreensTest, TheDurationTicksWhileActiveAndStopsWhileReconnecting) {
    calls().active().force(call("voice", true));
    // 3598 seconds, two short of the hour, so two ticks show both the last minute format and the
    // switch to hours.
    connected(59 * 60 + 58);
    CallSessionScreen *screen = session();
    auto *status = screen->findChild<CallStatusLine *>(QStringLiteral("call-status-line"));
    EXPECT_EQ(status->text(), QStringLiteral("59:58"));
    advance(1000ms);
    EXPECT_EQ(status->text(), QStringLiteral("59:59"));
    advance(1000ms);
    EXPECT_EQ(status->text(), QStringLiteral("1:00:00"));
    // Keeps the connection time and changes only the reconnecting flag, so the text changes
    // because of the flag alone.
    calls().media().force(CallMediaState{calls().media().value().connectedAt, true});
    advance(3000ms);
    EXPECT_EQ(status->text(), QStringLiteral("Reconnecting…"));
    // The ticker keeps running during a reconnect even though the text no longer shows the time.
    EXPECT_TRUE(screen->ticking());
    delete screen;
    // Nothing of the screen is left on the clock.
    const std::size_t left = clock.pendingCount();
    advance(5000ms);
    EXPECT_LE(clock.pendingCount(), left);
}

TEST_F(CallScreensTest, VideoLayersAndPalettePerState) {
    struct Case {
        const char *type;
        std::optional<CallEngineState> engine;
        bool connected;
        bool remote, localFull, pip, light;
        const char *what;
    };
    const CallEngineState local = engineState(true, false);
    const CallEngineState both = engineState(true, true);
    const CallEngineState remoteOnly = engineState(false, true);
    // Video needs a call of type video as well as an engine state that reports a picture. The own
    // picture fills the screen only while the peer's is absent and moves to the corner once both
    // exist. The light palette needs a connection and no picture filling the screen.
    const Case cases[] = {
        {"voice", std::nullopt, false, false, false, false, false, "voice, not connected: dark"},
        {"voice", std::nullopt, true, false, false, false, true, "voice, connected: light"},
        {"voice", both, true, false, false, false, true, "a voice call never shows video"},
        {"video", std::nullopt, true, false, false, false, true, "video without an engine: avatar"},
        {"video", local, false, false, true, false, false, "own picture fills until the peer's comes"},
        {"video", local, true, false, true, false, false, "still dark while the own picture fills"},
        {"video", both, true, true, false, true, false, "peer fills, own in the corner"},
        {"video", remoteOnly, true, true, false, false, false, "peer without an own picture"},
    };
    for (const Case &c : cases) {
        // Without the reset, a row that is not connected would inherit the connection forced by
        // the row before it.
        CallController::I().resetForTesting();
        calls().active().force(call(c.type, true));
        calls().engine().force(c.engine);
        if (c.connected) connected(5);
        CallSessionScreen *screen = session();
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("call-remote-video")) != nullptr, c.remote) << c.what;
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("call-local-full")) != nullptr, c.localFull) << c.what;
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("call-local-pip")) != nullptr, c.pip) << c.what;
        EXPECT_EQ(screen->palette() == CallPalette::light(), c.light) << c.what;
        // The avatar and a filling picture exclude each other: exactly one of them is there in
        // every row.
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("call-session-avatar")) != nullptr, !(c.remote || c.localFull))
            << c.what;
        auto *status = screen->findChild<CallStatusLine *>(QStringLiteral("call-status-line"));
        EXPECT_EQ(status->overVideo(), c.remote || c.localFull) << c.what;
        // The pill colour is checked only over video: green once connected, translucent black
        // before that.
        if (status->overVideo()) {
            EXPECT_EQ(status->pillColor(), c.connected ? QColor(0x05, 0x96, 0x69) : QColor(0, 0, 0, 138)) << c.what;
        }
        delete screen;
    }
}

TEST_F(CallScreensTest, ButtonsOfVoiceAndVideoCallsAndWhatTheyDo) {
    // Returns the names in child order, so the comparisons below check the order of the buttons as
    // well as which ones exist.
    const auto names = [](QWidget *screen) {
        QStringList out;
        for (auto *b : screen->findChildren<CallRoundButton *>()) out << b->objectName();
        return out;
    };
    calls().active().force(call("voice", true));
    calls().engine().force(engineState(true, true));  // whatever the engine says
    CallSessionScreen *voice = session();
    EXPECT_EQ(names(voice), (QStringList{"call-mic", "call-audio", "call-end"}));
    delete voice;

    // The engine state forced for the voice call stays in place, with both pictures on. That is
    // what gives this screen the corner picture which the camera step below needs.
    calls().active().force(call("video", true));
    CallSessionScreen *video = session();
    EXPECT_EQ(names(video), (QStringList{"call-mic", "call-camera", "call-switch-camera", "call-audio", "call-end"}));
    auto *mic = video->findChild<CallRoundButton *>(QStringLiteral("call-mic"));
    auto *camera = video->findChild<CallRoundButton *>(QStringLiteral("call-camera"));
    auto *end = video->findChild<CallRoundButton *>(QStringLiteral("call-end"));
    EXPECT_EQ(end->fillColor(), QColor(0xDC, 0x26, 0x26));
    EXPECT_EQ(end->iconColor(), QColor(Qt::white));

    // The press has to reach the controller's muted value, and the button then takes its active
    // mark and icon from there.
    click(mic);
    EXPECT_TRUE(calls().muted().value());
    EXPECT_TRUE(mic->fields().active);
    EXPECT_EQ(mic->fields().icon, QStringLiteral("mic_off"));
    calls().muted().set(false);  // the button follows the controller
    EXPECT_FALSE(mic->fields().active);

    // The camera off: the corner picture goes at once and the button is marked.
    ASSERT_TRUE(video->findChild<QWidget *>(QStringLiteral("call-local-pip")));
    click(camera);
    pumpEvents();
    EXPECT_FALSE(video->cameraEnabled());
    EXPECT_FALSE(video->findChild<QWidget *>(QStringLiteral("call-local-pip")));
    EXPECT_TRUE(camera->fields().active);
    // The engine state is already present here, so the command goes out with the click; the next
    // test covers a click that comes earlier.
    EXPECT_TRUE(engine.calls.contains(QStringLiteral("camera 0")));

    click(end);
    // Ending clears the controller's active call but leaves this screen standing, since no host
    // manages it here.
    EXPECT_FALSE(calls().active().value());
    delete video;
}

// The camera switched off while the call's media still starts is off once
// the media runs, not only on the screen.
TEST_F(CallScreensTest, TheCameraTurnedOffBeforeTheMediaRunsStaysOff) {
    // No engine state is forced yet, so the choice made on the screen has nothing to act on and
    // must be remembered.
    calls().active().force(call("video"));
    CallSessionScreen *screen = session();
    click(screen->findChild<CallRoundButton *>(QStringLiteral("call-camera")));
    pumpEvents();
    EXPECT_FALSE(screen->cameraEnabled());
    EXPECT_FALSE(engine.calls.contains(QStringLiteral("camera 0")));  // nothing runs yet

    // The first report claims the own picture is on. The remembered choice has to win over it,
    // which takes one command to the engine.
    calls().engine().force(engineState(true, false));
    pumpEvents();
    // The filter matches any entry containing "camera", so a repeated command or one turning the
    // camera on would fail this too.
    EXPECT_EQ(engine.calls.filter(QStringLiteral("camera")), QStringList{QStringLiteral("camera 0")});
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("call-local-pip")));
    calls().engine().force(engineState(true, true));  // later reports tell nothing again
    pumpEvents();
    EXPECT_EQ(engine.calls.filter(QStringLiteral("camera")), QStringList{QStringLiteral("camera 0")});
    delete screen;
}

TEST_F(CallScreensTest, AudioRoutesLabelsAndTheOutputButton) {
    using R = CallAudioRoute;
    struct LabelCase {
        R route;
        QString label, subtitle;
    };
    // The earpiece and the speaker ignore the device's own name. Bluetooth and wired routes show
    // that name with the kind as subtitle, or the kind alone when the name is empty. An unknown
    // kind is shown as it came.
    const LabelCase labels[] = {
        {{"e", "earpiece", "Receiver"}, QStringLiteral("Phone"), QStringLiteral("Hold to your ear")},
        {{"s", "speaker", "Laptop"}, QStringLiteral("Speaker"), QString()},
        {{"b", "bluetooth", ""}, QStringLiteral("Bluetooth"), QString()},
        {{"b", "bluetooth", "Buds"}, QStringLiteral("Buds"), QStringLiteral("Bluetooth")},
        {{"w", "wired", ""}, QStringLiteral("Wired headphones"), QString()},
        {{"w", "wired", "Jack"}, QStringLiteral("Jack"), QStringLiteral("Wired headphones")},
        {{"u", "usb", ""}, QStringLiteral("usb"), QString()},
    };
    for (const LabelCase &c : labels) {
        EXPECT_EQ(audioRouteLabel(c.route), c.label);
        EXPECT_EQ(audioRouteSubtitle(c.route), c.subtitle);
    }
    struct ButtonCase {
        std::optional<CallAudioRoutes> routes;
        bool active;
        QString icon, label;
    };
    // The button is marked active for every output but the earpiece, even while no routes are
    // known. With no route selected the listed one is used, so a lone Bluetooth route still gives
    // "Buds".
    const ButtonCase buttons[] = {
        {CallAudioRoutes{{R{"system", "speaker", "System"}}, QStringLiteral("system")}, true, QStringLiteral("volume_up"),
         QStringLiteral("Audio output: Speaker")},
        {CallAudioRoutes{{R{"earpiece", "earpiece", ""}, R{"speaker", "speaker", ""}}, QStringLiteral("earpiece")}, false,
         QStringLiteral("hearing"), QStringLiteral("Audio output: Phone")},
        {CallAudioRoutes{{R{"earpiece", "earpiece", ""}, R{"speaker", "speaker", ""}}, QStringLiteral("speaker")}, true,
         QStringLiteral("volume_up"), QStringLiteral("Audio output: Speaker")},
        {CallAudioRoutes{{R{"bluetooth", "bluetooth", "Buds"}}, std::nullopt}, true, QStringLiteral("bluetooth"),
         QStringLiteral("Audio output: Buds")},
        {std::nullopt, true, QStringLiteral("volume_up"), QStringLiteral("Audio output: Loading…")},
    };
    for (const ButtonCase &c : buttons) {
        const CallAudioButton b = callAudioButton(c.routes);
        EXPECT_EQ(b.active, c.active) << c.label.toStdString();
        EXPECT_EQ(b.icon, c.icon) << c.label.toStdString();
        EXPECT_EQ(b.accessibleLabel, c.label);
    }
}

TEST_F(CallScreensTest, TheAudioSheetListsRoutesAndClosesWhenTheCallEnds) {
    calls().active().force(call("voice", true));
    calls().audioRoutes().force(CallAudioRoutes{{CallAudioRoute{"system", "speaker", "System"}}, QStringLiteral("system")});
    CallSessionScreen *screen = session();
    // Detached so that the test can go on while the sheet is open.
    framework::detach(showAudioRouteSheet(screen));
    pumpEvents();
    ASSERT_EQ(nav->currentRouteName(), QStringLiteral("sheet"));
    // A row's object name is "call-route-" followed by the route id, so "bt" below becomes
    // call-route-bt.
    auto *row = nav->currentPage()->findChild<QAbstractButton *>(QStringLiteral("call-route-system"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), QStringLiteral("Speaker"));
    // A route list that changes while the sheet is open is shown as it is now.
    calls().audioRoutes().force(CallAudioRoutes{
        {CallAudioRoute{"system", "speaker", "System"}, CallAudioRoute{"bt", "bluetooth", "Buds"}}, QStringLiteral("bt")});
    // Read without running events first: the open sheet has to rebuild its rows as soon as the
    // route list changes.
    EXPECT_TRUE(nav->currentPage()->findChild<QAbstractButton *>(QStringLiteral("call-route-bt")));
    // The call ends: the sheet closes itself after the frame.
    calls().active().force(std::nullopt);
    pumpEvents();
    EXPECT_NE(nav->currentRouteName(), QStringLiteral("sheet"));
    delete screen;
}

TEST_F(CallScreensTest, TheIncomingScreenShowsTheCallerAndPulsesUnlessMotionIsReduced) {
    // The two empty strings leave the caller without a name or a picture, and the final true makes
    // it a video call, which the kind text and the accept icon must reflect.
    calls().incoming().force(IncomingCall{12, 8, QString(), QString(), true});
    auto *screen = new IncomingCallScreen(&window);
    screen->resize(window.size());
    window.show();
    screen->show();
    pumpEvents();
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("incoming-call-kind"))->text(),
              QStringLiteral("Incoming video call"));
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("incoming-call-avatar")));  // initials without a name or photo
    EXPECT_EQ(screen->findChild<CallRoundButton *>(QStringLiteral("call-accept"))->fields().icon, QStringLiteral("videocam"));
    ASSERT_TRUE(screen->pulsing());
    // Both start outside the possible range, so the first sample replaces them.
    double smallest = 1e9, largest = 0;
    // 90 steps of 16 ms cover 1440 ms of fake time, in steps small enough to catch both ends of
    // the pulse within the tolerance of 1. The largest disc is 6 % above the resting one: 140 *
    // 1.06 = 148.4.
    for (int i = 0; i < 90; ++i) {
        advance(16ms);
        smallest = std::min(smallest, screen->discDiameter());
        largest = std::max(largest, screen->discDiameter());
    }
    EXPECT_NEAR(smallest, 140, 1.0);
    EXPECT_NEAR(largest, 148.4, 1.0);
    // The setting acts on a screen already showing: the disc returns to its resting size without
    // any clock advance.
    RingClock::setReduceMotion(true);
    EXPECT_FALSE(screen->pulsing());
    EXPECT_DOUBLE_EQ(screen->discDiameter(), 140);
    RingClock::setReduceMotion(false);
    // Motion is allowed again here, so it is the hiding alone that stops the pulse.
    screen->hide();
    EXPECT_FALSE(screen->pulsing());
    delete screen;
}

TEST_F(CallScreensTest, TheHostKeepsOneCallPageFromRingingToTheEnd) {
    showHost();
    EXPECT_EQ(nav->depth(), 1);
    // A side page is open above the home: the call goes above it.
    auto *side = new QLabel(QStringLiteral("side page"));
    framework::detach(nav->push(side, QStringLiteral("page")));

    calls().incoming().force(IncomingCall{12, 8, QStringLiteral("Aiko"), QString(), false});
    calls().outcome().force(std::nullopt);
    pumpEvents();
    ASSERT_TRUE(topCallPage());
    // The call goes on top of the stack without replacing the side page, which must still be there
    // when the call ends.
    EXPECT_EQ(nav->routeNames(), (QStringList{"/", "page", "call"}));
    EXPECT_EQ(topCallPage()->showing(), QStringLiteral("incoming"));
    // Kept only to compare page identity; it must not be read once the page has been replaced.
    CallPage *ringing = topCallPage();

    // A back request does not close it.
    QTest::keyClick(ringing, Qt::Key_Escape);
    EXPECT_EQ(nav->currentPage(), ringing);

    // Answered: the ringing page goes and the in-call page comes.
    calls().incoming().force(std::nullopt);
    // Between clearing the incoming call and setting the active one there is briefly no call at
    // all. Events run only after both changes, and the stack must then hold a single call page.
    calls().active().force(call("voice", true));
    pumpEvents();
    ASSERT_TRUE(topCallPage());
    EXPECT_NE(topCallPage(), ringing);
    EXPECT_EQ(topCallPage()->showing(), QStringLiteral("session"));
    EXPECT_EQ(nav->routeNames(), (QStringList{"/", "page", "call"}));

    // Ended from the page's own control: the page is removed, the side page is as it was.
    click(topCallPage()->findChild<CallRoundButton *>(QStringLiteral("call-end")));
    pumpEvents();
    EXPECT_EQ(nav->routeNames(), (QStringList{"/", "page"}));
    // Compares the pointer, not just the route name, so a side page that was rebuilt would fail.
    EXPECT_EQ(nav->currentPage(), side);
}

TEST_F(CallScreensTest, ARingingCallThatIsGoneAtOnceLeavesNoPage) {
    showHost();
    // Both changes are made before events run, so a page requested for the first must not survive
    // the second.
    calls().incoming().force(IncomingCall{12, 8, QStringLiteral("Aiko"), QString(), false});
    calls().incoming().force(std::nullopt);  // the caller gave up at once
    pumpEvents();
    EXPECT_EQ(nav->depth(), 1);
    // Something else pops the page: the next change brings it back while the call exists.
    calls().active().force(call("video"));
    pumpEvents();
    ASSERT_TRUE(topCallPage());
    // Pops the page without ending the call, so the controller still holds an active one.
    nav->pop();
    pumpEvents();
    // Only the delivered flag differs from the call before; it serves as the change that makes the
    // host look again.
    calls().active().force(call("video", false, true));
    pumpEvents();
    ASSERT_TRUE(topCallPage());
    EXPECT_EQ(topCallPage()->showing(), QStringLiteral("session"));
    // The host goes: its page goes with it.
    delete host;
    // TearDown deletes this pointer too, so it must be null after the deletion above.
    host = nullptr;
    pumpEvents();
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(CallScreensTest, RenderedScreensShowTheirColoursAndTheCornerPicture) {
    window.show();
    // A difference below 12 per channel absorbs the small shifts of gradients and antialiasing,
    // yet still tells the sampled colours apart.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
    };
    calls().incoming().force(IncomingCall{12, 8, QStringLiteral("Aiko"), QString(), false});
    auto *incoming = new IncomingCallScreen(&window);
    incoming->resize(420, 760);
    incoming->show();
    pumpEvents();
    QImage shot = incoming->grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(10, 10), QColor(0x0F, 0x17, 0x2A)));
    auto *decline = incoming->findChild<CallRoundButton *>(QStringLiteral("call-decline"));
    // Samples a third of the circle's height below its centre: inside the red disc, whose radius
    // is half the height, but away from the icon in the middle.
    const QPoint declineAt = decline->mapTo(incoming, decline->circleRect().center() + QPoint(0, decline->circleRect().height() / 3));
    // Widget coordinates are used directly as image coordinates, which holds at a device pixel
    // ratio of 1.
    EXPECT_TRUE(near(shot.pixelColor(declineAt), QColor(0xDC, 0x26, 0x26)));
    auto *accept = incoming->findChild<CallRoundButton *>(QStringLiteral("call-accept"));
    EXPECT_LT(decline->geometry().center().x(), accept->geometry().center().x());
    delete incoming;
    calls().incoming().force(std::nullopt);

    // A connected voice call: the light green gradient.
    calls().active().force(call("voice", true));
    connected(3);
    CallSessionScreen *voice = session();
    // Goes 100 ms past the palette fade, so the pixels below are final colours and not a mix of
    // two palettes.
    advance(CallSessionScreen::kPaletteFade + 100ms);
    shot = voice->grab().toImage();
    // The samples lie near the top and bottom edges, where the gradient is close to its two end
    // colours.
    EXPECT_TRUE(near(shot.pixelColor(5, 2), QColor(0xE8, 0xF8, 0xEE)));
    EXPECT_TRUE(near(shot.pixelColor(5, shot.height() - 3), QColor(0xCD, 0xEF, 0xDA)));
    // Every caption reads on the light background, the end button's too,
    // although its red circle keeps the dark palette.
    for (const CallRoundButton *b : voice->findChildren<CallRoundButton *>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        const QRect circle = b->circleRect();
        // The strip from just below the circle to the button's bottom edge, moved into the
        // screen's coordinates because the whole screen was grabbed.
        const QRect caption(b->mapTo(voice, QPoint(0, circle.bottom() + 2)), QSize(b->width(), b->height() - circle.bottom() - 2));
        int ink = 0;
        for (int y = caption.top(); y <= caption.bottom(); ++y)
            for (int x = caption.left(); x <= caption.right(); ++x)
                ink += qGray(shot.pixel(x, y)) < 140;
        // The background has a grey value of about 224 to 241, far above the limit of 140, so only
        // dark text adds to the count. A caption in light text would leave it near zero.
        EXPECT_GT(ink, 10) << "caption pixels darker than the background";
    }
    auto *end = voice->findChild<CallRoundButton *>(QStringLiteral("call-end"));
    ASSERT_TRUE(end);
    EXPECT_TRUE(near(shot.pixelColor(end->mapTo(voice, end->circleRect().center() + QPoint(0, end->circleRect().height() / 3))),
                     QColor(0xDC, 0x26, 0x26)));
    delete voice;

    // A video call with both pictures: the corner picture, black without frames,
    // 110 by 160 at 16 px from the right and 60 px from the top.
    calls().active().force(call("video", true));
    calls().engine().force(engineState(true, true));
    CallSessionScreen *video = session();
    auto *pip = video->findChild<QWidget *>(QStringLiteral("call-local-pip"));
    ASSERT_TRUE(pip);
    EXPECT_EQ(pip->geometry(), QRect(420 - 16 - 110, 60, 110, 160));
    shot = video->grab().toImage();
    // The centre of the corner picture, at x 349 and y 140: half of 110 in from its right edge and
    // half of 160 down from its top.
    EXPECT_TRUE(near(shot.pixelColor(420 - 16 - 55, 60 + 80), Qt::black));
    delete video;
}

} // namespace
} // namespace zelto::test
