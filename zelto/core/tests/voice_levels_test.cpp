#include "zelto/core/voice_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelto::test {
namespace {

TEST(VoiceLevelsTest, LevelFromDb) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double db;
        double level;
    } cases[] = {{-inf, 0}, {std::nan(""), 0}, {-80, 0}, {-50, 0}, {-25, 0.5}, {-10, 0.8}, {0, 1}, {6, 1}, {inf, 1}};
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(levelFromDb(c.db), c.level) << c.db;
}

TEST(VoiceLevelsTest, WaveformFromLevels) {
    EXPECT_TRUE(waveformFromLevels({}).isEmpty());
    EXPECT_EQ(waveformFromLevels(std::vector<double>(10, 0.0)), QList<int>(64, 4)) << "silence";
    // Fewer levels than bars: each slice takes at least one level.
    const QList<int> three = waveformFromLevels({0.25, 1.0, 0.0});
    ASSERT_EQ(three.size(), 64);
    EXPECT_EQ(three[0], 50);   // sqrt(0.25) of the highest
    EXPECT_EQ(three[22], 100);
    EXPECT_EQ(three[63], 4);   // 0 is raised to the floor
    // 128 levels: pairs, the peak of each pair.
    std::vector<double> pairs(128, 0.0);
    for (int i = 0; i < 128; ++i) pairs[i] = (i % 2) ? 0.64 : 0.01;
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
    const struct {
        double width;
        int bars;
    } counts[] = {{0, 8}, {38, 8}, {40, 8}, {43, 9}, {160, 32}, {198, 40}, {236, 47},
                  {std::numeric_limits<double>::infinity(), 32}};
    for (const auto &c : counts) EXPECT_EQ(waveformBarCount(c.width), c.bars) << c.width;

    EXPECT_EQ(resampleBars({}, 5), std::vector<double>(5, kNoBarsLevel));
    EXPECT_EQ(resampleBars({10, 90, 20, 40}, 2), (std::vector<double>{0.9, 0.4}));
    EXPECT_EQ(resampleBars({10, 90}, 4), (std::vector<double>{0.1, 0.1, 0.9, 0.9}));
}

TEST(VoiceLevelsTest, LiveLevelsAndTimeText) {
    const std::vector<double> live = liveWaveformLevels({0.5, 0.7}, 4);
    EXPECT_EQ(live, (std::vector<double>{kLiveMinLevel, kLiveMinLevel, 0.5, 0.7}));
    EXPECT_EQ(liveWaveformLevels({0.1, 0.2, 0.3}, 2), (std::vector<double>{0.2, 0.3}));

    using framework::Duration;
    const struct {
        qint64 ms;
        const char *text;
    } times[] = {{0, "0:00"}, {7000, "0:07"}, {59900, "0:59"}, {60000, "1:00"}, {65000, "1:05"},
                 {750000, "12:30"}, {61 * 60000, "61:00"}};
    for (const auto &t : times) EXPECT_EQ(fmtVoice(Duration(t.ms)), QString::fromLatin1(t.text)) << t.ms;
}

} // namespace
} // namespace zelto::test
