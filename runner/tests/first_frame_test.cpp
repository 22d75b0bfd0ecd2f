#include "runner/first_frame.h"

#include "framework/app_host.h"
#include "testing/fixtures.h"

#include <QSignalSpy>
#include <QWidget>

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

} // namespace
