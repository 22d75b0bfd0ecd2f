#include "framework/clock.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class ClockTest : public testing_support::FakeClockTest {};

TEST_F(ClockTest, SleepResumesExactlyWhenFakeTimePasses) {
    bool woke = false;
    auto sleeper = [&]() -> QCoro::Task<void> {
        co_await framework::sleepFor(1500ms);
        woke = true;
    };
    framework::detach(sleeper());
    advance(1499ms);
    EXPECT_FALSE(woke);
    advance(1ms);
    EXPECT_TRUE(woke);
}

} // namespace
