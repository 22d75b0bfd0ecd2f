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

} // namespace
