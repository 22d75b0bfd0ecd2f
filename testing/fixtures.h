#pragma once
// Shared fixtures: a FakeClock installed for the test, and helpers to drive
// coroutines and the event loop from a test body.

#include "framework/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace testing_support {

// Runs the event loop until `done()` holds or `timeout` (real time) passes.
// The limit is generous on purpose: it only ends a test that would hang, and
// a loaded machine must never reach it.
inline bool pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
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
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace detail {
template <typename T>
struct AwaitState {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<void> awaitInto(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->value = true;
        } else {
            state->value.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}
} // namespace detail

// Awaits a task from a plain test body, running the event loop meanwhile.
// An exception of the task is rethrown here; a task still running after
// `timeout` (real time) fails with std::runtime_error instead of hanging.
template <typename T>
T await(QCoro::Task<T> &&task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto state = std::make_shared<detail::AwaitState<T>>();
    auto runner = detail::awaitInto<T>(std::move(task), state);
    if (!pumpUntil([&] { return state->done; }, timeout))
        throw std::runtime_error("task did not finish in time");
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// A task started from a test body and finished later by events and the clock;
// the test checks done() and value() when it chooses.
template <typename T>
struct Running {
    std::shared_ptr<detail::AwaitState<T>> state;
    QCoro::Task<void> runner;
    bool done() const { return state->done; }
    // The task's failure, if it failed.
    std::exception_ptr error() const { return state->error; }
    // The result; rethrows the task's failure. Only for tasks with a result.
    template <typename U = T>
        requires(!std::is_void_v<U>)
    U &value() {
        if (state->error) std::rethrow_exception(state->error);
        return *state->value;
    }
};

template <typename T>
Running<T> start(QCoro::Task<T> &&task) {
    auto state = std::make_shared<detail::AwaitState<T>>();
    auto runner = detail::awaitInto<T>(std::move(task), state);
    return {state, std::move(runner)};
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
