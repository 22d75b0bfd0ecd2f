/*
 * Checks what becomes of an exception that escapes a detached task: it goes to the error sink,
 * whether thrown before or after the first suspension, with the task's name if the sink takes one.
 * The fixture installs a sink that collects the messages, and tests that need another replace it.
 * The sink is global, so it is cleared after each test.
 */
#include "framework/clock.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

class DetachTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        framework::setErrorSink([this](std::exception_ptr e) { errors.push_back(framework::describeError(e)); });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it must be gone before the fixture is.
        framework::setErrorSink({});
        FakeClockTest::TearDown();
    }
    QStringList errors;
};

QCoro::Task<int> failAfter(std::chrono::milliseconds d, const char *what) {
    // A delay of zero skips the await, so the exception is thrown before the task ever suspends.
    if (d.count() > 0) co_await framework::sleepFor(d);
    throw std::runtime_error(what);
    co_return 0;
}

TEST_F(DetachTest, ExceptionEscapingAfterASuspensionReachesTheSink) {
    framework::detach(failAfter(2s, "late failure"));
    advance(1999ms);
    EXPECT_TRUE(errors.isEmpty());
    advance(1ms);
    EXPECT_EQ(errors, QStringList{"late failure"});
}

TEST_F(DetachTest, ExceptionThrownBeforeTheFirstSuspensionReachesTheSink) {
    framework::detach(failAfter(0ms, "at once"));
    EXPECT_EQ(errors, QStringList{"at once"});
}

TEST_F(DetachTest, DetachedTaskKeepsRunningToItsEndWithoutReportingAnything) {
    int steps = 0;
    auto work = [](int *steps) -> QCoro::Task<void> {
        for (int i = 0; i < 3; ++i) {
            co_await framework::sleepFor(100ms);
            ++*steps;
        }
    };
    framework::detach(work(&steps));  // the task object itself is gone now
    // Steps fall at 100, 200 and 300: two by 250, the third 50 ms later.
    advance(250ms);
    EXPECT_EQ(steps, 2);
    advance(50ms);
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DetachTest, NonStandardExceptionsAndAFailingSinkAreContained) {
    auto throwsInt = []() -> QCoro::Task<void> {
        throw 42;
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself, before detach() had a task.
        co_return;
    };
    framework::detach(throwsInt());
    EXPECT_EQ(errors, QStringList{"unknown error"});

    framework::setErrorSink([](std::exception_ptr) { throw std::logic_error("sink broke"); });
    EXPECT_NO_THROW(framework::detach(failAfter(0ms, "x")));
}

TEST_F(DetachTest, NamedTaskTellsANameAwareSinkWhichTaskFailed) {
    QStringList named;
    framework::setErrorSink([&](std::exception_ptr e, const QString &task) {
        named << task + ": " + framework::describeError(e);
    });
    framework::detach(failAfter(10ms, "refresh failed"), QStringLiteral("refresh"));
    // Detached second but fails at once, so it is reported ahead of "refresh", which sleeps 10 ms
    // first. Having no name, it arrives with an empty one.
    framework::detach(failAfter(0ms, "anonymous"));
    advance(10ms);
    EXPECT_EQ(named, (QStringList{": anonymous", "refresh: refresh failed"}));
    EXPECT_TRUE(errors.isEmpty());  // the one-argument sink was replaced

    framework::setErrorSink([this](std::exception_ptr e) { errors.push_back(framework::describeError(e)); });
    // A sink with one argument still gets the error of a named task, just without the name.
    framework::detach(failAfter(0ms, "plain sink"), QStringLiteral("named"));
    EXPECT_EQ(errors, QStringList{"plain sink"});
}

} // namespace
