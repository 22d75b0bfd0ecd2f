/*
 * Drives a voice recorder controller against a fake recorder, a fake player and a fake clock, and
 * checks what each path leaves behind: stage, sent messages, files on disk, toast and activity
 * signal. Each test builds a controller with make(), starts it held with start(false) or
 * hands-free with start(true), moves time with advance() and ends through release, send, cancel or
 * dispose. The two callbacks given to the controller append to activity and sent, which the
 * assertions read. Calls that must overlap are launched as separate tasks, while run() waits for
 * one task to end. A sent file belongs to the receiver, so the tests remove it themselves.
 */
#include "zelto/screens/chat_room/voice_recorder_controller.h"

#include "zelto/l10n/app_lang.h"

#include "platform/app_paths.h"
#include "framework/toast_host.h"
#include "testing/fake_audio.h"
#include "testing/fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelto::test {
namespace {

using framework::Duration;
using testing_support::FakeAudio;
using testing_support::FakeAudioRecorder;

// The recorder transcript: what the controller asked the recorder, what it
// told the typing signal, what it sent, what stayed on disk, what it said.
class VoiceRecorderTest : public testing_support::FakeClockTest {
public:
    using FakeClockTest::advance;
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::AppPaths::setRoot(dir.path());
        // Toast texts are compared literally, so the language must be fixed before a controller
        // shows one.
        AppLang::code().set(QStringLiteral("en"));
        host = std::make_unique<framework::ToastHost>(&window);
    }
    // The controller goes before the toast host it may still speak through. Events are then pumped
    // while the root still points into the temporary directory, so late file work stays inside it.
    void TearDown() override {
        controller.reset();
        host.reset();
        pumpEvents();
        platform::AppPaths::setRoot(QString());
        FakeClockTest::TearDown();
    }
    void pumpEvents() { testing_support::pumpEvents(); }

    // The configure callback is stored before the constructor runs, because the recorder is
    // created along with the controller. Calling make() again builds the new controller first and
    // only then destroys the old one; an omitted argument also clears the previous configuration.
    void make(std::function<void(FakeAudioRecorder &)> configure = {}) {
        audio.configureRecorder = std::move(configure);
        controller = std::make_unique<VoiceRecorderController>(
            [this](bool on) { activity << (on ? QStringLiteral("on") : QStringLiteral("off")); },
            [this](VoiceSend v) -> QCoro::Task<void> {
                sent.push_back(v);
                // This statement turns the lambda into a coroutine; without it there would be no
                // Task<void> to return.
                co_return;
            });
    }
    // The recorder of the controller made last.
    FakeAudioRecorder &rec() {
        // Each make() adds a recorder to the same FakeAudio, so in a looping test the highest
        // index belongs to the current controller. With no recorder there is nothing to refer to,
        // hence the abort.
        FakeAudioRecorder *r = audio.recorderCount() ? audio.recorder(audio.recorderCount() - 1) : nullptr;
        if (!r) std::abort();
        return *r;
    }
    QString toastText() const { return host->currentText(); }
    // Serves as the leak check: a file under this prefix that was neither sent nor deleted shows
    // up here.
    QStringList filesOnDisk() const {
        return QDir(platform::AppPaths::temporary()).entryList(QStringList{QStringLiteral("zelto-audio-*")}, QDir::Files);
    }
    // Blocks until the task is done, so the test cannot call advance() meanwhile. A task that
    // waits for the fake clock has to be launched with testing_support::start instead.
    void run(QCoro::Task<void> task) { testing_support::await(std::move(task)); }

    QTemporaryDir dir;
    QWidget window;
    std::unique_ptr<framework::ToastHost> host;
    FakeAudio audio;
    // Reset by hand in TearDown, since activity and sent are declared below it and would be
    // destroyed first, although its callbacks write into them.
    std::unique_ptr<VoiceRecorderController> controller;
    QStringList activity;
    std::vector<VoiceSend> sent;
};

// The limit is inclusive: 799 ms is thrown away with a toast, 800 ms is sent.
TEST_F(VoiceRecorderTest, HeldRecordingIsSentFrom800msAndDiscardedBelow) {
    struct Case {
        int heldMs;
        bool sends;
    };
    for (const Case c : {Case{799, false}, Case{800, true}, Case{2500, true}}) {
        SCOPED_TRACE(c.heldMs);
        sent.clear();
        activity.clear();
        make();
        run(controller->start(false));
        ASSERT_EQ(controller->stage(), VoiceStage::holding);
        // Copied while the recording exists, to compare with the sent path and to look for the
        // file once the controller is idle again.
        const QString file = *controller->path();
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("zelto-audio-")));
        EXPECT_TRUE(file.endsWith(QStringLiteral(".m4a")));
        EXPECT_EQ(rec().settings().bitRate, 64000);
        EXPECT_EQ(rec().settings().sampleRate, 44100);
        EXPECT_EQ(rec().settings().channels, 1);
        advance(Duration(c.heldMs));
        run(controller->releaseHold());
        EXPECT_EQ(controller->stage(), VoiceStage::idle);
        if (c.sends) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].path, file);
            EXPECT_EQ(sent[0].durationMs, c.heldMs);
            EXPECT_TRUE(sent[0].name.startsWith(QStringLiteral("audio-")));
            EXPECT_TRUE(QFile::exists(file)) << "a sent recording belongs to the receiver";
            // Removed here because the check at the end of the iteration expects no recording in
            // the directory, sent or not.
            QFile::remove(file);
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_EQ(toastText(), QStringLiteral("Record a little longer."));
        }
        // Only the ends are compared, because "on" is repeated by a tick during recording and the
        // number of entries depends on the time held.
        EXPECT_EQ(activity.first(), QStringLiteral("on"));
        EXPECT_EQ(activity.last(), QStringLiteral("off"));
        controller.reset();
        EXPECT_TRUE(filesOnDisk().isEmpty());
    }
}

// Both limits are exclusive: x must fall below -110 to cancel and y below -80 to lock. The first
// case passes both, which shows that cancelling is tested before locking. Locking also puts the
// offset back to zero.
TEST_F(VoiceRecorderTest, HoldOffsetsCancelLockOrOnlyMove) {
    struct Case {
        QPointF offset;
        VoiceStage after;
        QPointF keptOffset;
    };
    const Case cases[] = {
        {{-111, -200}, VoiceStage::idle, {}},            // left first: cancels
        {{-100, -81}, VoiceStage::locked, {0, 0}},       // up past the lock distance
        {{-110, -80}, VoiceStage::holding, {-110, -80}}, // on both limits: nothing but the offset
        {{30, 40}, VoiceStage::holding, {30, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x() << "," << c.offset.y());
        make();
        run(controller->start(false));
        const QString file = *controller->path();
        controller->moveHold(c.offset);
        // moveHold is not awaited, so the cancel it sets off needs the event loop before the file
        // check.
        pumpEvents();
        EXPECT_EQ(controller->stage(), c.after);
        EXPECT_EQ(controller->holdOffset(), c.keptOffset);
        EXPECT_EQ(QFile::exists(file), c.after != VoiceStage::idle);
        if (c.after == VoiceStage::locked) {
            // A move while locked is not a hold any more.
            controller->moveHold({-300, 0});
            pumpEvents();
            EXPECT_EQ(controller->stage(), VoiceStage::locked);
        }
        // In the first case the controller is already idle, so this also shows that a cancel with
        // nothing to cancel is harmless.
        run(controller->cancel());
        EXPECT_FALSE(QFile::exists(file));
    }
}

// Covers the gap between the press and the running recorder. Each case delays exactly one step by
// 300 ms, the permission question or the start itself, and ends the hold within that gap.
TEST_F(VoiceRecorderTest, ReleaseOrCancelDuringStartLeavesNoRecording) {
    struct Case {
        const char *name;
        bool slowPermission;
        bool release;  // else cancel
    };
    for (const Case c : {Case{"release while asking", true, true}, Case{"cancel while asking", true, false},
                         Case{"release while starting", false, true}, Case{"cancel while starting", false, false}}) {
        SCOPED_TRACE(c.name);
        make([&](FakeAudioRecorder &r) {
            if (c.slowPermission) r.permissionDelay = Duration(300);
            else r.startDelay = Duration(300);
        });
        // Launched without waiting, since it can finish only after the clock has moved by 300 ms.
        auto starting = testing_support::start(controller->start(false));
        EXPECT_TRUE(controller->starting());
        if (c.release) run(controller->releaseHold());
        else run(controller->cancel());
        // The delayed step completes only now, after the hold is over. The start must notice that
        // and leave neither a stage nor a file.
        advance(Duration(300));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return starting.done(); }));
        pumpEvents();
        EXPECT_EQ(controller->stage(), VoiceStage::idle);
        EXPECT_FALSE(controller->starting());
        EXPECT_TRUE(sent.empty());
        EXPECT_TRUE(filesOnDisk().isEmpty());
        // The controller takes a new press afterwards (the recorder is as slow as before).
        auto again = testing_support::start(controller->start(true));
        advance(Duration(300));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return again.done(); }));
        EXPECT_EQ(controller->stage(), VoiceStage::locked);
        run(controller->cancel());
    }
}

TEST_F(VoiceRecorderTest, PermissionRefusedOrOnlyJustGrantedDoesNotRecord) {
    for (bool grantedByPrompt : {false, true}) {
        SCOPED_TRACE(grantedByPrompt);
        // The host is shared by both iterations, and the second press of the refused one can leave
        // its toast showing. It must be gone before the granted case expects an empty text.
        host->hideCurrent();
        make([&](FakeAudioRecorder &r) {
            r.granted = false;
            r.grantOnRequest = grantedByPrompt;
        });
        run(controller->start(false));
        // The list is exact: even a permission granted by the prompt is not followed by a start
        // within the same press.
        EXPECT_EQ(rec().calls, (QStringList{"hasPermission", "requestPermission"}));
        EXPECT_EQ(controller->stage(), VoiceStage::idle);
        // Only a refusal sends the user to the settings.
        EXPECT_EQ(toastText(), grantedByPrompt ? QString() : QStringLiteral("Allow the microphone in Settings to record audio."));
        host->hideCurrent();
        // The second press records when the prompt allowed it.
        run(controller->start(false));
        EXPECT_EQ(controller->stage(), grantedByPrompt ? VoiceStage::holding : VoiceStage::idle);
        run(controller->cancel());
        EXPECT_TRUE(filesOnDisk().isEmpty());
    }
}

TEST_F(VoiceRecorderTest, FailingStartShowsItsTextAndStaysIdle) {
    using Reason = platform::AudioError::Reason;
    struct Case {
        Reason reason;
        const char *toast;
    };
    // The backend's own text as it is; the audio layer's reasons in the user's language.
    const Case cases[] = {
        {Reason::Other, "encoder failed"},
        {Reason::NoInput, "No microphone found"},
        {Reason::NoRecorder, "Audio recorder unavailable"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toast);
        // With start(true) the controller would end up locked if the recorder came up, so idle
        // proves the failure was handled.
        make([&](FakeAudioRecorder &r) {
            r.failStart = true;
            r.startFailure = c.reason;
        });
        run(controller->start(true));
        EXPECT_EQ(controller->stage(), VoiceStage::idle);
        EXPECT_FALSE(controller->starting());
        EXPECT_EQ(toastText(), QString::fromUtf8(c.toast));
        // "on" is reported only once recording really runs. The list is not cleared between cases,
        // so one stray report would fail the later ones too.
        EXPECT_TRUE(activity.isEmpty());
        host->hideCurrent();
    }
}

// Pauses in the middle of a recording and checks that time, levels and activity all stand still
// until it resumes.
TEST_F(VoiceRecorderTest, PauseTimeIsLeftOutAndLevelsStopWhilePaused) {
    make([](FakeAudioRecorder &r) { r.levelScript = {-10.0, -50.0, 0.0}; });
    run(controller->start(true));
    advance(Duration(1000));
    EXPECT_EQ(controller->elapsed(), Duration(1000));
    // Ten levels in 1000 ms means one every 100 ms. The scripted values fit (level + 50) / 50: -10
    // gives 40 / 50 = 0.8, -50 gives 0 and 0 gives 1.
    EXPECT_EQ(controller->levels().size(), 10u);
    EXPECT_DOUBLE_EQ(controller->levels()[0], 0.8);
    EXPECT_DOUBLE_EQ(controller->levels()[1], 0.0);
    EXPECT_DOUBLE_EQ(controller->levels()[2], 1.0);
    run(controller->togglePause());
    EXPECT_TRUE(controller->paused());
    EXPECT_EQ(activity.last(), QStringLiteral("off"));
    // Counted before the long wait, because a tick that kept running would add further "on"
    // entries during the 10 seconds.
    const int onsBefore = activity.count(QStringLiteral("on"));
    rec().sendLevel(-5);  // a late sample while paused is ignored
    advance(Duration(10000));
    EXPECT_EQ(controller->elapsed(), Duration(1000));
    EXPECT_EQ(controller->levels().size(), 10u);
    EXPECT_EQ(activity.count(QStringLiteral("on")), onsBefore) << "the activity tick is silent while paused";
    run(controller->togglePause());
    EXPECT_FALSE(controller->paused());
    EXPECT_EQ(activity.last(), QStringLiteral("on"));
    advance(Duration(500));
    EXPECT_EQ(controller->elapsed(), Duration(1500));
    advance(Duration(2500));
    EXPECT_EQ(activity.last(), QStringLiteral("on"));
    run(controller->send());
    ASSERT_EQ(sent.size(), 1u);
    // 1000 ms before the pause plus 500 and 2500 after it; the 10000 ms in between are missing.
    EXPECT_EQ(sent[0].durationMs, 4000);
    // The bar count is fixed: at ten levels a second, four seconds give about 40 levels, yet 64
    // values are sent.
    EXPECT_EQ(sent[0].waveform.size(), 64);
    QFile::remove(sent[0].path);
}

// When the recorder refuses to pause it is still recording, so the controller must not show a
// pause or stop its clock: 400 ms before the attempt and 100 ms after it make 500.
TEST_F(VoiceRecorderTest, FailingPauseKeepsTheFlagsAndSays) {
    make([](FakeAudioRecorder &r) { r.failPause = true; });
    run(controller->start(true));
    advance(Duration(400));
    run(controller->togglePause());
    EXPECT_FALSE(controller->paused());
    EXPECT_EQ(toastText(), QStringLiteral("pause failed"));
    advance(Duration(100));
    EXPECT_EQ(controller->elapsed(), Duration(500)) << "still counting";
    run(controller->cancel());
}

// Walks the preview through seek, play, pause, resume and finish, then sends. None of these
// positions may leak into the duration sent.
TEST_F(VoiceRecorderTest, PreviewSendsTheRecordedDurationWhateverThePosition) {
    make([](FakeAudioRecorder &r) { r.levelScript = {-20.0}; });
    run(controller->start(true));
    advance(Duration(3000));
    run(controller->stopToPreview());
    ASSERT_EQ(controller->stage(), VoiceStage::preview);
    const QString file = *controller->path();
    EXPECT_EQ(activity.last(), QStringLiteral("off"));
    advance(Duration(5000));
    EXPECT_EQ(controller->elapsed(), Duration(3000)) << "the clock stopped with the recording";

    // The argument is a fraction of the recorded time: 0.5 of 3000 ms is 1500 ms. No player exists
    // yet, so the point is kept and handed to the first play call.
    run(controller->seekPreview(0.5));
    EXPECT_EQ(controller->previewPos(), Duration(1500));
    EXPECT_FALSE(controller->hasPlayer()) << "a seek before playing only stores the point";
    run(controller->togglePreview());
    auto *player = audio.player(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->calls, (QStringList{QStringLiteral("play %1 1500").arg(file)}));
    EXPECT_TRUE(controller->previewPlaying());
    // The position now comes from the player and replaces the stored seek point.
    player->reportPosition(Duration(2200));
    EXPECT_EQ(controller->previewPos(), Duration(2200));
    run(controller->togglePreview());
    EXPECT_FALSE(controller->previewPlaying());
    // The third toggle goes on with the same player through resume; a second play call would start
    // again from a given offset.
    run(controller->togglePreview());
    EXPECT_EQ(player->calls.last(), QStringLiteral("resume"));
    // Reaching the end rewinds to zero and clears the playing flag.
    player->finish();
    EXPECT_EQ(controller->previewPos(), Duration(0));
    EXPECT_FALSE(controller->previewPlaying());

    run(controller->send());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, file);
    EXPECT_EQ(sent[0].durationMs, 3000);
    // A constant level of -20 would be 0.6 on the live scale, but all 64 bars come out as 100, so
    // the sent waveform is not simply the live level in percent.
    EXPECT_EQ(sent[0].waveform, QList<int>(64, 100));
    EXPECT_TRUE(QFile::exists(file));
    QFile::remove(file);
}

// Without a level script no samples arrive, and the waveform stays empty instead of being filled
// with 64 zeros.
TEST_F(VoiceRecorderTest, NoSampleSendsAnEmptyWaveformAndTheLocalName) {
    clock.setWall(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    make();
    run(controller->start(true));
    advance(Duration(1234));
    run(controller->send());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].waveform.isEmpty());
    EXPECT_EQ(sent[0].durationMs, 1234);
    // The clock started at 05:06:07 and moved by 1.234 s, so the name carries the second in which
    // the recording was sent, not the one in which it began.
    EXPECT_EQ(sent[0].name, QStringLiteral("audio-20260304-050608.m4a"));
    QFile::remove(sent[0].path);
}

// Runs with an immediate stop and with one that takes 500 ms, so the extra calls are tried both
// without and with a delay in the recorder.
TEST_F(VoiceRecorderTest, SecondSendOrCancelWhileStoppingIsIgnored) {
    for (bool delayed : {false, true}) {
        SCOPED_TRACE(delayed);
        sent.clear();
        make([&](FakeAudioRecorder &r) { r.stopDelay = Duration(delayed ? 500 : 0); });
        run(controller->start(true));
        advance(Duration(1000));
        // The order matters: the first send claims the recording, and the two calls after it must
        // find it taken.
        auto first = testing_support::start(controller->send());
        auto second = testing_support::start(controller->send());
        auto cancel = testing_support::start(controller->cancel());
        advance(Duration(500));
        // The ignored calls have to complete as well, not wait for ever.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return first.done() && second.done() && cancel.done(); }));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(rec().calls.count(QStringLiteral("stop")), 1);
        EXPECT_TRUE(QFile::exists(sent[0].path)) << "the cancel did not delete the sent file";
        QFile::remove(sent[0].path);
    }
}

// The recording is paused when the stop begins, so a further tap would normally mean resume. If it
// got through, the clock would run on into the preview and the signal would turn "on" again.
TEST_F(VoiceRecorderTest, APauseTapWhileStoppingLeavesTheRecordedTime) {
    for (bool delayed : {false, true}) {
        SCOPED_TRACE(delayed);
        sent.clear();
        activity.clear();
        make([&](FakeAudioRecorder &r) { r.stopDelay = Duration(delayed ? 500 : 0); });
        run(controller->start(true));
        advance(Duration(1000));
        run(controller->togglePause());
        advance(Duration(1000));
        // Stop and listen, then the pause button once more before the recorder has stopped.
        auto stop = testing_support::start(controller->stopToPreview());
        auto tap = testing_support::start(controller->togglePause());
        advance(Duration(500));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return stop.done() && tap.done(); }));
        EXPECT_EQ(controller->stage(), VoiceStage::preview);
        EXPECT_FALSE(rec().calls.contains(QStringLiteral("resume")));
        EXPECT_EQ(activity.last(), QStringLiteral("off"));
        advance(Duration(10000));
        EXPECT_EQ(controller->elapsed(), Duration(1000)) << "the preview is not recorded time";
        run(controller->send());
        ASSERT_EQ(sent.size(), 1u);
        // One second recorded; the second one passed while paused and the rest in preview.
        EXPECT_EQ(sent[0].durationMs, 1000);
        QFile::remove(sent[0].path);
    }
}

// A failed stop does not lose the message: the path known since the start is sent instead of one
// returned by the recorder.
TEST_F(VoiceRecorderTest, FailingStopFallsBackToTheStoredPath) {
    make([](FakeAudioRecorder &r) { r.failStop = true; });
    run(controller->start(true));
    const QString file = *controller->path();
    advance(Duration(900));
    run(controller->send());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, file);
    QFile::remove(file);
}

// Brings the controller into each situation, disposes it and expects no file, no pending timer and
// at most one last "off".
TEST_F(VoiceRecorderTest, DisposeInEveryStageLeavesNoFile) {
    struct Case {
        const char *name;
        // Receives the fixture by reference, which is why the members used in these lambdas are
        // public, advance() included.
        std::function<void(VoiceRecorderTest &)> reach;
        // True for the stages that still hold a recording, even a paused one that has already
        // reported "off". In preview the stop has reported it, so dispose adds nothing.
        bool recordingOff;
    };
    const Case cases[] = {
        {"idle", [](VoiceRecorderTest &) {}, false},
        {"holding", [](VoiceRecorderTest &t) { t.run(t.controller->start(false)); }, true},
        {"locked", [](VoiceRecorderTest &t) { t.run(t.controller->start(true)); }, true},
        {"locked and paused",
         [](VoiceRecorderTest &t) {
             t.run(t.controller->start(true));
             t.run(t.controller->togglePause());
         },
         true},
        {"preview",
         [](VoiceRecorderTest &t) {
             t.run(t.controller->start(true));
             t.advance(Duration(1000));
             t.run(t.controller->stopToPreview());
         },
         false},
        {"preview playing",
         [](VoiceRecorderTest &t) {
             t.run(t.controller->start(true));
             t.advance(Duration(1000));
             t.run(t.controller->stopToPreview());
             t.run(t.controller->togglePreview());
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make();
        c.reach(*this);
        // Drops the reports made on the way to the stage, leaving only those of dispose().
        activity.clear();
        controller->dispose();
        EXPECT_TRUE(controller->disposed());
        EXPECT_EQ(activity, c.recordingOff ? QStringList{QStringLiteral("off")} : QStringList{});
        // Destroying after an explicit dispose() must do no further harm.
        controller.reset();
        pumpEvents();
        EXPECT_TRUE(filesOnDisk().isEmpty());
        EXPECT_EQ(clock.pendingCount(), 0u) << "no timer outlives the controller";
    }
}

// The start is still waiting for the recorder when its controller is destroyed. Its task must run
// to the end all the same and discard the recording that comes up 200 ms later.
TEST_F(VoiceRecorderTest, DestroyedWhileStartingCancelsTheNewRecording) {
    make([](FakeAudioRecorder &r) { r.startDelay = Duration(200); });
    auto starting = testing_support::start(controller->start(true));
    controller.reset();
    advance(Duration(200));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return starting.done(); }));
    pumpEvents();
    EXPECT_TRUE(filesOnDisk().isEmpty());
    EXPECT_TRUE(sent.empty());
}

} // namespace
} // namespace zelto::test
