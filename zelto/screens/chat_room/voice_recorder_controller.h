#pragma once
// The composer's voice-note recorder: one recording at a time, held
// (recording while the microphone button is pressed) or locked (hands-free,
// with pause), then sent or listened to in a preview first. It turns the
// recorder's input levels into the live waveform, keeps the recorded time
// across pauses and hands the finished file with its name, its 64-bar
// waveform and its duration to the send callback. Every visible change emits
// changed().
//
// A discarded recording's file is deleted, also when the controller goes
// away with a recording still held, locked or waiting in the preview; a sent
// one belongs to the receiver of the send callback.

#include "platform/audio.h"

#include "framework/clock.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelto {

enum class VoiceStage { idle, holding, locked, preview };

struct VoiceSend {
    QString path;           // the local file
    QString name;           // the name to send it under ("audio-…")
    QList<int> waveform;    // 64 bars 4..100, or empty when no level was sampled
    qint64 durationMs = 0;  // recorded milliseconds, truncated
};

class VoiceRecorderController : public QObject {
    Q_OBJECT
public:
    using SendFn = std::function<QCoro::Task<void>(VoiceSend)>;
    using RecordingFn = std::function<void(bool)>;

    static constexpr framework::Duration kMinHold{800};
    static constexpr framework::Duration kTickInterval{250};
    static constexpr framework::Duration kActivityInterval{2500};
    static constexpr double kCancelSlide = -110;  // px to the left
    static constexpr double kLockSlide = -80;     // px upwards

    // `onRecording` hears true when a recording starts or resumes and every
    // 2.5 s while it runs, false when it stops or pauses; `onSend` receives
    // the finished recording and is awaited.
    VoiceRecorderController(RecordingFn onRecording, SendFn onSend, QObject *parent = nullptr);
    ~VoiceRecorderController() override;

    // The composer's recorder for a conversation: the activity goes to the
    // engine's typing signal with its recording flag, a finished note to the
    // engine's attachment sending (path, name, waveform, duration).
    static VoiceRecorderController *forConversation(qint64 conversationId, QObject *parent);

    // Starts a recording: locked (hands-free) or held.
    QCoro::Task<void> start(bool locked);
    // The pointer's offset from the press point while holding.
    void moveHold(QPointF offset);
    // The held button was released: sends from 800 ms on, else discards.
    QCoro::Task<void> releaseHold();
    // Discards the recording.
    QCoro::Task<void> cancel();
    // Pauses or resumes a locked recording.
    QCoro::Task<void> togglePause();
    // Stops recording and waits in the preview.
    QCoro::Task<void> stopToPreview();
    // Plays, pauses or resumes the preview.
    QCoro::Task<void> togglePreview();
    // Moves the preview to a fraction 0..1 of the recording.
    QCoro::Task<void> seekPreview(double fraction);
    // Finishes and hands the recording to the send callback.
    QCoro::Task<void> send();
    // Abandons what is under way (the file is deleted); no further use.
    void dispose();

    // Recorded time: before the current run plus the current run.
    framework::Duration elapsed() const;
    // The levels reduced to 64 bars.
    QList<int> waveform() const;
    // The preview player, created on first use.
    platform::AudioPlayer &player();

    VoiceStage stage() const { return stage_; }
    bool paused() const { return paused_; }
    const std::vector<double> &levels() const { return levels_; }
    const std::optional<QString> &path() const { return path_; }
    QPointF holdOffset() const { return holdOffset_; }
    bool starting() const { return starting_; }
    bool busy() const { return busy_; }
    bool disposed() const { return disposed_; }
    framework::Duration previewPos() const { return previewPos_; }
    bool previewPlaying() const { return previewPlaying_; }
    bool hasPlayer() const { return static_cast<bool>(player_); }

    // The file for a recording started at `wallMillis` (epoch ms).
    static QString recordingPath(const QString &tempDir, qint64 wallMillis);
    // "audio-" + local yyyyMMdd-HHmmss + ".m4a".
    static QString sendName(const QDateTime &local);

signals:
    void changed();

private:
    QCoro::Task<std::optional<QString>> stopRecorder();
    void reset();
    void stopTimers();
    void notify() { emit changed(); }

    RecordingFn onRecording_;
    SendFn onSend_;
    std::shared_ptr<platform::AudioRecorder> recorder_;
    VoiceStage stage_ = VoiceStage::idle;
    bool paused_ = false;
    std::vector<double> levels_;
    std::optional<QString> path_;
    framework::Duration accumulated_{0};
    std::optional<framework::TimePoint> startedAt_;
    framework::Timer tickTimer_;
    framework::Timer activityTimer_;
    framework::Subscription amplitudeSubscription_;
    QPointF holdOffset_;
    bool starting_ = false;
    bool cancelRequested_ = false;
    bool disposed_ = false;
    bool busy_ = false;
    std::shared_ptr<platform::AudioPlayer> player_;
    framework::Duration previewPos_{0};
    bool previewPlaying_ = false;
    std::vector<framework::Subscription> playerSubscriptions_;
};

} // namespace zelto
