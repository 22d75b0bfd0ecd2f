/*
 * Tests the clock, the sleeps and the timers built on it, almost wholly in fake time: a test
 * schedules something, advances the clock by hand and compares what ran and when. Time stands
 * still between advances, so limits can be checked to the millisecond, as in 1499 ms asleep and
 * 1500 ms awake. The last two tests do without the fixture: one lets a timer outlive its fake
 * clock, the other runs on real time and the event loop.
 */
#include "framework/clock.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using framework::Duration;

namespace {

class ClockTest : public testing_support::FakeClockTest {
protected:
    // Milliseconds since the test started, as the fake clock sees it.
    long long elapsed() const {
        return std::chrono::duration_cast<Duration>(clock.steadyNow() - start_).count();
    }
    // Read while the fixture is being constructed; the base class, and with it the clock, is
    // already there.
    framework::TimePoint start_ = clock.steadyNow();
};

class TimerTest : public ClockTest {};

// A coroutine whose frame the test destroys by hand while it is suspended.
struct ManualCoroutine {
    struct promise_type {
        ManualCoroutine get_return_object() {
            return ManualCoroutine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        // The body runs within the call up to its first real suspension, so a sleep that does not
        // suspend has finished when the call returns.
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Keeps the finished frame in place until the destructor destroys it. If the coroutine ran
        // off its end here, the frame would free itself and handle would dangle.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    explicit ManualCoroutine(std::coroutine_handle<promise_type> h) : handle(h) {}
    // Empties the source, so that only one object destroys the frame.
    ManualCoroutine(ManualCoroutine &&o) noexcept : handle(std::exchange(o.handle, {})) {}
    ~ManualCoroutine() {
        if (handle) handle.destroy();
    }
    std::coroutine_handle<promise_type> handle;
};

ManualCoroutine sleepThenSet(Duration d, bool *woke) {
    co_await framework::sleepFor(d);
    *woke = true;
}

TEST_F(ClockTest, DueCallbacksFireInDeadlineOrderTiesInSchedulingOrder) {
    struct Shot {
        const char *name;
        Duration delay;
    };
    // "late" is due 1 ms after the advance ends, so it must be the one callback left, with 1 ms to
    // go. "b3" comes last in the list but ties with "b1" and "b2" at 200.
    const std::vector<Shot> shots = {{"c", 300ms}, {"a", 100ms}, {"b1", 200ms}, {"b2", 200ms}, {"late", 1001ms}, {"b3", 200ms}};
    std::vector<std::string> fired;
    std::vector<long long> at;
    for (const auto &s : shots)
        clock.schedule(s.delay, [&, name = std::string(s.name)] {
            fired.push_back(name);
            // Reads the time from inside the callback: the clock must stand at each deadline as it
            // fires, not already at the end of the advance.
            at.push_back(elapsed());
        });

    advance(1000ms);

    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b1", "b2", "b3", "c"}));
    EXPECT_EQ(at, (std::vector<long long>{100, 200, 200, 200, 300}));
    EXPECT_EQ(elapsed(), 1000);
    EXPECT_EQ(clock.pendingCount(), 1u);
    EXPECT_EQ(clock.nextDue(), 1ms);
}

TEST_F(ClockTest, CancelledCallbacksNeverFire) {
    int fired = 0;
    const auto early = clock.schedule(100ms, [&] { ++fired; });
    // Declared ahead because the cancelling callback must be scheduled first to win the tie,
    // before the id it cancels exists. It captures the variable by reference and reads it only
    // when it runs.
    framework::Clock::TimerId sameInstant = 0;
    // Cancelled by a callback due at the same instant, before its own turn.
    clock.schedule(200ms, [&] { clock.cancel(sameInstant); });
    sameInstant = clock.schedule(200ms, [&] { ++fired; });
    clock.cancel(early);
    clock.cancel(early);      // twice: ignored
    clock.cancel(987654321);  // unknown: ignored

    advance(1s);

    EXPECT_EQ(fired, 0);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(ClockTest, CallbacksScheduledFromCallbacksFireWithinTheSameAdvance) {
    std::vector<std::pair<std::string, long long>> fired;
    // Runs at 100, so its delays give 100, 150 and 1050. The first goes behind "tie", which was
    // scheduled earlier for the same instant; the last falls beyond the 1000 of this advance.
    clock.schedule(100ms, [&] {
        fired.emplace_back("first", elapsed());
        clock.schedule(0ms, [&] { fired.emplace_back("now", elapsed()); });
        clock.schedule(50ms, [&] { fired.emplace_back("inside", elapsed()); });
        clock.schedule(950ms, [&] { fired.emplace_back("outside", elapsed()); });
    });
    clock.schedule(100ms, [&] { fired.emplace_back("tie", elapsed()); });

    advance(1s);

    using P = std::pair<std::string, long long>;
    EXPECT_EQ(fired, (std::vector<P>{{"first", 100}, {"tie", 100}, {"now", 100}, {"inside", 150}}));
    advance(50ms);
    EXPECT_EQ(fired.back(), (P{"outside", 1050}));
}

TEST_F(ClockTest, AdvanceByZeroRunsWhatIsDueNow) {
    bool fired = false;
    clock.schedule(0ms, [&] { fired = true; });
    EXPECT_FALSE(fired);  // never synchronously inside schedule()
    advance(0ms);
    EXPECT_TRUE(fired);
}

TEST_F(ClockTest, WallClockFollowsSteadyTimeAndSetWallMovesOnlyTheWall) {
    const auto wall0 = clock.wallMicros();
    advance(1500ms);
    EXPECT_EQ(clock.wallMicros() - wall0, 1'500'000);
    // Dividing first is exact enough: whole milliseconds are added, so the cut-off microseconds do
    // not change the result.
    EXPECT_EQ(clock.wallNow().toMSecsSinceEpoch(), wall0 / 1000 + 1500);

    const QDateTime moved(QDate(2030, 5, 1), QTime(8, 0), Qt::UTC);
    clock.setWall(moved);
    EXPECT_EQ(clock.wallNow(), moved);
    EXPECT_EQ(elapsed(), 1500);
    EXPECT_EQ(framework::Clock::I().now(), clock.steadyNow());
}

TEST_F(ClockTest, SleepResumesExactlyWhenFakeTimePasses) {
    bool woke = false;
    // Takes the flag as a parameter, which is copied into the coroutine's frame; a capture would
    // stay in the lambda object and be valid only as long as that object.
    auto sleeper = [](bool *woke) -> QCoro::Task<void> {
        co_await framework::sleepFor(1500ms);
        *woke = true;
    };
    framework::detach(sleeper(&woke));
    advance(1499ms);
    EXPECT_FALSE(woke);
    advance(1ms);
    EXPECT_TRUE(woke);
}

TEST_F(ClockTest, SleepOfZeroOrLessDoesNotSuspend) {
    bool woke = false;
    ManualCoroutine zero = sleepThenSet(0ms, &woke);
    EXPECT_TRUE(woke);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(ClockTest, DestroyingASleepingCoroutineCancelsItsWakeUp) {
    bool woke = false;
    {
        ManualCoroutine sleeping = sleepThenSet(1s, &woke);
        EXPECT_EQ(clock.pendingCount(), 1u);
    }
    EXPECT_EQ(clock.pendingCount(), 0u);
    advance(5s);  // would resume a destroyed frame
    EXPECT_FALSE(woke);
}

TEST_F(TimerTest, OneShotFiresOnceAtItsInterval) {
    int fired = 0;
    framework::Timer timer([&] { ++fired; });
    timer.start(250ms);
    EXPECT_TRUE(timer.isActive());
    advance(249ms);
    EXPECT_EQ(fired, 0);
    advance(1ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isActive());
    advance(10s);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, RestartPushesTheDeadlineBackAndStopCancels) {
    std::vector<long long> at;
    framework::Timer timer([&] { at.push_back(elapsed()); });
    timer.start(300ms);
    advance(200ms);
    timer.start(300ms);  // now due at 500
    advance(299ms);
    EXPECT_TRUE(at.empty());
    advance(1ms);
    EXPECT_EQ(at, (std::vector<long long>{500}));

    timer.start(100ms);
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    advance(1s);
    EXPECT_EQ(at.size(), 1u);
}

TEST_F(TimerTest, RepeatingKeepsItsCadenceUntilStoppedFromItsCallback) {
    std::vector<long long> at;
    framework::Timer timer;
    timer.setCallback([&] {
        at.push_back(elapsed());
        // Stops at the fourth shot, at 1000; the 2 s advance has room for eight, so the stop is
        // what ends the series.
        if (at.size() == 4) timer.stop();
    });
    timer.start(250ms, true);
    advance(2s);
    EXPECT_EQ(at, (std::vector<long long>{250, 500, 750, 1000}));
    EXPECT_FALSE(timer.isActive());
}

TEST_F(TimerTest, RepeatingWithZeroIntervalRunsOncePerMillisecond) {
    int fired = 0;
    framework::Timer timer([&] { ++fired; });
    // If a zero interval came due again at the same instant, advance() would never get past it.
    // One shot per millisecond gives five in 5 ms.
    timer.start(0ms, true);
    advance(5ms);  // must return
    EXPECT_EQ(fired, 5);
}

TEST_F(TimerTest, CallbackMayRestartOrDestroyItsTimer) {
    std::vector<long long> at;
    framework::Timer restarting;
    restarting.setCallback([&] {
        at.push_back(elapsed());
        if (at.size() < 3) restarting.start(100ms);
    });
    restarting.start(100ms);

    auto doomed = std::make_unique<framework::Timer>();
    int doomedFired = 0;
    doomed->setCallback([&] {
        ++doomedFired;
        // Destroys the timer while its own callback is running. It was repeating, so a single shot
        // also shows that it was not armed again.
        doomed.reset();
    });
    doomed->start(50ms, true);

    advance(1s);
    EXPECT_EQ(at, (std::vector<long long>{100, 200, 300}));
    EXPECT_EQ(doomedFired, 1);
    EXPECT_FALSE(doomed);
}

TEST(TimerLifetimeTest, TimerOutlivingItsFakeClockStopsSafely) {
    framework::Timer timer([] {});
    {
        framework::FakeClock fake;
        framework::Clock::install(&fake);
        timer.start(1s);
        // Must come before the block ends, or the installed clock would be a destroyed object.
        framework::Clock::install(nullptr);
    }
    timer.stop();  // its clock is gone: nothing to cancel, no crash
    EXPECT_FALSE(timer.isActive());
}

TEST(ClockSystemTest, RealTimerAndSleepRunOnTheEventLoop) {
    bool fired = false;
    framework::Timer timer([&] { fired = true; });
    timer.start(1ms);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return fired; }));

    const auto before = framework::Clock::I().now();
    testing_support::await([]() -> QCoro::Task<void> { co_await framework::sleepFor(20ms); }());
    // Only a lower bound: on a busy machine real time may run well past 20 ms.
    EXPECT_GE(framework::Clock::I().now() - before, 20ms);
}

} // namespace
