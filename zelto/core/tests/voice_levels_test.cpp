/*
 * Checks how a decibel reading becomes a level from 0 to 1, how a recording's levels become 64
 * bars, and how those bars are picked again to fit a width. These tests call plain functions and
 * share nothing. The last test drives the AudioHeard singleton through a preferences file, where
 * order counts: the file is set first, and each reset stands for a quit that forgets what was in
 * memory.
 */
#include "zelto/core/voice_levels.h"

#include "zelto/core/voice_heard.h"

#include "platform/preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelto::test {
namespace {

// The scale is linear from -50 dB to 0 dB, so -25 gives 25/50 = 0.5 and -10 gives 40/50 = 0.8.
// Values outside are clamped, but what is not finite gives 0, so +infinity does not end at 1 as 6
// does.
TEST(VoiceLevelsTest, LevelFromDb) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double db;
        double level;
    } cases[] = {{-inf, 0}, {std::nan(""), 0}, {-80, 0}, {-50, 0}, {-25, 0.5}, {-10, 0.8}, {0, 1}, {6, 1}, {inf, 0}};
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(levelFromDb(c.db), c.level) << c.db;
}

TEST(VoiceLevelsTest, WaveformFromLevels) {
    EXPECT_TRUE(waveformFromLevels({}).isEmpty());
    // The highest level is 0, so there is nothing to scale by and the bars stand at the floor of
    // 4.
    EXPECT_EQ(waveformFromLevels(std::vector<double>(10, 0.0)), QList<int>(64, 4)) << "silence";
    // Fewer levels than bars: each slice takes at least one level.
    const QList<int> three = waveformFromLevels({0.25, 1.0, 0.0});
    // Three levels spread over 64 bars: 22 * 3 / 64 is just past 1, so bar 22 shows the second
    // level, and 63 * 3 / 64 = 2.95 falls in the third.
    ASSERT_EQ(three.size(), 64);
    EXPECT_EQ(three[0], 50);   // sqrt(0.25) of the highest
    EXPECT_EQ(three[22], 100);
    EXPECT_EQ(three[63], 4);   // 0 is raised to the floor
    // 128 levels: pairs, the peak of each pair.
    std::vector<double> pairs(128, 0.0);
    for (int i = 0; i < 128; ++i) pairs[i] = (i % 2) ? 0.64 : 0.01;
    // Fixes the highest level at 1, so the other pairs give sqrt(0.64) = 80. Without it 0.64 would
    // be the highest and they would show 100.
    pairs[127] = 1.0;
    const QList<int> bars = waveformFromLevels(pairs);
    EXPECT_EQ(bars[0], 80);
    EXPECT_EQ(bars[63], 100);
    // An hour of levels reduces to 64 bars too.
    std::vector<double> hour(36000);
    for (std::size_t i = 0; i < hour.size(); ++i) hour[i] = double(i % 100) / 100.0;
    EXPECT_EQ(waveformFromLevels(hour).size(), 64);
}

TEST(VoiceLevelsTest, BarCountsAndResampling) {
    // The rows fit one bar for each 5 of width, rounded, with at least 8: 43 / 5 = 8.6 gives 9 and
    // 236 / 5 = 47.2 gives 47. An infinite width gets a fixed 32.
    const struct {
        double width;
        int bars;
    } counts[] = {{0, 8}, {38, 8}, {40, 8}, {43, 9}, {160, 32}, {198, 40}, {236, 47},
                  {std::numeric_limits<double>::infinity(), 32}};
    for (const auto &c : counts) EXPECT_EQ(waveformBarCount(c.width), c.bars) << c.width;

    EXPECT_EQ(resampleWave({}, 5), std::vector<double>(5, kNoBarsLevel));
    EXPECT_TRUE(resampleWave({10, 90}, 0).empty());
    EXPECT_TRUE(resampleWave({}, -3).empty());
    // Shrinking picks the bar at floor(i * n / count), not the slice's peak.
    EXPECT_EQ(resampleWave({10, 90, 20, 40}, 2), (std::vector<double>{0.1, 0.2}));
    EXPECT_EQ(resampleWave({10, 90}, 4), (std::vector<double>{0.1, 0.1, 0.9, 0.9}));
    // The two levels 0.25 and 1: 32 bars of 50, then 32 of 100.
    const QList<int> two = waveformFromLevels({0.25, 1.0});
    EXPECT_EQ(two.mid(0, 32), QList<int>(32, 50));
    EXPECT_EQ(two.mid(32), QList<int>(32, 100));
}

TEST(VoiceLevelsTest, LiveLevelsAndTimeText) {
    const std::vector<double> live = liveWaveformLevels({0.5, 0.7}, 4);
    // The newest levels stay at the right end: too few are padded on the left, too many lose the
    // oldest.
    EXPECT_EQ(live, (std::vector<double>{kLiveMinLevel, kLiveMinLevel, 0.5, 0.7}));
    EXPECT_EQ(liveWaveformLevels({0.1, 0.2, 0.3}, 2), (std::vector<double>{0.2, 0.3}));

    using framework::Duration;
    // Parts of a second are cut off, not rounded, and minutes run on past 60 instead of turning
    // into hours.
    const struct {
        qint64 ms;
        const char *text;
    } times[] = {{0, "0:00"}, {7000, "0:07"}, {59900, "0:59"}, {60000, "1:00"}, {65000, "1:05"},
                 {750000, "12:30"}, {61 * 60000, "61:00"}};
    for (const auto &t : times) EXPECT_EQ(fmtVoice(Duration(t.ms)), QString::fromLatin1(t.text)) << t.ms;
}

TEST(AudioHeardTest, KeptAcrossQuitAndReopenWithTheNewestCapped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    platform::Preferences::useFile(file);
    AudioHeard &heard = AudioHeard::I();
    heard.resetForTesting();
    QSignalSpy changed(&heard, &AudioHeard::changed);
    // An optional holding false is itself true in a condition, so the checks compare with a full
    // optional<bool>.
    EXPECT_EQ(heard.heard(7), std::optional<bool>(false));
    heard.markHeard(7);
    heard.markHeard(7);
    heard.markHeard(0);
    heard.markHeard(-3);
    EXPECT_EQ(changed.count(), 1) << "a new id notifies once; repeats and ids of 0 or less do nothing";
    // Quit with 5000 ids stored (7 among them, the oldest), reopen, hear one more.
    heard.resetForTesting();
    QStringList full{QStringLiteral("7")};
    // Adds kMaxStored - 1 ids after the 7, so the list is exactly full and one more id has to push
    // one out.
    for (qint64 id = 100; id < 100 + AudioHeard::kMaxStored - 1; ++id) full << QString::number(id);
    platform::Preferences::I().setStringList(QStringLiteral("zelto_audio_heard_v1"), full);
    platform::Preferences::useFile(QString());
    platform::Preferences::useFile(file);
    EXPECT_EQ(heard.heard(7), std::optional<bool>(true)) << "read back after reopening";
    heard.markHeard(90000);
    EXPECT_EQ(heard.heard(7), std::optional<bool>(true)) << "the set in memory is not trimmed";
    const QStringList stored = platform::Preferences::I().getStringList(QStringLiteral("zelto_audio_heard_v1")).value_or(QStringList{});
    ASSERT_EQ(stored.size(), AudioHeard::kMaxStored);
    EXPECT_EQ(stored.first(), QStringLiteral("100")) << "the oldest id fell off the stored list";
    EXPECT_EQ(stored.last(), QStringLiteral("90000"));
    // Forgets the set in memory, so the next answers come from the trimmed list and 7 is no longer
    // known.
    heard.resetForTesting();
    EXPECT_EQ(heard.heard(7), std::optional<bool>(false));
    EXPECT_EQ(heard.heard(90000), std::optional<bool>(true));

    // A set stored by an earlier build under the old key is still read, skipping what does not parse.
    heard.resetForTesting();
    platform::Preferences::I().remove(QStringLiteral("zelto_audio_heard_v1"));
    platform::Preferences::I().setStringList(QStringLiteral("audio_heard_ids"), {QStringLiteral("42"), QStringLiteral("x")});
    EXPECT_EQ(heard.heard(42), std::optional<bool>(true));
    // Lets go of the file before QTemporaryDir deletes its folder at the end of the test.
    heard.resetForTesting();
    platform::Preferences::useFile(QString());
}

} // namespace
} // namespace zelto::test
