#include "orvane_sales_design_tv/ai_kit/ai_frame_clock.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane_sales_design_tv {
namespace {

using namespace std::chrono_literals;

// A frame clock on the FakeClock. `manual()` starts it with a ticker too slow
// to fire, so the test ticks it by hand after moving the clock.
class AiFrameClockTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        frames = std::make_unique<AiFrameClock>();
        QObject::connect(frames.get(), &AiFrameClock::changed, [this] { steps.push_back(frames->dt); });
    }
    void TearDown() override {
        frames.reset();
        FakeClockTest::TearDown();
    }
    void manual() { frames->startVsync(nullptr, std::chrono::hours(1)); }
    // Moves the clock to `ms` since the start and ticks.
    void tickAt(std::int64_t ms) {
        clock.advance(std::chrono::milliseconds(ms - elapsed));
        elapsed = ms;
        frames->_tick();
    }
    // `n` frames, each with these timings in microseconds.
    void drawn(int n, std::int64_t buildUs, std::int64_t rasterUs) {
        std::vector<AiFrameTiming> batch(static_cast<std::size_t>(n), AiFrameTiming{0, buildUs, 100, 100 + rasterUs});
        frames->_timings(batch);
    }

    std::unique_ptr<AiFrameClock> frames;
    std::vector<double> steps;  // dt at each notification
    std::int64_t elapsed = 0;
};

TEST_F(AiFrameClockTest, StepsAreHeldBetweenOneFrameAndATenthOfASecond) {
    manual();
    struct Tick {
        std::int64_t atMs;
        double dt;
        const char *what;
    };
    const Tick ticks[] = {
        {16, 0.016, "one frame"},
        {21, 0.015, "too soon: one minimum step"},
        {521, 0.1, "a stall of 0.5 s gives one step of 0.1 s"},
        {538, 0.017, "the next frame is a frame again"},
    };
    double t = 0;
    for (const Tick &tick : ticks) {
        tickAt(tick.atMs);
        t += tick.dt;
        EXPECT_NEAR(frames->dt, tick.dt, 1e-9) << tick.what;
        EXPECT_NEAR(frames->t, t, 1e-9) << tick.what;
    }
    EXPECT_EQ(steps.size(), 4u);
    // The window counted the stall whole and the early tick as a minimum step:
    // 16 + 15 + 500 + 17 ms. Closing it after 5 s shows the window's length.
    frames->_timings({AiFrameTiming{}});
    tickAt(538 + 4452);  // 548 ms counted so far, and 4452 more: 5 s
    EXPECT_NEAR(frames->fps, 1e6 * 1 / 5000000.0, 1e-9);
}

TEST_F(AiFrameClockTest, TheTickerIsGatedAtFifteenMilliseconds) {
    struct Display {
        framework::Duration interval;
        int ticksInASecond;
        double step;
    };
    // 60 Hz ticks every frame; faster displays never tick the office faster
    // than every 15 ms.
    for (const Display &d : {Display{16ms, 62, 0.016}, Display{5ms, 66, 0.015}, Display{7ms, 47, 0.021}}) {
        SCOPED_TRACE(d.interval.count());
        frames = std::make_unique<AiFrameClock>();
        int ticks = 0;
        std::vector<double> dts;
        QObject::connect(frames.get(), &AiFrameClock::changed, [&] {
            ++ticks;
            dts.push_back(frames->dt);
        });
        frames->startVsync(nullptr, d.interval);
        advance(1000ms);
        EXPECT_EQ(ticks, d.ticksInASecond);
        for (double dt : dts)
            EXPECT_NEAR(dt, d.step, 1e-9);
        frames.reset();
        EXPECT_EQ(clock.pendingCount(), 0u);
    }
}

TEST_F(AiFrameClockTest, StartingTwiceMakesOneTicker) {
    frames->startVsync(nullptr);
    frames->startVsync(nullptr);
    EXPECT_EQ(clock.pendingCount(), 1u);
    advance(160ms);
    EXPECT_EQ(steps.size(), 10u);
}

TEST_F(AiFrameClockTest, APauseStopsTheTickerAndIsNotOneLongStep) {
    frames->startVsync(nullptr);
    advance(160ms);
    const double t = frames->t;
    frames->pause(true);
    EXPECT_FALSE(frames->tickerRunning());
    EXPECT_EQ(clock.pendingCount(), 0u);
    const std::size_t before = steps.size();
    advance(30s);
    frames->_tick();  // a stray tick while paused does nothing
    EXPECT_EQ(steps.size(), before);
    EXPECT_EQ(frames->t, t);
    frames->pause(false);
    EXPECT_TRUE(frames->tickerRunning());
    advance(16ms);
    ASSERT_EQ(steps.size(), before + 1);
    EXPECT_NEAR(frames->dt, 0.016, 1e-9);
    EXPECT_NEAR(frames->t, t + 0.016, 1e-9);
    // Resuming twice makes no second ticker.
    frames->pause(false);
    EXPECT_EQ(clock.pendingCount(), 1u);
}

TEST_F(AiFrameClockTest, PausedBeforeTheStartTheTickerWaitsForTheResume) {
    frames->pause(true);
    frames->startVsync(nullptr);
    advance(100ms);
    EXPECT_TRUE(steps.empty());
    frames->pause(false);
    advance(16ms);
    EXPECT_EQ(steps.size(), 1u);
    EXPECT_NEAR(frames->dt, 0.016, 1e-9);
}

TEST_F(AiFrameClockTest, WindowStatistics) {
    manual();
    // Frames reported before the start are not counted.
    AiFrameClock early;
    early._timings({AiFrameTiming{0, 5000, 0, 5000}});

    // Ten frames in the first window, built in 1 .. 10 ms and rastered in 2 .. 20 ms.
    std::vector<AiFrameTiming> batch;
    for (int i = 10; i >= 1; --i)
        batch.push_back(AiFrameTiming{1000, 1000 + i * 1000, 50, 50 + i * 2000});
    frames->_timings(batch);
    for (int ms = 100; ms < 5000; ms += 100)
        tickAt(ms);
    EXPECT_EQ(frames->fps, 0);  // the window is still open
    tickAt(5000);
    EXPECT_NEAR(frames->fps, 2.0, 1e-9);  // 10 frames in 5 s
    EXPECT_NEAR(frames->buildMs, 5.5, 1e-9);
    EXPECT_NEAR(frames->rasterMs, 11.0, 1e-9);
    EXPECT_EQ(frames->buildP50, 6);   // the sixth smallest
    EXPECT_EQ(frames->buildP90, 10);  // the tenth smallest
    EXPECT_EQ(frames->rasterP50, 12);
    EXPECT_EQ(frames->rasterP90, 20);

    // A window without frame timings gives zeros.
    tickAt(10000);
    for (double v : {frames->fps, frames->buildMs, frames->rasterMs, frames->buildP50, frames->buildP90,
                     frames->rasterP50, frames->rasterP90})
        EXPECT_EQ(v, 0);

    // Every frame counts in the means; the percentiles see the first 2000 only.
    drawn(2000, 1000, 1000);
    drawn(500, 100000, 1000);
    tickAt(15000);
    EXPECT_NEAR(frames->fps, 500.0, 1e-9);
    EXPECT_NEAR(frames->buildMs, (2000 * 1.0 + 500 * 100.0) / 2500, 1e-9);
    EXPECT_EQ(frames->buildP90, 1);
    EXPECT_EQ(frames->rasterP90, 1);
}

TEST_F(AiFrameClockTest, Percentiles) {
    struct Case {
        std::vector<double> values;
        double q;
        double expected;
    };
    const Case cases[] = {
        {{}, 0.5, 0},
        {{4}, 0.9, 4},
        {{9, 1, 8, 2, 7, 3, 6, 4, 5, 10}, 0.9, 10},
        {{9, 1, 8, 2, 7, 3, 6, 4, 5, 10}, 0.5, 6},
        {{9, 1, 8, 2, 7, 3, 6, 4, 5, 10}, 0.0, 1},
        {{3, 1, 2}, 1.0, 3},
        {{3, 1, 2}, 0.5, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AiFrameClock::_pct(c.values, c.q), c.expected) << c.values.size() << " at " << c.q;
}

TEST_F(AiFrameClockTest, DisposeStopsTheTickerForGood) {
    frames->startVsync(nullptr);
    advance(32ms);
    ASSERT_EQ(steps.size(), 2u);
    frames->dispose();
    EXPECT_FALSE(frames->tickerRunning());
    EXPECT_EQ(clock.pendingCount(), 0u);
    frames->pause(false);
    frames->startVsync(nullptr);
    drawn(3, 1000, 1000);
    advance(6s);
    frames->_tick();
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_EQ(frames->fps, 0);
}

TEST_F(AiFrameClockTest, TheTickerEndsWithItsProvider) {
    auto provider = std::make_unique<QObject>();
    frames->startVsync(provider.get());
    advance(16ms);
    EXPECT_EQ(steps.size(), 1u);
    provider.reset();
    advance(100ms);
    EXPECT_EQ(steps.size(), 1u);
    EXPECT_FALSE(frames->tickerRunning());
}

TEST_F(AiFrameClockTest, ListenersSeeTheUpdatedValues) {
    manual();
    std::vector<double> seenT;
    QObject::connect(frames.get(), &AiFrameClock::changed, [&] { seenT.push_back(frames->t); });
    tickAt(20);
    tickAt(40);
    ASSERT_EQ(seenT.size(), 2u);
    EXPECT_NEAR(seenT[0], 0.02, 1e-9);
    EXPECT_NEAR(seenT[1], 0.04, 1e-9);
}

} // namespace
} // namespace orvane_sales_design_tv
