#pragma once
// One run of a task that several callers await together: the first caller
// starts it, later callers join it, and every one gets the same value or
// the same failure. The run keeps going when its callers stop waiting.
// A waiter whose coroutine is destroyed while it waits is simply dropped.

#include "framework/clock.h"
#include "framework/task.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace ormail_kit {

template <typename T>
class SharedRun {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

    struct Waiter;
    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<Waiter *> waiters;

        void finish() {
            done = true;
            while (!waiters.empty()) {
                Waiter *w = waiters.front();
                waiters.erase(waiters.begin());
                w->wake(true);
            }
        }
        void drop(Waiter *w) { std::erase(waiters, w); }
    };

    // Waits for the run, or for `limit` on the clock when one is given.
    struct Waiter {
        Waiter(std::shared_ptr<State> state, std::optional<framework::Duration> limit)
            : state_(std::move(state)), limit_(limit) {}
        // A copy waits on its own (the coroutine machinery may copy a waiter before it is awaited).
        Waiter(const Waiter &o) : state_(o.state_), limit_(o.limit_) {}
        Waiter &operator=(const Waiter &) = delete;
        ~Waiter() {
            state_->drop(this);
            cancelTimer();
        }
        bool await_ready() const noexcept { return state_->done; }
        void await_suspend(std::coroutine_handle<> h) {
            handle_ = h;
            state_->waiters.push_back(this);
            if (limit_) {
                clock_ = &framework::Clock::I();
                timer_ = clock_->schedule(*limit_, [this] {
                    timer_ = 0;
                    state_->drop(this);
                    wake(false);
                });
            }
        }
        bool await_resume() const noexcept { return state_->done; }
        void wake(bool) {
            cancelTimer();
            if (handle_) std::exchange(handle_, {}).resume();
        }
        void cancelTimer() {
            if (timer_ && framework::Clock::isLive(clock_)) clock_->cancel(timer_);
            timer_ = 0;
        }

        std::shared_ptr<State> state_;
        std::optional<framework::Duration> limit_;
        std::coroutine_handle<> handle_;
        framework::Clock *clock_ = nullptr;
        framework::Clock::TimerId timer_ = 0;
    };

    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State> state) {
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
        state->finish();
    }

    static QCoro::Task<T> waitOn(std::shared_ptr<State> state) {
        Waiter waiter(state, std::nullopt);
        co_await waiter;
        if (state->error) std::rethrow_exception(state->error);
        // A copy for each waiter (QCoro moves from an lvalue given to co_return).
        if constexpr (!std::is_void_v<T>) co_return T(*state->value);
    }

    static QCoro::Task<bool> waitAtMost(std::shared_ptr<State> state, framework::Duration limit) {
        Waiter waiter(state, limit);
        const bool done = co_await waiter;
        co_return done;
    }

public:
    SharedRun() = default;

    // Starts `task`; it runs to its end whoever waits for it.
    static SharedRun start(QCoro::Task<T> task) {
        SharedRun run;
        run.state_ = std::make_shared<State>();
        framework::detach(drive(std::move(task), run.state_));
        return run;
    }

    bool valid() const { return static_cast<bool>(state_); }
    bool done() const { return state_ && state_->done; }
    // The run's result (its failure is rethrown to every waiter).
    QCoro::Task<T> wait() const { return waitOn(state_); }
    // True when the run ended within `limit`; its failure is not passed on.
    QCoro::Task<bool> waitFor(framework::Duration limit) const { return waitAtMost(state_, limit); }

private:
    std::shared_ptr<State> state_;
};

} // namespace ormail_kit
