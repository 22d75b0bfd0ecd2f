#pragma once
// The ring tones of calls: a 3 s mono WAV built in memory for each ringing
// kind, and the one player that loops it until the next tone request.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace zelto_calls {

// Length of one tone cycle and the sample rate of the buffer.
inline constexpr int kToneSampleRate = 16000;
inline constexpr int kToneSamples = 48000;  // 3.0 s
inline constexpr int kToneWavBytes = 44 + 2 * kToneSamples;

// Whether a tone kind plays anything ("incoming", "ringtone", "ringback");
// every other kind stops the tone.
inline bool callToneKindRings(const QString &kind) {
    return kind == QLatin1String("incoming") || kind == QLatin1String("ringtone") || kind == QLatin1String("ringback");
}

// The WAV file (RIFF, 16-bit PCM, one channel, 16 kHz) of a ringing kind:
// "incoming" and "ringtone" beep twice per cycle at 440 Hz, "ringback" once at
// 425 Hz. None for every other kind.
std::optional<QByteArray> callToneWav(const QString &kind);

// Plays one in-memory WAV at a time, over and over.
class TonePlayer {
public:
    virtual ~TonePlayer() = default;
    // Starts looping `wav` (MIME type `mime`), replacing what played before.
    virtual void playLooped(const QByteArray &wav, const QString &mime) = 0;
    virtual void stop() = 0;
};

// The real player: the default audio output through QAudioSink.
std::unique_ptr<TonePlayer> newAudioTonePlayer();

} // namespace zelto_calls
