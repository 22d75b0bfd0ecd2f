#include "platform/audio.h"

namespace platform {

namespace {
AudioRecorderFactory &recorderFactory() {
    static AudioRecorderFactory f;
    return f;
}
AudioPlayerFactory &playerFactory() {
    static AudioPlayerFactory f;
    return f;
}
} // namespace

std::unique_ptr<AudioRecorder> newAudioRecorder() {
    if (const auto &f = recorderFactory()) return f();
    return newQtAudioRecorder();
}

std::unique_ptr<AudioPlayer> newAudioPlayer() {
    if (const auto &f = playerFactory()) return f();
    return newQtAudioPlayer();
}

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
