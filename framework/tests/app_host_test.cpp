/*
 * Drives the one AppHost of the process through its root view, the arguments handed to it and the
 * work it holds back for the first frame. The tests share that object and the fixture resets it
 * after each of them, so a test must leave nothing in it that has to outlive its own locals.
 */
#include "framework/app_host.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>

namespace {

class AppHostTest : public ::testing::Test {
protected:
    void TearDown() override { framework::AppHost::I().reset(); }
    framework::AppHost &host = framework::AppHost::I();
};

TEST_F(AppHostTest, RootViewWaitsForTheWindowAndIsReplacedWhole) {
    host.setRootView(std::make_unique<QLabel>(QStringLiteral("first")));
    // QPointer turns null when its widget is destroyed, which is how the deletion of the old view
    // is seen further down.
    QPointer<QWidget> first = host.rootView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), nullptr);

    QWidget window;
    host.registerWindow(&window);
    EXPECT_EQ(first->parentWidget(), &window);

    host.setRootView(std::make_unique<QLabel>(QStringLiteral("second")));
    EXPECT_TRUE(first.isNull());  // the old root view is gone, not left behind
    ASSERT_NE(host.rootView(), nullptr);
    EXPECT_EQ(host.rootView()->parentWidget(), &window);
    // One item: the layout has dropped the old view's entry too.
    EXPECT_EQ(window.layout()->count(), 1);
}

TEST_F(AppHostTest, HandedOverArgumentsReachListenersOnTheNextTurn) {
    std::vector<QStringList> got;
    auto sub = host.handedOverArguments().listen([&](const QStringList &a) { got.push_back(a); });
    host.handOverArguments({QStringLiteral("zelto://x")});
    EXPECT_TRUE(got.empty());
    testing_support::pumpEvents();
    EXPECT_EQ(got, (std::vector<QStringList>{{QStringLiteral("zelto://x")}}));
}

// Without a program that watches for the first frame the work runs at once;
// with one, it waits for the frame, keeps its order and runs once.
TEST_F(AppHostTest, WorkAfterTheFirstFrameWaitsOnlyWhenTheFrameIsWatched) {
    QStringList ran;
    host.afterFirstFrame([&] { ran << QStringLiteral("unwatched"); });
    EXPECT_EQ(ran, QStringList{QStringLiteral("unwatched")});

    host.reset();
    ran.clear();
    host.expectFirstFrame();
    host.afterFirstFrame([&] { ran << QStringLiteral("first"); });
    host.afterFirstFrame([&] {
        ran << QStringLiteral("second");
        // Queued while the queue is being run: it still runs in the same firstFrameShown(), behind
        // the work already waiting.
        host.afterFirstFrame([&] { ran << QStringLiteral("added"); });
    });
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(host.firstFrameWaiting());
    host.firstFrameShown();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("added")}));
    host.firstFrameShown();
    EXPECT_EQ(ran.size(), 3);
    // After the frame nothing is held back, so this runs inside the call.
    host.afterFirstFrame([&] { ran << QStringLiteral("late"); });
    EXPECT_EQ(ran.last(), QStringLiteral("late"));
}

} // namespace
