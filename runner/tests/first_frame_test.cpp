#include "runner/first_frame.h"

#include "framework/app_host.h"
#include "framework/clock.h"
#include "testing/fixtures.h"

#include <QSignalSpy>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

namespace {

TEST(FirstFrameTest, ReportsOnceAfterTheFirstExposedWindowAndNotBefore) {
    runner::FirstFrameWatcher watcher;
    QSignalSpy spy(&watcher, &runner::FirstFrameWatcher::firstFrame);
    QWidget hidden;
    hidden.resize(200, 100);
    testing_support::pumpEvents();
    EXPECT_EQ(spy.count(), 0);  // a window never shown gives no frame

    QWidget first;
    first.resize(200, 100);
    first.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return spy.count() > 0; }));
    QWidget second;
    second.resize(200, 100);
    second.show();
    first.hide();
    first.show();
    testing_support::pumpEvents();
    EXPECT_EQ(spy.count(), 1);
}

// A window whose root view still waits for its content gives no frame; the
// first paint once the content is there does.
TEST(FirstFrameTest, AFramePaintedWhileTheContentIsPendingDoesNotCount) {
    runner::FirstFrameWatcher watcher;
    QSignalSpy spy(&watcher, &runner::FirstFrameWatcher::firstFrame);
    framework::AppHost::I().setContentPending(true);
    QWidget window;
    window.resize(200, 100);
    window.show();
    testing_support::pumpEvents();
    window.update();
    testing_support::pumpEvents();
    EXPECT_EQ(spy.count(), 0);

    framework::AppHost::I().setContentPending(false);
    window.update();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return spy.count() > 0; }));
    window.update();
    testing_support::pumpEvents();
    EXPECT_EQ(spy.count(), 1);
}

// What the application leaves for after the first frame runs at that frame,
// or, for a window that shows none (kept in the tray), after the limit.
TEST(FirstFrameTest, WorkLeftForAfterTheFrameRunsAtTheFrameOrAfterTheLimit) {
    framework::FakeClock clock;
    framework::Clock::install(&clock);
    framework::AppHost &host = framework::AppHost::I();
    int ran = 0;
    {
        std::unique_ptr<runner::FirstFrameWatcher> watcher(runner::installFirstFrameReport());
        host.afterFirstFrame([&] { ++ran; });
        QWidget window;
        window.resize(200, 100);
        testing_support::pumpEvents();
        EXPECT_EQ(ran, 0);
        window.show();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return ran == 1; }));
        clock.advance(runner::kFirstFrameWaitLimit);
        EXPECT_EQ(ran, 1);
    }
    host.reset();
    {
        std::unique_ptr<runner::FirstFrameWatcher> watcher(runner::installFirstFrameReport());
        host.afterFirstFrame([&] { ++ran; });
        clock.advance(runner::kFirstFrameWaitLimit - std::chrono::milliseconds(1));
        testing_support::pumpEvents();
        EXPECT_EQ(ran, 1);
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(ran, 2);
    }
    host.reset();
    framework::Clock::install(nullptr);
}

} // namespace
