#pragma once
// AudioBubble: the inline player of a voice note or audio attachment inside a
// message bubble, and of an audio link in a link preview. Play and pause,
// the waveform with the played part (seekable once the duration is known),
// the time, the unheard dot, the upload percent while sending, the speed
// switch (1×, 1.5×, 2×). One message plays at a time across every room:
// starting a bubble pauses the one started before it.
//
// Keys: "audio-play", "audio-speed", "audio-unheard", and "audio-time",
// "audio-upload", "audio-title", "audio-wave" for the other children.

#include "platform/audio.h"

#include "framework/clock.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace zelto {

class ElidedLabel;
class WaveformBars;

struct AudioBubbleParams {
    QString url;               // "http…": a network address; else a local file
    bool mine = false;
    QString title;             // the attachment's file name
    qint64 durationMs = 0;     // 0 when the message carries none
    QString uploadKey;         // client message id while uploading, else empty
    QList<int> waveform;       // bars 0..100, possibly empty
    qint64 messageId = 0;      // server id, 0 when none
    bool autoAllowed = true;   // the media may be fetched without asking
    qint64 sizeBytes = 0;
    std::function<void()> onAllow;  // played although not auto-allowed
};

class Message;

// What the user reads about a failure of recording or playback: the audio
// layer's own reasons in the current language, else the failure's own text.
QString audioFailureText(const std::exception_ptr &error);

// What a message bubble passes for a voice note or audio attachment: the
// processed media's play address when it is ready (else the attachment's
// address, else the local file), its duration and waveform, the client id
// while the message uploads, the auto-download answer, and `onAllow` (the
// marking of the media as fetched by hand) for a play although not auto-allowed.
AudioBubbleParams audioBubbleParamsFor(const Message &message, std::function<void()> onAllow = {});
// What a link preview passes for an audio link.
AudioBubbleParams audioLinkParams(const QString &url, const QString &title, bool mine);

class AudioBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 236;
    static inline const double kSpeeds[] = {1.0, 1.5, 2.0};

    explicit AudioBubble(AudioBubbleParams params, QWidget *parent = nullptr);
    ~AudioBubble() override;

    // The same bubble with new values (a message that changed).
    void setParams(AudioBubbleParams params);
    const AudioBubbleParams &params() const { return params_; }

    // The play button: pauses while playing, else plays or resumes.
    QCoro::Task<void> toggle();
    // A fraction 0..1 of the duration; before the first play it only moves the start.
    void seek(double fraction);
    // 1× → 1.5× → 2× → 1×.
    void cycleSpeed();

    framework::Duration position() const { return position_; }
    framework::Duration duration() const { return duration_; }
    platform::AudioPlayerState playerState() const { return playerState_; }
    double speed() const { return speed_; }
    bool started() const { return started_; }
    bool hasPlayer() const { return static_cast<bool>(player_); }
    bool heard() const;
    QString timeText() const;
    // "1×", "1.5×", "2×".
    static QString speedText(double speed);

private:
    platform::AudioPlayer &p();
    void newPlayer();
    void refresh();
    QString source() const { return params_.url; }

    AudioBubbleParams params_;
    std::shared_ptr<platform::AudioPlayer> player_;
    framework::Duration position_{0};
    framework::Duration duration_{0};
    platform::AudioPlayerState playerState_ = platform::AudioPlayerState::stopped;
    double speed_ = 1.0;
    bool started_ = false;
    std::vector<framework::Subscription> subscriptions_;

    QWidget *playButton_ = nullptr;
    WaveformBars *wave_ = nullptr;
    QWidget *dot_ = nullptr;
    ElidedLabel *time_ = nullptr;
    QLabel *upload_ = nullptr;
    QWidget *speedButton_ = nullptr;
    ElidedLabel *titleLine_ = nullptr;
};

} // namespace zelto
