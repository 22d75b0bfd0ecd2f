/*
 * Runs coroutines inside a TaskScope on a fake clock and checks how they end when the scope stops,
 * its owner is destroyed or they throw. The Poller is the sample owner: its loop sleeps, fetches
 * and stores an answer, asking its token after each wait whether it may go on. The fixture
 * collects errors that tasks leave uncaught. Time moves only through advance(), so the tests can
 * stop the loop at an exact point of its cycle.
 */
#include "framework/clock.h"
#include "framework/guard.h"
#include "framework/task_scope.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// A service that polls every 100 ms, in the shape the header recommends: its
// loop touches `this` after each await, trusting its token.
class Poller {
public:
    explicit Poller(int *log) : log_(log) {}
    void start() {
        // The loop gets its token by value, so the copy lives in the coroutine and can still be
        // asked after the Poller is gone.
        auto loop = pollLoop(scope_.token());
        scope_.start(std::move(loop), QStringLiteral("poll"));
    }
    void stop() { scope_.stop(); }
    int ticks = 0;
    framework::TaskScope &scope() { return scope_; }

private:
    // Static, so a fetch still under way when the Poller is destroyed has no `this` to touch.
    static QCoro::Task<int> fetch(int value) {
        co_await framework::sleepFor(30ms);
        co_return value;
    }
    QCoro::Task<void> pollLoop(framework::ScopeToken scope) {
        // A false answer means the scope has stopped; the loop then ends without touching a
        // member.
        while (co_await scope.sleepFor(100ms)) {
            ++ticks;
            auto request = fetch(ticks);
            // Yields an empty optional if the scope stopped during the fetch, and the loop returns
            // before it writes through log_.
            const std::optional<int> answer = co_await framework::guarded(scope, std::move(request));
            if (!answer) co_return;
            *log_ = *answer;
        }
    }
    int *log_;
    framework::TaskScope scope_;  // last member: stops before the others go
};

class TaskScopeTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        framework::setErrorSink([this](std::exception_ptr e, const QString &task) {
            errors << task + ": " + framework::describeError(e);
        });
    }
    void TearDown() override {
        // The sink captures the fixture, so it has to be taken out before the fixture is
        // destroyed.
        framework::setErrorSink({});
        FakeClockTest::TearDown();
    }
    QStringList errors;
};

TEST_F(TaskScopeTest, StopWakesASleepingLoopWhichEndsWithoutRunningItsBody) {
    int last = 0;
    Poller poller(&last);
    poller.start();
    // A cycle takes 130 ms, 100 asleep and 30 fetching: the answers come at 130 and 260 ms. At 300
    // ms the loop is in its third sleep, due at 360, hence one task and one pending wake-up.
    advance(260ms);  // two polls answered
    EXPECT_EQ(poller.ticks, 2);
    EXPECT_EQ(last, 2);
    advance(40ms);  // the third sleep is under way
    EXPECT_EQ(poller.scope().runningCount(), 1u);
    EXPECT_EQ(clock.pendingCount(), 1u);

    poller.stop();
    EXPECT_EQ(clock.pendingCount(), 0u);  // its wake-up is cancelled at once
    testing_support::pumpEvents();
    EXPECT_EQ(poller.scope().runningCount(), 0u);
    advance(1000ms);
    EXPECT_EQ(poller.ticks, 2);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TaskScopeTest, StopDuringAGuardedAwaitEndsTheLoopWhenTheAwaitedTaskEnds) {
    int last = 0;
    Poller poller(&last);
    poller.start();
    advance(110ms);  // the first fetch is under way
    EXPECT_EQ(poller.ticks, 1);
    // Stopped at 110 ms, inside the fetch that runs from 100 to 130. Stopping does not cut the
    // fetch short; the loop ends once it finishes, and `last` stays 0 where an accepted answer
    // would make it 1.
    poller.stop();
    advance(30ms);
    EXPECT_EQ(last, 0);  // the answer came, the loop did not take it
    EXPECT_EQ(poller.scope().runningCount(), 0u);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(TaskScopeTest, DestroyingTheOwnerMidLoopNeverResumesIntoIt) {
    int last = 0;
    for (const auto wait : {std::chrono::milliseconds(50), std::chrono::milliseconds(110)}) {  // asleep, fetching
        auto poller = std::make_unique<Poller>(&last);
        poller->start();
        advance(wait);
        poller.reset();  // a resumed loop would write into freed memory here
        advance(500ms);
        EXPECT_EQ(last, 0) << wait.count();
        EXPECT_EQ(clock.pendingCount(), 0u) << wait.count();
    }
}

TEST_F(TaskScopeTest, AStoppedScopeStartsAfreshWhileOldTokensStayDead) {
    framework::TaskScope scope;
    const framework::ScopeToken first = scope.token();
    EXPECT_TRUE(first.alive());
    // stop() kills the tokens handed out so far, while a token taken afterwards is alive. A
    // default-made token belongs to no scope and counts as dead.
    scope.stop();
    EXPECT_FALSE(first.alive());
    EXPECT_TRUE(scope.token().alive());
    EXPECT_FALSE(framework::ScopeToken().alive());

    std::vector<bool> woke;
    // Captures nothing and takes all it needs as parameters, which are copied into the coroutine
    // and stay valid across its sleep.
    auto sleeper = [](framework::ScopeToken token, std::chrono::milliseconds d,
                      std::vector<bool> *out) -> QCoro::Task<void> { out->push_back(co_await token.sleepFor(d)); };
    scope.start(sleeper(first, 10ms, &woke));           // already stopped: false at once
    scope.start(sleeper(scope.token(), 0ms, &woke));    // no wait: true at once
    scope.start(sleeper(scope.token(), 10ms, &woke));
    EXPECT_EQ(woke, (std::vector<bool>{false, true}));
    advance(10ms);
    EXPECT_EQ(woke, (std::vector<bool>{false, true, true}));
}

TEST_F(TaskScopeTest, ErrorOfAScopeTaskReachesTheSinkUnderItsName) {
    framework::TaskScope scope;
    auto failing = []() -> QCoro::Task<void> {
        co_await framework::sleepFor(5ms);
        throw std::runtime_error("socket closed");
    };
    // The name given here is what the sink receives with the exception, giving "receive: socket
    // closed". A task that failed also leaves the running count.
    scope.start(failing(), QStringLiteral("receive"));
    advance(5ms);
    EXPECT_EQ(errors, QStringList{"receive: socket closed"});
    EXPECT_EQ(scope.runningCount(), 0u);
}

} // namespace
