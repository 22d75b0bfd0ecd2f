/*
 * Records a voice note and takes it through holding or locked, an optional preview, and then
 * sending or discarding. start() brings up the recorder, the level subscription and the timers;
 * stopRecorder() is the common ending that send(), cancel() and stopToPreview() build on.
 * starting_ and cancelRequested_ carry a release or cancel that comes before the recorder runs,
 * and busy_ keeps two endings from overlapping. The controller can be deleted while a coroutine
 * waits, so the endings hold a QPointer and their own copies of the file path and the player, and
 * delete the file themselves if the controller is gone.
 */
#include "zelto/screens/chat_room/voice_recorder_controller.h"

#include "zelto/core/chat_controller.h"
#include "zelto/l10n/tr.h"
#include "zelto/core/voice_levels.h"
#include "zelto/widgets/toast.h"
#include "zelto/widgets/voice_player.h"

#include "platform/app_paths.h"

#include "framework/task.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

Q_LOGGING_CATEGORY(lcVoiceRec, "zelto-voice")

void removeQuietly(const QString &path) {
    // An empty path stands for "no file" and is skipped, as dispose() may pass one. A file that is
    // already gone is no failure, so only a removal that was tried and failed is logged.
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        qCDebug(lcVoiceRec) << "could not delete the recording" << path;
}

// Ends an abandoned recording; the recorder lives until it is done.
QCoro::Task<void> abandonRecording(std::shared_ptr<platform::AudioRecorder> recorder, QString path) {
    try {
        // Awaited before the removal below, so the file is not deleted while the recorder is still
        // ending its work on it.
        co_await recorder->cancel();
    } catch (...) {
        qCDebug(lcVoiceRec) << "could not cancel the abandoned recording";
    }
    // Reached after success and failure alike, because the handler above swallows the error.
    // Recorder and path are by-value parameters, so this works without the controller.
    removeQuietly(path);
}

// Takes the shared pointer by value: the coroutine keeps the player alive until the stop is done,
// even when dispose() has already dropped player_. Errors are ignored because the callers go on to
// delete, send or forget the file either way.
QCoro::Task<void> stopQuietly(std::shared_ptr<platform::AudioPlayer> player) {
    try {
        co_await player->stop();
    } catch (...) {
    }
}

} // namespace

VoiceRecorderController::VoiceRecorderController(RecordingFn onRecording, SendFn onSend, QObject *parent)
    : QObject(parent),
      onRecording_(std::move(onRecording)),
      onSend_(std::move(onSend)),
      recorder_(platform::newAudioRecorder()) {
    // The tick changes no state. It makes listeners read elapsed() again, so the shown time moves
    // even when no level arrives.
    tickTimer_.setCallback([this] { notify(); });
    // Pausing leaves this timer running, so the callback checks paused_ itself; otherwise a paused
    // recording would be reported as active again at the next beat.
    activityTimer_.setCallback([this] {
        if ((stage_ == VoiceStage::holding || stage_ == VoiceStage::locked) && !paused_ && onRecording_)
            onRecording_(true);
    });
}

// dispose() returns at once when it ran before, so an owner may call it earlier and still delete
// the controller.
VoiceRecorderController::~VoiceRecorderController() { dispose(); }

VoiceRecorderController *VoiceRecorderController::forConversation(qint64 conversationId, QObject *parent) {
    auto send = [conversationId](VoiceSend v) -> QCoro::Task<void> {
        // Parameters only: this lambda object may be gone after the first suspension.
        auto task = ChatController::I().sendAttachment(conversationId, v.path, v.name, v.waveform, v.durationMs);
        co_await task;
    };
    return new VoiceRecorderController(
        [conversationId](bool on) { ChatController::I().sendTyping(conversationId, on, true); }, send, parent);
}

// With "/tmp" and 1700000000000 this gives "/tmp/zelto-audio-1700000000000.m4a".
QString VoiceRecorderController::recordingPath(const QString &tempDir, qint64 wallMillis) {
    return tempDir + QStringLiteral("/zelto-audio-") + QString::number(wallMillis) + QStringLiteral(".m4a");
}

QString VoiceRecorderController::sendName(const QDateTime &local) {
    const QDate d = local.date();
    const QTime t = local.time();
    // Pads to two digits so that the name keeps a fixed width: 7 becomes "07", 12 stays "12".
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("audio-") + QString::number(d.year()) + two(d.month()) + two(d.day()) + QLatin1Char('-') +
           two(t.hour()) + two(t.minute()) + two(t.second()) + QStringLiteral(".m4a");
}

framework::Duration VoiceRecorderController::elapsed() const {
    framework::Duration e = accumulated_;
    // startedAt_ is set only while a run is being recorded, so the value stands still when paused
    // or stopped. After a first run of 5000 ms and 3000 ms into the second, this is 5000 + 3000 =
    // 8000.
    if (startedAt_)
        e += std::chrono::duration_cast<framework::Duration>(framework::Clock::I().now() - *startedAt_);
    return e;
}

QList<int> VoiceRecorderController::waveform() const { return waveformFromLevels(levels_); }

platform::AudioPlayer &VoiceRecorderController::player() {
    if (!player_) {
        player_ = platform::newAudioPlayer();
        // The callbacks capture this, which is why their subscriptions are kept as members and
        // dispose() clears them before it lets go of the player.
        playerSubscriptions_.push_back(player_->onPosition([this](framework::Duration p) {
            previewPos_ = p;
            notify();
        }));
        playerSubscriptions_.push_back(player_->onState([this](platform::AudioPlayerState s) {
            previewPlaying_ = s == platform::AudioPlayerState::playing;
            notify();
        }));
        // Back to zero at the end, so the next togglePreview() plays from the beginning and not
        // from the last position.
        playerSubscriptions_.push_back(player_->onComplete([this] {
            previewPos_ = framework::Duration{0};
            previewPlaying_ = false;
            notify();
        }));
    }
    return *player_;
}

QCoro::Task<void> VoiceRecorderController::start(bool locked) {
    // One recording at a time: a second start is ignored while one is starting, running, or
    // waiting in the preview, and for good after dispose().
    if (stage_ != VoiceStage::idle || starting_ || disposed_) co_return;
    starting_ = true;
    cancelRequested_ = false;
    QPointer<VoiceRecorderController> self(this);
    // The local copy keeps the recorder alive across the waits below, also when the controller is
    // deleted meanwhile.
    auto recorder = recorder_;
    // Clears the start flags on every way out, while the controller lives.
    auto finish = [&self] {
        if (!self) return;
        self->starting_ = false;
        self->cancelRequested_ = false;
    };
    try {
        const bool granted = co_await recorder->hasPermission();
        if (!self) co_return;
        if (!granted) {
            const bool allowed = co_await recorder->requestPermission();
            if (!self) co_return;
            // A press that needed the question only asks; recording needs another press.
            finish();
            if (!allowed)
                toast(zelto::tr("Permita o microfone nos Ajustes para gravar áudio.",
                         "音声を録音するには設定でマイクを許可してください。",
                         "Allow the microphone in Settings to record audio."));
            co_return;
        }
        // A release or cancel() during the permission check left cancelRequested_ set. No file
        // exists yet, so clearing the flags is enough.
        if (disposed_ || cancelRequested_) {
            finish();
            co_return;
        }
        const QString dir = platform::AppPaths::temporary();
        if (disposed_ || cancelRequested_) {
            finish();
            co_return;
        }
        // Microseconds are cut to milliseconds: 1700000000123456 becomes 1700000000123.
        const QString file = recordingPath(dir, framework::Clock::I().wallMicros() / 1000);
        platform::AudioRecordSettings settings;
        co_await recorder->start(file, settings);
        // stage_ was still idle during the wait, so dispose() found no recording to abandon and
        // that work falls to this branch. self is tested first because disposed_ cannot be read
        // once the controller is gone.
        if (!self || disposed_) {
            // The controller went while the recorder started: nothing of this recording stays.
            co_await abandonRecording(recorder, file);
            finish();
            co_return;
        }
        busy_ = false;
        path_ = file;
        // reset() leaves the old levels in place, so they are dropped here, before the first
        // sample of the new recording.
        levels_.clear();
        accumulated_ = framework::Duration{0};
        // Taken after the recorder has started, so the time spent on the permission and the start
        // does not count as recorded.
        startedAt_ = framework::Clock::I().now();
        paused_ = false;
        holdOffset_ = QPointF();
        // Until here the stage was idle, which made moveHold(), stopToPreview() and send() do
        // nothing while the recorder was starting.
        stage_ = locked ? VoiceStage::locked : VoiceStage::holding;
        amplitudeSubscription_ = recorder->onAmplitude([this](double db) {
            // Levels that arrive during a pause are dropped, so the waveform covers the same
            // stretches as elapsed().
            if (paused_) return;
            if (stage_ != VoiceStage::holding && stage_ != VoiceStage::locked) return;
            levels_.push_back(levelFromDb(db));
            notify();
        });
        tickTimer_.start(kTickInterval, true);
        activityTimer_.start(kActivityInterval, true);
        if (onRecording_) onRecording_(true);
        notify();
        // Must be cleared before the cancel() below: with starting_ still set, cancel() would just
        // note the request again and return, and the recording would go on.
        starting_ = false;
        // The button was released, or cancel() called, while the recorder was starting. That
        // request could not be carried out then and is made good now.
        if (cancelRequested_) {
            cancelRequested_ = false;
            co_await cancel();
        }
    } catch (...) {
        const QString text = audioFailureText(std::current_exception());
        qCWarning(lcVoiceRec) << "recording did not start:" << platform::audioErrorText(std::current_exception());
        // The log entry above is written in any case; the toast is shown only while the controller
        // lives.
        if (!self) co_return;
        finish();
        toast(text);
    }
    finish();
}

// Both limits are negative and exclusive, and cancelling is tested before locking. An offset of
// (-120, -90) passes both and cancels; (-110, -81) is not past the cancel limit and locks.
void VoiceRecorderController::moveHold(QPointF offset) {
    if (stage_ != VoiceStage::holding) return;
    holdOffset_ = offset;
    if (offset.x() < kCancelSlide) {
        // The stage stays holding until the cancel is through, so further moves may come here
        // again; busy_ turns those calls away.
        framework::detach(cancel(), QStringLiteral("voice-cancel"));
        return;
    }
    if (offset.y() < kLockSlide) {
        stage_ = VoiceStage::locked;
        // A locked recording no longer follows the pointer. The offset returns to zero, and later
        // moves stop at the stage check above.
        holdOffset_ = QPointF();
    }
    notify();
}

QCoro::Task<void> VoiceRecorderController::releaseHold() {
    if (starting_) {
        // Nothing can be stopped yet. start() reads this flag after its waits and discards the
        // recording.
        cancelRequested_ = true;
        co_return;
    }
    // After a slide to lock, the release of the button arrives here with the stage locked and
    // changes nothing, so the recording goes on hands-free.
    if (stage_ != VoiceStage::holding) co_return;
    // The limit is inclusive: 800 ms is sent, 799 ms is discarded with a hint.
    if (elapsed() >= kMinHold) {
        co_await send();
        co_return;
    }
    QPointer<VoiceRecorderController> self(this);
    co_await cancel();
    if (!self) co_return;
    toast(zelto::tr("Segure para gravar um áudio mais longo.", "もう少し長く録音してください。", "Record a little longer."));
}

// Ends the recording for all three endings and gives the path the recorder reports, or the one it
// was started with when it reports none or fails. The callers set busy_ first and decide what
// becomes of the file.
QCoro::Task<std::optional<QString>> VoiceRecorderController::stopRecorder() {
    stopTimers();
    amplitudeSubscription_.reset();
    // The order matters: elapsed() needs startedAt_ to include the current run, and clearing it
    // afterwards keeps that run from counting twice. Time spent waiting for the recorder to stop
    // is not counted either.
    accumulated_ = elapsed();
    startedAt_.reset();
    QPointer<VoiceRecorderController> self(this);
    auto recorder = recorder_;
    // Copied before the wait, because path_ cannot be read once the controller is gone.
    const std::optional<QString> stored = path_;
    std::optional<QString> written;
    try {
        written = co_await recorder->stop();
    } catch (...) {
        qCDebug(lcVoiceRec) << "could not stop the recorder:" << platform::audioErrorText(std::current_exception());
    }
    // The path is returned even without a controller, so that the caller can still delete the
    // file.
    if (!self) co_return written ? written : stored;
    if (onRecording_) onRecording_(false);
    co_return written ? written : path_;
}

QCoro::Task<void> VoiceRecorderController::cancel() {
    if (starting_) {
        cancelRequested_ = true;
        co_return;
    }
    if (busy_ || stage_ == VoiceStage::idle) co_return;
    busy_ = true;
    QPointer<VoiceRecorderController> self(this);
    // A copy from before the waits, so the file can be deleted even if the controller or path_
    // goes meanwhile.
    std::optional<QString> file = path_;
    // In the preview the recorder has already stopped, so only a held or locked recording passes
    // through stopRecorder().
    if (stage_ == VoiceStage::holding || stage_ == VoiceStage::locked) {
        const std::optional<QString> stopped = co_await stopRecorder();
        if (stopped) file = stopped;
        if (!self) {
            if (file) removeQuietly(*file);
            co_return;
        }
    }
    // The player is stopped before the file is deleted, as it may still be reading it.
    if (player_) {
        auto player = player_;
        co_await stopQuietly(player);
        if (!self) {
            if (file) removeQuietly(*file);
            co_return;
        }
    }
    if (file) removeQuietly(*file);
    // The recorder may have reported another path than the one it was started with; then both
    // files are removed.
    if (path_ && path_ != file) removeQuietly(*path_);
    // Comes last: the stage is not idle until here, so start() refuses a new recording while the
    // old file is being cleared away.
    reset();
}

void VoiceRecorderController::stopTimers() {
    tickTimer_.stop();
    activityTimer_.stop();
}

// Returns to idle and forgets the path without touching the file, so a caller must have deleted
// the file or kept its own copy of the path. Listeners are told at the end, when all fields
// already agree.
void VoiceRecorderController::reset() {
    busy_ = false;
    stopTimers();
    stage_ = VoiceStage::idle;
    paused_ = false;
    holdOffset_ = QPointF();
    path_.reset();
    accumulated_ = framework::Duration{0};
    startedAt_.reset();
    previewPos_ = framework::Duration{0};
    previewPlaying_ = false;
    notify();
}

QCoro::Task<void> VoiceRecorderController::togglePause() {
    // While a stop, send or cancel waits for the recorder, the recording is ending.
    if (stage_ != VoiceStage::locked || busy_) co_return;
    QPointer<VoiceRecorderController> self(this);
    auto recorder = recorder_;
    try {
        // State changes only after the recorder has answered, so a failed pause or resume leaves
        // paused_ and the clock as they were and just shows a toast.
        if (paused_) {
            co_await recorder->resume();
            if (!self) co_return;
            // A new run begins now; the earlier ones are in accumulated_, so the pause itself is
            // never counted.
            startedAt_ = framework::Clock::I().now();
            paused_ = false;
            if (onRecording_) onRecording_(true);
        } else {
            co_await recorder->pause();
            if (!self) co_return;
            // As in stopRecorder(), the current run is added before startedAt_ is cleared, or it
            // would be lost.
            accumulated_ = elapsed();
            startedAt_.reset();
            paused_ = true;
            if (onRecording_) onRecording_(false);
        }
    } catch (...) {
        if (!self) co_return;
        toast(audioFailureText(std::current_exception()));
    }
    notify();
}

QCoro::Task<void> VoiceRecorderController::stopToPreview() {
    if ((stage_ != VoiceStage::holding && stage_ != VoiceStage::locked) || busy_) co_return;
    busy_ = true;
    QPointer<VoiceRecorderController> self(this);
    const std::optional<QString> file = co_await stopRecorder();
    if (!self) {
        if (file) removeQuietly(*file);
        co_return;
    }
    // The recorder's own answer replaces the path asked for, so the preview plays the file that
    // was reported.
    path_ = file;
    if (!path_) {
        reset();
        co_return;
    }
    stage_ = VoiceStage::preview;
    // The preview is a resting stage: busy_ has to be released here, or send() and cancel() would
    // refuse to end it.
    busy_ = false;
    paused_ = false;
    previewPos_ = framework::Duration{0};
    previewPlaying_ = false;
    notify();
}

QCoro::Task<void> VoiceRecorderController::togglePreview() {
    if (stage_ != VoiceStage::preview || !path_) co_return;
    QPointer<VoiceRecorderController> self(this);
    // Called for its effect: it creates the player and its subscriptions on first use, so player_
    // is set for the next line.
    player();
    auto player = player_;
    try {
        if (previewPlaying_) {
            co_await player->pause();
        } else if (player->state() == platform::AudioPlayerState::paused) {
            co_await player->resume();
        } else {
            // A fresh play starts where seekPreview() left the position, for example at 3000 ms
            // when the user moved the preview before playing. After a completed play the position
            // is 0.
            const framework::Duration from = previewPos_.count() > 0 ? previewPos_ : framework::Duration{0};
            co_await player->play(*path_, from);
        }
    } catch (...) {
        if (!self) co_return;
        toast(audioFailureText(std::current_exception()));
    }
}

QCoro::Task<void> VoiceRecorderController::seekPreview(double fraction) {
    const double total = static_cast<double>(elapsed().count());
    // The recorded time is the scale, and fractions outside 0..1 are clamped. With 8000 ms, 0.25
    // gives 2000 and 1.4 gives 8000.
    previewPos_ = framework::Duration(static_cast<qint64>(std::round(total * std::clamp(fraction, 0.0, 1.0))));
    notify();
    // Without a player the position is just remembered; the first togglePreview() starts from it.
    if (!player_) co_return;
    auto player = player_;
    try {
        co_await player->seek(previewPos_);
    } catch (...) {
    }
}

QCoro::Task<void> VoiceRecorderController::send() {
    if (busy_ || stage_ == VoiceStage::idle) co_return;
    busy_ = true;
    QPointer<VoiceRecorderController> self(this);
    std::optional<QString> file;
    if (stage_ == VoiceStage::holding || stage_ == VoiceStage::locked) {
        file = co_await stopRecorder();
        if (!self) {
            // The recording was never handed on: it goes with the controller.
            if (file) removeQuietly(*file);
            co_return;
        }
    } else {
        file = path_;
    }
    if (player_) {
        auto player = player_;
        co_await stopQuietly(player);
        if (!self) {
            if (file) removeQuietly(*file);
            co_return;
        }
    }
    // Duration and bars are read before reset(), which sets accumulated_ to zero; afterwards the
    // duration would be 0.
    const framework::Duration recorded = elapsed();
    const QList<int> bars = waveform();
    // Idle before the receiver runs; the file is the receiver's from now on.
    path_.reset();
    reset();
    // Without a file there is nothing to hand on, but the controller is idle again and ready for
    // the next recording.
    if (!file) co_return;
    VoiceSend voice{*file, sendName(framework::Clock::I().wallNow()), bars, recorded.count()};
    // The copy keeps the callback alive while its task is awaited, even if the controller is
    // deleted. busy_ is already clear, so a new recording can start during a slow send.
    auto onSend = onSend_;
    if (!onSend) co_return;
    auto handed = onSend(std::move(voice));
    co_await handed;
}

void VoiceRecorderController::dispose() {
    if (disposed_) return;
    // Set first, as a start() still waiting for the recorder checks it to know that its recording
    // must go.
    disposed_ = true;
    if (stage_ == VoiceStage::holding || stage_ == VoiceStage::locked) {
        // The destructor cannot wait, so the cancel runs detached with its own copies of the
        // recorder and the path.
        framework::detach(abandonRecording(recorder_, path_.value_or(QString())), QStringLiteral("voice-abandon"));
        if (onRecording_) onRecording_(false);
    } else if (stage_ == VoiceStage::preview && path_ && !busy_) {
        // A recording waiting in the preview was never sent: it goes too.
        removeQuietly(*path_);
    }
    path_.reset();
    stage_ = VoiceStage::idle;
    stopTimers();
    amplitudeSubscription_.reset();
    playerSubscriptions_.clear();
    // The detached stop holds its own reference, so the reset below does not destroy the player
    // before it has stopped.
    if (player_) framework::detach(stopQuietly(player_), QStringLiteral("voice-preview-stop"));
    player_.reset();
}

} // namespace zelto
