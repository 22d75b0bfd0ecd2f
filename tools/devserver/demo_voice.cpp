/*
 * Synthesises short melodies as complete WAV files and describes them as processed voice
 * attachments. The note table drives everything: wav() turns it into samples, durationMs() into a
 * length and noteFields() into waveform bars, so a changed melody stays consistent across all
 * three. answer() builds the file anew for each matching GET.
 */
#include "tools/devserver/demo_voice.h"

#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace devserver {

namespace {

constexpr int kVoiceRate = 22050;

// Notes of each melody in Hz (0: a pause), a quarter second each.
std::vector<double> melodyOf(int n) {
    // Any number other than 2 gets the first melody. Its 20 entries last 5000 ms, and the 12 of
    // note 2 last 3000 ms.
    if (n == 2) return {392, 440, 0, 494, 523, 494, 440, 0, 392, 330, 392, 0};
    return {262, 330, 392, 0, 392, 440, 392, 330, 0, 294, 330, 262, 0, 262, 294, 330, 349, 392, 0, 262};
}

void putLe(QByteArray &out, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

qint64 DemoVoice::durationMs(int n) { return qint64(melodyOf(n).size()) * 250; }

QByteArray DemoVoice::wav(int n) {
    const std::vector<double> melody = melodyOf(n);
    // Whole-number division gives 5512 samples a note, a hair under 250 ms, so the audio ends
    // slightly before durationMs() says.
    const int perNote = kVoiceRate / 4;
    QByteArray pcm;
    pcm.reserve(int(melody.size()) * perNote * 2);
    for (std::size_t k = 0; k < melody.size(); ++k) {
        for (int i = 0; i < perNote; ++i) {
            const double envelope = std::sin(M_PI * double(i) / perNote);  // soft start and end of each note
            const double s = melody[k] > 0 ? 0.45 * envelope * std::sin(2 * M_PI * melody[k] * i / kVoiceRate) : 0;
            // Going through quint16 keeps the two's complement bits of negative samples: -1 is
            // written as FF FF.
            putLe(pcm, quint32(quint16(qint16(std::lround(s * 32767)))), 2);
        }
    }
    QByteArray out;
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. Note 1 has 220480 sample bytes, so 220516 is written.
    putLe(out, quint32(36 + pcm.size()), 4);
    out.append("WAVEfmt ");
    putLe(out, 16, 4);
    putLe(out, 1, 2);  // PCM
    putLe(out, 1, 2);  // mono
    putLe(out, kVoiceRate, 4);
    putLe(out, kVoiceRate * 2, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out.append("data");
    putLe(out, quint32(pcm.size()), 4);
    out.append(pcm);
    return out;
}

DemoVoice::Json DemoVoice::noteFields(int n) {
    // The waveform as the server's processing gives it: 64 peaks of the melody.
    const std::vector<double> melody = melodyOf(n);
    Json bars = Json::array();
    for (int i = 0; i < 64; ++i) {
        // Multiplying before dividing spreads the notes over the 64 bars and keeps the index in
        // range: bar 10 of note 1 reads entry 200 / 64 = 3, a pause, and gets height 6.
        const double f = melody[std::size_t(i) * melody.size() / 64];
        bars.push_back(f > 0 ? int(30 + std::lround(70 * std::fabs(std::sin(i * 0.7 + n)))) : 6);
    }
    // Must keep matching the pattern in answer(), which expects the same path with a leading
    // slash.
    const std::string path = "media/demo-voice-" + std::to_string(n) + ".wav";
    return Json{{"attachment_url", path},
                {"attachment_name", "audio-20261214-0905" + std::to_string(10 + n) + ".m4a"},
                {"attachment_kind", "audio"},
                {"attachment_mime", "audio/mp4"},
                {"attachment_size_bytes", wav(n).size()},
                {"attachment_media",
                 Json{{"kind", "audio"},
                      {"status", "ready"},
                      {"play_url", path},
                      {"duration_ms", durationMs(n)},
                      {"waveform", bars}}}};
}

std::optional<testing_support::FakeResponse> DemoVoice::answer(const testing_support::RecordedRequest &request) {
    static const QRegularExpression kPath(QStringLiteral("^/media/demo-voice-([12])\\.wav\\z"));
    if (request.method != QLatin1String("GET")) return std::nullopt;
    const auto match = kPath.match(request.path);
    if (!match.hasMatch()) return std::nullopt;
    return testing_support::FakeResponse::text(wav(match.captured(1).toInt()), 200, "audio/wav");
}

} // namespace devserver
