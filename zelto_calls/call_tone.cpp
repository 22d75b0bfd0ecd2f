#include "zelto_calls/call_tone.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QObject>

#include <cmath>
#include <numbers>

namespace zelto_calls {

namespace {

Q_LOGGING_CATEGORY(lcTone, "zelto-call")

void putU32(QByteArray &out, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xff);
}
void putU16(QByteArray &out, int at, quint16 v) {
    out[at] = char(v & 0xff);
    out[at + 1] = char((v >> 8) & 0xff);
}

struct ToneShape {
    double frequency;
    bool twoBeeps;
};

bool toneOn(const ToneShape &shape, double t) {
    if (t < 0.35) return true;
    return shape.twoBeeps && t > 0.6 && t < 0.95;
}

// Loops a WAV's samples through the default output: the sink is restarted
// on the same buffer whenever it runs dry.
class AudioSinkTonePlayer final : public TonePlayer {
public:
    ~AudioSinkTonePlayer() override { stop(); }

    void playLooped(const QByteArray &wav, const QString &mime) override {
        stop();
        if (wav.size() <= 44 || !mime.startsWith(QLatin1String("audio/wav"))) return;
        QAudioFormat format;
        format.setSampleRate(kToneSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(format)) {
            qCDebug(lcTone) << "no audio output for tones";
            return;
        }
        pcm_ = wav.mid(44);
        buffer_ = std::make_unique<QBuffer>(&pcm_);
        buffer_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(device, format);
        QAudioSink *sink = sink_.get();
        QObject::connect(
            sink, &QAudioSink::stateChanged, sink,
            [this, sink](QAudio::State state) {
                if (state != QAudio::IdleState || sink != sink_.get() || !buffer_) return;
                // The buffer ran out: play it again from the start.
                buffer_->seek(0);
                sink->start(buffer_.get());
            },
            Qt::QueuedConnection);
        sink->start(buffer_.get());
    }

    void stop() override {
        if (sink_) {
            auto sink = std::move(sink_);
            sink->disconnect();
            sink->stop();
        }
        buffer_.reset();
    }

private:
    QByteArray pcm_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QAudioSink> sink_;
};

} // namespace

std::optional<QByteArray> callToneWav(const QString &kind) {
    if (!callToneKindRings(kind)) return std::nullopt;
    const ToneShape shape = kind == QLatin1String("ringback") ? ToneShape{425.0, false} : ToneShape{440.0, true};

    QByteArray out(kToneWavBytes, '\0');
    out.replace(0, 4, "RIFF");
    putU32(out, 4, kToneWavBytes - 8);
    out.replace(8, 8, "WAVEfmt ");
    putU32(out, 16, 16);
    putU16(out, 20, 1);
    putU16(out, 22, 1);
    putU32(out, 24, kToneSampleRate);
    putU32(out, 28, kToneSampleRate * 2);
    putU16(out, 32, 2);
    putU16(out, 34, 16);
    out.replace(36, 4, "data");
    putU32(out, 40, 2 * kToneSamples);
    for (int i = 0; i < kToneSamples; ++i) {
        const double t = double(i) / kToneSampleRate;
        qint16 sample = 0;
        if (toneOn(shape, t))
            sample = qint16(std::round(4500.0 * std::sin(2.0 * std::numbers::pi * shape.frequency * t)));
        putU16(out, 44 + 2 * i, quint16(sample));
    }
    return out;
}

std::unique_ptr<TonePlayer> newAudioTonePlayer() { return std::make_unique<AudioSinkTonePlayer>(); }

} // namespace zelto_calls
