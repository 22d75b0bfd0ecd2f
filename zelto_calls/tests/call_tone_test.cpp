/*
 * Checks the ring tones from both ends: the bytes that callToneWav() returns, and the calls that
 * CallMediaEngine::tone() makes on its player. The WAV is read back with small helpers and
 * compared with a sine worked out here. The engine gets a player that only writes a log, so no
 * sound device is needed.
 */
#include "zelto_calls/call_tone.h"
#include "zelto_calls/desktop_calls.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using zelto_calls::callToneWav;

namespace {

// RIFF numbers are little-endian, so this reads from the highest byte down: 24 77 01 00 in hex
// gives 96036. The quint8 cast keeps bytes above 127 from turning negative.
quint32 u32At(const QByteArray &b, int at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | quint8(b[at + i]);
    return v;
}
quint16 u16At(const QByteArray &b, int at) { return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8)); }
// Samples follow the 44 header bytes, two bytes each: sample 5600 starts at byte 11244.
qint16 sampleAt(const QByteArray &b, int i) { return qint16(u16At(b, 44 + 2 * i)); }

qint16 expectedSample(double f, int i) {
    return qint16(std::round(4500.0 * std::sin(2.0 * std::numbers::pi * f * (double(i) / 16000.0))));
}

TEST(CallToneWav, HeaderAndSamplesOfEachRingingKind) {
    struct Case {
        const char *kind;
        double f;
        bool twoBeeps;
    };
    for (const Case c : {Case{"incoming", 440, true}, Case{"ringtone", 440, true}, Case{"ringback", 425, false}}) {
        SCOPED_TRACE(c.kind);
        const auto wav = callToneWav(QString::fromLatin1(c.kind));
        ASSERT_TRUE(wav);
        const QByteArray &b = *wav;
        ASSERT_EQ(b.size(), 96044);
        EXPECT_EQ(b.left(4), "RIFF");
        // The RIFF size leaves out the first 8 bytes: 96044 - 8.
        EXPECT_EQ(u32At(b, 4), 96036u);
        EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32At(b, 16), 16u);
        EXPECT_EQ(u16At(b, 20), 1);
        EXPECT_EQ(u16At(b, 22), 1);
        EXPECT_EQ(u32At(b, 24), 16000u);
        // Bytes per second: 16000 samples of 2 bytes.
        EXPECT_EQ(u32At(b, 28), 32000u);
        EXPECT_EQ(u16At(b, 32), 2);
        EXPECT_EQ(u16At(b, 34), 16);
        EXPECT_EQ(b.mid(36, 4), "data");
        EXPECT_EQ(u32At(b, 40), 96000u);

        // On and off at the edges of the beeps: 0.35 s is sample 5600, 0.6 s
        // 9600 (off: the second beep starts after it), 0.95 s 15200.
        struct Edge {
            int i;
            bool on;
        };
        // Ringback has a single beep, so 9601 and 15199 must be silent there and sound only for
        // the 440 Hz kinds.
        for (const Edge e : {Edge{0, true}, Edge{1, true}, Edge{5599, true}, Edge{5600, false}, Edge{9600, false},
                             Edge{9601, c.twoBeeps}, Edge{15199, c.twoBeeps}, Edge{15200, false},
                             Edge{47999, false}}) {
            SCOPED_TRACE(e.i);
            EXPECT_EQ(sampleAt(b, e.i), e.on ? expectedSample(c.f, e.i) : 0);
        }
        // The loudest sample of the first beep reaches the amplitude.
        int peak = 0;
        for (int i = 0; i < 5600; ++i) peak = std::max(peak, std::abs(int(sampleAt(b, i))));
        // Samples need not hit the crest of the sine exactly, hence the small margin below 4500.
        EXPECT_GE(peak, 4490);
        EXPECT_LE(peak, 4500);
    }
}

// The match is exact: "Incoming" with a capital letter is silent too.
TEST(CallToneWav, OtherKindsHaveNoSound) {
    for (const char *kind : {"stop", "connected", "busy", "missed", "ended", "", "Incoming"})
        EXPECT_FALSE(callToneWav(QString::fromLatin1(kind))) << kind;
}

// Sample 100 in the log tells the tones apart: at 440 Hz it lies 2.75 cycles in and is -4500, at
// 425 Hz it is -3742.
struct RecordingTonePlayer final : zelto_calls::TonePlayer {
    QStringList *log;
    explicit RecordingTonePlayer(QStringList *l) : log(l) {}
    void playLooped(const QByteArray &wav, const QString &mime) override {
        *log << QStringLiteral("loop %1 %2 %3").arg(mime).arg(wav.size()).arg(sampleAt(wav, 100));
    }
    void stop() override { *log << QStringLiteral("stop"); }
};

TEST(CallEngineTone, EveryRequestStopsAndRingingKindsLoop) {
    zelto_calls::CallMediaEngine engine;
    QStringList log;
    engine.setTonePlayer(std::make_unique<RecordingTonePlayer>(&log));
    const QString incoming = QStringLiteral("loop audio/wav 96044 %1").arg(expectedSample(440, 100));
    const QString ringback = QStringLiteral("loop audio/wav 96044 %1").arg(expectedSample(425, 100));
    for (const char *kind : {"incoming", "connected", "ringback", "ringback", "busy", "ringtone", "stop"})
        testing_support::await(engine.tone(QString::fromLatin1(kind)));
    // Seven requests give eleven entries: a stop for each, and a loop for each of the four ringing
    // ones. The second ringback shows that a playing tone is started again.
    EXPECT_EQ(log, (QStringList{"stop", incoming, "stop", "stop", ringback, "stop", ringback, "stop", "stop",
                                incoming, "stop"}));
}

} // namespace
