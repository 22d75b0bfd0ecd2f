// The real recorder and player against the machine's sound server: CI runs
// them against a PulseAudio daemon with a sine-wave source and a null sink
// (scripts/test). Without any input device the recorder must refuse
// cleanly, which the first test checks wherever it runs.

#include "platform/audio.h"

#include "framework/clock.h"
#include "testing/fixtures.h"

#include <QElapsedTimer>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace platform {
namespace {

using framework::Duration;

quint32 be32(const QByteArray &b, qsizetype at) {
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}
quint16 be16(const QByteArray &b, qsizetype at) {
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint16((p[0] << 8) | p[1]);
}

// What an MPEG-4 file holds: its brand, its tracks and the audio sample entry.
struct Mp4Facts {
    QByteArray brand;
    int tracks = 0;
    int mp4aEntries = 0;
    int channels = 0;
    int sampleRate = 0;
    int objectType = 0;  // of the esds decoder config: 0x40 AAC, 0x6b MP3
};

void walkBoxes(const QByteArray &b, qsizetype from, qsizetype to, Mp4Facts &facts) {
    qsizetype at = from;
    while (at + 8 <= to) {
        qsizetype size = be32(b, at);
        const QByteArray type = b.mid(at + 4, 4);
        qsizetype header = 8;
        if (size == 1 && at + 16 <= to) {
            size = qsizetype((quint64(be32(b, at + 8)) << 32) | be32(b, at + 12));
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        if (size < header || at + size > to) return;
        if (type == "ftyp") facts.brand = b.mid(at + 8, 4);
        if (type == "trak") ++facts.tracks;
        if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl")
            walkBoxes(b, at + header, at + size, facts);
        if (type == "stsd") walkBoxes(b, at + header + 8, at + size, facts);
        if (type == "mp4a" && size >= 36) {
            ++facts.mp4aEntries;
            facts.channels = be16(b, at + 8 + 16);
            facts.sampleRate = int(be32(b, at + 8 + 24) >> 16);
            // The esds box inside names the object type of the decoder config (tag 4).
            const qsizetype esds = b.indexOf("esds", at + 36);
            if (esds > 0 && esds + 12 < at + size) {
                qsizetype p = esds + 8;  // after type, version and flags
                if (quint8(b.at(p)) == 0x03) {
                    ++p;
                    while (quint8(b.at(p)) & 0x80) ++p;  // the length's continuation bytes
                    p += 1 + 3;                         // the length, ES_ID and flags
                    if (quint8(b.at(p)) == 0x04) {
                        ++p;
                        while (quint8(b.at(p)) & 0x80) ++p;
                        facts.objectType = quint8(b.at(p + 1));
                    }
                }
            }
        }
        at += size;
    }
}

Mp4Facts readMp4(const QString &path) {
    QFile f(path);
    Mp4Facts facts;
    if (!f.open(QIODevice::ReadOnly)) return facts;
    const QByteArray b = f.readAll();
    walkBoxes(b, 0, b.size(), facts);
    return facts;
}

// Linux has no microphone permission to refuse: a machine without an input
// device (or without a sound server to list one) is not told to allow the
// microphone; starting fails with that reason instead, without a hang.
TEST(AudioIntegrationTest, NoPermissionIsRefusedAndAMissingInputFailsTheStart) {
    auto recorder = newQtAudioRecorder();
    EXPECT_TRUE(testing_support::await(recorder->hasPermission()));
    EXPECT_TRUE(testing_support::await(recorder->requestPermission()));
    if (!QMediaDevices::audioInputs().isEmpty()) GTEST_SKIP() << "this machine has an audio input";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("none.m4a"));
    try {
        testing_support::await(recorder->start(path, AudioRecordSettings{}));
        ADD_FAILURE() << "recording started without an input";
    } catch (const AudioError &e) {
        EXPECT_EQ(e.reason(), AudioError::Reason::NoInput) << e.text().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(AudioIntegrationTest, RecordsMpeg4AudioWithLevelsAndPlaysItBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto recorder = newQtAudioRecorder();
    if (QMediaDevices::audioInputs().isEmpty()) GTEST_SKIP() << "no audio input on this machine (scripts/test starts one)";
    std::vector<double> levels;
    auto sub = recorder->onAmplitude([&](double db) { levels.push_back(db); });
    const QString path = dir.filePath(QStringLiteral("zelto-audio-1.m4a"));
    testing_support::await(recorder->start(path, AudioRecordSettings{}));
    QElapsedTimer recording;
    recording.start();
    testing_support::pumpUntil([&] { return recording.elapsed() >= 2000; });
    const std::optional<QString> written = testing_support::await(recorder->stop());
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, path);

    const Mp4Facts facts = readMp4(path);
    EXPECT_FALSE(facts.brand.isEmpty());
    EXPECT_EQ(facts.tracks, 1);
    EXPECT_EQ(facts.mp4aEntries, 1);
    EXPECT_EQ(facts.sampleRate, 44100);
    // Qt 6.4's GStreamer backend picks its encoder by rank, and Debian's only
    // AAC encoder has none: the track is MPEG audio (AAC where an AAC encoder
    // is ranked, else MP3), with the channels of the input.
    EXPECT_TRUE(facts.objectType == 0x40 || facts.objectType == 0x6b) << facts.objectType;
    EXPECT_GE(facts.channels, 1);
    ASSERT_GE(levels.size(), 10u) << "a level every 100 ms";
    int loud = 0;
    for (double db : levels)
        if (std::isfinite(db) && db > -40) ++loud;
    EXPECT_GT(loud, 5) << "the sine source is heard";

    auto player = newQtAudioPlayer();
    Duration duration{0};
    Duration lastPosition{0};
    bool completed = false;
    auto s1 = player->onDuration([&](Duration d) { duration = d; });
    auto s2 = player->onPosition([&](Duration p) { lastPosition = std::max(lastPosition, p); });
    auto s3 = player->onComplete([&] { completed = true; });
    testing_support::await(player->play(path, Duration(0)));
    EXPECT_EQ(player->state(), AudioPlayerState::playing);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return completed; }, std::chrono::seconds(20)));
    EXPECT_NEAR(double(duration.count()), 2000, 400);
    EXPECT_GT(lastPosition.count(), 500);
    EXPECT_EQ(player->state(), AudioPlayerState::completed);
}

TEST(AudioIntegrationTest, MissingOrCorruptFilesFailToPlay) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString corrupt = dir.filePath(QStringLiteral("bad.m4a"));
    {
        QFile f(corrupt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
    }
    for (const QString &path : {dir.filePath(QStringLiteral("missing.m4a")), corrupt}) {
        SCOPED_TRACE(path.toStdString());
        auto player = newQtAudioPlayer();
        EXPECT_THROW(testing_support::await(player->play(path, Duration(0))), AudioError);
        EXPECT_NE(player->state(), AudioPlayerState::playing);
    }
}

} // namespace
} // namespace platform
