#include "platform/audio.h"

#include "platform/on_demand.h"

namespace platform {

namespace {
// A static inside the function is built on first use, so a factory may be installed during static
// initialization elsewhere.
AudioRecorderFactory &recorderFactory() {
    static AudioRecorderFactory f;
    return f;
}
AudioPlayerFactory &playerFactory() {
    static AudioPlayerFactory f;
    return f;
}

// Stand-ins while the media module cannot be loaded: every start fails with
// the reason, nothing crashes.
class MissingAudioRecorder final : public AudioRecorder {
public:
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<bool> requestPermission() override { co_return true; }
    QCoro::Task<void> start(QString, AudioRecordSettings) override {
        throw AudioError(mediaModuleMissingText(), AudioError::Reason::NoRecorder);
        // Never reached, but it makes the function a coroutine: the error is then kept in the task
        // and thrown at co_await, not at the call.
        co_return;
    }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    QCoro::Task<void> cancel() override { co_return; }
};

class MissingAudioPlayer final : public AudioPlayer {
public:
    QCoro::Task<void> play(QString, framework::Duration) override {
        throw AudioError(mediaModuleMissingText(), AudioError::Reason::PlaybackFailed);
        co_return;
    }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override {
        throw AudioError(mediaModuleMissingText(), AudioError::Reason::PlaybackFailed);
        co_return;
    }
    QCoro::Task<void> seek(framework::Duration) override { co_return; }
    QCoro::Task<void> setRate(double) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    AudioPlayerState state() const override { return AudioPlayerState::stopped; }
};

} // namespace

std::unique_ptr<AudioRecorder> newAudioRecorder() {
    if (const auto &f = recorderFactory()) return f();
    if (auto recorder = onDemandNew<AudioRecorder>(mediaModule(), "zelto_media_new_audio_recorder")) return recorder;
    return std::make_unique<MissingAudioRecorder>();
}

std::unique_ptr<AudioPlayer> newAudioPlayer() {
    if (const auto &f = playerFactory()) return f();
    if (auto player = onDemandNew<AudioPlayer>(mediaModule(), "zelto_media_new_audio_player")) return player;
    return std::make_unique<MissingAudioPlayer>();
}

// Rethrowing is how the type behind the pointer is found, so `error` must hold an exception.
// AudioError is itself a std::exception and has to be caught first.
QString audioErrorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const AudioError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void setAudioRecorderFactory(AudioRecorderFactory factory) { recorderFactory() = std::move(factory); }
void setAudioPlayerFactory(AudioPlayerFactory factory) { playerFactory() = std::move(factory); }

} // namespace platform
