/*
 * Tests the microphone button, the recording bar and the live waveform on a real controller with
 * fake audio and a fake clock. Pointer events on the button become a hands-free recording when
 * released early, or a held one once 280 ms have passed. The bar shows the holding, locked or
 * preview view for the controller's stage, and its buttons act on that same controller. The
 * widgets hand back no task to wait for, so the tests call settle() after an action before they
 * assert.
 */
#include "zelto/screens/chat_room/voice_recorder.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/voice_levels.h"
#include "zelto/widgets/waveform_bars.h"

#include "platform/app_paths.h"
#include "framework/task.h"
#include "framework/toast_host.h"
#include "testing/fake_audio.h"
#include "testing/fixtures.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using framework::Duration;
using testing_support::FakeAudio;

// Puts the controller, button, bar and toast host on one window. TearDown deletes only that
// window, so the plain pointers are valid no longer than it is.
class VoiceControlsTest : public testing_support::FakeClockTest {
public:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::AppPaths::setRoot(dir.path());
        AppLang::code().set(QStringLiteral("en"));
        window = std::make_unique<QWidget>();
        window->resize(600, 120);
        host = new framework::ToastHost(window.get());
        controller = new VoiceRecorderController([](bool) {},
                                                 [this](VoiceSend v) -> QCoro::Task<void> {
                                                     sent.push_back(v);
                                                     co_return;
                                                 },
                                                 window.get());
        mic = new MicHoldButton(controller, window.get());
        bar = new VoiceRecordingBar(controller, window.get());
        // No layout manages the window, so the bar gets its place by hand; the clicks and
        // visibility checks depend on it.
        bar->setGeometry(0, 60, 600, 50);
        // isVisible() is true only if all parents are shown, so without this the checks on the
        // views would fail.
        window->show();
    }
    void TearDown() override {
        // The window goes first, while the root still points to the temporary directory; files
        // that were sent are removed after that.
        window.reset();
        testing_support::pumpEvents();
        for (const VoiceSend &v : sent) QFile::remove(v.path);
        platform::AppPaths::setRoot(QString());
        FakeClockTest::TearDown();
    }
    // Lets detached operations of the controller finish.
    void settle() {
        // Pumps events but does not move the fake clock, so anything waiting for a timer needs
        // advance() first.
        testing_support::pumpUntil([&] { return !controller->starting() && !controller->busy(); });
        testing_support::pumpEvents();
    }
    QStringList files() const {
        return QDir(platform::AppPaths::temporary()).entryList(QStringList{QStringLiteral("zelto-audio-*")}, QDir::Files);
    }
    // Searches the whole tree below the window by object name and gives null if the name or the
    // type does not match.
    template <typename T = QWidget>
    T *child(const char *name) const {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    QTemporaryDir dir;
    FakeAudio audio;
    std::unique_ptr<QWidget> window;
    framework::ToastHost *host = nullptr;
    VoiceRecorderController *controller = nullptr;
    MicHoldButton *mic = nullptr;
    VoiceRecordingBar *bar = nullptr;
    std::vector<VoiceSend> sent;
};

// The hold begins at exactly 280 ms. At 279 ms nothing has started yet and the release counts as a
// click, which locks; at 280 ms the release ends a hold of 0 ms, too short to send.
TEST_F(VoiceControlsTest, ClickRecordsHandsFreeAndHoldRecordsWhileHeld) {
    struct Case {
        int pressMs;
        VoiceStage whileDown;
        VoiceStage afterUp;
    };
    for (const Case c : {Case{279, VoiceStage::idle, VoiceStage::locked}, Case{280, VoiceStage::holding, VoiceStage::idle}}) {
        SCOPED_TRACE(c.pressMs);
        mic->pointerDown({20, 20});
        advance(Duration(c.pressMs));
        settle();
        EXPECT_EQ(controller->stage(), c.whileDown);
        EXPECT_EQ(mic->held(), c.pressMs >= 280);
        mic->pointerUp();
        settle();
        EXPECT_EQ(controller->stage(), c.afterUp);
        // Needed for the click case, whose locked recording would otherwise carry over into the
        // next press.
        framework::detach(controller->cancel());
        settle();
    }
    // The short hold was discarded with its toast.
    EXPECT_EQ(host->currentText(), QStringLiteral("Record a little longer."));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(VoiceControlsTest, HeldLongEnoughIsSentOnRelease) {
    mic->pointerDown({20, 20});
    advance(Duration(280));
    settle();
    ASSERT_EQ(controller->stage(), VoiceStage::holding);
    EXPECT_EQ(mic->fill(), QColor(0xEF, 0x44, 0x44));
    EXPECT_DOUBLE_EQ(mic->scale(), 1.25);
    EXPECT_TRUE(child("voice-holding")->isVisible());
    advance(Duration(900));
    mic->pointerUp();
    settle();
    ASSERT_EQ(sent.size(), 1u);
    // The press lasted 1180 ms, but recording began only at 280 ms, so 900 ms are sent.
    EXPECT_EQ(sent[0].durationMs, 900);
    EXPECT_EQ(mic->fill(), QColor(0x0D, 0x6E, 0xFD));
    // Back in idle the bar asks for no room at all.
    EXPECT_EQ(bar->sizeHint(), QSize(0, 0));
}

// The targets are button coordinates and the press was at (20, 20): -91 gives an offset of -111
// and cancels, -61 gives -81 and locks, and (-80, 0) gives (-100, -20), within both limits.
TEST_F(VoiceControlsTest, MovesBeforeTheHoldDoNothingAfterItSlideCancelsOrLocks) {
    struct Case {
        QPointF to;
        VoiceStage after;
    };
    for (const Case c : {Case{{-91, 20}, VoiceStage::idle}, Case{{20, -61}, VoiceStage::locked},
                         Case{{-80, 0}, VoiceStage::holding}}) {
        SCOPED_TRACE(testing::Message() << c.to.x() << "," << c.to.y());
        mic->pointerDown({20, 20});
        // As an offset this would be -220 in both directions, enough to cancel. Holding afterwards
        // shows it was not kept for when the hold begins.
        mic->pointerMove({-200, -200});  // before the hold timer: forgotten
        advance(Duration(280));
        settle();
        ASSERT_EQ(controller->stage(), VoiceStage::holding);
        mic->pointerMove(c.to);  // offsets from the press point: (to - (20, 20))
        settle();
        EXPECT_EQ(controller->stage(), c.after);
        mic->pointerCancel();
        settle();
        // A locked recording need not end with the pointer, so whatever is not idle by now is
        // cancelled directly.
        if (controller->stage() != VoiceStage::idle) framework::detach(controller->cancel());
        settle();
    }
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(VoiceControlsTest, SyntheticMouseKeepsTheGrabOutsideTheButton) {
    QTest::mousePress(mic, Qt::LeftButton, {}, QPoint(20, 20));
    advance(Duration(280));
    settle();
    ASSERT_EQ(controller->stage(), VoiceStage::holding);
    // Far outside the button, still delivered to it.
    QMouseEvent move(QEvent::MouseMove, QPointF(-100, 25), mic->mapToGlobal(QPointF(-100, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // Sent straight to the button, as with a mouse grab; x = -100 against a press at 20 is the
    // slide of -120, beyond the limit of -110.
    QApplication::sendEvent(mic, &move);
    settle();
    EXPECT_EQ(controller->stage(), VoiceStage::idle) << "a slide of 120 px to the left cancels";
    // The recording is already gone, and the release that follows must not count as a click and
    // start a new one.
    QTest::mouseRelease(mic, Qt::LeftButton, {}, QPoint(-100, 25));
    settle();
    EXPECT_EQ(controller->stage(), VoiceStage::idle);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(VoiceControlsTest, CancelBeforeTheHoldOnlyForgetsDisabledOrBusyIgnoresPresses) {
    mic->pointerDown({20, 20});
    advance(Duration(100));
    mic->pointerCancel();
    // Together with the first 100 ms this passes the 280 ms mark, so a hold timer that survived
    // the cancel would start a recording here.
    advance(Duration(400));
    settle();
    EXPECT_EQ(controller->stage(), VoiceStage::idle);
    mic->pointerUp();
    settle();
    EXPECT_EQ(controller->stage(), VoiceStage::idle) << "the forgotten press is no click";

    mic->setMicEnabled(false);
    EXPECT_EQ(mic->fill(), QColor(0xE2, 0xE8, 0xF0));
    mic->pointerDown({20, 20});
    advance(Duration(400));
    mic->pointerUp();
    settle();
    EXPECT_EQ(controller->stage(), VoiceStage::idle);
    // The list is empty, so a disabled button does not even ask for the permission.
    EXPECT_EQ(audio.recorder(0)->calls, QStringList{});

    mic->setMicEnabled(true);
    framework::detach(controller->start(true));
    settle();
    ASSERT_EQ(controller->stage(), VoiceStage::locked);
    mic->pointerDown({20, 20});
    advance(Duration(400));
    mic->pointerUp();
    settle();
    EXPECT_EQ(controller->stage(), VoiceStage::locked);
    // One start comes from the direct call above; the press during the locked recording adds none.
    EXPECT_EQ(audio.recorder(0)->calls.count(QStringLiteral("start")), 1);
    framework::detach(controller->cancel());
    settle();
}

TEST_F(VoiceControlsTest, LockedViewTimerPauseStopAndPreview) {
    // The recorder exists as soon as the controller is built in SetUp, so it can be scripted
    // before the first start.
    audio.recorder(0)->levelScript = {-25.0};
    clock.setWall(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0, 0)));
    framework::detach(controller->start(true));
    settle();
    ASSERT_TRUE(child("voice-locked")->isVisible());
    EXPECT_FALSE(child("voice-holding")->isVisible());
    advance(Duration(65000));
    auto *timer = child("voice-locked")->findChild<QLabel *>(QStringLiteral("rec-timer"));
    EXPECT_EQ(timer->text(), QStringLiteral("1:05"));
    auto *pause = child<QAbstractButton>("rec-pause");
    EXPECT_EQ(pause->toolTip(), QStringLiteral("Pause"));
    pause->click();
    settle();
    EXPECT_TRUE(controller->paused());
    EXPECT_EQ(pause->toolTip(), QStringLiteral("Resume recording"));
    auto *wave = child("voice-locked")->findChild<LiveWaveform *>(QStringLiteral("live-wave"));
    EXPECT_EQ(wave->color(), QColor(0x94, 0xA3, 0xB8));

    // Stopped straight from the pause, so the preview must take the 65 seconds recorded before it.
    child<QAbstractButton>("rec-stop")->click();
    settle();
    ASSERT_EQ(controller->stage(), VoiceStage::preview);
    ASSERT_TRUE(child("voice-preview")->isVisible());
    auto *time = child<QLabel>("preview-time");
    EXPECT_EQ(time->text(), QStringLiteral("1:05")) << "before playing, the whole recording";
    auto *bars = child<WaveformBars>("preview-wave");
    ASSERT_TRUE(bars->seekable());
    // A fifth of the width is 20 percent of the recording: 0.2 * 65000 ms = 13000 ms. Nothing has
    // been played yet, so the label and the bars must follow the stored seek point.
    QTest::mouseClick(bars, Qt::LeftButton, {}, QPoint(bars->width() / 5, 10));
    settle();
    EXPECT_NEAR(controller->previewPos().count(), 13000, 13000 * 2.0 / bars->width() + 1);
    EXPECT_EQ(time->text(), fmtVoice(controller->previewPos()));
    EXPECT_NEAR(bars->shownProgress(), 0.2, 0.02);

    child<QAbstractButton>("preview-send")->click();
    settle();
    ASSERT_EQ(sent.size(), 1u);
    // The full length is sent, not the 13 seconds the preview was set to.
    EXPECT_EQ(sent[0].durationMs, 65000);
    EXPECT_EQ(controller->stage(), VoiceStage::idle);
}

TEST_F(VoiceControlsTest, HoldingViewFollowsTheSlide) {
    mic->pointerDown({20, 20});
    advance(Duration(280));
    settle();
    // Half of each limit, 110 to the left and 80 up. It goes directly to the controller, so the
    // press point does not have to be subtracted.
    controller->moveHold({-55, -40});
    settle();
    auto *lock = child("voice-lock-hint");
    auto *slide = child("voice-slide-hint");
    ASSERT_TRUE(lock && slide);
    // The lock hint lights halfway; nothing else of the holding view moves.
    QImage img(lock->size(), QImage::Format_ARGB32);
    lock->render(&img);
    const QColor mid = img.pixelColor(4, 22);
    EXPECT_NEAR(mid.blue(), 255, 2);
    // Red strictly between 0xEF and 0xFF shows a blend under way, at neither end of the range.
    EXPECT_LT(mid.red(), 255);
    EXPECT_GT(mid.red(), 0xEF);
    mic->pointerCancel();
    settle();
    EXPECT_EQ(controller->stage(), VoiceStage::idle);
    EXPECT_TRUE(files().isEmpty());
}

// At a width of 198 there are 40 bars. Three levels leave 37 minimum bars on the left; of 500
// levels only the last 40 remain, from index 460 (0.461) to 499 (0.5). Without a resize there are
// 32 bars, all at the minimum.
TEST(LiveWaveformTest, KeepsTheNewestLevelsAtTheRight) {
    struct Case {
        int width;
        std::size_t levels;
        std::size_t minimumBars;
    };
    for (const Case c : {Case{198, 3, 37}, Case{198, 500, 0}, Case{0, 0, 32}}) {
        SCOPED_TRACE(c.width);
        LiveWaveform w;
        if (c.width > 0) w.resize(c.width, LiveWaveform::kHeight);
        std::vector<double> levels(c.levels);
        // Rising values make each level recognisable, so a shift by one bar would be noticed.
        for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = 0.001 * static_cast<double>(i + 1);
        w.setLevels(levels);
        const auto &shown = w.shownLevels();
        const std::size_t n = c.width > 0 ? 40 : 32;
        ASSERT_EQ(shown.size(), n);
        for (std::size_t i = 0; i < c.minimumBars; ++i) EXPECT_DOUBLE_EQ(shown[i], kLiveMinLevel);
        if (!levels.empty()) {
            EXPECT_DOUBLE_EQ(shown.back(), levels.back());
        }
        if (c.levels > n) {
            EXPECT_DOUBLE_EQ(shown.front(), levels[c.levels - n]);
        }
    }
}

} // namespace
} // namespace zelto::test
