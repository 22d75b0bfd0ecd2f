#pragma once
// Audio recording and playback behind two small interfaces. The real ones
// (Qt Multimedia) come from newAudioRecorder() / newAudioPlayer(); tests
// install factories that hand out fakes. Every operation is a task that
// completes or throws AudioError with a text for the user; none waits forever.

#include "framework/clock.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform {

// A failure of the audio facility. Failures of this layer's own checks carry
// a reason, so the app can word them in the user's language; the others
// (the media backend's) carry only their text.
class AudioError : public std::runtime_error {
public:
    enum class Reason { Other, NoInput, NoRecorder, Busy, FileMissing, PlaybackFailed };
    explicit AudioError(const QString &text, Reason reason = Reason::Other)
        : std::runtime_error(text.toStdString()), reason_(reason) {}
    QString text() const { return QString::fromStdString(what()); }
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// The text of a thrown value for the user: an AudioError's text, what() of
// another exception.
QString audioErrorText(const std::exception_ptr &error);

// Listeners told synchronously, in the order they were added. A listener may
// cancel its own or another subscription while it runs.
template <typename... A>
class AudioSignal {
public:
    using Fn = std::function<void(A...)>;
    AudioSignal() : entries_(std::make_shared<std::vector<std::shared_ptr<Entry>>>()) {}
    AudioSignal(const AudioSignal &) = delete;
    AudioSignal &operator=(const AudioSignal &) = delete;

    [[nodiscard]] framework::Subscription listen(Fn fn) {
        auto e = std::make_shared<Entry>(Entry{std::move(fn), true});
        entries_->push_back(e);
        std::weak_ptr<std::vector<std::shared_ptr<Entry>>> weak = entries_;
        return framework::Subscription([weak, e] {
            e->live = false;
            if (auto list = weak.lock()) std::erase(*list, e);
        });
    }
    void fire(A... args) const {
        auto keep = entries_;  // a listener may destroy the owner
        const auto snapshot = *keep;
        for (const auto &e : snapshot)
            if (e->live) e->fn(args...);
    }

private:
    struct Entry {
        Fn fn;
        bool live;
    };
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries_;
};

struct AudioRecordSettings {
    int bitRate = 64000;       // bit/s, AAC-LC
    int sampleRate = 44100;    // Hz
    int channels = 1;
    framework::Duration levelPeriod{100};  // one input level per period
};

// Records one file at a time (MPEG-4 audio, AAC) and reports the input level.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;

    // Whether the microphone may be used, without asking the user. Where the
    // system has no such permission this is true: a missing device or sound
    // server is a failure of start, with its own text.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Asks the user where the system can; whether it is allowed now.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Starts recording to `path`; completes once the recording runs.
    virtual QCoro::Task<void> start(QString path, AudioRecordSettings settings) = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> resume() = 0;
    // Ends the recording; the finished file's path, or none when no file was written.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Ends the recording and deletes its file.
    virtual QCoro::Task<void> cancel() = 0;

    // The input level in dBFS (minus infinity for silence), once a period while recording.
    framework::Subscription onAmplitude(std::function<void(double)> fn) { return amplitude_.listen(std::move(fn)); }

protected:
    AudioSignal<double> amplitude_;
};

enum class AudioPlayerState { stopped, playing, paused, completed };

// Plays a network address (starting with "http") or a local file.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    // Plays `source` from `from`; completes once playback runs.
    virtual QCoro::Task<void> play(QString source, framework::Duration from) = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> resume() = 0;
    virtual QCoro::Task<void> seek(framework::Duration position) = 0;
    virtual QCoro::Task<void> setRate(double rate) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual AudioPlayerState state() const = 0;

    framework::Subscription onPosition(std::function<void(framework::Duration)> fn) {
        return position_.listen(std::move(fn));
    }
    framework::Subscription onDuration(std::function<void(framework::Duration)> fn) {
        return duration_.listen(std::move(fn));
    }
    framework::Subscription onState(std::function<void(AudioPlayerState)> fn) { return state_.listen(std::move(fn)); }
    framework::Subscription onComplete(std::function<void()> fn) { return complete_.listen(std::move(fn)); }
    // A failure after playback began (a broken stream, a lost device): its text.
    framework::Subscription onError(std::function<void(QString)> fn) { return error_.listen(std::move(fn)); }

protected:
    AudioSignal<framework::Duration> position_;
    AudioSignal<framework::Duration> duration_;
    AudioSignal<AudioPlayerState> state_;
    AudioSignal<> complete_;
    AudioSignal<QString> error_;
};

using AudioRecorderFactory = std::function<std::unique_ptr<AudioRecorder>()>;
using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

// A new recorder / player: the real one unless a factory is installed. The
// real ones come from the media module (platform/on_demand.h); without the
// module, ones whose start fails with the reason.
std::unique_ptr<AudioRecorder> newAudioRecorder();
std::unique_ptr<AudioPlayer> newAudioPlayer();
// Installs factories (tests); an empty function restores the real one.
void setAudioRecorderFactory(AudioRecorderFactory factory);
void setAudioPlayerFactory(AudioPlayerFactory factory);

// The real implementations, in zelto_platform_media (the media module and
// the tests link it).
std::unique_ptr<AudioRecorder> newQtAudioRecorder();
std::unique_ptr<AudioPlayer> newQtAudioPlayer();

} // namespace platform
