#pragma once
// Shared fixtures: a FakeClock installed for the test, and helpers to drive
// coroutines and the event loop from a test body.

#include "framework/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <chrono>
#include <functional>

namespace testing_support {

// Runs the event loop until `done()` holds or `timeout` (real time) passes.
inline bool pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Processes the events already posted (one turn of the loop, plus what it posts).
inline void pumpEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Awaits a task from a plain test body, running the event loop meanwhile.
template <typename T>
T await(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}

class FakeClockTest : public ::testing::Test {
protected:
    void SetUp() override { framework::Clock::install(&clock); }
    void TearDown() override { framework::Clock::install(nullptr); }

    // Advances fake time and then lets the event loop deliver what that posted.
    void advance(std::chrono::milliseconds d) {
        clock.advance(d);
        pumpEvents();
    }

    framework::FakeClock clock;
};

} // namespace testing_support
